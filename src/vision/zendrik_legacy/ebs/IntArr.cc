/*
 * Implements the legacy int32 array object: conversions from the other array classes, streaming,
 * statistics, selection by value, and the index-array operations built on them. Most methods are
 * thin wrappers over shared templates, and each passes its own signature as the error text. The
 * generic assignment from ebs_Object tries the accepted classes in a fixed order and refuses any
 * other. The selecting methods return ascending position arrays, which the sub-array, reorder and
 * set methods take back as input. The set operations sort a copy of the other array once and then
 * binary-search it for each element.
 */
#include "vision/zendrik_legacy/ebs/IntArr.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/Int64Arr.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// Entry 10 of the class table is this class's id; pid() and both comparisons with ebs_Object use
// it.
const ebs_ClassId& row() { return ebs_classIdArrG[10]; }

// The conversion of one floating value by an import type, or false for an
// unknown type.
template <class T>
bool importValue(T valueA, ebs_FloatConvType convTypeA, int32& resultA) {
  // For ebs_ROUND, halves go up in double precision: 2.5 gives floor(3.0) = 3 and -2.5 gives
  // floor(-2.0) = -2. ebs_FLOOR and ebs_CEIL work in T's own precision.
  switch (convTypeA) {
    case ebs_ROUND:
      resultA = ebs_truncToInt32(std::floor(static_cast<double>(valueA) + 0.5));
      return true;
    case ebs_FLOOR:
      resultA = ebs_truncToInt32(std::floor(valueA));
      return true;
    case ebs_CEIL:
      resultA = ebs_truncToInt32(std::ceil(valueA));
      return true;
  }
  // An unknown type leaves resultA untouched.
  return false;
}

// Shared body of both import overloads. The target takes the source's size before the conversion
// type is checked.
template <class T>
void importArr(ebs_IntArr& targetA, const ert_TmplArr<T>& sourceA, ebs_FloatConvType convTypeA,
               const char* errorA) {
  targetA.size(sourceA.size(), false);
  int32 value = 0;
  // The type is probed once with a zero value. The per-element calls below then ignore their
  // result, because success depends only on the type.
  if (!importValue(static_cast<T>(0), convTypeA, value)) throw ert_Error("%s", errorA);
  for (int32 i = 0; i < sourceA.size(); ++i) {
    importValue(sourceA[i], convTypeA, value);
    targetA[i] = value;
  }
}

// Whether the sorted array holds the value (found by the binary search).
bool sortedContains(const ebs_IntArr& sortedA, int32 valueA) {
  // ebs_binSearch yields the last equal element or the insertion point. In {1, 3, 3, 7}, the value
  // 3 gives position 2 and a match. The value 4 gives a position whose element is not 4, and 9
  // gives 4, which is the size, so both are false.
  int32 position = ebs_binSearch(valueA, sortedA);
  return position < sortedA.size() && sortedA[position] == valueA;
}

}  // namespace

