// RELU6: min(max(x, 0), 6) elementwise, on float32, uint8 and int8 tensors.

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/clamp_activation.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace relu6_kernel {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareClamp(context, node, "RELU6", kTfLiteActRelu6);
}

}  // namespace
}  // namespace relu6_kernel

TfLiteRegistration* Register_RELU6() {
  return KernelRegistration<ClampData, relu6_kernel::Prepare, EvalClamp>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
