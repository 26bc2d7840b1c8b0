// ets_DoubleMat (class id 0x1030): the double-precision twin of the dynamic
// float matrix, an array of double row vectors, with the same dense linear
// algebra in double (cyclic Jacobi eigen-decomposition, Gauss-Jordan inverse
// and solver with full pivoting). Unlike its float twin it is no vector map.
//
// The height is the number of rows, the width the size of the first row;
// constructors and size() take (width, height), subMat (rows, columns, first
// row, first column). Entries created by size() are not initialised.
//
// The record is that of ets_DoubleVecArr under this class's header (the
// version key stays "ets_DoubleVecArr version = "); read() also takes the
// bare form "size = N ( rows )" without header and version. A matrix record
// whose rows differ in size is a read error.
//
// Singularity is no exception: inverse, invert and solve report it through
// their optional success flag.
#ifndef VISION_ZENDRIK_LEGACY_ETS_DOUBLE_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_DOUBLE_MAT_H_

#include "vision/zendrik_legacy/ets/DoubleVecArr.h"

class ets_DoubleMat : public ets_DoubleVecArr {
 public:
  ets_DoubleMat() {}
  ets_DoubleMat(int32 widthA, int32 heightA) { size(widthA, heightA); }
  ets_DoubleMat(const ets_DoubleMat& matA) : ert_RefCounter(), ets_DoubleVecArr(matA) {}
  explicit ets_DoubleMat(const ebs_Object& objectA);
  ~ets_DoubleMat() override {}

  using ert_TmplArr<ets_DoubleVec>::size;
  // heightA rows of widthA entries (contents not kept).
  void size(int32 widthA, int32 heightA);
  int32 width() const { return size() > 0 ? (*this)[0].size() : 0; }
  int32 height() const { return size(); }

  ets_DoubleMat& operator=(const ets_DoubleMat& matA);
  // Accepts ets_DoubleMat and the classes derived from it only (an
  // ets_FloatMat is refused).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  ets_DoubleMat& init(double valueA);
  ets_DoubleMat& identity(int32 sizeA);
  ets_DoubleMat& diagonal(const ets_DoubleVec& diagonalA);

  ets_DoubleMat operator*(double factorA) const;
  ets_DoubleMat& operator*=(double factorA);
  // Row by row with the size rule of ets_DoubleVec; an operand with fewer
  // rows, or a row the rule refuses, raises an error and changes nothing.
  ets_DoubleMat& operator+=(const ets_DoubleMat& matA);
  ets_DoubleMat& operator-=(const ets_DoubleMat& matA);
  ets_DoubleMat operator+(const ets_DoubleMat& matA) const;
  ets_DoubleMat operator-(const ets_DoubleMat& matA) const;
  // One element per row: the row's double dot product with the vector's
  // first elements; a vector shorter than a row raises ert_RangeError.
  ets_DoubleVec operator*(const ets_DoubleVec& vecA) const;
  // The product; the width must equal matA's height.
  ets_DoubleMat operator*(const ets_DoubleMat& matA) const;
  ets_DoubleMat transposed() const;

  // Column indexA as a vector, or set from colA (of the height's size).
  ets_DoubleVec column(int32 indexA) const;
  void column(int32 indexA, const ebs_DoubleArr& colA);
  // The block of rowsA x colsA entries from (firstRowA, firstColA); every
  // argument is clamped into the matrix.
  ets_DoubleMat subMat(int32 rowsA, int32 colsA, int32 firstRowA, int32 firstColA) const;
  // Row i becomes the old row order[i] (column i the old column order[i]);
  // rows and columns beyond the order keep their values. An order entry
  // outside the matrix raises ert_RangeError and changes nothing.
  ets_DoubleMat& reorderRows(const ebs_IntArr& orderA);
  ets_DoubleMat& reorderCols(const ebs_IntArr& orderA);

  using ets_DoubleVecArr::operator==;
  // Equal heights and rows equal within the tolerance (compared last first).
  bool operator==(const ets_DoubleMat& matA) const;
  // Square and every pair of entries that are not near zero equal within
  // the tolerance.
  bool isSymmetric() const;
  // Mirrors the lower triangle onto the upper one.
  ets_DoubleMat& copyLowerTriangle();
  // The sum of |entry| above the diagonal, row by row.
  double sumOfUpperTriangle() const;
  // Whether 100 |bA| + aA equals |aA| in double.
  static bool neglectable(double aA, double bA);

  // Eigenvalues (unsorted) and unit eigenvectors (columns of eigenVecMatA)
  // of a symmetric matrix by cyclic Jacobi rotations; the matrix itself is
  // returned symmetrised from its lower triangle. Not converging in 30
  // sweeps is a warning.
  void extractOrthonormalEigenspace(ets_DoubleMat& eigenVecMatA, ebs_DoubleArr& eigenValueArrA);
  // The inverse by Gauss-Jordan elimination with full pivoting; on a
  // singular matrix *successPtrA becomes false and the result is meaningless.
  ets_DoubleMat inverse(bool* successPtrA = nullptr) const;
  // Replaces the matrix by its inverse; a singular matrix stays unchanged.
  ets_DoubleMat& invert(bool* successPtrA = nullptr);
  // The solution x of M x = vecA by the same elimination.
  ets_DoubleVec solve(const ets_DoubleVec& vecA, bool* successPtrA = nullptr) const;
};

ets_DoubleMat operator-(const ets_DoubleMat& matA);
ets_DoubleMat operator*(double factorA, const ets_DoubleMat& matA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_DOUBLE_MAT_H_
