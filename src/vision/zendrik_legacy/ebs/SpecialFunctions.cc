/*
 * Evaluates the logarithm of the gamma function with a short rational series. The regularised
 * incomplete beta is computed through a continued fraction whose prefactor calls ebs_lngamma, and
 * ebs_ibeta is just the exponential of ebs_lnibeta. lentzStep updates the d, c and h state of that
 * continued fraction in place on each call. A power-of-two logarithm and a half-argument tanh
 * complete the set.
 */
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"

#include <cmath>

#include "vision/zendrik_legacy/ert/Error.h"

float ebs_lngamma(float xA) {
  double t = static_cast<double>(xA + 0.5f);
  float shifted = xA + 5.5f;
  double a = std::log(static_cast<double>(shifted)) * t - xA - 5.5;
  float s = 190.95517f / (xA + 1.0f) + 2.5066283f - 216.83669f / (xA + 2.0f) +
            60.19442f / (xA + 3.0f) - 3.0875132f / (xA + 4.0f);
  s = s / xA;
  return static_cast<float>(std::log(static_cast<double>(s)) + a);
}

namespace {

// One step of the modified Lentz method: d = 1 / (1 + coefficient d),
// c = 1 + coefficient / c, with the exact zeros replaced, and h = h d c.
void lentzStep(float coefficientA, float& dA, float& cA, float& hA) {
  float denominator = 1.0f + coefficientA * dA;
  dA = denominator == 0.0f ? 1e10f : 1.0f / denominator;
  cA = 1.0f + coefficientA / cA;
  if (cA == 0.0f) cA = 1e-10f;
  hA = hA * dA * cA;
}

}  // namespace

float ebs_lnibeta(float xA, float aA, float bA) {
  if (xA == 0.0f) return -1e10f;
  if (xA == 1.0f) return 0.0f;
  float s = aA + bA;
  // The fraction is evaluated for 1 - x with a and b swapped when x > (a - 1) / (a + b + 2), and
  // the result is complemented at the end.
  bool reflected = (s + 2.0f) * xA - aA + 1.0f > 0.0f;
  float x = reflected ? 1.0f - xA : xA;
  float p = reflected ? bA : aA;
  float q = reflected ? aA : bA;

  float c = 1.0f;
  float d = 1.0f - s * x / (p + 1.0f);
  d = d == 0.0f ? 1e10f : 1.0f / d;
  float h = d;
  // Runs at most 65 rounds of one even and one odd coefficient, stopping early once the last odd
  // step's factor d * c is within 1e-5 of 1.
  for (int32 m = 1; m <= 65; ++m) {
    float twoM = 2.0f * m;
    float even = (q - m) * m * x / ((p + twoM - 1.0f) * (p + twoM));
    lentzStep(even, d, c, h);
    float odd = -(p + m) * (s + m) * x / ((p + twoM) * (p + twoM + 1.0f));
    lentzStep(odd, d, c, h);
    float step = d * c;
    if (step >= 0.99999f && step <= 1.00001f) break;
  }
  double result = static_cast<double>(ebs_lngamma(s)) - ebs_lngamma(p) - ebs_lngamma(q) +
                  p * std::log(static_cast<double>(x)) +
                  q * std::log(static_cast<double>(1.0f - x)) +
                  std::log(static_cast<double>(h / p));
  if (reflected) result = std::log(1.0 - std::exp(result));
  return static_cast<float>(result);
}

float ebs_ibeta(float xA, float aA, float bA) {
  return static_cast<float>(std::exp(static_cast<double>(ebs_lnibeta(xA, aA, bA))));
}

int32 ebs_safeLog2(int32 widthA) {
  if (widthA <= 0)
    throw ert_RangeError("int32 ebs_safeLog2( int32 widthA ): widthA = %i <= 0", widthA);
  // A positive power of two has a single set bit, so widthA & (widthA - 1) is zero; 12 & 11 = 8,
  // so 12 is rejected.
  if ((widthA & (widthA - 1)) != 0) {
    throw ert_RangeError("int32 ebs_safeLog2( int32 widthA ): widthA = %i is not power of 2",
                         widthA);
  }
  // Counts shifts until 1 << log reaches widthA: 8 gives 3 and 1 gives 0.
  int32 log = 0;
  while ((1 << log) < widthA) ++log;
  return log;
}

double ebs_tanhHalf(double xA) {
  // Each branch passes a non-positive argument to exp, so the exponential stays in (0, 1] and
  // cannot overflow for large |x|.
  if (xA > 0.0) {
    double e = std::exp(-xA);
    return (1.0 - e) / (1.0 + e);
  }
  double e = std::exp(xA);
  return (e - 1.0) / (e + 1.0);
}
