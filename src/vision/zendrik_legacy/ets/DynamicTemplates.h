// The algorithms shared by the dynamic float and double vectors and
// matrices (ets_FloatVec/ets_DoubleVec, ets_FloatMat/ets_DoubleMat): the size
// rule of vector arithmetic, normalisation, the matrix shape operations, the
// cyclic Jacobi eigen-decomposition and the Gauss-Jordan elimination with
// full pivoting. Each class calls them with its own texts; every quantity is
// computed in the element type of the class (float or double) except where
// a comment says the algorithm fixes another precision.
//
// A matrix here is an array of row vectors with height() rows and the width
// of row 0; the row vectors have arrPtr() and size().
#ifndef VISION_ZENDRIK_LEGACY_ETS_DYNAMIC_TEMPLATES_H_
#define VISION_ZENDRIK_LEGACY_ETS_DYNAMIC_TEMPLATES_H_

#include <cmath>
#include <type_traits>
#include <utility>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

// The dot product of each precision: blocks of eight with SSE for float,
// unrolled by eight in index order for double.
inline float ets_dot(const float* aA, const float* bA, int32 sizeA) {
  return ebs_dotProduct_uSSE(aA, bA, sizeA);
}
inline double ets_dot(const double* aA, const double* bA, int32 sizeA) {
  return ebs_dotProduct(aA, bA, sizeA);
}

// The element type of a vector or array class.
template <class Vec>
using ets_ScalarOf = typename std::remove_cv<typename std::remove_pointer<decltype(
    std::declval<Vec&>().arrPtr())>::type>::type;

// The element type of a matrix class (of its rows).
template <class Mat>
using ets_MatScalarOf =
    ets_ScalarOf<typename std::remove_reference<decltype(std::declval<const Mat&>()[0])>::type>;

// ----- vectors -----

// Every element negated (zeros become negative zeros).
template <class Vec>
Vec ets_negatedVec(const Vec& vecA) {
  Vec result;
  result.size(vecA.size(), false);
  for (int32 i = 0; i < vecA.size(); ++i) result[i] = -vecA[i];
  return result;
}

template <class Vec, class Scalar>
Vec& ets_scaleVec(Vec& vecA, Scalar factorA) {
  auto* values = vecA.arrPtr();
  for (int32 i = 0; i < vecA.size(); ++i) values[i] *= factorA;
  return vecA;
}

// targetA += operandA (subtractA: -=) under the size rule of the dynamic
// vectors: an empty operand changes nothing, an empty target takes a copy of
// the (negated) operand, other size mismatches raise formatA (with
// functionA, the operand's size and the target's size) and change nothing.
template <class Vec>
Vec& ets_addVec(Vec& targetA, const Vec& operandA, bool subtractA, const char* formatA,
                const char* functionA) {
  if (operandA.size() == 0) return targetA;
  if (targetA.size() == 0) {
    targetA = subtractA ? ets_negatedVec(operandA) : operandA;
    return targetA;
  }
  if (operandA.size() != targetA.size()) {
    throw ert_Error(formatA, functionA, operandA.size(), targetA.size());
  }
  auto* values = targetA.arrPtr();
  const auto* other = operandA.arrPtr();
  for (int32 i = 0; i < targetA.size(); ++i) {
    values[i] = subtractA ? values[i] - other[i] : other[i] + values[i];
  }
  return targetA;
}

// The elements from startA on, at most lengthA of them; both are clamped
// into the vector.
template <class Vec>
Vec ets_subVecOf(const Vec& vecA, int32 lengthA, int32 startA) {
  int32 start = startA < 0 ? 0 : (startA > vecA.size() ? vecA.size() : startA);
  int32 length = lengthA < 0 ? 0 : (lengthA > vecA.size() - start ? vecA.size() - start : lengthA);
  Vec result;
  result.size(length, false);
  for (int32 i = 0; i < length; ++i) result[i] = vecA[start + i];
  return result;
}

