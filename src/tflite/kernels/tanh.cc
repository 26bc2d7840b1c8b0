// TANH: the hyperbolic tangent elementwise, on float32, uint8 and int8
// tensors. Quantised inputs have only 256 values: Prepare tabulates
// quantise(tanh(dequantise(q))) for each, and Eval looks them up.

#include <cmath>
#include <cstdint>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/lookup_activation.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace tanh_kernel {
namespace {

constexpr char kOp[] = "TANH";

// Only the 8-bit paths need the table; it is filled here once, before any Eval, from the input and
// output quantisation.
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<LookupTableData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(EnsureFloatOr8BitInAndOut(context, kOp, input, output));
  // Per-tensor quantisation is required because one table maps every element of the tensor.
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(
        EnsurePerTensorQuantization(context, kOp, input, output));
    PopulateLookupTable(
        input, output, [](double x) { return std::tanh(x); }, data->table);
  }
  // The output takes the input's shape; the dims are copied since ResizeTensor takes ownership of
  // the array it is given.
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const LookupTableData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32:
      MapElements<float, float>(input, output,
                                [](float x) { return std::tanh(x); });
      return kTfLiteOk;
    case kTfLiteUInt8:
      EvalLookupTable<uint8_t>(data, input, output);
      return kTfLiteOk;
    case kTfLiteInt8:
      EvalLookupTable<int8_t>(data, input, output);
      return kTfLiteOk;
    // Types other than the three handled ones return an error.
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace tanh_kernel

TfLiteRegistration* Register_TANH() {
  return KernelRegistration<LookupTableData, tanh_kernel::Prepare,
                            tanh_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
