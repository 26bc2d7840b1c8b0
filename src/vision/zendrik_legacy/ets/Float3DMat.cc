/*
 * Implements the 3x3 float matrix as a linear 3D map. It covers copying and conversion, streaming,
 * arithmetic and products, determinant, inverse, determinant normalization and column
 * normalization. It also builds rotations from an axis, a tilt, an axis-angle vector or Euler
 * angles, and decomposes them again. The tilt helper builds the rotation that carries the z axis
 * to a given azimuth and polar angle. untilted applies its transpose so that the tilt, in-plane
 * angle and scale measures see a matrix whose third column lies along z. Each pairwise measure
 * forms mat1 * mat2^-1 and reuses the single-matrix version.
 */
#include "vision/zendrik_legacy/ets/Float3DMat.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"
#include "vision/zendrik_legacy/ets/ScalarHelpers.h"

namespace {

const ebs_ClassId& float3DMatRow() { return ets_classIdArrG[0x0D]; }

// T(a, b) or its transpose.
ets_Float3DMat tilt(float azimuthA, float polarA, bool transposeA) {
  // The third column (sin b cos a, sin b sin a, cos b) is the unit direction with azimuth a and
  // polar angle b, so T(a, b) carries the z axis there. The transpose, formed by flipping the
  // signs of the off-block terms, undoes it. With b = 0 the result is the identity.
  float sa = std::sin(azimuthA);
  float ca = std::cos(azimuthA);
  float sb = std::sin(polarA);
  float cb = std::cos(polarA);
  float cross = (cb - 1.0f) * (ca * sa);
  float m11 = ca * ca * cb + sa * sa;
  float m22 = sa * sa * cb + ca * ca;
  float sign = transposeA ? -1.0f : 1.0f;
  return ets_Float3DMat(m11, cross, sign * (sb * ca), cross, m22, sign * (sa * sb),
                        -sign * (sb * ca), -sign * (sb * sa), cb);
}

// matA with the tilt of its third column removed.
ets_Float3DMat untilted(const ets_Float3DMat& matA) {
  // Tilting back by the third column's own angles turns that column onto the z axis, so the
  // measures below work on an untilted matrix.
  return tilt(ets_zPhi(matA), ets_zTheta(matA), true) * matA;
}

}  // namespace

ets_Float3DMat::ets_Float3DMat(const ets_Float3DMat& matA) : ert_RefCounter(), ets_VectorMap3D(matA) {
  *this = matA;
}

ets_Float3DMat::ets_Float3DMat(const ebs_Object& objectA) : ets_Float3DMat() { *this = objectA; }

ets_Float3DMat& ets_Float3DMat::operator=(const ets_Float3DMat& matA) {
  a11E = matA.a11E, a12E = matA.a12E, a13E = matA.a13E;
  a21E = matA.a21E, a22E = matA.a22E, a23E = matA.a23E;
  a31E = matA.a31E, a32E = matA.a32E, a33E = matA.a33E;
  return *this;
}

ebs_Object& ets_Float3DMat::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, float3DMatRow(),
                      "ebs_Object& ets_Float3DMat::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ets_Float3DMat::pid() const { return float3DMatRow(); }

esm_OutStream& ets_Float3DMat::write(esm_OutStream& outA) const {
  ets_VectorMap3D::write(outA);
  ets_writeRows<float>(outA, {{a11E, a12E, a13E}, {a21E, a22E, a23E}, {a31E, a32E, a33E}});
  return outA;
}

esm_InStream& ets_Float3DMat::read(esm_InStream& inA) {
  ebs_ClassId header;
  header.peek(inA);
  // A zero id in the peeked header means no class header precedes the nine values, so the base
  // reader is skipped. Any other id is consumed by the base reader first.
  if (header.id() != 0) ets_VectorMap3D::read(inA);
  ets_readRows<float>(inA, {{&a11E, &a12E, &a13E}, {&a21E, &a22E, &a23E}, {&a31E, &a32E, &a33E}});
  return inA;
}

