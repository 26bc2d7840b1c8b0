// Binary search of the legacy library over sorted sequences.
//
// The sequence counts as descending when its last element is smaller than its
// first, otherwise as ascending. The result is the position of the last
// element equal to the value when there is one, and otherwise the position at
// which the value would have to be inserted to keep the order (0 to size).
// Elements need only the comparisons < and > with the value.
#ifndef VISION_ZENDRIK_LEGACY_EBS_BIN_SEARCH_H_
#define VISION_ZENDRIK_LEGACY_EBS_BIN_SEARCH_H_

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/Types.h"

// The search over sizeA elements that elementA(k) gives (k in [0, sizeA)).
template <class Value, class ElementAccess>
int32 ebs_binSearchIn(const Value& valueA, int32 sizeA, ElementAccess elementA) {
  if (sizeA < 1) return 0;
  bool descending = elementA(sizeA - 1) < elementA(0);
  // p: the smallest power of two not below the size; c walks its bits.
  int64 p = 1;
  while (p < sizeA) p <<= 1;
  int64 step = p / 2;
  int64 c = p / 2;
  if (p >= 2) {
    for (;;) {
      if (c >= sizeA || (descending ? valueA > elementA(static_cast<int32>(c))
                                    : valueA < elementA(static_cast<int32>(c)))) {
        c &= ~step;
      }
      c |= step / 2;
      if (step == 1) break;
      step /= 2;
    }
  }
  int32 found = static_cast<int32>(c);
  bool after = descending ? valueA < elementA(found) : valueA > elementA(found);
  return after ? found + 1 : found;
}

template <class Type>
int32 ebs_binSearch(const Type& valueA, const ert_TmplArr<Type>& arrA) {
  return ebs_binSearchIn(valueA, arrA.size(),
                         [&arrA](int32 indexA) -> const Type& { return arrA[indexA]; });
}

// The search over arrA in the order arrA[indexArrA[0]], arrA[indexArrA[1]],
// ...: the index array must hold at least as many entries as arrA, and every
// entry the search visits must be a position of arrA (ert_RangeError).
template <class Type, class IndexArr>
int32 ebs_binSearch(const Type& valueA, const ert_TmplArr<Type>& arrA, const IndexArr& indexArrA) {
  if (indexArrA.size() < arrA.size()) {
    throw ert_RangeError(
        "int32 ebs_binSearch( const Type& valueA, const ert_TmplArr<Type>& arrA, "
        "const ebs_IntArr& indexArrA ): index array of size %i is shorter than the "
        "array of size %i",
        indexArrA.size(), arrA.size());
  }
  return ebs_binSearchIn(valueA, arrA.size(), [&arrA, &indexArrA](int32 indexA) -> const Type& {
    int32 position = indexArrA[indexA];
    if (position < 0 || position >= arrA.size()) {
      throw ert_RangeError(
          "int32 ebs_binSearch( const Type& valueA, const ert_TmplArr<Type>& arrA, "
          "const ebs_IntArr& indexArrA ): index %i is outside the array of size %i",
          position, arrA.size());
    }
    return arrA[position];
  });
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_BIN_SEARCH_H_
