#ifndef TFLITE_KERNELS_BINARY_OP_H_
#define TFLITE_KERNELS_BINARY_OP_H_

// The shared frame of elementwise operators with two broadcast inputs and a
// fused activation (ADD, SUB, MUL) on float32, uint8 and int8 tensors:
// preparation checks the tensors, works out the quantised rescalings and
// sizes the output to the broadcast shape; evaluation applies a function to
// each pair of elements and clamps the result.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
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
  // An empty result may have huge other dimensions, whose strides would not
  // fit.
  if (count == 0) return;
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

// What Prepare works out for Eval.
struct BinaryOpData {
  float float_activation_min;
  float float_activation_max;
  // Quantised operators: the offsets that take stored values to real values
  // over their scale (minus the zero points), the output's zero point, the
  // rescalings of the inputs and of the result, and the clamping range of
  // the output's stored values.
  int32_t input1_offset;
  int32_t input2_offset;
  int32_t output_offset;
  QuantizedMultiplier input1_rescale;
  QuantizedMultiplier input2_rescale;
  QuantizedMultiplier output_rescale;
  int32_t quantized_activation_min;
  int32_t quantized_activation_max;
};

// Fills the rescalings of a quantised operator from the tensors' per-tensor
// quantisation, which the caller has checked; fails when they cannot be
// represented.
using QuantizedSetup = TfLiteStatus (*)(TfLiteContext* context, const char* op,
                                        const TfLiteTensor* input1,
                                        const TfLiteTensor* input2,
                                        const TfLiteTensor* output,
                                        BinaryOpData* data);

// Prepare of a binary operator named `op` whose options record is Params:
// float32 always, uint8 and int8 (all three tensors of one type) with
// `setup`.
template <typename Params>
TfLiteStatus PrepareBinary(TfLiteContext* context, TfLiteNode* node,
                           const char* op, QuantizedSetup setup) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input1 = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input1 != nullptr);
  const TfLiteTensor* input2 = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, input2 != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  const auto* params = static_cast<const Params*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  auto* data = static_cast<BinaryOpData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, op, "first input", input1,
                   {kTfLiteFloat32, kTfLiteUInt8, kTfLiteInt8}));
  TF_LITE_ENSURE_STATUS(
      EnsureSameType(context, op, "second input", input2, input1));
  TF_LITE_ENSURE_STATUS(EnsureSameType(context, op, "output", output, input1));
  if (input1->type == kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(CalculateActivationRange(
        context, params->activation, &data->float_activation_min,
        &data->float_activation_max));
  } else {
    TF_LITE_ENSURE_STATUS(
        CheckPerTensorQuantization(context, op, "first input", input1));
    TF_LITE_ENSURE_STATUS(
        CheckPerTensorQuantization(context, op, "second input", input2));
    TF_LITE_ENSURE_STATUS(
        CheckPerTensorQuantization(context, op, "output", output));
    data->input1_offset = -input1->params.zero_point;
    data->input2_offset = -input2->params.zero_point;
    data->output_offset = output->params.zero_point;
    TF_LITE_ENSURE_STATUS(setup(context, op, input1, input2, output, data));
    TF_LITE_ENSURE_STATUS(CalculateActivationRangeQuantized(
        context, params->activation, output, &data->quantized_activation_min,
        &data->quantized_activation_max));
  }
  TfLiteIntArray* shape = nullptr;
  TF_LITE_ENSURE_STATUS(
      CalculateShapeForBroadcast(context, input1, input2, &shape));
  return context->ResizeTensor(context, output, shape);
}

template <typename T, typename QuantizedOp>
void EvalQuantizedBinary(const BinaryOpData& data, const TfLiteTensor* input1,
                         const TfLiteTensor* input2, TfLiteTensor* output,
                         QuantizedOp op) {
  const T* a = GetTensorData<T>(input1);
  const T* b = GetTensorData<T>(input2);
  T* out = GetTensorData<T>(output);
  ForEachBroadcastElement(GetTensorShape(input1), GetTensorShape(input2),
                          GetTensorShape(output),
                          [&](int64_t ai, int64_t bi, int64_t oi) {
                            const int32_t value = op(data, a[ai], b[bi]);
                            out[oi] = static_cast<T>(std::min(
                                std::max(value, data.quantized_activation_min),
                                data.quantized_activation_max));
                          });
}