ets_Float3DVec ets_Float3DMat::operator*(const ets_Float3DVec& vecA) const {
  return ets_Float3DVec(a13E * vecA.zE + (a11E * vecA.xE + a12E * vecA.yE),
                        a23E * vecA.zE + (a21E * vecA.xE + a22E * vecA.yE),
                        a33E * vecA.zE + (a31E * vecA.xE + a32E * vecA.yE));
}

const ets_VectorMap3D& ets_Float3DMat::map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const {
  // The qualified call is non-virtual, so an operator* overridden in a derived class is not used
  // here.
  outA = ets_Float3DMat::operator*(inA);
  return *this;
}

ets_Float3DMat ets_Float3DMat::operator+(const ets_Float3DMat& matA) const {
  ets_Float3DMat result(*this);
  return result += matA;
}

ets_Float3DMat ets_Float3DMat::operator-(const ets_Float3DMat& matA) const {
  ets_Float3DMat result(*this);
  return result -= matA;
}

ets_Float3DMat& ets_Float3DMat::operator+=(const ets_Float3DMat& matA) {
  a11E += matA.a11E, a12E += matA.a12E, a13E += matA.a13E;
  a21E += matA.a21E, a22E += matA.a22E, a23E += matA.a23E;
  a31E += matA.a31E, a32E += matA.a32E, a33E += matA.a33E;
  return *this;
}

ets_Float3DMat& ets_Float3DMat::operator-=(const ets_Float3DMat& matA) {
  a11E -= matA.a11E, a12E -= matA.a12E, a13E -= matA.a13E;
  a21E -= matA.a21E, a22E -= matA.a22E, a23E -= matA.a23E;
  a31E -= matA.a31E, a32E -= matA.a32E, a33E -= matA.a33E;
  return *this;
}

ets_Float3DMat& ets_Float3DMat::operator*=(float factorA) {
  a11E *= factorA, a12E *= factorA, a13E *= factorA;
  a21E *= factorA, a22E *= factorA, a23E *= factorA;
  a31E *= factorA, a32E *= factorA, a33E *= factorA;
  return *this;
}

// The product is row times column, so (A*B)p = A(B p) and B is applied first.
ets_Float3DMat ets_Float3DMat::operator*(const ets_Float3DMat& matA) const {
  const ets_Float3DMat& b = matA;
  return ets_Float3DMat((a11E * b.a11E + a12E * b.a21E) + a13E * b.a31E,
                        (a11E * b.a12E + a12E * b.a22E) + a13E * b.a32E,
                        (a11E * b.a13E + a12E * b.a23E) + a13E * b.a33E,
                        (a21E * b.a11E + a22E * b.a21E) + a23E * b.a31E,
                        (a21E * b.a12E + a22E * b.a22E) + a23E * b.a32E,
                        (a21E * b.a13E + a22E * b.a23E) + a23E * b.a33E,
                        (a31E * b.a11E + a32E * b.a21E) + a33E * b.a31E,
                        (a31E * b.a12E + a32E * b.a22E) + a33E * b.a32E,
                        (a31E * b.a13E + a32E * b.a23E) + a33E * b.a33E);
}

bool ets_Float3DMat::operator==(const ets_Float3DMat& matA) const {
  return ebs_nearlyEqual(a11E, matA.a11E) && ebs_nearlyEqual(a12E, matA.a12E) &&
         ebs_nearlyEqual(a13E, matA.a13E) && ebs_nearlyEqual(a21E, matA.a21E) &&
         ebs_nearlyEqual(a22E, matA.a22E) && ebs_nearlyEqual(a23E, matA.a23E) &&
         ebs_nearlyEqual(a31E, matA.a31E) && ebs_nearlyEqual(a32E, matA.a32E) &&
         ebs_nearlyEqual(a33E, matA.a33E);
}

