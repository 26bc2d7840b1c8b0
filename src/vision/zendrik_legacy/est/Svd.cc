/*
 * Computes eigenvectors of symmetric tridiagonal matrices by inverse iteration from given
 * eigenvalues, and builds on them symmetric and Gram eigendecompositions, a singular value
 * decomposition, a pseudo-inverse and least-squares solutions. For each call, InverseIteration
 * keeps the compact tridiagonal form, a set of random start vectors and a chained seed. Each
 * eigenvalue is first refined with refine and then orthogonalised with accept against the vectors
 * already taken; accepting deflates the start vectors. destructiveSvd reduces the matrix to
 * tridiagonal form with a transform q, orders and selects the eigenvalues, gets their vectors, and
 * maps them back through q. est_svd runs this on AᵀA, and est_invert and est_solution apply the
 * result.
 */
#include "vision/zendrik_legacy/est/Svd.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/est/Decomposition.h"
#include "vision/zendrik_legacy/est/MatrixChecks.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"

namespace {

// The largest finite float, held as a double, serves as the starting "previous residual".
constexpr double kLargestFloat = 3.4028234663852886e38;
// At most 100 start vectors are drawn; an n×n matrix with n < 100 gets n of them.
constexpr int32 kMaxStartVectors = 100;
constexpr int32 kRefinementSteps = 100;
constexpr int32 kBlockSweeps = 100;

double dot(const ets_DoubleVec& aA, const ets_DoubleVec& bA) {
  return ebs_dotProduct(aA.arrPtr(), bA.arrPtr(), aA.size());
}

float dot(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  return ebs_dotProduct_uSSE(aA.arrPtr(), bA.arrPtr(), aA.size());
}

// vecA -= dirA (dirA . vecA), the dot product in float.
void removeComponent(ets_FloatVec& vecA, const ets_FloatVec& dirA) {
  vecA -= dirA * dot(dirA, vecA);
}

// The inverse iteration of one eigenvector call on a tridiagonal matrix: its
// compact form, the start vectors and the chained seed of its random
// vectors.
class InverseIteration {
 public:
  // The seed comes from the first eigenvalue: it is used as is when its magnitude is below 1, else
  // inverted (4 gives 0.25); an empty list gives 0. Equal inputs therefore draw equal start
  // vectors.
  InverseIteration(const ets_FloatMat& tA, const ebs_FloatArr& lambdaA, const char* functionA) {
    est_checkRectangular(tA, true, functionA);
    sizeE = tA.width();
    est_compactTriDiagSymMat(tA, compactE);
    double first = lambdaA.size() > 0 ? static_cast<double>(lambdaA[0]) : 0.0;
    seedE = std::fabs(first) < 1 ? first : 1.0 / first;
    int32 starts = sizeE < kMaxStartVectors ? sizeE : kMaxStartVectors;
    startsE.size(starts, false);
    for (int32 i = 0; i < starts; ++i) startsE[i] = randomVec();
  }

  int32 size() const { return sizeE; }

  // The next random vector of the call's seed chain.
  ets_FloatVec randomVec() {
    ets_FloatVec vec;
    // est_createRndVec returns the next seed, which chains every later randomVec call of this
    // object.
    seedE = est_createRndVec(sizeE, seedE, vec);
    return vec;
  }

