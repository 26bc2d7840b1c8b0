// LU, tridiagonalisation, tridiagonal eigenvalues, the compact kernels,
// eigenvectors, SVD, pseudo-inverse and least squares.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/Decomposition.h"
#include "vision/zendrik_legacy/est/Svd.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace {

using ets_test::mat;
using ets_test::vec;
using ::testing::ElementsAre;
using ::testing::DoubleNear;
using ::testing::HasSubstr;

// Used below as a diagonal matrix with these entries in order, so diag({1, -5, 3}) has the
// eigenvalues 1, -5 and 3 at diagonal positions 0, 1 and 2.
ets_FloatMat diag(std::initializer_list<float> valuesA) {
  ets_FloatMat result;
  result.diagonal(vec(valuesA));
  return result;
}

// Widens any indexable array into doubles so gmock matchers such as ElementsAre and DoubleNear can
// check float results directly.
template <class Arr>
std::vector<double> values(const Arr& arrA) {
  std::vector<double> result;
  for (int32 i = 0; i < arrA.size(); ++i) result.push_back(arrA[i]);
  return result;
}

// Plain double products, independent of the kernels under test.
std::vector<std::vector<double>> product(const ets_FloatMat& aA, const ets_FloatMat& bA,
                                         bool transposeBA) {
  // With transposeBA, row j of bA stands in for column j, so product(q, q, true) is q qᵀ; the
  // inner length comes from aA's width and the shapes are not checked.
  int32 columns = transposeBA ? bA.height() : bA.width();
  int32 inner = aA.width();
  std::vector<std::vector<double>> result(aA.height(), std::vector<double>(columns, 0.0));
  for (int32 i = 0; i < aA.height(); ++i) {
    for (int32 j = 0; j < columns; ++j) {
      for (int32 k = 0; k < inner; ++k) {
        result[i][j] += static_cast<double>(aA[i][k]) * (transposeBA ? bA[j][k] : bA[k][j]);
      }
    }
  }
  return result;
}

// An ASSERT here only leaves this helper, so a shape mismatch skips the element checks without
// stopping the calling test.
void expectNear(const std::vector<std::vector<double>>& aA, const ets_FloatMat& bA, double tolA) {
  ASSERT_EQ(static_cast<int32>(aA.size()), bA.height());
  for (int32 i = 0; i < bA.height(); ++i) {
    ASSERT_EQ(static_cast<int32>(aA[i].size()), bA[i].size());
    for (int32 j = 0; j < bA[i].size(); ++j) EXPECT_NEAR(aA[i][j], bA[i][j], tolA) << i << "," << j;
  }
}

// A fixed symmetric matrix with distinct eigenvalues.
ets_FloatMat symmetric5() {
  // The fixed start 0.25 and the chain of draws make the matrix the same on every run; each draw
  // feeds the next, and mirroring the lower triangle makes it symmetric.
  ets_FloatMat a(5, 5);
  double seed = 0.25;
  for (int32 i = 0; i < 5; ++i) {
    for (int32 j = 0; j <= i; ++j) {
      seed = ebs_random32(seed);
      a[i][j] = a[j][i] = static_cast<float>(seed * 4 - 2);
    }
  }
  return a;
}

class DecompositionTest : public testing::Test {
 protected:
  // Runs once before any test of the suite and sets up the statistics module the kernels need.
  static void SetUpTestSuite() { est_init(); }
};

// Magnitudes below 1e-20 are replaced by 1e-20 with the sign kept, and both zeros go to the
// negative side. The double overload's bound is the float constant widened, 9.999999682655225e-21,
// so a double 1e-20 lies above it and is returned unchanged.
TEST_F(DecompositionTest, InvSatKeepsValuesAwayFromZero) {
  EXPECT_EQ(est_invSat(0.0f), -1e-20f);
  EXPECT_EQ(est_invSat(-0.0f), -1e-20f);
  EXPECT_EQ(est_invSat(5e-21f), 1e-20f);
  EXPECT_EQ(est_invSat(-3.0f), -3.0f);
  EXPECT_EQ(est_invSat(-3.0), -3.0);
  EXPECT_EQ(est_invSat(0.0), -9.999999682655225e-21);
  EXPECT_EQ(est_invSat(1e-20), 1e-20);  // above the float constant
  EXPECT_EQ(est_invSat(9e-21), 9.999999682655225e-21);
}

