#ifndef TFLITE_KERNELS_POOL_H_
#define TFLITE_KERNELS_POOL_H_

// The shared frame of the 2-D pooling operators (MAX_POOL_2D,
// AVERAGE_POOL_2D) over NHWC tensors of float32, uint8 or int8: preparation
// checks the tensors and options, works out the padding and sizes the output;
// evaluation visits every output element with the input window it covers
// (clipped to the input, so padding never takes part).

#include <algorithm>
#include <cstdint>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/padding.h"

namespace tflite {
namespace ops {
namespace builtin {

// What Prepare works out for Eval.
struct PoolData {
  TfLitePaddingValues padding;
  float float_activation_min;
  float float_activation_max;
  // Quantised outputs keep the input's quantisation and clamp their stored
  // values to this range.
  int32_t quantized_activation_min;
  int32_t quantized_activation_max;
};

inline TfLiteStatus PreparePool(TfLiteContext* context, TfLiteNode* node,
                                const char* op) {
  const auto* params = static_cast<const TfLitePoolParams*>(node->builtin_data);
  auto* data = static_cast<PoolData*>(node->user_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(EnsureFloatOr8BitInAndOut(context, op, input, output));
  if (NumDimensions(input) != 4) {
    TF_LITE_KERNEL_LOG(context, "%s: the input must have rank 4, not %d.", op,
                       NumDimensions(input));
    return kTfLiteError;
  }
  if (params->stride_width < 1 || params->stride_height < 1 ||
      params->filter_width < 1 || params->filter_height < 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: strides (%dx%d) and filter size (%dx%d) must be "
                       "positive.",
                       op, params->stride_height, params->stride_width,
                       params->filter_height, params->filter_width);
    return kTfLiteError;
  }
  if (params->padding != kTfLitePaddingSame &&
      params->padding != kTfLitePaddingValid) {
    TF_LITE_KERNEL_LOG(context, "%s: unknown padding %d.", op,
                       static_cast<int>(params->padding));
    return kTfLiteError;
  }
  if (input->type == kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(CalculateActivationRange(
        context, params->activation, &data->float_activation_min,
        &data->float_activation_max));
  } else {
    TF_LITE_ENSURE_STATUS(EnsureSameQuantization(context, op, input, output));
    TF_LITE_ENSURE_STATUS(CalculateActivationRangeQuantized(
        context, params->activation, output, &data->quantized_activation_min,
        &data->quantized_activation_max));
  }

  const int in_height = SizeOfDimension(input, 1);
  const int in_width = SizeOfDimension(input, 2);
  const int64_t out_height = ComputeOutSize(
      params->padding, in_height, params->filter_height, params->stride_height);
  const int64_t out_width = ComputeOutSize(
      params->padding, in_width, params->filter_width, params->stride_width);
  if (out_height < 1 || out_width < 1) {
    TF_LITE_KERNEL_LOG(
        context, "%s: a %dx%d filter does not fit the %dx%d input.", op,
        params->filter_height, params->filter_width, in_height, in_width);
    return kTfLiteError;
  }
  int64_t offset = 0;
  data->padding.height = static_cast<int>(
      ComputePaddingWithOffset(params->stride_height, 1, in_height,
                               params->filter_height, out_height, &offset));
  data->padding.height_offset = static_cast<int>(offset);
  data->padding.width = static_cast<int>(
      ComputePaddingWithOffset(params->stride_width, 1, in_width,
                               params->filter_width, out_width, &offset));
  data->padding.width_offset = static_cast<int>(offset);

  TfLiteIntArray* shape = TfLiteIntArrayCreate(4);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[0] = SizeOfDimension(input, 0);
  shape->data[1] = static_cast<int>(out_height);
  shape->data[2] = static_cast<int>(out_width);
  shape->data[3] = SizeOfDimension(input, 3);
  return context->ResizeTensor(context, output, shape);
}

// Calls `reduce(out_offset, first, rows, columns, row_stride, column_stride)`
// for every output element: the offset of the first input element of its
// window clipped to the input, the window's rows and columns, and the
// distances between input rows and columns, all in elements.
template <typename Reduce>
void ForEachPoolWindow(const TfLiteTensor* input, const TfLiteTensor* output,
                       const TfLitePoolParams& params,
                       const TfLitePaddingValues& padding, Reduce reduce) {
  const int batches = SizeOfDimension(input, 0);
  const int in_height = SizeOfDimension(input, 1);
  const int in_width = SizeOfDimension(input, 2);
  const int depth = SizeOfDimension(input, 3);
  const int out_height = SizeOfDimension(output, 1);
  const int out_width = SizeOfDimension(output, 2);
  const int64_t row_stride = int64_t{in_width} * depth;
  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      const int64_t y0 = int64_t{oy} * params.stride_height - padding.height;
      const int64_t y_begin = std::max<int64_t>(y0, 0);
      const int64_t y_end =
          std::min<int64_t>(y0 + params.filter_height, in_height);
      for (int ox = 0; ox < out_width; ++ox) {
        const int64_t x0 = int64_t{ox} * params.stride_width - padding.width;
        const int64_t x_begin = std::max<int64_t>(x0, 0);
        const int64_t x_end =
            std::min<int64_t>(x0 + params.filter_width, in_width);
        const int64_t out_offset =
            ((int64_t{b} * out_height + oy) * out_width + ox) * depth;
        const int64_t first =
            ((int64_t{b} * in_height + y_begin) * in_width + x_begin) * depth;
        for (int c = 0; c < depth; ++c) {
          reduce(out_offset + c, first + c, y_end - y_begin, x_end - x_begin,
                 row_stride, int64_t{depth});
        }
      }
    }
  }
}

// A pooling kernel for one element type.
using PoolKernel = void (*)(const TfLiteTensor* input, TfLiteTensor* output,
                            const TfLitePoolParams& params,
                            const PoolData& data);

// Eval of a pooling operator: runs the kernel of the input's element type.
inline TfLiteStatus EvalPool(TfLiteContext* context, TfLiteNode* node,
                             PoolKernel float_kernel, PoolKernel uint8_kernel,
                             PoolKernel int8_kernel) {
  const auto& params =
      *static_cast<const TfLitePoolParams*>(node->builtin_data);
  const auto& data = *static_cast<const PoolData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32:
      float_kernel(input, output, params, data);
      return kTfLiteOk;
    case kTfLiteUInt8:
      uint8_kernel(input, output, params, data);
      return kTfLiteOk;
    case kTfLiteInt8:
      int8_kernel(input, output, params, data);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_POOL_H_
