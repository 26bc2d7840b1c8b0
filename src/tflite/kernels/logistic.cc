// LOGISTIC: the logistic sigmoid 1 / (1 + e^-x) of each element. Float32;
// uint8 and int8 with one scale per tensor, where the output has the fixed
// quantisation of [0, 1) in steps of 1/256 (zero point 0 for uint8, -128 for
// int8) and every result is the exact sigmoid of the input value rounded to
// that step, from a table made in Prepare.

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
namespace logistic_kernel {
namespace {

// The operator name placed at the start of every message this kernel logs.
constexpr char kOp[] = "LOGISTIC";

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  // user_data is the LookupTableData that InitOpData made for this node; it is null when that
  // allocation failed.
  auto* data = static_cast<LookupTableData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  // The type checks run before any quantisation check, so a mismatched output type is reported as
  // such, not as a wrong scale or zero point.
  if (input->type != kTfLiteFloat32 && input->type != kTfLiteUInt8 &&
      input->type != kTfLiteInt8) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: input type %s is not supported (FLOAT32, UINT8 "
                       "or INT8).",
                       kOp, TfLiteTypeGetName(input->type));
    return kTfLiteError;
  }
  if (output->type != input->type) {
    TF_LITE_KERNEL_LOG(context, "%s: the output type %s is not the input's %s.",
                       kOp, TfLiteTypeGetName(output->type),
                       TfLiteTypeGetName(input->type));
    return kTfLiteError;
  }
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(
        EnsurePerTensorQuantization(context, kOp, input, output));
    // The fixed output quantisation maps the sigmoid's range onto the whole type. With scale
    // 1/256, real 0.5 is stored as 128 for uint8 and as 0 for int8.
    const int32_t zero_point = input->type == kTfLiteUInt8 ? 0 : -128;
    // 1/256 is exact in float, so the != comparison accepts only that exact scale; 1/255, for
    // instance, is refused.
    if (output->params.scale != 1.0f / 256 ||
        output->params.zero_point != zero_point) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: a %s output must have scale 1/256 and zero "
                         "point %d (has %g and %d).",
                         kOp, TfLiteTypeGetName(output->type),
                         static_cast<int>(zero_point), output->params.scale,
                         static_cast<int>(output->params.zero_point));
      return kTfLiteError;
    }
    // The table is filled once here, from the input and output tensors, for all 256 input values,
    // so Eval does no floating-point work for the 8-bit types.
    PopulateLookupTable(
        input, output, [](double x) { return 1.0 / (1.0 + std::exp(-x)); },
        data->table);
  }
  // ResizeTensor takes ownership of the array it is given, so the output gets a copy of the
  // input's dimensions rather than the input's own array.
  TfLiteIntArray* shape = TfLiteIntArrayCopy(input->dims);
  TF_LITE_ENSURE(context, shape != nullptr);
  return context->ResizeTensor(context, output, shape);
}

// Relies on Prepare having accepted the types and, for uint8 and int8, having filled the table in
// this node's data.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* data = static_cast<const LookupTableData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (input->type) {
    case kTfLiteFloat32:
      // Float inputs are computed directly rather than tabulated. For very negative inputs exp
      // overflows to infinity and the result becomes exactly 0.
      MapElements<float, float>(
          input, output, [](float x) { return 1.0f / (1.0f + std::exp(-x)); });
      return kTfLiteOk;
    case kTfLiteUInt8:
      EvalLookupTable<uint8_t>(*data, input, output);
      return kTfLiteOk;
    case kTfLiteInt8:
      EvalLookupTable<int8_t>(*data, input, output);
      return kTfLiteOk;
    default:
      TF_LITE_KERNEL_LOG(context, "%s: type %s is not supported.", kOp,
                         TfLiteTypeGetName(input->type));
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace logistic_kernel

TfLiteRegistration* Register_LOGISTIC() {
  return KernelRegistration<LookupTableData, logistic_kernel::Prepare,
                            logistic_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
