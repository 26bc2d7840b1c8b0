#ifndef TFLITE_TESTING_QUANTIZATION_REFERENCE_H_
#define TFLITE_TESTING_QUANTIZATION_REFERENCE_H_

// The 8-bit quantisation arithmetic restated for kernel tests, in exact
// integer and rational terms rather than the kernels' bit tricks, so that a
// test compares a kernel with an independent reading of the scheme:
//  - real = scale * (q - zero_point);
//  - a real factor M is held as m * 2^(shift - 31) with m in [2^30, 2^31);
//  - rescaling x by it computes x * 2^max(shift, 0) * m / 2^31 rounded to
//    nearest with ties upward, then divides by 2^max(-shift, 0) rounded to
//    nearest with ties away from zero.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tflite {
namespace testing {

struct ReferenceMultiplier {
  int64_t multiplier = 0;
  int shift = 0;
};

inline ReferenceMultiplier ReferenceQuantizeMultiplier(double real) {
  ReferenceMultiplier result;
  if (real <= 0) return result;
  int shift = 0;
  while (real >= 1.0) {
    real /= 2;
    ++shift;
  }
  while (real < 0.5) {
    real *= 2;
    --shift;
  }
  int64_t m = std::llround(real * 2147483648.0);
  if (m == (int64_t{1} << 31)) {
    m /= 2;
    ++shift;
  }
  result.multiplier = m;
  result.shift = shift;
  return result;
}

// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// a / b rounded to nearest, ties away from zero, for b > 0.
inline int64_t RoundHalfAwayDiv(int64_t a, int64_t b) {
  return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

inline int64_t ReferenceRescale(int64_t x, const ReferenceMultiplier& m) {
  const int left = std::max(m.shift, 0);
  const int right = std::max(-m.shift, 0);
  const int64_t product = x * (int64_t{1} << left) * m.multiplier;
  const int64_t high = FloorDiv(product + (int64_t{1} << 30), int64_t{1} << 31);
  return RoundHalfAwayDiv(high, int64_t{1} << right);
}

// zero_point + round(real / scale) (ties away from zero), clamped to
// [min, max].
inline int64_t ReferenceQuantize(double real, double scale, int64_t zero_point,
                                 int64_t min, int64_t max) {
  const double q = zero_point + std::round(real / scale);
  return static_cast<int64_t>(std::min<double>(std::max<double>(q, min), max));
}

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_QUANTIZATION_REFERENCE_H_