// Unit length by 1 / sqrt of the dot product with itself; a zero sum leaves
// the vector unchanged.
template <class Vec>
Vec& ets_normalizeVec(Vec& vecA) {
  using Scalar = ets_ScalarOf<Vec>;
  Scalar sum = ets_dot(vecA.arrPtr(), vecA.arrPtr(), vecA.size());
  if (sum == 0) return vecA;
  return ets_scaleVec(vecA, static_cast<Scalar>(1) / std::sqrt(sum));
}

// ----- matrices -----

// heightA rows of widthA entries (contents not kept).
template <class Mat>
void ets_sizeMat(Mat& matA, int32 widthA, int32 heightA) {
  matA.size(heightA, false);
  for (int32 i = 0; i < heightA; ++i) matA[i].size(widthA, false);
}

template <class Mat, class Scalar>
Mat& ets_initMat(Mat& matA, Scalar valueA) {
  for (int32 i = 0; i < matA.height(); ++i) matA[i].init(valueA);
  return matA;
}

// The n x n matrix with diagonalA(i) on the diagonal and zeros elsewhere.
template <class Mat, class Diagonal>
Mat& ets_diagonalMat(Mat& matA, int32 sizeA, Diagonal diagonalA) {
  ets_sizeMat(matA, sizeA, sizeA);
  ets_initMat(matA, 0);
  for (int32 i = 0; i < sizeA; ++i) matA[i][i] = diagonalA(i);
  return matA;
}

// The refusal of a binary operation whose operand has fewer rows.
[[noreturn]] inline void ets_refuseRowCount(const char* functionA, int32 rowsA, int32 heightA) {
  throw ert_RangeError("%s: the operand has %i rows, the matrix %i: sizes do not fit", functionA,
                       rowsA, heightA);
}

// Checks, before anything changes, that every row pair of targetA and
// operandA passes the size rule of the vector's += (-=), whose error
// (vecFormatA, vecFunctionA) it raises otherwise.
template <class Mat>
void ets_checkRowSizes(const Mat& targetA, const Mat& operandA, const char* functionA,
                       const char* vecFormatA, const char* vecFunctionA) {
  if (operandA.height() < targetA.height()) {
    ets_refuseRowCount(functionA, operandA.height(), targetA.height());
  }
  for (int32 i = 0; i < targetA.height(); ++i) {
    int32 own = targetA[i].size();
    int32 other = operandA[i].size();
    if (own != 0 && other != 0 && own != other) throw ert_Error(vecFormatA, vecFunctionA, other, own);
  }
}

// Row by row targetA += operandA (subtractA: -=).
template <class Mat>
Mat& ets_addMat(Mat& targetA, const Mat& operandA, bool subtractA, const char* functionA,
                const char* vecFormatA, const char* vecFunctionA) {
  ets_checkRowSizes(targetA, operandA, functionA, vecFormatA, vecFunctionA);
  for (int32 i = 0; i < targetA.height(); ++i) {
    if (subtractA) {
      targetA[i] -= operandA[i];
    } else {
      targetA[i] += operandA[i];
    }
  }
  return targetA;
}

// A new matrix whose row i is row i of leftA plus (minus) row i of rightA.
template <class Mat>
Mat ets_sumMat(const Mat& leftA, const Mat& rightA, bool subtractA, const char* functionA) {
  if (rightA.height() < leftA.height()) ets_refuseRowCount(functionA, rightA.height(), leftA.height());
  Mat result;
  result.size(leftA.height(), false);
  for (int32 i = 0; i < leftA.height(); ++i) {
    result[i] = subtractA ? leftA[i] - rightA[i] : leftA[i] + rightA[i];
  }
  return result;
}

// Each row negated.
template <class Mat>
Mat ets_negatedMat(const Mat& matA) {
  Mat result;
  result.size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) result[i] = ets_negatedVec(matA[i]);
  return result;
}

