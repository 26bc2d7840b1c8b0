/*
 * Implements the single-precision Cholesky, triangular, Householder and back-substitution solvers
 * on ets_FloatMat. Each public function first runs the checks from the anonymous namespace, which
 * throw ert_RangeError before any matrix is written, and then calls a worker that assumes the
 * sizes are valid. The Cholesky inverse chains two workers: decompose builds L once, then solve
 * runs forward and backward substitution on each unit vector, and each solution becomes one column
 * of the result. Near-zero pivots are noted in a local flag and reported only at the end, while
 * the division by them still happens.
 */
#include "vision/zendrik_legacy/ets/Solvers.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// The magnitude below which a pivot is reported as near zero.
constexpr float kSolverPivotLimit = 1e-8f;

// Each string opens the error messages of one public function, and the full message text is
// compared word for word, so editing a string changes what callers see.
constexpr const char* kDecompose = "ets_FloatMat& ets_choleskyDecompose()";
constexpr const char* kSolve = "ets_FloatVec& ets_choleskySolve()";
constexpr const char* kInverse = "ets_FloatMat& ets_choleskyInverse()";
constexpr const char* kInvert = "ets_FloatMat& ets_choleskyInvert()";
constexpr const char* kRowEliminator = "ets_householderZeroRowLeftOf( )";
constexpr const char* kColEliminator = "ets_householderZeroColBelowOf( )";

// Compares the size of every row from 1 on with width(), so a ragged matrix is refused before
// anything is indexed by width; a matrix with fewer than two rows always passes.
void checkEqualRows(const ets_FloatMat& matA, const char* functionA) {
  for (int32 i = 1; i < matA.height(); ++i) {
    if (matA[i].size() != matA.width()) {
      throw ert_RangeError("%s: row %i has %i entries, row 0 has %i: sizes do not fit", functionA,
                           i, matA[i].size(), matA.width());
    }
  }
}

// The checks of the Cholesky functions that take a full matrix.
void checkCholeskyMatrix(const ets_FloatMat& matA, const char* functionA) {
  // Zero height is tested first because an empty matrix would otherwise pass as a 0 x 0 square.
  if (matA.height() == 0) throw ert_RangeError("%s : matrix size is zero", functionA);
  if (matA.width() != matA.height()) throw ert_RangeError("%s : not a square matrix", functionA);
  checkEqualRows(matA, functionA);
}

// A triangular matrix has at least as many columns as rows.
void checkTriangular(const ets_FloatMat& matA, const char* functionA) {
  // A matrix with no rows passes both checks, so back substitution returns an empty vector for it.
  checkEqualRows(matA, functionA);
  if (matA.width() < matA.height()) {
    throw ert_RangeError("%s: the matrix has %i columns and %i rows: sizes do not fit", functionA,
                         matA.width(), matA.height());
  }
}

void checkVectorCoversRows(const ets_FloatVec& vecA, const ets_FloatMat& matA,
                           const char* functionA) {
  // Longer vectors are accepted, and only the first height entries are read.
  if (vecA.size() < matA.height()) {
    throw ert_RangeError("%s: the vector has %i elements, the matrix %i rows: sizes do not fit",
                         functionA, vecA.size(), matA.height());
  }
}

// Only ever writes false, never true, so several calls can add their failures to one flag.
void clearUnless(bool* successPtrA, bool conditionA) {
  if (successPtrA != nullptr && !conditionA) *successPtrA = false;
}

// ets_FloatMat takes the width first, then the height.
ets_FloatMat zeroMat(int32 widthA, int32 heightA) {
  ets_FloatMat result(widthA, heightA);
  return result.init(0.0f);
}

// The factorisation of a checked matrix.
ets_FloatMat decompose(const ets_FloatMat& matA, bool* successPtrA) {
  // Row i of the upper triangle gives column i of L: first L[i][i] = sqrt(A[i][i] - sum of
  // L[i][k]^2), then each L[j][i] below it. For A = [[4, 2], [2, 3]]: L[0][0] = 2, L[1][0] = 2 / 2
  // = 1, L[1][1] = sqrt(3 - 1) = sqrt(2).
  int32 n = matA.height();
  ets_FloatMat lower = zeroMat(n, n);
  bool regular = true;
  for (int32 i = 0; i < n; ++i) {
    // j starts at i, so the diagonal is set before every later j in the row divides by it.
    for (int32 j = i; j < n; ++j) {
      float f = matA[i][j];
      // Subtracts the dot product of rows i and j of L over the columns before i, which earlier
      // passes have finished.
      for (int32 k = i - 1; k >= 0; --k) f = f - lower[i][k] * lower[j][k];
      if (j == i) {
        // A radicand that is not a number clears nothing.
        clearUnless(successPtrA, !(f <= 0.0f));
        // A negative radicand still goes to sqrt and gives NaN, which then spreads to the later
        // entries.
        lower[i][i] = std::sqrt(f);
      } else {
        float pivot = lower[i][i];
        // A small pivot is only noted, and the division still runs.
        if (std::fabs(pivot) < kSolverPivotLimit) regular = false;
        lower[j][i] = f / pivot;
      }
    }
  }
  clearUnless(successPtrA, regular);
  return lower;
}

