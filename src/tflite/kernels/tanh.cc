// TANH: the hyperbolic tangent elementwise, on float32, uint8 and int8
// tensors. Quantised inputs have only 256 values: Prepare tabulates
// quantise(tanh(dequantise(q))) for each, and Eval looks them up.

#include <cmath>
#include <cstdint>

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
  MapElements<T, T>(input, output,
                    [&](T q) { return static_cast<T>(LookUp(data.table, q)); });
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32:
      MapElements<float, float>(input, output,
                                [](float x) { return std::tanh(x); });
      return kTfLiteOk;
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
  return KernelRegistration<OpData, Prepare, Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
