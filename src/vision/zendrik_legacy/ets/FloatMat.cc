/*
 * Implements the dynamic float matrix, which is stored as an ets_FloatVecArr of row vectors
 * indexed up to height(). Most methods forward to shared matrix templates and pass this class's
 * own error texts, so a failure reports the float-matrix signature. It covers sizing, conversion
 * from other matrix classes, the stream record, elementwise and scalar arithmetic, matrix-vector
 * and matrix-matrix products, transposition, column access, sub-matrices, row and column
 * reordering, symmetry helpers, Jacobi eigen decomposition, and Gauss-Jordan inversion and
 * solving.
 */
#include "vision/zendrik_legacy/ets/FloatMat.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactMat.h"
#include "vision/zendrik_legacy/ets/DoubleMat.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"
#include "vision/zendrik_legacy/ets/VecArrTemplates.h"

namespace {

// The matrix's identity is row 0x11 of the shared class-id table.
const ebs_ClassId& floatMatRow() { return ets_classIdArrG[0x11]; }

// These texts go to the add and subtract templates, which report rows of different sizes with the
// operator's own signature.
constexpr const char* kFloatVecSizeFormat = "%s:\nfloatVecA.sizeE (%i) != sizeE (%i)";
constexpr const char* kFloatVecAdd =
    "ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& floatVecA )";
constexpr const char* kFloatVecSub =
    "ets_FloatVec& ets_FloatVec::operator-=( const ets_FloatVec& floatVecA )";
constexpr const char* kFloatColumnFormat =
    "ets_FloatVec ets_FloatMat::column( int32 indexA ) const: index '%i' out of range [0, %i]";

}  // namespace

ets_FloatMat::ets_FloatMat(const ebs_Object& objectA) { *this = objectA; }

// The width comes first, then the height.
void ets_FloatMat::size(int32 widthA, int32 heightA) { ets_sizeMat(*this, widthA, heightA); }

ets_FloatMat& ets_FloatMat::operator=(const ets_FloatMat& matA) {
  if (this != &matA) ets_FloatVecArr::operator=(matA);
  return *this;
}

ebs_Object& ets_FloatMat::operator=(const ebs_Object& objectA) {
  if (const ets_FloatMat* mat = ebs_objectAs<ets_FloatMat>(objectA, floatMatRow())) {
    return *this = *mat;
  }
  // Sparse and compact matrices fill this matrix through their own export.
  if (const ets_SparseMat* mat = ebs_objectAs<ets_SparseMat>(objectA, ets_classIdArrG[0x24])) {
    mat->exportIt(*this);
    return *this;
  }
  if (const ets_CompactMat* mat = ebs_objectAs<ets_CompactMat>(objectA, ets_classIdArrG[0x27])) {
    mat->exportIt(*this);
    return *this;
  }
  if (const ets_DoubleMat* mat = ebs_objectAs<ets_DoubleMat>(objectA, ets_classIdArrG[0x30])) {
    // A double matrix is copied row by row. The target is sized first, and each double row is then
    // assigned through the vector's ebs_Object conversion, which selects the float row's
    // conversion from a double vector.
    size(mat->width(), mat->height());
    for (int32 i = 0; i < height(); ++i) (*this)[i] = static_cast<const ebs_Object&>((*mat)[i]);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ets_FloatMat::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), floatMatRow());
}

const ebs_ClassId& ets_FloatMat::pid() const { return floatMatRow(); }

esm_OutStream& ets_FloatMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ets_FloatMat::read(esm_InStream& inA) {
  // The record is read by the shared template, given the version label text that the record
  // carries and this class's row for checking the class header.
  ets_readMatRecord<ets_FloatVec>(inA, *this, "ets_FloatVecArr version =", floatMatRow(),
                                  "esm_InStream& ets_FloatMat::read( esm_InStream& inA )");
  return inA;
}

ets_FloatMat& ets_FloatMat::init(float valueA) { return ets_initMat(*this, valueA); }

ets_FloatMat& ets_FloatMat::identity(int32 sizeA) {
  // The identity is the diagonal template with every diagonal entry set to 1.
  return ets_diagonalMat(*this, sizeA, [](int32) { return 1.0f; });
}