// Forward and backward substitution with a checked factor.
ets_FloatVec solve(const ets_FloatVec& vecA, const ets_FloatMat& lowerA, bool* successPtrA) {
  // The forward pass solves L y = vecA into x, and the backward pass solves Lt x = y in place,
  // reading Lt[j][k] as lowerA[k][j]. Neither pass reads the upper triangle of lowerA.
  int32 n = lowerA.height();
  ets_FloatVec x;
  x.size(n, false);
  bool regular = true;
  for (int32 i = 0; i < n; ++i) {
    float c = vecA[i];
    for (int32 k = i - 1; k >= 0; --k) c = c - lowerA[i][k] * x[k];
    x[i] = c / lowerA[i][i];
    // Only the forward pass checks pivots; the backward pass divides by the same diagonal.
    if (std::fabs(lowerA[i][i]) < kSolverPivotLimit) regular = false;
  }
  // For vecA = (6, 5) and L = [[2, 0], [1, sqrt 2]]: y = (3, sqrt 2), then x1 = 1 and x0 = (3 - 1)
  // / 2 = 1.
  for (int32 j = n - 1; j >= 0; --j) {
    float c = x[j];
    for (int32 k = j + 1; k < n; ++k) c = c - lowerA[k][j] * x[k];
    x[j] = c / lowerA[j][j];
  }
  // Unlike decompose, this writes the result to the flag, true included.
  if (successPtrA != nullptr) *successPtrA = regular;
  return x;
}

ets_FloatMat inverseOf(const ets_FloatMat& matA, bool* successPtrA, const char* functionA) {
  checkCholeskyMatrix(matA, functionA);
  int32 n = matA.height();
  bool success = true;
  // The factor is computed once and then reused for all n solves.
  ets_FloatMat lower = decompose(matA, &success);
  ets_FloatMat result;
  // identity only gives result its n x n size; every column is replaced below.
  result.identity(n);
  ets_FloatVec unit;
  unit.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // Cleared on every pass, because the 1 of the previous column would otherwise remain.
    unit.init(0.0f);
    unit[i] = 1.0f;
    bool solved = true;
    result.column(i, solve(unit, lower, &solved));
    // Keeps any earlier failure; solve always writes its own flag, so solved is fresh each time.
    success = success && solved;
  }
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}

// The sum of the magnitudes and the sum of the squares of the entries
// valueA(first) .. valueA(last - 1), each accumulated from 0 in order.
template <class Value>
void weightOf(int32 firstA, int32 lastA, Value valueA, float& absSumA, float& sqrSumA) {
  absSumA = 0.0f;
  sqrSumA = 0.0f;
  for (int32 k = firstA; k < lastA; ++k) {
    float x = valueA(k);
    absSumA = absSumA + std::fabs(x);
    sqrSumA = sqrSumA + x * x;
  }
}

// The checks of the column eliminators; false when nothing is to be done.
bool colReflectionNeeded(const ets_FloatMat& matA, int32 colA, int32 rowA, float& alphaA) {
  checkEqualRows(matA, kColEliminator);
  // rowA may equal the height, which leaves an empty part handled next, but it may not exceed it.
  if (rowA < 0 || rowA > matA.height() || colA < 0 || colA >= matA.width()) {
    throw ert_RangeError("%s : index out of bounds", kColEliminator);
  }
  if (rowA == matA.height()) return false;
  float absSum = 0.0f;
  float sqrSum = 0.0f;
  weightOf(
      rowA, matA.height(), [&](int32 kA) { return matA[kA][colA]; }, absSum, sqrSum);
  // The sum of magnitudes decides whether there is weight, because in float the squares of entries
  // near 1e-23 underflow to 0 while their magnitudes do not.
  if (absSum == 0.0f) return false;
  float root = std::sqrt(sqrSum);
  // A zero or NaN entry takes -root here, while the row form takes +root for zero. Giving alpha
  // the sign of the entry makes alpha + entry add the two magnitudes instead of cancelling them.
  alphaA = matA[rowA][colA] > 0.0f ? root : -root;
  return true;
}

}  // namespace

ets_FloatMat ets_choleskyDecompose(const ets_FloatMat& matA, bool* successPtrA) {
  // The checks throw before decompose runs, so decompose never sees an empty or non-square matrix.
  checkCholeskyMatrix(matA, kDecompose);
  return decompose(matA, successPtrA);
}

