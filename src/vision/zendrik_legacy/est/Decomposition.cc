#include "vision/zendrik_legacy/est/Decomposition.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/est/MatrixChecks.h"

namespace {

// 1e-20 as the float constant of the saturation and its double widening.
constexpr float kTiny = 1e-20f;

}  // namespace

// Example: 3e-21 becomes 1e-20, while -3e-21 and 0 become -1e-20, since only a strictly positive
// value gets the positive bound. Values at or above 1e-20 in magnitude pass unchanged.
float est_invSat(float xA) {
  if (std::fabs(xA) >= kTiny) return xA;
  return xA > 0 ? kTiny : -kTiny;
}

double est_invSat(double xA) {
  // Widening the float constant makes the double bound exactly the float one, so both forms switch
  // at the same value.
  const double tiny = static_cast<double>(kTiny);
  if (std::fabs(xA) >= tiny) return xA;
  return xA > 0 ? tiny : -tiny;
}

void est_orthnorm(ets_FloatMat& matA) {
  est_checkRectangular(matA, false, "void est_orthnorm( ets_FloatMat& matA )");
  for (int32 i = 0; i < matA.height(); ++i) {
    // A copy of row i, reduced against rows 0..i-1, which already hold their orthonormal
    // replacements.
    ets_FloatVec v = matA[i];
    for (int32 j = 0; j < i; ++j) {
      const ets_FloatVec& row = matA[j];
      // Each projection uses the partly reduced v rather than the original row (modified
      // Gram-Schmidt), which loses less orthogonality in float.
      v -= row * ebs_dotProduct_uSSE(row.arrPtr(), v.arrPtr(), row.size());
    }
    v.normalize();
    matA[i] = v;
  }
}

void est_luDecomposition(const ets_FloatMat& aA, ets_FloatMat& luA, ebs_IntArr& permA) {
  int32 n = aA.height();
  for (int32 i = 0; i < n; ++i) {
    // Every row must have n entries; a matrix with no rows gives empty luA and permA.
    if (aA[i].size() != n) throw ert_Error("%s:\naA must be a square matrix", "");
  }
  ets_FloatMat u(n, n);
  u.init(0.0f);
  luA.size(n, n);
  luA.init(0.0f);
  // permA starts as the identity and is swapped along with luA's rows, so aA is read through it
  // instead of being permuted.
  permA.size(n, false);
  for (int32 i = 0; i < n; ++i) permA[i] = i;
  for (int32 i = 0; i < n; ++i) {
    // Crout step for column i: the U entries above the diagonal are kept in the separate u and
    // copied into luA at the end.
    for (int32 j = 0; j < i; ++j) {
      float sum = aA[permA[j]][i];
      for (int32 k = 0; k < j; ++k) sum -= luA[j][k] * u[k][i];
      u[j][i] = sum;
    }
    // Candidates for the pivot and the multipliers of column i, before division by the pivot.
    for (int32 j = i; j < n; ++j) {
      float sum = aA[permA[j]][i];
      for (int32 k = 0; k < i; ++k) sum -= luA[j][k] * u[k][i];
      luA[j][i] = sum;
    }
    int32 pivot = i;
    float largest = 0.0f;
    // Partial pivoting picks the row with the largest magnitude in column i; when all are zero the
    // pivot stays at i.
    for (int32 j = i; j < n; ++j) {
      if (std::fabs(luA[j][i]) > largest) {
        largest = std::fabs(luA[j][i]);
        pivot = j;
      }
    }
    // Swaps only columns 0..i, the part of the two rows filled so far; later columns are still
    // zero.
    for (int32 k = 0; k <= i; ++k) {
      float value = luA[pivot][k];
      luA[pivot][k] = luA[i][k];
      luA[i][k] = value;
    }
    int32 index = permA[pivot];
    permA[pivot] = permA[i];
    permA[i] = index;
    u[i][i] = luA[i][i];
    double inverse;
    // A pivot at or below 1e-20 in magnitude gets an inverse of ±1e20 (-1e20 for zero), so the
    // multipliers stay finite.
    if (std::fabs(static_cast<double>(u[i][i])) > 1e-20) {
      inverse = 1.0 / static_cast<double>(u[i][i]);
    } else {
      inverse = u[i][i] > 0 ? 1e20 : -1e20;
    }
    float factor = static_cast<float>(inverse);
    for (int32 j = i + 1; j < n; ++j) luA[j][i] *= factor;
  }
  // Writes U on and above the diagonal; the diagonal in u was set from the pivoted luA entry, so
  // the pivots are unchanged.
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i; j < n; ++j) luA[i][j] = u[i][j];
  }
}