// One element per row, the row's dot product with the first elements of
// vecA; a row longer than vecA raises ert_RangeError.
template <class Vec, class Mat>
Vec ets_mapVec(const Mat& matA, const Vec& vecA, const char* functionA) {
  for (int32 i = 0; i < matA.height(); ++i) {
    if (matA[i].size() > vecA.size()) {
      throw ert_RangeError("%s: row %i has %i entries, the vector %i: sizes do not fit", functionA,
                           i, matA[i].size(), vecA.size());
    }
  }
  Vec result;
  result.size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) {
    result[i] = ets_dot(matA[i].arrPtr(), vecA.arrPtr(), matA[i].size());
  }
  return result;
}

// Column k of matA (formatA with k and the width when k is outside).
template <class Vec, class Mat>
Vec ets_columnOf(const Mat& matA, int32 indexA, const char* formatA) {
  if (indexA < 0 || indexA >= matA.width()) throw ert_RangeError(formatA, indexA, matA.width());
  Vec result;
  result.size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) result[i] = matA[i][indexA];
  return result;
}

template <class Mat, class Arr>
void ets_setColumn(Mat& matA, int32 indexA, const Arr& colA, const char* indexFormatA,
                   const char* sizeFormatA) {
  if (indexA < 0 || indexA >= matA.width()) throw ert_RangeError(indexFormatA, indexA, matA.width());
  if (colA.size() != matA.height()) throw ert_RangeError(sizeFormatA, colA.size(), matA.height());
  for (int32 i = 0; i < matA.height(); ++i) matA[i][indexA] = colA[i];
}

// The product leftA * rightA, one dot product per entry with the copied
// column of rightA; dimensions that do not fit raise formatA with (height,
// width) of both.
template <class Vec, class Mat>
Mat ets_productMat(const Mat& leftA, const Mat& rightA, const char* formatA,
                   const char* columnFormatA) {
  int32 w = leftA.width();
  if ((leftA.height() == 0 && rightA.height() != 0) || w != rightA.height()) {
    throw ert_Error(formatA, leftA.height(), w, rightA.height(), rightA.width());
  }
  Mat result;
  if (leftA.height() == 0) return result;
  int32 columns = w == 0 ? 0 : rightA.width();
  ets_sizeMat(result, columns, leftA.height());
  for (int32 k = 0; k < columns; ++k) {
    Vec column = ets_columnOf<Vec>(rightA, k, columnFormatA);
    for (int32 i = 0; i < leftA.height(); ++i) {
      result[i][k] = ets_dot(leftA[i].arrPtr(), column.arrPtr(), w);
    }
  }
  return result;
}

template <class Mat>
Mat ets_transposedMat(const Mat& matA) {
  Mat result;
  if (matA.height() == 0) return result;
  ets_sizeMat(result, matA.height(), matA.width());
  for (int32 i = 0; i < matA.height(); ++i) {
    for (int32 j = 0; j < matA.width(); ++j) result[j][i] = matA[i][j];
  }
  return result;
}

// The block of rowsA x colsA entries from (firstRowA, firstColA), every
// argument clamped into the matrix.
template <class Mat>
Mat ets_subMatOf(const Mat& matA, int32 rowsA, int32 colsA, int32 firstRowA, int32 firstColA) {
  auto clamp = [](int32 valueA, int32 limitA) {
    return valueA < 0 ? 0 : (valueA > limitA ? limitA : valueA);
  };
  int32 firstRow = clamp(firstRowA, matA.height());
  int32 firstCol = clamp(firstColA, matA.width());
  int32 rows = clamp(rowsA, matA.height() - firstRow);
  int32 cols = clamp(colsA, matA.width() - firstCol);
  Mat result;
  ets_sizeMat(result, cols, rows);
  for (int32 i = 0; i < rows; ++i) {
    for (int32 j = 0; j < cols; ++j) result[i][j] = matA[firstRow + i][firstCol + j];
  }
  return result;
}