float ets_Float3DMat::det() const {
  // Rule of Sarrus: the three positive diagonal products minus the three negative ones. For
  // example, diag(2, 3, 4) gives 24.
  float sum = (a13E * a21E) * a32E + ((a11E * a22E) * a33E + (a12E * a23E) * a31E);
  return ((sum - (a11E * a23E) * a32E) - (a12E * a21E) * a33E) - (a13E * a22E) * a31E;
}

ets_Float3DMat& ets_Float3DMat::invert() {
  float d = det();
  // Only an exact zero determinant yields the zero matrix; nearly singular input gives very large
  // entries instead.
  if (d == 0.0f) return *this = ets_Float3DMat();
  // The adjugate entries are scaled by 1/det. For example, diag(2, 2, 2) has det 8, so k = 0.125
  // and a11 = 4*0.125 = 0.5.
  float k = 1.0f / d;
  return *this = ets_Float3DMat(
             (a22E * a33E - a23E * a32E) * k, (a13E * a32E - a12E * a33E) * k,
             (a12E * a23E - a13E * a22E) * k, (a23E * a31E - a21E * a33E) * k,
             (a11E * a33E - a13E * a31E) * k, (a13E * a21E - a11E * a23E) * k,
             (a21E * a32E - a22E * a31E) * k, (a12E * a31E - a11E * a32E) * k,
             k * (a11E * a22E - a21E * a12E));
}

ets_Float3DMat ets_Float3DMat::inverted() const {
  ets_Float3DMat result(*this);
  return result.invert();
}

ets_Float3DMat ets_invert(const ets_Float3DMat& matA) { return matA.inverted(); }

ets_Float3DMat& ets_Float3DMat::normalize() {
  float d = det();
  if (d == 0.0f) return *this;
  // The factor |det|^(-1/3), formed through log and exp in double, brings the determinant's
  // magnitude to 1 and keeps its sign. For example, diag(2, 2, 2) with det 8 becomes the identity.
  double logDet = std::log(std::fabs(d));
  return *this *= static_cast<float>(std::exp(logDet * -0.333333333333333));
}

ets_Float3DMat ets_Float3DMat::normalized() const {
  ets_Float3DMat result(*this);
  return result.normalize();
}

ets_Float3DMat ets_normalize(const ets_Float3DMat& matA) { return matA.normalized(); }

ets_Float3DMat& ets_Float3DMat::normalizeCols() {
  float* columns[3][3] = {{&a11E, &a21E, &a31E}, {&a12E, &a22E, &a32E}, {&a13E, &a23E, &a33E}};
  for (auto& column : columns) {
    ets_Float3DVec v(*column[0], *column[1], *column[2]);
    v.normalize();
    *column[0] = v.xE;
    *column[1] = v.yE;
    *column[2] = v.zE;
  }
  return *this;
}

ets_Float3DMat ets_Float3DMat::normalizedCols() const {
  ets_Float3DMat result(*this);
  return result.normalizeCols();
}

ets_Float3DMat& ets_Float3DMat::setRotationX(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  return *this = ets_Float3DMat(1, 0, 0, 0, c, -s, 0, s, c);
}

ets_Float3DMat& ets_Float3DMat::setRotationY(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  return *this = ets_Float3DMat(c, 0, s, 0, 1, 0, -s, 0, c);
}

ets_Float3DMat& ets_Float3DMat::setRotationZ(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  return *this = ets_Float3DMat(c, -s, 0, s, c, 0, 0, 0, 1);
}

ets_Float3DMat& ets_Float3DMat::setRotationXY(float azimuthA, float polarA) {
  return *this = tilt(azimuthA, polarA, false);
}

