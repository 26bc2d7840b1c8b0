// MAX_POOL_2D: the largest value of each filter window of an NHWC input, with
// strides, SAME or VALID padding (padding never wins) and a fused activation.
// Quantised outputs keep the input's quantisation.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/pool.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace max_pool_2d_kernel {
namespace {

template <typename T>
void MaxPool(const TfLiteTensor* input, TfLiteTensor* output,
             const TfLitePoolParams& params, const PoolData& data) {
  // The activation clamp: of float values, or of 8-bit stored values.
  T activation_min;
  T activation_max;
  if constexpr (std::is_same<T, float>::value) {
    activation_min = data.float_activation_min;
    activation_max = data.float_activation_max;
  } else {
    activation_min = static_cast<T>(data.quantized_activation_min);
    activation_max = static_cast<T>(data.quantized_activation_max);
  }
  const T* in = GetTensorData<T>(input);
  T* out = GetTensorData<T>(output);
  ForEachPoolWindow(
      input, output, params, data.padding,
      [&](int64_t out_offset, int64_t first, int64_t rows, int64_t columns,
          int64_t row_stride, int64_t column_stride) {
        T largest = std::numeric_limits<T>::lowest();
        for (int64_t r = 0; r < rows; ++r) {
          const T* row = in + first + r * row_stride;
          for (int64_t c = 0; c < columns; ++c) {
            largest = std::max(largest, row[c * column_stride]);
          }
        }
        out[out_offset] =
            std::min(std::max(largest, activation_min), activation_max);
      });
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PreparePool(context, node, "MAX_POOL_2D");
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalPool(context, node, MaxPool<float>, MaxPool<uint8_t>,
                  MaxPool<int8_t>);
}

}  // namespace
}  // namespace max_pool_2d_kernel

TfLiteRegistration* Register_MAX_POOL_2D() {
  return KernelRegistration<PoolData, max_pool_2d_kernel::Prepare,
                            max_pool_2d_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
