/*
 * Complex matrices kept as an array of ets_ComplexVec rows, whose width is the length of row 0,
 * with sums, scaling, products, transpose, identity, inversion and record I/O. Only row 0 sets the
 * width, so operations that index across rows first run checkComplexRows to make every row match,
 * and binary operations also check shapes before any row is touched. Row arithmetic is left to the
 * ets_ComplexVec operators, and the non-mutating forms build a new matrix or scale a copy.
 * Inversion hands an identity matrix to ets_gaussJordan, and invert keeps the result only when
 * that succeeds; read repeats the row check after parsing.
 */
#include "vision/zendrik_legacy/ets/ComplexMat.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"
#include "vision/zendrik_legacy/ets/VecArrTemplates.h"

namespace {

// Zero and one, used by identity to clear the matrix and set its diagonal.
const ebs_Complex kComplexZero(0.0f, 0.0f);
const ebs_Complex kComplexOne(1.0f, 0.0f);

// Starts at row 1 because width() is row 0's length, so an empty or one-row matrix always passes.
// Throws ert_RangeError naming functionA and the first row that differs.
void checkComplexRows(const ets_ComplexMat& matA, const char* functionA) {
  for (int32 i = 1; i < matA.height(); ++i) {
    if (matA[i].size() != matA.width()) {
      throw ert_RangeError("%s: row %i has %i elements, row 0 has %i: sizes do not fit", functionA,
                           i, matA[i].size(), matA.width());
    }
  }
}

// The row checks come first so that width() below stands for every row. For a 2 x 3 matrix and a 3
// x 4 operand the message reads "the operand is 3 x 4, the matrix 2 x 3".
void checkSameShape(const ets_ComplexMat& ownA, const ets_ComplexMat& operandA,
                    const char* functionA) {
  checkComplexRows(ownA, functionA);
  checkComplexRows(operandA, functionA);
  if (operandA.height() != ownA.height() || operandA.width() != ownA.width()) {
    throw ert_RangeError("%s: the operand is %i x %i, the matrix %i x %i: sizes do not fit",
                         functionA, operandA.height(), operandA.width(), ownA.height(),
                         ownA.width());
  }
}

// A new matrix whose row i is leftA's row i plus (minus) rightA's.
ets_ComplexMat complexSum(const ets_ComplexMat& leftA, const ets_ComplexMat& rightA, bool subtractA,
                          const char* functionA) {
  checkSameShape(leftA, rightA, functionA);
  ets_ComplexMat result;
  // Only the outer array is sized here; each row is then replaced by a whole new vector from the
  // ets_ComplexVec sum or difference.
  result.ert_TmplArr<ets_ComplexVec>::size(leftA.height(), false);
  for (int32 i = 0; i < leftA.height(); ++i) {
    result[i] = subtractA ? leftA[i] - rightA[i] : leftA[i] + rightA[i];
  }
  return result;
}

}  // namespace

ets_ComplexMat& ets_ComplexMat::operator=(const ets_ComplexMat& matA) {
  ert_TmplArr<ets_ComplexVec>::operator=(matA);
  return *this;
}

void ets_ComplexMat::size(int32 widthA, int32 heightA) { ets_sizeMat(*this, widthA, heightA); }

// The shape check runs before the loop. The row operator would also catch a mismatch, but only
// after the earlier rows had already been added.
ets_ComplexMat& ets_ComplexMat::operator+=(const ets_ComplexMat& matA) {
  checkSameShape(*this, matA,
                 "ets_ComplexMat& ets_ComplexMat::operator+=( const ets_ComplexMat& complexMatA )");
  for (int32 i = 0; i < height(); ++i) (*this)[i] += matA[i];
  return *this;
}

ets_ComplexMat& ets_ComplexMat::operator-=(const ets_ComplexMat& matA) {
  checkSameShape(*this, matA,
                 "ets_ComplexMat& ets_ComplexMat::operator-=( const ets_ComplexMat& complexMatA )");
  for (int32 i = 0; i < height(); ++i) (*this)[i] -= matA[i];
  return *this;
}