  // Inverse iteration from the start vectors and Rayleigh-quotient
  // refinement for lambdaA[iA]: the refined value and its unit vector, or
  // false when no start vector gives a growing solution or the iteration
  // ends nearer a later eigenvalue. roundScanA compares the start scan's
  // norms rounded to float.
  bool refine(const ebs_FloatArr& lambdaA, int32 iA, bool roundScanA, float& valueA,
              ets_FloatVec& vecA) const {
    float lambda = lambdaA[iA];
    ebs_DoubleArr lu;
    // The factorisation is built for the shift lambda; the start scan reuses it for every start
    // vector.
    est_compactLuDecomposition(compactE, lambda, lu);
    double best = -1;
    ets_DoubleVec kept;
    // The scan keeps the start vector whose inverse-mapped image has the largest squared norm, and
    // stops early once that exceeds 10000. With roundScanA set, the comparison uses the norm
    // rounded to float, while best keeps the double value.
    for (int32 s = 0; s < startsE.size(); ++s) {
      ets_DoubleVec x;
      x = startsE[s];
      x.normalize();
      ets_DoubleVec y;
      est_luInvMap(lu, x, y);
      double g = dot(y, y);
      double compared = roundScanA ? static_cast<double>(static_cast<float>(g)) : g;
      if (compared > best) {
        kept = y;
        best = g;
      }
      if (best > 10000) break;
    }
    // The call fails unless some image grew beyond unit squared length; this includes an empty
    // start set, where best stays -1.
    if (!(best > 1)) return false;
    ets_DoubleVec e = kept.normalized();
    ets_DoubleVec z;
    double previous = kLargestFloat;
    // Each step forms the saturated Rayleigh quotient s = e·Te and the residual |Te/s - e|². From
    // step 3 on, the loop stops as soon as the residual stops shrinking, and otherwise refactors
    // with shift s before the next inverse map. The first three steps keep the original shift.
    for (int32 step = 0; step < kRefinementSteps; ++step) {
      est_compactTriDiagSymMap(compactE, e, z);
      float s = static_cast<float>(est_invSat(dot(z, e)));
      double inverse = 1.0 / static_cast<double>(s);
      double residual = 0;
      for (int32 k = 0; k < sizeE; ++k) {
        double r = z[k] * inverse - e[k];
        residual += r * r;
      }
      if (step >= 3 && residual >= previous) break;
      if (step >= 3) est_compactLuDecomposition(compactE, s, lu);
      est_luInvMap(lu, e, e);
      e.normalize();
      previous = residual;
    }
    est_compactTriDiagSymMap(compactE, e, z);
    float value = static_cast<float>(est_invSat(dot(z, e)));
    // The result is rejected when a later eigenvalue is strictly nearer the refined value than the
    // own one. For example, lambda {2, 1.1} refined to 1.2 gives 0.01 < 0.64, so false.
    for (int32 j = iA + 1; j < lambdaA.size(); ++j) {
      float later = lambdaA[j] - value;
      float own = lambdaA[iA] - value;
      if (later * later < own * own) return false;
    }
    valueA = value;
    vecA.size(sizeE, false);
    for (int32 k = 0; k < sizeE; ++k) vecA[k] = static_cast<float>(e[k]);
    return true;
  }

  // Orthogonalises vecA against the rows of vA named by rowsA (in order, the
  // dot products accumulated in double); when enough of it is left
  // (|vecA|^2 > 0.99) normalises it, deflates the start vectors by it and
  // returns true.
  bool accept(ets_FloatVec& vecA, const ets_FloatMat& vA, const ert_TmplArr<int32>& rowsA) {
    // Gram-Schmidt over the accepted rows in list order, with each projection summed in double and
    // applied in float.
    for (int32 a = 0; a < rowsA.size(); ++a) {
      const ets_FloatVec& row = vA[rowsA[a]];
      double projection = 0;
      for (int32 k = 0; k < sizeE; ++k) {
        projection += static_cast<double>(row[k]) * static_cast<double>(vecA[k]);
      }
      vecA -= row * static_cast<float>(projection);
    }
    // refine hands in a unit vector, so this requires that at most about 1% of its squared length
    // lay in the accepted span. Deflating the start vectors keeps later scans from finding the
    // same direction again.
    if (!(dot(vecA, vecA) > 0.99f)) return false;
    vecA.normalize();
    for (int32 s = 0; s < startsE.size(); ++s) removeComponent(startsE[s], vecA);
    return true;
  }

  // y = T x in float.
  void map(const ets_FloatVec& xA, ets_FloatVec& yA) const {
    est_compactTriDiagSymMap(compactE, xA, yA);
  }

