// ets_Float2DVec: the 2D float point or vector of the legacy library
// (landmarks, node positions, rectangle corners, warp positions).
//
// A small value class outside the object tree: no reference count and no
// class header in streams, but its own pid() (row 0x100B of the tensor
// table). Text form "( x, y )", binary the two raw floats. Everything is
// computed in float except where a function says it widens to double.
// Two vectors are equal when both components agree within 1e-4 of the
// larger magnitude; a NaN agrees with nothing.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_VEC_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class ets_Int2DVec;
class ets_Float3DVec;
class ets_Double2DVec;

class ets_Float2DVec {
 public:
  ets_Float2DVec() : xE(0), yE(0) {}
  ets_Float2DVec(float xA, float yA) : xE(xA), yE(yA) {}
  ets_Float2DVec(const ets_Float2DVec& vecA) = default;
  ets_Float2DVec(const ets_Int2DVec& vecA);
  // x and y; z is dropped.
  ets_Float2DVec(const ets_Float3DVec& vecA);
  // Each component rounded to float.
  ets_Float2DVec(const ets_Double2DVec& vecA);
  virtual ~ets_Float2DVec() {}
  ets_Float2DVec& operator=(const ets_Float2DVec& vecA) = default;
  ets_Float2DVec& operator=(const ets_Int2DVec& vecA) { return *this = ets_Float2DVec(vecA); }
  ets_Float2DVec& operator=(const ets_Float3DVec& vecA) { return *this = ets_Float2DVec(vecA); }
  ets_Float2DVec& operator=(const ets_Double2DVec& vecA) { return *this = ets_Float2DVec(vecA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  // Through a file stream (created or truncated; read with type detection).
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  ets_Float2DVec operator+(const ets_Float2DVec& vecA) const {
    return ets_Float2DVec(xE + vecA.xE, yE + vecA.yE);
  }
  ets_Float2DVec operator-(const ets_Float2DVec& vecA) const {
    return ets_Float2DVec(xE - vecA.xE, yE - vecA.yE);
  }
  // The dot product.
  float operator*(const ets_Float2DVec& vecA) const { return xE * vecA.xE + yE * vecA.yE; }
  ets_Float2DVec& operator+=(const ets_Float2DVec& vecA) {
    xE += vecA.xE;
    yE += vecA.yE;
    return *this;
  }
  ets_Float2DVec& operator-=(const ets_Float2DVec& vecA) {
    xE -= vecA.xE;
    yE -= vecA.yE;
    return *this;
  }
  ets_Float2DVec& operator*=(float factorA) {
    xE *= factorA;
    yE *= factorA;
    return *this;
  }
  bool operator==(const ets_Float2DVec& vecA) const;
  bool operator!=(const ets_Float2DVec& vecA) const { return !(*this == vecA); }

  // The length: the float sum of squares, its root in double.
  double norm() const;
  // The float sum of squares.
  double norm2() const;
  // Scales to unit length (factor 1/sqrt formed in double, rounded to
  // float); a zero vector stays unchanged.
  ets_Float2DVec& normalize();
  // A quarter turn counter-clockwise: (x, y) becomes (-y, x); right: (y, -x).
  ets_Float2DVec& rotQuartLeft();
  ets_Float2DVec& rotQuartRight();
  // Counter-clockwise by angleA radians.
  ets_Float2DVec& rotate(float angleA);
  // Reflects across the line through the origin along axisA (not zero).
  ets_Float2DVec& mirror(const ets_Float2DVec& axisA);
  // The direction in (-pi, pi]; 0 for the zero vector.
  float angle() const;
  // The signed angle to vecA in [-pi, pi], positive when vecA lies
  // counter-clockwise.
  float angle(const ets_Float2DVec& vecA) const;

  float xE;
  float yE;
};

// The unit vector of vecA, each component (1/sqrt(s)) * x in double; a zero
// vector is returned unchanged.
ets_Float2DVec normalize(const ets_Float2DVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_VEC_H_