ets_FloatVec ets_choleskySolve(const ets_FloatVec& vecA, const ets_FloatMat& lowerA,
                               bool* successPtrA) {
  // The factor must be a non-empty square, the same as a full matrix.
  checkCholeskyMatrix(lowerA, kSolve);
  checkVectorCoversRows(vecA, lowerA, kSolve);
  return solve(vecA, lowerA, successPtrA);
}

ets_FloatMat ets_choleskyInverse(const ets_FloatMat& matA, bool* successPtrA) {
  return inverseOf(matA, successPtrA, kInverse);
}

ets_FloatMat& ets_choleskyInvert(ets_FloatMat& matA, bool* successPtrA) {
  // inverseOf has finished reading matA before the assignment overwrites it, and a range error
  // leaves matA unchanged.
  return matA = inverseOf(matA, successPtrA, kInvert);
}

ets_FloatMat ets_choleskyInvertsDecomposedLower(const ets_FloatMat& lowerA, bool* successPtrA) {
  checkTriangular(lowerA,
                  "ets_FloatMat ets_choleskyInvertsDecomposedLower( const ets_FloatMat& matA, "
                  "bool* successPtrA )");
  // Builds X = L^-1 row by row: X[i][i] = 1 / L[i][i], then X[i][m] = -(sum over k in [m, i) of
  // L[i][k] X[k][m]) / L[i][i], which uses only rows of X above i. For [[2, 0], [1, 4]]: X[1][0] =
  // -(1 * 0.5) * 0.25 = -0.125.
  int32 n = lowerA.height();
  // The result is as wide as lowerA, and its columns from n on stay 0.
  ets_FloatMat result = zeroMat(lowerA.width(), n);
  bool regular = true;
  for (int32 i = 0; i < n; ++i) {
    float c = lowerA[i][i];
    result[i][i] = 1.0f / c;
    for (int32 m = i - 1; m >= 0; --m) {
      float sum = 0.0f;
      for (int32 k = m; k < i; ++k) sum = sum - lowerA[i][k] * result[k][m];
      result[i][m] = sum * result[i][i];
    }
    if (std::fabs(c) < kSolverPivotLimit) regular = false;
  }
  if (successPtrA != nullptr) *successPtrA = regular;
  return result;
}

ets_FloatMat ets_choleskyInvertsDecomposedUpper(const ets_FloatMat& upperA, bool* successPtrA) {
  checkTriangular(upperA,
                  "ets_FloatMat ets_choleskyInvertsDecomposedUpper( const ets_FloatMat& matA, "
                  "bool* successPtrA )");
  // Works from the bottom row up: X[r][j] = -(sum over k in (r, j] of U[r][k] X[k][j]) / U[r][r]
  // uses only finished rows below r. For [[2, 1], [0, 4]]: X[0][1] = -(1 * 0.25) * 0.5 = -0.125.
  int32 n = upperA.height();
  ets_FloatMat result = zeroMat(upperA.width(), n);
  bool regular = true;
  for (int32 r = n - 1; r >= 0; --r) {
    float c = upperA[r][r];
    result[r][r] = 1.0f / c;
    for (int32 j = r + 1; j < n; ++j) {
      float sum = 0.0f;
      for (int32 k = j; k > r; --k) sum = sum - upperA[r][k] * result[k][j];
      result[r][j] = sum * result[r][r];
    }
    if (std::fabs(c) < kSolverPivotLimit) regular = false;
  }
  // Unlike the lower inverse, this only clears the flag.
  clearUnless(successPtrA, regular);
  return result;
}

void ets_householderZeroRowLeftOf(ets_FloatMat& matA, int32 rowA, int32 colA) {
  checkEqualRows(matA, kRowEliminator);
  // A negative colA passes this check and stands for an empty part, which the return below
  // handles.
  if (rowA < 0 || rowA >= matA.height() || colA >= matA.width()) {
    throw ert_RangeError("%s : index out of bounds", kRowEliminator);
  }
  if (colA < 0) return;
  // row refers into matA and is read only before the final assignment replaces matA.
  const ets_FloatVec& row = matA[rowA];
  float absSum = 0.0f;
  float sqrSum = 0.0f;
  weightOf(
      0, colA + 1, [&](int32 kA) { return row[kA]; }, absSum, sqrSum);
  if (absSum == 0.0f) return;
  float alpha = std::sqrt(sqrSum);
  if (!(row[colA] >= 0.0f)) alpha = -alpha;
  int32 w = matA.width();
  ets_FloatVec v;
  v.size(w, false);
  v.init(0.0f);
  // v = (row[0 .. colA-1], alpha + row[colA], 0, ...). For row (3, 4) and colA 1: alpha = 5, v =
  // (3, 9), delta = 90.
  for (int32 k = 0; k < colA; ++k) v[k] = row[k];
  v[colA] = alpha + row[colA];
  float delta = ebs_dotProduct_uSSE(v.arrPtr(), v.arrPtr(), w);
  ets_FloatMat vMat(1, w);
  for (int32 k = 0; k < w; ++k) vMat[k][0] = v[k];
  // A v as a column, here (45, 3). Dividing it by delta / 2 and subtracting it times vt applies A
  // (I - 2 v vt / (vt v)), so row 0 becomes (3, 4) - 1 * (3, 9) = (0, -5).
  ets_FloatMat product = matA * vMat;
  // absSum > 0 makes v nonzero: either an entry left of colA is nonzero, or v[colA] is twice the
  // entry at colA.
  for (int32 i = 0; i < product.height(); ++i) product[i][0] = product[i][0] / (0.5f * delta);
  matA = matA - product * vMat.transposed();
}

