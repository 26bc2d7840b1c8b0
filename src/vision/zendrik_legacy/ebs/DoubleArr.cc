/*
 * Implements the double array's conversions, stream form, growth, statistics, sub-arrays and
 * sorts, mostly by handing *this to shared templates, often together with a signature text for
 * their messages. A typed assignment either copies the ert_TmplArr<double> storage or converts
 * element by element. The generic ebs_Object assignment picks one of those typed assignments by
 * class id. Streaming writes the ebs_Object class header before the data part and reads them back
 * in the same order. mean builds on sum, and variance builds on mean.
 */
#include "vision/zendrik_legacy/ebs/DoubleArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

// Copies the storage through ert_TmplArr<double> and the object part through ebs_Object, while the
// ert_RefCounter base is value-initialised rather than copied.
ebs_DoubleArr::ebs_DoubleArr(const ebs_DoubleArr& arrA)
    : ert_RefCounter(), ert_TmplArr<double>(arrA), ebs_Object(arrA) {}
// Each converting constructor starts from a default-built array and delegates to the matching
// assignment, so construction and assignment convert the same way.
ebs_DoubleArr::ebs_DoubleArr(const ebs_ByteArr& arrA) { *this = arrA; }
ebs_DoubleArr::ebs_DoubleArr(const ebs_IntArr& arrA) { *this = arrA; }
ebs_DoubleArr::ebs_DoubleArr(const ebs_FloatArr& arrA) { *this = arrA; }
ebs_DoubleArr::ebs_DoubleArr(const ebs_ComplexArr& arrA) { *this = arrA; }
ebs_DoubleArr::ebs_DoubleArr(const ebs_AbsPhaseArr& arrA) { *this = arrA; }
// Delegates to the generic assignment below, which picks the conversion by the object's class id.
ebs_DoubleArr::ebs_DoubleArr(const ebs_Object& objectA) { *this = objectA; }

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_DoubleArr& arrA) {
  ert_TmplArr<double>::operator=(arrA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_ByteArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_IntArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_FloatArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_ComplexArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_AbsPhaseArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_Object& ebs_DoubleArr::operator=(const ebs_Object& objectA) {
  // Tries the classes in turn and takes the first whose ebs_objectAs check yields a pointer;
  // ebs_DoubleArr comes first, so a same-type source is copied without conversion.
  if (const ebs_DoubleArr* source = ebs_objectAs<ebs_DoubleArr>(objectA, ebs_classIdArrG[6])) {
    return *this = *source;
  }
  if (const ebs_FloatArr* source = ebs_objectAs<ebs_FloatArr>(objectA, ebs_classIdArrG[7])) {
    return *this = *source;
  }
  if (const ebs_ByteArr* source = ebs_objectAs<ebs_ByteArr>(objectA, ebs_classIdArrG[3])) {
    return *this = *source;
  }
  if (const ebs_IntArr* source = ebs_objectAs<ebs_IntArr>(objectA, ebs_classIdArrG[10])) {
    return *this = *source;
  }
  if (const ebs_ComplexArr* source = ebs_objectAs<ebs_ComplexArr>(objectA, ebs_classIdArrG[5])) {
    return *this = *source;
  }
  if (const ebs_AbsPhaseArr* source = ebs_objectAs<ebs_AbsPhaseArr>(objectA, ebs_classIdArrG[1])) {
    return *this = *source;
  }
  // Reached only when none of the six class ids matched; the source's and this array's class ids
  // go to the report.
  ebs_refuseConversion("ebs_Object& ebs_DoubleArr::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

bool ebs_DoubleArr::operator==(const ebs_DoubleArr& arrA) const {
  // ebs_nearlyEqual<double> is the element test, so elements are compared with tolerance rather
  // than with exact ==.
  return ebs_equalArr(*this, arrA, ebs_nearlyEqual<double>);
}

// This is the same class id that the generic assignment checks first, so an ebs_DoubleArr passed
// as ebs_Object matches its own class.
const ebs_ClassId& ebs_DoubleArr::pid() const { return ebs_classIdArrG[6]; }

esm_OutStream& ebs_DoubleArr::write(esm_OutStream& outA) const {
  // The class header must precede the data part, because read consumes them in this order.
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_DoubleArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

// writeData and readData cover only the data part, without the class header.
esm_OutStream& ebs_DoubleArr::writeData(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_DoubleArr::readData(esm_InStream& inA) {
  // Passes false as the third argument where ebs_FloatArr::readData passes true.
  esm_readArr<double>(inA, *this, false);
  return inA;
}

void ebs_DoubleArr::free() { ert_TmplArr<double>::free(); }

ebs_DoubleArr& ebs_DoubleArr::init(double valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::add(double valueA) {
  ebs_appendElement(*this, valueA);
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::add(const ebs_DoubleArr& arrA) {
  ebs_appendArr(*this, arrA);
  return *this;
}

double ebs_DoubleArr::min() const {
  // The template argument false selects the minimum and true the maximum; the text is the message
  // for an empty array.
  return ebs_extreme<false>(*this, "double ebs_DoubleArr::min() const: array is empty");
}

double ebs_DoubleArr::max() const {
  return ebs_extreme<true>(*this, "double ebs_DoubleArr::max() const: array is empty");
}

int32 ebs_DoubleArr::minIndex() const {
  return ebs_extremeIndex<false>(*this, "int32 ebs_DoubleArr::minIndex() const: array is empty");
}

int32 ebs_DoubleArr::maxIndex() const {
  return ebs_extremeIndex<true>(*this, "int32 ebs_DoubleArr::maxIndex() const: array is empty");
}

double ebs_DoubleArr::sum() const {
  // An empty array only warns; the loop below then leaves the sum at 0.
  if (size() == 0) ert_warning("float ebs_DoubleArr::sum() const: array is empty");
  double sum = 0;
  // Adds in index order in double; {1.5, 2.5, -1} gives 3.
  for (int32 i = 0; i < size(); ++i) sum += (*this)[i];
  return sum;
}

double ebs_DoubleArr::sqrSum() const {
  if (size() == 0) ert_warning("float ebs_DoubleArr::sqrSum() const: array is empty");
  double sum = 0;
  // Squares and adds in double; {3, 4} gives 9 + 16 = 25.
  for (int32 i = 0; i < size(); ++i) sum += (*this)[i] * (*this)[i];
  return sum;
}

double ebs_DoubleArr::mean() const {
  // Returns before calling sum, so an empty array gives one warning instead of two and no division
  // by zero.
  if (size() == 0) {
    ert_warning("float ebs_DoubleArr::mean() const: array is empty");
    return 0;
  }
  // For example, {1, 2, 6} gives 9 / 3 = 3.
  return sum() / size();
}

double ebs_DoubleArr::variance() const {
  // mean() is evaluated first and passed in, so for an empty array its warning comes before
  // anything the variance helper reports.
  return ebs_sampleVariance(*this, mean(), "ebs_DoubleArr");
}

double ebs_DoubleArr::percentile(float percentA) const {
  // Per the two message formats, percentA is checked against [0, 1] (a fraction, not a percent),
  // and the size is checked against a minimum.
  return ebs_percentile(
      *this, percentA,
      "double ebs_DoubleArr::percentile( float percentA ) const: size %d is too small",
      "double ebs_DoubleArr::percentile( float percentA ) const: percentA ( %f ) is "
      "out of range [0, 1]");
}

ebs_DoubleArr& ebs_DoubleArr::subArr(const ebs_DoubleArr& arrA, const ebs_IntArr& indexArrA) {
  // Fills *this from arrA at the positions listed in indexArrA.
  ebs_subArrByIndex(*this, arrA, indexArrA,
                    "ebs_DoubleArr& ebs_DoubleArr::subArr( const ebs_DoubleArr& arrA, const "
                    "ebs_IntArr& indexArrA )");
  return *this;
}

ebs_DoubleArr& ebs_DoubleArr::subArr(const ebs_DoubleArr& arrA, int32 positionA, int32 lengthA) {
  // positionA and lengthA pick a contiguous stretch of arrA; the format reports either one being
  // below zero.
  ebs_subArrByRange(
      *this, arrA, positionA, lengthA,
      "ebs_DoubleArr& ebs_DoubleArr::subArr( const ebs_DoubleArr& arrA, int32 positionA, "
      "int32 lengthA ): positionA = %i or lengthA = %i is smaller 0");
  return *this;
}

// The bounds are inclusive, so the whole array is 0 through size() - 1; for 5 elements that is 0
// to 4.
void ebs_sortAscend(ebs_DoubleArr& arrA) { ebs_heapSortAscend(arrA, 0, arrA.size() - 1); }
void ebs_sortDescend(ebs_DoubleArr& arrA) { ebs_heapSortDescend(arrA, 0, arrA.size() - 1); }
// Sorts index1A through index2A, with both bounds inclusive as in the whole-array form above.
void ebs_sortAscend(ebs_DoubleArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortAscend(arrA, index1A, index2A);
}
void ebs_sortDescend(ebs_DoubleArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortDescend(arrA, index1A, index2A);
}
