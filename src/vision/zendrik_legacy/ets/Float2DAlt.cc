/*
 * Implements the 2D affine transform, a matrix plus a translation, with conversion from generic
 * objects and from the 3D transform, stream records, point mapping, composition, inversion and
 * builders for rotation and scaling. Every builder sets matE first and then derives vecE through
 * centreOn, so the given centre stays fixed. Conversions from ebs_Object check the class id before
 * casting and refuse any other class.
 */
#include "vision/zendrik_legacy/ets/Float2DAlt.h"

#include <cmath>

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"

namespace {

// Class id that pid reports and that generic assignment checks first.
const ebs_ClassId& float2DAltRow() { return ets_classIdArrG[0x1F]; }

}  // namespace

// The reference-counting base is default-constructed, not copied; only the matrix and translation
// carry over.
ets_Float2DAlt::ets_Float2DAlt(const ets_Float2DAlt& altA)
    : ert_RefCounter(), ets_VectorMap2D(altA), matE(altA.matE), vecE(altA.vecE) {}

// Members start at their defaults and are then overwritten with the x-y part.
ets_Float2DAlt::ets_Float2DAlt(const ets_Float3DAlt& altA) { *this = altA; }

// Goes through the checked generic assignment, so an object of any class other than the two
// transforms is refused.
ets_Float2DAlt::ets_Float2DAlt(const ebs_Object& objectA) { *this = objectA; }

ets_Float2DAlt& ets_Float2DAlt::init(const ets_Float2DVec& vecA, const ets_Float2DMat& matA) {
  vecE = vecA;
  matE = matA;
  return *this;
}

ets_Float2DAlt& ets_Float2DAlt::operator=(const ets_Float2DAlt& altA) {
  if (this == &altA) return *this;
  matE = altA.matE;
  vecE = altA.vecE;
  return *this;
}

ets_Float2DAlt& ets_Float2DAlt::operator=(const ets_Float3DAlt& altA) { return *this = altA.xy(); }

ebs_Object& ets_Float2DAlt::operator=(const ebs_Object& objectA) {
  // The exact 2D class is tried first; the 3D transform is then accepted by dropping its z part.
  if (const ets_Float2DAlt* alt = ebs_objectAs<ets_Float2DAlt>(objectA, float2DAltRow())) {
    return *this = *alt;
  }
  if (const ets_Float3DAlt* alt = ebs_objectAs<ets_Float3DAlt>(objectA, ets_classIdArrG[0x20])) {
    return *this = *alt;
  }
  ebs_refuseConversion("ebs_Object& ets_Float2DAlt::operator=( const ebs_Object& objectA )",
                       objectA.pid(), float2DAltRow());
}

// The cast selects the checked ebs_Object overload instead of calling this overload again.
ets_VectorMap2D& ets_Float2DAlt::operator=(const ets_VectorMap2D& mapA) {
  *this = static_cast<const ebs_Object&>(mapA);
  return *this;
}

bool ets_Float2DAlt::operator==(const ebs_Object& objectA) const {
  // Equal ids are required before the cast, so a derived class with another id never compares
  // equal.
  if (objectA.pid().id() != pid().id()) return false;
  const ets_Float2DAlt* other = dynamic_cast<const ets_Float2DAlt*>(&objectA);
  return other != nullptr && vecE == other->vecE && matE == other->matE;
}

const ebs_ClassId& ets_Float2DAlt::pid() const { return float2DAltRow(); }

esm_OutStream& ets_Float2DAlt::write(esm_OutStream& outA) const {
  // Base header first, then matrix and translation; read must consume them in the same order.
  ets_VectorMap2D::write(outA);
  ets_writeMatVec(outA, matE, vecE);
  return outA;
}

esm_InStream& ets_Float2DAlt::read(esm_InStream& inA) {
  ets_VectorMap2D::read(inA);
  ets_readMatVec(inA, matE, vecE);
  return inA;
}

// Example with M the identity, t = (2, 3) and p = (4, 5): x = (4 + 2) + 0 = 6 and y = (0 + 3) + 5
// = 8.
ets_Float2DVec ets_Float2DAlt::operator*(const ets_Float2DVec& vecA) const {
  return ets_Float2DVec((matE.a11E * vecA.xE + vecE.xE) + matE.a12E * vecA.yE,
                        (matE.a21E * vecA.xE + vecE.yE) + matE.a22E * vecA.yE);
}

const ets_VectorMap2D& ets_Float2DAlt::map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const {
  outA = matE * inA;
  outA += vecE;
  return *this;
}

// The result is M Ma p + (M ta + t), which is altA applied first and then this transform.
ets_Float2DAlt ets_Float2DAlt::operator*(const ets_Float2DAlt& altA) const {
  return ets_Float2DAlt(*this * altA.vecE, matE * altA.matE);
}

// The matrix is inverted first because the new translation is -M^-1 t; the qualified call skips
// virtual dispatch.
ets_Float2DAlt& ets_Float2DAlt::invert() {
  matE.invert();
  ets_Float2DVec moved = matE.ets_Float2DMat::operator*(vecE);
  vecE = ets_Float2DVec(-moved.xE, -moved.yE);
  return *this;
}

ets_Float2DAlt ets_Float2DAlt::inverted() const {
  ets_Float2DAlt result(*this);
  return result.invert();
}

ets_Float2DAlt& ets_Float2DAlt::setIdentity() {
  matE = ets_Float2DMat(1, 0, 0, 1);
  vecE = ets_Float2DVec();
  return *this;
}

void ets_Float2DAlt::centreOn(const ets_Float2DVec& centreA) {
  // With t = c - M c the centre maps to M c + c - M c = c; example M = 2I and c = (1, 1) gives t =
  // (-1, -1).
  vecE = centreA - matE.ets_Float2DMat::operator*(centreA);
}

ets_Float2DAlt& ets_Float2DAlt::setRotation(float angleA, const ets_Float2DVec& centreA) {
  matE.setRotation(angleA);
  centreOn(centreA);
  return *this;
}

ets_Float2DAlt& ets_Float2DAlt::setScale(float scaleA, const ets_Float2DVec& centreA) {
  matE = ets_Float2DMat(scaleA, 0, 0, scaleA);
  centreOn(centreA);
  return *this;
}

ets_Float2DAlt& ets_Float2DAlt::setRigid(float scaleA, float angleA,
                                         const ets_Float2DVec& centreA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  // Scale times the rotation matrix; with angle 0 this is the diagonal (scaleA, scaleA).
  matE = ets_Float2DMat(scaleA * c, -(scaleA * s), scaleA * s, scaleA * c);
  centreOn(centreA);
  return *this;
}