void est_symTriDiag(ets_FloatMat& aA, ets_FloatMat* qA) {
  est_checkRectangular(aA, true, "void est_symTriDiag( ets_FloatMat& aA, ets_FloatMat* qA )");
  int32 n = aA.width();
  if (qA != nullptr) qA->identity(n);
  ets_FloatMat& a = aA;
  ert_TmplArr<float> u;
  ert_TmplArr<float> p;
  ert_TmplArr<float> q;
  u.size(n, false);
  p.size(n, false);
  q.size(n, false);
  // Householder steps run from the last row up. Step r clears row r left of the sub-diagonal, and
  // column r above the super-diagonal, and touches only the leading (r + 1) x (r + 1) block.
  for (int32 r = n - 1; r >= 1; --r) {
    float sigma = 0.0f;
    for (int32 j = 0; j < r; ++j) sigma += a[r][j] * a[r][j];
    float b = a[r][r - 1];
    // c takes b's sign so that u[r-1] = b + c adds magnitudes instead of cancelling.
    float c = b > 0 ? std::sqrt(sigma) : -std::sqrt(sigma);
    for (int32 j = 0; j < r; ++j) u[j] = a[r][j];
    u[r - 1] = b + c;
    u[r] = 0.0f;
    // h = |u|^2 / 2, since the entries of u sum in squares to sigma - b^2 + (b + c)^2 = sigma + 2
    // b c + c^2. Example with a[r][0..1] = 0, 3: sigma 9, c 3, u = (0, 6), h 18.
    float h = (2.0f * b * c + c * c + sigma) * 0.5f;
    // A zero row gives h = 0 and beta = 0, so p, q, f and the qA update all vanish and the step
    // leaves the matrix as it is.
    float beta = h == 0.0f ? 0.0f : 1.0f / h;
    for (int32 k = 0; k <= r; ++k) {
      float sum = 0.0f;
      for (int32 m = 0; m < r; ++m) sum += a[k][m] * u[m];
      p[k] = beta * sum;
    }
    float sum = 0.0f;
    for (int32 k = 0; k <= r; ++k) sum += p[k] * u[k];
    // p = beta A u and K = -beta (p . u) / 2, so q = p + K u gives the symmetric update A - q u^T
    // - u q^T of the leading r x r block.
    float bigK = static_cast<float>(static_cast<double>(sum) * static_cast<double>(beta * -0.5f));
    for (int32 l = 0; l < r; ++l) q[l] = u[l] * bigK + p[l];
    for (int32 m = 0; m < r; ++m) {
      for (int32 k = 0; k < r; ++k) a[m][k] -= q[k] * u[m] + u[k] * q[m];
    }
    // Row r lies outside that block; its sub-diagonal entry and the mirrored one drop by u[r-1]
    // p[r].
    float f = u[r - 1] * p[r];
    a[r][r - 1] -= f;
    a[r - 1][r] -= f;
    // The remaining entries of row and column r are set to exact zero instead of keeping rounding
    // residue.
    for (int32 j = 0; j + 2 <= r; ++j) {
      a[r][j] = 0.0f;
      a[j][r] = 0.0f;
    }
    if (qA != nullptr) {
      // Applies the reflector I - beta u u^T to columns 0..r-1 of every row of qA.
      for (int32 g = 0; g < n; ++g) {
        ets_FloatVec& row = (*qA)[g];
        float dot = 0.0f;
        for (int32 k = 0; k < r; ++k) dot += row[k] * u[k];
        float s = beta * dot;
        for (int32 k = 0; k < r; ++k) row[k] -= u[k] * s;
      }
    }
  }
}