// Row i becomes the old row orderA[i]; an order longer than the matrix or
// naming a row outside it raises ert_RangeError before anything changes.
template <class Mat, class Order>
Mat& ets_reorderRows(Mat& matA, const Order& orderA, const char* functionA) {
  if (orderA.size() > matA.height()) ets_refuseRowCount(functionA, orderA.size(), matA.height());
  for (int32 i = 0; i < orderA.size(); ++i) {
    if (orderA[i] < 0 || orderA[i] >= matA.height()) {
      throw ert_RangeError("%s: index %i at position %i is outside the matrix of height %i",
                           functionA, orderA[i], i, matA.height());
    }
  }
  Mat old(matA);
  for (int32 i = 0; i < orderA.size(); ++i) matA[i] = old[orderA[i]];
  return matA;
}

// Equal counts and vectors equal within the tolerance, compared first to last.
template <class Arr>
bool ets_equalVecArr(const Arr& aA, const Arr& bA) {
  if (aA.size() != bA.size()) return false;
  for (int32 i = 0; i < aA.size(); ++i) {
    if (!(aA[i] == bA[i])) return false;
  }
  return true;
}

// Equal heights and rows equal within the tolerance, compared last first.
template <class Mat>
bool ets_equalMat(const Mat& aA, const Mat& bA) {
  if (aA.height() != bA.height()) return false;
  for (int32 i = aA.height() - 1; i >= 0; --i) {
    if (!(aA[i] == bA[i])) return false;
  }
  return true;
}

// Square, and every pair (i, j), (j, i) of entries larger than
// (max - min) * 3e-8 (the constant in single precision) equal within 1e-4 of
// the larger magnitude.
template <class Mat>
bool ets_isSymmetricMat(const Mat& matA) {
  using Scalar = ets_MatScalarOf<Mat>;
  if (matA.height() == 0) return true;
  int32 n = matA.height();
  if (matA.width() != n) return false;
  Scalar hi = matA[0][0];
  Scalar lo = hi;
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      Scalar e = matA[i][j];
      if (e > hi) hi = e;
      if (e < lo) lo = e;
    }
  }
  Scalar tolerance = (hi - lo) * static_cast<Scalar>(3e-8f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      Scalar e = std::fabs(matA[i][j]);
      Scalar g = std::fabs(matA[j][i]);
      if (e > tolerance && g > tolerance) {
        Scalar larger = e > g ? e : g;
        if (std::fabs(matA[i][j] - matA[j][i]) > static_cast<Scalar>(1e-4) * larger) return false;
      }
    }
  }
  return true;
}

template <class Mat>
Mat& ets_copyLowerTriangle(Mat& matA) {
  int32 n = matA.width() < matA.height() ? matA.width() : matA.height();
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) matA[j][i] = matA[i][j];
  }
  return matA;
}

// The sum of |entry| above the diagonal, row by row.
template <class Mat>
ets_MatScalarOf<Mat> ets_sumOfUpperTriangle(const Mat& matA) {
  using Scalar = ets_MatScalarOf<Mat>;
  int32 w = matA.width();
  int32 rows = matA.height() < w ? matA.height() : w;
  Scalar sum = 0;
  for (int32 i = 0; i < rows; ++i) {
    for (int32 j = i + 1; j < w; ++j) sum += std::fabs(matA[i][j]);
  }
  return sum;
}

// Whether 100 |b| + a equals |a| (the sum takes the signed a).
template <class Scalar>
bool ets_neglectable(Scalar aA, Scalar bA) {
  return static_cast<Scalar>(100) * std::fabs(bA) + aA == std::fabs(aA);
}

