/*
 * Implements ets_DoubleMat mostly by handing each operation to shared matrix helpers, together
 * with the class-id row and the error texts that helper should raise. pid, assignment from a
 * generic object and read all use the same class-id row, so an object is checked against the
 * identity it is written with. Writing puts out the object header and then the vector-array
 * record. inverse and solve run the same Gauss-Jordan helper. inverse passes an identity matrix to
 * transform and no vector; solve passes a copy of the right-hand side and no matrix. invert is
 * built on inverse.
 */
#include "vision/zendrik_legacy/ets/DoubleMat.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"
#include "vision/zendrik_legacy/ets/VecArrTemplates.h"

namespace {

// The one class-id row shared by pid, operator=(ebs_Object) and read.
const ebs_ClassId& doubleMatRow() { return ets_classIdArrG[0x30]; }

// Format for a row-size mismatch in += and -=: the caller's text, then the operand row's size,
// then this row's size.
constexpr const char* kDoubleVecSizeFormat = "%s:\ndoubleVecA.sizeE (%i) != sizeE (%i)";
constexpr const char* kDoubleVecAdd =
    "ets_DoubleVec& ets_DoubleVec::operator+=( const ets_DoubleVec& doubleVecA )";
constexpr const char* kDoubleVecSub =
    "ets_DoubleVec& ets_DoubleVec::operator-=( const ets_DoubleVec& doubleVecA )";
constexpr const char* kDoubleColumnFormat =
    "ets_DoubleVec ets_DoubleMat::column( int32 indexA ) const: index '%i' out of range [0, %i]";

}  // namespace

// Goes through the ebs_Object assignment, so objectA must pass that class check.
ets_DoubleMat::ets_DoubleMat(const ebs_Object& objectA) { *this = objectA; }

void ets_DoubleMat::size(int32 widthA, int32 heightA) { ets_sizeMat(*this, widthA, heightA); }

ets_DoubleMat& ets_DoubleMat::operator=(const ets_DoubleMat& matA) {
  // Skips the base copy on self-assignment.
  if (this != &matA) ets_DoubleVecArr::operator=(matA);
  return *this;
}

ebs_Object& ets_DoubleMat::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, doubleMatRow(),
                      "ebs_Object& ets_DoubleMat::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ets_DoubleMat::pid() const { return doubleMatRow(); }

esm_OutStream& ets_DoubleMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version key is the base array's text, so the record keeps the array layout under this
  // class's header.
  ets_writeVecArrData(outA, *this, "ets_DoubleVecArr version = ");
  return outA;
}

esm_InStream& ets_DoubleMat::read(esm_InStream& inA) {
  // The class row lets the helper check the record header before it reads the rows.
  ets_readMatRecord<ets_DoubleVec>(inA, *this, "ets_DoubleVecArr version =", doubleMatRow(),
                                   "esm_InStream& ets_DoubleMat::read( esm_InStream& inA )");
  return inA;
}

ets_DoubleMat& ets_DoubleMat::init(double valueA) { return ets_initMat(*this, valueA); }

ets_DoubleMat& ets_DoubleMat::identity(int32 sizeA) {
  // Every diagonal entry is 1, so sizeA 3 gives the 3 x 3 identity.
  return ets_diagonalMat(*this, sizeA, [](int32) { return 1.0; });
}

ets_DoubleMat& ets_DoubleMat::diagonal(const ets_DoubleVec& diagonalA) {
  // Square of diagonalA's size; entry (i, i) is diagonalA[i].
  return ets_diagonalMat(*this, diagonalA.size(), [&](int32 iA) { return diagonalA[iA]; });
}

ets_DoubleMat operator-(const ets_DoubleMat& matA) { return ets_negatedMat(matA); }

ets_DoubleMat ets_DoubleMat::operator*(double factorA) const {
  // Scales a copy, so this matrix is unchanged.
  ets_DoubleMat result(*this);
  return result *= factorA;
}

ets_DoubleMat operator*(double factorA, const ets_DoubleMat& matA) { return matA * factorA; }

