// AVERAGE_POOL_2D: the mean of each filter window of an NHWC input, with
// strides, SAME or VALID padding and a fused activation. A window that
// overlaps the padding averages only the input elements it covers.
// Quantised outputs keep the input's quantisation.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/pool.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace average_pool_2d_kernel {
namespace {

// sum / count rounded to nearest, ties away from zero.
int64_t RoundedAverage(int64_t sum, int64_t count) {
  return (sum + (sum >= 0 ? count / 2 : -(count / 2))) / count;
}

// Quantised outputs average the stored values directly: input and output
// share scale and zero point, and the mean of q - zero_point is the mean of
// q minus it.
template <typename T>
void AveragePool(const TfLiteTensor* input, TfLiteTensor* output,
                 const TfLitePoolParams& params, const PoolData& data) {
  constexpr bool kFloat = std::is_same<T, float>::value;
  const T* in = GetTensorData<T>(input);
  T* out = GetTensorData<T>(output);
  ForEachPoolWindow(
      input, output, params, data.padding,
      [&](int64_t out_offset, int64_t first, int64_t rows, int64_t columns,
          int64_t row_stride, int64_t column_stride) {
        typename std::conditional<kFloat, float, int64_t>::type sum = 0;
        for (int64_t r = 0; r < rows; ++r) {
          const T* row = in + first + r * row_stride;
          for (int64_t c = 0; c < columns; ++c) sum += row[c * column_stride];
        }
        const int64_t count = rows * columns;
        if constexpr (kFloat) {
          const float average = count > 0 ? sum / static_cast<float>(count) : 0;
          out[out_offset] =
              std::min(std::max(average, data.float_activation_min),
                       data.float_activation_max);
        } else {
          const int64_t average = count > 0 ? RoundedAverage(sum, count) : 0;
          out[out_offset] = static_cast<T>(std::min<int64_t>(
              std::max<int64_t>(average, data.quantized_activation_min),
              data.quantized_activation_max));
        }
      });
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PreparePool(context, node, "AVERAGE_POOL_2D");
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalPool(context, node, AveragePool<float>, AveragePool<uint8_t>,
                  AveragePool<int8_t>);
}

}  // namespace
}  // namespace average_pool_2d_kernel

TfLiteRegistration* Register_AVERAGE_POOL_2D() {
  return KernelRegistration<PoolData, average_pool_2d_kernel::Prepare,
                            average_pool_2d_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
