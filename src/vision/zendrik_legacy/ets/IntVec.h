// ets_Int2DVec and ets_Int3DVec: integer pixel positions and offsets (the
// corners of ets_IntRect, the vertices of ets_IntPolygon) and integer
// triples (the vertex indices of a mesh triangle).
//
// Small value classes outside the object tree with their own pid() (rows
// 0x1015 and 0x1017); text "( x, y )" and "( x, y, z )", binary the raw
// int32 values. Conversions from float and double vectors truncate toward
// zero; import() rounds by an explicit rule. Squares, dot and cross products
// are computed in 64 bits, so that large coordinates do not overflow.
#ifndef VISION_ZENDRIK_LEGACY_ETS_INT_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_INT_VEC_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class ets_Float2DVec;
class ets_Float3DVec;
class ets_Double2DVec;
class ets_Double3DVec;

class ets_Int2DVec {
 public:
  ets_Int2DVec() : xE(0), yE(0) {}
  ets_Int2DVec(int32 xA, int32 yA) : xE(xA), yE(yA) {}
  ets_Int2DVec(const ets_Int2DVec& vecA) = default;
  // Each component truncated toward zero.
  ets_Int2DVec(const ets_Float2DVec& vecA);
  ets_Int2DVec(const ets_Double2DVec& vecA);
  virtual ~ets_Int2DVec() {}
  ets_Int2DVec& operator=(const ets_Int2DVec& vecA) = default;
  ets_Int2DVec& operator=(const ets_Float2DVec& vecA) { return *this = ets_Int2DVec(vecA); }
  ets_Int2DVec& operator=(const ets_Double2DVec& vecA) { return *this = ets_Int2DVec(vecA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  // Converts by the rule (round halves up, floor or ceiling); any other
  // type raises ert_Error and leaves the vector unchanged.
  ets_Int2DVec& import(const ets_Float2DVec& vecA, ebs_FloatConvType convTypeA);
  ets_Int2DVec& import(const ets_Double2DVec& vecA, ebs_FloatConvType convTypeA);

  // The dot product.
  int64 operator*(const ets_Int2DVec& vecA) const {
    return static_cast<int64>(xE) * vecA.xE + static_cast<int64>(yE) * vecA.yE;
  }
  ets_Int2DVec operator+(const ets_Int2DVec& vecA) const {
    return ets_Int2DVec(xE + vecA.xE, yE + vecA.yE);
  }
  ets_Int2DVec operator-(const ets_Int2DVec& vecA) const {
    return ets_Int2DVec(xE - vecA.xE, yE - vecA.yE);
  }
  ets_Int2DVec& operator+=(const ets_Int2DVec& vecA) {
    xE += vecA.xE;
    yE += vecA.yE;
    return *this;
  }
  ets_Int2DVec& operator-=(const ets_Int2DVec& vecA) {
    xE -= vecA.xE;
    yE -= vecA.yE;
    return *this;
  }
  // Each component times factorA in double, truncated.
  ets_Int2DVec& operator*=(double factorA);
  bool operator==(const ets_Int2DVec& vecA) const { return xE == vecA.xE && yE == vecA.yE; }
  bool operator!=(const ets_Int2DVec& vecA) const { return !(*this == vecA); }

  double norm() const;
  double norm2() const;
  // Each component times 1/length, truncated: one of (0, 0), (+-1, 0),
  // (0, +-1).
  ets_Int2DVec& normalize();
  ets_Int2DVec& rotQuartLeft();
  ets_Int2DVec& rotQuartRight();
  // Counter-clockwise by angleA, in double, truncated.
  ets_Int2DVec& rotate(double angleA);
  // Reflects across the line along axisA through the truncated projection;
  // a zero axis raises ert_RangeError.
  ets_Int2DVec& mirror(const ets_Int2DVec& axisA);
  // The direction in (-pi, pi]; the signed angle to vecA.
  double angle() const;
  double angle(const ets_Int2DVec& vecA) const;

  int32 xE;
  int32 yE;
};

ets_Int2DVec normalize(const ets_Int2DVec& vecA);

class ets_Int3DVec {
 public:
  ets_Int3DVec() : xE(0), yE(0), zE(0) {}
  ets_Int3DVec(int32 xA, int32 yA, int32 zA) : xE(xA), yE(yA), zE(zA) {}
  ets_Int3DVec(const ets_Int3DVec& vecA) = default;
  ets_Int3DVec(const ets_Float3DVec& vecA);
  ets_Int3DVec(const ets_Double3DVec& vecA);
  virtual ~ets_Int3DVec() {}
  ets_Int3DVec& operator=(const ets_Int3DVec& vecA) = default;
  ets_Int3DVec& operator=(const ets_Float3DVec& vecA) { return *this = ets_Int3DVec(vecA); }
  ets_Int3DVec& operator=(const ets_Double3DVec& vecA) { return *this = ets_Int3DVec(vecA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  ets_Int3DVec operator+(const ets_Int3DVec& vecA) const {
    return ets_Int3DVec(xE + vecA.xE, yE + vecA.yE, zE + vecA.zE);
  }
  ets_Int3DVec operator-(const ets_Int3DVec& vecA) const {
    return ets_Int3DVec(xE - vecA.xE, yE - vecA.yE, zE - vecA.zE);
  }
  int64 operator*(const ets_Int3DVec& vecA) const {
    return (static_cast<int64>(xE) * vecA.xE + static_cast<int64>(yE) * vecA.yE) +
           static_cast<int64>(zE) * vecA.zE;
  }
  // The cross product, each component computed in 64 bits and kept to the
  // int32 range.
  ets_Int3DVec operator%(const ets_Int3DVec& vecA) const;
  ets_Int3DVec& operator+=(const ets_Int3DVec& vecA);
  ets_Int3DVec& operator-=(const ets_Int3DVec& vecA);
  ets_Int3DVec& operator*=(double factorA);
  bool operator==(const ets_Int3DVec& vecA) const {
    return xE == vecA.xE && yE == vecA.yE && zE == vecA.zE;
  }
  bool operator!=(const ets_Int3DVec& vecA) const { return !(*this == vecA); }

  double norm() const;
  double norm2() const;
  ets_Int3DVec& normalize();

  int32 xE;
  int32 yE;
  int32 zE;
};

ets_Int3DVec normalize(const ets_Int3DVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_INT_VEC_H_
