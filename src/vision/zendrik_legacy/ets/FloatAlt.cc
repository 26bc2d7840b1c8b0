/*
 * Implements the affine map x -> M x + t. It covers construction, copying and conversion from
 * other objects, equality, the stream record through the shared alt helpers, application to
 * vectors, inversion, identity, sub-maps, and composition with a plain matrix on either side.
 * Conversion takes sparse and compact alts by letting them export into this object; any other
 * class goes to ebs_refuseConversion.
 */
#include "vision/zendrik_legacy/ets/FloatAlt.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactMat.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"

namespace {

const ebs_ClassId& floatAltRow() { return ets_classIdArrG[0x1B]; }

}  // namespace

ets_FloatAlt::ets_FloatAlt(const ets_FloatVec& vecA, const ets_FloatMat& matA)
    : matE(matA), vecE(vecA) {}

// The bases are built first, and then operator= copies the matrix and the offset, so both members
// are copied in one place.
ets_FloatAlt::ets_FloatAlt(const ets_FloatAlt& altA) : ert_RefCounter(), ets_VectorMap(altA) {
  *this = altA;
}

ets_FloatAlt::ets_FloatAlt(const ebs_Object& objectA) { *this = objectA; }

ets_FloatAlt& ets_FloatAlt::init(const ets_FloatVec& vecA, const ets_FloatMat& matA) {
  vecE = vecA;
  matE = matA;
  return *this;
}

ets_FloatAlt& ets_FloatAlt::operator=(const ets_FloatAlt& altA) {
  if (this == &altA) return *this;
  matE = altA.matE;
  vecE = altA.vecE;
  return *this;
}

ebs_Object& ets_FloatAlt::operator=(const ebs_Object& objectA) {
  // The classes are tried in this order, and the first match wins.
  if (const ets_FloatAlt* alt = ebs_objectAs<ets_FloatAlt>(objectA, floatAltRow())) {
    return *this = *alt;
  }
  if (const ets_SparseAlt* alt = ebs_objectAs<ets_SparseAlt>(objectA, ets_classIdArrG[0x25])) {
    alt->exportIt(*this);
    return *this;
  }
  if (const ets_CompactAlt* alt = ebs_objectAs<ets_CompactAlt>(objectA, ets_classIdArrG[0x28])) {
    alt->exportIt(*this);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ets_FloatAlt::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), floatAltRow());
}

bool ets_FloatAlt::operator==(const ebs_Object& objectA) const {
  const ets_FloatAlt* other = ebs_objectAs<ets_FloatAlt>(objectA, floatAltRow());
  // Only an ets_FloatAlt can compare equal; a sparse or compact alt describing the same map does
  // not, although operator= would accept it.
  return other != nullptr && matE == other->matE && vecE == other->vecE;
}

const ebs_ClassId& ets_FloatAlt::pid() const { return floatAltRow(); }

esm_OutStream& ets_FloatAlt::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ets_writeAlt(outA, pid(), matE, vecE);
  return outA;
}

esm_InStream& ets_FloatAlt::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ets_readAlt(inA, pid(), matE, vecE);
  return inA;
}

void ets_FloatAlt::free() {
  matE.free();
  vecE.free();
}

ets_FloatVec ets_FloatAlt::operator*(const ets_FloatVec& vecA) const {
  // The result starts as a copy of the offset, and M x is added onto it.
  ets_FloatVec result(vecE);
  return result += matE * vecA;
}

const ets_VectorMap& ets_FloatAlt::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = *this * inA;
  return *this;
}

ets_FloatAlt& ets_FloatAlt::invert(bool* successPtrA) {
  ets_FloatMat inverse(matE);
  inverse.invert(successPtrA);
  // The offset is built from the new matrix: y = M x + t gives x = M^-1 y - M^-1 t. For example,
  // with a 1x1 M = 2 and t = 4, the inverse is 0.5 and the offset is -2; y = 10 maps back to 3,
  // and 2*3 + 4 = 10.
  ets_FloatVec offset = -(inverse * vecE);
  matE = inverse;
  vecE = offset;
  return *this;
}

ets_FloatAlt& ets_FloatAlt::setIdentity(int32 sizeA) {
  // The offset is resized first and then zeroed, so no old values survive.
  vecE.size(sizeA, false);
  vecE.init(0.0f);
  matE.identity(sizeA);
  return *this;
}

ets_FloatAlt ets_FloatAlt::subAlt(int32 rowsA, int32 colsA, int32 firstRowA,
                                  int32 firstColA) const {
  // The offset is cut by rows only, with the same rowsA and firstRowA as the matrix, so the
  // sub-map still pairs each output row with its offset.
  return ets_FloatAlt(vecE.subVec(rowsA, firstRowA),
                      matE.subMat(rowsA, colsA, firstRowA, firstColA));
}

ets_FloatAlt operator*(const ets_FloatAlt& altA, const ets_FloatMat& matA) {
  // altA applied after matA gives M (matA x) + t, so the offset is unchanged.
  return ets_FloatAlt(altA.vecE, altA.matE * matA);
}

ets_FloatAlt operator*(const ets_FloatMat& matA, const ets_FloatAlt& altA) {
  // matA applied after altA gives matA M x + matA t, so the offset is mapped as well.
  return ets_FloatAlt(matA * altA.vecE, matA * altA.matE);
}