ets_FloatMat& ets_FloatMat::diagonal(const ets_FloatVec& diagonalA) {
  // The size is taken from the vector, so an empty diagonalA gives an empty matrix.
  return ets_diagonalMat(*this, diagonalA.size(), [&](int32 iA) { return diagonalA[iA]; });
}

ets_FloatMat operator-(const ets_FloatMat& matA) { return ets_negatedMat(matA); }

ets_FloatMat ets_FloatMat::operator*(float factorA) const {
  // The product works on a copy, so the operand is untouched.
  ets_FloatMat result(*this);
  return result *= factorA;
}

ets_FloatMat operator*(float factorA, const ets_FloatMat& matA) { return matA * factorA; }

ets_FloatMat& ets_FloatMat::operator*=(float factorA) {
  // Each row vector is scaled in place.
  for (int32 i = 0; i < height(); ++i) (*this)[i] *= factorA;
  return *this;
}

ets_FloatMat& ets_FloatMat::operator+=(const ets_FloatMat& matA) {
  // The flag selects subtraction, so false adds here and true subtracts below.
  return ets_addMat(*this, matA, false,
                    "ets_FloatMat& ets_FloatMat::operator+=( const ets_FloatMat& floatMatA )",
                    kFloatVecSizeFormat, kFloatVecAdd);
}

ets_FloatMat& ets_FloatMat::operator-=(const ets_FloatMat& matA) {
  return ets_addMat(*this, matA, true,
                    "ets_FloatMat& ets_FloatMat::operator-=( const ets_FloatMat& floatMatA )",
                    kFloatVecSizeFormat, kFloatVecSub);
}

ets_FloatMat ets_FloatMat::operator+(const ets_FloatMat& matA) const {
  return ets_sumMat(*this, matA, false,
                    "ets_FloatMat ets_FloatMat::operator+( const ets_FloatMat& floatMatA ) const");
}

ets_FloatMat ets_FloatMat::operator-(const ets_FloatMat& matA) const {
  return ets_sumMat(*this, matA, true,
                    "ets_FloatMat ets_FloatMat::operator-( const ets_FloatMat& floatMatA ) const");
}

ets_FloatVec ets_FloatMat::operator*(const ets_FloatVec& vecA) const {
  return ets_mapVec(*this, vecA,
                    "ets_FloatVec ets_FloatMat::operator*( const ets_FloatVec& floatVecA ) const");
}

ets_FloatMat ets_FloatMat::operator*(const ets_FloatMat& matA) const {
  // The format receives both matrices' dimensions when the product's dimensions do not match; the
  // column message covers column access inside the product.
  return ets_productMat<ets_FloatVec>(
      *this, matA,
      "ets_FloatMat ets_FloatMat::operator*( const ets_FloatMat& floatMatA ) const: matrix "
      "multiplication is not possible due to wrong matrix dimensions: this matrix is %d x %d, "
      "given matrix is %d x %d",
      kFloatColumnFormat);
}

ets_FloatMat ets_FloatMat::transposed() const { return ets_transposedMat(*this); }

const ets_VectorMap& ets_FloatMat::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = *this * inA;
  return *this;
}

ets_FloatVec ets_FloatMat::column(int32 indexA) const {
  return ets_columnOf<ets_FloatVec>(*this, indexA, kFloatColumnFormat);
}

void ets_FloatMat::column(int32 indexA, const ebs_FloatArr& colA) {
  ets_setColumn(*this, indexA, colA,
                "void ets_FloatMat::column( int32 indexA, const ebs_FloatArr& colA ): index '%i' "
                "out of range [0, %i]",
                "void ets_FloatMat::column( int32 indexA, const ebs_FloatArr& colA ): colA.size() "
                "'%i' and height() '%i' differ");
}

ets_FloatMat ets_FloatMat::subMat(int32 rowsA, int32 colsA, int32 firstRowA,
                                  int32 firstColA) const {
  return ets_subMatOf(*this, rowsA, colsA, firstRowA, firstColA);
}