// perm[i] names the input row that ended up as row i. For [[0, 1], [2, 3]], row 1 has the larger
// first-column entry and moves up, giving perm (1, 0); the multiplier 0 / 2 = 0 is stored below
// the diagonal and 1 - 0·3 = 1 remains.
TEST_F(DecompositionTest, LuDecompositionPivotsByColumn) {
  ets_FloatMat lu;
  ebs_IntArr perm;
  est_luDecomposition(mat({{0, 1}, {2, 3}}), lu, perm);
  EXPECT_THAT(values(perm), ElementsAre(1, 0));
  EXPECT_THAT(values(lu[0]), ElementsAre(2, 3));
  EXPECT_THAT(values(lu[1]), ElementsAre(0, 1));

  // An all-zero matrix needs no swap, so the permutation stays the identity.
  est_luDecomposition(mat({{0, 0}, {0, 0}}), lu, perm);
  EXPECT_THAT(values(perm), ElementsAre(0, 1));
  EXPECT_THAT(values(lu[1]), ElementsAre(0, 0));

  ets_FloatMat a = mat({{2, -1, 3}, {4, 1, 0}, {-2, 5, 1}});
  est_luDecomposition(a, lu, perm);
  ets_FloatMat lower(3, 3);
  ets_FloatMat upper(3, 3);
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) {
      // L has an implicit unit diagonal and takes the stored multipliers below it; U takes the
      // diagonal and everything above it.
      lower[i][j] = i == j ? 1.0f : (j < i ? lu[i][j] : 0.0f);
      upper[i][j] = j >= i ? lu[i][j] : 0.0f;
    }
  }
  ets_FloatMat permuted(3, 3);
  // L U must equal the input with its rows reordered by perm, not the input itself.
  for (int32 i = 0; i < 3; ++i) permuted[i] = a[perm[i]];
  expectNear(product(lower, upper, false), permuted, 1e-5);
  EXPECT_EQ(perm[0], 1);  // the largest first column entry

  // An empty input gives empty outputs; a matrix that is not square raises ert_Error with the
  // message checked below.
  est_luDecomposition(ets_FloatMat(), lu, perm);
  EXPECT_EQ(lu.height(), 0);
  EXPECT_EQ(perm.size(), 0);
  EXPECT_EQ(ebs_errorOf([&] { est_luDecomposition(ets_FloatMat(3, 2), lu, perm); }),
            "ert_Error :\naA must be a square matrix");
}

// Entries beyond the first off-diagonal must be exactly zero, q must be orthogonal, and qᵀ A q
// must reproduce the reduced matrix.
TEST_F(DecompositionTest, TridiagonalReductionIsAnOrthogonalSimilarity) {
  ets_FloatMat original = symmetric5();
  ets_FloatMat a(original);
  ets_FloatMat q;
  est_symTriDiag(a, &q);
  for (int32 i = 2; i < 5; ++i) {
    for (int32 j = 0; j + 2 <= i; ++j) {
      EXPECT_EQ(a[i][j], 0.0f);
      EXPECT_EQ(a[j][i], 0.0f);
    }
  }
  ets_FloatMat qt = q.transposed();
  expectNear(product(q, q, true), ets_FloatMat().identity(5), 1e-5);
  ets_FloatMat aq(5, 5);
  // A q is formed in double and then rounded to float, because product takes float matrices.
  auto aqValues = product(original, q, false);
  for (int32 i = 0; i < 5; ++i) {
    for (int32 j = 0; j < 5; ++j) aq[i][j] = static_cast<float>(aqValues[i][j]);
  }
  expectNear(product(qt, aq, false), a, 1e-4);

  // One step of size 2 only negates the off-diagonal and q's first column.
  ets_FloatMat two = mat({{1, 3}, {3, 2}});
  est_symTriDiag(two, &q);
  EXPECT_THAT(values(two[0]), ElementsAre(1, -3));
  EXPECT_THAT(values(two[1]), ElementsAre(-3, 2));
  EXPECT_THAT(values(q[0]), ElementsAre(-1, 0));
  EXPECT_THAT(values(q[1]), ElementsAre(0, 1));
}

