// RELU: max(x, 0) elementwise, on float32, uint8 and int8 tensors.

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/clamp_activation.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace relu_kernel {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareClamp(context, node, "RELU", kTfLiteActRelu);
}

}  // namespace
}  // namespace relu_kernel

TfLiteRegistration* Register_RELU() {
  return KernelRegistration<ClampData, relu_kernel::Prepare, EvalClamp>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
