// ets_ComplexMat (class row 0x1003, not creatable): a complex matrix held by
// value as rows of ets_ComplexVec, with products, transpose and an inverse by
// Gauss-Jordan elimination with full pivoting.
//
// The height is the number of rows, the width the length of the first row;
// the constructor and size() take (width, height). Operations on operands
// whose shapes do not fit, or on rows of different lengths, raise
// ert_RangeError before anything changes; the product of matrices whose
// inner dimensions differ raises the dimension error (ert_Error). A singular
// matrix is no error: inverse and invert report it through their flag.
//
// Record (no class header, no version): text "size = h (", a line feed, the
// rows as complete ets_ComplexVec records separated by "," and a line feed,
// then " )"; binary the int32 height and the rows' records. A record whose
// rows differ in length is a read error.
#ifndef VISION_ZENDRIK_LEGACY_ETS_COMPLEX_MAT_H_
#define VISION_ZENDRIK_LEGACY_ETS_COMPLEX_MAT_H_

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/ComplexVec.h"

class ets_ComplexMat : public ert_TmplArr<ets_ComplexVec> {
 public:
  ets_ComplexMat() {}
  ets_ComplexMat(int32 widthA, int32 heightA) { size(widthA, heightA); }
  ets_ComplexMat(const ets_ComplexMat& matA) : ert_TmplArr<ets_ComplexVec>(matA) {}
  ~ets_ComplexMat() override {}

  ets_ComplexMat& operator=(const ets_ComplexMat& matA);

  using ert_TmplArr<ets_ComplexVec>::size;
  // heightA rows of widthA elements (contents not kept).
  void size(int32 widthA, int32 heightA);
  int32 width() const { return size() > 0 ? (*this)[0].size() : 0; }
  int32 height() const { return size(); }

  ets_ComplexMat& operator+=(const ets_ComplexMat& matA);
  ets_ComplexMat& operator-=(const ets_ComplexMat& matA);
  ets_ComplexMat& operator*=(const ebs_Complex& factorA);
  ets_ComplexMat operator+(const ets_ComplexMat& matA) const;
  ets_ComplexMat operator-(const ets_ComplexMat& matA) const;
  ets_ComplexMat operator*(const ebs_Complex& factorA) const;
  // One element per row: the row's dot product with vecA.
  ets_ComplexVec operator*(const ets_ComplexVec& vecA) const;
  // The product; the width must equal matA's height.
  ets_ComplexMat operator*(const ets_ComplexMat& matA) const;
  // Equal heights and rows equal within the tolerance of ebs_ComplexArr.
  bool operator==(const ets_ComplexMat& matA) const;

  // Column indexA (below the width) as a vector.
  ets_ComplexVec column(int32 indexA) const;
  ets_ComplexMat transposed() const;
  ets_ComplexMat& init(const ebs_Complex& valueA);
  ets_ComplexMat& identity(int32 sizeA);

  // The inverse of a square matrix; on a singular one *successPtrA becomes
  // false and the partly reduced result is returned.
  ets_ComplexMat inverse(bool* successPtrA = nullptr) const;
  // Replaces the matrix by its inverse; a singular matrix stays unchanged.
  ets_ComplexMat& invert(bool* successPtrA = nullptr);

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  // The record into a file stream of ioTypeA, or from a file of any type.
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);
};

ets_ComplexMat operator-(const ets_ComplexMat& matA);
ets_ComplexMat operator*(const ebs_Complex& factorA, const ets_ComplexMat& matA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_COMPLEX_MAT_H_
