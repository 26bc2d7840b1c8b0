// The double-precision 2D and 3D geometry of the legacy library: the camera
// model's projection matrix and coordinate conversions, lines, and rotations
// of 3D graph nodes.
//
// ets_Double2DVec, ets_Double3DVec and ets_Double3DMat answer pid() with
// their rows of the tensor table (0x1006, 0x1008, 0x1007) and write their
// bare fields without class header or version: text "( x, y )",
// "( x, y, z )" and "( ( a11, a12, a13 ), ( ... ), ( ... ) )", binary the
// raw doubles. ets_Double3DMat carries a reference count so that counted
// pointers can hold it. ets_Double2DMat and ets_Double2DVecArr have no
// stream form.
//
// They follow their float twins except where noted: a singular
// ets_Double3DMat stays unchanged when inverted (the float one becomes zero);
// the two-matrix angle forms use m1 m2^T; the ets_zPhi threshold is 0.0001.
#ifndef VISION_ZENDRIK_LEGACY_ETS_DOUBLE_GEOMETRY_H_
#define VISION_ZENDRIK_LEGACY_ETS_DOUBLE_GEOMETRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class ets_Float2DVec;
class ets_Float3DVec;
class ets_Int2DVec;
class ets_Int3DVec;

class ets_Double2DVec {
 public:
  ets_Double2DVec() : xE(0), yE(0) {}
  ets_Double2DVec(double xA, double yA) : xE(xA), yE(yA) {}
  ets_Double2DVec(const ets_Double2DVec& vecA) = default;
  ets_Double2DVec(const ets_Int2DVec& vecA);
  ets_Double2DVec(const ets_Float2DVec& vecA);
  virtual ~ets_Double2DVec() {}
  ets_Double2DVec& operator=(const ets_Double2DVec& vecA) = default;
  ets_Double2DVec& operator=(const ets_Int2DVec& vecA) { return *this = ets_Double2DVec(vecA); }
  ets_Double2DVec& operator=(const ets_Float2DVec& vecA) { return *this = ets_Double2DVec(vecA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  ets_Double2DVec operator+(const ets_Double2DVec& vecA) const {
    return ets_Double2DVec(xE + vecA.xE, yE + vecA.yE);
  }
  ets_Double2DVec operator-(const ets_Double2DVec& vecA) const {
    return ets_Double2DVec(xE - vecA.xE, yE - vecA.yE);
  }
  double operator*(const ets_Double2DVec& vecA) const { return xE * vecA.xE + yE * vecA.yE; }
  ets_Double2DVec& operator+=(const ets_Double2DVec& vecA);
  ets_Double2DVec& operator-=(const ets_Double2DVec& vecA);
  ets_Double2DVec& operator*=(double factorA);
  // Each component within 1e-4 of the larger magnitude.
  bool operator==(const ets_Double2DVec& vecA) const;
  bool operator!=(const ets_Double2DVec& vecA) const { return !(*this == vecA); }

  double norm() const;
  double norm2() const;
  void normalize();
  ets_Double2DVec& rotQuartLeft();
  ets_Double2DVec& rotQuartRight();
  ets_Double2DVec& rotate(double angleA);
  ets_Double2DVec& mirror(const ets_Double2DVec& axisA);
  double angle() const;
  double angle(const ets_Double2DVec& vecA) const;

  double xE;
  double yE;
};

ets_Double2DVec normalize(const ets_Double2DVec& vecA);

class ets_Double2DMat {
 public:
  ets_Double2DMat() : a11E(0), a12E(0), a21E(0), a22E(0) {}
  ets_Double2DMat(double a11A, double a12A, double a21A, double a22A)
      : a11E(a11A), a12E(a12A), a21E(a21A), a22E(a22A) {}
  ets_Double2DMat(const ets_Double2DMat& matA) = default;
  virtual ~ets_Double2DMat() {}
  ets_Double2DMat& operator=(const ets_Double2DMat& matA) = default;

  ets_Double2DVec operator*(const ets_Double2DVec& vecA) const {
    return ets_Double2DVec(a11E * vecA.xE + a12E * vecA.yE, a21E * vecA.xE + a22E * vecA.yE);
  }

  double a11E;
  double a12E;
  double a21E;
  double a22E;
};

class ets_Double3DVec {
 public:
  ets_Double3DVec() : xE(0), yE(0), zE(0) {}
  ets_Double3DVec(double xA, double yA, double zA) : xE(xA), yE(yA), zE(zA) {}
  ets_Double3DVec(const ets_Double3DVec& vecA) = default;
  ets_Double3DVec(const ets_Float3DVec& vecA);
  ets_Double3DVec(const ets_Int3DVec& vecA);
  virtual ~ets_Double3DVec() {}
  ets_Double3DVec& operator=(const ets_Double3DVec& vecA) = default;
  ets_Double3DVec& operator=(const ets_Float3DVec& vecA) { return *this = ets_Double3DVec(vecA); }
  ets_Double3DVec& operator=(const ets_Int3DVec& vecA) { return *this = ets_Double3DVec(vecA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  ets_Double3DVec operator+(const ets_Double3DVec& vecA) const {
    return ets_Double3DVec(xE + vecA.xE, yE + vecA.yE, zE + vecA.zE);
  }
  ets_Double3DVec operator-(const ets_Double3DVec& vecA) const {
    return ets_Double3DVec(xE - vecA.xE, yE - vecA.yE, zE - vecA.zE);
  }
  // z z' + (x x' + y y').
  double operator*(const ets_Double3DVec& vecA) const {
    return zE * vecA.zE + (xE * vecA.xE + yE * vecA.yE);
  }
  ets_Double3DVec operator%(const ets_Double3DVec& vecA) const;
  ets_Double3DVec& operator+=(const ets_Double3DVec& vecA);
  ets_Double3DVec& operator-=(const ets_Double3DVec& vecA);
  ets_Double3DVec& operator*=(double factorA);

  double norm() const;
  double norm2() const;
  ets_Double3DVec& normalize();

  double xE;
  double yE;
  double zE;
};

ets_Double3DVec normalize(const ets_Double3DVec& vecA);

class ets_Double3DMat : public ert_RefCounter {
 public:
  ets_Double3DMat() : ets_Double3DMat(0, 0, 0, 0, 0, 0, 0, 0, 0) {}
  ets_Double3DMat(double a11A, double a12A, double a13A, double a21A, double a22A, double a23A,
                  double a31A, double a32A, double a33A)
      : a11E(a11A), a12E(a12A), a13E(a13A), a21E(a21A), a22E(a22A), a23E(a23A), a31E(a31A),
        a32E(a32A), a33E(a33A) {}
  ets_Double3DMat(const ets_Double3DMat& matA);
  ~ets_Double3DMat() override {}
  ets_Double3DMat& operator=(const ets_Double3DMat& matA);

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  ets_Double3DMat operator+(const ets_Double3DMat& matA) const;
  ets_Double3DMat operator-(const ets_Double3DMat& matA) const;
  ets_Double3DMat& operator+=(const ets_Double3DMat& matA);
  ets_Double3DMat& operator-=(const ets_Double3DMat& matA);
  ets_Double3DMat& operator*=(double factorA);
  ets_Double3DMat operator*(const ets_Double3DMat& matA) const;
  ets_Double3DVec operator*(const ets_Double3DVec& vecA) const;
  bool operator==(const ets_Double3DMat& matA) const;
  bool operator!=(const ets_Double3DMat& matA) const { return !(*this == matA); }

  double det() const;
  // Scales to determinant +-1; a singular matrix is unchanged.
  ets_Double3DMat& normalize();
  // The inverse; a singular matrix stays unchanged.
  ets_Double3DMat& invert();
  ets_Double3DMat& normalizeCols();
  ets_Double3DMat& setRotationX(double angleA);
  ets_Double3DMat& setRotationY(double angleA);
  ets_Double3DMat& setRotationZ(double angleA);
  // The tilt by polarA towards direction azimuthA.
  ets_Double3DMat& setRotationXY(double azimuthA, double polarA);
  // Z(z) Y(y) X(x).
  ets_Double3DMat& setRotationFromEuler(const ets_Double3DVec& anglesA);
  void getEulerFromRotation(ets_Double3DVec& anglesA) const;
  // Raises ert_Error for a matrix whose trace no rotation has.
  void getAxisAngleFromRotation(ets_Double3DVec& axisA, double& angleA) const;

  double a11E;
  double a12E;
  double a13E;
  double a21E;
  double a22E;
  double a23E;
  double a31E;
  double a32E;
  double a33E;
};

ets_Double3DMat ets_normalize(const ets_Double3DMat& matA);
ets_Double3DMat ets_invert(const ets_Double3DMat& matA);
// The tilt of the z axis (a33), its direction, and the turn about z left
// after the tilt is removed; the two-matrix forms measure m1 m2^T.
double ets_zTheta(const ets_Double3DMat& matA);
double ets_zPhi(const ets_Double3DMat& matA);
double ets_zAngle(const ets_Double3DMat& matA);
double ets_zTheta(const ets_Double3DMat& mat1A, const ets_Double3DMat& mat2A);
double ets_zPhi(const ets_Double3DMat& mat1A, const ets_Double3DMat& mat2A);
double ets_zAngle(const ets_Double3DMat& mat1A, const ets_Double3DMat& mat2A);

// Scratch storage of double points (growing it makes zero points).
class ets_Double2DVecArr : public ert_TmplArr<ets_Double2DVec> {
 public:
  ~ets_Double2DVecArr() override {}
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_DOUBLE_GEOMETRY_H_