// For diagonal inputs the values come back in the reverse of diagonal order rather than sorted:
// diag(2, -3) gives -3 then 2, and diag(1, 2, 3) gives 3, 2, 1.
TEST_F(DecompositionTest, EigenvaluesByShiftedQr) {
  ebs_FloatArr ev;
  est_symEigenValues(mat({{2, 0}, {0, -3}}), ev);
  EXPECT_THAT(values(ev), ElementsAre(-3, 2));
  est_symEigenValues(diag({1, 2, 3}), ev);
  EXPECT_THAT(values(ev), ElementsAre(3, 2, 1));
  // The eigenvalues of this band matrix are 2 + 2cos(kπ/4) for k = 1, 2, 3, which are 2 + √2, 2
  // and 2 - √2.
  ets_FloatMat band = mat({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}});
  est_symEigenValues(band, ev);
  EXPECT_THAT(values(ev), ElementsAre(DoubleNear(2 + std::sqrt(2.0), 1e-5), DoubleNear(2, 1e-5),
                                      DoubleNear(2 - std::sqrt(2.0), 1e-5)));
  EXPECT_THAT(values(band[0]), ElementsAre(2, 1, 0));  // the input is not changed
  // A 1×1 matrix yields its single entry, and an empty matrix yields no values.
  est_symTriDiagEigenValues(mat({{-7.5}}), ev);
  EXPECT_THAT(values(ev), ElementsAre(-7.5));
  est_symTriDiagEigenValues(ets_FloatMat(), ev);
  EXPECT_EQ(ev.size(), 0);
}

TEST_F(DecompositionTest, CompactKernelsSolveTheShiftedSystem) {
  ebs_FloatArr compact;
  // A symmetric tridiagonal n×n matrix is packed into 2n - 1 values in the order diagonal,
  // off-diagonal, diagonal and so on.
  est_compactTriDiagSymMat(mat({{2, 1}, {1, 2}}), compact);
  EXPECT_THAT(values(compact), ElementsAre(2, 1, 2));
  ebs_DoubleArr lu;
  est_compactLuDecomposition(compact, 0.0f, lu);
  // The six expected values fit one triple per row of (multiplier, pivot, superdiagonal): 0, 2, 1
  // for row 0, then 0.5 = 1/2, 1.5 = 2 - 0.5·1 and 0 for row 1. Solving with b = (3, 3) gives 3 -
  // 0.5·3 = 1.5, then x1 = 1.5 / 1.5 = 1 and x0 = (3 - 1) / 2 = 1.
  EXPECT_THAT(values(lu), ElementsAre(0, 2, 1, 0.5, 1.5, 0));
  ets_DoubleVec b;
  b.size(2, false);
  b[0] = 3;
  b[1] = 3;
  ets_DoubleVec x;
  est_luInvMap(lu, b, x);
  EXPECT_THAT(values(x), ElementsAre(1, 1));

  ets_FloatMat t = mat({{1, 2, 0, 0}, {2, -1, 3, 0}, {0, 3, 4, 5}, {0, 0, 5, 6}});
  est_compactTriDiagSymMat(t, compact);
  ets_FloatVec y;
  est_compactTriDiagSymMap(compact, vec({1, 2, 3, 4}), y);
  // Tracing T (1, 2, 3, 4): 1 + 4 = 5, 2 - 2 + 9 = 9, 6 + 12 + 20 = 38 and 15 + 24 = 39.
  EXPECT_THAT(values(y), ElementsAre(5, 9, 38, 39));
  // The shifted solve inverts the product.
  est_compactLuDecomposition(compact, 0.5f, lu);
  ets_DoubleVec shifted;
  shifted.size(4, false);
  for (int32 i = 0; i < 4; ++i) shifted[i] = y[i] - 0.5 * (i + 1);
  est_luInvMap(lu, shifted, x);
  EXPECT_THAT(values(x), ElementsAre(DoubleNear(1, 1e-6), DoubleNear(2, 1e-6), DoubleNear(3, 1e-6),
                                     DoubleNear(4, 1e-6)));

  // Lengths that do not match are refused instead of read past.
  EXPECT_THROW(est_compactTriDiagSymMap(compact, vec({1, 2}), y), ert_RangeError);
  // lu now describes a 4×4 system while b still has length 2.
  EXPECT_THROW(est_luInvMap(lu, b, x), ert_RangeError);
  EXPECT_THROW(est_compactTriDiagSymMat(ets_FloatMat(3, 2), compact), ert_RangeError);
  // A 1×1 matrix packs to a single value, and the map multiplies by it: 4·2 = 8.
  est_compactTriDiagSymMat(mat({{4}}), compact);
  est_compactTriDiagSymMap(compact, vec({2}), y);
  EXPECT_THAT(values(y), ElementsAre(8));
}

