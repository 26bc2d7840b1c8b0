// Decompositions of float matrices in the statistics module: eigenvectors of
// a symmetric tridiagonal matrix for given eigenvalues (inverse iteration
// with Rayleigh-quotient refinement), eigen-decompositions of symmetric and
// Gram matrices ("SVD" in this library's terms: eigenvalues ordered by
// magnitude, eigenvectors as rows), the thin singular value decomposition of
// a general matrix through its Gram matrix, the pseudo-inverse and the
// least-squares solution.
//
// The start vectors of the inverse iteration are pseudo-random with a seed
// taken from the first eigenvalue, so results are reproducible; the sign of
// each eigenvector (and so of the singular vectors) is whatever the
// iteration produces. Nothing here fails on singular or degenerate input;
// ill-shaped matrices (rows of different sizes, non-square where a square is
// needed) raise ert_RangeError, as do a negative first position or a count
// below -1.
#ifndef VISION_ZENDRIK_LEGACY_EST_SVD_H_
#define VISION_ZENDRIK_LEGACY_EST_SVD_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

// For the tridiagonal tA (n = its width) and m eigenvalues, vA becomes m rows
// of n, row i the eigenvector of lambdaA[i]; returns the m refined values.
// Eigenvalues whose vector the iteration cannot establish get a vector of
// the null space (values near zero) or one from a block iteration.
ebs_FloatArr est_symTriDiagEigenVectors(const ets_FloatMat& tA, const ebs_FloatArr& lambdaA,
                                        ets_FloatMat& vA);
// As above, but returns only the pairs it could establish, in input order;
// vA has as many rows as the result has values.
ebs_FloatArr est_stableSymTriDiagEigenVectors(const ets_FloatMat& tA,
                                              const ebs_FloatArr& lambdaA, ets_FloatMat& vA);

// The eigenvalues of the symmetric aA by decreasing magnitude from position
// firstA on, at most countA of them (-1: all), in dA; the eigenvectors as the
// rows of vA. The destructive form leaves aA tridiagonal.
void est_destructiveSymSvd(ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                           int32 countA);
void est_symSvd(const ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                int32 countA);
// The same for a positive semi-definite aA: eigenvalues clamped at 0 in
// decreasing order, the last nullCountA of them set to 0.
void est_destructiveGramSvd(ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                            int32 countA, int32 nullCountA);
void est_gramSvd(const ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                 int32 countA);

// The thin singular value decomposition aA = uA diag(dA) vAT of aA (m rows of
// width n): uA m x n, dA the n singular values in decreasing order, vA n x n
// with the right singular vectors as columns. Columns of uA that belong to
// singular values of at most 1e-10 are zero.
void est_svd(const ets_FloatMat& aA, ets_FloatMat& uA, ebs_FloatArr& dA, ets_FloatMat& vA);

// Replaces aA (m x n) by its n x m pseudo-inverse; singular values at or
// below toleranceA times the largest count as zero.
void est_invert(ets_FloatMat& aA, float toleranceA);

// The least-squares solution x = v diag(d+) uT b from a decomposition made by
// est_svd, or from aA itself; mismatched sizes raise ert_Error.
ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& uA, const ebs_FloatArr& dA,
                          const ets_FloatMat& vA, float toleranceA);
ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& aA, float toleranceA);

#endif  // VISION_ZENDRIK_LEGACY_EST_SVD_H_