ets_DoubleMat& ets_DoubleMat::operator*=(double factorA) {
  // Each row is scaled by its own vector operator*=; a matrix with no rows is left as it is.
  for (int32 i = 0; i < height(); ++i) (*this)[i] *= factorA;
  return *this;
}

ets_DoubleMat& ets_DoubleMat::operator+=(const ets_DoubleMat& matA) {
  // The false flag selects addition; operator-= passes true together with the subtraction text.
  return ets_addMat(*this, matA, false,
                    "ets_DoubleMat& ets_DoubleMat::operator+=( const ets_DoubleMat& doubleMatA )",
                    kDoubleVecSizeFormat, kDoubleVecAdd);
}

ets_DoubleMat& ets_DoubleMat::operator-=(const ets_DoubleMat& matA) {
  return ets_addMat(*this, matA, true,
                    "ets_DoubleMat& ets_DoubleMat::operator-=( const ets_DoubleMat& doubleMatA )",
                    kDoubleVecSizeFormat, kDoubleVecSub);
}

ets_DoubleMat ets_DoubleMat::operator+(const ets_DoubleMat& matA) const {
  // Returns a new matrix; the flag has the same meaning as in operator+=.
  return ets_sumMat(*this, matA, false,
                    "ets_DoubleMat ets_DoubleMat::operator+( const ets_DoubleMat& doubleMatA ) const");
}

ets_DoubleMat ets_DoubleMat::operator-(const ets_DoubleMat& matA) const {
  return ets_sumMat(*this, matA, true,
                    "ets_DoubleMat ets_DoubleMat::operator-( const ets_DoubleMat& doubleMatA ) const");
}

ets_DoubleVec ets_DoubleMat::operator*(const ets_DoubleVec& vecA) const {
  return ets_mapVec(*this, vecA,
                    "ets_DoubleVec ets_DoubleMat::operator*( const ets_DoubleVec& doubleVecA ) const");
}

ets_DoubleMat ets_DoubleMat::operator*(const ets_DoubleMat& matA) const {
  // The product reads matA column by column, so the column-range text is passed along as well.
  return ets_productMat<ets_DoubleVec>(
      *this, matA,
      "ets_DoubleMat ets_DoubleMat::operator*( const ets_DoubleMat& doubleMatA ) const: matrix "
      "multiplication is not possible due to wrong matrix dimensions: this matrix is %d x %d, "
      "given matrix is %d x %d",
      kDoubleColumnFormat);
}

ets_DoubleMat ets_DoubleMat::transposed() const { return ets_transposedMat(*this); }

ets_DoubleVec ets_DoubleMat::column(int32 indexA) const {
  return ets_columnOf<ets_DoubleVec>(*this, indexA, kDoubleColumnFormat);
}

void ets_DoubleMat::column(int32 indexA, const ebs_DoubleArr& colA) {
  ets_setColumn(*this, indexA, colA,
                "void ets_DoubleMat::column( int32 indexA, const ebs_DoubleArr& colA ): index '%i' "
                "out of range [0, %i]",
                "void ets_DoubleMat::column( int32 indexA, const ebs_DoubleArr& colA ): colA.size() "
                "'%i' and height() '%i' differ");
}

ets_DoubleMat ets_DoubleMat::subMat(int32 rowsA, int32 colsA, int32 firstRowA,
                                    int32 firstColA) const {
  return ets_subMatOf(*this, rowsA, colsA, firstRowA, firstColA);
}

ets_DoubleMat& ets_DoubleMat::reorderRows(const ebs_IntArr& orderA) {
  return ets_reorderRows(*this, orderA,
                         "ets_DoubleMat& ets_DoubleMat::reorderRows( const ebs_IntArr& indexArrA )");
}