// Eval of a binary operator: output = clamp(float_op(a, b)) for float32,
// clamp(quantized_op(data, a, b)) on the stored values of 8-bit types, where
// quantized_op returns the output's stored value before clamping.
template <typename FloatOp, typename QuantizedOp>
TfLiteStatus EvalBinary(TfLiteContext* context, TfLiteNode* node,
                        FloatOp float_op, QuantizedOp quantized_op) {
  const TfLiteTensor* input1 = GetInput(context, node, 0);
  const TfLiteTensor* input2 = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const auto& data = *static_cast<const BinaryOpData*>(node->user_data);
  switch (input1->type) {
    case kTfLiteFloat32: {
      const float* a = GetTensorData<float>(input1);
      const float* b = GetTensorData<float>(input2);
      float* out = GetTensorData<float>(output);
      ForEachBroadcastElement(
          GetTensorShape(input1), GetTensorShape(input2),
          GetTensorShape(output), [&](int64_t ai, int64_t bi, int64_t oi) {
            out[oi] = std::min(
                std::max(float_op(a[ai], b[bi]), data.float_activation_min),
                data.float_activation_max);
          });
      return kTfLiteOk;
    }
    case kTfLiteUInt8:
      EvalQuantizedBinary<uint8_t>(data, input1, input2, output, quantized_op);
      return kTfLiteOk;
    case kTfLiteInt8:
      EvalQuantizedBinary<int8_t>(data, input1, input2, output, quantized_op);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

// Quantised ADD and SUB bring both inputs to one fixed-point scale before
// adding: each stored value minus its zero point is shifted left by
// kAdditiveLeftShift bits (room for the rounding of the rescalings) and
// rescaled by its scale / (2 * the larger input scale); the sum is rescaled
// by that common scale over the output scale.
constexpr int kAdditiveLeftShift = 20;

inline TfLiteStatus PrepareAdditiveRescaling(TfLiteContext* context,
                                             const char* op,
                                             const TfLiteTensor* input1,
                                             const TfLiteTensor* input2,
                                             const TfLiteTensor* output,
                                             BinaryOpData* data) {
  const double scale1 = input1->params.scale;
  const double scale2 = input2->params.scale;
  const double twice_max_scale = 2 * std::max(scale1, scale2);
  const double output_multiplier =
      twice_max_scale /
      ((1 << kAdditiveLeftShift) * double{output->params.scale});
  TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(
      context, op, "output", output_multiplier, &data->output_rescale));
  data->input1_rescale = QuantizeMultiplier(scale1 / twice_max_scale);
  data->input2_rescale = QuantizeMultiplier(scale2 / twice_max_scale);
  return kTfLiteOk;
}

// A stored input value on the common scale of quantised sums.
inline int32_t ScaleAddend(int32_t value, int32_t offset,
                           const QuantizedMultiplier& rescale) {
  return MultiplyByQuantizedMultiplier(
      (value + offset) * (1 << kAdditiveLeftShift), rescale);
}

// A sum of addends on the common scale as the output's stored value.
inline int32_t AdditiveResult(const BinaryOpData& data, int32_t sum) {
  return data.output_offset +
         MultiplyByQuantizedMultiplier(sum, data.output_rescale);
}

// Eval of ADD and SUB: combine(a, b) of float values, or of the addends of
// quantised values on their common scale.
template <typename Combine>
TfLiteStatus EvalAdditive(TfLiteContext* context, TfLiteNode* node,
                          Combine combine) {
  return EvalBinary(
      context, node, combine,
      [combine](const BinaryOpData& data, int32_t a, int32_t b) {
        return AdditiveResult(
            data,
            combine(ScaleAddend(a, data.input1_offset, data.input1_rescale),
                    ScaleAddend(b, data.input2_offset, data.input2_rescale)));
      });
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_BINARY_OP_H_
