/*
 * Double-precision 2D and 3D vectors and 3x3 matrices, with records, arithmetic, normalisation,
 * rotations and angle extraction. The matrix keeps nine fields a11E to a33E, first index the row.
 * Its constructor takes them row by row, so products, the inverse and the rotation builders spell
 * out every entry. Angles come from ets_clampedAcos, given a sign from a y component or a 2D cross
 * product. The ets_z* functions read the rotated z axis, the third column, as a tilt theta and an
 * azimuth phi, then undo that tilt to find the remaining turn about z. Their two-matrix forms do
 * the same for mat1A times the transpose of mat2A.
 */
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"
#include "vision/zendrik_legacy/ets/ScalarHelpers.h"

namespace {

// Builds the transpose by passing the columns as rows; for a rotation matrix this is its inverse.
ets_Double3DMat transposed(const ets_Double3DMat& matA) {
  return ets_Double3DMat(matA.a11E, matA.a21E, matA.a31E, matA.a12E, matA.a22E, matA.a32E,
                         matA.a13E, matA.a23E, matA.a33E);
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_Double2DVec

ets_Double2DVec::ets_Double2DVec(const ets_Int2DVec& vecA) : xE(vecA.xE), yE(vecA.yE) {}

// Float components widen to double.
ets_Double2DVec::ets_Double2DVec(const ets_Float2DVec& vecA) : xE(vecA.xE), yE(vecA.yE) {}

const ebs_ClassId& ets_Double2DVec::pid() const { return ets_classIdArrG[0x06]; }

esm_OutStream& ets_Double2DVec::write(esm_OutStream& outA) const {
  // Writes in x, y order, and read parses the same order.
  ets_writeTuple(outA, {xE, yE});
  return outA;
}

esm_InStream& ets_Double2DVec::read(esm_InStream& inA) {
  ets_readTuple(inA, {&xE, &yE});
  return inA;
}

void ets_Double2DVec::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Double2DVec::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

ets_Double2DVec& ets_Double2DVec::operator+=(const ets_Double2DVec& vecA) {
  xE += vecA.xE;
  yE += vecA.yE;
  return *this;
}

ets_Double2DVec& ets_Double2DVec::operator-=(const ets_Double2DVec& vecA) {
  xE -= vecA.xE;
  yE -= vecA.yE;
  return *this;
}

ets_Double2DVec& ets_Double2DVec::operator*=(double factorA) {
  xE *= factorA;
  yE *= factorA;
  return *this;
}

bool ets_Double2DVec::operator==(const ets_Double2DVec& vecA) const {
  // Each component is compared with ebs_nearlyEqual rather than exact equality.
  return ebs_nearlyEqual(xE, vecA.xE) && ebs_nearlyEqual(yE, vecA.yE);
}

double ets_Double2DVec::norm() const { return std::sqrt(norm2()); }

double ets_Double2DVec::norm2() const { return xE * xE + yE * yE; }

void ets_Double2DVec::normalize() {
  double sum = norm2();
  // A zero vector stays zero instead of being divided by zero.
  if (sum == 0.0) return;
  *this *= 1.0 / std::sqrt(sum);
}

ets_Double2DVec normalize(const ets_Double2DVec& vecA) {
  ets_Double2DVec result(vecA);
  result.normalize();
  return result;
}

// A quarter turn counterclockwise: (x, y) becomes (-y, x), so (1, 0) goes to (0, 1).
ets_Double2DVec& ets_Double2DVec::rotQuartLeft() {
  double x = xE;
  xE = -yE;
  yE = x;
  return *this;
}

// A quarter turn clockwise: (x, y) becomes (y, -x), so (1, 0) goes to (0, -1).
ets_Double2DVec& ets_Double2DVec::rotQuartRight() {
  double x = xE;
  xE = yE;
  yE = -x;
  return *this;
}

// Turns counterclockwise by angleA radians. The new x goes to a local first because yE still needs
// the old xE.
ets_Double2DVec& ets_Double2DVec::rotate(double angleA) {
  double s = std::sin(angleA);
  double c = std::cos(angleA);
  double x = xE * c - yE * s;
  yE = xE * s + yE * c;
  xE = x;
  return *this;
}

ets_Double2DVec& ets_Double2DVec::mirror(const ets_Double2DVec& axisA) {
  // g is the dot product divided by the axis's squared length, so g times the axis is the
  // projection, and 2 g axis - v reflects v across the axis line. Mirroring (1, 1) on (1, 0) gives
  // g = 1 and the result (1, -1).
  double g = (*this * axisA) / (axisA * axisA);
  xE = 2.0 * g * axisA.xE - xE;
  yE = 2.0 * g * axisA.yE - yE;
  return *this;
}

double ets_Double2DVec::angle() const {
  double sum = norm2();
  if (sum == 0.0) return 0.0;
  // acos of the cosine with the x axis lies between 0 and pi and is negated below the x axis, so
  // (0, -1) gives -pi / 2. A zero vector gives 0.
  double result = ets_clampedAcos(xE / std::sqrt(sum));
  return yE < 0.0 ? -result : result;
}

double ets_Double2DVec::angle(const ets_Double2DVec& vecA) const {
  double product = norm2() * vecA.norm2();
  // If either vector is zero, the angle is 0.
  if (product == 0.0) return 0.0;
  double result = ets_clampedAcos((*this * vecA) / std::sqrt(product));
  // The sign comes from the 2D cross product x1 y2 - y1 x2, which is positive when vecA lies
  // counterclockwise of this vector: from (1, 0) to (0, 1) gives +pi / 2.
  return xE * vecA.yE - yE * vecA.xE < 0.0 ? -result : result;
}

// ---------------------------------------------------------------------------
// ets_Double3DVec

ets_Double3DVec::ets_Double3DVec(const ets_Float3DVec& vecA) : xE(vecA.xE), yE(vecA.yE), zE(vecA.zE) {}

ets_Double3DVec::ets_Double3DVec(const ets_Int3DVec& vecA) : xE(vecA.xE), yE(vecA.yE), zE(vecA.zE) {}

const ebs_ClassId& ets_Double3DVec::pid() const { return ets_classIdArrG[0x08]; }

esm_OutStream& ets_Double3DVec::write(esm_OutStream& outA) const {
  ets_writeTuple(outA, {xE, yE, zE});
  return outA;
}

esm_InStream& ets_Double3DVec::read(esm_InStream& inA) {
  ets_readTuple(inA, {&xE, &yE, &zE});
  return inA;
}

void ets_Double3DVec::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Double3DVec::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

ets_Double3DVec ets_Double3DVec::operator%(const ets_Double3DVec& vecA) const {
  // The cross product; (1, 0, 0) % (0, 1, 0) gives (0, 0, 1).
  return ets_Double3DVec(yE * vecA.zE - zE * vecA.yE, zE * vecA.xE - xE * vecA.zE,
                         xE * vecA.yE - yE * vecA.xE);
}

ets_Double3DVec& ets_Double3DVec::operator+=(const ets_Double3DVec& vecA) {
  xE += vecA.xE;
  yE += vecA.yE;
  zE += vecA.zE;
  return *this;
}

ets_Double3DVec& ets_Double3DVec::operator-=(const ets_Double3DVec& vecA) {
  xE -= vecA.xE;
  yE -= vecA.yE;
  zE -= vecA.zE;
  return *this;
}

ets_Double3DVec& ets_Double3DVec::operator*=(double factorA) {
  xE *= factorA;
  yE *= factorA;
  zE *= factorA;
  return *this;
}

double ets_Double3DVec::norm() const { return std::sqrt(norm2()); }

double ets_Double3DVec::norm2() const { return zE * zE + (xE * xE + yE * yE); }

ets_Double3DVec& ets_Double3DVec::normalize() {
  double sum = norm2();
  // A zero vector is returned unchanged.
  if (sum == 0.0) return *this;
  return *this *= 1.0 / std::sqrt(sum);
}

ets_Double3DVec normalize(const ets_Double3DVec& vecA) {
  ets_Double3DVec result(vecA);
  return result.normalize();
}

// ---------------------------------------------------------------------------
// ets_Double3DMat

ets_Double3DMat::ets_Double3DMat(const ets_Double3DMat& matA) : ert_RefCounter() { *this = matA; }

ets_Double3DMat& ets_Double3DMat::operator=(const ets_Double3DMat& matA) {
  // All nine fields are copied; the copy constructor relies on this assignment.
  a11E = matA.a11E, a12E = matA.a12E, a13E = matA.a13E;
  a21E = matA.a21E, a22E = matA.a22E, a23E = matA.a23E;
  a31E = matA.a31E, a32E = matA.a32E, a33E = matA.a33E;
  return *this;
}

const ebs_ClassId& ets_Double3DMat::pid() const { return ets_classIdArrG[0x07]; }

esm_OutStream& ets_Double3DMat::write(esm_OutStream& outA) const {
  // Writes three rows of three doubles in row order, and read parses them back in the same order.
  ets_writeRows<double>(outA, {{a11E, a12E, a13E}, {a21E, a22E, a23E}, {a31E, a32E, a33E}});
  return outA;
}

esm_InStream& ets_Double3DMat::read(esm_InStream& inA) {
  ets_readRows<double>(inA, {{&a11E, &a12E, &a13E}, {&a21E, &a22E, &a23E}, {&a31E, &a32E, &a33E}});
  return inA;
}

void ets_Double3DMat::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Double3DMat::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

ets_Double3DMat ets_Double3DMat::operator+(const ets_Double3DMat& matA) const {
  ets_Double3DMat result(*this);
  return result += matA;
}

ets_Double3DMat ets_Double3DMat::operator-(const ets_Double3DMat& matA) const {
  ets_Double3DMat result(*this);
  return result -= matA;
}

ets_Double3DMat& ets_Double3DMat::operator+=(const ets_Double3DMat& matA) {
  a11E += matA.a11E, a12E += matA.a12E, a13E += matA.a13E;
  a21E += matA.a21E, a22E += matA.a22E, a23E += matA.a23E;
  a31E += matA.a31E, a32E += matA.a32E, a33E += matA.a33E;
  return *this;
}

ets_Double3DMat& ets_Double3DMat::operator-=(const ets_Double3DMat& matA) {
  a11E -= matA.a11E, a12E -= matA.a12E, a13E -= matA.a13E;
  a21E -= matA.a21E, a22E -= matA.a22E, a23E -= matA.a23E;
  a31E -= matA.a31E, a32E -= matA.a32E, a33E -= matA.a33E;
  return *this;
}

ets_Double3DMat& ets_Double3DMat::operator*=(double factorA) {
  a11E *= factorA, a12E *= factorA, a13E *= factorA;
  a21E *= factorA, a22E *= factorA, a23E *= factorA;
  a31E *= factorA, a32E *= factorA, a33E *= factorA;
  return *this;
}

ets_Double3DMat ets_Double3DMat::operator*(const ets_Double3DMat& matA) const {
  const ets_Double3DMat& b = matA;
  // Entry (i, j) is row i of this matrix times column j of matA, summed as a_i3 b_3j + (a_i1 b_1j
  // + a_i2 b_2j).
  return ets_Double3DMat(a13E * b.a31E + (a11E * b.a11E + a12E * b.a21E),
                         a13E * b.a32E + (a11E * b.a12E + a12E * b.a22E),
                         a13E * b.a33E + (a11E * b.a13E + a12E * b.a23E),
                         a23E * b.a31E + (a21E * b.a11E + a22E * b.a21E),
                         a23E * b.a32E + (a21E * b.a12E + a22E * b.a22E),
                         a23E * b.a33E + (a21E * b.a13E + a22E * b.a23E),
                         a33E * b.a31E + (a31E * b.a11E + a32E * b.a21E),
                         a33E * b.a32E + (a31E * b.a12E + a32E * b.a22E),
                         a33E * b.a33E + (a31E * b.a13E + a32E * b.a23E));
}

ets_Double3DVec ets_Double3DMat::operator*(const ets_Double3DVec& vecA) const {
  // Each component is one row of the matrix times the column vector vecA.
  return ets_Double3DVec(a13E * vecA.zE + (a11E * vecA.xE + a12E * vecA.yE),
                         a23E * vecA.zE + (a21E * vecA.xE + a22E * vecA.yE),
                         a33E * vecA.zE + (a31E * vecA.xE + a32E * vecA.yE));
}

bool ets_Double3DMat::operator==(const ets_Double3DMat& matA) const {
  return ebs_nearlyEqual(a11E, matA.a11E) && ebs_nearlyEqual(a12E, matA.a12E) &&
         ebs_nearlyEqual(a13E, matA.a13E) && ebs_nearlyEqual(a21E, matA.a21E) &&
         ebs_nearlyEqual(a22E, matA.a22E) && ebs_nearlyEqual(a23E, matA.a23E) &&
         ebs_nearlyEqual(a31E, matA.a31E) && ebs_nearlyEqual(a32E, matA.a32E) &&
         ebs_nearlyEqual(a33E, matA.a33E);
}

double ets_Double3DMat::det() const {
  // The six-term rule of Sarrus for a 3x3 determinant; the identity gives 1.
  return (a11E * a22E * a33E + a12E * a23E * a31E) + a13E * a21E * a32E - a11E * a23E * a32E -
         a12E * a21E * a33E - a13E * a22E * a31E;
}

ets_Double3DMat& ets_Double3DMat::normalize() {
  double d = det();
  if (d == 0.0) return *this;
  // Scaling all nine entries by k multiplies the determinant by k^3. The factor |d|^(-1/3), taken
  // as exp(-log|d| / 3), therefore brings |det| to about 1 and keeps its sign: 2 times the
  // identity has d = 8 and becomes the identity. A singular matrix returns unchanged.
  return *this *= std::exp(-0.333333333333333 * std::log(std::fabs(d)));
}

ets_Double3DMat& ets_Double3DMat::invert() {
  double d = det();
  if (d == 0.0) return *this;
  double r = 1.0 / d;
  // The adjugate divided by the determinant. The temporary is built from the old entries before
  // any field is overwritten. For diag(2, 4, 5), d = 40 and the diagonal becomes 20 / 40, 10 / 40
  // and 8 / 40. A singular matrix returns unchanged.
  return *this = ets_Double3DMat(
             (a22E * a33E - a23E * a32E) * r, (a13E * a32E - a12E * a33E) * r,
             (a12E * a23E - a13E * a22E) * r, (a23E * a31E - a21E * a33E) * r,
             (a11E * a33E - a13E * a31E) * r, (a13E * a21E - a11E * a23E) * r,
             (a21E * a32E - a22E * a31E) * r, (a12E * a31E - a11E * a32E) * r,
             (a11E * a22E - a21E * a12E) * r);
}

ets_Double3DMat& ets_Double3DMat::normalizeCols() {
  // Pointers to each column's three fields let every column be scaled to unit length on its own; a
  // zero column stays zero.
  double* columns[3][3] = {{&a11E, &a21E, &a31E}, {&a12E, &a22E, &a32E}, {&a13E, &a23E, &a33E}};
  for (auto& column : columns) {
    ets_Double3DVec v(*column[0], *column[1], *column[2]);
    v.normalize();
    *column[0] = v.xE;
    *column[1] = v.yE;
    *column[2] = v.zE;
  }
  return *this;
}

ets_Double3DMat& ets_Double3DMat::setRotationX(double angleA) {
  double s = std::sin(angleA);
  double c = std::cos(angleA);
  // Rotates about the x axis by angleA radians, counterclockwise seen from +x; at pi / 2 it takes
  // (0, 1, 0) to (0, 0, 1).
  return *this = ets_Double3DMat(1, 0, 0, 0, c, -s, 0, s, c);
}

ets_Double3DMat& ets_Double3DMat::setRotationY(double angleA) {
  double s = std::sin(angleA);
  double c = std::cos(angleA);
  // Rotates about the y axis; at pi / 2 it takes (0, 0, 1) to (1, 0, 0).
  return *this = ets_Double3DMat(c, 0, s, 0, 1, 0, -s, 0, c);
}

ets_Double3DMat& ets_Double3DMat::setRotationZ(double angleA) {
  double s = std::sin(angleA);
  double c = std::cos(angleA);
  // Rotates about the z axis, taking (1, 0, 0) to (cos, sin, 0).
  return *this = ets_Double3DMat(c, -s, 0, s, c, 0, 0, 0, 1);
}

ets_Double3DMat& ets_Double3DMat::setRotationXY(double azimuthA, double polarA) {
  double sp = std::sin(azimuthA);
  double cp = std::cos(azimuthA);
  double st = std::sin(polarA);
  double ct = std::cos(polarA);
  // Rotates by polarA about the horizontal axis (-sin azimuthA, cos azimuthA, 0). This takes the z
  // axis to the third column (sin polarA cos azimuthA, sin polarA sin azimuthA, cos polarA). With
  // azimuthA 0 it equals setRotationY(polarA). cross is the shared off-diagonal term a12 = a21.
  double cross = (ct - 1.0) * (sp * cp);
  return *this = ets_Double3DMat(cp * cp * ct + sp * sp, cross, st * cp, cross,
                                 sp * sp * ct + cp * cp, st * sp, -st * cp, -st * sp, ct);
}

ets_Double3DMat& ets_Double3DMat::setRotationFromEuler(const ets_Double3DVec& anglesA) {
  double sx = std::sin(anglesA.xE), cx = std::cos(anglesA.xE);
  double sy = std::sin(anglesA.yE), cy = std::cos(anglesA.yE);
  double sz = std::sin(anglesA.zE), cz = std::cos(anglesA.zE);
  // The product Rz(z) Ry(y) Rx(x), so a vector is turned about x first, then y, then z. Its bottom
  // row is (-sin y, cos y sin x, cos y cos x).
  return *this = ets_Double3DMat(cy * cz, sy * sx * cz - sz * cx, sz * sx + cz * cx * sy,
                                 cy * sz, cz * cx + sz * sy * sx, -sx * cz + sz * sy * cx,
                                 -sy, cy * sx, cy * cx);
}

void ets_Double3DMat::getEulerFromRotation(ets_Double3DVec& anglesA) const {
  // With that bottom row, atan2(a32, a33) recovers x.
  double x = std::atan2(a32E, a33E);
  // q is cos y, recovered by dividing by cos x when x is near 0 and by sin x otherwise. y then
  // comes from atan2(sin y, q) and z from atan2(a21, a11), so the identity gives (0, 0, 0).
  double q = std::fabs(x) < 1e-20 ? a33E / std::cos(x) : a32E / std::sin(x);
  anglesA = ets_Double3DVec(x, std::atan2(-a31E, q), std::atan2(a21E, a11E));
}

void ets_Double3DMat::getAxisAngleFromRotation(ets_Double3DVec& axisA, double& angleA) const {
  // The trace of a rotation is 1 + 2 cos(angle), so c is the cosine of the angle.
  double c = (a11E + a22E + a33E - 1.0) * 0.5;
  if (c > 1.0000100135803223) {
    throw ert_Error("ets_Float3DMat:: attempt to decompose non-rotation matrix");
  }
  // Values only slightly above 1 are clamped so that acos stays defined; larger ones have already
  // thrown.
  if (c > 1.0) c = 1.0;
  double angle = std::acos(c);
  // The antisymmetric part equals 2 sin(angle) times the unit axis, hence the 0.5 / s scaling
  // below. For a quarter turn about z, c = 0, this vector is (0, 0, 2) and the axis is (0, 0, 1).
  ets_Double3DVec axis(a32E - a23E, a13E - a31E, a21E - a12E);
  double s = std::sin(angle);
  // When sin(angle) is practically zero, the axis cannot be read, and the result is angle 0 about
  // the z axis.
  if (std::fabs(s) < 1e-20) {
    angle = 0.0;
    axis = ets_Double3DVec(0, 0, 1);
  } else {
    axis *= 0.5 / s;
  }
  axisA = axis;
  angleA = angle;
}

ets_Double3DMat ets_normalize(const ets_Double3DMat& matA) {
  ets_Double3DMat result(matA);
  return result.normalize();
}

ets_Double3DMat ets_invert(const ets_Double3DMat& matA) {
  ets_Double3DMat result(matA);
  return result.invert();
}

// a33 is the z component of the rotated z axis, so theta is that axis's tilt from z, between 0 and
// pi.
double ets_zTheta(const ets_Double3DMat& matA) { return ets_clampedAcos(matA.a33E); }

double ets_zPhi(const ets_Double3DMat& matA) {
  // A tilt that is zero or below 0.0001 radians gives azimuth 0.
  if (matA.a33E > 1.0) return 0.0;
  double theta = std::acos(matA.a33E);
  if (!(matA.a33E < -1.0) && theta < 0.0001) return 0.0;
  // (a13, a23) is the horizontal part of the rotated z axis, and its signed angle from the x axis
  // is the azimuth. A matrix from setRotationXY(a, p), with a between -pi and pi and p above the
  // threshold, gives back a.
  ets_Double2DVec direction(matA.a13E, matA.a23E);
  direction.normalize();
  double result = ets_clampedAcos(direction.xE);
  return direction.yE < 0.0 ? -result : result;
}

double ets_zAngle(const ets_Double3DMat& matA) {
  double phi = ets_zPhi(matA);
  double theta = ets_zTheta(matA);
  double sp = std::sin(phi), cp = std::cos(phi);
  double st = std::sin(theta), ct = std::cos(theta);
  double cross = (ct - 1.0) * sp * cp;
  // untilt is the transpose of setRotationXY(phi, theta), so untilt * matA brings the rotated z
  // axis back to z and leaves only a turn about z.
  ets_Double3DMat untilt(cp * cp * ct + sp * sp, cross, -st * cp, cross, sp * sp * ct + cp * cp,
                         -st * sp, st * cp, st * sp, ct);
  ets_Double3DMat turned = untilt * matA;
  // After untilting, the first column is the rotated x axis, and its signed angle in the xy plane
  // is the result. For setRotationZ(0.3), theta and phi are 0, untilt is the identity and the
  // result is 0.3.
  ets_Double3DVec column(turned.a11E, turned.a21E, turned.a31E);
  column.normalize();
  double result = ets_clampedAcos(column.xE);
  return column.yE < 0.0 ? -result : result;
}

double ets_zTheta(const ets_Double3DMat& mat1A, const ets_Double3DMat& mat2A) {
  // For rotations, mat1A times the transpose of mat2A is the turn that, applied after mat2A, gives
  // mat1A. All three two-matrix forms read their angles from it.
  return ets_zTheta(mat1A * transposed(mat2A));
}

double ets_zPhi(const ets_Double3DMat& mat1A, const ets_Double3DMat& mat2A) {
  return ets_zPhi(mat1A * transposed(mat2A));
}

double ets_zAngle(const ets_Double3DMat& mat1A, const ets_Double3DMat& mat2A) {
  return ets_zAngle(mat1A * transposed(mat2A));
}
