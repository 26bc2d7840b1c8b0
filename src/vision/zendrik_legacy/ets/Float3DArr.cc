/*
 * Implements two object arrays, one of 3D points and one of 3x3 matrices. Both copy, compare with
 * a tolerance, and convert only from their own class. Points go through the shared array writer
 * and reader using the esm_ArrElement specialization below. Matrices are written by hand as a
 * count followed by each matrix's full record. They are read back through esm_readSizedArr with a
 * minimum record size, so a count the remaining data cannot hold is caught.
 */
#include "vision/zendrik_legacy/ets/Float3DArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

// A binary point is three raw floats.
template <>
struct esm_ArrElement<ets_Float3DVec> : esm_ValueElement<ets_Float3DVec, 12> {};

namespace {

const ebs_ClassId& vecArrRow() { return ets_classIdArrG[0x10]; }
const ebs_ClassId& matArrRow() { return ets_classIdArrG[0x0E]; }

// A matrix record is at least its nine binary floats.
constexpr int64 kMinBinaryMatrix = 36;

}  // namespace

// ---------------------------------------------------------------------------
// ets_Float3DVecArr

ets_Float3DVecArr::ets_Float3DVecArr(const ets_Float3DVecArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ets_Float3DVec>(arrA), ebs_Object(arrA) {}

ets_Float3DVecArr::ets_Float3DVecArr(const ebs_Object& objectA) { *this = objectA; }

ets_Float3DVecArr& ets_Float3DVecArr::operator=(const ets_Float3DVecArr& arrA) {
  ert_TmplArr<ets_Float3DVec>::operator=(arrA);
  return *this;
}

ebs_Object& ets_Float3DVecArr::operator=(const ebs_Object& objectA) {
  // Only the exact class is accepted; unlike the 2D point array, no conversion from other point
  // arrays is tried.
  return ebs_assignAs(*this, objectA, vecArrRow(),
                      "ebs_Object& ets_Float3DVecArr::operator=( const ebs_Object& objectA )");
}

bool ets_Float3DVecArr::operator==(const ets_Float3DVecArr& arrA) const {
  return ebs_equalArr<ets_Float3DVec>(*this, arrA);
}

const ebs_ClassId& ets_Float3DVecArr::pid() const { return vecArrRow(); }

esm_OutStream& ets_Float3DVecArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  esm_writeArr(outA, *this);
  // Only text output gets the trailing line feed; binary output ends with the last point.
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& ets_Float3DVecArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  esm_readArr(inA, *this, false);
  return inA;
}

void ets_Float3DVecArr::free() { ert_TmplArr<ets_Float3DVec>::free(); }

ets_Float3DVecArr& ets_Float3DVecArr::subArr(const ets_Float3DVecArr& srcA,
                                             const ebs_IntArr& indexArrA) {
  ebs_subArrByIndex(
      *this, srcA, indexArrA,
      "ets_Float3DVecArr& ets_Float3DVecArr::subArr( const ets_Float3DVecArr& arrA, const "
      "ebs_IntArr& indexArrA )");
  return *this;
}

// ---------------------------------------------------------------------------
// ets_Float3DMatArr

ets_Float3DMatArr::ets_Float3DMatArr(const ets_Float3DMatArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ets_Float3DMat>(arrA), ebs_Object(arrA) {}

ets_Float3DMatArr::ets_Float3DMatArr(const ebs_Object& objectA) { *this = objectA; }

ets_Float3DMatArr& ets_Float3DMatArr::operator=(const ets_Float3DMatArr& arrA) {
  ert_TmplArr<ets_Float3DMat>::operator=(arrA);
  return *this;
}

ebs_Object& ets_Float3DMatArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, matArrRow(),
                      "ebs_Object& ets_Float3DMatArr::operator=( const ebs_Object& objectA )");
}

bool ets_Float3DMatArr::operator==(const ets_Float3DMatArr& arrA) const {
  return ebs_equalArr<ets_Float3DMat>(*this, arrA);
}

const ebs_ClassId& ets_Float3DMatArr::pid() const { return matArrRow(); }

esm_OutStream& ets_Float3DMatArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The label and the line feeds appear only in text mode, so binary holds just the int32 count
  // and the matrix records.
  if (outA.ascii()) outA.write("size = ");
  outA.write(size());
  if (outA.ascii()) outA.write('\n');
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  return outA;
}

esm_InStream& ets_Float3DMatArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The text label is checked before the count, mirroring the order write uses.
  if (inA.ascii()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  // The minimum size per matrix is 1 in text, whose length varies, and 36 bytes in binary. The
  // callback reads the matrices at positions firstA through firstA + countA - 1.
  esm_readSizedArr(inA, *this, count, inA.ascii() ? 1 : kMinBinaryMatrix,
                   [&](int32 firstA, int32 countA) {
                     // Each matrix reads its own record, including its class header when one is
                     // present.
                     for (int32 i = firstA; i < firstA + countA; ++i) (*this)[i].read(inA);
                   });
  return inA;
}

void ets_Float3DMatArr::free() { ert_TmplArr<ets_Float3DMat>::free(); }
