#ifndef TFLITE_KERNELS_INTERNAL_QUANTIZATION_UTIL_H_
#define TFLITE_KERNELS_INTERNAL_QUANTIZATION_UTIL_H_

// The integer arithmetic of 8-bit quantised kernels.
//
// A quantised tensor holds q with real = scale * (q - zero_point). Kernels
// accumulate products in 32 bits and rescale the sum to the output's scale by
// a real multiplier M, held as a 32-bit fixed-point number m in [2^30, 2^31)
// (M = m * 2^(shift - 31)). Rescaling multiplies by m with a rounding,
// saturating "doubling high" multiply and then shifts right with rounding, so
// that every kernel rounds exactly alike. The helpers here also check the
// quantisation parameters of tensors, work out the clamping range of fused
// activations in the quantised domain, the per-channel multipliers of
// convolutions, and lookup tables for elementwise functions of 8-bit inputs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"

namespace tflite {

// Splits `real_multiplier` (finite, >= 0) into a fixed-point multiplier in
// [2^30, 2^31) and a power-of-two exponent `shift` (positive: left shift), so
// that real_multiplier ~= quantized_multiplier * 2^(shift - 31). Zero, and
// values too small to represent (below 2^-32), give 0 and 0. Values of 2^31
// and above saturate at the largest representable multiplier; callers check
// their multipliers with CheckRealMultiplier first.
void QuantizeMultiplier(double real_multiplier, int32_t* quantized_multiplier,
                        int* shift);

// The high 32 bits of 2 * a * b, that is a * b / 2^31, rounded to nearest
// with ties toward +infinity; the one overflowing case, a = b = INT32_MIN,
// gives INT32_MAX.
inline int32_t SaturatingRoundingDoublingHighMul(int32_t a, int32_t b) {
  if (a == b && a == -2147483647 - 1) return 2147483647;
  const int64_t product = int64_t{a} * int64_t{b};
  const int64_t nudge = product >= 0 ? (1LL << 30) : (1 - (1LL << 30));
  // Division truncates toward zero; with the nudge this rounds to nearest.
  return static_cast<int32_t>((product + nudge) / (1LL << 31));
}

// x / 2^exponent rounded to nearest, ties away from zero; `exponent` in
// [0, 31].
inline int32_t RoundingDivideByPOT(int32_t x, int exponent) {
  const int32_t mask = static_cast<int32_t>((int64_t{1} << exponent) - 1);
  const int32_t remainder = x & mask;
  const int32_t threshold = (mask >> 1) + (x < 0 ? 1 : 0);
  return (x >> exponent) + (remainder > threshold ? 1 : 0);
}

// x times the real multiplier that QuantizeMultiplier split into
// (quantized_multiplier, shift), rounded to nearest. A left shift that would
// overflow 32 bits saturates.
inline int32_t MultiplyByQuantizedMultiplier(int32_t x,
                                             int32_t quantized_multiplier,
                                             int shift) {
  const int left_shift = shift > 0 ? shift : 0;
  const int right_shift = shift > 0 ? 0 : -shift;
  int64_t shifted = int64_t{x} * (int64_t{1} << left_shift);
  if (shifted > 2147483647) shifted = 2147483647;
  if (shifted < -2147483647 - 1) shifted = -2147483647 - 1;
  return RoundingDivideByPOT(
      SaturatingRoundingDoublingHighMul(static_cast<int32_t>(shifted),
                                        quantized_multiplier),
      right_shift < 31 ? right_shift : 31);
}

// The multiplier and shift of one rescaling, as kernels store them.
struct QuantizedMultiplier {
  int32_t multiplier = 0;
  int shift = 0;
};
QuantizedMultiplier QuantizeMultiplier(double real_multiplier);
inline int32_t MultiplyByQuantizedMultiplier(int32_t x,
                                             const QuantizedMultiplier& m) {
  return MultiplyByQuantizedMultiplier(x, m.multiplier, m.shift);
}

// The quantised output of a sum of products: `accumulator` (64 bits so that
// adding a bias cannot overflow) saturated to 32 bits, times the multiplier,
// plus the output zero point, clamped to [act_min, act_max].
inline int32_t RescaleAccumulator(int64_t accumulator,
                                  const QuantizedMultiplier& m,
                                  int32_t output_zero_point, int32_t act_min,
                                  int32_t act_max) {
  constexpr int64_t kLow = -2147483647 - 1;
  constexpr int64_t kHigh = 2147483647;
  const int32_t saturated =
      static_cast<int32_t>(accumulator < kLow    ? kLow
                           : accumulator > kHigh ? kHigh
                                                 : accumulator);
  const int64_t value =
      int64_t{MultiplyByQuantizedMultiplier(saturated, m)} + output_zero_point;
  return static_cast<int32_t>(value < act_min   ? act_min
                              : value > act_max ? act_max
                                                : value);
}

// Fails, naming `op` and `what`, unless `real_multiplier` is finite, >= 0 and
// below 2^30 (beyond that the left shift of the rescaling would overflow).
TfLiteStatus CheckRealMultiplier(TfLiteContext* context, const char* op,
                                 const char* what, double real_multiplier);

// `real_multiplier` split by QuantizeMultiplier into `result`, after
// CheckRealMultiplier has accepted it; fails, and leaves `result` alone, as
// CheckRealMultiplier does.
TfLiteStatus CheckAndQuantizeMultiplier(TfLiteContext* context, const char* op,
                                        const char* what,
                                        double real_multiplier,
                                        QuantizedMultiplier* result);

// The smallest and largest value of an 8-bit type (uint8, int8) or int16 /
// int32; false for other types.
bool QuantizedTypeRange(TfLiteType type, int32_t* min, int32_t* max);

// Checks that `tensor` is quantised with one scale and zero point for the
// whole tensor: affine quantisation, a finite scale > 0, a zero point inside
// the range of its type. Fails with a message naming `op` and `role` (for
// example "CONV_2D", "input").
TfLiteStatus CheckPerTensorQuantization(TfLiteContext* context, const char* op,
                                        const char* role,
                                        const TfLiteTensor* tensor);

// The range [act_min, act_max] that `activation` clamps a quantised output
// to: the type's range intersected with the activation's real range, each
// bound quantised with the output's scale and zero point (rounded to
// nearest, ties away from zero). Fails for activations that are not a clamp,
// or for an output without per-tensor quantisation.
TfLiteStatus CalculateActivationRangeQuantized(TfLiteContext* context,
                                               TfLiteFusedActivation activation,
                                               const TfLiteTensor* output,
                                               int32_t* act_min,
                                               int32_t* act_max);

// The rescaling of a quantised convolution-like operator (convolution,
// depthwise and transposed convolution, fully connected) with `channels`
// output channels along dimension `channel_dimension` of the filter.
//
// Input and output need per-tensor quantisation of their type. The filter is
// uint8 with one scale and zero point, or int8 with a zero point of 0 and
// either one scale or one scale per output channel along
// `channel_dimension`. An int32 bias, when given, needs a zero point of 0 and
// the scale input_scale * filter_scale of each channel (to a relative
// 1e-6, for the float rounding of converters). Fills one multiplier per
// channel for input_scale * filter_scale[c] / output_scale. Fails with a
// message naming `op` and what is wrong.
TfLiteStatus PopulateConvolutionQuantizationParams(
    TfLiteContext* context, const char* op, const TfLiteTensor* input,
    const TfLiteTensor* filter, const TfLiteTensor* bias,
    const TfLiteTensor* output, int channel_dimension, int channels,
    std::vector<QuantizedMultiplier>* per_channel);

// q -> quantise(f(dequantise(q))) for all 256 values of an 8-bit input type
// (uint8 or int8, indexed by q - type minimum), with per-tensor parameters
// of `input` and `output`; results are rounded to nearest (ties away from
// zero) and clamped to the output type. Both tensors must have the same
// 8-bit type and be checked beforehand.
void PopulateLookupTable(const TfLiteTensor* input, const TfLiteTensor* output,
                         const std::function<double(double)>& f,
                         int32_t table[256]);

// The entry of a table from PopulateLookupTable for the stored value `q` of
// an 8-bit type T.
template <typename T>
int32_t LookUp(const int32_t table[256], T q) {
  return table[int32_t{q} - std::numeric_limits<T>::min()];
}

// Copies `size` bytes from `in` to `out` (the same or apart), the top bit
// of each flipped: int8 values as the uint8 values 128 above them, or back
// (8-bit values requantised between the two types at one scale, the zero
// point moved by 128).
void FlipTopBits(const void* in, void* out, size_t size);

}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_QUANTIZATION_UTIL_H_
