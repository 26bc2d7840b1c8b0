// Counted pointer to an object that carries an `ert_RefCounter`.
//
// Taking a pointee counts it once; releasing it (a new pointee, `free()`, the
// destructor) takes the count back and deletes the object through its virtual
// destructor when the count reaches 0. The increment comes before the
// release, so assigning the object a pointer already holds never frees it.
//
// Code that builds an object and hands it straight to a pointer either lets
// the pointer own the creation count (`adopt`) or sets the count to 0 first and
// then assigns it. Objects in automatic storage or members keep their creation
// count and so are never deleted by a pointer.
#ifndef VISION_ZENDRIK_LEGACY_ERT_TMPL_PTR_H_
#define VISION_ZENDRIK_LEGACY_ERT_TMPL_PTR_H_

#include "vision/zendrik_legacy/ert/RefCounter.h"

template <class T>
class ert_TmplPtr {
 public:
  ert_TmplPtr() : ptrE(nullptr) {}
  explicit ert_TmplPtr(T* ptrA) : ptrE(nullptr) { ptr(ptrA); }
  ert_TmplPtr(const ert_TmplPtr& ptrA) : ptrE(nullptr) { ptr(ptrA.ptrE); }
  virtual ~ert_TmplPtr() { free(); }

  // Makes ptrA the pointee (counted); the old pointee is released.
  void ptr(T* ptrA) {
    if (ptrA == ptrE) return;
    if (ptrA != nullptr) counter(ptrA).incRefCounter();
    replace(ptrA);
  }
  ert_TmplPtr& operator=(T* ptrA) {
    ptr(ptrA);
    return *this;
  }
  ert_TmplPtr& operator=(const ert_TmplPtr& ptrA) {
    ptr(ptrA.ptrE);
    return *this;
  }

  // Takes a freshly built object without counting it: the pointer owns the
  // count of 1 that construction gave it.
  void adopt(T* ptrA) {
    if (ptrA != ptrE) replace(ptrA);
  }

  // Exchanges the pointees of two pointers; no count changes.
  void swap(ert_TmplPtr& otherA) {
    T* mine = ptrE;
    ptrE = otherA.ptrE;
    otherA.ptrE = mine;
  }

  // Releases the pointee and becomes null.
  void free() { replace(nullptr); }

  T* ptr() const { return ptrE; }
  T* operator->() const { return ptrE; }
  T& operator*() const { return *ptrE; }
  bool null() const { return ptrE == nullptr; }

 private:
  static ert_RefCounter& counter(T* ptrA) { return *ptrA; }

  // Stores ptrA, then releases the old pointee (the pointer is consistent
  // while the old pointee's destructor runs).
  void replace(T* ptrA) {
    T* old = ptrE;
    ptrE = ptrA;
    if (old != nullptr && counter(old).decRefCounter() == 0) destroy(old);
  }

  // Out of line: where the pointee is an automatic object whose count never
  // reaches 0, the compiler cannot prove that this path is never taken.
  __attribute__((noinline)) static void destroy(ert_RefCounter* objectA) { delete objectA; }

  T* ptrE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERT_TMPL_PTR_H_
