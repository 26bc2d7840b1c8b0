/*
 * Implements the 2x2 float matrix as a vector map, with generic assignment by class id, row-wise
 * stream records, elementwise arithmetic, products, determinant-based inversion and normalization,
 * and extraction of an angle and the two singular values. The copying operators and free functions
 * copy first and then call the in-place form, so each result follows the same rules as the
 * mutating method.
 */
#include "vision/zendrik_legacy/ets/Float2DMat.h"

#include <cmath>

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"

namespace {

const ebs_ClassId& float2DMatRow() { return ets_classIdArrG[0x0A]; }

}  // namespace

ets_Float2DMat::ets_Float2DMat(const ets_Float2DMat& matA)
    : ert_RefCounter(), ets_VectorMap2D(matA), a11E(matA.a11E), a12E(matA.a12E), a21E(matA.a21E),
      a22E(matA.a22E) {}

// Delegating to the default constructor zeroes the entries before the checked assignment
// overwrites them.
ets_Float2DMat::ets_Float2DMat(const ebs_Object& objectA) : ets_Float2DMat() { *this = objectA; }

ets_Float2DMat& ets_Float2DMat::operator=(const ets_Float2DMat& matA) {
  a11E = matA.a11E;
  a12E = matA.a12E;
  a21E = matA.a21E;
  a22E = matA.a22E;
  return *this;
}

ebs_Object& ets_Float2DMat::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, float2DMatRow(),
                      "ebs_Object& ets_Float2DMat::operator=( const ebs_Object& objectA ) ");
}

ets_VectorMap2D& ets_Float2DMat::operator=(const ets_VectorMap2D& mapA) {
  *this = static_cast<const ebs_Object&>(mapA);
  return *this;
}

const ebs_ClassId& ets_Float2DMat::pid() const { return float2DMatRow(); }

esm_OutStream& ets_Float2DMat::write(esm_OutStream& outA) const {
  ets_VectorMap2D::write(outA);
  // Entries go out row by row; read fills the same four fields in the same order.
  ets_writeRows<float>(outA, {{a11E, a12E}, {a21E, a22E}});
  return outA;
}

esm_InStream& ets_Float2DMat::read(esm_InStream& inA) {
  ets_VectorMap2D::read(inA);
  ets_readRows<float>(inA, {{&a11E, &a12E}, {&a21E, &a22E}});
  return inA;
}

ets_Float2DVec ets_Float2DMat::operator*(const ets_Float2DVec& vecA) const {
  return ets_Float2DVec(a11E * vecA.xE + a12E * vecA.yE, a21E * vecA.xE + a22E * vecA.yE);
}

const ets_VectorMap2D& ets_Float2DMat::map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const {
  outA = *this * inA;
  return *this;
}

ets_Float2DMat ets_Float2DMat::operator+(const ets_Float2DMat& matA) const {
  ets_Float2DMat result(*this);
  return result += matA;
}

ets_Float2DMat ets_Float2DMat::operator-(const ets_Float2DMat& matA) const {
  ets_Float2DMat result(*this);
  return result -= matA;
}

ets_Float2DMat& ets_Float2DMat::operator+=(const ets_Float2DMat& matA) {
  a11E += matA.a11E;
  a12E += matA.a12E;
  a21E += matA.a21E;
  a22E += matA.a22E;
  return *this;
}

ets_Float2DMat& ets_Float2DMat::operator-=(const ets_Float2DMat& matA) {
  a11E -= matA.a11E;
  a12E -= matA.a12E;
  a21E -= matA.a21E;
  a22E -= matA.a22E;
  return *this;
}

ets_Float2DMat& ets_Float2DMat::operator*=(float factorA) {
  a11E *= factorA;
  a12E *= factorA;
  a21E *= factorA;
  a22E *= factorA;
  return *this;
}

ets_Float2DMat ets_Float2DMat::operator*(const ets_Float2DMat& matA) const {
  // Row-by-column product, so (this * matA) p applies matA first.
  return ets_Float2DMat(a11E * matA.a11E + a12E * matA.a21E, a11E * matA.a12E + a12E * matA.a22E,
                        a21E * matA.a11E + a22E * matA.a21E, a21E * matA.a12E + a22E * matA.a22E);
}

bool ets_Float2DMat::operator==(const ets_Float2DMat& matA) const {
  return a11E == matA.a11E && a12E == matA.a12E && a21E == matA.a21E && a22E == matA.a22E;
}

float ets_Float2DMat::det() const { return a11E * a22E - a12E * a21E; }

ets_Float2DMat& ets_Float2DMat::invert() {
  float d = det();
  // Only an exactly zero determinant is caught; a nearly singular matrix gives very large entries.
  if (d == 0.0f) return *this = ets_Float2DMat();
  float k = 1.0f / d;
  // Example (2, 0, 0, 4): d = 8 and k = 0.125 give (0.5, 0, 0, 0.25); negating a zero entry yields
  // a negative zero.
  return *this = ets_Float2DMat(k * a22E, k * -a12E, k * -a21E, k * a11E);
}

ets_Float2DMat ets_Float2DMat::inverted() const {
  ets_Float2DMat result(*this);
  return result.invert();
}

ets_Float2DMat invert(const ets_Float2DMat& matA) { return matA.inverted(); }

ets_Float2DMat& ets_Float2DMat::normalize() {
  float d = a22E * a11E - a12E * a21E;
  if (d == 0.0f) return *this;
  // Scaling every entry by f scales the determinant by f squared, so f = 1/sqrt(|d|) makes it +1
  // or -1; example (4, 0, 0, 1) gives (2, 0, 0, 0.5).
  return *this *= 1.0f / std::sqrt(std::fabs(d));
}

ets_Float2DMat normalize(const ets_Float2DMat& matA) {
  ets_Float2DMat result(matA);
  return result.normalize();
}

ets_Float2DMat& ets_Float2DMat::setRotation(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  return *this = ets_Float2DMat(c, -s, s, c);
}

float ets_Float2DMat::angle() const {
  // Dividing by the larger-magnitude entry keeps the atan argument within [-1, 1]; a zero first
  // column falls through to 0/0 and yields NaN.
  if (std::fabs(a11E) > std::fabs(a21E)) {
    float r = std::atan(a21E / a11E);
    if (a11E > 0.0f) return r;
    // A negative a11 adds or subtracts pi by the sign of a21; example (-1, 0) gives r = -0 and
    // returns -pi.
    return static_cast<float>(a21E > 0.0f ? r + 3.141592654 : r - 3.141592654);
  }
  double r = std::atan(a11E / a21E);
  // Example a 90-degree rotation: a11 = 0, a21 = 1 gives r = 0 and returns pi/2.
  return static_cast<float>(a21E > 0.0f ? 1.570796327 - r : -1.570796327 - r);
}

ets_Float2DVec ets_Float2DMat::eigenValues() const {
  double trace = a11E + a22E;
  double skew = a12E - a21E;
  // f equals the sum of the two singular values, and g = sqrt(f^2 - 4 det) = sqrt((a11 - a22)^2 +
  // (a12 + a21)^2) equals their difference.
  double f = std::sqrt(trace * trace + skew * skew);
  double q = (a11E * a22E - a12E * a21E) * -4.0f;
  double g = std::sqrt(f * f + q);
  // Example diag(3, 1): f = 4, q = -12 and g = 2 give (3, 1).
  return ets_Float2DVec(static_cast<float>((f + g) * 0.5), static_cast<float>((f - g) * 0.5));
}