// The reference-count base is default-constructed rather than copied from arrA; only the object
// part and the elements come from the source.
ebs_IntArr::ebs_IntArr(const ebs_IntArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<int32>(arrA) {}
// Each converting constructor delegates to the matching assignment operator below.
ebs_IntArr::ebs_IntArr(const ebs_ByteArr& arrA) { *this = arrA; }
ebs_IntArr::ebs_IntArr(const ebs_ShortArr& arrA) { *this = arrA; }
ebs_IntArr::ebs_IntArr(const ebs_FloatArr& arrA) { *this = arrA; }
ebs_IntArr::ebs_IntArr(const ebs_DoubleArr& arrA) { *this = arrA; }
ebs_IntArr::ebs_IntArr(const ebs_ComplexArr& arrA) { *this = arrA; }
ebs_IntArr::ebs_IntArr(const ebs_AbsPhaseArr& arrA) { *this = arrA; }
ebs_IntArr::ebs_IntArr(const ebs_Object& objectA) { *this = objectA; }

ebs_IntArr& ebs_IntArr::operator=(const ebs_IntArr& arrA) {
  ert_TmplArr<int32>::operator=(arrA);
  return *this;
}

ebs_IntArr& ebs_IntArr::operator=(const ebs_ByteArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_IntArr& ebs_IntArr::operator=(const ebs_ShortArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_IntArr& ebs_IntArr::operator=(const ebs_FloatArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_IntArr& ebs_IntArr::operator=(const ebs_DoubleArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_IntArr& ebs_IntArr::operator=(const ebs_ComplexArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_IntArr& ebs_IntArr::operator=(const ebs_AbsPhaseArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

// The first class that matches wins. An ebs_Int64Arr (id 35) goes through ebs_assignConverted
// rather than a typed operator, since this class has none for it.
ebs_Object& ebs_IntArr::operator=(const ebs_Object& objectA) {
  if (const ebs_IntArr* source = ebs_objectAs<ebs_IntArr>(objectA, row())) return *this = *source;
  if (const ebs_Int64Arr* source = ebs_objectAs<ebs_Int64Arr>(objectA, ebs_classIdArrG[35])) {
    ebs_assignConverted(*this, *source);
    return *this;
  }
  if (const ebs_FloatArr* source = ebs_objectAs<ebs_FloatArr>(objectA, ebs_classIdArrG[7])) {
    return *this = *source;
  }
  if (const ebs_ByteArr* source = ebs_objectAs<ebs_ByteArr>(objectA, ebs_classIdArrG[3])) {
    return *this = *source;
  }
  if (const ebs_DoubleArr* source = ebs_objectAs<ebs_DoubleArr>(objectA, ebs_classIdArrG[6])) {
    return *this = *source;
  }
  if (const ebs_ComplexArr* source = ebs_objectAs<ebs_ComplexArr>(objectA, ebs_classIdArrG[5])) {
    return *this = *source;
  }
  if (const ebs_AbsPhaseArr* source = ebs_objectAs<ebs_AbsPhaseArr>(objectA, ebs_classIdArrG[1])) {
    return *this = *source;
  }
  // Any other class reaches ebs_refuseConversion, which receives both class ids for its message.
  ebs_refuseConversion("ebs_Object& ebs_IntArr::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

// Arrays of another class compare unequal without any element comparison.
bool ebs_IntArr::operator==(const ebs_Object& objectA) const {
  const ebs_IntArr* other = ebs_objectAs<ebs_IntArr>(objectA, row());
  return other != nullptr && *this == *other;
}

bool ebs_IntArr::operator==(const ebs_IntArr& arrA) const { return ebs_equalArr(*this, arrA); }

const ebs_ClassId& ebs_IntArr::pid() const { return row(); }

// The class header is written before the data part. read() consumes them in the same order, so the
// two must stay in step.
esm_OutStream& ebs_IntArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_IntArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ebs_IntArr::writeData(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_IntArr::readData(esm_InStream& inA) {
  esm_readArr<int32>(inA, *this, true);
  return inA;
}

void ebs_IntArr::free() { ert_TmplArr<int32>::free(); }

ebs_IntArr& ebs_IntArr::init(int32 valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_IntArr& ebs_IntArr::add(int32 valueA) {
  ebs_appendElement(*this, valueA);
  return *this;
}

ebs_IntArr& ebs_IntArr::add(const ebs_IntArr& arrA) {
  ebs_appendArr(*this, arrA);
  return *this;
}

// The message is what ebs_extreme reports for an empty array.
int32 ebs_IntArr::min() const {
  return ebs_extreme<false>(*this, "int32 ebs_IntArr::min() const: array is empty");
}

int32 ebs_IntArr::max() const {
  return ebs_extreme<true>(*this, "int32 ebs_IntArr::max() const: array is empty");
}

int32 ebs_IntArr::minIndex() const {
  return ebs_extremeIndex<false>(*this, "int32 ebs_IntArr::minIndex() const: array is empty");
}

int32 ebs_IntArr::maxIndex() const {
  return ebs_extremeIndex<true>(*this, "int32 ebs_IntArr::maxIndex() const: array is empty");
}

int32 ebs_IntArr::sum() const { return ebs_wrappingSum(*this, false); }

int32 ebs_IntArr::sqrSum() const { return ebs_wrappingSum(*this, true); }

float ebs_IntArr::mean() const {
  // An empty array gives a warning and 0 instead of a division by zero.
  if (size() == 0) {
    ert_warning("float ebs_IntArr::mean() const: array is empty");
    return 0;
  }
  // The sum is formed in int32 first and then divided in float: {1, 2} gives 3 / 2 = 1.5.
  return static_cast<float>(sum()) / static_cast<float>(size());
}

// The variance is computed around mean(), so the empty case warns as mean does.
float ebs_IntArr::variance() const { return ebs_sampleVariance(*this, mean(), "ebs_IntArr"); }

int32 ebs_IntArr::percentile(float percentA) const {
  return ebs_percentile(
      *this, percentA, "int32 ebs_IntArr::percentile( float percentA ) const: size %d is too small",
      "int32 ebs_IntArr::percentile( float percentA ) const: percentA ( %f ) is out "
      "of range [0, 1]");
}

ebs_IntArr& ebs_IntArr::import(const ebs_FloatArr& floatArrA, ebs_FloatConvType convTypeA) {
  importArr(*this, floatArrA, convTypeA,
            "ebs_IntArr& ebs_IntArr::import( const ebs_FloatArr& floatArrA, ebs_FloatConvType "
            "convTypeA ): unhandled conversion type");
  return *this;
}

ebs_IntArr& ebs_IntArr::import(const ebs_DoubleArr& doubleArrA, ebs_FloatConvType convTypeA) {
  importArr(*this, doubleArrA, convTypeA,
            "ebs_IntArr& ebs_IntArr::import( const ebs_DoubleArr& doubleArrA, ebs_FloatConvType "
            "convTypeA ): unhandled conversion type");
  return *this;
}

// ---------------------------------------------------------------------------
// Counting and selecting

int32 ebs_IntArr::countEqual(int32 valueA) const {
  return ebs_countIf(*this, [valueA](int32 eA) { return eA == valueA; });
}

int32 ebs_IntArr::countLarger(int32 valueA) const {
  return ebs_countIf(*this, [valueA](int32 eA) { return eA > valueA; });
}

int32 ebs_IntArr::countSmaller(int32 valueA) const {
  return ebs_countIf(*this, [valueA](int32 eA) { return eA < valueA; });
}

int32 ebs_IntArr::countRange(int32 lowerA, int32 upperA) const {
  return ebs_countIf(*this, [lowerA, upperA](int32 eA) { return lowerA <= eA && eA <= upperA; });
}

ebs_IntArr ebs_IntArr::indexArrEqual(int32 valueA) const {
  return ebs_indexArrIf(*this, [valueA](int32 eA) { return eA == valueA; });
}

ebs_IntArr ebs_IntArr::indexArrNotEqual(int32 valueA) const {
  return ebs_indexArrIf(*this, [valueA](int32 eA) { return !(eA == valueA); });
}

ebs_IntArr ebs_IntArr::indexArrLarger(int32 valueA) const {
  return ebs_indexArrIf(*this, [valueA](int32 eA) { return eA > valueA; });
}

ebs_IntArr ebs_IntArr::indexArrNotLarger(int32 valueA) const {
  return ebs_indexArrIf(*this, [valueA](int32 eA) { return !(eA > valueA); });
}

ebs_IntArr ebs_IntArr::indexArrSmaller(int32 valueA) const {
  return ebs_indexArrIf(*this, [valueA](int32 eA) { return eA < valueA; });
}

ebs_IntArr ebs_IntArr::indexArrNotSmaller(int32 valueA) const {
  return ebs_indexArrIf(*this, [valueA](int32 eA) { return !(eA < valueA); });
}

ebs_IntArr ebs_IntArr::indexArrRange(int32 lowerA, int32 upperA) const {
  return ebs_indexArrIf(*this, [lowerA, upperA](int32 eA) { return lowerA <= eA && eA <= upperA; });
}

ebs_IntArr ebs_IntArr::indexArrNotRange(int32 lowerA, int32 upperA) const {
  return ebs_indexArrIf(*this,
                        [lowerA, upperA](int32 eA) { return !(lowerA <= eA && eA <= upperA); });
}

// Returning size() for "absent" lets contains() test with a single comparison.
int32 ebs_IntArr::firstIndexEqual(int32 valueA) const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] == valueA) return i;
  }
  return size();
}

bool ebs_IntArr::contains(int32 valueA) const { return firstIndexEqual(valueA) < size(); }

ebs_IntArr& ebs_IntArr::replace(int32 oldA, int32 newA) {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] == oldA) (*this)[i] = newA;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Sub-arrays, reordering and sorting

ebs_IntArr& ebs_IntArr::subArr(const ebs_IntArr& intArrA, const ebs_IntArr& indexArrA) {
  ebs_subArrByIndex(*this, intArrA, indexArrA,
                    "ebs_IntArr& ebs_IntArr::subArr( const ebs_IntArr& intArrA, const ebs_IntArr& "
                    "indexArrA )");
  return *this;
}

ebs_IntArr& ebs_IntArr::subArr(const ebs_IntArr& intArrA, int32 positionA, int32 lengthA) {
  ebs_subArrByRange(
      *this, intArrA, positionA, lengthA,
      "ebs_IntArr& ebs_IntArr::subArr( const ebs_IntArr& intArrA, int32 positionA, int32 "
      "lengthA ): positionA = %i or lengthA = %i is smaller 0");
  return *this;
}

ebs_IntArr& ebs_IntArr::reorder(const ebs_IntArr& intArrA, const ebs_IntArr& indexArrA) {
  ebs_reorder(*this, intArrA, indexArrA,
              "ebs_IntArr& ebs_IntArr::reorder( const ebs_IntArr& intArrA, const ebs_IntArr& "
              "indexArrA )");
  return *this;
}

// The const forms fill a fresh array through the mutating overloads, leaving this array unchanged.
ebs_IntArr ebs_IntArr::subArr(const ebs_IntArr& indexArrA) const {
  ebs_IntArr result;
  result.subArr(*this, indexArrA);
  return result;
}

ebs_IntArr ebs_IntArr::subArr(int32 positionA, int32 lengthA) const {
  ebs_IntArr result;
  result.subArr(*this, positionA, lengthA);
  return result;
}

ebs_IntArr& ebs_IntArr::sort(const ebs_IntArr& intArrA, ebs_SortDir dirA) {
  ebs_sortCopy(*this, intArrA, dirA);
  return *this;
}

ebs_IntArr ebs_IntArr::sortIndex(const ebs_IntArr& intArrA, ebs_SortDir dirA) {
  return ebs_sortWithIndex(*this, intArrA, dirA);
}

// sortIndex fills the local copy with the sorted elements and returns the permutation. Only the
// permutation is kept, so this array is not touched.
ebs_IntArr ebs_IntArr::indexArrSorted(ebs_SortDir dirA) const {
  ebs_IntArr sorted;
  return sorted.sortIndex(*this, dirA);
}

// ---------------------------------------------------------------------------
// Generated sequences

ebs_IntArr& ebs_IntArr::init(ebs_SortDir dirA) {
  // A direction other than these two leaves the array as it is.
  if (dirA != ebs_ASCENDING && dirA != ebs_DESCENDING) return *this;
  // A size-4 array gives 0, 1, 2, 3 ascending or 3, 2, 1, 0 descending.
  for (int32 i = 0; i < size(); ++i) (*this)[i] = dirA == ebs_ASCENDING ? i : size() - 1 - i;
  return *this;
}

ebs_IntArr& ebs_IntArr::create(int32 aA, int32 bA) {
  // The count is formed in int64 because |b - a| + 1 can exceed int32. For a = -2147483648 and b =
  // 2147483647 it is 4294967296.
  int64 count = (bA > aA ? static_cast<int64>(bA) - aA : static_cast<int64>(aA) - bA) + 1;
  // Counts above the largest int32 are refused before any resizing. create(5, 2) gives 4 elements:
  // 5, 4, 3, 2.
  if (count > 2147483647) {
    throw ert_RangeError(
        "ebs_IntArr& ebs_IntArr::create( int32 aA, int32 bA ): %lli elements do not "
        "fit into an array",
        count);
  }
  size(static_cast<int32>(count), false);
  for (int32 i = 0; i < size(); ++i)
    (*this)[i] =
        static_cast<int32>(bA < aA ? aA - static_cast<int64>(i) : aA + static_cast<int64>(i));
  return *this;
}

ebs_IntArr& ebs_IntArr::randomInit(int32 seedA) {
  int32 value = seedA;
  // Each element seeds the next: element 0 is ebs_random(seedA) and element 1 is ebs_random of
  // element 0.
  for (int32 i = 0; i < size(); ++i) (*this)[i] = value = ebs_random(value);
  return *this;
}

// Keys are drawn in double and then narrowed to float; the double chain continues across elements
// and is returned for the next call.
double ebs_IntArr::shuffle(double seedA) {
  ebs_FloatArr keys;
  keys.size(size(), false);
  double value = seedA;
  for (int32 i = 0; i < size(); ++i) {
    value = ebs_random32(value);
    keys[i] = static_cast<float>(value);
  }
  // The permutation that sorts the keys ascending is applied to the array itself, so element i
  // becomes the old element at the position of the i-th smallest key.
  reorder(*this, keys.indexArrSorted(ebs_ASCENDING));
  return value;
}

// ---------------------------------------------------------------------------
// Set operations

ebs_IntArr ebs_IntArr::intersection(const ebs_IntArr& otherA) const {
  // The copy is sorted once, so each of this array's elements costs one binary search. This
  // array's order and repetitions are kept.
  ebs_IntArr sorted(otherA);
  ebs_sortAscend(sorted);
  return subArr(ebs_indexArrIf(*this, [&sorted](int32 eA) { return sortedContains(sorted, eA); }));
}

ebs_IntArr ebs_IntArr::separation(const ebs_IntArr& otherA) const {
  ebs_IntArr sorted(otherA);
  ebs_sortAscend(sorted);
  return subArr(ebs_indexArrIf(*this, [&sorted](int32 eA) { return !sortedContains(sorted, eA); }));
}

ebs_IntArr ebs_IntArr::complementedIndexArr(int32 nA) const {
  ebs_IntArr result;
  // A non-positive nA gives an empty result.
  if (nA <= 0) return result;
  ert_TmplArr<bool> occurs;
  occurs.size(nA, false);
  for (int32 i = 0; i < nA; ++i) occurs[i] = false;
  for (int32 i = 0; i < size(); ++i) {
    // Entries outside [0, nA) are ignored rather than refused.
    if ((*this)[i] >= 0 && (*this)[i] < nA) occurs[(*this)[i]] = true;
  }
  // The positions of the unset flags are the missing integers: {1, 3} with nA = 5 gives {0, 2, 4}.
  return ebs_indexArrIf(occurs, [](bool occursA) { return !occursA; });
}

ebs_IntArr ebs_IntArr::invertedIndexArr() const {
  int32 lowest = min();
  int32 highest = max();
  // Every entry must lie in [0, size - 1]. Together with the duplicate check below, this makes the
  // array a permutation, so every slot of the inverse gets exactly one write.
  if (lowest < 0 || highest >= size()) {
    throw ert_Error(
        "ebs_IntArr ebs_IntArr::invertedIndexArr() const: min(%i) or max(%i) out of range[ "
        "0, %i ]: cannot invert",
        lowest, highest, size() - 1);
  }
  // Duplicates become neighbours in a sorted copy, which keeps the check to one linear pass.
  ebs_IntArr sorted(*this);
  ebs_sortAscend(sorted);
  for (int32 i = 1; i < sorted.size(); ++i) {
    if (sorted[i] == sorted[i - 1]) {
      throw ert_Error(
          "ebs_IntArr ebs_IntArr::invertedIndexArr() const: index array is not bijective "
          "(index %i occurs twice): cannot invert",
          sorted[i]);
    }
  }
  ebs_IntArr inverse;
  inverse.size(size(), false);
  // inverse[this[i]] = i: {2, 0, 1} gives inverse[2] = 0, inverse[0] = 1 and inverse[1] = 2, that
  // is {1, 2, 0}.
  for (int32 i = 0; i < size(); ++i) inverse[(*this)[i]] = i;
  return inverse;
}

// ---------------------------------------------------------------------------
// Sorting and searching

void ebs_sortAscend(ebs_IntArr& arrA) { ebs_heapSortAscend(arrA, 0, arrA.size() - 1); }
// These sort the whole array from index 0 to size - 1. The ranged forms below take both bounds
// inclusive.
void ebs_sortDescend(ebs_IntArr& arrA) { ebs_heapSortDescend(arrA, 0, arrA.size() - 1); }
void ebs_sortAscend(ebs_IntArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortAscend(arrA, index1A, index2A);
}
void ebs_sortDescend(ebs_IntArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortDescend(arrA, index1A, index2A);
}

int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA) {
  // Casting to the base array selects the generic template rather than this overload, so the call
  // does not recurse into itself.
  return ebs_binSearch<int32>(valueA, static_cast<const ert_TmplArr<int32>&>(arrA));
}

int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA, const ebs_IntArr& indexArrA) {
  // The index array makes the search run over arrA in the order arrA[indexArrA[0]],
  // arrA[indexArrA[1]], and so on; keyed lookups elsewhere rely on this.
  return ebs_binSearch<int32>(valueA, static_cast<const ert_TmplArr<int32>&>(arrA), indexArrA);
}