 private:
  int32 sizeE = 0;
  ebs_FloatArr compactE;
  ets_FloatVecArr startsE;
  double seedE = 0;
};

void appendIndex(ert_TmplArr<int32>& listA, int32 indexA) {
  int32 size = listA.size();
  listA.size(size + 1, true);
  listA[size] = indexA;
}

// The vectors of the failed eigenvalues: random vectors of the null space
// when all of them are negligible against the largest eigenvalue, else a
// block iteration over their common subspace.
void completeFailed(InverseIteration& iterationA, const ebs_FloatArr& lambdaA,
                    const ert_TmplArr<int32>& failedA, ert_TmplArr<int32>& acceptedA,
                    ets_FloatMat& vA, ebs_FloatArr& resultA) {
  // largestFailed is the largest failed magnitude. largest is the signed maximum of all
  // eigenvalues, so an all-negative spectrum never takes the null-space branch.
  float largestFailed = 0.0f;
  for (int32 f = 0; f < failedA.size(); ++f) {
    float magnitude = std::fabs(lambdaA[failedA[f]]);
    if (magnitude > largestFailed) largestFailed = magnitude;
  }
  float largest = lambdaA[0];
  for (int32 i = 1; i < lambdaA.size(); ++i) {
    if (lambdaA[i] > largest) largest = lambdaA[i];
  }
  // Example: a largest eigenvalue of 100 and failed magnitudes at most 0.0009 (below 0.001) give
  // random unit vectors orthogonal to the accepted ones, with the given eigenvalues kept.
  if (1e-5f * largest > largestFailed) {
    for (int32 f = 0; f < failedA.size(); ++f) {
      ets_FloatVec x = iterationA.randomVec();
      for (int32 a = 0; a < acceptedA.size(); ++a) removeComponent(x, vA[acceptedA[a]]);
      x.normalize();
      vA[failedA[f]] = x;
      resultA[failedA[f]] = lambdaA[failedA[f]];
      appendIndex(acceptedA, failedA[f]);
    }
    return;
  }
  // The block path builds k orthonormal random vectors outside the accepted span. The subspace
  // they span stays fixed while s is iterated inside it.
  int32 k = failedA.size();
  int32 n = iterationA.size();
  ets_FloatVecArr start(k);
  for (int32 p = 0; p < k; ++p) {
    ets_FloatVec x = iterationA.randomVec();
    for (int32 a = 0; a < acceptedA.size(); ++a) removeComponent(x, vA[acceptedA[a]]);
    for (int32 j = 0; j < p; ++j) removeComponent(x, start[j]);
    start[p] = x.normalized();
  }
  ets_FloatVecArr s(start);
  ebs_FloatArr estimate;
  estimate.size(k, false);
  estimate.init(0.0f);
  for (int32 sweep = 0; sweep < kBlockSweeps; ++sweep) {
    double change = 0;
    // Each sweep maps s[p] by T and takes the image norm as the eigenvalue estimate. It then
    // projects the image onto the start span and orthogonalises it against the earlier s vectors.
    // change sums the squared movement δ² of the normalised images.
    for (int32 p = 0; p < k; ++p) {
      ets_FloatVec y;
      iterationA.map(s[p], y);
      float norm2 = dot(y, y);
      float nu = std::sqrt(norm2);
      estimate[p] = nu;
      // A zero image is not divided, so the difference becomes -s[p].
      ets_FloatVec difference = y * (norm2 == 0.0f ? 0.0f : 1.0f / nu) - s[p];
      float delta = dot(difference, difference);
      ets_FloatVec m;
      m.size(n, false);
      m.init(0.0f);
      for (int32 j = 0; j < k; ++j) m += start[j] * dot(start[j], y);
      for (int32 j = 0; j < p; ++j) removeComponent(m, s[j]);
      s[p] = m.normalized();
      change += static_cast<double>(delta) * static_cast<double>(delta);
    }
    // The sweeps stop once change drops below k·1e-10, or after 100 sweeps.
    if (k * 1e-10 > change) break;
  }
  for (int32 j = 0; j < k; ++j) {
    vA[failedA[j]] = s[j];
    // Estimates are norms, so the values stored for failed eigenvalues are never negative.
    resultA[failedA[j]] = estimate[j];
    appendIndex(acceptedA, failedA[j]);
  }
}

void zeroRows(ets_FloatMat& vA, int32 widthA, int32 heightA) {
  vA.size(widthA, heightA);
  vA.init(0.0f);
}

void checkPositions(int32 firstA, int32 countA, const char* functionA) {
  // firstA must be at least 0, and countA at least -1, where -1 means all remaining values.
  if (firstA < 0 || countA < -1) {
    throw ert_RangeError("%s: firstA = %i or countA = %i is out of range", functionA, firstA,
                         countA);
  }
}

// The symmetric (gramA false) or Gram decomposition of the destructive forms.
void destructiveSvd(ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                    int32 countA, bool gramA, int32 nullCountA, const char* functionA) {
  checkPositions(firstA, countA, functionA);
  est_checkRectangular(aA, true, functionA);
  int32 n = aA.width();
  int32 skip = firstA < n ? firstA : n;
  // Example: n = 5 and firstA = 2 give 3 values kept whether countA is -1 or 10; with countA = 1,
  // one is kept.
  int32 keep = countA == -1 ? n - skip : (countA < n - skip ? countA : n - skip);
  ets_FloatMat q;
  // est_symTriDiag overwrites aA with its tridiagonal form and returns the transform in q, which
  // is why these forms are destructive.
  est_symTriDiag(aA, &q);
  ebs_FloatArr values;
  est_symTriDiagEigenValues(aA, values);
  if (!gramA) {
    est_sortByMagnitude(values);
  } else {
    for (int32 i = 0; i < values.size(); ++i) {
      if (values[i] < 0.0f) values[i] = 0.0f;
    }
    values.sort(values, ebs_DESCENDING);
    if (nullCountA >= 1) {
      int32 from = values.size() - nullCountA > 0 ? values.size() - nullCountA : 0;
      for (int32 i = from; i < values.size(); ++i) values[i] = 0.0f;
    }
  }
  values.subArr(values, skip, keep);
  // Only the full range uses the variant that completes failed vectors and keeps one row per
  // value; a subrange uses the stable variant, which can return fewer rows.
  if (firstA == 0 && countA == -1) {
    dA = est_symTriDiagEigenVectors(aA, values, vA);
  } else {
    dA = est_stableSymTriDiagEigenVectors(aA, values, vA);
  }
  // Each eigenvector y of the tridiagonal matrix is mapped back with component k equal to q[k]·y.
  for (int32 r = 0; r < vA.height(); ++r) {
    ets_FloatVec y = vA[r];
    for (int32 k = 0; k < n; ++k) vA[r][k] = dot(q[k], y);
  }
}

// The first element seeds the maximum, so all-negative input works; an empty array gives 0.
float largestOf(const ebs_FloatArr& valuesA) {
  float largest = 0.0f;
  for (int32 i = 0; i < valuesA.size(); ++i) {
    if (i == 0 || valuesA[i] > largest) largest = valuesA[i];
  }
  return largest;
}

}  // namespace

