/*
 * Implements the Prepare-time checks declared in tensor_checks.h. Each one compares a tensor's
 * type, quantisation parameters or allocation with a requirement. When that fails, it logs one
 * message naming the operator and the tensor's role, then returns kTfLiteError. The composite
 * checks call the single ones in order and stop at the first failure through
 * TF_LITE_ENSURE_STATUS, so a caller sees only the first message.
 */
#include "tflite/kernels/internal/tensor_checks.h"

#include <cmath>
#include <string>

#include "tflite/kernels/internal/quantization_util.h"

namespace tflite {

TfLiteStatus EnsureTypeIn(TfLiteContext* context, const char* op,
                          const char* role, const TfLiteTensor* tensor,
                          std::initializer_list<TfLiteType> allowed) {
  // The list of names is only built while no match has been found, so it is complete exactly when
  // the check fails. With an empty `allowed`, the loop does nothing and the check always fails
  // with an empty list.
  std::string names;
  for (const TfLiteType type : allowed) {
    if (type == tensor->type) return kTfLiteOk;
    if (!names.empty()) names += ", ";
    names += TfLiteTypeGetName(type);
  }
  TF_LITE_KERNEL_LOG(context, "%s: the %s has type %s; supported are %s.", op,
                     role, TfLiteTypeGetName(tensor->type), names.c_str());
  return kTfLiteError;
}

TfLiteStatus EnsureSameType(TfLiteContext* context, const char* op,
                            const char* role, const TfLiteTensor* tensor,
                            const TfLiteTensor* reference) {
  if (tensor->type == reference->type) return kTfLiteOk;
  TF_LITE_KERNEL_LOG(context, "%s: the %s has type %s; it must be %s.", op,
                     role, TfLiteTypeGetName(tensor->type),
                     TfLiteTypeGetName(reference->type));
  return kTfLiteError;
}

TfLiteStatus EnsureFloatOr8BitInAndOut(TfLiteContext* context, const char* op,
                                       const TfLiteTensor* input,
                                       const TfLiteTensor* output) {
  // The output is compared with the input, not with the allowed list, so a FLOAT32 input with a
  // UINT8 output is reported as a mismatch on the output.
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, op, "input", input,
                   {kTfLiteFloat32, kTfLiteUInt8, kTfLiteInt8}));
  return EnsureSameType(context, op, "output", output, input);
}

TfLiteStatus EnsurePerTensorQuantization(TfLiteContext* context, const char* op,
                                         const TfLiteTensor* input,
                                         const TfLiteTensor* output) {
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, op, "input", input));
  return CheckPerTensorQuantization(context, op, "output", output);
}

TfLiteStatus EnsureSameQuantization(TfLiteContext* context, const char* op,
                                    const TfLiteTensor* input,
                                    const TfLiteTensor* output) {
  TF_LITE_ENSURE_STATUS(
      EnsurePerTensorQuantization(context, op, input, output));
  // Scales are compared in double, with a tolerance relative to the input scale. For an input
  // scale of 0.5, an output scale of 0.5000004 differs by 4e-7, which is under 5e-7, so it passes.
  const double in_scale = input->params.scale;
  const double out_scale = output->params.scale;
  if (input->params.zero_point != output->params.zero_point ||
      std::abs(in_scale - out_scale) > 1e-6 * in_scale) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the output must be quantized like the input "
                       "(scale %g, zero point %d), not with scale %g, zero "
                       "point %d.",
                       op, in_scale, static_cast<int>(input->params.zero_point),
                       out_scale, static_cast<int>(output->params.zero_point));
    return kTfLiteError;
  }
  return kTfLiteOk;
}

TfLiteStatus EnsureConstant(TfLiteContext* context, const char* op,
                            const char* role, const TfLiteTensor* tensor) {
  // Only tensors whose allocation type is kTfLiteMmapRo, data mapped from the model, count as
  // constant.
  if (tensor->allocation_type == kTfLiteMmapRo) return kTfLiteOk;
  TF_LITE_KERNEL_LOG(
      context, "%s: the %s must be a constant tensor of the model.", op, role);
  return kTfLiteError;
}

}  // namespace tflite
