// The 8-bit product on gemmlowp. gemmlowp computes the exact 32-bit sums of
// products of offset operands. Its output pipeline (bias, per-channel
// fixed-point rescaling, offset, clamp) follows the same definitions as the
// reference kernels' rescaling but in 32-bit arithmetic that wraps; it runs
// only when no intermediate value can leave 32 bits, where both give the
// same bits. Otherwise the reference kernels' own rescaling runs on the sums.
//
// gemmlowp has SIMD kernels on x86 only when compiled for SSE4.1, which this
// file is (see CMakeLists.txt); QuantizedMatMulSupported checks that the
// processor has it before anything here runs.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "gemmlowp/fixedpoint/fixedpoint.h"
#include "gemmlowp/public/gemmlowp.h"
#include "tflite/kernels/internal/optimized_gemm.h"

namespace tflite {
namespace optimized {
namespace {

gemmlowp::GemmContext& Context() {
  static thread_local gemmlowp::GemmContext context;
  context.set_max_num_threads(1);
  return context;
}

// Whether every channel has the same multiplier and, with accumulators of
// at most `bound` in magnitude, the bias, the left shift and the output
// offset keep every value within 32 bits: then 32-bit fixed-point
// arithmetic, which wraps, gives the reference rescaling exactly.
bool Uniform(const ConvParams& params, int n, const int32_t* bias,
             int64_t bound) {
  const QuantizedMultiplier& first = params.output_multipliers[0];
  int64_t largest_bias = 0;
  for (int c = 0; c < n; ++c) {
    if (params.output_multipliers[c].multiplier != first.multiplier ||
        params.output_multipliers[c].shift != first.shift) {
      return false;
    }
    if (bias != nullptr) {
      largest_bias = std::max<int64_t>(largest_bias, std::llabs(bias[c]));
    }
  }
  const int left_shift = std::max(first.shift, 0);
  return left_shift < 31 &&
         ((bound + largest_bias) << left_shift) + 256 < (int64_t{1} << 31);
}

// The output pipeline into uint8: the rescaling plus `extra_offset`, clamped
// to the activation range moved by the same amount.
void PipelineMatMul(
    const ConvParams& params,
    const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::RowMajor>& lhs,
    const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::ColMajor>& rhs,
    int32_t w_offset, int32_t a_offset, int m, int n, const int32_t* bias,
    int32_t extra_offset, int32_t* scratch, uint8_t* out) {
  // Scratch: n zeros standing for a missing bias.
  std::fill_n(scratch, n, 0);
  using ChannelVector =
      gemmlowp::VectorMap<const int32_t, gemmlowp::VectorShape::Col>;
  gemmlowp::OutputStageBiasAddition<ChannelVector> bias_stage;
  bias_stage.bias_vector = ChannelVector(bias != nullptr ? bias : scratch, n);
  gemmlowp::OutputStageScaleInt32ByFixedPointAndExponent scale_stage;
  scale_stage.result_fixedpoint_multiplier =
      params.output_multipliers[0].multiplier;
  scale_stage.result_exponent = params.output_multipliers[0].shift;
  scale_stage.result_offset_after_shift = params.output_offset + extra_offset;
  gemmlowp::OutputStageClamp clamp_stage;
  clamp_stage.min = params.quantized_activation_min + extra_offset;
  clamp_stage.max = params.quantized_activation_max + extra_offset;
  gemmlowp::MatrixMap<uint8_t, gemmlowp::MapOrder::ColMajor> result(out, n, m);
  gemmlowp::GemmWithOutputPipeline<uint8_t, uint8_t,
                                   gemmlowp::DefaultL8R8BitDepthParams>(
      &Context(), lhs, rhs, &result, w_offset, a_offset,
      std::make_tuple(bias_stage, scale_stage, clamp_stage,
                      gemmlowp::OutputStageSaturatingCastToUint8()));
}

template <typename T>
void Rescale(const ConvParams& p, bool uniform, const int32_t* acc,
             const int32_t* bias, int n, T* out) {
  int c = 0;
#if defined(GEMMLOWP_SSE4)
  if (uniform) {
    const int left_shift = std::max(p.output_multipliers[0].shift, 0);
    const int right_shift = std::max(-p.output_multipliers[0].shift, 0);
    const __m128i multiplier =
        _mm_set1_epi32(p.output_multipliers[0].multiplier);
    const __m128i offset = _mm_set1_epi32(p.output_offset);
    const __m128i low = _mm_set1_epi32(p.quantized_activation_min);
    const __m128i high = _mm_set1_epi32(p.quantized_activation_max);
    for (; c + 4 <= n; c += 4) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + c));
      if (bias != nullptr) {
        x = _mm_add_epi32(
            x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + c)));
      }
      x = _mm_sll_epi32(x, _mm_cvtsi32_si128(left_shift));
      x = gemmlowp::SaturatingRoundingDoublingHighMul(x, multiplier);
      x = gemmlowp::RoundingDivideByPOT(x, right_shift);
      x = _mm_add_epi32(x, offset);
      x = _mm_min_epi32(_mm_max_epi32(x, low), high);
      // Clamped to the output type: the narrowing packs keep the values.
      const __m128i words = std::is_same<T, uint8_t>::value
                                ? _mm_packus_epi32(x, x)
                                : _mm_packs_epi32(x, x);
      const __m128i bytes = std::is_same<T, uint8_t>::value
                                ? _mm_packus_epi16(words, words)
                                : _mm_packs_epi16(words, words);
      const int32_t four = _mm_cvtsi128_si32(bytes);
      std::memcpy(out + c, &four, 4);
    }
  }
