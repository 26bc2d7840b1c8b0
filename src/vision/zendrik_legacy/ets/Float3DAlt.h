// ets_Float3DAlt (class id 0x1020): the 3D affine transform p -> M p + t,
// with which 3D graphs, meshes and poses are moved; xy() reduces it to the
// 2D transform of image warps.
//
// A default transform is zero (not the identity). Equal transforms have
// translations and matrices equal within the tolerance. Record after the
// class header (no version): text "mat = " and the matrix's record, a line
// feed, "vec = " and the translation, a line feed (the reader also takes the
// short form "center = ( x, y, z ) scale = s" of a scaling); binary the
// matrix's record and three floats.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_ALT_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_ALT_H_

#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"

class ets_Float3DAlt : public ets_VectorMap3D {
 public:
  ets_Float3DAlt() {}
  ets_Float3DAlt(const ets_Float3DAlt& altA);
  // Translation first, then the matrix.
  ets_Float3DAlt(const ets_Float3DVec& vecA, const ets_Float3DMat& matA) : matE(matA), vecE(vecA) {}
  ets_Float3DAlt(const ets_Float2DAlt& altA) { *this = altA; }
  explicit ets_Float3DAlt(const ebs_Object& objectA);
  ~ets_Float3DAlt() override {}

  ets_Float3DAlt& init(const ets_Float3DVec& vecA, const ets_Float3DMat& matA);
  ets_Float3DAlt& operator=(const ets_Float3DAlt& altA);
  // The 2D transform in the x-y plane: M = (a11, a12, 0; a21, a22, 0;
  // 0, 0, 1), t = (tx, ty, 0).
  ets_Float3DAlt& operator=(const ets_Float2DAlt& altA);
  // Accepts ets_Float3DAlt and ets_Float2DAlt.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The x-y part; xy(altA) overwrites it and keeps the rest.
  ets_Float2DAlt xy() const;
  ets_Float3DAlt& xy(const ets_Float2DAlt& altA);

  using ets_VectorMap3D::map;
  // ((a11 x + tx) + a12 y) + a13 z per row.
  ets_Float3DVec operator*(const ets_Float3DVec& vecA) const override;
  // M p first, then + t; may differ from operator* in the last bit.
  const ets_VectorMap3D& map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const override;
  // The transform that applies altA first and then this one.
  ets_Float3DAlt operator*(const ets_Float3DAlt& altA) const;
  ets_Float3DAlt& operator*=(const ets_Float3DAlt& altA);

  // The inverse; a singular matrix gives the zero matrix and t = -0.
  ets_Float3DAlt& invert();
  ets_Float3DAlt inverted() const;
  ets_Float3DAlt& setIdentity();
  // Setters about a centre: M as named, t = centre - M centre.
  ets_Float3DAlt& setScale(float scaleA, const ets_Float3DVec& centreA);
  ets_Float3DAlt& setRotationXY(float azimuthA, float polarA, const ets_Float3DVec& centreA);
  ets_Float3DAlt& setRotation(const ets_Float3DVec& axisAngleA, const ets_Float3DVec& centreA);
  ets_Float3DAlt& setRigid(float scaleA, float azimuthA, float polarA,
                           const ets_Float3DVec& centreA);
  // The rotation alone; the translation is kept.
  ets_Float3DAlt& setRotation(const ets_Float3DVec& axisAngleA);

  ets_Float3DMat matE;
  ets_Float3DVec vecE;

 private:
  void centreOn(const ets_Float3DVec& centreA);
};

// The linear map matA applied after altA.
ets_Float3DAlt operator*(const ets_Float3DMat& matA, const ets_Float3DAlt& altA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_ALT_H_
