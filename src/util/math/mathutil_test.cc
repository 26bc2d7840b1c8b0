/*
 * Tests for MathUtil, table-driven where they can be: tolerant comparison in both argument orders,
 * the extended Euclidean algorithm and its coefficients, the harmonic, Stirling and log-binomial
 * approximations, the fatal checks on broken contracts, float and double decomposition, and the
 * real-root solvers. Expected values are worked by hand from the float tolerance of 2^-18 and from
 * the polynomials' factored forms.
 */
#include "util/math/mathutil.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(MathUtilTest, AlmostEqualsFloat) {
  struct Case {
    float x, y;
    bool equal;
  };
  // With the float tolerance 2^-18 (about 3.81e-6), the rows near 1000 are decided by the relative
  // bound and the rows near 1 and 0 by the margin or the near-zero rule; 3.8e-6 falls just inside
  // it and 4e-6 just outside. An infinity equals only itself, because the fraction test rejects
  // non-finite values.
  const Case cases[] = {
      {1000, 1000.003f, true},   // 0.00299 against an allowed 0.00381
      {1000, 1000.005f, false},
      {1, 1.000003f, true},
      {1, 1.000004f, false},
      {1e-6f, -1e-6f, true},     // both within 2^-18 of zero
      {3.8e-6f, 0, true},
      {4e-6f, 0, false},
      {kInf, kInf, true},
      {-kInf, -kInf, true},
      {kInf, 3e38f, false},
      {kNaN, kNaN, false},
      {kNaN, 1, false},
      {0, kNaN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MathUtil::AlmostEquals(c.x, c.y), c.equal) << c.x << " " << c.y;
    // AlmostEquals must be symmetric, so each row is also checked with its arguments swapped.
    EXPECT_EQ(MathUtil::AlmostEquals(c.y, c.x), c.equal) << c.y << " " << c.x;
  }
}

TEST(MathUtilTest, WithinFractionOrMargin) {
  // The relative bound 0.01 * 101 = 1.01 admits the difference 1; for 102 it is 1.02, below the
  // difference 2, until the margin 2 raises the bound to 2.
  EXPECT_TRUE(MathUtil::WithinFractionOrMargin(100.f, 101.f, 0.01f, 0.f));
  EXPECT_FALSE(MathUtil::WithinFractionOrMargin(100.f, 102.f, 0.01f, 0.f));
  EXPECT_TRUE(MathUtil::WithinFractionOrMargin(100.f, 102.f, 0.01f, 2.f));
  // std::max(NaN, 0.01) keeps the NaN margin, so even equal values fail; infinities fail the
  // finite check even when equal.
  EXPECT_FALSE(MathUtil::WithinFractionOrMargin(1.f, 1.f, 0.01f, kNaN));
  EXPECT_FALSE(MathUtil::WithinFractionOrMargin(kInf, kInf, 1.f, 1.f));
  EXPECT_EQ(MathUtil::AbsDiff(-2.5f, 1.f), 3.5f);
}

