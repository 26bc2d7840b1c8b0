// Numeric utilities: tolerant float comparison, real roots of cubic and
// quartic polynomials in extended precision, the extended Euclidean
// algorithm, approximations of harmonic numbers, ln n! and ln C(n, k), and the
// decomposition of a float or double into an integer mantissa and a binary
// exponent. Every function is pure; broken contracts are fatal checks.
#ifndef UTIL_MATH_MATHUTIL_H_
#define UTIL_MATH_MATHUTIL_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

class MathUtil {
 public:
  static constexpr double kPi = 3.141592653589793;

  // value = mantissa * 2^exponent.
  struct FloatParts {
    int32_t mantissa;
    int32_t exponent;
  };
  struct DoubleParts {
    int64_t mantissa;
    int32_t exponent;
  };

  // |x - y| for floating-point types (the difference with its sign cleared).
  template <typename T>
  static T AbsDiff(const T x, const T y) {
    static_assert(std::is_floating_point<T>::value, "floating types only");
    return std::fabs(x - y);
  }

  // True when neither value is infinite or NaN and |x - y| is at most the
  // larger of `margin` and `fraction` times the larger magnitude.
  template <typename T>
  static bool WithinFractionOrMargin(const T x, const T y, const T fraction,
                                     const T margin);

  // Equality within the standard tolerance: equal values (infinities too),
  // two values within the tolerance of zero, or values within the tolerance
  // as a fraction or a margin. A NaN never equals anything.
  template <typename T>
  static bool AlmostEquals(const T x, const T y);

  // The standard tolerance of AlmostEquals: 32 machine epsilons.
  template <typename T>
  static constexpr T StdTolerance() {
    return std::numeric_limits<T>::epsilon() * 32;
  }

  // Roots of x^3 + a x^2 + b x + c = 0. True when all three roots are real
  // and written (the smallest first when distinct); false when only *r1 is
  // written (the one real root).
  static bool RealRootsForCubic(long double a, long double b, long double c,
                                long double* r1, long double* r2,
                                long double* r3);

  // Real roots of x^4 + a x^3 + b x^2 + c x + d = 0 by Ferrari's method,
  // written from roots[0] (room for four). Returns how many were written.
  static int RealRootsForQuartic(long double a, long double b, long double c,
                                 long double d, long double* roots);

  // gcd(a, b) with x a + y b = gcd. Both operands must be below 2^31.
  static unsigned ExtendedGCD(unsigned a, unsigned b, int* x, int* y);

  // Approximation of 1 + 1/2 + ... + 1/n, n > 0; *error receives its bound.
  static double Harmonic(int64_t n, double* error);

  // Approximation of ln x!.
  static double Stirling(double x);

  // Approximation of ln C(n, k), 0 <= k <= n.
  static double LogCombinations(int n, int k);

  // Mantissa and exponent of a float or double; zero and subnormals take the
  // smallest exponent, infinities and NaN the largest 32-bit exponent.
  static FloatParts Decompose(float value);
  static DoubleParts Decompose(double value);
};

template <typename T>
bool MathUtil::WithinFractionOrMargin(const T x, const T y, const T fraction,
                                      const T margin) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const T relative = fraction * std::max(std::fabs(x), std::fabs(y));
  // std::max keeps its first argument when the comparison fails, so a NaN
  // margin becomes the allowed difference (and every comparison then fails).
  const T allowed = std::max(margin, relative);
  return AbsDiff(x, y) <= allowed;
}

template <typename T>
bool MathUtil::AlmostEquals(const T x, const T y) {
  if (x == y) return true;
  const T tolerance = StdTolerance<T>();
  // max(v, -v) is NaN for a NaN, which fails the comparison.
  if (std::max(x, -x) <= tolerance && std::max(y, -y) <= tolerance) {
    return true;
  }
  return WithinFractionOrMargin(x, y, tolerance, tolerance);
}

#endif  // UTIL_MATH_MATHUTIL_H_
