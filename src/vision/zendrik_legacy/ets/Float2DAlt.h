// ets_Float2DAlt (class id 0x101F): the 2D affine transform p -> M p + t.
//
// A default transform has a zero matrix and translation (every point maps
// to the origin); callers set the identity. Two transforms are equal when
// their matrices are exactly equal and their translations agree within the
// vector tolerance. Record after the class header (no version): text
// "mat = " and the matrix's record (with its header), a line feed,
// "vec = " and the translation, a line feed; binary the matrix's record and
// the translation's two floats.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_ALT_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_ALT_H_

#include "vision/zendrik_legacy/ets/Float2DMat.h"

class ets_Float3DAlt;

class ets_Float2DAlt : public ets_VectorMap2D {
 public:
  ets_Float2DAlt() {}
  ets_Float2DAlt(const ets_Float2DAlt& altA);
  // Translation first, then the matrix.
  ets_Float2DAlt(const ets_Float2DVec& vecA, const ets_Float2DMat& matA) : matE(matA), vecE(vecA) {}
  // The x-y part of the 3D transform.
  ets_Float2DAlt(const ets_Float3DAlt& altA);
  explicit ets_Float2DAlt(const ebs_Object& objectA);
  ~ets_Float2DAlt() override {}

  ets_Float2DAlt& init(const ets_Float2DVec& vecA, const ets_Float2DMat& matA);
  ets_Float2DAlt& operator=(const ets_Float2DAlt& altA);
  ets_Float2DAlt& operator=(const ets_Float3DAlt& altA);
  // Accepts ets_Float2DAlt, and ets_Float3DAlt by its x-y part.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA) override;
  // Same class, equal matrix, translation within the tolerance.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap2D::map;
  // (a11 x + tx) + a12 y, (a21 x + ty) + a22 y.
  ets_Float2DVec operator*(const ets_Float2DVec& vecA) const override;
  // M p first, then + t; may differ from operator* in the last bit.
  const ets_VectorMap2D& map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override;
  // The transform that applies altA first and then this one.
  ets_Float2DAlt operator*(const ets_Float2DAlt& altA) const;

  // The inverse; a singular matrix gives the zero matrix and a translation
  // of negative zeros.
  ets_Float2DAlt& invert();
  ets_Float2DAlt inverted() const;
  ets_Float2DAlt& setIdentity();
  // Rotation by angleA, uniform scaling by scaleA, or both, about centreA.
  ets_Float2DAlt& setRotation(float angleA, const ets_Float2DVec& centreA);
  ets_Float2DAlt& setScale(float scaleA, const ets_Float2DVec& centreA);
  ets_Float2DAlt& setRigid(float scaleA, float angleA, const ets_Float2DVec& centreA);

  ets_Float2DMat matE;
  ets_Float2DVec vecE;

 private:
  // t = centre - M centre.
  void centreOn(const ets_Float2DVec& centreA);
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_ALT_H_