#else
  (void)uniform;
#endif
  for (; c < n; ++c) out[c] = ConvOutput<T>(p, acc[c], bias, c);
}

template <typename T>
void MatMul(const ConvParams& params, const uint8_t* a, int32_t a_offset, int m,
            int k, const uint8_t* w, int32_t w_offset, int n,
            const int32_t* bias, int32_t* accumulators, T* out) {
  if (m < 1 || n < 1) return;
  // The output, row-major m x n, is the column-major n x m product w * a^T.
  const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::RowMajor> lhs(
      w, n, k);
  const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::ColMajor> rhs(
      a, k, m);
  // gemmlowp's per-channel output stage has no SIMD form here: its
  // pipeline runs only for one multiplier.
  if (Uniform(params, n, bias, int64_t{k} * 255 * 255)) {
    // gemmlowp's SIMD output stages end in uint8: an int8 output is made
    // 128 higher there, then moved back by flipping the sign bit.
    constexpr bool kSigned = std::is_same<T, int8_t>::value;
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    PipelineMatMul(params, lhs, rhs, w_offset, a_offset, m, n, bias,
                   kSigned ? 128 : 0, accumulators, bytes);
    if (kSigned) {
      for (int64_t i = 0; i < int64_t{m} * n; ++i) bytes[i] ^= 0x80;
    }
    return;
  }
  gemmlowp::MatrixMap<int32_t, gemmlowp::MapOrder::ColMajor> result(
      accumulators, n, m);
  gemmlowp::GemmWithOutputPipeline<uint8_t, int32_t,
                                   gemmlowp::DefaultL8R8BitDepthParams>(
      &Context(), lhs, rhs, &result, w_offset, a_offset, std::make_tuple());
  for (int r = 0; r < m; ++r) {
    Rescale(params, /*uniform=*/false, accumulators + int64_t{r} * n, bias, n,
            out + int64_t{r} * n);
  }
}

}  // namespace

bool RescaleIsUniform(const ConvParams& params, int n, const int32_t* bias,
                      int64_t accumulator_bound) {
  return n > 0 && QuantizedMatMulSupported(1) &&
         Uniform(params, n, bias, accumulator_bound);
}

void RescaleChannels(const ConvParams& params, bool uniform, const int32_t* acc,
                     const int32_t* bias, int n, uint8_t* out) {
  Rescale(params, uniform, acc, bias, n, out);
}

void RescaleChannels(const ConvParams& params, bool uniform, const int32_t* acc,
                     const int32_t* bias, int n, int8_t* out) {
  Rescale(params, uniform, acc, bias, n, out);
}

bool QuantizedMatMulSupported(int k) {
  if (k < 1 || int64_t{k} * 255 * 255 >= (int64_t{1} << 31)) return false;
#if defined(__x86_64__) || defined(__i386__)
  static const bool has_sse41 = __builtin_cpu_supports("sse4.1");
  return has_sse41;
#else
  return true;
#endif
}

void QuantizedMatMul(const ConvParams& params, const uint8_t* a,
                     int32_t a_offset, int m, int k, const uint8_t* w,
                     int32_t w_offset, int n, const int32_t* bias,
                     int32_t* accumulators, uint8_t* out) {
  MatMul(params, a, a_offset, m, k, w, w_offset, n, bias, accumulators, out);
}

void QuantizedMatMul(const ConvParams& params, const uint8_t* a,
                     int32_t a_offset, int m, int k, const uint8_t* w,
                     int32_t w_offset, int n, const int32_t* bias,
                     int32_t* accumulators, int8_t* out) {
  MatMul(params, a, a_offset, m, k, w, w_offset, n, bias, accumulators, out);
}

}  // namespace optimized
}  // namespace tflite
