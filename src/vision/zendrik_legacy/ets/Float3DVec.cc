/*
 * Implements the float 3D vector's out-of-line members: conversions from the int and double
 * vectors, stream I/O through the shared tuple helpers, the cross product, in-place arithmetic,
 * tolerant equality, length, normalization and rotations. The in-place operators return *this, so
 * normalize can end in a call to operator*= and normalized can copy and then normalize. Each
 * rotation computes the new components from the old ones into temporaries before overwriting any
 * field.
 */
#include "vision/zendrik_legacy/ets/Float3DVec.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"

ets_Float3DVec::ets_Float3DVec(const ets_Int3DVec& vecA)
    : xE(static_cast<float>(vecA.xE)), yE(static_cast<float>(vecA.yE)),
      zE(static_cast<float>(vecA.zE)) {}

ets_Float3DVec::ets_Float3DVec(const ets_Double3DVec& vecA)
    : xE(static_cast<float>(vecA.xE)), yE(static_cast<float>(vecA.yE)),
      zE(static_cast<float>(vecA.zE)) {}

// The vector's identity is row 0x0F of the shared class-id table.
const ebs_ClassId& ets_Float3DVec::pid() const { return ets_classIdArrG[0x0F]; }

esm_OutStream& ets_Float3DVec::write(esm_OutStream& outA) const {
  ets_writeTuple(outA, {xE, yE, zE});
  return outA;
}

esm_InStream& ets_Float3DVec::read(esm_InStream& inA) {
  ets_readTuple(inA, {&xE, &yE, &zE});
  return inA;
}

void ets_Float3DVec::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Float3DVec::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// Components follow the usual right-handed rule; for example (1, 0, 0) % (0, 1, 0) gives (0*0 -
// 0*1, 0*1 - 1*0, 1*1 - 0*0) = (0, 0, 1).
ets_Float3DVec ets_Float3DVec::operator%(const ets_Float3DVec& vecA) const {
  return ets_Float3DVec(yE * vecA.zE - zE * vecA.yE, zE * vecA.xE - xE * vecA.zE,
                        xE * vecA.yE - yE * vecA.xE);
}

ets_Float3DVec& ets_Float3DVec::operator+=(const ets_Float3DVec& vecA) {
  xE += vecA.xE;
  yE += vecA.yE;
  zE += vecA.zE;
  return *this;
}

ets_Float3DVec& ets_Float3DVec::operator-=(const ets_Float3DVec& vecA) {
  xE -= vecA.xE;
  yE -= vecA.yE;
  zE -= vecA.zE;
  return *this;
}

ets_Float3DVec& ets_Float3DVec::operator*=(float factorA) {
  xE *= factorA;
  yE *= factorA;
  zE *= factorA;
  return *this;
}

bool ets_Float3DVec::operator==(const ets_Float3DVec& vecA) const {
  return ebs_nearlyEqual(xE, vecA.xE) && ebs_nearlyEqual(yE, vecA.yE) &&
         ebs_nearlyEqual(zE, vecA.zE);
}

double ets_Float3DVec::norm() const { return std::sqrt(norm2()); }

// The squares are summed in float and only the result is widened to double, so the precision is
// float's.
double ets_Float3DVec::norm2() const { return (xE * xE + yE * yE) + zE * zE; }

ets_Float3DVec& ets_Float3DVec::normalize() {
  float sum = (xE * xE + yE * yE) + zE * zE;
  // Only an exact zero is left alone; a tiny nonzero vector is still scaled. For example (3, 0, 4)
  // has sum 25, factor 0.2, and becomes (0.6, 0, 0.8).
  if (sum == 0.0f) return *this;
  return *this *= 1.0f / std::sqrt(sum);
}

ets_Float3DVec ets_Float3DVec::normalized() const {
  ets_Float3DVec result(*this);
  return result.normalize();
}

ets_Float3DVec normalize(const ets_Float3DVec& vecA) { return vecA.normalized(); }

ets_Float3DVec& ets_Float3DVec::rotateX(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  // The new y goes into a temporary because the new z still needs the old yE; by pi/2, (0, 1, 0)
  // becomes (0, 0, 1).
  float y = yE * c - zE * s;
  zE = yE * s + zE * c;
  yE = y;
  return *this;
}

ets_Float3DVec& ets_Float3DVec::rotateY(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  // By pi/2 about y, (1, 0, 0) becomes (0, 0, -1), and (0, 0, 1) becomes (1, 0, 0).
  float x = s * zE + c * xE;
  zE = c * zE - s * xE;
  xE = x;
  return *this;
}

ets_Float3DVec& ets_Float3DVec::rotateZ(float angleA) {
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  // By pi/2 about z, (1, 0, 0) becomes (0, 1, 0).
  float x = xE * c - yE * s;
  yE = xE * s + yE * c;
  xE = x;
  return *this;
}

ets_Float3DVec& ets_Float3DVec::rotateXY(float azimuthA, float polarA) {
  float sa = std::sin(azimuthA);
  float ca = std::cos(azimuthA);
  float sb = std::sin(polarA);
  float cb = std::cos(polarA);
  // This is the shared off-diagonal term of the xy block. At polar angle 0, cb = 1 and sb = 0, so
  // it vanishes and the map is the identity. At azimuth 0, sa = 0 and ca = 1, so x' = cb x + sb z,
  // y' = y and z' = cb z - sb x, which is rotateY by the polar angle.
  float cross = (cb - 1.0f) * (ca * sa);
  float x = zE * (sb * ca) + (xE * (ca * ca * cb + sa * sa) + yE * cross);
  float y = zE * (sb * sa) + (xE * cross + yE * (sa * sa * cb + ca * ca));
  float z = cb * zE + ((-(sb * ca)) * xE - (sb * sa) * yE);
  xE = x;
  yE = y;
  zE = z;
  return *this;
}