// Returns one row and one value per lambda. Zero eigenvalues are never refined, and every failure
// is completed afterwards, so vA always has m rows.
ebs_FloatArr est_symTriDiagEigenVectors(const ets_FloatMat& tA, const ebs_FloatArr& lambdaA,
                                        ets_FloatMat& vA) {
  InverseIteration iteration(tA, lambdaA,
                             "ebs_FloatArr est_symTriDiagEigenVectors( const ets_FloatMat& tA, "
                             "const ebs_FloatArr& lambdaA, ets_FloatMat& vA )");
  int32 m = lambdaA.size();
  ebs_FloatArr result;
  result.size(m, false);
  result.init(0.0f);
  zeroRows(vA, iteration.size(), m);
  ert_TmplArr<int32> accepted;
  ert_TmplArr<int32> failed;
  for (int32 i = 0; i < m; ++i) {
    float value = 0.0f;
    ets_FloatVec w;
    if (lambdaA[i] != 0.0f && iteration.refine(lambdaA, i, false, value, w) &&
        iteration.accept(w, vA, accepted)) {
      vA[i] = w;
      result[i] = value;
      appendIndex(accepted, i);
    } else {
      appendIndex(failed, i);
    }
  }
  if (failed.size() > 0) completeFailed(iteration, lambdaA, failed, accepted, vA, result);
  return result;
}

