// ets_CompactMat (class id 0x1027): a matrix whose rows are compact vectors,
// each a run of values starting at a column of its own (the banded layout of
// ets_SparseMat), and ets_CompactAlt (0x1028): the affine map x -> M x + t
// with such a matrix M and a float offset t. Their map is the inner loop of
// the compact feature-space maps: one packed dot product per row.
//
// Every run lies inside the width: the matrix is built only from float and
// sparse matrices, and a record whose row or start arrays disagree with
// width and height, holds a row that is not an ets_CompactVec or runs past
// the width is a read error.
//
// Records (version 1.00, the number only): ets_CompactMat text
// "width =    ", "height =   ", "vec arr =  " (an ebs_ObjectArr of the rows)
// and "offs arr = " (an ebs_IntArr of the start columns), one a line; binary
// int32 width and height and the two records. ets_CompactAlt text "mat = "
// and "vec = " with the matrix's and the offset's records; binary the two.
#ifndef VISION_ZENDRIK_LEGACY_ETS_COMPACT_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_COMPACT_MAT_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/TmplAlt.h"

class ets_FloatMat;
class ets_FloatAlt;
class ets_SparseMat;
class ets_SparseAlt;

class ets_CompactMat : public ets_VectorMap {
 public:
  ets_CompactMat() : widthE(0), heightE(0) {}
  ets_CompactMat(const ets_CompactMat& matA);
  explicit ets_CompactMat(const ebs_Object& objectA);
  ets_CompactMat(const ets_FloatMat& matA, int32 bitsA);
  ets_CompactMat(const ets_SparseMat& matA, int32 bitsA);
  ~ets_CompactMat() override {}

  // Accepts ets_CompactMat only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  // Copies the rows deeply.
  virtual ets_CompactMat& operator=(const ets_CompactMat& matA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the rows and start columns; the matrix becomes 0 x 0.
  void free() override;

  // Quantises every row with bitsA bits: of a float matrix whole (its rows
  // must all have the first row's size), of a sparse matrix its runs with
  // their start columns. A failure (bits, values that are not finite)
  // raises ert_Error and leaves the matrix unchanged.
  void create(const ets_FloatMat& matA, int32 bitsA);
  void create(const ets_SparseMat& matA, int32 bitsA);
  // The expanded matrix.
  void exportIt(ets_SparseMat& matA) const;
  void exportIt(ets_FloatMat& matA) const;

  using ets_VectorMap::map;
  // inA must have width elements.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  // Every row's factor times factorA; the packed integers stay.
  ets_CompactMat& operator*=(float factorA);

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  // Row indexA and its start column (ert_RangeError outside the matrix).
  const ets_CompactVec& row(int32 indexA) const;
  int32 startOf(int32 indexA) const;

 private:
  // Makes the rows rowsA (taken over, rowsA is left with the old ones).
  void take(int32 widthA, ebs_ObjectArr& rowsA, const ebs_IntArr& startsA);
  const ets_CompactVec& rowVec(int32 indexA) const;

  int32 widthE;
  int32 heightE;
  ebs_ObjectArr vecArrE;
  ebs_IntArr offsArrE;
};

class ets_CompactAlt : public ets_TmplAlt<ets_CompactMat> {
 public:
  ets_CompactAlt() {}
  ets_CompactAlt(const ets_CompactAlt& altA) : ert_RefCounter(), ets_TmplAlt(altA) {}
  explicit ets_CompactAlt(const ebs_Object& objectA);
  ets_CompactAlt(const ets_FloatAlt& altA, int32 bitsA);
  ets_CompactAlt(const ets_SparseAlt& altA, int32 bitsA);
  ~ets_CompactAlt() override {}

  // Accepts ets_CompactAlt only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_TmplAlt::operator=;
  virtual ets_CompactAlt& operator=(const ets_CompactAlt& altA);
  const ebs_ClassId& pid() const override;

  // The matrix quantised with bitsA bits, the offset copied as floats.
  void create(const ets_FloatAlt& altA, int32 bitsA);
  void create(const ets_SparseAlt& altA, int32 bitsA);
  // The offset and the expanded matrix.
  void exportIt(ets_FloatAlt& altA) const;
  // The offset vecA and the matrix of altA.
  ets_CompactAlt& init(const ets_FloatVec& vecA, const ets_CompactAlt& altA);
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_COMPACT_MAT_H_
