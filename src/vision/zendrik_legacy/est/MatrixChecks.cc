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
  if (squareA && matA.height() != width) {
    throw ert_RangeError("%s: the matrix is %i x %i, not square: sizes do not fit", functionA,
                         matA.height(), width);
  }
}

void est_checkCompactSize(int32 compactSizeA, int32 sizeA, const char* functionA) {
  if (sizeA > 0 && compactSizeA != 2 * sizeA - 1) {
    throw ert_RangeError("%s: a compact array of %i elements does not belong to vectors of %i: "
                         "sizes do not fit",
                         functionA, compactSizeA, sizeA);
  }
}

void est_sortByMagnitude(ebs_FloatArr& valuesA) {
  ebs_FloatArr magnitudes;
  magnitudes.size(valuesA.size(), false);
  for (int32 i = 0; i < valuesA.size(); ++i) magnitudes[i] = std::fabs(valuesA[i]);
  valuesA.reorder(valuesA, magnitudes.indexArrSorted(ebs_DESCENDING));
}
