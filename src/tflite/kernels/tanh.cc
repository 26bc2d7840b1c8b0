// TANH: the hyperbolic tangent elementwise, on float32, uint8 and int8
// tensors. Quantised inputs have only 256 values: Prepare tabulates
// quantise(tanh(dequantise(q))) for each, and Eval looks them up.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

constexpr char kOp[] = "TANH";

struct OpData {
  // Indexed by the stored value minus the type's minimum.
  int32_t table[256];
};

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(EnsureFloatOr8BitInAndOut(context, kOp, input, output));
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(
        EnsurePerTensorQuantization(context, kOp, input, output));
    PopulateLookupTable(
        input, output, [](double x) { return std::tanh(x); }, data->table);
  }
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

template <typename T>
void EvalQuantized(const OpData& data, const TfLiteTensor* input,
                   TfLiteTensor* output) {
  constexpr int32_t kMin = std::is_signed<T>::value ? -128 : 0;
  const T* in = GetTensorData<T>(input);
  T* out = GetTensorData<T>(output);
  const int64_t count = NumElements(input);
  for (int64_t i = 0; i < count; ++i) {
    out[i] = static_cast<T>(data.table[in[i] - kMin]);
  }
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32: {
      const float* in = GetTensorData<float>(input);
      float* out = GetTensorData<float>(output);
      const int64_t count = NumElements(input);
      for (int64_t i = 0; i < count; ++i) out[i] = std::tanh(in[i]);
      return kTfLiteOk;
    }
    case kTfLiteUInt8:
      EvalQuantized<uint8_t>(data, input, output);
      return kTfLiteOk;
    case kTfLiteInt8:
      EvalQuantized<int8_t>(data, input, output);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace

TfLiteRegistration* Register_TANH() {
  static TfLiteRegistration registration =
      KernelRegistration<OpData>(Prepare, Eval);
  return &registration;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