// Accepted vectors are packed to the front in order; failures are dropped, and vA and the result
// shrink to the accepted count, keeping their content.
ebs_FloatArr est_stableSymTriDiagEigenVectors(const ets_FloatMat& tA,
                                              const ebs_FloatArr& lambdaA, ets_FloatMat& vA) {
  InverseIteration iteration(tA, lambdaA,
                             "ebs_FloatArr est_stableSymTriDiagEigenVectors( const ets_FloatMat& "
                             "tA, const ebs_FloatArr& lambdaA, ets_FloatMat& vA )");
  int32 m = lambdaA.size();
  ebs_FloatArr result;
  result.size(m, false);
  zeroRows(vA, iteration.size(), m);
  ert_TmplArr<int32> stored;
  for (int32 i = 0; i < m; ++i) {
    float value = 0.0f;
    ets_FloatVec w;
    if (iteration.refine(lambdaA, i, true, value, w) && iteration.accept(w, vA, stored)) {
      int32 position = stored.size();
      vA[position] = w;
      result[position] = value;
      appendIndex(stored, position);
    }
  }
  vA.size(stored.size(), true);
  result.size(stored.size(), true);
  return result;
}

void est_destructiveSymSvd(ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                           int32 countA) {
  destructiveSvd(aA, dA, vA, firstA, countA, false, 0,
                 "void est_destructiveSymSvd( ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& "
                 "vA, int32 firstA, int32 countA )");
}

void est_symSvd(const ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                int32 countA) {
  // The work runs on a copy, so aA is left intact.
  ets_FloatMat a(aA);
  est_destructiveSymSvd(a, dA, vA, firstA, countA);
}

void est_destructiveGramSvd(ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                            int32 countA, int32 nullCountA) {
  destructiveSvd(aA, dA, vA, firstA, countA, true, nullCountA,
                 "void est_destructiveGramSvd( ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& "
                 "vA, int32 firstA, int32 countA, int32 nullCountA )");
}

void est_gramSvd(const ets_FloatMat& aA, ebs_FloatArr& dA, ets_FloatMat& vA, int32 firstA,
                 int32 countA) {
  // The copy keeps aA intact, and no eigenvalues are forced to zero.
  ets_FloatMat a(aA);
  est_destructiveGramSvd(a, dA, vA, firstA, countA, 0);
}