// Each entry is the next draw minus 0.5, and the last draw is returned so a later call can
// continue the same chain; length 0 returns the seed unchanged and empties v.
TEST_F(DecompositionTest, RandomVectorsContinueOneSeedChain) {
  ets_FloatVec v;
  double r1 = ebs_random32(0.5);
  double r2 = ebs_random32(r1);
  double r3 = ebs_random32(r2);
  EXPECT_EQ(est_createRndVec(3, 0.5, v), r3);
  EXPECT_THAT(values(v), ElementsAre(static_cast<float>(r1 - 0.5), static_cast<float>(r2 - 0.5),
                                     static_cast<float>(r3 - 0.5)));
  EXPECT_EQ(est_createRndVec(0, 0.5, v), 0.5);
  EXPECT_EQ(v.size(), 0);
}

// Row 0 is normalised to (3, 4, 0) / 5 = (0.6, 0.8, 0), row 1 is made orthogonal to it and
// normalised, and an all-zero row comes back as zeros.
TEST_F(DecompositionTest, OrthnormMakesRowsOrthonormal) {
  ets_FloatMat m = mat({{3, 4, 0}, {1, 1, 1}, {0, 0, 0}});
  est_orthnorm(m);
  EXPECT_THAT(values(m[0]), ElementsAre(DoubleNear(0.6f, 1e-7), DoubleNear(0.8f, 1e-7), 0));
  EXPECT_NEAR(m[0][0] * m[1][0] + m[0][1] * m[1][1] + m[0][2] * m[1][2], 0, 1e-6);
  EXPECT_NEAR(m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2], 1, 1e-6);
  EXPECT_THAT(values(m[2]), ElementsAre(0, 0, 0));
}

TEST_F(DecompositionTest, SymmetricSvdOrdersByMagnitude) {
  ebs_FloatArr d;
  ets_FloatMat v;
  // Values are ordered by magnitude with their sign kept. The last two arguments select a range of
  // that order: (0, -1) takes all of it, (1, 1) only index 1, (1, -1) index 1 to the end, and a
  // negative start raises.
  est_symSvd(diag({1, -5, 3}), d, v, 0, -1);
  EXPECT_THAT(values(d), ElementsAre(DoubleNear(-5, 1e-5), DoubleNear(3, 1e-5), DoubleNear(1, 1e-5)));
  ASSERT_EQ(v.height(), 3);
  // Each row of v is an eigenvector; -5 sits at diagonal position 1, so its row has ±1 in column
  // 1.
  EXPECT_NEAR(std::fabs(v[0][1]), 1, 1e-5);
  EXPECT_NEAR(std::fabs(v[1][2]), 1, 1e-5);
  est_symSvd(diag({1, -5, 3}), d, v, 1, 1);
  EXPECT_THAT(values(d), ElementsAre(DoubleNear(3, 1e-5)));
  ASSERT_EQ(v.height(), 1);
  EXPECT_NEAR(std::fabs(v[0][2]), 1, 1e-5);
  est_symSvd(diag({1, -5, 3}), d, v, 1, -1);
  EXPECT_THAT(values(d), ElementsAre(DoubleNear(3, 1e-5), DoubleNear(1, 1e-5)));
  EXPECT_THROW(est_symSvd(diag({1}), d, v, -1, 1), ert_RangeError);

  // A full matrix: A v = d v for every row, and the rows are orthonormal.
  ets_FloatMat a = symmetric5();
  // For every row v_i, A v_i = d_i v_i is checked, along with the ordering by magnitude and the
  // orthonormality of the rows.
  est_symSvd(a, d, v, 0, -1);
  ASSERT_EQ(d.size(), 5);
  for (int32 i = 0; i < 5; ++i) {
    if (i > 0) {
      EXPECT_GE(std::fabs(d[i - 1]), std::fabs(d[i]));
    }
    for (int32 k = 0; k < 5; ++k) {
      double av = 0;
      for (int32 j = 0; j < 5; ++j) av += static_cast<double>(a[k][j]) * v[i][j];
      EXPECT_NEAR(av, d[i] * v[i][k], 1e-4);
    }
  }
  expectNear(product(v, v, true), ets_FloatMat().identity(5), 1e-5);
}