ets_DoubleMat& ets_DoubleMat::reorderCols(const ebs_IntArr& orderA) {
  // Builds the result in a copy so that every column is read from the original values. Writing in
  // place would let an earlier write replace a column that a later order entry still reads. With
  // order {1, 0}, the result's column 0 is the old column 1 and its column 1 is the old column 0.
  // Columns past the order's size keep their values because the copy starts from them.
  ets_DoubleMat result(*this);
  for (int32 i = 0; i < orderA.size(); ++i) result.column(i, column(orderA[i]));
  return *this = result;
}

bool ets_DoubleMat::operator==(const ets_DoubleMat& matA) const { return ets_equalMat(*this, matA); }

bool ets_DoubleMat::isSymmetric() const { return ets_isSymmetricMat(*this); }

ets_DoubleMat& ets_DoubleMat::copyLowerTriangle() { return ets_copyLowerTriangle(*this); }

double ets_DoubleMat::sumOfUpperTriangle() const { return ets_sumOfUpperTriangle(*this); }

bool ets_DoubleMat::neglectable(double aA, double bA) { return ets_neglectable(aA, bA); }

void ets_DoubleMat::extractOrthonormalEigenspace(ets_DoubleMat& eigenVecMatA,
                                                 ebs_DoubleArr& eigenValueArrA) {
  // A false return means the Jacobi sweeps did not converge. That is only a warning, reporting the
  // 30-sweep limit, and the outputs stay as the helper left them.
  if (!ets_jacobiEigenspace(*this, eigenVecMatA, eigenValueArrA,
                            "void ets_DoubleMat::extractOrthonormalEigenspace( ets_DoubleMat& "
                            "eigenVectorMatA, ebs_DoubleArr& eigenValueArrA ): matrix is not "
                            "square but %d x %d")) {
    ert_warning(
        "void ets_DoubleMat::extractOrthonormalEigenspace( ets_DoubleMat& eigenVectorMatA, "
        "ebs_DoubleArr& eigenValueArrA ): algorithm is not convergent after %d sweeps; stopping",
        30);
  }
}

ets_DoubleMat ets_DoubleMat::inverse(bool* successPtrA) const {
  ets_checkSquare(*this,
                  "ets_DoubleMat ets_DoubleMat::inverse( bool* successPtrA ) const: matrix size "
                  "is zero",
                  "ets_DoubleMat ets_DoubleMat::inverse( bool* successPtrA ) const: not a square "
                  "matrix");
  ets_DoubleMat result;
  // Gauss-Jordan reduces this matrix to the identity and applies the same steps to result, which
  // starts as the identity of the height, so result ends as the inverse. The null vector pointer
  // means there is no right-hand side.
  result.identity(height());
  bool success = ets_gaussJordan(*this, &result, static_cast<ets_DoubleVec*>(nullptr));
  // The flag is optional; without it a singular matrix cannot be told apart.
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}

ets_DoubleMat& ets_DoubleMat::invert(bool* successPtrA) {
  bool success = false;
  ets_DoubleMat result = inverse(&success);
  // The inverse is built in a temporary and copied in only on success, so a singular matrix is
  // kept.
  if (success) *this = result;
  if (successPtrA != nullptr) *successPtrA = success;
  return *this;
}

ets_DoubleVec ets_DoubleMat::solve(const ets_DoubleVec& vecA, bool* successPtrA) const {
  ets_checkSquare(*this,
                  "ets_DoubleVec ets_DoubleMat::solve( const ets_DoubleVec& vecA, bool* "
                  "successPtrA ) const: matrix size is zero",
                  "ets_DoubleVec ets_DoubleMat::solve( const ets_DoubleVec& vecA, bool* "
                  "successPtrA ) const: not a square matrix");
  // The check runs after the square check, so the height is also the width.
  if (vecA.size() != height()) {
    throw ert_Error("ets_DoubleVec ets_DoubleMat::solve( const ets_DoubleVec& vecA, bool* "
                    "successPtrA ) const: matrix size differs from vector size");
  }
  ets_DoubleVec result(vecA);
  // The null matrix pointer means only the right-hand side is transformed; result starts as vecA
  // and ends as the solution.
  bool success = ets_gaussJordan(*this, static_cast<ets_DoubleMat*>(nullptr), &result);
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}
