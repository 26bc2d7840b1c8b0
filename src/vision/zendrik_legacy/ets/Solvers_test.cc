// The Cholesky, Householder and triangular solvers.
#include "vision/zendrik_legacy/ets/Solvers.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace solvers_test {
namespace {

using ets_test::mat;
using ets_test::vec;

using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::Pointwise;

// Every entry within 1e-6 of the expected one.
void expectMat(const ets_FloatMat& matA,
               std::initializer_list<std::initializer_list<float>> rowsA) {
  // ASSERT returns from this helper only, so the calling test goes on after a height mismatch.
  ASSERT_EQ(matA.height(), static_cast<int32>(rowsA.size()));
  int32 i = 0;
  for (auto row : rowsA) {
    // Each row is copied into a vector for Pointwise, which also fails when the lengths differ.
    std::vector<float> actual(matA[i].arrPtr(), matA[i].arrPtr() + matA[i].size());
    EXPECT_THAT(actual, Pointwise(FloatNear(1e-6f), std::vector<float>(row))) << "row " << i;
    ++i;
  }
}

TEST(SolversTest, CholeskyFactorsSolvesAndInverts) {
  const float root2 = std::sqrt(2.0f);
  bool ok = true;
  // l00 = sqrt(4) = 2, l10 = 2 / 2 = 1, l11 = sqrt(3 - 1 * 1) = sqrt(2).
  expectMat(ets_choleskyDecompose(mat({{4, 2}, {2, 3}}), &ok), {{2, 0}, {1, root2}});
  EXPECT_TRUE(ok);
  // The lower triangle is never read; a flag that was false stays false.
  ok = false;
  expectMat(ets_choleskyDecompose(mat({{4, 2}, {99, 3}}), &ok), {{2, 0}, {1, root2}});
  EXPECT_FALSE(ok);
  // Radicand 1 - 2 * 2 = -3: the flag is cleared, the factor goes on.
  ok = true;
  EXPECT_TRUE(std::isnan(ets_choleskyDecompose(mat({{1, 2}, {2, 1}}), &ok)[1][1]));
  EXPECT_FALSE(ok);

  ok = false;
  // det = 4 * 3 - 2 * 2 = 8, so the inverse is [[3, -2], [-2, 4]] / 8. ok starts false to show
  // that the inverse writes true.
  expectMat(ets_choleskyInverse(mat({{4, 2}, {2, 3}}), &ok), {{0.375f, -0.25f}, {-0.25f, 0.5f}});
  EXPECT_TRUE(ok);
  ets_FloatMat a = mat({{4, 2}, {2, 3}});
  // Called without a flag, which the null default allows.
  ets_choleskyInvert(a);
  expectMat(a, {{0.375f, -0.25f}, {-0.25f, 0.5f}});

  // L Lt x = (6, 5) for A = [[4, 2], [2, 3]] is x = (1, 1).
  ets_FloatVec x = ets_choleskySolve(vec({6, 5}), mat({{2, 0}, {1, root2}}), &ok);
  EXPECT_THAT(std::vector<float>(x.arrPtr(), x.arrPtr() + 2),
              Pointwise(FloatNear(1e-6f), std::vector<float>{1, 1}));
  EXPECT_TRUE(ok);
  // The first pivot, 1e-9, is below 1e-8, so solve reports failure but still returns a vector.
  ets_choleskySolve(vec({1, 1}), mat({{1e-9f, 0}, {1, 1}}), &ok);
  EXPECT_FALSE(ok);
}

TEST(SolversTest, TriangularInversesReportNearZeroPivots) {
  bool ok = false;
  // X[1][0] = -(1 * 0.5) / 4 = -0.125; ok starts false to show that the flag is written.
  expectMat(ets_choleskyInvertsDecomposedLower(mat({{2, 0}, {1, 4}}), &ok),
            {{0.5f, 0}, {-0.125f, 0.25f}});
  EXPECT_TRUE(ok);  // set, whatever it was
  // The upper inverse only clears the flag.
  expectMat(ets_choleskyInvertsDecomposedUpper(mat({{2, 1}, {0, 4}}), &ok),
            {{0.5f, -0.125f}, {0, 0.25f}});
  // The lower inverse left ok true, and a regular matrix does not clear it.
  EXPECT_TRUE(ok);
  ok = false;
  ets_choleskyInvertsDecomposedUpper(mat({{2, 1}, {0, 4}}), &ok);
  EXPECT_FALSE(ok);
  ok = true;
  // The second diagonal entry, 1e-9, is below the pivot limit.
  ets_choleskyInvertsDecomposedUpper(mat({{2, 1}, {0, 1e-9f}}), &ok);
  EXPECT_FALSE(ok);
  // Columns right of the square part have no unknowns.
  expectMat(ets_choleskyInvertsDecomposedUpper(mat({{2, 1, 7}, {0, 4, 7}})),
            {{0.5f, -0.125f, 0}, {0, 0.25f, 0}});
}

TEST(SolversTest, HouseholderReflectionsZeroARowOrAColumn) {
  // v = (3, 5 + 4), delta = 90: row 1 becomes (1, 0) - (1 / 15) (3, 9).
  ets_FloatMat a = mat({{3, 4}, {1, 0}});
  ets_householderZeroRowLeftOf(a, 0, 1);
  expectMat(a, {{0, -5}, {0.8f, -0.6f}});

  // A zero pivot takes alpha = -3: v = (-3, 3), P = vt A = (9, 3).
  ets_FloatMat b = mat({{0, 1}, {3, 2}});
  // Zero column below row 0 except the 3, so only rows 0 and 1 mix.
  ets_householderZeroColBelowOf(b, 0, 0);
  expectMat(b, {{3, 2}, {0, 1}});
  ets_FloatMat c = mat({{0, 1}, {3, 2}});
  ets_FloatMat v;
  ets_FloatMat p;
  ets_householderZeroColBelowOf(c, 0, 0, v, p);
  expectMat(c, {{3, 2}, {0, 1}});
  // v ends as (-3, 3) scaled by 2 / delta = 2 / 18, and p keeps vt A unscaled.
  expectMat(v, {{-1.0f / 3}, {1.0f / 3}});
  expectMat(p, {{9, 3}});

  // Nothing to eliminate: an all-zero part, a negative column of the row
  // form, the row at the height of the column form.
  ets_FloatMat z = mat({{0, 0}, {0, 5}});
  // Row 0 is all zero left of and at column 1.
  ets_householderZeroRowLeftOf(z, 0, 1);
  ets_householderZeroRowLeftOf(z, 1, -1);
  // Column 0 is all zero from row 0 down.
  ets_householderZeroColBelowOf(z, 0, 0);
  // Row 2 equals the height, so the part below it is empty.
  ets_householderZeroColBelowOf(z, 1, 2);
  expectMat(z, {{0, 0}, {0, 5}});
}

TEST(SolversTest, BackSubstitutionSolvesAnUpperTriangle) {
  ets_FloatMat u = mat({{2, 1}, {0, 4}});
  ets_FloatVec b = vec({4, 8});
  ets_FloatVec x = ets_solveTriangByBackSubs(u, b);
  // x1 = 8 / 4 = 2 and x0 = (4 - 1 * 2) / 2 = 1 are exact in float, so EXPECT_EQ is used.
  EXPECT_EQ(std::vector<float>(x.arrPtr(), x.arrPtr() + x.size()), (std::vector<float>{1, 2}));
  ets_FloatMat none;
  // A matrix without rows passes the triangular and vector checks and gives an empty solution.
  EXPECT_EQ(ets_solveTriangByBackSubs(none, b).size(), 0);
}

TEST(SolversTest, SizesAndIndexesAreCheckedBeforeAnythingChanges) {
  struct Case {
    std::string message;
    std::string expected;
  };
  ets_FloatMat a = mat({{3, 4}, {1, 0}});
  ets_FloatMat wide = mat({{1, 2, 3}, {4, 5, 6}});
  ets_FloatMat tall = mat({{1, 0}, {2, 3}, {4, 5}});
  ets_FloatMat ragged = mat({{1, 0}, {2}});
  ets_FloatVec shortVec = vec({1});
  ets_FloatMat v;
  ets_FloatMat p;
  // Each message is compared whole, the error type name included.
  const Case cases[] = {
      {ebs_errorOf([] { ets_choleskyDecompose(ets_FloatMat()); }),
       "ert_RangeError ets_FloatMat& ets_choleskyDecompose() : matrix size is zero"},
      {ebs_errorOf([&] { ets_choleskyInverse(wide); }),
       "ert_RangeError ets_FloatMat& ets_choleskyInverse() : not a square matrix"},
      {ebs_errorOf([&] { ets_choleskyInvert(wide); }),
       "ert_RangeError ets_FloatMat& ets_choleskyInvert() : not a square matrix"},
      {ebs_errorOf([&] { ets_choleskySolve(shortVec, a); }),
       "ert_RangeError ets_FloatVec& ets_choleskySolve(): the vector has 1 elements, the matrix 2 "
       "rows: sizes do not fit"},
      {ebs_errorOf([&] { ets_householderZeroRowLeftOf(a, 2, 0); }),
       "ert_RangeError ets_householderZeroRowLeftOf( ) : index out of bounds"},
      {ebs_errorOf([&] { ets_householderZeroRowLeftOf(a, -1, 0); }),
       "ert_RangeError ets_householderZeroRowLeftOf( ) : index out of bounds"},
      {ebs_errorOf([&] { ets_householderZeroColBelowOf(a, 0, 3); }),
       "ert_RangeError ets_householderZeroColBelowOf( ) : index out of bounds"},
      {ebs_errorOf([&] { ets_householderZeroColBelowOf(a, -1, 0, v, p); }),
       "ert_RangeError ets_householderZeroColBelowOf( ) : index out of bounds"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
  // tall fails the width check before the vector is looked at.
  EXPECT_THAT(ebs_errorOf([&] { ets_solveTriangByBackSubs(tall, shortVec); }),
              HasSubstr("the matrix has 2 columns and 3 rows: sizes do not fit"));
  EXPECT_THAT(ebs_errorOf([&] { ets_solveTriangByBackSubs(a, shortVec); }),
              HasSubstr("the vector has 1 elements, the matrix 2 rows"));
  // The row sizes are checked before the triangular shape.
  EXPECT_THAT(ebs_errorOf([&] { ets_choleskyInvertsDecomposedLower(ragged); }),
              HasSubstr("row 1 has 1 entries, row 0 has 2: sizes do not fit"));
  // The column eliminator also checks the row sizes before its indexes.
  EXPECT_THAT(ebs_errorOf([&] { ets_householderZeroColBelowOf(ragged, 0, 0); }),
              HasSubstr("row 1 has 1 entries"));
  // a went into four throwing calls and must be unchanged.
  expectMat(a, {{3, 4}, {1, 0}});
}

}  // namespace
}  // namespace solvers_test