namespace ets_internal {

// One rotation of the Jacobi sweeps on a pair of entries.
template <class Scalar>
void jacobiRotate(Scalar& pA, Scalar& qA, Scalar sA, Scalar tauA) {
  Scalar p = pA;
  Scalar q = qA;
  pA = (tauA * p + q) * -sA + p;
  qA = (q * -tauA + p) * sA + q;
}

// The magnitude that the pivot search compares, and the reciprocal of the
// pivot, in the precision of each element type.
inline float pivotMagnitude(float valueA) { return std::fabs(valueA); }
inline double pivotMagnitude(double valueA) { return std::fabs(valueA); }
inline float pivotMagnitude(const ebs_Complex& valueA) { return valueA.abs(); }
inline float reciprocal(float valueA) { return 1.0f / valueA; }
inline double reciprocal(double valueA) { return 1.0 / valueA; }
inline ebs_Complex reciprocal(const ebs_Complex& valueA) {
  return ebs_Complex(1.0f, 0.0f) / valueA;
}

template <class Scalar>
void swapRows(Scalar* aA, Scalar* bA, int32 sizeA) {
  for (int32 i = 0; i < sizeA; ++i) {
    Scalar value = aA[i];
    aA[i] = bA[i];
    bA[i] = value;
  }
}

}  // namespace ets_internal

// Cyclic Jacobi eigen-decomposition of the square matrix matA (its diagonal
// and upper triangle): eigenVecMatA gets the unit eigenvectors as columns,
// eigenValueArrA the eigenvalues in diagonal order. Only the upper triangle
// is worked on; it is restored from the lower one at the end. θ and the
// rotation's t and c are formed in double, the threshold's divisor 5 n² in
// float; the rest in the matrix's precision. Returns false when 30 sweeps
// did not converge (the results of the last sweep stand). notSquareA is the
// refusal of a matrix that is not square (with height and width).
template <class Mat, class Arr>
bool ets_jacobiEigenspace(Mat& matA, Mat& eigenVecMatA, Arr& eigenValueArrA,
                          const char* notSquareA) {
  using Scalar = ets_ScalarOf<Arr>;
  constexpr int32 kSweeps = 30;
  if (matA.height() > 0 && matA.height() != matA.width()) {
    throw ert_Error(notSquareA, matA.height(), matA.width());
  }
  int32 n = matA.width();
  Mat& a = matA;
  Mat& v = eigenVecMatA;
  Arr& d = eigenValueArrA;
  ets_diagonalMat(v, n, [](int32) { return 1; });
  d.size(n, false);
  for (int32 i = 0; i < n; ++i) d[i] = a[i][i];
  Scalar divisor = static_cast<Scalar>(5.0f * static_cast<float>(n * n));
  bool converged = false;
  for (int32 sweep = 1; sweep <= kSweeps; ++sweep) {
    Scalar sum = ets_sumOfUpperTriangle(a);
    if (sum == 0) {
      converged = true;
      break;
    }
    Scalar threshold = sweep <= 3 ? sum / divisor : 0;
    for (int32 j = 0; j + 1 < n; ++j) {
      for (int32 k = j + 1; k < n; ++k) {
        Scalar ajk = a[j][k];
        Scalar g = static_cast<Scalar>(100) * std::fabs(ajk);
        if (std::fabs(d[j]) == d[j] + g && std::fabs(d[k]) == d[k] + g) {
          a[j][k] = 0;
          continue;
        }
        if (!(std::fabs(ajk) > threshold)) continue;
        Scalar h = d[k] - d[j];
        Scalar t;
        if (std::fabs(h) == h + g) {
          t = ajk / h;
        } else {
          Scalar theta =
              static_cast<Scalar>(0.5 * static_cast<double>(h) / static_cast<double>(ajk));
          double sign = theta < 0 ? -1.0 : 1.0;
          t = static_cast<Scalar>(sign / (std::fabs(static_cast<double>(theta)) +
                                          std::hypot(static_cast<double>(theta), 1.0)));
        }
        Scalar c = static_cast<Scalar>(1.0 / std::hypot(static_cast<double>(t), 1.0));
        Scalar s = t * c;
        Scalar tau = s / (c + 1);
        Scalar z = ajk * t;
        a[j][k] = 0;
        d[j] = d[j] - z;
        d[k] = z + d[k];
        for (int32 l = 0; l < j; ++l) ets_internal::jacobiRotate(a[l][j], a[l][k], s, tau);
        for (int32 l = j + 1; l < k; ++l) ets_internal::jacobiRotate(a[j][l], a[l][k], s, tau);
        for (int32 l = k + 1; l < n; ++l) ets_internal::jacobiRotate(a[j][l], a[k][l], s, tau);
        for (int32 l = 0; l < n; ++l) ets_internal::jacobiRotate(v[l][j], v[l][k], s, tau);
      }
    }
  }
  ets_copyLowerTriangle(a);
  return converged;
}

