// Shared pieces of the index-array operations of ebs_IntArr, ebs_FloatArr
// and ebs_DoubleArr: selections, sub-arrays, reordering and sorting with the
// applied permutation. Index arrays handed in are checked against their
// source before anything changes.
#ifndef VISION_ZENDRIK_LEGACY_EBS_INDEX_ARR_TEMPLATES_H_
#define VISION_ZENDRIK_LEGACY_EBS_INDEX_ARR_TEMPLATES_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ert/Error.h"

template <class Arr, class Test>
int32 ebs_countIf(const Arr& arrA, Test testA) {
  int32 count = 0;
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (testA(arrA[i])) ++count;
  }
  return count;
}

// The ascending positions of the elements that pass testA, in an array sized
// exactly to them.
template <class Arr, class Test>
ebs_IntArr ebs_indexArrIf(const Arr& arrA, Test testA) {
  ebs_IntArr result;
  result.size(ebs_countIf(arrA, testA), false);
  int32 next = 0;
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (testA(arrA[i])) result[next++] = i;
  }
  return result;
}

// Refuses (ert_RangeError, with functionA's signature) the first of the
// first countA entries of the index array that is not a position of a source
// of sourceSizeA elements.
inline void ebs_checkIndexArr(const ebs_IntArr& indexArrA, int32 countA, int32 sourceSizeA,
                              const char* functionA) {
  for (int32 i = 0; i < countA; ++i) {
    if (indexArrA[i] < 0 || indexArrA[i] >= sourceSizeA) {
      throw ert_RangeError("%s: index %i at position %i is outside the source of size %i",
                           functionA, indexArrA[i], i, sourceSizeA);
    }
  }
}

// target[i] = source[indexArr[i]] for every entry of the index array.
template <class Arr>
void ebs_subArrByIndex(Arr& targetA, const Arr& sourceA, const ebs_IntArr& indexArrA,
                       const char* functionA) {
  ebs_checkIndexArr(indexArrA, indexArrA.size(), sourceA.size(), functionA);
  if (static_cast<const void*>(&targetA) == &sourceA ||
      static_cast<const void*>(&targetA) == &indexArrA) {
    Arr source(sourceA);
    ebs_IntArr indexArr(indexArrA);
    ebs_subArrByIndex(targetA, source, indexArr, functionA);
    return;
  }
  targetA.size(indexArrA.size(), false);
  for (int32 i = 0; i < indexArrA.size(); ++i) targetA[i] = sourceA[indexArrA[i]];
}

// The elements source[position] .. source[position + m - 1] with
// m = min(source size - position, length); empty from beyond the end.
template <class Arr>
void ebs_subArrByRange(Arr& targetA, const Arr& sourceA, int32 positionA, int32 lengthA,
                       const char* errorA) {
  if (positionA < 0 || lengthA < 0) throw ert_Error(errorA, positionA, lengthA);
  int32 rest = sourceA.size() - positionA;
  int32 count = positionA >= sourceA.size() ? 0 : (rest < lengthA ? rest : lengthA);
  if (&targetA == &sourceA) {
    if (targetA.exactSize()) {
      Arr source(sourceA);
      ebs_subArrByRange(targetA, source, positionA, lengthA, errorA);
      return;
    }
    // Shrinking keeps the storage, so the elements can move down in place.
    targetA.size(count, false);
    for (int32 i = 0; positionA > 0 && i < count; ++i)
      targetA.arrPtr()[i] = targetA.arrPtr()[positionA + i];
    return;
  }
  targetA.size(count, false);
  for (int32 i = 0; i < count; ++i) targetA[i] = sourceA[positionA + i];
}

// The source's size; source[indexArr[i]] for the positions both arrays have,
// source[i] after them.
template <class Arr>
void ebs_reorder(Arr& targetA, const Arr& sourceA, const ebs_IntArr& indexArrA,
                 const char* functionA) {
  int32 common = sourceA.size() < indexArrA.size() ? sourceA.size() : indexArrA.size();
  ebs_checkIndexArr(indexArrA, common, sourceA.size(), functionA);
  if (static_cast<const void*>(&targetA) == &sourceA ||
      static_cast<const void*>(&targetA) == &indexArrA) {
    Arr source(sourceA);
    ebs_IntArr indexArr(indexArrA);
    ebs_reorder(targetA, source, indexArr, functionA);
    return;
  }
  targetA.size(sourceA.size(), false);
  for (int32 i = 0; i < sourceA.size(); ++i) targetA[i] = sourceA[i < common ? indexArrA[i] : i];
}

// The target becomes a copy of the source sorted in direction dirA; the
// returned permutation P gives target[i] = source[P[i]]. Another direction
// leaves the copy unsorted and returns the identity.
template <class Arr>
ebs_IntArr ebs_sortWithIndex(Arr& targetA, const Arr& sourceA, ebs_SortDir dirA) {
  if (&targetA != &sourceA) targetA = sourceA;
  ebs_IntArr permutation;
  permutation.size(targetA.size(), false);
  permutation.init(ebs_ASCENDING);
  if (dirA == ebs_ASCENDING) ebs_heapSortAscend(targetA, permutation, 0, targetA.size() - 1);
  if (dirA == ebs_DESCENDING) ebs_heapSortDescend(targetA, permutation, 0, targetA.size() - 1);
  return permutation;
}

template <class Arr>
void ebs_sortCopy(Arr& targetA, const Arr& sourceA, ebs_SortDir dirA) {
  if (&targetA != &sourceA) targetA = sourceA;
  if (dirA == ebs_ASCENDING) ebs_heapSortAscend(targetA, 0, targetA.size() - 1);
  if (dirA == ebs_DESCENDING) ebs_heapSortDescend(targetA, 0, targetA.size() - 1);
}

// The permutation that sorts what the pointers designate: entry k is the
// position of the k-th value in sorted order; empty for fewer than two
// values, the identity for a direction that does not sort.
template <class Ptr>
ebs_IntArr ebs_indexArrSortedOf(ert_TmplArr<Ptr>& pointersA, ebs_SortDir dirA) {
  ebs_IntArr permutation;
  if (pointersA.size() < 2) return permutation;
  permutation.size(pointersA.size(), false);
  permutation.init(ebs_ASCENDING);
  if (dirA == ebs_ASCENDING) ebs_heapPtrSortAscend(pointersA, permutation, 0, pointersA.size() - 1);
  if (dirA == ebs_DESCENDING)
    ebs_heapPtrSortDescend(pointersA, permutation, 0, pointersA.size() - 1);
  return permutation;
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_INDEX_ARR_TEMPLATES_H_
