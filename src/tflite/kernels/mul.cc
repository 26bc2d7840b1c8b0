// MUL: elementwise product of two broadcast inputs with fused activation, on
// float32, uint8 and int8 tensors.

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/binary_op.h"
#include "tflite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace mul_kernel {
namespace {

constexpr char kOp[] = "MUL";

// The product of two stored values minus their zero points has the scale
// input1_scale * input2_scale; one rescaling takes it to the output's.
TfLiteStatus PrepareProductRescaling(TfLiteContext* context, const char* op,
                                     const TfLiteTensor* input1,
                                     const TfLiteTensor* input2,
                                     const TfLiteTensor* output,
                                     BinaryOpData* data) {
  const double multiplier = double{input1->params.scale} *
                            input2->params.scale / output->params.scale;
  return CheckAndQuantizeMultiplier(context, op, "output", multiplier,
                                    &data->output_rescale);
}

int32_t QuantizedProduct(const BinaryOpData& data, int32_t a, int32_t b) {
  return data.output_offset +
         MultiplyByQuantizedMultiplier(
             (a + data.input1_offset) * (b + data.input2_offset),
             data.output_rescale);
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  return PrepareBinary<TfLiteMulParams>(context, node, kOp,
                                        PrepareProductRescaling);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  return EvalBinary(
      context, node, [](float a, float b) { return a * b; }, QuantizedProduct);
}

}  // namespace
}  // namespace mul_kernel

TfLiteRegistration* Register_MUL() {
  return KernelRegistration<BinaryOpData, mul_kernel::Prepare,
                            mul_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
