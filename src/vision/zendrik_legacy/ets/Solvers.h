// Cholesky, Householder and triangular solvers on ets_FloatMat, the dense
// linear algebra of the square-root information Kalman filter.
//
// All arithmetic is single precision and the functions keep no state. A
// lower triangular factor L holds its values on and below the diagonal, an
// upper triangular U on and above it. Success flags are optional (null:
// nothing is written); a diagonal entry of magnitude below 1e-8 is reported
// through the flag, yet the division by it is still made, so singular input
// gives infinities or NaN and never an exception.
//
// Size and index errors raise ert_RangeError before anything changes: a
// matrix without rows or not square (the Cholesky functions), a vector
// shorter than the matrix is high, a triangular matrix narrower than high,
// rows of different sizes, negative or too large rows and columns of the
// eliminators. Columns of a triangular matrix right of its square part have
// no unknowns and take no part in the inverses and the back substitution.
#ifndef VISION_ZENDRIK_LEGACY_ETS_SOLVERS_H_
#define VISION_ZENDRIK_LEGACY_ETS_SOLVERS_H_

#include "vision/zendrik_legacy/ets/FloatMat.h"

// L with A = L Lt from the diagonal and the upper triangle of the symmetric
// positive definite A. The flag is only cleared (a non-positive radicand or
// a near-zero pivot); callers that want a report set it true before.
ets_FloatMat ets_choleskyDecompose(const ets_FloatMat& matA, bool* successPtrA = nullptr);
// x with L Lt x = vecA, for the lower factor L. The flag is set.
ets_FloatVec ets_choleskySolve(const ets_FloatVec& vecA, const ets_FloatMat& lowerA,
                               bool* successPtrA = nullptr);
// The inverse of A through its factorisation, column by column. The flag is
// set (false when the factorisation or a solve failed).
ets_FloatMat ets_choleskyInverse(const ets_FloatMat& matA, bool* successPtrA = nullptr);
// Replaces A by its inverse as ets_choleskyInverse computes it.
ets_FloatMat& ets_choleskyInvert(ets_FloatMat& matA, bool* successPtrA = nullptr);
// The inverse of a lower triangular L. The flag is set.
ets_FloatMat ets_choleskyInvertsDecomposedLower(const ets_FloatMat& lowerA,
                                                bool* successPtrA = nullptr);
// The inverse of an upper triangular U. The flag is only cleared.
ets_FloatMat ets_choleskyInvertsDecomposedUpper(const ets_FloatMat& upperA,
                                                bool* successPtrA = nullptr);

// A Householder reflection from the right that zeroes the entries of row
// rowA left of column colA (the entry at colA becomes -alpha, alpha of the
// sign of that entry, positive for 0). A negative column or a row without
// weight there changes nothing.
void ets_householderZeroRowLeftOf(ets_FloatMat& matA, int32 rowA, int32 colA);
// A Householder reflection from the left that zeroes the entries of column
// colA below row rowA (note the order of the arguments). rowA equal to the
// height, or a column without weight there, changes nothing.
void ets_householderZeroColBelowOf(ets_FloatMat& matA, int32 colA, int32 rowA);
// The same reflection in plain loops, with the caller's work matrices: vecMatA
// ends as the scaled reflection vector (height x 1), prodMatA as the product
// row (1 x width). Allocates nothing once they have these sizes.
void ets_householderZeroColBelowOf(ets_FloatMat& matA, int32 colA, int32 rowA,
                                   ets_FloatMat& vecMatA, ets_FloatMat& prodMatA);

// x with U x = vecA by back substitution; neither argument changes.
ets_FloatVec ets_solveTriangByBackSubs(ets_FloatMat& upperA, ets_FloatVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_SOLVERS_H_