TEST_F(DecompositionTest, ZeroEigenvaluesGetNullSpaceVectors) {
  // A zero eigenvalue fails the inverse iteration at once; as the only
  // failure beside a positive eigenvalue it gets a unit vector orthogonal to
  // the others and keeps the value 0.
  ebs_FloatArr lambda;
  lambda.size(2, false);
  lambda[0] = 4;
  lambda[1] = 0;
  ets_FloatMat v;
  // The eigenvalue 4 gets the unit vector of position 1; the zero eigenvalue is given the
  // remaining direction, position 0.
  ebs_FloatArr result = est_symTriDiagEigenVectors(diag({0, 4}), lambda, v);
  EXPECT_THAT(values(result), ElementsAre(DoubleNear(4, 1e-5), 0));
  EXPECT_NEAR(std::fabs(v[0][1]), 1, 1e-5);
  EXPECT_NEAR(std::fabs(v[1][0]), 1, 1e-5);

  // The Gram matrix of two parallel rows has rank 1; its QR eigenvalues
  // include a slightly negative one, which the Gram form clamps to 0.
  ets_FloatMat rows = mat({{0.1f, 0.2f, 0.3f}, {1, 2, 3}});
  ets_FloatMat gram(3, 3);
  for (int32 i = 0; i < 3; ++i) {
    // The second row is ten times the first, so this is 1.01 (1, 2, 3)ᵀ(1, 2, 3), whose only
    // nonzero eigenvalue is 1.01·14 = 14.14.
    for (int32 j = 0; j < 3; ++j) gram[i][j] = rows[0][i] * rows[0][j] + rows[1][i] * rows[1][j];
  }
  ebs_FloatArr d;
  est_symEigenValues(gram, d);
  // This makes sure the rounding case that the clamp exists for actually arises.
  ASSERT_LT(d[2], 0.0f);
  est_gramSvd(gram, d, v, 0, -1);
  ASSERT_EQ(d.size(), 3);
  EXPECT_NEAR(d[0], 14.14, 1e-4);
  EXPECT_GE(d[1], 0.0f);
  EXPECT_EQ(d[2], 0.0f);
}

TEST_F(DecompositionTest, SvdThroughTheGramMatrix) {
  ets_FloatMat u;
  ebs_FloatArr d;
  ets_FloatMat v;
  ets_FloatMat a = mat({{3, 0}, {0, 4}});
  // u D vᵀ must give back A. The 4 belongs to the second coordinate, so it comes first, and u and
  // v have ±1 at [1][0].
  est_svd(a, u, d, v);
  EXPECT_THAT(values(d), ElementsAre(DoubleNear(4, 1e-5), DoubleNear(3, 1e-5)));
  EXPECT_NEAR(std::fabs(u[1][0]), 1, 1e-6);
  EXPECT_NEAR(std::fabs(v[1][0]), 1, 1e-6);
  ets_FloatMat ud(u);
  for (int32 i = 0; i < ud.height(); ++i) {
    // Scaling column j of u by d[j] forms u D.
    for (int32 j = 0; j < ud.width(); ++j) ud[i][j] *= d[j];
  }
  expectNear(product(ud, v, true), a, 1e-5);

  est_svd(mat({{1, 2, 2}}), u, d, v);
  // d holds one value per input column, the zero singular values included, and |(1, 2, 2)| = 3.
  EXPECT_THAT(values(d), ElementsAre(DoubleNear(3, 1e-5), 0, 0));
  EXPECT_THAT(values(u[0]), ElementsAre(DoubleNear(1, 1e-5), 0, 0));

  ets_FloatMat tall = mat({{1, 2, 0}, {0, 1, -1}, {3, 0, 1}, {1, 1, 1}});
  est_svd(tall, u, d, v);
  ud = u;
  for (int32 i = 0; i < ud.height(); ++i) {
    for (int32 j = 0; j < ud.width(); ++j) ud[i][j] *= d[j];
  }
  expectNear(product(ud, v, true), tall, 1e-4);
  // Rows of unequal length raise ert_RangeError.
  EXPECT_THROW(est_svd(mat({{1, 2}, {3}}), u, d, v), ert_RangeError);
}

