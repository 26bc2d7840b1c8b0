/*
 * Implements the out-of-line members of the integer 2D and 3D vectors: conversion from float and
 * double vectors, stream and file records, scaling, normalization, rotation, mirroring and angles.
 * Results computed in double (or float, in mirror) come back to int32 through ebs_truncToInt32,
 * which truncates toward zero and, as the tests show, saturates large values (1e12 becomes
 * 2147483647). Squared lengths and dot products come from the header's inline int64 operator*, so
 * normalize, norm2 and the angles divide only after an exact sum. The anonymous-namespace helpers
 * serve both classes, and import validates its rule with knownConversion before writing either
 * component.
 */
#include "vision/zendrik_legacy/ets/IntVec.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"
#include "vision/zendrik_legacy/ets/ScalarHelpers.h"

namespace {

// The product is formed in double, so a factor such as 0.5 gives fractions that are then cut
// toward zero: 3 becomes 1 and -3 becomes -1.
int32 scaled(int32 valueA, double factorA) {
  return ebs_truncToInt32(static_cast<double>(valueA) * factorA);
}

// One component converted by the rule; the float and the double rules
// differ only in the precision of floor and ceiling.
template <class T>
int32 converted(T valueA, ebs_FloatConvType convTypeA) {
  switch (convTypeA) {
    case ebs_ROUND:
      // Adding 0.5 before floor sends halves upward on both signs: 2.5 becomes 3, but -2.5 becomes
      // floor(-2.0), that is -2.
      return ebs_truncToInt32(std::floor(static_cast<double>(valueA) + 0.5));
    case ebs_FLOOR:
      // With T = float this calls the float overload of std::floor, so the two import overloads
      // differ only in that precision.
      return ebs_truncToInt32(std::floor(valueA));
    case ebs_CEIL:
      return ebs_truncToInt32(std::ceil(valueA));
  }
  // Both callers in this file check knownConversion first, so this return is reached only for a
  // value outside the three listed cases.
  return 0;
}

// Checked before any component is assigned, so a refused rule leaves the vector exactly as it was.
bool knownConversion(ebs_FloatConvType convTypeA) {
  return convTypeA == ebs_ROUND || convTypeA == ebs_FLOOR || convTypeA == ebs_CEIL;
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_Int2DVec

ets_Int2DVec::ets_Int2DVec(const ets_Float2DVec& vecA)
    : xE(ebs_truncToInt32(vecA.xE)), yE(ebs_truncToInt32(vecA.yE)) {}

// Truncates toward zero instead of rounding; use import when a rounding rule is wanted.
ets_Int2DVec::ets_Int2DVec(const ets_Double2DVec& vecA)
    : xE(ebs_truncToInt32(vecA.xE)), yE(ebs_truncToInt32(vecA.yE)) {}

// The table index is the low bits of the class id, so row 0x15 yields id 0x1015.
const ebs_ClassId& ets_Int2DVec::pid() const { return ets_classIdArrG[0x15]; }

// Components go out in x, y order, and read below must take them back in the same order.
esm_OutStream& ets_Int2DVec::write(esm_OutStream& outA) const {
  ets_writeTuple(outA, {xE, yE});
  return outA;
}

esm_InStream& ets_Int2DVec::read(esm_InStream& inA) {
  ets_readTuple(inA, {&xE, &yE});
  return inA;
}

void ets_Int2DVec::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Int2DVec::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

ets_Int2DVec& ets_Int2DVec::import(const ets_Float2DVec& vecA, ebs_FloatConvType convTypeA) {
  // Validating first keeps the throw from leaving x converted while y still holds its old value.
  if (!knownConversion(convTypeA)) {
    throw ert_Error(
        "ets_Int2DVec& ets_Int2DVec::import( const ets_Float2DVec& float2DVecA, ebs_FloatConvType "
        "convTypeA ): unhandled conversion type");
  }
  xE = converted(vecA.xE, convTypeA);
  yE = converted(vecA.yE, convTypeA);
  return *this;
}

ets_Int2DVec& ets_Int2DVec::import(const ets_Double2DVec& vecA, ebs_FloatConvType convTypeA) {
  if (!knownConversion(convTypeA)) {
    throw ert_Error(
        "ets_Int2DVec& ets_Int2DVec::import( const ets_Double2DVec& double2DVecA, "
        "ebs_FloatConvType convTypeA ): unhandled conversion type");
  }
  xE = converted(vecA.xE, convTypeA);
  yE = converted(vecA.yE, convTypeA);
  return *this;
}

// Each component is scaled on its own and truncated, so (3, -3) times 0.5 gives (1, -1).
ets_Int2DVec& ets_Int2DVec::operator*=(double factorA) {
  xE = scaled(xE, factorA);
  yE = scaled(yE, factorA);
  return *this;
}

double ets_Int2DVec::norm() const { return std::sqrt(norm2()); }

// The int64 sum of squares is exact before conversion, e.g. (100000, 100000) gives 2e10, beyond
// the int32 range.
double ets_Int2DVec::norm2() const { return static_cast<double>(*this * *this); }

ets_Int2DVec& ets_Int2DVec::normalize() {
  int64 sum = *this * *this;
  // A zero vector is returned unchanged, which avoids dividing by a zero length.
  if (sum == 0) return *this;
  // Truncation makes nearly every input collapse: (3, 4) scales to (0.6, 0.8) and becomes (0, 0);
  // even (49, 0) gives 0, because 49 times 1/49 lands just below 1 in double.
  return *this *= 1.0 / std::sqrt(static_cast<double>(sum));
}

// Works on a copy, leaving the argument untouched.
ets_Int2DVec normalize(const ets_Int2DVec& vecA) {
  ets_Int2DVec result(vecA);
  return result.normalize();
}

ets_Int2DVec& ets_Int2DVec::rotQuartLeft() {
  // The old x is saved because xE is overwritten before yE needs it; (1, 2) turns to (-2, 1).
  int32 x = xE;
  xE = -yE;
  yE = x;
  return *this;
}

ets_Int2DVec& ets_Int2DVec::rotQuartRight() {
  int32 x = xE;
  xE = yE;
  yE = -x;
  return *this;
}

ets_Int2DVec& ets_Int2DVec::rotate(double angleA) {
  double s = std::sin(angleA);
  double c = std::cos(angleA);
  // Both components are copied first so the second formula still sees the original x.
  double x = xE;
  double y = yE;
  // Tiny floating residues are cut away: (10, 0) turned by pi/2 gives x near 6e-16, which
  // truncates to 0, so the result is (0, 10).
  xE = ebs_truncToInt32(x * c - y * s);
  yE = ebs_truncToInt32(x * s + y * c);
  return *this;
}

ets_Int2DVec& ets_Int2DVec::mirror(const ets_Int2DVec& axisA) {
  int64 length = axisA * axisA;
  // The zero axis is rejected before any component changes, so the vector survives the throw.
  if (length == 0) {
    throw ert_RangeError(
        "ets_Int2DVec& ets_Int2DVec::mirror( const ets_Int2DVec& int2DVecA ): the axis is the "
        "zero vector");
  }
  int64 dot = *this * axisA;
  // f is the projection factor dot / length, formed in float precision.
  float f = static_cast<float>(static_cast<double>(static_cast<float>(dot)) /
                               static_cast<double>(length));
  // The projection point is truncated to integers before reflecting, so (1, 2) across (1, 1) gives
  // dot 3, length 2, f 1.5, q (1, 1) and the result (1, 0).
  float qx = static_cast<float>(ebs_truncToInt32(f * static_cast<float>(axisA.xE)));
  float qy = static_cast<float>(ebs_truncToInt32(f * static_cast<float>(axisA.yE)));
  // Reflection is 2q - v: for (3, 1) across (1, 0), q is (3, 0) and the result is (3, -1).
  xE = ebs_truncToInt32(2.0f * qx - static_cast<float>(xE));
  yE = ebs_truncToInt32(2.0f * qy - static_cast<float>(yE));
  return *this;
}

double ets_Int2DVec::angle() const {
  int64 sum = *this * *this;
  // A zero vector has no direction; 0 is returned instead of dividing by zero.
  if (sum == 0) return 0.0;
  // acos of x over the length gives a value in [0, pi]; (-1, 0) yields pi.
  double result = ets_clampedAcos(static_cast<double>(xE) / std::sqrt(static_cast<double>(sum)));
  // Only a strictly negative y flips the sign, so the x-axis pointing left stays at +pi and the
  // range is (-pi, pi].
  return yE < 0 ? -result : result;
}

double ets_Int2DVec::angle(const ets_Int2DVec& vecA) const {
  // Both squared lengths are converted to double before multiplying, since their product can
  // exceed int64 for large vectors.
  double product = static_cast<double>(vecA * vecA) * static_cast<double>(*this * *this);
  // If either vector is zero the product is 0, and the angle is reported as 0.
  if (product == 0.0) return 0.0;
  double result = ets_clampedAcos(static_cast<double>(*this * vecA) / std::sqrt(product));
  // The 64-bit cross product gives the turn direction: from (1, 0) to (0, 1) it is 1, so the angle
  // is +pi/2; toward (0, -1) it is -1 and the angle is -pi/2.
  int64 cross = static_cast<int64>(xE) * vecA.yE - static_cast<int64>(yE) * vecA.xE;
  return cross < 0 ? -result : result;
}

// ---------------------------------------------------------------------------
// ets_Int3DVec

ets_Int3DVec::ets_Int3DVec(const ets_Float3DVec& vecA)
    : xE(ebs_truncToInt32(vecA.xE)), yE(ebs_truncToInt32(vecA.yE)), zE(ebs_truncToInt32(vecA.zE)) {}

ets_Int3DVec::ets_Int3DVec(const ets_Double3DVec& vecA)
    : xE(ebs_truncToInt32(vecA.xE)), yE(ebs_truncToInt32(vecA.yE)), zE(ebs_truncToInt32(vecA.zE)) {}

// Row 0x17 yields class id 0x1017.
const ebs_ClassId& ets_Int3DVec::pid() const { return ets_classIdArrG[0x17]; }

esm_OutStream& ets_Int3DVec::write(esm_OutStream& outA) const {
  ets_writeTuple(outA, {xE, yE, zE});
  return outA;
}

esm_InStream& ets_Int3DVec::read(esm_InStream& inA) {
  ets_readTuple(inA, {&xE, &yE, &zE});
  return inA;
}

void ets_Int3DVec::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Int3DVec::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// Each component is formed in int64 and clamped, so (100000, 0, 0) % (0, 100000, 0) gives z =
// 1e10, kept as 2147483647.
ets_Int3DVec ets_Int3DVec::operator%(const ets_Int3DVec& vecA) const {
  return ets_Int3DVec(
      ets_clampToInt32(static_cast<int64>(yE) * vecA.zE - static_cast<int64>(zE) * vecA.yE),
      ets_clampToInt32(static_cast<int64>(zE) * vecA.xE - static_cast<int64>(xE) * vecA.zE),
      ets_clampToInt32(static_cast<int64>(xE) * vecA.yE - static_cast<int64>(yE) * vecA.xE));
}

// Unlike the products, sums and differences stay in int32 arithmetic.
ets_Int3DVec& ets_Int3DVec::operator+=(const ets_Int3DVec& vecA) {
  xE += vecA.xE;
  yE += vecA.yE;
  zE += vecA.zE;
  return *this;
}

ets_Int3DVec& ets_Int3DVec::operator-=(const ets_Int3DVec& vecA) {
  xE -= vecA.xE;
  yE -= vecA.yE;
  zE -= vecA.zE;
  return *this;
}

// Same per-component double scaling and truncation as the 2D vector.
ets_Int3DVec& ets_Int3DVec::operator*=(double factorA) {
  xE = scaled(xE, factorA);
  yE = scaled(yE, factorA);
  zE = scaled(zE, factorA);
  return *this;
}

double ets_Int3DVec::norm() const { return std::sqrt(norm2()); }

double ets_Int3DVec::norm2() const { return static_cast<double>(*this * *this); }

// As in 2D, truncation leaves (0, 3, 4) as (0, 0, 0) and a zero vector untouched.
ets_Int3DVec& ets_Int3DVec::normalize() {
  int64 sum = *this * *this;
  if (sum == 0) return *this;
  return *this *= 1.0 / std::sqrt(static_cast<double>(sum));
}

ets_Int3DVec normalize(const ets_Int3DVec& vecA) {
  ets_Int3DVec result(vecA);
  return result.normalize();
}
