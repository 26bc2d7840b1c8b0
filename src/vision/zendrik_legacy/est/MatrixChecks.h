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

// Reorders the values by decreasing magnitude (the heap sort's order among
// equal magnitudes).
void est_sortByMagnitude(ebs_FloatArr& valuesA);

#endif  // VISION_ZENDRIK_LEGACY_EST_MATRIX_CHECKS_H_
