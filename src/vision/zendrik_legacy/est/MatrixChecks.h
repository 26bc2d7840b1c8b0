// Checks and small steps shared by the decomposition routines of the
// statistics module.
#ifndef VISION_ZENDRIK_LEGACY_EST_MATRIX_CHECKS_H_
#define VISION_ZENDRIK_LEGACY_EST_MATRIX_CHECKS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

// Raises ert_RangeError naming functionA unless every row of matA has the
// width of row 0 and, with squareA, the height equals the width.
void est_checkRectangular(const ets_FloatMat& matA, bool squareA, const char* functionA);

// Raises ert_RangeError naming functionA unless a compact tridiagonal array
// of compactSizeA elements belongs to vectors of sizeA elements (2 n - 1).
void est_checkCompactSize(int32 compactSizeA, int32 sizeA, const char* functionA);

// Raises ert_RangeError naming functionA unless every vector of arrA has
// sizeA elements.
void est_checkVectorSizes(const ets_FloatVecArr& arrA, int32 sizeA, const char* functionA);

// The size of the first vector of arrA (0 for no vectors), after the check
// that every vector has it.
int32 est_commonSize(const ets_FloatVecArr& arrA, const char* functionA);

// The mean of the vectors (each of sizeA elements): their sum, added in
// order into sizeA zeros, times the float reciprocal of their count.
ets_FloatVec est_meanVec(const ets_FloatVecArr& arrA, int32 sizeA);

// sizeA zeros, and a heightA x widthA matrix of zeros.
ets_FloatVec est_zeroVec(int32 sizeA);
ets_FloatMat est_zeroMat(int32 heightA, int32 widthA);

// The square matrix with 1 / sqrt(v) (float) of each value v on its
// diagonal and zeros elsewhere.
ets_FloatMat est_inverseRootDiag(const ebs_FloatArr& valuesA);

// Reorders the values by decreasing magnitude (the heap sort's order among
// equal magnitudes).
void est_sortByMagnitude(ebs_FloatArr& valuesA);

#endif  // VISION_ZENDRIK_LEGACY_EST_MATRIX_CHECKS_H_