// Gauss-Jordan elimination with full pivoting of a copy of the square
// matrix matA (the first strictly largest magnitude in row-major order is
// the pivot; the reciprocal is formed once per pivot), applying every row
// operation to the rows of targetMatA and the elements of targetVecA too
// (either may be null). False when no non-zero pivot is left. The elements
// are float, double or complex.
template <class Mat, class Vec>
bool ets_gaussJordan(const Mat& matA, Mat* targetMatA, Vec* targetVecA) {
  using Scalar = ets_ScalarOf<Vec>;
  int32 n = matA.height();
  Mat w(matA);
  ert_TmplArr<int32> mark;
  mark.size(n, false);
  for (int32 i = 0; i < n; ++i) mark[i] = 0;
  for (int32 step = 0; step < n; ++step) {
    decltype(ets_internal::pivotMagnitude(std::declval<Scalar>())) big = 0;
    int32 pivotRow = -1;
    int32 pivotCol = -1;
    for (int32 r = 0; r < n; ++r) {
      if (mark[r] == 1) continue;
      for (int32 c = 0; c < n; ++c) {
        if (mark[c] == 0 && ets_internal::pivotMagnitude(w[r][c]) > big) {
          big = ets_internal::pivotMagnitude(w[r][c]);
          pivotRow = r;
          pivotCol = c;
        }
      }
    }
    if (pivotRow < 0) return false;
    int32 c = pivotCol;
    mark[c] = 1;
    if (pivotRow != c) {
      ets_internal::swapRows(w[pivotRow].arrPtr(), w[c].arrPtr(), n);
      if (targetMatA != nullptr) {
        ets_internal::swapRows((*targetMatA)[pivotRow].arrPtr(), (*targetMatA)[c].arrPtr(), n);
      }
      if (targetVecA != nullptr) {
        ets_internal::swapRows(targetVecA->arrPtr() + pivotRow, targetVecA->arrPtr() + c, 1);
      }
    }
    Scalar q = ets_internal::reciprocal(w[c][c]);
    ets_scaleVec(w[c], q);
    if (targetMatA != nullptr) ets_scaleVec((*targetMatA)[c], q);
    if (targetVecA != nullptr) (*targetVecA)[c] = q * (*targetVecA)[c];
    for (int32 l = 0; l < n; ++l) {
      if (l == c) continue;
      Scalar f = w[l][c];
      for (int32 m = 0; m < n; ++m) w[l][m] = w[l][m] - w[c][m] * f;
      if (targetMatA != nullptr) {
        Scalar* row = (*targetMatA)[l].arrPtr();
        const Scalar* pivot = (*targetMatA)[c].arrPtr();
        for (int32 m = 0; m < n; ++m) row[m] = row[m] - pivot[m] * f;
      }
      if (targetVecA != nullptr) (*targetVecA)[l] = (*targetVecA)[l] - f * (*targetVecA)[c];
    }
  }
  return true;
}

// The checks of inverse and solve: zeroA for a matrix without rows,
// notSquareA for one that is not square.
template <class Mat>
void ets_checkSquare(const Mat& matA, const char* zeroA, const char* notSquareA) {
  if (matA.height() == 0) throw ert_Error("%s", zeroA);
  if (matA.width() != matA.height()) throw ert_Error("%s", notSquareA);
}

#endif  // VISION_ZENDRIK_LEGACY_ETS_DYNAMIC_TEMPLATES_H_
