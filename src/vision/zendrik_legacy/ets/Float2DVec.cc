/*
 * Implements the 2D float vector. It converts from the integer, 3D and double vectors, streams to
 * and from streams and files, and compares with a tolerance. It also changes the vector in place:
 * normalizing, quarter and free rotations, and reflection. Changing methods return *this so calls
 * can chain. Both angle queries pass a cosine to ets_clampedAcosFloat for the magnitude and take
 * the sign separately, from y or from the cross product.
 */
#include "vision/zendrik_legacy/ets/Float2DVec.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"
#include "vision/zendrik_legacy/ets/ScalarHelpers.h"

namespace {

}  // namespace

ets_Float2DVec::ets_Float2DVec(const ets_Int2DVec& vecA)
    : xE(static_cast<float>(vecA.xE)), yE(static_cast<float>(vecA.yE)) {}

ets_Float2DVec::ets_Float2DVec(const ets_Float3DVec& vecA) : xE(vecA.xE), yE(vecA.yE) {}

ets_Float2DVec::ets_Float2DVec(const ets_Double2DVec& vecA)
    : xE(static_cast<float>(vecA.xE)), yE(static_cast<float>(vecA.yE)) {}

const ebs_ClassId& ets_Float2DVec::pid() const { return ets_classIdArrG[0x0B]; }

esm_OutStream& ets_Float2DVec::write(esm_OutStream& outA) const {
  ets_writeTuple(outA, {xE, yE});
  return outA;
}

esm_InStream& ets_Float2DVec::read(esm_InStream& inA) {
  ets_readTuple(inA, {&xE, &yE});
  return inA;
}

void ets_Float2DVec::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Float2DVec::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

bool ets_Float2DVec::operator==(const ets_Float2DVec& vecA) const {
  return ebs_nearlyEqual(xE, vecA.xE) && ebs_nearlyEqual(yE, vecA.yE);
}

// Example: (3, 4) sums to 25 in float and gives 5.0. A sum that overflows float is already
// infinite before the widening to double.
double ets_Float2DVec::norm() const { return std::sqrt(static_cast<double>(xE * xE + yE * yE)); }

double ets_Float2DVec::norm2() const { return xE * xE + yE * yE; }

ets_Float2DVec& ets_Float2DVec::normalize() {
  float sum = xE * xE + yE * yE;
  // Only an exact zero sum is left alone, so a tiny vector whose squares underflow to 0 also stays
  // unchanged.
  if (sum == 0.0f) return *this;
  float factor = static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum)));
  xE *= factor;
  yE *= factor;
  return *this;
}

ets_Float2DVec normalize(const ets_Float2DVec& vecA) {
  float sum = vecA.xE * vecA.xE + vecA.yE * vecA.yE;
  if (sum == 0.0f) return vecA;
  double factor = 1.0 / std::sqrt(static_cast<double>(sum));
  return ets_Float2DVec(static_cast<float>(factor * vecA.xE), static_cast<float>(factor * vecA.yE));
}

ets_Float2DVec& ets_Float2DVec::rotQuartLeft() {
  float x = xE;
  xE = -yE;
  yE = x;
  return *this;
}

ets_Float2DVec& ets_Float2DVec::rotQuartRight() {
  float x = xE;
  xE = yE;
  yE = -x;
  return *this;
}

ets_Float2DVec& ets_Float2DVec::rotate(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  float x = xE * c - yE * s;
  yE = xE * s + yE * c;
  xE = x;
  return *this;
}

ets_Float2DVec& ets_Float2DVec::mirror(const ets_Float2DVec& axisA) {
  // f is the projection coefficient onto the axis, and the result is 2*f*axis - v. For example, v
  // = (1, 2) with axis (1, 0) gives f = 1 and the result (1, -2).
  float f = (*this * axisA) / (axisA * axisA);
  float twice = 2.0f * f;
  xE = twice * axisA.xE - xE;
  yE = twice * axisA.yE - yE;
  return *this;
}

float ets_Float2DVec::angle() const {
  float sum = xE * xE + yE * yE;
  if (sum == 0.0f) return 0.0f;
  float result = ets_clampedAcosFloat(xE / std::sqrt(sum));
  // acos of x/|v| lies in [0, pi] and y < 0 flips its sign. So (0, -1) gives -pi/2, while (-1, 0)
  // has y = 0 and keeps +pi.
  return yE < 0.0f ? -result : result;
}

float ets_Float2DVec::angle(const ets_Float2DVec& vecA) const {
  float own = xE * xE + yE * yE;
  float other = vecA.xE * vecA.xE + vecA.yE * vecA.yE;
  // The product of the two squared lengths is formed in double, so it cannot overflow float before
  // the root. A zero vector on either side gives 0.
  float norms = static_cast<float>(std::sqrt(static_cast<double>(own) * static_cast<double>(other)));
  if (norms == 0.0f) return 0.0f;
  float result = ets_clampedAcosFloat((xE * vecA.xE + yE * vecA.yE) / norms);
  // The sign of the cross product x*vy - y*vx gives the direction. From (1, 0) to (0, 1) the cross
  // product is 1 and the result is +pi/2.
  return xE * vecA.yE - yE * vecA.xE < 0.0f ? -result : result;
}
