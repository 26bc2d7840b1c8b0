#ifndef TFLITE_KERNELS_CLAMP_ACTIVATION_H_
#define TFLITE_KERNELS_CLAMP_ACTIVATION_H_

// The shared frame of the activation operators that clamp their input to a
// range (RELU, RELU6) on float32, uint8 and int8 tensors. A quantised output
// may have its own scale and zero point: each value is first rescaled to
// them, then clamped to the range quantised with them.

#include <algorithm>
#include <cstdint>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {

struct ClampData {
  float float_min;
  float float_max;
  // Input scale / output scale.
  QuantizedMultiplier rescale;
  int32_t input_zero_point;
  int32_t output_zero_point;
  int32_t quantized_min;
  int32_t quantized_max;
};

// Prepares the operator `op` that clamps like the fused `activation`.
inline TfLiteStatus PrepareClamp(TfLiteContext* context, TfLiteNode* node,
                                 const char* op,
                                 TfLiteFusedActivation activation) {
  auto* data = static_cast<ClampData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(EnsureFloatOr8BitInAndOut(context, op, input, output));
  if (input->type == kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(CalculateActivationRange(
        context, activation, &data->float_min, &data->float_max));
  } else {
    TF_LITE_ENSURE_STATUS(
        EnsurePerTensorQuantization(context, op, input, output));
    const double real_multiplier =
        static_cast<double>(input->params.scale) / output->params.scale;
    TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(
        context, op, "output", real_multiplier, &data->rescale));
    data->input_zero_point = input->params.zero_point;
    data->output_zero_point = output->params.zero_point;
    TF_LITE_ENSURE_STATUS(CalculateActivationRangeQuantized(
        context, activation, output, &data->quantized_min,
        &data->quantized_max));
  }
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

// Each quantised value rescaled to the output's quantisation and clamped.
template <typename T>
void EvalClampQuantized(const ClampData& data, const TfLiteTensor* input,
                        TfLiteTensor* output) {
  MapElements<T, T>(input, output, [&](T q) {
    return static_cast<T>(RescaleAccumulator(
        q - data.input_zero_point, data.rescale, data.output_zero_point,
        data.quantized_min, data.quantized_max));
  });
}

inline TfLiteStatus EvalClamp(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const ClampData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32:
      MapElements<float, float>(input, output, [&](float x) {
        return std::min(std::max(x, data.float_min), data.float_max);
      });
      return kTfLiteOk;
    case kTfLiteUInt8:
      EvalClampQuantized<uint8_t>(data, input, output);
      return kTfLiteOk;
    case kTfLiteInt8:
      EvalClampQuantized<int8_t>(data, input, output);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_CLAMP_ACTIVATION_H_