void ets_householderZeroColBelowOf(ets_FloatMat& matA, int32 colA, int32 rowA) {
  float alpha = 0.0f;
  if (!colReflectionNeeded(matA, colA, rowA, alpha)) return;
  int32 h = matA.height();
  ets_FloatVec v;
  v.size(h, false);
  v.init(0.0f);
  // The entries above rowA stay 0 in v, so the rows above rowA are not changed.
  v[rowA] = alpha + matA[rowA][colA];
  for (int32 k = rowA + 1; k < h; ++k) v[k] = matA[k][colA];
  float delta = ebs_dotProduct_uSSE(v.arrPtr(), v.arrPtr(), h);
  ets_FloatMat vMat(1, h);
  for (int32 k = 0; k < h; ++k) vMat[k][0] = v[k];
  // product is vt A, one row. Scaling v by 2 / delta and subtracting v * product applies (I - 2 v
  // vt / (vt v)) A.
  ets_FloatMat product = vMat.transposed() * matA;
  // Entries above rowA are 0, so the scaling starts at rowA.
  for (int32 k = rowA; k < h; ++k) vMat[k][0] = vMat[k][0] / (0.5f * delta);
  matA = matA - vMat * product;
}

void ets_householderZeroColBelowOf(ets_FloatMat& matA, int32 colA, int32 rowA,
                                   ets_FloatMat& vecMatA, ets_FloatMat& prodMatA) {
  float alpha = 0.0f;
  if (!colReflectionNeeded(matA, colA, rowA, alpha)) return;
  int32 h = matA.height();
  int32 w = matA.width();
  // size takes the width first: vecMatA becomes a column of h entries, and prodMatA a row of w.
  vecMatA.size(1, h);
  vecMatA.init(0.0f);
  vecMatA[rowA][0] = alpha + matA[rowA][colA];
  for (int32 k = rowA + 1; k < h; ++k) vecMatA[k][0] = matA[k][colA];
  float delta = 0.0f;
  for (int32 k = 0; k < h; ++k) delta = delta + vecMatA[k][0] * vecMatA[k][0];
  prodMatA.size(w, 1);
  for (int32 j = 0; j < w; ++j) {
    float sum = 0.0f;
    // prodMatA holds vt A whole before any entry of matA changes, which the update loop needs.
    for (int32 i = 0; i < h; ++i) sum = sum + vecMatA[i][0] * matA[i][j];
    prodMatA[0][j] = sum;
  }
  for (int32 k = rowA; k < h; ++k) vecMatA[k][0] = vecMatA[k][0] / (0.5f * delta);
  for (int32 i = 0; i < h; ++i) {
    // Each entry becomes A[i][j] - v[i] * P[j], the same update as the matrix form.
    for (int32 j = 0; j < w; ++j) matA[i][j] = prodMatA[0][j] * -vecMatA[i][0] + matA[i][j];
  }
}

ets_FloatVec ets_solveTriangByBackSubs(ets_FloatMat& upperA, ets_FloatVec& vecA) {
  const char* function =
      "ets_FloatVec ets_solveTriangByBackSubs( ets_FloatMat& matA, ets_FloatVec& vecA )";
  checkTriangular(upperA, function);
  checkVectorCoversRows(vecA, upperA, function);
  // Columns from n on are never read. For U = [[2, 1], [0, 4]] and b = (4, 8): x1 = 8 / 4 = 2, x0
  // = (4 - 1 * 2) / 2 = 1.
  int32 n = upperA.height();
  ets_FloatVec x;
  x.size(n, false);
  x.init(0.0f);
  for (int32 i = n - 1; i >= 0; --i) {
    float sum = vecA[i];
    for (int32 k = i + 1; k < n; ++k) sum = sum - upperA[i][k] * x[k];
    x[i] = sum / upperA[i][i];
  }
  return x;
}
