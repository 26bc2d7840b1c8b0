/*
 * Shape checks raise ert_RangeError with the caller's function name as the prefix, so a routine
 * such as the PCA reports errors under its own signature. The other helpers build zero vectors and
 * matrices, means, an inverse-root diagonal and a sort by magnitude for the statistics routines.
 */
#include "vision/zendrik_legacy/est/MatrixChecks.h"

#include <cmath>

void est_checkRectangular(const ets_FloatMat& matA, bool squareA, const char* functionA) {
  int32 width = matA.width();
  for (int32 i = 1; i < matA.height(); ++i) {
    if (matA[i].size() != width) {
      throw ert_RangeError("%s: row %i has %i entries, row 0 has %i: sizes do not fit", functionA,
                           i, matA[i].size(), width);
    }
  }
  // Squareness is tested only after every row has matched, so a ragged matrix reports the
  // offending row rather than the shape.
  if (squareA && matA.height() != width) {
    throw ert_RangeError("%s: the matrix is %i x %i, not square: sizes do not fit", functionA,
                         matA.height(), width);
  }
}

void est_checkCompactSize(int32 compactSizeA, int32 sizeA, const char* functionA) {
  // A vector size of 0 skips the check; a size of 4 needs a compact array of 7.
  if (sizeA > 0 && compactSizeA != 2 * sizeA - 1) {
    throw ert_RangeError("%s: a compact array of %i elements does not belong to vectors of %i: "
                         "sizes do not fit",
                         functionA, compactSizeA, sizeA);
  }
}

void est_checkVectorSizes(const ets_FloatVecArr& arrA, int32 sizeA, const char* functionA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (arrA[i].size() != sizeA) {
      throw ert_RangeError("%s: vector %i has %i elements, not %i: sizes do not fit", functionA, i,
                           arrA[i].size(), sizeA);
    }
  }
}

int32 est_commonSize(const ets_FloatVecArr& arrA, const char* functionA) {
  int32 size = arrA.size() > 0 ? arrA[0].size() : 0;
  est_checkVectorSizes(arrA, size, functionA);
  return size;
}

ets_FloatVec est_meanVec(const ets_FloatVecArr& arrA, int32 sizeA) {
  ets_FloatVec sum = est_zeroVec(sizeA);
  for (int32 k = 0; k < arrA.size(); ++k) sum += arrA[k];
  sum *= 1.0f / static_cast<float>(arrA.size());
  return sum;
}

ets_FloatVec est_zeroVec(int32 sizeA) {
  ets_FloatVec result;
  result.size(sizeA, false);
  result.init(0.0f);
  return result;
}

ets_FloatMat est_zeroMat(int32 heightA, int32 widthA) {
  // ets_FloatMat takes the width first, hence the swapped order of the arguments.
  ets_FloatMat result(widthA, heightA);
  result.init(0.0f);
  return result;
}

ets_FloatMat est_inverseRootDiag(const ebs_FloatArr& valuesA) {
  int32 size = valuesA.size();
  ets_FloatMat result = est_zeroMat(size, size);
  // A zero value gives an infinite entry, and a negative one gives NaN.
  for (int32 i = 0; i < size; ++i) result[i][i] = 1.0f / std::sqrt(valuesA[i]);
  return result;
}

void est_sortByMagnitude(ebs_FloatArr& valuesA) {
  ebs_FloatArr magnitudes;
  magnitudes.size(valuesA.size(), false);
  for (int32 i = 0; i < valuesA.size(); ++i) magnitudes[i] = std::fabs(valuesA[i]);
  // The indices that sort the magnitudes in descending order drive the reorder, so (1, -3, 2)
  // becomes (-3, 2, 1).
  valuesA.reorder(valuesA, magnitudes.indexArrSorted(ebs_DESCENDING));
}