void est_symTriDiagEigenValues(const ets_FloatMat& tA, ebs_FloatArr& evA) {
  est_checkRectangular(tA, true,
                       "void est_symTriDiagEigenValues( const ets_FloatMat& tA, ebs_FloatArr& evA )");
  int32 n = tA.width();
  // d[2i + 1] is diagonal entry i, d[2i] the entry between i - 1 and i.
  ert_TmplArr<double> d;
  d.size(2 * n + 1, false);
  for (int32 i = 0; i < 2 * n + 1; ++i) d[i] = 0;
  for (int32 i = 0; i < n; ++i) {
    d[2 * i + 1] = tA[i][i];
    if (i >= 1) d[2 * i] = tA[i - 1][i];
  }
  // Column k of the QR step: q_k's entries in rows k - 1, k, k + 1 (qLow,
  // qMid, qHigh) and R's entries r(k-2, k), r(k-1, k), r(k, k).
  ert_TmplArr<double> qLow, qMid, qHigh, rFar, rNear, rDiag;
  for (ert_TmplArr<double>* arr : {&qLow, &qMid, &qHigh, &rFar, &rNear, &rDiag}) {
    arr->size(n + 2, false);
    for (int32 i = 0; i < n + 2; ++i) (*arr)[i] = 0;
  }
  // off(i) is the entry between i and i + 1; d[0] is a permanent zero standing for the entry above
  // row 0.
  auto diag = [&](int32 iA) -> double& { return d[2 * iA + 1]; };
  auto off = [&](int32 iA) -> double& { return d[2 * iA + 2]; };
  // j is the size of the active window 0..j-1; rows from j down are deflated and hold final
  // eigenvalues.
  int32 j = n;
  for (int32 sweep = 0; j >= 2 && sweep < 30 * n + 1; ++sweep) {
    double b = diag(j - 2);
    double c = off(j - 2);
    double e = diag(j - 1);
    double f = (b + e) * 0.5;
    double g = std::sqrt((b - e) * (b - e) * 0.25 + c * c);
    // Wilkinson shift: of the two eigenvalues f ± g of the trailing 2 x 2 block, the one nearer e.
    double mu = e < f ? f - g : f + g;
    for (int32 k = 0; k < j; ++k) {
      double w = d[2 * k];
      double vk = diag(k) - mu;
      double v = off(k);
      double q2 = k >= 2 ? qHigh[k - 2] : 0.0;  // q_{k-2}[k-1]
      double q1Low = k >= 1 ? qMid[k - 1] : 0.0;  // q_{k-1}[k-1]
      double q1High = k >= 1 ? qHigh[k - 1] : 0.0;  // q_{k-1}[k]
      double rkm2 = q2 * w;
      double rkm1 = q1Low * w + q1High * vk;
      // r(k, k)^2 is the column's squared norm minus its two projections. Rounding can make it
      // zero or negative, and then r(k, k) and q_k are set to zero instead of dividing.
      double big = v * v + (vk * vk + w * w) - rkm2 * rkm2 - rkm1 * rkm1;
      double rkk = 0;
      double inv = 0;
      if (big > 0) {
        rkk = std::sqrt(big);
        inv = 1.0 / rkk;
      }
      rFar[k] = rkm2;
      rNear[k] = rkm1;
      rDiag[k] = rkk;
      qLow[k] = (w - rkm2 * q2 - rkm1 * q1Low) * inv;
      qMid[k] = (vk - rkm1 * q1High) * inv;
      qHigh[k] = v * inv;
    }
    // The RQ step below reads rFar[t+2] and rNear[t+1] up to index j, one past the columns just
    // computed.
    rFar[j] = 0;
    rNear[j] = 0;
    // Forms the new T = R Q + mu I. Only the diagonal and the entries between neighbours are
    // computed, since the product stays tridiagonal.
    for (int32 t = 0; t < j; ++t) {
      if (t < j - 1) {
        diag(t) = (rDiag[t] * qMid[t] + rNear[t + 1] * qHigh[t]) + mu;
        off(t) = rFar[t + 2] * qHigh[t + 1] + (rDiag[t] * qLow[t + 1] + rNear[t + 1] * qMid[t + 1]);
      } else {
        diag(t) = mu + rDiag[t] * qMid[t];
      }
    }
    d[0] = 0;
    // Keeps the window decoupled from the deflated rows below it.
    off(j - 1) = 0;
    // Deflates while the last off-diagonal entry is negligible: its square below 1e-8 times the
    // sum of the two diagonal squares. Example: diagonals 4 and 3 give a bound of 2.5e-7, so an
    // entry of 4e-4 (1.6e-7 squared) is dropped.
    while (j >= 2 && (diag(j - 2) * diag(j - 2) + diag(j - 1) * diag(j - 1)) * 1e-8 >
                         off(j - 2) * off(j - 2)) {
      off(j - 2) = 0;
      --j;
    }
  }
  evA.size(n, false);
  // If the sweep limit ends the loop first, the diagonal is returned as it stands. n = 0 gives an
  // empty result and n = 1 the single entry.
  for (int32 i = 0; i < n; ++i) evA[i] = static_cast<float>(diag(i));
}

