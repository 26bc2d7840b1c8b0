#ifndef TFLITE_KERNELS_INTERNAL_OPTIMIZED_GEMM_H_
#define TFLITE_KERNELS_INTERNAL_OPTIMIZED_GEMM_H_

// Matrix products of the optimised convolution and fully connected kernels:
// Eigen for float, gemmlowp for 8-bit operands. Both multiply a row-major
// m x k matrix `a` (image patches, or input rows) by the transpose of a
// row-major n x k matrix `w` (filters or weights, one row per output
// channel) into a row-major m x n output, then add the bias and apply the
// activation exactly as the reference kernels do. Single-threaded.

#include <cstdint>
#include <vector>

#include "tflite/kernels/internal/conv_params.h"

namespace tflite {
namespace optimized {

// Buffers that the optimised kernels of one node reuse from run to run.
struct Scratch {
  std::vector<float> float_patches;
  // 8-bit patches or input rows, as uint8.
  std::vector<uint8_t> patches;
  // int8 filters or weights, as uint8.
  std::vector<uint8_t> weights;
  std::vector<int32_t> accumulators;
  // 8-bit operands with their offsets added, as int16.
  std::vector<int16_t> wide_input;
  std::vector<int16_t> wide_filter;
};

// The uint8 operand that an int8 value v stands for: v + 128, with the
// operand's offset lowered by 128 to match.
inline uint8_t ToUint8(int8_t v) { return static_cast<uint8_t>(v) ^ 0x80; }
inline uint8_t ToUint8(uint8_t v) { return v; }

// out = clamp(a * w^T + bias) with params' float activation range; `bias`
// (n values) may be null. Sums may be formed in another order than in the
// reference kernels, so results differ from theirs by float rounding only.
void FloatMatMul(const ConvParams& params, const float* a, int m, int k,
                 const float* w, int n, const float* bias, float* out);

// Whether QuantizedMatMul runs fast code on this processor for depth `k`
// (its 32-bit sums are exact while k * 255 * 255 stays below 2^31). Callers
// use the reference kernels otherwise.
bool QuantizedMatMulSupported(int k);

// The quantised output of sum over i of (a[r][i] + a_offset) *
// (w[c][i] + w_offset) plus bias[c], rescaled by
// params.output_multipliers[c], offset by params.output_offset and clamped
// to the quantised activation range: bit for bit what the reference kernels
// give. `accumulators` holds max(m, 1) * n values of scratch; `bias`
// may be null.
void QuantizedMatMul(const ConvParams& params, const uint8_t* a,
                     int32_t a_offset, int m, int k, const uint8_t* w,
                     int32_t w_offset, int n, const int32_t* bias,
                     int32_t* accumulators, uint8_t* out);
void QuantizedMatMul(const ConvParams& params, const uint8_t* a,
                     int32_t a_offset, int m, int k, const uint8_t* w,
                     int32_t w_offset, int n, const int32_t* bias,
                     int32_t* accumulators, int8_t* out);

// Rescales the accumulators of one output position: out[c] is the quantised
// output of acc[c] + bias[c] (`bias` may be null) with the multiplier of
// channel c, the output offset and the clamp of `params`, bit for bit as the
// reference kernels give it. RescaleIsUniform tells whether all channels
// share one multiplier and accumulators of at most `accumulator_bound` in
// magnitude keep every step within 32 bits; RescaleChannels then runs SIMD
// code when `uniform` is its answer.
bool RescaleIsUniform(const ConvParams& params, int n, const int32_t* bias,
                      int64_t accumulator_bound);
void RescaleChannels(const ConvParams& params, bool uniform, const int32_t* acc,
                     const int32_t* bias, int n, uint8_t* out);
void RescaleChannels(const ConvParams& params, bool uniform, const int32_t* acc,
                     const int32_t* bias, int n, int8_t* out);

}  // namespace optimized
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_OPTIMIZED_GEMM_H_
