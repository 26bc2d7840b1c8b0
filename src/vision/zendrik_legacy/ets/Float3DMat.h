// ets_Float3DMat (class id 0x100D): the 3x3 float matrix, a 3D vector map,
// with the rotation toolkit of the head-pose code: axis rotations, the tilt
// rotation T(azimuth, polar angle), rotations from axis-angle vectors and
// Euler angles and their decompositions, and free functions that split a
// rotation into polar angle, azimuth, in-plane angle and axis scales.
//
// A default matrix is zero. Matrices compare entry by entry within 1e-4 of
// the larger magnitude. Record after the class header (no version): text
// "( ( a11, a12, a13 ), ( a21, a22, a23 ), ( a31, a32, a33 ) )", binary the
// nine raw floats; the reader takes the record without the class header
// too.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_MAT_H_

#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class ets_Float3DMat : public ets_VectorMap3D {
 public:
  ets_Float3DMat() : ets_Float3DMat(0, 0, 0, 0, 0, 0, 0, 0, 0) {}
  ets_Float3DMat(float a11A, float a12A, float a13A, float a21A, float a22A, float a23A,
                 float a31A, float a32A, float a33A)
      : a11E(a11A), a12E(a12A), a13E(a13A), a21E(a21A), a22E(a22A), a23E(a23A), a31E(a31A),
        a32E(a32A), a33E(a33A) {}
  ets_Float3DMat(const ets_Float3DMat& matA);
  explicit ets_Float3DMat(const ebs_Object& objectA);
  ~ets_Float3DMat() override {}

  ets_Float3DMat& operator=(const ets_Float3DMat& matA);
  // Accepts ets_Float3DMat.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap3D::map;
  // Row i: ai3 z + (ai1 x + ai2 y).
  ets_Float3DVec operator*(const ets_Float3DVec& vecA) const override;
  const ets_VectorMap3D& map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const override;

  ets_Float3DMat operator+(const ets_Float3DMat& matA) const;
  ets_Float3DMat operator-(const ets_Float3DMat& matA) const;
  ets_Float3DMat& operator+=(const ets_Float3DMat& matA);
  ets_Float3DMat& operator-=(const ets_Float3DMat& matA);
  ets_Float3DMat& operator*=(float factorA);
  ets_Float3DMat operator*(const ets_Float3DMat& matA) const;
  using ebs_Object::operator==;
  bool operator==(const ets_Float3DMat& matA) const;
  bool operator!=(const ets_Float3DMat& matA) const { return !(*this == matA); }

  float det() const;
  // The inverse; a singular matrix gives the zero matrix.
  ets_Float3DMat& invert();
  ets_Float3DMat inverted() const;
  // Scales to determinant +-1; a singular matrix is unchanged.
  ets_Float3DMat& normalize();
  ets_Float3DMat normalized() const;
  // Each column scaled to unit length (a zero column stays zero).
  ets_Float3DMat& normalizeCols();
  ets_Float3DMat normalizedCols() const;
  ets_Float3DMat& setRotationX(float angleA);
  ets_Float3DMat& setRotationY(float angleA);
  ets_Float3DMat& setRotationZ(float angleA);
  // T(azimuth, polar angle): the rotation by the polar angle about the
  // horizontal axis (-sin a, cos a, 0).
  ets_Float3DMat& setRotationXY(float azimuthA, float polarA);
  // The rotation by |r| about r (right-handed).
  ets_Float3DMat& setRotation(const ets_Float3DVec& axisAngleA);
  // Z(z) Y(y) X(x).
  ets_Float3DMat& setRotationFromEuler(const ets_Float3DVec& anglesA);
  void getEulerFromRotation(ets_Float3DVec& anglesA) const;
  // Raises ert_Error for a matrix whose trace no rotation has.
  void getAxisAngleFromRotation(ets_Float3DVec& axisA, float& angleA) const;

  float a11E;
  float a12E;
  float a13E;
  float a21E;
  float a22E;
  float a23E;
  float a31E;
  float a32E;
  float a33E;
};

ets_Float3DMat ets_invert(const ets_Float3DMat& matA);
ets_Float3DMat ets_normalize(const ets_Float3DMat& matA);

// The polar angle of the image of the z axis, its azimuth (0 below a polar
// angle of 0.001), the in-plane angle left after the tilt is removed, and
// the lengths of the first two columns after that; the two-matrix forms
// measure the rotation from mat2A to mat1A (mat1A mat2A^-1).
float ets_zTheta(const ets_Float3DMat& matA);
float ets_zPhi(const ets_Float3DMat& matA);
float ets_zAngle(const ets_Float3DMat& matA);
float ets_scaleX(const ets_Float3DMat& matA);
float ets_scaleY(const ets_Float3DMat& matA);
float ets_zTheta(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A);
float ets_zPhi(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A);
float ets_zAngle(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A);
float ets_scaleX(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A);
float ets_scaleY(const ets_Float3DMat& mat1A, const ets_Float3DMat& mat2A);
// The angles (x, y, z) with matA = Z(z) Y(y) X(x).
ets_Float3DVec ets_eulerAngles(ets_Float3DMat matA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_MAT_H_
