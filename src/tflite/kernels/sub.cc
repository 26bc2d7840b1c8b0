// SUB: elementwise difference of two broadcast inputs with fused activation,
// on float32, uint8 and int8 tensors.

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/binary_op.h"
#include "tflite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace sub_kernel {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareBinary<TfLiteSubParams>(context, node, "SUB",
                                        PrepareAdditiveRescaling);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalAdditive(context, node, [](auto a, auto b) { return a - b; });
}

}  // namespace
}  // namespace sub_kernel

TfLiteRegistration* Register_SUB() {
  return KernelRegistration<BinaryOpData, sub_kernel::Prepare,
                            sub_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
