#include "util/math/mathutil.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "base/logging.h"

namespace {

// Solves y^2 + v y + w = 0 into roots[0] and roots[1]. A double root is
// written twice and counted once; returns the count.
int SolveQuadratic(long double v, long double w, long double* roots) {
  const long double discriminant = v * v - 4 * w;
  const long double scale = std::max(std::fabs(4 * w), 2 * v * v);
  if (scale * 2.220446049250313e-16L >= std::fabs(discriminant)) {
    roots[0] = roots[1] = -v / 2;
    return 1;
  }
  if (discriminant < 0) return 0;
  // The root whose terms add up, then the other from the product: no
  // cancellation.
  const long double u = v >= 0 ? -(v + std::sqrt(discriminant)) / 2
                                : -(v - std::sqrt(discriminant)) / 2;
  roots[0] = u;
  roots[1] = w / u;
  return 2;
}

// sqrt(x) for x > 0, 0 within the tolerance; false when x is negative.
bool ToleranceSqrt(long double x, long double* root) {
  constexpr double kEpsilon = 1e-9;
  if (std::fabs(x) < kEpsilon) {
    *root = 0;
  } else if (x > 0) {
    *root = std::sqrt(x);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool MathUtil::RealRootsForCubic(long double a, long double b, long double c,
                                 long double* r1, long double* r2,
                                 long double* r3) {
  const long double q = (a * a - 3 * b) / 9;
  const long double r = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
  const long double q3 = q * q * q;
  if (q3 > r * r) {
    const long double theta = std::acos(r / std::sqrt(q3));
    const long double s = -2 * std::sqrt(q);
    const long double two_thirds_pi = 2.0943951023931953;
    *r1 = s * std::cos(theta / 3) - a / 3;
    *r2 = s * std::cos(theta / 3 + two_thirds_pi) - a / 3;
    *r3 = s * std::cos(theta / 3 - two_thirds_pi) - a / 3;
    return true;
  }
  // One real root. R = 0 takes the sign of a positive R: with Q < 0 that
  // gives A + Q/A = 0, the one real root -a/3, and with Q = 0 A = 0, the
  // triple root.
  const long double sign = r < 0 ? 1 : -1;
  const long double big_a =
      sign * std::pow(std::fabs(r) + std::sqrt(r * r - q3), 1.0L / 3);
  if (big_a == 0) {
    *r1 = *r2 = *r3 = -a / 3;
    return true;
  }
  *r1 = big_a + q / big_a - a / 3;
  return false;
}

int MathUtil::RealRootsForQuartic(long double a, long double b, long double c,
                                  long double d, long double* roots) {
  constexpr double kEpsilon = 1e-9;
  // x = y - a/4 gives y^4 + p y^2 + q y + r.
  const long double a2 = a * a;
  const long double p = b - 3 * a2 / 8;
  const long double q = c - a * b / 2 + a2 * a / 8;
  const long double r = d - a * c / 4 + a2 * b / 16 - 3 * a2 * a2 / 256;
  int count;
  if (std::fabs(r) < kEpsilon) {
    // y (y^3 + p y + q): the cubic's roots, then the root y = 0.
    count = RealRootsForCubic(0, p, q, &roots[0], &roots[1], &roots[2]) ? 3
                                                                          : 1;
    roots[count++] = 0;
  } else {
    RealRootsForCubic(-p / 2, -r, p * r / 2 - q * q / 8, &roots[0], &roots[1],
                      &roots[2]);
    const long double z = roots[0];
    long double m, o;
    if (!ToleranceSqrt(z * z - r, &m)) return 0;
    if (!ToleranceSqrt(2 * z - p, &o)) return 0;
    const long double v1 = q < 0 ? -o : o;
    const long double v2 = q < 0 ? o : -o;
    count = SolveQuadratic(v1, z - m, roots);
    count += SolveQuadratic(v2, z + m, roots + count);
    if (count == 0) return 0;
  }
  for (int i = 0; i < count; ++i) roots[i] -= a / 4;
  return count;
}

unsigned MathUtil::ExtendedGCD(unsigned a, unsigned b, int* x, int* y) {
  *x = 1;
  *y = 0;
  if (b == 0) return a;
  // Coefficients in wrapping 32-bit arithmetic; quotients unsigned, which
  // equals the signed division for operands below 2^31 and stays defined
  // beyond.
  uint32_t x0 = 1, y0 = 0, s = 0, t = 1;
  unsigned remainder;
  do {
    const unsigned quotient = a / b;
    remainder = a % b;
    const uint32_t next_s = x0 - quotient * s;
    x0 = s;
    s = next_s;
    const uint32_t next_t = y0 - quotient * t;
    y0 = t;
    t = next_t;
    a = b;
    b = remainder;
  } while (remainder != 0);
  *x = static_cast<int32_t>(x0);
  *y = static_cast<int32_t>(y0);
  return a;
}

double MathUtil::Harmonic(int64_t n, double* error) {
  CHECK_GT(n, 0);
  const double d = static_cast<double>(n);
  const double d2 = d * d;
  const double d4 = d2 * d2;
  *error = 1.0 / (256 * d4);
  return std::log(d) + 0.5772156649 + 1.0 / (2 * d) - 1.0 / (12 * d2) +
         1.0 / (120 * d4) - 1.0 / (256 * d4);
}

double MathUtil::Stirling(double x) {
  static const double kLog2Pi = std::log(2 * kPi);
  const double log_x = std::log(x);
  return 0.5 * (log_x + kLog2Pi) + (x * log_x - x) + 1.0 / (12 * x) -
         1.0 / (360 * x * x * x);
}

double MathUtil::LogCombinations(int n, int k) {
  CHECK_GE(n, k);
  CHECK_GE(n, 0);
  CHECK_GE(k, 0);
  // C(n, k) = C(n, n - k): take the smaller side.
  if (static_cast<unsigned>(k) > static_cast<unsigned>(n) >> 1) k = n - k;
  if (k > 15) return Stirling(n) - Stirling(k) - Stirling(n - k);
  double result = 0;
  for (int i = 1; i <= k; ++i) {
    result += std::log(static_cast<double>(n - k + i)) -
              std::log(static_cast<double>(i));
  }
  return result;
}

MathUtil::FloatParts MathUtil::Decompose(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const bool negative = (bits >> 31) != 0;
  const int32_t biased_exponent = (bits >> 23) & 0xff;
  const int32_t fraction = bits & 0x7fffff;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  if (biased_exponent == 0xff) {
    if (fraction != 0) return {0, kMax};
    return {negative ? -kMax : kMax, kMax};
  }
  const int32_t mantissa =
      biased_exponent == 0 ? fraction : (int32_t{1} << 23) + fraction;
  const int32_t exponent = biased_exponent == 0 ? -149 : biased_exponent - 150;
  return {negative ? -mantissa : mantissa, exponent};
}

MathUtil::DoubleParts MathUtil::Decompose(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const bool negative = (bits >> 63) != 0;
  const int32_t biased_exponent = static_cast<int32_t>((bits >> 52) & 0x7ff);
  const int64_t fraction = static_cast<int64_t>(bits & ((uint64_t{1} << 52) - 1));
  constexpr int32_t kMaxExponent = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMaxMantissa = std::numeric_limits<int64_t>::max();
  if (biased_exponent == 0x7ff) {
    if (fraction != 0) return {0, kMaxExponent};
    return {negative ? -kMaxMantissa : kMaxMantissa, kMaxExponent};
  }
  const int64_t mantissa =
      biased_exponent == 0 ? fraction : (int64_t{1} << 52) + fraction;
  const int32_t exponent =
      biased_exponent == 0 ? -1074 : biased_exponent - 1075;
  return {negative ? -mantissa : mantissa, exponent};
}
