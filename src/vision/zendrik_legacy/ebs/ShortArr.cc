/*
 * Implements the int16 array of the legacy object system. Conversions from the other numeric
 * arrays go through ebs_assignConverted. Assignment from a generic ebs_Object is checked against
 * the same class-table row that pid() returns. Stream output writes the ebs_Object header before
 * the array data, so read() must consume the two in that order. The statistics build on each
 * other: mean() calls sum(), and variance() combines sqrSum() with mean(). The free sort and
 * search functions wrap the heap-sort and binary-search templates for this element type.
 */
#include "vision/zendrik_legacy/ebs/ShortArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

// Copies both the element storage and the ebs_Object part, while the ert_RefCounter base is
// default-constructed rather than copied from arrA.
ebs_ShortArr::ebs_ShortArr(const ebs_ShortArr& arrA)
    : ert_RefCounter(), ert_TmplArr<int16>(arrA), ebs_Object(arrA) {}
// Each conversion constructor starts from an empty array and delegates to the matching operator=,
// so the conversion rules live only in the assignment operators.
ebs_ShortArr::ebs_ShortArr(const ebs_ByteArr& arrA) { *this = arrA; }
ebs_ShortArr::ebs_ShortArr(const ebs_IntArr& arrA) { *this = arrA; }
ebs_ShortArr::ebs_ShortArr(const ebs_FloatArr& arrA) { *this = arrA; }
ebs_ShortArr::ebs_ShortArr(const ebs_DoubleArr& arrA) { *this = arrA; }
ebs_ShortArr::ebs_ShortArr(const ebs_ComplexArr& arrA) { *this = arrA; }
ebs_ShortArr::ebs_ShortArr(const ebs_AbsPhaseArr& arrA) { *this = arrA; }
// Accepts only what operator=(const ebs_Object&) accepts, and that operator checks the object's
// class through ebs_assignAs.
ebs_ShortArr::ebs_ShortArr(const ebs_Object& objectA) { *this = objectA; }

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_ShortArr& arrA) {
  ert_TmplArr<int16>::operator=(arrA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_ByteArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_IntArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_FloatArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_DoubleArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_ComplexArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_AbsPhaseArr& arrA) {
  ebs_assignConverted(*this, arrA);
  return *this;
}

ebs_Object& ebs_ShortArr::operator=(const ebs_Object& objectA) {
  // ebs_assignAs receives the same class-table entry that pid() returns, together with this
  // signature text for its error message.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[13],
                      "ebs_Object& ebs_ShortArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_ShortArr::operator==(const ebs_ShortArr& arrA) const { return ebs_equalArr(*this, arrA); }

const ebs_ClassId& ebs_ShortArr::pid() const { return ebs_classIdArrG[13]; }

// The ebs_Object header goes first, then the elements through esm_writeArr; read() consumes them
// in the same order.
esm_OutStream& ebs_ShortArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_ShortArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  esm_readArr<int16>(inA, *this, false);
  return inA;
}

void ebs_ShortArr::free() { ert_TmplArr<int16>::free(); }

ebs_ShortArr& ebs_ShortArr::init(int16 valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::add(int16 valueA) {
  ebs_appendElement(*this, valueA);
  return *this;
}

ebs_ShortArr& ebs_ShortArr::add(const ebs_ShortArr& arrA) {
  ebs_appendArr(*this, arrA);
  return *this;
}

int16 ebs_ShortArr::min() const {
  return ebs_extreme<false>(*this, "int16 ebs_ShortArr::min() const: array is empty");
}

int16 ebs_ShortArr::max() const {
  return ebs_extreme<true>(*this, "int16 ebs_ShortArr::max() const: array is empty");
}

int32 ebs_ShortArr::sum() const {
  // An empty array only produces a warning: ebs_wrappingSum still runs and its result is returned.
  if (size() == 0) ert_warning("int32 ebs_ShortArr::sum() const: array is empty");
  return ebs_wrappingSum(*this, false);
}

int32 ebs_ShortArr::sqrSum() const {
  if (size() == 0) ert_warning("int32 ebs_ShortArr::sqrSum() const: array is empty");
  // The sum of squares is the inner product of the buffer with itself, so both operands are the
  // same pointer and length.
  return ebs_dotProduct_uSSE2(arrPtr(), arrPtr(), size());
}

float ebs_ShortArr::mean() const {
  // Unlike sum(), an empty array returns 0 here after the warning, which also keeps the division
  // below from using a zero size.
  if (size() == 0) {
    ert_warning("float ebs_ShortArr::mean() const: array is empty");
    return 0;
  }
  return static_cast<float>(sum()) / static_cast<float>(size());
}

float ebs_ShortArr::variance() const {
  // Fewer than two values raise ert_Error, because the n - 1 divisor would be zero or negative.
  if (size() < 2) {
    throw ert_Error(
        "float ebs_ShortArr::variance() const: cannot compute variance from %d value(s) "
        "in array",
        size());
  }
  float squares = static_cast<float>(sqrSum());
  float m = mean();
  // For example, the values 1, 2, 3 give squares = 14 and m = 2, so the result is (14 - 3 * 4) / 2
  // = 1.
  return (squares - size() * m * m) / (size() - 1);
}

int16 ebs_ShortArr::percentile(float percentA) const {
  return ebs_percentile(
      *this, percentA,
      "int16 ebs_ShortArr::percentile( float percentA ) const: size %d is too small",
      "int16 ebs_ShortArr::percentile( float percentA ) const: percentA ( %f ) is out "
      "of range [0, 1]");
}

// The whole array is passed as the range from 0 to size() - 1, so the range ends are inclusive
// indices.
void ebs_sortAscend(ebs_ShortArr& arrA) { ebs_heapSortAscend(arrA, 0, arrA.size() - 1); }
void ebs_sortDescend(ebs_ShortArr& arrA) { ebs_heapSortDescend(arrA, 0, arrA.size() - 1); }
void ebs_sortAscend(ebs_ShortArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortAscend(arrA, index1A, index2A);
}
void ebs_sortDescend(ebs_ShortArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortDescend(arrA, index1A, index2A);
}
// The index array is permuted along with the values; the explicit template arguments select the
// int16 value type and the int32 index type.
void ebs_sortAscend(ebs_ShortArr& arrA, ebs_IntArr& indexArrA, int32 index1A, int32 index2A) {
  ebs_heapSortAscend<int16, int32>(arrA, indexArrA, index1A, index2A);
}

// arrA is searched in the order that indexArrA gives, such as one produced by the indexed
// ebs_sortAscend above.
int32 ebs_search(int16 valueA, const ebs_ShortArr& arrA, const ebs_IntArr& indexArrA) {
  return ebs_binSearch<int16>(valueA, arrA, indexArrA);
}