ets_Float3DMat& ets_Float3DMat::setRotation(const ets_Float3DVec& axisAngleA) {
  // Rodrigues form: R = I + (sin theta/theta)K + ((1 - cos theta)/theta^2)K^2, where K is the
  // cross-product matrix of the unnormalized axis-angle vector. The divisions by theta and theta^2
  // normalize the axis.
  const ets_Float3DMat identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  *this = identity;
  float theta = static_cast<float>(axisAngleA.norm());
  // A near-zero rotation vector stays the identity, which also avoids the divisions by theta
  // below.
  if (std::fabs(theta) < 1e-20f) return *this;
  float s = std::sin(theta);
  float c = std::cos(theta);
  const float x = axisAngleA.xE, y = axisAngleA.yE, z = axisAngleA.zE;
  // Example: (0, 0, pi/2) gives b = 2/pi and o*K^2 = diag(-1, -1, 0), so the result turns x onto y
  // about z.
  ets_Float3DMat k(0, -z, y, z, 0, -x, -y, x, 0);
  ets_Float3DMat k2 = k * k;
  float b = s / theta;
  float o = (1.0f - c) / (theta * theta);
  float* own[] = {&a11E, &a12E, &a13E, &a21E, &a22E, &a23E, &a31E, &a32E, &a33E};
  const float* square[] = {&k2.a11E, &k2.a12E, &k2.a13E, &k2.a21E, &k2.a22E,
                           &k2.a23E, &k2.a31E, &k2.a32E, &k2.a33E};
  const float* cross[] = {&k.a11E, &k.a12E, &k.a13E, &k.a21E, &k.a22E,
                          &k.a23E, &k.a31E, &k.a32E, &k.a33E};
  for (int32 i = 0; i < 9; ++i) {
    float d = o * *square[i] + b * *cross[i];
    *own[i] = d + *own[i];
  }
  return *this;
}

ets_Float3DMat& ets_Float3DMat::setRotationFromEuler(const ets_Float3DVec& anglesA) {
  float sx = std::sin(anglesA.xE), cx = std::cos(anglesA.xE);
  float sy = std::sin(anglesA.yE), cy = std::cos(anglesA.yE);
  float sz = std::sin(anglesA.zE), cz = std::cos(anglesA.zE);
  // The columns equal Rz(z)*Ry(y)*Rx(x), so x is applied first. getEulerFromRotation reads back
  // a31 = -sin y and a21/a11 = tan z.
  return *this = ets_Float3DMat(cy * cz, (sy * sx) * cz - sz * cx, sz * sx + (cz * cx) * sy,
                                cy * sz, cz * cx + sz * (sy * sx), -(sx * cz) + sz * (sy * cx),
                                -sy, sx * cy, cx * cy);
}

void ets_Float3DMat::getEulerFromRotation(ets_Float3DVec& anglesA) const {
  float x = std::atan2(a32E, a33E);
  // cos y is recovered from a33 = cos x cos y or from a32 = sin x cos y. It divides by cos x only
  // when x is essentially zero, where sin x would vanish.
  float q = std::fabs(x) < 1e-20f ? a33E / std::cos(x) : a32E / std::sin(x);
  anglesA = ets_Float3DVec(x, std::atan2(-a31E, q), std::atan2(a21E, a11E));
}

void ets_Float3DMat::getAxisAngleFromRotation(ets_Float3DVec& axisA, float& angleA) const {
  // For a rotation, (trace - 1)/2 = cos theta, so the identity gives 1 and angle 0. Values a
  // little above 1 from rounding are clamped, and values past 1.00001 throw.
  float t = (((a11E + a22E) + a33E) - 1.0f) * 0.5f;
  if (t > 1.00001f) throw ert_Error("ets_Float3DMat:: attempt to decompose non-rotation matrix");
  if (t > 1.0f) t = 1.0f;
  float angle = std::acos(t);
  // The skew part equals 2 sin theta times the unit axis, so it is divided by that below. When the
  // sine vanishes the axis is undefined, and z with angle 0 is returned instead.
  ets_Float3DVec axis(a32E - a23E, a13E - a31E, a21E - a12E);
  float s = std::sin(angle);
  if (std::fabs(s) < 1e-20f) {
    angle = 0.0f;
    axis = ets_Float3DVec(0, 0, 1);
  } else {
    axis *= 0.5f / s;
  }
  axisA = axis;
  angleA = angle;
}

