// SOFTMAX: exp(beta * (x - max)) / sum of them along the last dimension, on
// float32, uint8 and int8 tensors.
//
// A quantised row's stored values differ from the row's largest by 0 to 255
// steps of the input scale, so Prepare tabulates exp(-beta * scale * d) for
// every d; Eval sums the row's entries and quantises each entry over the sum
// with the output's scale and zero point (rounded to nearest, ties away from
// zero, clamped to the type).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace softmax_kernel {
namespace {

constexpr char kOp[] = "SOFTMAX";

struct OpData {
  // exp(-beta * input_scale * d) for d = max - q.
  double exp_table[256];
  int32_t output_min;
  int32_t output_max;
};

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteSoftmaxParams*>(node->builtin_data);
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(EnsureFloatOr8BitInAndOut(context, kOp, input, output));
  if (NumDimensions(input) < 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the input must have at least one "
                       "dimension.",
                       kOp);
    return kTfLiteError;
  }
  // A negative beta would let exp overflow; the largest value of a row
  // then no longer bounds the terms.
  if (!std::isfinite(params->beta) || params->beta < 0.0f) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: beta (%g) must be finite and not "
                       "negative.",
                       kOp, static_cast<double>(params->beta));
    return kTfLiteError;
  }
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(
        EnsurePerTensorQuantization(context, kOp, input, output));
    const double step = double{params->beta} * input->params.scale;
    for (int d = 0; d < 256; ++d) data->exp_table[d] = std::exp(-step * d);
    QuantizedTypeRange(output->type, &data->output_min, &data->output_max);
  }
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

void SoftmaxFloat(float beta, const float* in, float* out, int64_t rows,
                  int64_t depth) {
  for (int64_t r = 0; r < rows; ++r, in += depth, out += depth) {
    const float max = *std::max_element(in, in + depth);
    float sum = 0.0f;
    for (int64_t i = 0; i < depth; ++i) {
      out[i] = std::exp((in[i] - max) * beta);
      sum += out[i];
    }
    for (int64_t i = 0; i < depth; ++i) out[i] /= sum;
  }
}

template <typename T>
void SoftmaxQuantized(const OpData& data, const TfLiteTensor* output,
                      const T* in, T* out, int64_t rows, int64_t depth) {
  const double scale = output->params.scale;
  const int32_t zero_point = output->params.zero_point;
  for (int64_t r = 0; r < rows; ++r, in += depth, out += depth) {
    const int32_t max = *std::max_element(in, in + depth);
    double sum = 0.0;
    for (int64_t i = 0; i < depth; ++i) sum += data.exp_table[max - in[i]];
    for (int64_t i = 0; i < depth; ++i) {
      const double q =
          zero_point + std::round(data.exp_table[max - in[i]] / sum / scale);
      out[i] = static_cast<T>(std::min<double>(
          std::max<double>(q, data.output_min), data.output_max));
    }
  }
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteSoftmaxParams*>(node->builtin_data);
  const auto& data = *static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int64_t depth = SizeOfDimension(input, NumDimensions(input) - 1);
  if (depth == 0) return kTfLiteOk;
  const int64_t rows = NumElements(input) / depth;
  switch (input->type) {
    case kTfLiteFloat32:
      SoftmaxFloat(params->beta, GetTensorData<float>(input),
                   GetTensorData<float>(output), rows, depth);
      return kTfLiteOk;
    case kTfLiteUInt8:
      SoftmaxQuantized(data, output, GetTensorData<uint8_t>(input),
                       GetTensorData<uint8_t>(output), rows, depth);
      return kTfLiteOk;
    case kTfLiteInt8:
      SoftmaxQuantized(data, output, GetTensorData<int8_t>(input),
                       GetTensorData<int8_t>(output), rows, depth);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace softmax_kernel

TfLiteRegistration* Register_SOFTMAX() {
  return KernelRegistration<softmax_kernel::OpData, softmax_kernel::Prepare,
                            softmax_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