ets_FloatMat& ets_FloatMat::reorderRows(const ebs_IntArr& orderA) {
  return ets_reorderRows(*this, orderA,
                         "ets_FloatMat& ets_FloatMat::reorderRows( const ebs_IntArr& indexArrA )");
}

ets_FloatMat& ets_FloatMat::reorderCols(const ebs_IntArr& orderA) {
  ets_FloatMat result(*this);
  // Column i of the result is column orderA[i] of *this, which stays unchanged until the final
  // assignment, so earlier moves never feed later ones. For example, orderA {2, 0, 1} gives the
  // new column 0 from old column 2. Columns at orderA.size() and beyond keep their values from the
  // copy.
  for (int32 i = 0; i < orderA.size(); ++i) result.column(i, column(orderA[i]));
  return *this = result;
}

bool ets_FloatMat::operator==(const ets_FloatMat& matA) const { return ets_equalMat(*this, matA); }

bool ets_FloatMat::isSymmetric() const { return ets_isSymmetricMat(*this); }

ets_FloatMat& ets_FloatMat::copyLowerTriangle() { return ets_copyLowerTriangle(*this); }

float ets_FloatMat::sumOfUpperTriangle() const { return ets_sumOfUpperTriangle(*this); }

bool ets_FloatMat::neglectable(float aA, float bA) { return ets_neglectable(aA, bA); }

void ets_FloatMat::extractOrthonormalEigenspace(ets_FloatMat& eigenVecMatA,
                                                ebs_FloatArr& eigenValueArrA) {
  // A false return from the Jacobi template (no convergence) only raises a warning that cites 30
  // sweeps; no exception follows, and the outputs hold whatever the template produced.
  if (!ets_jacobiEigenspace(*this, eigenVecMatA, eigenValueArrA,
                            "void ets_FloatMat::extractOrthonormalEigenspace( ets_FloatMat& "
                            "eigenVectorMatA, ebs_FloatArr& eigenValueArrA ): matrix is not "
                            "square but %d x %d")) {
    ert_warning(
        "void ets_FloatMat::extractOrthonormalEigenspace( ets_FloatMat& eigenVectorMatA, "
        "ebs_FloatArr& eigenValueArrA ): algorithm is not convergent after %d sweeps; stopping",
        30);
  }
}

ets_FloatMat ets_FloatMat::inverse(bool* successPtrA) const {
  ets_checkSquare(*this,
                  "ets_FloatMat ets_FloatMat::inverse( bool* successPtrA ) const: matrix size is "
                  "zero",
                  "ets_FloatMat ets_FloatMat::inverse( bool* successPtrA ) const: not a square "
                  "matrix");
  // The identity is passed as the right-hand matrix, so that Gauss-Jordan elimination of *this
  // turns it into the inverse when success is true. On failure the partly reduced result is still
  // returned, so callers must check successPtrA.
  ets_FloatMat result;
  result.identity(height());
  bool success = ets_gaussJordan(*this, &result, static_cast<ets_FloatVec*>(nullptr));
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}

ets_FloatMat& ets_FloatMat::invert(bool* successPtrA) {
  bool success = false;
  ets_FloatMat result = inverse(&success);
  // The matrix is only overwritten on success, so a singular matrix keeps its entries.
  if (success) *this = result;
  if (successPtrA != nullptr) *successPtrA = success;
  return *this;
}

ets_FloatVec ets_FloatMat::solve(const ets_FloatVec& vecA, bool* successPtrA) const {
  ets_checkSquare(*this,
                  "ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, bool* successPtrA ) "
                  "const: matrix size is zero",
                  "ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, bool* successPtrA ) "
                  "const: not a square matrix");
  if (vecA.size() != height()) {
    throw ert_Error("ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, bool* successPtrA "
                    ") const: matrix size differs from vector size");
  }
  // The right-hand side is copied and reduced in place. It is returned even when the elimination
  // fails, so only *successPtrA tells whether it solves the system.
  ets_FloatVec result(vecA);
  bool success = ets_gaussJordan(*this, static_cast<ets_FloatMat*>(nullptr), &result);
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}
