// Factorisations and reductions of float matrices in the statistics module:
// LU decomposition with partial pivoting, row orthonormalisation, the
// Householder reduction of a symmetric matrix to tridiagonal form, the
// eigenvalues of a symmetric tridiagonal matrix by shifted QR, and the
// kernels on the compact tridiagonal form on which the eigenvector routines
// (Svd.h) run their inverse iteration.
//
// Compact tridiagonal array: a symmetric tridiagonal n x n matrix T as 2n - 1
// floats, element 2i = T[i][i], element 2i+1 = T[i][i+1]. Compact LU array:
// the factors of T - s I as three doubles per row k: the multiplier l_k of
// the unit lower factor (0 for k = 0), the pivot u_k and the super-diagonal
// e_k of the upper factor (0 for the last row).
//
// Near-singular pivots never divide by zero (est_invSat keeps them away from
// it); singular input is no error. Matrices handed in must be rectangular
// (rows of one size) and, where the function needs it, square; compact
// arrays must match the vectors they are used with: otherwise ert_RangeError,
// so that nothing reads past a row.
#ifndef VISION_ZENDRIK_LEGACY_EST_DECOMPOSITION_H_
#define VISION_ZENDRIK_LEGACY_EST_DECOMPOSITION_H_

#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

// xA itself when |xA| >= 1e-20, else +1e-20 for a positive and -1e-20 for
// any other value (zero included). The double form uses 1e-20 rounded to
// float precision.
float est_invSat(float xA);
double est_invSat(double xA);

// Orthonormalises the rows in place (modified Gram-Schmidt in row order; a
// row that becomes zero stays zero).
void est_orthnorm(ets_FloatMat& matA);

// Crout LU decomposition with partial pivoting of the square aA: luA holds
// the multipliers below the diagonal and U on and above it, permA[i] the row
// of aA that became row i, so that the permuted aA = L U. A matrix that is
// not square raises ert_Error ":\naA must be a square matrix".
void est_luDecomposition(const ets_FloatMat& aA, ets_FloatMat& luA, ebs_IntArr& permA);

// Reduces the symmetric aA in place to tridiagonal form by Householder
// reflections; qA, when given, receives the orthogonal q with aA = qT A q.
void est_symTriDiag(ets_FloatMat& aA, ets_FloatMat* qA);

// The eigenvalues of the symmetric tridiagonal tA in diagonal order
// (unsorted), by explicit shifted QR in double (at most 30 n + 1 sweeps).
void est_symTriDiagEigenValues(const ets_FloatMat& tA, ebs_FloatArr& evA);

// The eigenvalues of the symmetric aA by decreasing magnitude; aA unchanged.
void est_symEigenValues(const ets_FloatMat& aA, ebs_FloatArr& evA);

// The compact tridiagonal array of the square tA (empty without rows).
void est_compactTriDiagSymMat(const ets_FloatMat& tA, ebs_FloatArr& compactA);

// yA = T xA with T given by its compact array (of 2 n - 1 elements for xA of
// n); the double form widens the coefficients, the float form stays float.
void est_compactTriDiagSymMap(const ebs_FloatArr& compactA, const ets_DoubleVec& xA,
                              ets_DoubleVec& yA);
void est_compactTriDiagSymMap(const ebs_FloatArr& compactA, const ets_FloatVec& xA,
                              ets_FloatVec& yA);

// The compact LU array of T - shiftA I (no pivoting).
void est_compactLuDecomposition(const ebs_FloatArr& compactA, float shiftA, ebs_DoubleArr& luA);

// Solves (T - shift I) xA = bA with a compact LU array (of 3 n elements for
// bA of n).
void est_luInvMap(const ebs_DoubleArr& luA, const ets_DoubleVec& bA, ets_DoubleVec& xA);

// Fills vecA with sizeA values r - 0.5 of the chained sequence r =
// ebs_random32(r) started at seedA; returns the last r (seedA when sizeA <= 0).
double est_createRndVec(int32 sizeA, double seedA, ets_FloatVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_EST_DECOMPOSITION_H_
