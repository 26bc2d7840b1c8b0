// ets_SparseMat (class id 0x1024): a float matrix whose rows are zero outside
// one contiguous run, and ets_SparseAlt (0x1025): the affine map x -> M x + t
// with such a matrix M and a dense offset t. Both are vector maps; the
// feature-space maps build diagonal and identity ones, and the quantised
// matrices of CompactMat.h are built from them.
//
// Each row keeps the values from its first to its last significant column
// (a value v_k is insignificant when |v_k e| < 1e-5, e = sqrt(n) / |v|
// scaling the row to a root mean square of 1) and the column at which the
// run starts; a row without significant values keeps none and starts at the
// width. Every run lies inside the width: the setters keep it so, and a
// record whose row or start arrays disagree with width and height, or whose
// run passes the width, is a read error. Row, column and element indexes
// are checked (ert_RangeError).
//
// Records (version 1.00, the number only): ets_SparseMat text "width =    ",
// "height =   ", "vec arr =  " (an ets_FloatVecArr record) and "offs arr = "
// (an ebs_IntArr record), one a line; binary int32 width and height and the
// two records. ets_SparseAlt text "mat = " and "vec = " with the matrix's and
// the offset's records; binary the two records.
#ifndef VISION_ZENDRIK_LEGACY_ETS_SPARSE_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_SPARSE_MAT_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"
#include "vision/zendrik_legacy/ets/TmplAlt.h"

class ets_FloatMat;
class ets_FloatAlt;

class ets_SparseMat : public ets_VectorMap {
 public:
  ets_SparseMat() : widthE(0), heightE(0) {}
  ets_SparseMat(const ets_SparseMat& matA);
  explicit ets_SparseMat(const ebs_Object& objectA);
  ~ets_SparseMat() override {}

  // Accepts ets_SparseMat, and ets_FloatMat through import.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  virtual ets_SparseMat& operator=(const ets_SparseMat& matA);
  using ets_VectorMap::operator==;
  // Equal sizes, start columns and runs (the runs within the tolerance).
  bool operator==(const ets_SparseMat& matA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases both arrays; the matrix becomes 0 x 0.
  void free() override;

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  // heightA empty rows starting at column 0; negative sizes raise
  // ert_RangeError.
  void size(int32 widthA, int32 heightA);

  // Stores the significant run of a dense row of width values.
  void row(int32 indexA, const ets_FloatVec& vecA);
  // Stores valuesA as the run of row indexA from column startA, as it is;
  // a run outside the width raises ert_RangeError.
  void run(int32 indexA, int32 startA, const ets_FloatVec& valuesA);
  // The dense row (width values), column (height values) and entry.
  ets_FloatVec row(int32 indexA) const;
  ets_FloatVec col(int32 indexA) const;
  float element(int32 rowA, int32 colA) const;
  // The stored run of a row and its start column.
  const ets_FloatVec& runOf(int32 indexA) const;
  int32 startOf(int32 indexA) const;

  // Sizes to the dense matrix (width of its first row) and stores its rows.
  void import(const ets_FloatMat& matA);
  void exportIt(ets_FloatMat& matA) const;
  ets_SparseMat& identity(int32 sizeA);
  // The n x n matrix with vecA on its diagonal (zeros stored as values).
  ets_SparseMat& diagonal(const ets_FloatVec& vecA);

  // Row by row, each sum stored again under the significance rule.
  ets_SparseMat& operator+=(const ets_SparseMat& matA);
  ets_SparseMat& operator-=(const ets_SparseMat& matA);
  // Every stored value times factorA; runs and starts stay.
  ets_SparseMat& operator*=(float factorA);
  ets_SparseMat operator+(const ets_SparseMat& matA) const;
  ets_SparseMat operator-(const ets_SparseMat& matA) const;
  ets_SparseMat operator*(float factorA) const;
  // The product; the width must equal matA's height.
  ets_SparseMat operator*(const ets_SparseMat& matA) const;
  ets_FloatVec operator*(const ets_FloatVec& vecA) const;
  using ets_VectorMap::map;
  // vecA must have width elements.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  ets_SparseMat transposed() const;
  ets_SparseMat& transpose();
  // The block of rowsA x colsA entries from (firstRowA, firstColA); every
  // argument is clamped into the matrix.
  ets_SparseMat subMat(int32 rowsA, int32 colsA, int32 firstRowA, int32 firstColA) const;
  // Inversion through the dense matrix; a singular matrix stays unchanged
  // and clears *successPtrA.
  ets_SparseMat& invert(bool* successPtrA = nullptr);
  ets_SparseMat inverse(bool* successPtrA = nullptr) const;

 private:
  // Raises ert_RangeError unless 0 <= indexA < limitA.
  static void checkIndex(int32 indexA, int32 limitA, const char* functionA);

  int32 widthE;
  int32 heightE;
  ets_FloatVecArr vecArrE;
  ebs_IntArr offsArrE;
};

class ets_SparseAlt : public ets_TmplAlt<ets_SparseMat> {
 public:
  ets_SparseAlt() {}
  ets_SparseAlt(const ets_SparseAlt& altA) : ert_RefCounter(), ets_TmplAlt(altA) {}
  explicit ets_SparseAlt(const ebs_Object& objectA);
  // The offset first, then the matrix.
  ets_SparseAlt(const ets_FloatVec& vecA, const ets_SparseMat& matA) : ets_TmplAlt(vecA, matA) {}
  ~ets_SparseAlt() override {}

  ets_SparseAlt& init(const ets_FloatVec& vecA, const ets_SparseMat& matA);
  // Accepts ets_SparseAlt, and ets_FloatAlt through import.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_TmplAlt::operator=;
  virtual ets_SparseAlt& operator=(const ets_SparseAlt& altA);
  const ebs_ClassId& pid() const override;

  void import(const ets_FloatAlt& altA);
  void exportIt(ets_FloatAlt& altA) const;

  // The inverse map y -> M^-1 (y - t). A singular M stays unchanged (t still
  // becomes -(M t)) and raises a warning.
  ets_SparseAlt& invert();
  ets_SparseAlt& setIdentity(int32 sizeA);
  // The map of the offset's subVec and the matrix's subMat.
  ets_SparseAlt subAlt(int32 rowsA, int32 colsA, int32 firstRowA, int32 firstColA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_SPARSE_MAT_H_
