/*
 * Implements the 3D affine transform p -> M p + t on top of ets_VectorMap3D. It covers assignment
 * from 3D and 2D transforms or a matching object, tolerant equality, streaming, the x-y part,
 * application to points, composition and inversion. The centred setters first build the matrix and
 * then call centreOn, which derives the translation that keeps the centre fixed, so centreOn must
 * come last. In text mode read also accepts a short scaling form besides the full
 * matrix-and-vector record.
 */
#include "vision/zendrik_legacy/ets/Float3DAlt.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"

namespace {

const ebs_ClassId& float3DAltRow() { return ets_classIdArrG[0x20]; }
const ebs_ClassId& alt2DRow() { return ets_classIdArrG[0x1F]; }

}  // namespace

ets_Float3DAlt::ets_Float3DAlt(const ets_Float3DAlt& altA)
    : ert_RefCounter(), ets_VectorMap3D(altA), matE(altA.matE), vecE(altA.vecE) {}

ets_Float3DAlt::ets_Float3DAlt(const ebs_Object& objectA) { *this = objectA; }

ets_Float3DAlt& ets_Float3DAlt::init(const ets_Float3DVec& vecA, const ets_Float3DMat& matA) {
  vecE = vecA;
  matE = matA;
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::operator=(const ets_Float3DAlt& altA) {
  if (this == &altA) return *this;
  matE = altA.matE;
  vecE = altA.vecE;
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::operator=(const ets_Float2DAlt& altA) {
  const ets_Float2DMat& m = altA.matE;
  // The 2D matrix fills the upper-left block and z maps to itself; for example, a 2D scale by 2
  // becomes diag(2, 2, 1).
  matE = ets_Float3DMat(m.a11E, m.a12E, 0, m.a21E, m.a22E, 0, 0, 0, 1);
  vecE = ets_Float3DVec(altA.vecE);
  return *this;
}

ebs_Object& ets_Float3DAlt::operator=(const ebs_Object& objectA) {
  if (const ets_Float3DAlt* alt = ebs_objectAs<ets_Float3DAlt>(objectA, float3DAltRow())) {
    return *this = *alt;
  }
  if (const ets_Float2DAlt* alt = ebs_objectAs<ets_Float2DAlt>(objectA, alt2DRow())) {
    return *this = *alt;
  }
  ebs_refuseConversion("ebs_Object& ets_Float3DAlt::operator=( const ebs_Object& objectA )",
                       objectA.pid(), float3DAltRow());
}

bool ets_Float3DAlt::operator==(const ebs_Object& objectA) const {
  // Class ids are compared first, so an object of another class is unequal before any cast. The
  // dynamic_cast then guards against a matching id on an unrelated type.
  if (objectA.pid().id() != pid().id()) return false;
  const ets_Float3DAlt* other = dynamic_cast<const ets_Float3DAlt*>(&objectA);
  return other != nullptr && vecE == other->vecE && matE == other->matE;
}

const ebs_ClassId& ets_Float3DAlt::pid() const { return float3DAltRow(); }

esm_OutStream& ets_Float3DAlt::write(esm_OutStream& outA) const {
  ets_VectorMap3D::write(outA);
  ets_writeMatVec(outA, matE, vecE);
  return outA;
}

esm_InStream& ets_Float3DAlt::read(esm_InStream& inA) {
  ets_VectorMap3D::read(inA);
  if (inA.ascii() && !inA.match("mat") && inA.match("center")) {
    inA.check("center =");
    ets_Float3DVec centre;
    centre.read(inA);
    inA.check("scale =");
    float scale = 0;
    inA.read(scale);
    setScale(scale, centre);
    return inA;
  }
  ets_readMatVec(inA, matE, vecE);
  return inA;
}

ets_Float2DAlt ets_Float3DAlt::xy() const {
  return ets_Float2DAlt(ets_Float2DVec(vecE.xE, vecE.yE),
                        ets_Float2DMat(matE.a11E, matE.a12E, matE.a21E, matE.a22E));
}

ets_Float3DAlt& ets_Float3DAlt::xy(const ets_Float2DAlt& altA) {
  vecE.xE = altA.vecE.xE;
  vecE.yE = altA.vecE.yE;
  matE.a11E = altA.matE.a11E;
  matE.a12E = altA.matE.a12E;
  matE.a21E = altA.matE.a21E;
  matE.a22E = altA.matE.a22E;
  return *this;
}

ets_Float3DVec ets_Float3DAlt::operator*(const ets_Float3DVec& vecA) const {
  const ets_Float3DMat& m = matE;
  return ets_Float3DVec(((m.a11E * vecA.xE + vecE.xE) + m.a12E * vecA.yE) + m.a13E * vecA.zE,
                        ((m.a21E * vecA.xE + vecE.yE) + m.a22E * vecA.yE) + m.a23E * vecA.zE,
                        ((m.a31E * vecA.xE + vecE.zE) + m.a32E * vecA.yE) + m.a33E * vecA.zE);
}

const ets_VectorMap3D& ets_Float3DAlt::map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const {
  outA = matE.ets_Float3DMat::operator*(inA);
  outA += vecE;
  return *this;
}

ets_Float3DAlt ets_Float3DAlt::operator*(const ets_Float3DAlt& altA) const {
  // M(M'p + t') + t = (M M')p + (M t' + t), so the new translation is this transform applied to
  // altA's translation.
  return ets_Float3DAlt(*this * altA.vecE, matE * altA.matE);
}

ets_Float3DAlt& ets_Float3DAlt::operator*=(const ets_Float3DAlt& altA) {
  return *this = *this * altA;
}

ets_Float3DAlt operator*(const ets_Float3DMat& matA, const ets_Float3DAlt& altA) {
  return ets_Float3DAlt(matA.ets_Float3DMat::operator*(altA.vecE), matA * altA.matE);
}

ets_Float3DAlt& ets_Float3DAlt::invert() {
  // The inverse of p -> M p + t is p -> M^-1 p - M^-1 t, so the matrix is inverted first and t is
  // copied before vecE is replaced. For example, M = 2I with t = (2, 0, 0) becomes 0.5I with t =
  // (-1, 0, 0).
  matE.invert();
  const ets_Float3DMat& m = matE;
  const ets_Float3DVec t = vecE;
  vecE = ets_Float3DVec(-((m.a11E * t.xE + m.a12E * t.yE) + m.a13E * t.zE),
                        -((m.a21E * t.xE + m.a22E * t.yE) + m.a23E * t.zE),
                        -((m.a31E * t.xE + m.a32E * t.yE) + m.a33E * t.zE));
  return *this;
}

ets_Float3DAlt ets_Float3DAlt::inverted() const {
  ets_Float3DAlt result(*this);
  return result.invert();
}

ets_Float3DAlt& ets_Float3DAlt::setIdentity() {
  matE = ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1);
  vecE = ets_Float3DVec();
  return *this;
}

void ets_Float3DAlt::centreOn(const ets_Float3DVec& centreA) {
  // With t = c - M c, M c + t = c, so the centre is a fixed point; M = 2I and c = (1, 1, 1) give t
  // = (-1, -1, -1). Call this only once the matrix is final.
  vecE = centreA - matE.ets_Float3DMat::operator*(centreA);
}

ets_Float3DAlt& ets_Float3DAlt::setScale(float scaleA, const ets_Float3DVec& centreA) {
  matE = ets_Float3DMat(scaleA, 0, 0, 0, scaleA, 0, 0, 0, scaleA);
  centreOn(centreA);
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::setRotationXY(float azimuthA, float polarA,
                                              const ets_Float3DVec& centreA) {
  matE.setRotationXY(azimuthA, polarA);
  centreOn(centreA);
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::setRotation(const ets_Float3DVec& axisAngleA) {
  matE.setRotation(axisAngleA);
  // The kept translation was derived for the previous matrix, so the point it held fixed is in
  // general no longer fixed.
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::setRotation(const ets_Float3DVec& axisAngleA,
                                            const ets_Float3DVec& centreA) {
  matE.setRotation(axisAngleA);
  centreOn(centreA);
  return *this;
}

ets_Float3DAlt& ets_Float3DAlt::setRigid(float scaleA, float azimuthA, float polarA,
                                         const ets_Float3DVec& centreA) {
  matE.setRotationXY(azimuthA, polarA);
  // The scale multiplies the rotation before centreOn, so the centre stays fixed under the
  // combined matrix.
  matE *= scaleA;
  centreOn(centreA);
  return *this;
}