// There is no shape check, since scaling works row by row and never compares lengths.
ets_ComplexMat& ets_ComplexMat::operator*=(const ebs_Complex& factorA) {
  for (int32 i = 0; i < height(); ++i) (*this)[i] *= factorA;
  return *this;
}

ets_ComplexMat ets_ComplexMat::operator+(const ets_ComplexMat& matA) const {
  return complexSum(
      *this, matA, false,
      "ets_ComplexMat ets_ComplexMat::operator+( const ets_ComplexMat& complexMatA ) const");
}

ets_ComplexMat ets_ComplexMat::operator-(const ets_ComplexMat& matA) const {
  return complexSum(
      *this, matA, true,
      "ets_ComplexMat ets_ComplexMat::operator-( const ets_ComplexMat& complexMatA ) const");
}

// A copy is scaled in place, so this matrix is left as it is.
ets_ComplexMat ets_ComplexMat::operator*(const ebs_Complex& factorA) const {
  ets_ComplexMat result(*this);
  return result *= factorA;
}

ets_ComplexVec ets_ComplexMat::operator*(const ets_ComplexVec& vecA) const {
  const char* function =
      "ets_ComplexVec ets_ComplexMat::operator*( const ets_ComplexVec& complexVecA ) const";
  checkComplexRows(*this, function);
  // The height guard lets an empty matrix, whose width is 0, take a vector of any size and give an
  // empty result.
  if (height() > 0 && width() != vecA.size()) {
    throw ert_RangeError("%s: the matrix has %i columns, the vector %i elements: sizes do not fit",
                         function, width(), vecA.size());
  }
  ets_ComplexVec result(height());
  // Each element is the row's dot product with vecA, without conjugation.
  for (int32 i = 0; i < height(); ++i) result[i] = (*this)[i] * vecA;
  return result;
}

ets_ComplexMat ets_ComplexMat::operator*(const ets_ComplexMat& matA) const {
  const char* function =
      "ets_ComplexMat ets_ComplexMat::operator*( const ets_ComplexMat& complexMatA ) const";
  // Two empty matrices pass, and an empty one times a non-empty one fails. Otherwise the width
  // must equal matA's height, so 2 x 3 times 2 x 3 throws.
  if ((height() == 0 && matA.height() != 0) || (height() > 0 && width() != matA.height())) {
    throw ert_Error(
        "%s: matrix multiplication is not possible due to wrong matrix dimensions: "
        "this matrix is %d x %d, given matrix is %d x %d",
        function, height(), width(), matA.height(), matA.width());
  }
  checkComplexRows(*this, function);
  checkComplexRows(matA, function);
  ets_ComplexMat result;
  // Empty times empty gives an empty matrix.
  if (height() == 0) return result;
  // The result has height() rows of matA.width() elements each.
  result.size(matA.width(), height());
  for (int32 j = 0; j < matA.width(); ++j) {
    // Each column of matA is gathered once and reused for every row. For a 2 x 3 matrix of (1 + i)
    // times a 3 x 4 matrix of i, every entry is 3 (1 + i) i = -3 + 3i.
    ets_ComplexVec column = matA.column(j);
    for (int32 i = 0; i < height(); ++i) result[i][j] = (*this)[i] * column;
  }
  return result;
}

bool ets_ComplexMat::operator==(const ets_ComplexMat& matA) const {
  return ets_equalMat(*this, matA);
}

ets_ComplexVec ets_ComplexMat::column(int32 indexA) const {
  const char* function = "ets_ComplexVec ets_ComplexMat::column( int32 indexA ) const";
  checkComplexRows(*this, function);
  // Valid indices run from 0 to width() - 1.
  if (indexA < 0 || indexA >= width()) {
    throw ert_RangeError("%s: index '%i' out of range [0, %i]", function, indexA, width());
  }
  ets_ComplexVec result(height());
  for (int32 i = 0; i < height(); ++i) result[i] = (*this)[i][indexA];
  return result;
}

