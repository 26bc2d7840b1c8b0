// ADD: elementwise float sum of two broadcast inputs, with fused activation.

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/binary_op.h"
#include "tflite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareFloatBinary<TfLiteAddParams>(context, node);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalFloatBinary<TfLiteAddParams>(
      context, node, [](float a, float b) { return a + b; });
}

}  // namespace

TfLiteRegistration* Register_ADD() {
  static TfLiteRegistration registration = {
      nullptr, nullptr, Prepare, Eval, 0, nullptr, 0, nullptr};
  return &registration;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
