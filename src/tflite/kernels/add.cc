// ADD: elementwise sum of two broadcast inputs with fused activation, on
// float32, uint8 and int8 tensors.

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/binary_op.h"
#include "tflite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace add_kernel {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareBinary<TfLiteAddParams>(context, node, "ADD",
                                        PrepareAdditiveRescaling);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalAdditive(context, node, [](auto a, auto b) { return a + b; });
}

}  // namespace
}  // namespace add_kernel

TfLiteRegistration* Register_ADD() {
  return KernelRegistration<BinaryOpData, add_kernel::Prepare,
                            add_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
