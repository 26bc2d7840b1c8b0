// RELU6: min(max(x, 0), 6) elementwise, on float32, uint8 and int8 tensors.

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/clamp_activation.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareClamp(context, node, "RELU6", kTfLiteActRelu6);
}

}  // namespace

TfLiteRegistration* Register_RELU6() {
  return KernelRegistration<ClampData, Prepare, EvalClamp>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
