#ifndef TFLITE_KERNELS_BINARY_OP_H_
#define TFLITE_KERNELS_BINARY_OP_H_

// The shared frame of elementwise float operators with two broadcast inputs
// and a fused activation (ADD, MUL): preparation checks the tensors and sizes
// the output to the broadcast shape; evaluation applies a function to each
// pair of elements and clamps the result.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {

// Calls `op(a_index, b_index, out_index)` for every element of `out_shape`,
// with the indices of the input elements that broadcast onto it.
template <typename Op>
void ForEachBroadcastElement(const RuntimeShape& a_shape,
                             const RuntimeShape& b_shape,
                             const RuntimeShape& out_shape, Op op) {
  const int rank = out_shape.DimensionsCount();
  const int64_t count = out_shape.FlatSize();
  if (a_shape == out_shape && b_shape == out_shape) {
    for (int64_t i = 0; i < count; ++i) op(i, i, i);
    return;
  }
  // Element strides of each input in the output's coordinates; 0 along the
  // dimensions an input repeats.
  const auto strides = [rank, &out_shape](const RuntimeShape& shape) {
    std::vector<int64_t> result(rank, 0);
    const int offset = rank - shape.DimensionsCount();
    int64_t stride = 1;
    for (int d = rank - 1; d >= offset; --d) {
      const int32_t dim = shape.Dims(d - offset);
      result[d] = (dim == 1 && out_shape.Dims(d) != 1) ? 0 : stride;
      stride *= dim;
    }
    return result;
  };
  const std::vector<int64_t> a_strides = strides(a_shape);
  const std::vector<int64_t> b_strides = strides(b_shape);
  std::vector<int32_t> index(rank, 0);
  int64_t a_index = 0;
  int64_t b_index = 0;
  for (int64_t i = 0; i < count; ++i) {
    op(a_index, b_index, i);
    // Advance the multi-dimensional index like an odometer.
    for (int d = rank - 1; d >= 0; --d) {
      a_index += a_strides[d];
      b_index += b_strides[d];
      if (++index[d] < out_shape.Dims(d)) break;
      a_index -= a_strides[d] * index[d];
      b_index -= b_strides[d] * index[d];
      index[d] = 0;
    }
  }
}

// Prepare of a float binary operator whose options record is Params.
template <typename Params>
TfLiteStatus PrepareFloatBinary(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input1 = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input1 != nullptr);
  const TfLiteTensor* input2 = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, input2 != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE_EQ(context, input1->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ(context, input2->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ(context, output->type, kTfLiteFloat32);
  const auto* params = static_cast<const Params*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  float min, max;
  TF_LITE_ENSURE_STATUS(
      CalculateActivationRange(context, params->activation, &min, &max));
  TfLiteIntArray* shape = nullptr;
  TF_LITE_ENSURE_STATUS(
      CalculateShapeForBroadcast(context, input1, input2, &shape));
  return context->ResizeTensor(context, output, shape);
}

// Eval of a float binary operator: output = clamp(op(a, b)).
template <typename Params, typename Op>
TfLiteStatus EvalFloatBinary(TfLiteContext* context, TfLiteNode* node, Op op) {
  const TfLiteTensor* input1 = GetInput(context, node, 0);
  const TfLiteTensor* input2 = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const auto* params = static_cast<const Params*>(node->builtin_data);
  float min, max;
  TF_LITE_ENSURE_STATUS(
      CalculateActivationRange(context, params->activation, &min, &max));
  const float* a = GetTensorData<float>(input1);
  const float* b = GetTensorData<float>(input2);
  float* out = GetTensorData<float>(output);
  ForEachBroadcastElement(
      GetTensorShape(input1), GetTensorShape(input2), GetTensorShape(output),
      [&](int64_t ai, int64_t bi, int64_t oi) {
        out[oi] = std::min(std::max(op(a[ai], b[bi]), min), max);
      });
  return kTfLiteOk;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_BINARY_OP_H_
