// Dynamic array of the legacy library.
//
// The array allocates exactly the number of elements it is asked for:
// appending one element at a time reallocates every time, so callers size it
// once in advance. Without the exact-size flag, shrinking never reallocates
// and never destroys elements; the constructed elements beyond the size are
// reused when the array grows again within its allocation. With the flag, the
// allocation always follows the size. Element access is unchecked: callers
// keep indexes in [0, size()).
#ifndef VISION_ZENDRIK_LEGACY_ERT_TMPL_ARR_H_
#define VISION_ZENDRIK_LEGACY_ERT_TMPL_ARR_H_

#include <utility>

#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/ert/Types.h"

template <class T>
class ert_TmplArr {
 public:
  ert_TmplArr()
      : arrE(nullptr), sizeE(0), allocatedSizeE(0), exactSizeE(false), ownsStorageE(false) {}
  ert_TmplArr(const ert_TmplArr& arrA) : ert_TmplArr() { *this = arrA; }
  virtual ~ert_TmplArr() {
    if (ownsStorageE) free();
  }

  // Copies the elements of the other array (resizing without keeping).
  ert_TmplArr& operator=(const ert_TmplArr& arrA) {
    if (this == &arrA) return *this;
    size(arrA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) arrE[i] = arrA.arrE[i];
    return *this;
  }

  int32 size() const { return sizeE; }

  // Sets the number of elements in use. Reallocates when sizeA exceeds the
  // allocation, or when the exact-size flag is set and sizeA differs from it;
  // keepA then copies the first min(old size, sizeA) elements by assignment,
  // otherwise the old elements are released first. New storage holds exactly
  // sizeA default-constructed elements; inside a read it is charged to the
  // read first (ReadBudget.h), and a refusal leaves the array unchanged.
  void size(int32 sizeA, bool keepA) {
    if (sizeA > allocatedSizeE || (exactSizeE && sizeA != allocatedSizeE)) {
      if (sizeA > 0) chargeStorage(sizeA);
      if (!keepA) release();
      T* storage = sizeA > 0 ? new T[sizeA] : nullptr;
      if (keepA) {
        int32 keep = sizeE < sizeA ? sizeE : sizeA;
        for (int32 i = 0; i < keep; ++i) storage[i] = arrE[i];
        release();
      }
      arrE = storage;
      allocatedSizeE = sizeA > 0 ? sizeA : 0;
      ownsStorageE = storage != nullptr;
    }
    sizeE = sizeA;
  }

  // Charges the storage of countA elements to the read open on the thread, as
  // size() does before it allocates them; for holders that keep such
  // storage elsewhere. Raises as ert_ReadBudget::charge does.
  static void chargeStorage(int32 countA) {
    ert_ReadBudget::charge(static_cast<int64>(countA) * static_cast<int64>(sizeof(T)),
                           "void ert_TmplArr<Type>::size( int32 sizeA, bool keepA )");
  }

  // Uses sizeA elements of caller memory, which the array neither owns nor
  // frees (the old storage is released first); the allocation counts as 0,
  // so the next size() that needs elements allocates storage of its own.
  void view(T* bufferA, int32 sizeA) {
    release();
    arrE = bufferA;
    sizeE = sizeA;
  }

  T& operator[](int32 indexA) { return arrE[indexA]; }
  const T& operator[](int32 indexA) const { return arrE[indexA]; }
  T* arrPtr() { return arrE; }
  const T* arrPtr() const { return arrE; }

  // Number of constructed elements in the storage.
  int32 allocatedSize() const { return allocatedSizeE; }
  bool exactSize() const { return exactSizeE; }
  // Whether the storage was allocated by the array (and is freed by it).
  bool ownsStorage() const { return ownsStorageE; }
  void exactSize(bool exactA) { exactSizeE = exactA; }

  // Exchanges the storage, sizes and flags of the two arrays; nothing is
  // copied or charged.
  void swap(ert_TmplArr& otherA) {
    std::swap(arrE, otherA.arrE);
    std::swap(sizeE, otherA.sizeE);
    std::swap(allocatedSizeE, otherA.allocatedSizeE);
    std::swap(exactSizeE, otherA.exactSizeE);
    std::swap(ownsStorageE, otherA.ownsStorageE);
  }

  // Destroys all elements and frees the storage; the array is then empty.
  void free() {
    release();
    sizeE = 0;
  }
  void deletePtrs() { free(); }

 private:
  // Destroys the elements (last first) and frees the storage if owned.
  void release() {
    if (ownsStorageE) delete[] arrE;
    arrE = nullptr;
    allocatedSizeE = 0;
    ownsStorageE = false;
  }

  T* arrE;
  int32 sizeE;
  int32 allocatedSizeE;
  bool exactSizeE;
  bool ownsStorageE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERT_TMPL_ARR_H_