void est_symEigenValues(const ets_FloatMat& aA, ebs_FloatArr& evA) {
  ets_FloatMat a(aA);
  // Without qA the reduction only produces the tridiagonal matrix the eigenvalue step needs.
  est_symTriDiag(a, nullptr);
  est_symTriDiagEigenValues(a, evA);
  est_sortByMagnitude(evA);
}

void est_compactTriDiagSymMat(const ets_FloatMat& tA, ebs_FloatArr& compactA) {
  est_checkRectangular(tA, true,
                       "void est_compactTriDiagSymMat( const ets_FloatMat& tA, ebs_FloatArr& "
                       "compactA )");
  int32 n = tA.width();
  // n = 0 gives an empty array instead of 2 n - 1 = -1 elements.
  compactA.size(n > 0 ? 2 * n - 1 : 0, false);
  for (int32 i = 0; i < n; ++i) {
    compactA[2 * i] = tA[i][i];
    // Only the upper neighbour is read; symmetry makes tA[i + 1][i] the same entry.
    if (i + 1 < n) compactA[2 * i + 1] = tA[i][i + 1];
  }
}

namespace {

// y = T x on the compact array, each sum in Scalar.
template <class Scalar, class Vec>
void compactMap(const ebs_FloatArr& compactA, const Vec& xA, Vec& yA, const char* functionA) {
  int32 n = xA.size();
  // The compact size is checked against n before any element is read.
  est_checkCompactSize(compactA.size(), n, functionA);
  yA.size(n, false);
  if (n == 0) return;
  auto d = [&](int32 iA) { return static_cast<Scalar>(compactA[2 * iA]); };
  auto e = [&](int32 iA) { return static_cast<Scalar>(compactA[2 * iA + 1]); };
  // One element has no off-diagonal entry, so e(0) must not be read.
  if (n == 1) {
    yA[0] = d(0) * xA[0];
    return;
  }
  yA[0] = d(0) * xA[0] + e(0) * xA[1];
  for (int32 k = 1; k < n - 1; ++k) {
    // Each row is summed lower, diagonal, upper in Scalar, so the float and double forms differ
    // only by precision.
    yA[k] = (e(k - 1) * xA[k - 1] + d(k) * xA[k]) + e(k) * xA[k + 1];
  }
  yA[n - 1] = e(n - 2) * xA[n - 2] + d(n - 1) * xA[n - 1];
}

}  // namespace

