// ets_Float2DMat (class id 0x100A): the 2x2 float matrix, a 2D vector map
// (x, y) -> (a11 x + a12 y, a21 x + a22 y).
//
// A default matrix is zero, not the identity. Matrices compare exactly.
// Record after the class header (no version): text
// "( ( a11, a12 ), ( a21, a22 ) )", binary the four raw floats.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_MAT_H_

#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class ets_Float2DMat : public ets_VectorMap2D {
 public:
  ets_Float2DMat() : a11E(0), a12E(0), a21E(0), a22E(0) {}
  ets_Float2DMat(float a11A, float a12A, float a21A, float a22A)
      : a11E(a11A), a12E(a12A), a21E(a21A), a22E(a22A) {}
  ets_Float2DMat(const ets_Float2DMat& matA);
  explicit ets_Float2DMat(const ebs_Object& objectA);
  ~ets_Float2DMat() override {}

  ets_Float2DMat& operator=(const ets_Float2DMat& matA);
  // Accepts ets_Float2DMat (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap2D::map;
  ets_Float2DVec operator*(const ets_Float2DVec& vecA) const override;
  const ets_VectorMap2D& map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override;

  ets_Float2DMat operator+(const ets_Float2DMat& matA) const;
  ets_Float2DMat operator-(const ets_Float2DMat& matA) const;
  ets_Float2DMat& operator+=(const ets_Float2DMat& matA);
  ets_Float2DMat& operator-=(const ets_Float2DMat& matA);
  ets_Float2DMat& operator*=(float factorA);
  // The product this * matA.
  ets_Float2DMat operator*(const ets_Float2DMat& matA) const;
  using ebs_Object::operator==;
  // Exact equality of the four entries.
  bool operator==(const ets_Float2DMat& matA) const;

  float det() const;
  // The inverse; a singular matrix (determinant exactly 0) gives the zero
  // matrix.
  ets_Float2DMat& invert();
  ets_Float2DMat inverted() const;
  // Scales the matrix to determinant +1 or -1; a singular one is unchanged.
  ets_Float2DMat& normalize();
  // The rotation by angleA radians (single-precision sine and cosine).
  ets_Float2DMat& setRotation(float angleA);
  // The direction angle of the first column; the rotation angle of a
  // rotation matrix.
  float angle() const;
  // The two singular values, larger first (the eigenvalues of a symmetric
  // positive semi-definite matrix).
  ets_Float2DVec eigenValues() const;

  float a11E;
  float a12E;
  float a21E;
  float a22E;
};

ets_Float2DMat invert(const ets_Float2DMat& matA);
ets_Float2DMat normalize(const ets_Float2DMat& matA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_MAT_H_
