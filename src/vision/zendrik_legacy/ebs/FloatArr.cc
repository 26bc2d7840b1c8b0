/*
 * Implements the float array on the same shared templates as the double array, and adds counting,
 * position selection, reordering and sorts that also yield an index array. The statistics
 * accumulate in double and round to float only on return, which keeps precision that float
 * addition would lose. The selection methods return ebs_IntArr positions, the type that subArr and
 * reorder take. The generic ebs_Object assignment goes through ebs_assignAs with the array's own
 * class id, unlike the double array's chain of conversions.
 */
#include "vision/zendrik_legacy/ebs/FloatArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

// As in ebs_DoubleArr, the storage and the object part are copied while ert_RefCounter is
// value-initialised.
ebs_FloatArr::ebs_FloatArr(const ebs_FloatArr& arrA)
    : ert_RefCounter(), ert_TmplArr<float>(arrA), ebs_Object(arrA) {}
// The converting constructors delegate to the typed assignments below, so construction and
// assignment convert the same way.
ebs_FloatArr::ebs_FloatArr(const ebs_ByteArr& arrA) { *this = arrA; }
ebs_FloatArr::ebs_FloatArr(const ebs_ShortArr& arrA) { *this = arrA; }
ebs_FloatArr::ebs_FloatArr(const ebs_IntArr& arrA) { *this = arrA; }
ebs_FloatArr::ebs_FloatArr(const ebs_DoubleArr& arrA) { *this = arrA; }
ebs_FloatArr::ebs_FloatArr(const ebs_ComplexArr& arrA) { *this = arrA; }
ebs_FloatArr::ebs_FloatArr(const ebs_AbsPhaseArr& arrA) { *this = arrA; }
// Goes through the generic assignment, which is limited to ebs_FloatArr sources.
ebs_FloatArr::ebs_FloatArr(const ebs_Object& objectA) { *this = objectA; }

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_FloatArr& arrA) {
  ert_TmplArr<float>::operator=(arrA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_ByteArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_ShortArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_IntArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

// Each double is narrowed to float by the conversion, so precision beyond float is lost.
ebs_FloatArr& ebs_FloatArr::operator=(const ebs_DoubleArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_ComplexArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_AbsPhaseArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_Object& ebs_FloatArr::operator=(const ebs_Object& objectA) {
  // ebs_assignAs matches objectA against class id 7 only, so an ebs_DoubleArr passed as ebs_Object
  // is not converted here, although the typed ebs_DoubleArr overload does convert it.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[7],
                      "ebs_Object& ebs_FloatArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_FloatArr::operator==(const ebs_FloatArr& arrA) const {
  // Uses a tolerant element test; countEqual and indexArrEqual instead use exact ==.
  return ebs_equalArr(*this, arrA, ebs_nearlyEqual<float>);
}

const ebs_ClassId& ebs_FloatArr::pid() const { return ebs_classIdArrG[7]; }

esm_OutStream& ebs_FloatArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_FloatArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ebs_FloatArr::writeData(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_FloatArr::readData(esm_InStream& inA) {
  // Passes true as the third argument where ebs_DoubleArr::readData passes false.
  esm_readArr<float>(inA, *this, true);
  return inA;
}

void ebs_FloatArr::free() { ert_TmplArr<float>::free(); }

ebs_FloatArr& ebs_FloatArr::init(float valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::add(float valueA) {
  ebs_appendElement(*this, valueA);
  return *this;
}

ebs_FloatArr& ebs_FloatArr::add(const ebs_FloatArr& arrA) {
  ebs_appendArr(*this, arrA);
  return *this;
}

float ebs_FloatArr::min() const {
  return ebs_extreme<false>(*this, "float ebs_FloatArr::min() const: array is empty");
}

float ebs_FloatArr::max() const {
  return ebs_extreme<true>(*this, "float ebs_FloatArr::max() const: array is empty");
}

int32 ebs_FloatArr::minIndex() const {
  return ebs_extremeIndex<false>(*this, "int32 ebs_FloatArr::minIndex() const: array is empty");
}

int32 ebs_FloatArr::maxIndex() const {
  return ebs_extremeIndex<true>(*this, "int32 ebs_FloatArr::maxIndex() const: array is empty");
}

float ebs_FloatArr::sum() const {
  // Unlike mean and ebs_DoubleArr::sum, an empty array returns 0 with no warning.
  if (size() == 0) return 0;
  // Seeding with element 0 and adding in double keeps small terms: {1e8f, 1.0f, -1e8f} gives 1,
  // where float addition would drop the 1 and give 0.
  double sum = (*this)[0];
  for (int32 i = 1; i < size(); ++i) sum += (*this)[i];
  return static_cast<float>(sum);
}

float ebs_FloatArr::sqrSum() const {
  double sum = 0;
  for (int32 i = 0; i < size(); ++i) {
    // The product is formed in float before it widens, so an element of 1e20f squares to infinity
    // even though the double sum could hold 1e40.
    float square = (*this)[i] * (*this)[i];
    // Only the running total is double; {3, 4} gives 9 + 16 = 25.
    sum += square;
  }
  return static_cast<float>(sum);
}

float ebs_FloatArr::mean() const {
  if (size() == 0) {
    ert_warning("float ebs_FloatArr::mean() const: array is empty");
    return 0;
  }
  // Divides the float-rounded sum in float: {1, 2, 6} gives 9.0f / 3.0f = 3.
  return sum() / static_cast<float>(size());
}

// mean() goes first, so an empty array produces mean's warning and a mean of 0 for the helper.
float ebs_FloatArr::variance() const { return ebs_sampleVariance(*this, mean(), "ebs_FloatArr"); }

float ebs_FloatArr::percentile(float fractionA) const {
  // fractionA must lie in [0, 1]; the second format reports a value outside that range and the
  // first a size that is too small.
  return ebs_percentile(
      *this, fractionA,
      "float ebs_FloatArr::percentile( float fractionA ) const: size %d is too small",
      "float ebs_FloatArr::percentile( float fractionA ) const: fractionA ( %f ) is "
      "out of range [0, 1]");
}

// ---------------------------------------------------------------------------
// Counting and selecting

int32 ebs_FloatArr::countEqual(float valueA) const {
  // Uses exact float ==, not the tolerance of operator==, so 0.1f counts only the elements stored
  // as exactly 0.1f.
  return ebs_countIf(*this, [valueA](float eA) { return eA == valueA; });
}

int32 ebs_FloatArr::countLarger(float valueA) const {
  return ebs_countIf(*this, [valueA](float eA) { return eA > valueA; });
}

int32 ebs_FloatArr::countSmaller(float valueA) const {
  return ebs_countIf(*this, [valueA](float eA) { return eA < valueA; });
}

int32 ebs_FloatArr::countRange(float lowerA, float upperA) const {
  // Both bounds are inclusive: {1, 2, 3, 4} with 2 and 3 counts 2, and a lowerA above upperA
  // counts nothing.
  return ebs_countIf(*this, [lowerA, upperA](float eA) { return lowerA <= eA && eA <= upperA; });
}

ebs_IntArr ebs_FloatArr::indexArrEqual(float valueA) const {
  // Returns the positions in ascending index order of the tested elements, as an ebs_IntArr.
  return ebs_indexArrIf(*this, [valueA](float eA) { return eA == valueA; });
}

ebs_IntArr ebs_FloatArr::indexArrNotEqual(float valueA) const {
  // Each Not form negates the plain test, so every position lands in exactly one of the two
  // results.
  return ebs_indexArrIf(*this, [valueA](float eA) { return !(eA == valueA); });
}

ebs_IntArr ebs_FloatArr::indexArrLarger(float valueA) const {
  return ebs_indexArrIf(*this, [valueA](float eA) { return eA > valueA; });
}

ebs_IntArr ebs_FloatArr::indexArrNotLarger(float valueA) const {
  return ebs_indexArrIf(*this, [valueA](float eA) { return !(eA > valueA); });
}

ebs_IntArr ebs_FloatArr::indexArrSmaller(float valueA) const {
  return ebs_indexArrIf(*this, [valueA](float eA) { return eA < valueA; });
}

ebs_IntArr ebs_FloatArr::indexArrNotSmaller(float valueA) const {
  return ebs_indexArrIf(*this, [valueA](float eA) { return !(eA < valueA); });
}

ebs_IntArr ebs_FloatArr::indexArrRange(float lowerA, float upperA) const {
  // Inclusive like countRange: {0.5, 2, 5} with 1 and 4 gives {1}, and indexArrNotRange gives {0,
  // 2}.
  return ebs_indexArrIf(*this, [lowerA, upperA](float eA) { return lowerA <= eA && eA <= upperA; });
}

ebs_IntArr ebs_FloatArr::indexArrNotRange(float lowerA, float upperA) const {
  return ebs_indexArrIf(*this,
                        [lowerA, upperA](float eA) { return !(lowerA <= eA && eA <= upperA); });
}

// ---------------------------------------------------------------------------
// Sub-arrays, reordering and sorting

ebs_FloatArr& ebs_FloatArr::subArr(const ebs_FloatArr& floatArrA, const ebs_IntArr& indexArrA) {
  ebs_subArrByIndex(*this, floatArrA, indexArrA,
                    "ebs_FloatArr& ebs_FloatArr::subArr( const ebs_FloatArr& floatArrA, const "
                    "ebs_IntArr& indexArrA )");
  // The result can be *this only after the helper has filled it; floatArrA is const and stays
  // unchanged.
  return *this;
}

ebs_FloatArr& ebs_FloatArr::subArr(const ebs_FloatArr& floatArrA, int32 positionA, int32 lengthA) {
  // The format reports positionA or lengthA when either is below zero.
  ebs_subArrByRange(*this, floatArrA, positionA, lengthA,
                    "ebs_FloatArr& ebs_FloatArr::subArr( const ebs_FloatArr& floatArrA, int32 "
                    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0");
  return *this;
}

ebs_FloatArr& ebs_FloatArr::reorder(const ebs_FloatArr& floatArrA, const ebs_IntArr& indexArrA) {
  // Fills *this from floatArrA through the positions in indexArrA.
  ebs_reorder(
      *this, floatArrA, indexArrA,
      "ebs_FloatArr& ebs_FloatArr::reorder( const ebs_FloatArr& floatArrA, const ebs_IntArr& "
      "indexArrA )");
  return *this;
}

ebs_FloatArr ebs_FloatArr::subArr(const ebs_IntArr& indexArrA) const {
  // Builds a fresh result through the filling overload, so *this stays as it was.
  ebs_FloatArr result;
  result.subArr(*this, indexArrA);
  return result;
}

ebs_FloatArr ebs_FloatArr::subArr(int32 positionA, int32 lengthA) const {
  // Same pattern with a position and length; a negative argument is reported through the filling
  // overload's format.
  ebs_FloatArr result;
  result.subArr(*this, positionA, lengthA);
  return result;
}

ebs_FloatArr& ebs_FloatArr::sort(const ebs_FloatArr& floatArrA, ebs_SortDir dirA) {
  // Fills *this with floatArrA's values sorted in direction dirA; floatArrA itself is const and
  // unchanged.
  ebs_sortCopy(*this, floatArrA, dirA);
  return *this;
}

ebs_IntArr ebs_FloatArr::sortIndex(const ebs_FloatArr& floatArrA, ebs_SortDir dirA) {
  // Leaves the sorted values in *this and returns the index array from ebs_sortWithIndex, so this
  // call changes its object.
  return ebs_sortWithIndex(*this, floatArrA, dirA);
}

ebs_IntArr ebs_FloatArr::indexArrSorted(ebs_SortDir dirA) const {
  // A local array receives the sorted values and is discarded, so only the index array is kept and
  // *this remains const.
  ebs_FloatArr sorted;
  return sorted.sortIndex(*this, dirA);
}

// ---------------------------------------------------------------------------
// Sorting and searching

void ebs_sortAscend(ebs_FloatArr& arrA) { ebs_heapSortAscend(arrA, 0, arrA.size() - 1); }
// The whole-array sorts pass inclusive bounds 0 through size() - 1.
void ebs_sortDescend(ebs_FloatArr& arrA) { ebs_heapSortDescend(arrA, 0, arrA.size() - 1); }
void ebs_sortAscend(ebs_FloatArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortAscend(arrA, index1A, index2A);
}
void ebs_sortDescend(ebs_FloatArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortDescend(arrA, index1A, index2A);
}
void ebs_sortAscend(ebs_FloatArr& arrA, ebs_IntArr& indexArrA, int32 index1A, int32 index2A) {
  // The explicit <float, int32> arguments select the ebs_heapSortAscend form that takes both
  // arrays.
  ebs_heapSortAscend<float, int32>(arrA, indexArrA, index1A, index2A);
}

int32 ebs_search(float valueA, const ebs_FloatArr& arrA, const ebs_IntArr& indexArrA) {
  // Delegates to ebs_binSearch<float>, which looks up valueA in arrA through indexArrA.
  return ebs_binSearch<float>(valueA, arrA, indexArrA);
}
