// The heap sort of the legacy library.
//
// Sorts the inclusive range [index1, index2] of an array in place, without
// allocating, optionally moving a companion array (an index array, say) along
// with the elements. The comparisons are strict, so the order in which equal
// elements and their companions leave the sort is fixed; permutations built
// through a companion depend on it, and so do the legacy modules' results.
// Elements need only the comparisons < and >; companions only assignment.
//
// A range with index2 - index1 <= 0 is left alone without looking at the
// positions; otherwise positions outside the array raise ert_RangeError, as
// does a companion of another size. Nothing has moved when they are raised.
#ifndef VISION_ZENDRIK_LEGACY_EBS_HEAP_SORT_H_
#define VISION_ZENDRIK_LEGACY_EBS_HEAP_SORT_H_

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/Types.h"

// The sort direction of the sorting operations; any other value sorts
// nothing.
enum ebs_SortDir : int32 {
  ebs_ASCENDING = 0,
  ebs_DESCENDING = 1,
};

// The sort of the window arrA[0 .. lastA] (and companionA[0 .. lastA] when it
// is not null). keyA(element) gives what is compared.
template <bool Descending, class Type, class IndexType, class Key>
void ebs_heapSortWindow(Type* arrA, IndexType* companionA, int64 lastA, Key keyA) {
  auto after = [&keyA](const Type& xA, const Type& yA) {
    return Descending ? keyA(xA) < keyA(yA) : keyA(xA) > keyA(yA);
  };
  // Sifts the value (with its companion) down from position p.
  auto sift = [&](Type valueA, const IndexType* companionValueA, int64 p, int64 lastOfHeapA) {
    IndexType companion = companionValueA != nullptr ? *companionValueA : IndexType();
    for (;;) {
      int64 c = 2 * p + 1;
      if (c > lastOfHeapA) break;
      if (c + 1 <= lastOfHeapA && after(arrA[c + 1], arrA[c])) ++c;
      if (!after(arrA[c], valueA)) break;
      arrA[p] = arrA[c];
      if (companionA != nullptr) companionA[p] = companionA[c];
      p = c;
    }
    arrA[p] = valueA;
    if (companionA != nullptr) companionA[p] = companion;
  };
  for (int64 k = lastA / 2; k >= 0; --k) {
    sift(arrA[k], companionA != nullptr ? &companionA[k] : nullptr, k, lastA);
  }
  for (int64 i = lastA; i >= 1; --i) {
    Type value = arrA[i];
    IndexType companion = companionA != nullptr ? companionA[i] : IndexType();
    arrA[i] = arrA[0];
    if (companionA != nullptr) companionA[i] = companionA[0];
    sift(value, companionA != nullptr ? &companion : nullptr, 0, i - 1);
  }
}

// The checks of the public sorts, then the sort of the range by keyA.
// signatureA names the sort in its refusals, arraysA the two arrays of the
// size refusal.
template <bool Descending, class Type, class IndexType, class Key>
void ebs_heapSortRange(ert_TmplArr<Type>& arrA, ert_TmplArr<IndexType>* companionA, int32 index1A,
                       int32 index2A, Key keyA, const char* signatureA, const char* arraysA) {
  if (static_cast<int64>(index2A) - index1A <= 0) return;
  if (index1A < 0 || index2A >= arrA.size() || index1A >= arrA.size()) {
    throw ert_RangeError("%s: index invalid or out of range", signatureA);
  }
  if (companionA != nullptr && companionA->size() != arrA.size()) {
    throw ert_RangeError("%s: %s are different size", signatureA, arraysA);
  }
  ebs_heapSortWindow<Descending>(arrA.arrPtr() + index1A,
                                 companionA != nullptr ? companionA->arrPtr() + index1A : nullptr,
                                 static_cast<int64>(index2A) - index1A, keyA);
}

// The heap sort of a range by keyA, with the refusals of the plain sorts.
template <bool Descending, class Type, class Key>
void ebs_heapSortBy(ert_TmplArr<Type>& arrA, int32 index1A, int32 index2A, Key keyA) {
  ebs_heapSortRange<Descending, Type, int32>(
      arrA, nullptr, index1A, index2A, keyA,
      Descending
          ? "void ebs_heapSortDescend( ert_TmplArr<Type>& arrA, int32 index1A, int32 index2A )"
          : "void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, int32 index1A, int32 index2A )",
      "");
}

struct ebs_SortByValue {
  template <class Type>
  const Type& operator()(const Type& valueA) const {
    return valueA;
  }
};

// Pointers sort by what they point to.
struct ebs_SortByPointee {
  template <class Ptr>
  decltype(auto) operator()(const Ptr& ptrA) const {
    return *ptrA;
  }
};

template <class Type>
void ebs_heapSortAscend(ert_TmplArr<Type>& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortBy<false>(arrA, index1A, index2A, ebs_SortByValue());
}

template <class Type>
void ebs_heapSortDescend(ert_TmplArr<Type>& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortBy<true>(arrA, index1A, index2A, ebs_SortByValue());
}

template <class Type, class IndexType>
void ebs_heapSortAscend(ert_TmplArr<Type>& arrA, ert_TmplArr<IndexType>& indexArrA, int32 index1A,
                        int32 index2A) {
  ebs_heapSortRange<false>(arrA, &indexArrA, index1A, index2A, ebs_SortByValue(),
                           "void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, "
                           "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A )",
                           "arrA and indexArrA");
}

template <class Type, class IndexType>
void ebs_heapSortDescend(ert_TmplArr<Type>& arrA, ert_TmplArr<IndexType>& indexArrA, int32 index1A,
                         int32 index2A) {
  ebs_heapSortRange<true>(arrA, &indexArrA, index1A, index2A, ebs_SortByValue(),
                          "void ebs_heapSortDescend( ert_TmplArr<Type>& arrA, "
                          "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A )",
                          "arrA and indexArrA");
}

// The heap sort of an array of pointers by the values they designate, the
// companion moving along.
template <class PtrType, class IndexType>
void ebs_heapPtrSortAscend(ert_TmplArr<PtrType>& ptrArrA, ert_TmplArr<IndexType>& indexArrA,
                           int32 index1A, int32 index2A) {
  ebs_heapSortRange<false>(ptrArrA, &indexArrA, index1A, index2A, ebs_SortByPointee(),
                           "void ebs_heapPtrSortAscend( ert_TmplArr<PtrType>& ptrArrA, "
                           "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A )",
                           "ptrArrA and indexArrA");
}

template <class PtrType, class IndexType>
void ebs_heapPtrSortDescend(ert_TmplArr<PtrType>& ptrArrA, ert_TmplArr<IndexType>& indexArrA,
                            int32 index1A, int32 index2A) {
  ebs_heapSortRange<true>(ptrArrA, &indexArrA, index1A, index2A, ebs_SortByPointee(),
                          "void ebs_heapPtrSortDescend( ert_TmplArr<PtrType>& ptrArrA, "
                          "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A )",
                          "ptrArrA and indexArrA");
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_HEAP_SORT_H_
