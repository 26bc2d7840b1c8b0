// ADD: elementwise sum of two broadcast inputs with fused activation, on
// float32, uint8 and int8 tensors.

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/binary_op.h"
#include "tflite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareBinary<TfLiteAddParams>(context, node, "ADD",
                                        PrepareAdditiveRescaling);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalBinary(
      context, node, [](float a, float b) { return a + b; },
      [](const BinaryOpData& data, int32_t a, int32_t b) {
        return AdditiveResult(
            data, ScaleAddend(a, data.input1_offset, data.input1_rescale) +
                      ScaleAddend(b, data.input2_offset, data.input2_rescale));
      });
}

}  // namespace

TfLiteRegistration* Register_ADD() {
  return KernelRegistration<BinaryOpData, Prepare, Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
