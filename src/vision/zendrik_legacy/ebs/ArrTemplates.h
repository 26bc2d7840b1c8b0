// Shared pieces of the legacy typed arrays (ebs_ByteArr ... ebs_DoubleArr,
// ebs_BoolArr, ebs_ComplexArr, ebs_AbsPhaseArr): element conversions,
// appending, equality and statistics. Each array class calls these with its
// own texts; the numbers they compute follow the precision each class fixes.
#ifndef VISION_ZENDRIK_LEGACY_EBS_ARR_TEMPLATES_H_
#define VISION_ZENDRIK_LEGACY_EBS_ARR_TEMPLATES_H_

#include <cmath>
#include <type_traits>

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

// One element converted to another element type: a floating value to an
// integer truncated toward zero to int32 (of which the target keeps its low
// bits), an integer to a narrower integer by its low bits, to a wider one by
// extension, to a floating type by rounding; complex values and polar values
// by their magnitudes.
template <class To, class From>
To ebs_castElement(const From& valueA) {
  if (std::is_floating_point<From>::value && std::is_integral<To>::value) {
    return static_cast<To>(ebs_truncToInt32(static_cast<double>(valueA)));
  }
  return static_cast<To>(valueA);
}
template <class To>
To ebs_castElement(const ebs_Complex& valueA) {
  return ebs_castElement<To>(valueA.abs());
}
template <class To>
To ebs_castElement(const ebs_AbsPhase& valueA) {
  return ebs_castElement<To>(valueA.absE);
}

// The target becomes the source's size (without keeping) and holds the
// converted elements in order.
template <class To, class From>
void ebs_assignConverted(ert_TmplArr<To>& toA, const ert_TmplArr<From>& fromA) {
  toA.size(fromA.size(), false);
  for (int32 i = 0; i < fromA.size(); ++i) toA[i] = ebs_castElement<To>(fromA[i]);
}

// Appends one element: without the exact-size flag the allocation doubles
// (1, 2, 4, ...) when it is full, so n appends cost O(n) copies.
template <class T>
void ebs_appendElement(ert_TmplArr<T>& arrA, const T& valueA) {
  T value = valueA;  // valueA may live in the array itself
  int32 size = arrA.size();
  if (!arrA.exactSize() && size == arrA.allocatedSize()) arrA.size(size > 0 ? 2 * size : 1, true);
  arrA.size(size + 1, true);
  arrA[size] = value;
}

// Appends every element of otherA; an array appended to itself ends up
// holding its old contents twice.
template <class T>
void ebs_appendArr(ert_TmplArr<T>& arrA, const ert_TmplArr<T>& otherA) {
  if (&arrA == &otherA) {
    ert_TmplArr<T> copy = otherA;
    ebs_appendArr(arrA, copy);
    return;
  }
  for (int32 i = 0; i < otherA.size(); ++i) ebs_appendElement(arrA, otherA[i]);
}

// The relative tolerance of the floating arrays: a and b are equal when
// |a - b| <= 1e-4 * max(|a|, |b|) in their own precision.
template <class T>
bool ebs_nearlyEqual(T aA, T bA) {
  T larger = std::fabs(aA) > std::fabs(bA) ? std::fabs(aA) : std::fabs(bA);
  return std::fabs(aA - bA) <= static_cast<T>(1e-4) * larger;
}

template <class T, class Equal>
bool ebs_equalArr(const ert_TmplArr<T>& aA, const ert_TmplArr<T>& bA, Equal equalA) {
  if (aA.size() != bA.size()) return false;
  for (int32 i = 0; i < aA.size(); ++i) {
    if (!equalA(aA[i], bA[i])) return false;
  }
  return true;
}

template <class T>
bool ebs_equalArr(const ert_TmplArr<T>& aA, const ert_TmplArr<T>& bA) {
  return ebs_equalArr(aA, bA, [](const T& xA, const T& yA) { return xA == yA; });
}

template <class T>
void ebs_initArr(ert_TmplArr<T>& arrA, const T& valueA) {
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] = valueA;
}

// The position of the first smallest (Largest: largest) element; an empty
// array warns with emptyWarningA and gives 0.
template <bool Largest, class T>
int32 ebs_extremeIndex(const ert_TmplArr<T>& arrA, const char* emptyWarningA) {
  if (arrA.size() == 0) {
    ert_warning("%s", emptyWarningA);
    return 0;
  }
  int32 best = 0;
  for (int32 i = 1; i < arrA.size(); ++i) {
    if (Largest ? arrA[i] > arrA[best] : arrA[i] < arrA[best]) best = i;
  }
  return best;
}

// The first element, replaced by every later one that is strictly smaller
// (Largest: greater); an empty array warns and gives 0.
template <bool Largest, class T>
T ebs_extreme(const ert_TmplArr<T>& arrA, const char* emptyWarningA) {
  if (arrA.size() == 0) {
    ert_warning("%s", emptyWarningA);
    return T(0);
  }
  return arrA[ebs_extremeIndex<Largest>(arrA, emptyWarningA)];
}

// Sums of integer elements (and of their squares) in int32 with wrap-around.
template <class T>
int32 ebs_wrappingSum(const ert_TmplArr<T>& arrA, bool squaresA) {
  uint32 sum = 0;
  for (int32 i = 0; i < arrA.size(); ++i) {
    uint32 value = static_cast<uint32>(static_cast<int32>(arrA[i]));
    sum += squaresA ? value * value : value;
  }
  return static_cast<int32>(sum);
}

// Sum of x - mean squared over the elements in Acc, starting from 0, divided
// by n - 1; fewer than two elements raise the variance error.
template <class Acc, class T>
Acc ebs_sampleVariance(const ert_TmplArr<T>& arrA, Acc meanA, const char* className) {
  if (arrA.size() < 2) {
    throw ert_Error("float %s::variance() const: cannot compute variance from %d value(s) in array",
                    className, arrA.size());
  }
  Acc sum = 0;
  for (int32 i = 0; i < arrA.size(); ++i) {
    Acc d = static_cast<Acc>(arrA[i]) - meanA;
    sum += d * d;
  }
  return sum / static_cast<Acc>(arrA.size() - 1);
}

// The element at ceil(fraction * (n - 1)) of a sorted copy, the product and
// the ceiling in float. sizeErrorA and rangeErrorA are the class's texts.
template <class T>
T ebs_percentile(const ert_TmplArr<T>& arrA, float fractionA, const char* sizeErrorA,
                 const char* rangeErrorA) {
  if (arrA.size() < 1) throw ert_Error(sizeErrorA, arrA.size());
  // A fraction that is not a number is out of range as well.
  if (!(fractionA >= 0.0f && fractionA <= 1.0f)) {
    throw ert_RangeError(rangeErrorA, static_cast<double>(fractionA));
  }
  ert_TmplArr<T> sorted = arrA;
  ebs_heapSortAscend(sorted, 0, sorted.size() - 1);
  float position = std::ceil(fractionA * static_cast<float>(arrA.size() - 1));
  return sorted[static_cast<int32>(position)];
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_ARR_TEMPLATES_H_