TEST(MathUtilTest, ExtendedGCD) {
  struct Case {
    unsigned a, b, gcd;
    int x, y;
  };
  // Coefficients worked through: 240 * -9 + 46 * 47 = 2, 12 * -1 + 18 * 1 = 6, 17 * -2 + 5 * 7 =
  // 1; a zero operand yields the other operand with coefficients 1 and 0.
  const Case cases[] = {
      {240, 46, 2, -9, 47},
      {7, 0, 7, 1, 0},
      {0, 7, 7, 0, 1},
      {12, 18, 6, -1, 1},
      {17, 5, 1, -2, 7},
  };
  for (const Case& c : cases) {
    // Seeded with 99 so that a coefficient left unwritten is caught.
    int x = 99, y = 99;
    EXPECT_EQ(MathUtil::ExtendedGCD(c.a, c.b, &x, &y), c.gcd) << c.a << " " << c.b;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  // Operands of 2^31 and more stay defined: gcd(2^32 - 2, 2^31) = 2.
  int x, y;
  EXPECT_EQ(MathUtil::ExtendedGCD(4294967294u, 2147483648u, &x, &y), 2u);
  // Unsigned multiplication checks the identity modulo 2^32, where a negative coefficient wraps.
  EXPECT_EQ(static_cast<unsigned>(x) * 4294967294u +
                static_cast<unsigned>(y) * 2147483648u,
            2u);
}

TEST(MathUtilTest, HarmonicStirlingAndCombinations) {
  double error = 0;
  // ln 10 + 0.5772156649 + 1/20 - 1/1200 + 1/1200000 - 1/2560000.
  EXPECT_NEAR(MathUtil::Harmonic(10, &error), 2.9289678672, 1e-9);
  // Both expected bounds equal 1/(256 n^4): 1/2560000 for n = 10 and 1/256 for n = 1, where the
  // approximation misses the true value 1 by about 0.0017.
  EXPECT_EQ(error, 1.0 / 2560000);
  EXPECT_NEAR(MathUtil::Harmonic(1, &error), 0.9983094149, 1e-10);
  EXPECT_EQ(error, 1.0 / 256);

  // lgamma(11) is ln 10!, the value Stirling(10) approximates.
  EXPECT_NEAR(MathUtil::Stirling(10), std::lgamma(11.0), 1e-6);
  EXPECT_EQ(MathUtil::LogCombinations(9, 0), 0);
  EXPECT_EQ(MathUtil::LogCombinations(9, 9), 0);
  // C(10, 3) = C(10, 7) = 120; the tight 1e-12 tolerance expects these small cases to be near
  // exact, unlike the 1e-6 allowed at n = 40.
  EXPECT_NEAR(MathUtil::LogCombinations(10, 3), std::log(120.0), 1e-12);
  EXPECT_NEAR(MathUtil::LogCombinations(10, 7), std::log(120.0), 1e-12);
  // Beyond 15 the Stirling approximation: ln C(40, 20) = ln 137846528820.
  EXPECT_NEAR(MathUtil::LogCombinations(40, 20), std::log(137846528820.0), 1e-6);
}

TEST(MathUtilDeathTest, ContractViolations) {
  double error;
  // Each expected message is matched against the fatal check's output. (-1, -2) keeps n >= k but
  // breaks both n >= 0 and k >= 0, and the test expects the message about n; (2, -1) breaks k >= 0
  // alone.
  EXPECT_DEATH(MathUtil::Harmonic(0, &error), "n > 0");
  EXPECT_DEATH(MathUtil::LogCombinations(3, 5), "n >= k");
  EXPECT_DEATH(MathUtil::LogCombinations(-1, -2), "n >= 0");
  EXPECT_DEATH(MathUtil::LogCombinations(2, -1), "k >= 0");
}

TEST(MathUtilTest, Decompose) {
  struct FloatCase {
    float value;
    int32_t mantissa, exponent;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // 1.0f is 2^23 * 2^-23 and -1.5f is -(1.5 * 2^23) * 2^-23; both zeros and the smallest subnormal
  // take the exponent -149, so denorm_min has mantissa 1.
  const FloatCase float_cases[] = {
      {1.0f, 8388608, -23},
      {-1.5f, -12582912, -23},
      {0.0f, 0, -149},
      {-0.0f, 0, -149},
      {std::numeric_limits<float>::denorm_min(), 1, -149},
      {kInf, kMax, kMax},
      {-kInf, -kMax, kMax},
      {kNaN, 0, kMax},
  };
  for (const FloatCase& c : float_cases) {
    const MathUtil::FloatParts parts = MathUtil::Decompose(c.value);
    EXPECT_EQ(parts.mantissa, c.mantissa) << c.value;
    EXPECT_EQ(parts.exponent, c.exponent) << c.value;
  }
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  // For double the mantissa of 1.0 is 2^52 with exponent -52, and zero takes -1074.
  EXPECT_EQ(MathUtil::Decompose(1.0).mantissa, 4503599627370496);
  EXPECT_EQ(MathUtil::Decompose(1.0).exponent, -52);
  EXPECT_EQ(MathUtil::Decompose(0.0).exponent, -1074);
  EXPECT_EQ(MathUtil::Decompose(-std::numeric_limits<double>::infinity()).mantissa,
            -kMax64);
  EXPECT_EQ(MathUtil::Decompose(std::nan("")).mantissa, 0);
}

TEST(MathUtilTest, RealRootsForCubic) {
  long double r1 = 0, r2 = 0, r3 = 0;
  // (x - 1)(x - 2)(x - 3): the trigonometric branch, smallest root first.
  ASSERT_TRUE(MathUtil::RealRootsForCubic(-6, 11, -6, &r1, &r2, &r3));
  EXPECT_NEAR(static_cast<double>(r1), 1, 1e-15);
  // Only the smallest root is placed first: the other two come back as 3 then 2.
  EXPECT_NEAR(static_cast<double>(r2), 3, 1e-15);
  EXPECT_NEAR(static_cast<double>(r3), 2, 1e-15);

  // x^3 - 1: one real root; r2 and r3 untouched.
  r2 = r3 = 42;
  EXPECT_FALSE(MathUtil::RealRootsForCubic(0, 0, -1, &r1, &r2, &r3));
  EXPECT_NEAR(static_cast<double>(r1), 1, 1e-15);
  EXPECT_EQ(r2, 42);
  EXPECT_EQ(r3, 42);

  // x^3 + x has the one real root 0 (R = 0, Q < 0).
  EXPECT_FALSE(MathUtil::RealRootsForCubic(0, 1, 0, &r1, &r2, &r3));
  EXPECT_NEAR(static_cast<double>(r1), 0, 1e-15);

  // (x - 2)^3: the triple root.
  EXPECT_TRUE(MathUtil::RealRootsForCubic(-6, 12, -8, &r1, &r2, &r3));
  // The triple root is expected exactly, with no tolerance.
  EXPECT_EQ(r1, 2);
  EXPECT_EQ(r2, 2);
  EXPECT_EQ(r3, 2);
}

TEST(MathUtilTest, RealRootsForQuartic) {
  long double roots[4];
  // (x - 1)(x - 2)(x - 3)(x - 4) = x^4 - 10x^3 + 35x^2 - 50x + 24.
  ASSERT_EQ(MathUtil::RealRootsForQuartic(-10, 35, -50, 24, roots), 4);
  // The quartic solver does not order its roots, so they are sorted before comparison.
  std::sort(roots, roots + 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(static_cast<double>(roots[i]), i + 1, 1e-9);
  // x^4 + 1 has no real root.
  EXPECT_EQ(MathUtil::RealRootsForQuartic(0, 0, 0, 1, roots), 0);
  // (x^2 - 1)(x^2 + 1) = x^4 - 1: roots -1 and 1.
  ASSERT_EQ(MathUtil::RealRootsForQuartic(0, 0, 0, -1, roots), 2);
  std::sort(roots, roots + 2);
  EXPECT_NEAR(static_cast<double>(roots[0]), -1, 1e-9);
  EXPECT_NEAR(static_cast<double>(roots[1]), 1, 1e-9);
  // x (x - 1)(x - 2)(x + 3) = x^4 - 7x^2 + 6x: r = 0, the root 0 included.
  ASSERT_EQ(MathUtil::RealRootsForQuartic(0, -7, 6, 0, roots), 4);
  std::sort(roots, roots + 4);
  const double expected[] = {-3, 0, 1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(static_cast<double>(roots[i]), expected[i], 1e-9);
}

}  // namespace