TEST_F(DecompositionTest, PseudoInverseAndLeastSquares) {
  ets_FloatMat a = diag({2, 0.001f});
  // The singular value 0.001 falls under the tolerance 0.01, so its reciprocal is dropped and only
  // 1 / 2 = 0.5 remains.
  est_invert(a, 0.01f);
  EXPECT_THAT(values(a[0]), ElementsAre(DoubleNear(0.5, 1e-6), DoubleNear(0, 1e-6)));
  EXPECT_THAT(values(a[1]), ElementsAre(DoubleNear(0, 1e-6), DoubleNear(0, 1e-6)));

  ets_FloatMat wide = mat({{1, 0, 1}, {0, 1, 1}});
  // The pseudo-inverse replaces the matrix in place, so the 2×3 input becomes 3×2.
  est_invert(wide, 1e-6f);
  ASSERT_EQ(wide.height(), 3);
  ASSERT_EQ(wide.width(), 2);
  // The pseudo-inverse of [[1, 0, 1], [0, 1, 1]] is [[2, -1], [-1, 2], [1, 1]] / 3.
  ets_FloatMat expected = mat({{2, -1}, {-1, 2}, {1, 1}});
  expected *= 1.0f / 3.0f;
  // Multiplying by the identity only converts expected into the double layout that expectNear
  // takes.
  expectNear(product(expected, ets_FloatMat().identity(2), false), wide, 1e-5);

  EXPECT_THAT(values(est_solution(vec({1, 2}), ets_FloatMat().identity(2), 1e-6f)),
              ElementsAre(DoubleNear(1, 1e-6), DoubleNear(2, 1e-6)));
  // The line through (0, 1), (1, 3), (2, 5) fitted by least squares.
  EXPECT_THAT(values(est_solution(vec({1, 3, 5}), mat({{1, 0}, {1, 1}, {1, 2}}), 1e-6f)),
              ElementsAre(DoubleNear(1, 1e-4), DoubleNear(2, 1e-4)));
  EXPECT_EQ(ebs_errorOf([] { est_solution(vec({1, 2, 3}), ets_FloatMat().identity(2), 0.0f); }),
            "ert_Error ets_FloatVec est_solution( const ets_FloatVec& bA, const ets_FloatMat& aA, "
            "float toleranceA ):\nbA.size() != aA.height()");
  // The five-argument form takes a ready decomposition u, d, v. Each check breaks one size rule: b
  // of length 1 against u of height 2, v of 3×3 against u of width 2, and d of size 3 against v of
  // height 2.
  ets_FloatMat u = ets_FloatMat().identity(2);
  ebs_FloatArr d;
  d.size(2, false);
  d.init(1.0f);
  for (auto check : std::vector<std::pair<int32, const char*>>{
           {0, "bA.size()  != uA.height()"}, {1, "uA.width() != vA.height()"},
           {2, "dA.size()  != vA.height()"}}) {
    ets_FloatVec b = check.first == 0 ? vec({1}) : vec({1, 2});
    ets_FloatMat v = check.first == 1 ? ets_FloatMat().identity(3) : ets_FloatMat().identity(2);
    ebs_FloatArr values = d;
    if (check.first == 2) values.size(3, true);
    EXPECT_THAT(ebs_errorOf([&] { est_solution(b, u, values, v, 0.0f); }),
                HasSubstr(std::string(":\n") + check.second));
  }
}

}  // namespace
