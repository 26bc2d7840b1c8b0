// ets_Float3DVec: the 3D float point or vector of the legacy library (3D
// landmarks, mesh vertices, hit positions x, y, scale).
//
// A small value class outside the object tree like ets_Float2DVec: its own
// pid() (row 0x100F), no class header in streams; text "( x, y, z )", binary
// three raw floats. Computed in float; equality within 1e-4 of the larger
// magnitude per component.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_VEC_H_

#include "vision/zendrik_legacy/ets/Float2DVec.h"

class ets_Int3DVec;
class ets_Double3DVec;

class ets_Float3DVec {
 public:
  ets_Float3DVec() : xE(0), yE(0), zE(0) {}
  ets_Float3DVec(float xA, float yA, float zA) : xE(xA), yE(yA), zE(zA) {}
  ets_Float3DVec(const ets_Float3DVec& vecA) = default;
  // z = 0.
  ets_Float3DVec(const ets_Float2DVec& vecA) : xE(vecA.xE), yE(vecA.yE), zE(0) {}
  ets_Float3DVec(const ets_Int3DVec& vecA);
  // Each component rounded to float.
  ets_Float3DVec(const ets_Double3DVec& vecA);
  virtual ~ets_Float3DVec() {}
  ets_Float3DVec& operator=(const ets_Float3DVec& vecA) = default;
  ets_Float3DVec& operator=(const ets_Float2DVec& vecA) { return *this = ets_Float3DVec(vecA); }
  ets_Float3DVec& operator=(const ets_Int3DVec& vecA) { return *this = ets_Float3DVec(vecA); }
  ets_Float3DVec& operator=(const ets_Double3DVec& vecA) { return *this = ets_Float3DVec(vecA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  ets_Float3DVec operator+(const ets_Float3DVec& vecA) const {
    return ets_Float3DVec(xE + vecA.xE, yE + vecA.yE, zE + vecA.zE);
  }
  ets_Float3DVec operator-(const ets_Float3DVec& vecA) const {
    return ets_Float3DVec(xE - vecA.xE, yE - vecA.yE, zE - vecA.zE);
  }
  // The dot product (x x' + y y') + z z'.
  float operator*(const ets_Float3DVec& vecA) const {
    return (xE * vecA.xE + yE * vecA.yE) + zE * vecA.zE;
  }
  // The cross product.
  ets_Float3DVec operator%(const ets_Float3DVec& vecA) const;
  ets_Float3DVec& operator+=(const ets_Float3DVec& vecA);
  ets_Float3DVec& operator-=(const ets_Float3DVec& vecA);
  ets_Float3DVec& operator*=(float factorA);
  bool operator==(const ets_Float3DVec& vecA) const;
  bool operator!=(const ets_Float3DVec& vecA) const { return !(*this == vecA); }

  // The length: the float sum of squares, its root in double.
  double norm() const;
  double norm2() const;
  // Scales to unit length with 1/sqrt in float; a zero vector is unchanged.
  ets_Float3DVec& normalize();
  ets_Float3DVec normalized() const;
  // Rotations about the axes by angleA radians, and by the tilt rotation of
  // azimuth azimuthA and polar angle polarA.
  ets_Float3DVec& rotateX(float angleA);
  ets_Float3DVec& rotateY(float angleA);
  ets_Float3DVec& rotateZ(float angleA);
  ets_Float3DVec& rotateXY(float azimuthA, float polarA);

  float xE;
  float yE;
  float zE;
};

ets_Float3DVec normalize(const ets_Float3DVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_VEC_H_
