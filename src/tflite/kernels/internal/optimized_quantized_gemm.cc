// The 8-bit product on gemmlowp. gemmlowp computes the exact 32-bit sums of
// products of offset operands; the rescaling to the output type is the
// reference kernels' own, so both give the same bits.
//
// gemmlowp has SIMD kernels on x86 only when compiled for SSE4.1, which this
// file is (see CMakeLists.txt); QuantizedMatMulSupported checks that the
// processor has it before anything here runs.

#include <tuple>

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

template <typename T>
void MatMul(const ConvParams& params, const uint8_t* a, int32_t a_offset,
            int m, int k, const uint8_t* w, int32_t w_offset, int n,
            const int32_t* bias, int32_t* accumulators, T* out) {
  // The output, row-major m x n, is the column-major n x m product w * a^T.
  const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::RowMajor> lhs(
      w, n, k);
  const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::ColMajor> rhs(
      a, k, m);
  gemmlowp::MatrixMap<int32_t, gemmlowp::MapOrder::ColMajor> result(
      accumulators, n, m);
  gemmlowp::GemmWithOutputPipeline<uint8_t, int32_t,
                                   gemmlowp::DefaultL8R8BitDepthParams>(
      &Context(), lhs, rhs, &result, w_offset, a_offset, std::make_tuple());
  for (int r = 0; r < m; ++r) {
    const int32_t* sums = accumulators + int64_t{r} * n;
    T* row = out + int64_t{r} * n;
    for (int c = 0; c < n; ++c) {
      const int64_t total =
          bias != nullptr ? int64_t{sums[c]} + bias[c] : int64_t{sums[c]};
      row[c] = static_cast<T>(RescaleAccumulator(
          total, params.output_multipliers[c], params.output_offset,
          params.quantized_activation_min, params.quantized_activation_max));
    }
  }
}

}  // namespace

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