float ets_zTheta(const ets_Float3DMat& matA) {
  ets_Float3DVec column(matA.a13E, matA.a23E, matA.a33E);
  // This is the polar angle of the third column from z; for example, (1, 0, 1) normalizes to z of
  // about 0.707 and gives pi/4.
  return ets_clampedAcosFloat(column.normalize().zE);
}

float ets_zPhi(const ets_Float3DMat& matA) {
  // Below 0.001 rad of tilt the azimuth carries no meaning and is reported as 0.
  if (static_cast<double>(ets_zTheta(matA)) < 0.001) return 0.0f;
  ets_Float2DVec direction(matA.a13E, matA.a23E);
  direction.normalize();
  float result = ets_clampedAcosFloat(direction.xE);
  // The sign comes from y; for example, a third column (0, 1, 1) gives +pi/2.
  return direction.yE < 0.0f ? -result : result;
}

float ets_zAngle(const ets_Float3DMat& matA) {
  ets_Float3DMat flat = untilted(matA);
  // This is the upper-left block applied to (1, 1) after untilting. The signed angle from (1, 1)
  // to it is the in-plane rotation, so Rz(theta) returns theta.
  ets_Float2DVec diagonal(flat.a11E + flat.a12E, flat.a21E + flat.a22E);
  return ets_Float2DVec(1, 1).angle(diagonal);
}

float ets_scaleX(const ets_Float3DMat& matA) {
  ets_Float3DMat flat = untilted(matA);
  // This is the length of the first untilted column. diag(2, 3, 1) has no tilt and gives 2 here,
  // while ets_scaleY gives 3.
  return static_cast<float>(ets_Float3DVec(flat.a11E, flat.a21E, flat.a31E).norm());
}

float ets_scaleY(const ets_Float3DMat& matA) {
  ets_Float3DMat flat = untilted(matA);
  return static_cast<float>(ets_Float3DVec(flat.a12E, flat.a22E, flat.a32E).norm());
}

float ets_zTheta(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A) {
  // mat1 * mat2^-1 is the matrix that carries mat2 onto mat1. A singular mat2 inverts to the zero
  // matrix.
  return ets_zTheta(mat1A * mat2A.inverted());
}

float ets_zPhi(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A) {
  return ets_zPhi(mat1A * mat2A.inverted());
}

float ets_zAngle(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A) {
  return ets_zAngle(mat1A * mat2A.inverted());
}

float ets_scaleX(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A) {
  return ets_scaleX(mat1A * mat2A.inverted());
}

float ets_scaleY(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A) {
  return ets_scaleY(mat1A * mat2A.inverted());
}

ets_Float3DVec ets_eulerAngles(ets_Float3DMat matA) {
  // Peels the factors of Rz*Ry*Rx off the left in turn. It reads z from the first column, applies
  // Rz(z) transposed, then reads y from the new a31 and a11. It then applies Ry(y) transposed and
  // reads x from a32 and a33. The matrix is taken by value, so the caller's copy is untouched, and
  // atan2 runs in double.
  float z = static_cast<float>(std::atan2(static_cast<double>(matA.a21E),
                                          static_cast<double>(matA.a11E)));
  float c = std::cos(z), s = std::sin(z);
  matA = ets_Float3DMat(c, s, 0, -s, c, 0, 0, 0, 1) * matA;
  float y = static_cast<float>(std::atan2(static_cast<double>(-matA.a31E),
                                          static_cast<double>(matA.a11E)));
  c = std::cos(y);
  s = std::sin(y);
  matA = ets_Float3DMat(c, 0, -s, 0, 1, 0, s, 0, c) * matA;
  float x = static_cast<float>(std::atan2(static_cast<double>(matA.a32E),
                                          static_cast<double>(matA.a33E)));
  return ets_Float3DVec(x, y, z);
}
