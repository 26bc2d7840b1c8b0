// PRELU: x for x >= 0, alpha * x below, elementwise with alpha broadcast
// against the input (typically one slope per channel), on float32, uint8 and
// int8 tensors.

#include <algorithm>
#include <cstdint>

#include "tflite/kernels/binary_op.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace prelu_kernel {
namespace {

// Operator name passed to every check in this file, so its error messages are attributed to PRELU.
constexpr char kOp[] = "PRELU";

// The quantised arithmetic: a non-negative input (its stored value minus its
// zero point) is rescaled by input_scale / output_scale, a negative one is
// multiplied by alpha's stored value minus its zero point and rescaled by
// input_scale * alpha_scale / output_scale.
struct OpData {
  // Holds the negated input zero point so that QuantizedPrelu can add it. For example, zero point
  // 128 gives -128, and stored value 130 becomes 2.
  int32_t input_offset;
  // Negated alpha zero point, added to each stored slope before the multiply on the negative path.
  int32_t alpha_offset;
  // Not negated: the output zero point is added after rescaling, which maps the real result back
  // to a stored value.
  int32_t output_offset;
  // Fixed-point form of input_scale / output_scale, used on the non-negative path.
  QuantizedMultiplier identity_rescale;
  // Fixed-point form of input_scale * alpha_scale / output_scale, applied to the product of input
  // and slope.
  QuantizedMultiplier alpha_rescale;
  // Bounds of the output type from QuantizedTypeRange; QuantizedPrelu clamps every result into
  // them.
  int32_t output_min;
  int32_t output_max;
};

// Fills every field of OpData for the uint8 and int8 paths. Each tensor must carry a single scale
// and zero point. The first failing check returns its status and leaves the fields after it unset.
TfLiteStatus PrepareQuantized(TfLiteContext* context, const TfLiteTensor* input,
                              const TfLiteTensor* alpha,
                              const TfLiteTensor* output, OpData* data) {
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, kOp, "input", input));
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, kOp, "alpha", alpha));
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, kOp, "output", output));
  // For example, input scale 0.5 and output scale 0.25 give identity 2.0, and with alpha scale 0.1
  // the slope is 0.2. Both are computed in double before being turned into fixed point.
  const double identity =
      static_cast<double>(input->params.scale) / output->params.scale;
  const double slope = static_cast<double>(input->params.scale) *
                       alpha->params.scale / output->params.scale;
  TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(
      context, kOp, "output", identity, &data->identity_rescale));
  TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(context, kOp, "alpha", slope,
                                                   &data->alpha_rescale));
  data->input_offset = -input->params.zero_point;
  data->alpha_offset = -alpha->params.zero_point;
  data->output_offset = output->params.zero_point;
  QuantizedTypeRange(output->type, &data->output_min, &data->output_max);
  return kTfLiteOk;
}

// Requires node->user_data to hold an OpData. Alpha and output must both have the input's type.
// The output takes the broadcast shape of input and alpha.
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* alpha = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, alpha != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, "input", input,
                   {kTfLiteFloat32, kTfLiteUInt8, kTfLiteInt8}));
  TF_LITE_ENSURE_STATUS(EnsureSameType(context, kOp, "alpha", alpha, input));
  TF_LITE_ENSURE_STATUS(EnsureSameType(context, kOp, "output", output, input));
  // Float32 leaves the quantised fields unset; the float branch of Eval never reads them.
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(
        PrepareQuantized(context, input, alpha, output, data));
  }
  TfLiteIntArray* shape = nullptr;
  TF_LITE_ENSURE_STATUS(
      CalculateShapeForBroadcast(context, input, alpha, &shape));
  return context->ResizeTensor(context, output, shape);
}

// The sign is tested after the zero point is removed, so a stored value equal to the input zero
// point takes the identity path. For example, input zero point 128 and stored 120 give -8; slope
// 140 with zero point 128 gives 12; the product -96 is then rescaled by alpha_rescale.
int32_t QuantizedPrelu(const OpData& data, int32_t x, int32_t alpha) {
  const int32_t input = x + data.input_offset;
  const int32_t rescaled =
      input >= 0 ? MultiplyByQuantizedMultiplier(input, data.identity_rescale)
                 : MultiplyByQuantizedMultiplier(
                       input * (alpha + data.alpha_offset), data.alpha_rescale);
  // The offset is added before clamping, so a rescaled value past either end saturates at the
  // type's limit.
  return std::min(std::max(data.output_offset + rescaled, data.output_min),
                  data.output_max);
}

// T is uint8_t or int8_t. ForEachBroadcastElement hands over matching indices into input, alpha
// and output, and each stored value widens to int32 as it is passed.
template <typename T>
void EvalQuantized(const OpData& data, const TfLiteTensor* input,
                   const TfLiteTensor* alpha, TfLiteTensor* output) {
  const T* in = GetTensorData<T>(input);
  const T* slopes = GetTensorData<T>(alpha);
  T* out = GetTensorData<T>(output);
  ForEachBroadcastElement(
      GetTensorShape(input), GetTensorShape(alpha), GetTensorShape(output),
      [&](int64_t ii, int64_t ai, int64_t oi) {
        out[oi] = static_cast<T>(QuantizedPrelu(data, in[ii], slopes[ai]));
      });
}

// Eval relies on Prepare having checked the types, so the default branch only returns an error for
// a type Prepare would already have refused.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* alpha = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32: {
      const float* in = GetTensorData<float>(input);
      const float* slopes = GetTensorData<float>(alpha);
      float* out = GetTensorData<float>(output);
      ForEachBroadcastElement(
          GetTensorShape(input), GetTensorShape(alpha), GetTensorShape(output),
          [&](int64_t ii, int64_t ai, int64_t oi) {
            // Zero takes the identity path. A NaN input fails the comparison and is multiplied by
            // the slope, which still gives NaN.
            out[oi] = in[ii] >= 0.0f ? in[ii] : in[ii] * slopes[ai];
          });
      return kTfLiteOk;
    }
    case kTfLiteUInt8:
      EvalQuantized<uint8_t>(data, input, alpha, output);
      return kTfLiteOk;
    case kTfLiteInt8:
      EvalQuantized<int8_t>(data, input, alpha, output);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace prelu_kernel

// Binds OpData, Prepare and Eval; register.cc adds this for PRELU versions 1 to 2.
TfLiteRegistration* Register_PRELU() {
  return KernelRegistration<prelu_kernel::OpData, prelu_kernel::Prepare,
                            prelu_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