// Row j of the result is column j of this matrix, so an h x w matrix gives a w x h one. An empty
// matrix, or one whose rows are empty, gives an empty result. Each column() call re-runs the row
// check, so a ragged matrix throws here.
ets_ComplexMat ets_ComplexMat::transposed() const {
  ets_ComplexMat result;
  if (height() == 0) return result;
  int32 w = width();
  result.ert_TmplArr<ets_ComplexVec>::size(w, false);
  for (int32 j = 0; j < w; ++j) result[j] = column(j);
  return result;
}

ets_ComplexMat& ets_ComplexMat::init(const ebs_Complex& valueA) {
  int32 w = width();
  for (int32 i = 0; i < height(); ++i) {
    // Each row is filled only up to the smaller of its own length and row 0's, so a ragged row
    // never overruns. With rows of 3 and 5 elements, only the first 3 of the second row change.
    int32 n = (*this)[i].size() < w ? (*this)[i].size() : w;
    for (int32 k = 0; k < n; ++k) (*this)[i][k] = valueA;
  }
  return *this;
}

ets_ComplexMat& ets_ComplexMat::identity(int32 sizeA) {
  // The init call is needed because size keeps no contents.
  size(sizeA, sizeA);
  init(kComplexZero);
  for (int32 i = 0; i < sizeA; ++i) (*this)[i][i] = kComplexOne;
  return *this;
}

ets_ComplexMat ets_ComplexMat::inverse(bool* successPtrA) const {
  const char* function = "ets_ComplexMat ets_ComplexMat::inverse( bool* successPtrA ) const";
  // Every row must have height() elements, which also rejects a ragged matrix before the
  // elimination.
  if (height() == 0) throw ert_Error("%s: matrix size is zero", function);
  for (int32 i = 0; i < height(); ++i) {
    if ((*this)[i].size() != height()) throw ert_Error("%s: not a square matrix", function);
  }
  ets_ComplexMat result;
  result.identity(height());
  // The result starts as the identity and is passed with this matrix to ets_gaussJordan, with no
  // vector alongside.
  bool success = ets_gaussJordan(*this, &result, static_cast<ets_ComplexVec*>(nullptr));
  // Without a flag pointer, a caller cannot tell a singular result from a real inverse.
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}

ets_ComplexMat& ets_ComplexMat::invert(bool* successPtrA) {
  bool success = false;
  // A local flag is used so the outcome is known even when successPtrA is null. Errors for an
  // empty or non-square matrix propagate from inverse before anything changes.
  ets_ComplexMat result = inverse(&success);
  // Only a successful inverse replaces the contents.
  if (success) *this = result;
  if (successPtrA != nullptr) *successPtrA = success;
  return *this;
}

const ebs_ClassId& ets_ComplexMat::pid() const { return ets_classIdArrG[0x03]; }

esm_OutStream& ets_ComplexMat::write(esm_OutStream& outA) const {
  ets_writeVecArrRows(outA, *this, ",\n");
  return outA;
}

esm_InStream& ets_ComplexMat::read(esm_InStream& inA) {
  // Parsing fills the rows first. The loop below then requires every row to match row 0, so
  // width() holds for the whole matrix in later operations.
  ets_readVecArrRows<ets_ComplexVec>(inA, *this);
  for (int32 i = 1; i < height(); ++i) {
    if ((*this)[i].size() != width()) {
      inA.parseError(
          "esm_InStream& ets_ComplexMat::read( esm_InStream& inA ): row %i has %i "
          "elements, row 0 has %i",
          i, (*this)[i].size(), width());
    }
  }
  return inA;
}

void ets_ComplexMat::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_ComplexMat::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// Negates row by row with no shape check, so rows keep their own lengths.
ets_ComplexMat operator-(const ets_ComplexMat& matA) {
  ets_ComplexMat result;
  result.ert_TmplArr<ets_ComplexVec>::size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) result[i] = -matA[i];
  return result;
}

ets_ComplexMat operator*(const ebs_Complex& factorA, const ets_ComplexMat& matA) {
  // Complex multiplication commutes, so a left-hand factor gives the same matrix as a right-hand
  // one.
  return matA * factorA;
}