void est_svd(const ets_FloatMat& aA, ets_FloatMat& uA, ebs_FloatArr& dA, ets_FloatMat& vA) {
  est_checkRectangular(aA, false,
                       "void est_svd( const ets_FloatMat& aA, ets_FloatMat& uA, ebs_FloatArr& "
                       "dA, ets_FloatMat& vA )");
  int32 m = aA.height();
  int32 n = aA.width();
  ets_FloatMat gram;
  zeroRows(gram, n, n);
  // Only the lower triangle of AᵀA is accumulated row by row and then mirrored. Its rank is at
  // most m, hence the n - m forced zeros.
  for (int32 r = 0; r < m; ++r) {
    const ets_FloatVec& row = aA[r];
    for (int32 j = 0; j < n; ++j) {
      gram[j][j] = row[j] * row[j] + gram[j][j];
      for (int32 k = 0; k < j; ++k) gram[j][k] = row[k] * row[j] + gram[j][k];
    }
  }
  gram.copyLowerTriangle();
  est_destructiveGramSvd(gram, dA, vA, 0, -1, n - m > 0 ? n - m : 0);
  ebs_FloatArr inverse;
  inverse.size(dA.size(), false);
  // The eigenvalues of AᵀA are squared singular values; the square root clips negatives, and
  // singular values up to 1e-10 get a zero inverse.
  for (int32 i = 0; i < dA.size(); ++i) {
    dA[i] = std::sqrt(dA[i] > 0.0f ? dA[i] : 0.0f);
    inverse[i] = static_cast<double>(dA[i]) > 1e-10 ? 1.0f / dA[i] : 0.0f;
  }
  uA.size(n, m);
  // U[i][j] = (a_i · v_j) / d_j for the m rows of A. Transposing V afterwards puts the right
  // singular vectors in its columns.
  for (int32 i = 0; i < m; ++i) {
    for (int32 j = 0; j < n; ++j) uA[i][j] = inverse[j] * dot(aA[i], vA[j]);
  }
  vA = vA.transposed();
}

void est_invert(ets_FloatMat& aA, float toleranceA) {
  ets_FloatMat u;
  ebs_FloatArr d;
  ets_FloatMat v;
  est_svd(aA, u, d, v);
  int32 m = aA.height();
  int32 n = aA.width();
  // Singular values above toleranceA times the largest are inverted, and the rest set to 0.
  // Scaling column j of U by d_j gives A⁺ = V D⁺ Uᵀ, written into aA with its width and height
  // swapped.
  float threshold = toleranceA * largestOf(d);
  for (int32 i = 0; i < d.size(); ++i) d[i] = d[i] > threshold ? 1.0f / d[i] : 0.0f;
  for (int32 i = 0; i < m; ++i) {
    for (int32 j = 0; j < n; ++j) u[i][j] *= d[j];
  }
  aA.size(m, n);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < m; ++j) aA[i][j] = dot(v[i], u[j]);
  }
}

ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& uA, const ebs_FloatArr& dA,
                          const ets_FloatMat& vA, float toleranceA) {
  const char* function =
      "ets_FloatVec est_solution( const ets_FloatVec& bA, const ets_FloatMat& uA,const "
      "ebs_FloatArr& dA, const ets_FloatMat& vA, float toleranceA )";
  // The sizes must chain: b matches the rows of U, and the columns of U match both d and the rows
  // of V.
  if (bA.size() != uA.height()) throw ert_Error("%s:\nbA.size()  != uA.height()", function);
  if (uA.width() != vA.height()) throw ert_Error("%s:\nuA.width() != vA.height()", function);
  if (uA.width() != dA.size()) throw ert_Error("%s:\ndA.size()  != vA.height()", function);
  est_checkRectangular(uA, false, function);
  ets_FloatVec y;
  y.size(uA.width(), false);
  y.init(0.0f);
  // y = Uᵀb is accumulated row by row, then scaled by 1/d_i where d_i exceeds the threshold and
  // zeroed elsewhere, before mapping by V.
  for (int32 i = 0; i < uA.height(); ++i) y += uA[i] * bA[i];
  float threshold = toleranceA * largestOf(dA);
  for (int32 i = 0; i < y.size(); ++i) {
    double factor = dA[i] > threshold ? 1.0 / static_cast<double>(dA[i]) : 0.0;
    y[i] = static_cast<float>(y[i] * factor);
  }
  return vA * y;
}

ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& aA, float toleranceA) {
  if (bA.size() != aA.height()) {
    throw ert_Error("%s:\nbA.size() != aA.height()",
                    "ets_FloatVec est_solution( const ets_FloatVec& bA, const ets_FloatMat& aA, "
                    "float toleranceA )");
  }
  // Decomposes A and solves through the explicit-factor overload, with the same threshold rule.
  ets_FloatMat u;
  ebs_FloatArr d;
  ets_FloatMat v;
  est_svd(aA, u, d, v);
  return est_solution(bA, u, d, v, toleranceA);
}