void est_compactTriDiagSymMap(const ebs_FloatArr& compactA, const ets_DoubleVec& xA,
                              ets_DoubleVec& yA) {
  compactMap<double>(compactA, xA, yA,
                     "void est_compactTriDiagSymMap( const ebs_FloatArr& cA, const ets_DoubleVec& "
                     "xA, ets_DoubleVec& yA )");
}

void est_compactTriDiagSymMap(const ebs_FloatArr& compactA, const ets_FloatVec& xA,
                              ets_FloatVec& yA) {
  compactMap<float>(compactA, xA, yA,
                    "void est_compactTriDiagSymMap( const ebs_FloatArr& cA, const ets_FloatVec& "
                    "xA, ets_FloatVec& yA )");
}

void est_compactLuDecomposition(const ebs_FloatArr& compactA, float shiftA, ebs_DoubleArr& luA) {
  // A compact size of 2 m - 1 gives m rows; an empty array gives m = 0 and an empty luA. Example:
  // compact (2, 1, 2) with shift 0 gives row 0 = (0, 2, 1). Row 1 then has l = 1 / 2 = 0.5, u = 2
  // - 1 * 0.5 = 1.5 and e = 0.
  int32 m = (compactA.size() + 1) / 2;
  luA.size(3 * m, false);
  for (int32 k = 0; k < m; ++k) {
    // The shift is subtracted in float before the pivot is widened to double.
    float shifted = compactA[2 * k] - shiftA;
    if (k == 0) {
      luA[0] = 0;
      luA[1] = est_invSat(shifted);
    } else {
      // Divides by the previous pivot, which est_invSat has kept at least 1e-20 in magnitude.
      double l = static_cast<double>(compactA[2 * k - 1]) / luA[3 * k - 2];
      luA[3 * k] = l;
      luA[3 * k + 1] =
          est_invSat(static_cast<double>(shifted) - static_cast<double>(compactA[2 * k - 1]) * l);
    }
    luA[3 * k + 2] = k + 1 < m ? compactA[2 * k + 1] : 0.0;
  }
}

void est_luInvMap(const ebs_DoubleArr& luA, const ets_DoubleVec& bA, ets_DoubleVec& xA) {
  int32 n = bA.size();
  if (luA.size() != 3 * n) {
    throw ert_RangeError("void est_luInvMap( const ebs_DoubleArr& luA, const ets_DoubleVec& bA, "
                         "ets_DoubleVec& xA ): luA.size() '%i' is not 3 * bA.size() '%i': sizes "
                         "do not fit",
                         luA.size(), n);
  }
  ets_DoubleVec x(bA);
  // Forward substitution through the unit lower factor, then back substitution through the upper
  // one. With the LU of (2, 1, 2) above and bA = (3, 3): forward gives x1 = 3 - 0.5 * 3 = 1.5.
  // Back substitution then gives x1 = 1.5 / 1.5 = 1 and x0 = (3 - 1 * 1) / 2 = 1.
  for (int32 j = 1; j < n; ++j) x[j] = x[j] - x[j - 1] * luA[3 * j];
  if (n > 0) x[n - 1] = x[n - 1] / luA[3 * (n - 1) + 1];
  for (int32 i = n - 2; i >= 0; --i) x[i] = (x[i] - x[i + 1] * luA[3 * i + 2]) / luA[3 * i + 1];
  xA = x;
}

double est_createRndVec(int32 sizeA, double seedA, ets_FloatVec& vecA) {
  double r = seedA;
  // A negative sizeA gives an empty vector, and the loop then leaves r at seedA.
  vecA.size(sizeA > 0 ? sizeA : 0, false);
  for (int32 i = 0; i < sizeA; ++i) {
    // Each value seeds the next, so passing the returned r to a later call continues the sequence.
    r = ebs_random32(r);
    vecA[i] = static_cast<float>(r - 0.5);
  }
  return r;
}
