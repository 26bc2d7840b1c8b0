// QUANTIZE: float32 values to uint8 or int8 with the output's scale and zero
// point, q = zero_point + round(x / scale) (ties away from zero, clamped to
// the type; NaN becomes the zero point); or 8-bit values requantised to
// another 8-bit type or quantisation, q' = zero_point' + (q - zero_point) *
// scale / scale' with the fixed-point rescaling of quantised kernels.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace quantize_kernel {
namespace {

constexpr char kOp[] = "QUANTIZE";

struct OpData {
  // Input scale / output scale, for requantising.
  QuantizedMultiplier rescale;
  int32_t output_min;
  int32_t output_max;
  // For an 8-bit input: the output byte of each input byte, and whether
  // that flips the top bit alone (int8 and uint8 at one scale, the zero
  // point moved by 128).
  uint8_t requantized[256];
  bool flips_top_bit;
};

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, "input", input,
                   {kTfLiteFloat32, kTfLiteUInt8, kTfLiteInt8}));
  TF_LITE_ENSURE_STATUS(EnsureTypeIn(context, kOp, "output", output,
                                     {kTfLiteUInt8, kTfLiteInt8}));
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, kOp, "output", output));
  QuantizedTypeRange(output->type, &data->output_min, &data->output_max);
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(
        CheckPerTensorQuantization(context, kOp, "input", input));
    const double multiplier =
        static_cast<double>(input->params.scale) / output->params.scale;
    TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(
        context, kOp, "output", multiplier, &data->rescale));
    data->flips_top_bit = true;
    for (int byte = 0; byte < 256; ++byte) {
      const int32_t q = input->type == kTfLiteInt8 ? static_cast<int8_t>(byte)
                                                   : static_cast<uint8_t>(byte);
      data->requantized[byte] = static_cast<uint8_t>(RescaleAccumulator(
          q - input->params.zero_point, data->rescale,
          output->params.zero_point, data->output_min, data->output_max));
      data->flips_top_bit &= data->requantized[byte] == (byte ^ 0x80);
    }
  }
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

// One float as a stored value.
int32_t QuantizeValue(float x, float scale, int32_t zero_point, int32_t min,
                      int32_t max) {
  if (std::isnan(x)) return zero_point;
  // Clamped before the conversion, which large values would overflow.
  const float q = std::round(x / scale) + static_cast<float>(zero_point);
  return static_cast<int32_t>(
      std::min(std::max(q, static_cast<float>(min)), static_cast<float>(max)));
}

template <typename Out>
void QuantizeFloat(const OpData& data, const TfLiteTensor* input,
                   TfLiteTensor* output) {
  MapElements<float, Out>(input, output, [&](float x) {
    return static_cast<Out>(QuantizeValue(x, output->params.scale,
                                          output->params.zero_point,
                                          data.output_min, data.output_max));
  });
}

// 8-bit values through the table of Prepare, or with their top bits
// flipped where that is all it does.
void Requantize(const OpData& data, const TfLiteTensor* input,
                TfLiteTensor* output) {
  const uint8_t* in = GetTensorData<uint8_t>(input);
  uint8_t* out = GetTensorData<uint8_t>(output);
  const int64_t count = NumElements(input);
  if (data.flips_top_bit) {
    FlipTopBits(in, out, static_cast<size_t>(count));
    return;
  }
  for (int64_t i = 0; i < count; ++i) out[i] = data.requantized[in[i]];
}

template <typename Out>
TfLiteStatus QuantizeTo(const OpData& data, const TfLiteTensor* input,
                        TfLiteTensor* output) {
  switch (input->type) {
    case kTfLiteFloat32:
      QuantizeFloat<Out>(data, input, output);
      return kTfLiteOk;
    case kTfLiteUInt8:
    case kTfLiteInt8:
      Requantize(data, input, output);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  return output->type == kTfLiteUInt8 ? QuantizeTo<uint8_t>(data, input, output)
                                      : QuantizeTo<int8_t>(data, input, output);
}

}  // namespace
}  // namespace quantize_kernel

TfLiteRegistration* Register_QUANTIZE() {
  return KernelRegistration<quantize_kernel::OpData, quantize_kernel::Prepare,
                            quantize_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
