/*
 * Implements the legacy byte array: element storage and copying come from ert_TmplArr<uint8>, and
 * class identity, stream headers and generic assignment come from ebs_Object. Conversions from the
 * other numeric arrays, the statistics, the percentile and the sorting are thin calls into shared
 * templates from ArrTemplates.h and HeapSort.h, so the array classes behave alike. write emits the
 * object header through ebs_Object and then the elements through writeData. read consumes them in
 * the same order, so the two must stay paired.
 */
#include "vision/zendrik_legacy/ebs/ByteArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

// The reference counter is default-constructed rather than copied from arrA, so the copy starts
// with its own count while the elements and object state are copied.
ebs_ByteArr::ebs_ByteArr(const ebs_ByteArr& arrA)
    : ert_RefCounter(), ert_TmplArr<uint8>(arrA), ebs_Object(arrA) {}
// Each converting constructor starts from an empty array and delegates to the matching operator=,
// so the conversion rules live in one place.
ebs_ByteArr::ebs_ByteArr(const ebs_ShortArr& arrA) { *this = arrA; }
ebs_ByteArr::ebs_ByteArr(const ebs_IntArr& arrA) { *this = arrA; }
ebs_ByteArr::ebs_ByteArr(const ebs_FloatArr& arrA) { *this = arrA; }
ebs_ByteArr::ebs_ByteArr(const ebs_DoubleArr& arrA) { *this = arrA; }
ebs_ByteArr::ebs_ByteArr(const ebs_ComplexArr& arrA) { *this = arrA; }
ebs_ByteArr::ebs_ByteArr(const ebs_AbsPhaseArr& arrA) { *this = arrA; }
ebs_ByteArr::ebs_ByteArr(const ebs_Object& objectA) { *this = objectA; }

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_ByteArr& arrA) {
  ert_TmplArr<uint8>::operator=(arrA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_ShortArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_IntArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_FloatArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_DoubleArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_ComplexArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_AbsPhaseArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_Object& ebs_ByteArr::operator=(const ebs_Object& objectA) {
  // Class id row 3 is this class's entry, the same one pid returns; ebs_assignAs is given it to
  // decide which objects may be assigned, and the signature string labels its error.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[3],
                      "ebs_Object& ebs_ByteArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_ByteArr::operator==(const ebs_ByteArr& arrA) const { return ebs_equalArr(*this, arrA); }

const ebs_ClassId& ebs_ByteArr::pid() const { return ebs_classIdArrG[3]; }

esm_OutStream& ebs_ByteArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_ByteArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ebs_ByteArr::writeData(esm_OutStream& outA) const {
  esm_writeArr<uint8, esm_ByteAsShort>(outA, *this);
  return outA;
}

esm_InStream& ebs_ByteArr::readData(esm_InStream& inA) {
  esm_readArr<uint8, esm_ByteAsShort>(inA, *this, false);
  return inA;
}

void ebs_ByteArr::free() { ert_TmplArr<uint8>::free(); }

ebs_ByteArr& ebs_ByteArr::init(uint8 valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::add(uint8 valueA) {
  ebs_appendElement(*this, valueA);
  return *this;
}

ebs_ByteArr& ebs_ByteArr::add(const ebs_ByteArr& arrA) {
  ebs_appendArr(*this, arrA);
  return *this;
}

uint8 ebs_ByteArr::min() const {
  return ebs_extreme<false>(*this, "uint8 ebs_ByteArr::min() const: array is empty");
}

uint8 ebs_ByteArr::max() const {
  return ebs_extreme<true>(*this, "uint8 ebs_ByteArr::max() const: array is empty");
}

int32 ebs_ByteArr::sum() const {
  // An empty array only warns here; the sum is still computed and returned.
  if (size() == 0) ert_warning("int32 ebs_ByteArr::sum() const: array is empty");
  return ebs_wrappingSum(*this, false);
}

int32 ebs_ByteArr::sqrSum() const {
  if (size() == 0) ert_warning("int32 ebs_ByteArr::sqrSum() const: array is empty");
  return ebs_wrappingSum(*this, true);
}

float ebs_ByteArr::mean() const {
  // Checked before calling sum, so an empty array warns once and never divides by zero.
  if (size() == 0) {
    ert_warning("float ebs_ByteArr::mean() const: array is empty");
    return 0;
  }
  // For {10, 20, 31}: sum 61 over size 3 gives about 20.33.
  return static_cast<float>(sum()) / static_cast<float>(size());
}

float ebs_ByteArr::variance() const { return ebs_sampleVariance(*this, mean(), "ebs_ByteArr"); }

uint8 ebs_ByteArr::percentile(float percentA) const {
  return ebs_percentile(
      *this, percentA,
      "uint8 ebs_ByteArr::percentile( float percentA ) const: size %d is too small",
      "uint8 ebs_ByteArr::percentile( float percentA ) const: percentA ( %f ) is out "
      "of range [0, 1]");
}

// The whole-array forms pass the last valid index, so both bounds of the range forms are
// inclusive.
void ebs_sortAscend(ebs_ByteArr& arrA) { ebs_heapSortAscend(arrA, 0, arrA.size() - 1); }
void ebs_sortDescend(ebs_ByteArr& arrA) { ebs_heapSortDescend(arrA, 0, arrA.size() - 1); }
void ebs_sortAscend(ebs_ByteArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortAscend(arrA, index1A, index2A);
}
void ebs_sortDescend(ebs_ByteArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortDescend(arrA, index1A, index2A);
}
