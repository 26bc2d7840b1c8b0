// ets_FloatMat (class id 0x1011): the dynamic float matrix, an array of row
// vectors, and as a vector map M v; with the dense linear algebra the
// statistics and filter modules build on (cyclic Jacobi eigen-decomposition,
// Gauss-Jordan inverse and solver with full pivoting).
//
// The height is the number of rows, the width the size of the first row;
// constructors and size() take (width, height), subMat (rows, columns, first
// row, first column). Entries created by size() are not initialised.
// Matrix times vector runs one SSE float dot product per row and is the hot
// operation of the feature-space maps and classifiers.
//
// The record is that of ets_FloatVecArr under this class's header (the
// version key stays "ets_FloatVecArr version = "); read() also takes the bare
// form "size = N ( rows )" without header and version. A matrix record whose
// rows differ in size is a read error.
//
// Singularity is no exception: inverse, invert and solve report it through
// their optional success flag.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_MAT_H_

#include "vision/zendrik_legacy/ets/FloatVecArr.h"

class ets_FloatMat : public ets_FloatVecArr {
 public:
  ets_FloatMat() {}
  ets_FloatMat(int32 widthA, int32 heightA) { size(widthA, heightA); }
  ets_FloatMat(const ets_FloatMat& matA) : ert_RefCounter(), ets_FloatVecArr(matA) {}
  explicit ets_FloatMat(const ebs_Object& objectA);
  ~ets_FloatMat() override {}

  using ert_TmplArr<ets_FloatVec>::size;
  // heightA rows of widthA entries (contents not kept).
  void size(int32 widthA, int32 heightA);
  int32 width() const { return size() > 0 ? (*this)[0].size() : 0; }
  int32 height() const { return size(); }

  ets_FloatMat& operator=(const ets_FloatMat& matA);
  // Accepts ets_FloatMat, ets_SparseMat and ets_CompactMat (expanded) and
  // ets_DoubleMat (each entry rounded to float); a plain ets_FloatVecArr is
  // refused.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_FloatVecArr::operator=;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  ets_FloatMat& init(float valueA);
  ets_FloatMat& identity(int32 sizeA);
  ets_FloatMat& diagonal(const ets_FloatVec& diagonalA);

  ets_FloatMat operator*(float factorA) const;
  ets_FloatMat& operator*=(float factorA);
  // Row by row with the size rule of ets_FloatVec; an operand with fewer
  // rows, or a row the rule refuses, raises an error and changes nothing.
  ets_FloatMat& operator+=(const ets_FloatMat& matA);
  ets_FloatMat& operator-=(const ets_FloatMat& matA);
  ets_FloatMat operator+(const ets_FloatMat& matA) const;
  ets_FloatMat operator-(const ets_FloatMat& matA) const;
  // One element per row: the row's dot product with the vector's first
  // elements; a vector shorter than a row raises ert_RangeError.
  ets_FloatVec operator*(const ets_FloatVec& vecA) const;
  // The product; the width must equal matA's height.
  ets_FloatMat operator*(const ets_FloatMat& matA) const;
  ets_FloatMat transposed() const;

  using ets_FloatVecArr::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Column indexA as a vector, or set from colA (of the height's size).
  ets_FloatVec column(int32 indexA) const;
  void column(int32 indexA, const ebs_FloatArr& colA);
  // The block of rowsA x colsA entries from (firstRowA, firstColA); every
  // argument is clamped into the matrix.
  ets_FloatMat subMat(int32 rowsA, int32 colsA, int32 firstRowA, int32 firstColA) const;
  // Row i becomes the old row order[i] (column i the old column order[i]);
  // rows and columns beyond the order keep their values. An order entry
  // outside the matrix raises ert_RangeError and changes nothing.
  ets_FloatMat& reorderRows(const ebs_IntArr& orderA);
  ets_FloatMat& reorderCols(const ebs_IntArr& orderA);

  using ets_FloatVecArr::operator==;
  // Equal heights and rows equal within the tolerance (compared last first).
  bool operator==(const ets_FloatMat& matA) const;
  // Square and every pair of entries that are not near zero equal within
  // the tolerance.
  bool isSymmetric() const;
  // Mirrors the lower triangle onto the upper one.
  ets_FloatMat& copyLowerTriangle();
  // The float sum of |entry| above the diagonal, row by row.
  float sumOfUpperTriangle() const;
  // Whether 100 |bA| + aA equals |aA| in float.
  static bool neglectable(float aA, float bA);

  // Eigenvalues (unsorted) and unit eigenvectors (columns of eigenVecMatA)
  // of a symmetric matrix by cyclic Jacobi rotations; the matrix itself is
  // returned symmetrised from its lower triangle. Not converging in 30
  // sweeps is a warning.
  void extractOrthonormalEigenspace(ets_FloatMat& eigenVecMatA, ebs_FloatArr& eigenValueArrA);
  // The inverse by Gauss-Jordan elimination with full pivoting; on a
  // singular matrix *successPtrA becomes false and the result is meaningless.
  ets_FloatMat inverse(bool* successPtrA = nullptr) const;
  // Replaces the matrix by its inverse; a singular matrix stays unchanged.
  ets_FloatMat& invert(bool* successPtrA = nullptr);
  // The solution x of M x = vecA by the same elimination.
  ets_FloatVec solve(const ets_FloatVec& vecA, bool* successPtrA = nullptr) const;
};

ets_FloatMat operator-(const ets_FloatMat& matA);
ets_FloatMat operator*(float factorA, const ets_FloatMat& matA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_MAT_H_
