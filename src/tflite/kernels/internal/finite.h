#ifndef TFLITE_KERNELS_INTERNAL_FINITE_H_
#define TFLITE_KERNELS_INTERNAL_FINITE_H_

// Whether a block of floats holds a NaN or an infinity: kernels that
// multiply the zeros of a padding by weights leave such weights to code that
// skips the padding (0 x NaN and 0 x inf are NaN).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tflite {

// Whether each of the `count` values is finite. Tests the exponent bits a
// fixed-size block at a time, so that the loop vectorises.
inline bool AllFinite(const float* values, size_t count) {
  constexpr uint32_t kExponent = 0x7f800000u;
  constexpr size_t kBlock = 256;
  const auto non_finite = [](const float* value) {
    uint32_t bits;
    std::memcpy(&bits, value, sizeof(bits));
    return static_cast<uint32_t>((bits & kExponent) == kExponent);
  };
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    uint32_t found = 0;
    for (size_t j = 0; j < kBlock; ++j) found |= non_finite(values + i + j);
    if (found != 0) return false;
  }
  for (; i < count; ++i) {
    if (non_finite(values + i) != 0) return false;
  }
  return true;
}

}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_FINITE_H_
