// ets_FloatAlt (class id 0x101B): the dynamic affine map x -> M x + t with
// an ets_FloatMat M and an ets_FloatVec t.
//
// Record after the class header: the version "1.00" alone on its line
// (binary int32 100), then text "mat = " and M's complete record, a line
// feed, "vec = " and t's complete record, a line feed; binary the two
// records. M may also be read in the bare matrix form.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_ALT_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_ALT_H_

#include "vision/zendrik_legacy/ets/FloatMat.h"

class ets_FloatAlt : public ets_VectorMap {
 public:
  ets_FloatAlt() {}
  // The offset first, then the matrix.
  ets_FloatAlt(const ets_FloatVec& vecA, const ets_FloatMat& matA);
  ets_FloatAlt(const ets_FloatAlt& altA);
  explicit ets_FloatAlt(const ebs_Object& objectA);
  ~ets_FloatAlt() override {}
  void rawInit() {}

  ets_FloatAlt& init(const ets_FloatVec& vecA, const ets_FloatMat& matA);
  virtual ets_FloatAlt& operator=(const ets_FloatAlt& altA);
  // Accepts ets_FloatAlt, and ets_SparseAlt and ets_CompactAlt (expanded).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_VectorMap::operator=;
  // An ets_FloatAlt with an equal matrix and offset.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // t + M x under the size rule of ets_FloatVec (an empty t gives M x).
  ets_FloatVec operator*(const ets_FloatVec& vecA) const;
  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // M becomes its inverse and t becomes -(M t). A singular M stays
  // unchanged (t still becomes -(M t)); *successPtrA, when given, tells.
  ets_FloatAlt& invert(bool* successPtrA = nullptr);
  // The identity of dimension sizeA.
  ets_FloatAlt& setIdentity(int32 sizeA);
  // The map of the offset's subVec and the matrix's subMat.
  ets_FloatAlt subAlt(int32 rowsA, int32 colsA, int32 firstRowA, int32 firstColA) const;

  ets_FloatMat matE;
  ets_FloatVec vecE;
};

// x -> altA(matA x).
ets_FloatAlt operator*(const ets_FloatAlt& altA, const ets_FloatMat& matA);
// x -> matA altA(x).
ets_FloatAlt operator*(const ets_FloatMat& matA, const ets_FloatAlt& altA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_ALT_H_
