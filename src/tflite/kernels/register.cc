/*
 * Builds the builtin resolver by adding, for each operator, its kernel registration with the first
 * and last version accepted. The version ranges are the only per-operator data here; which types a
 * version may use is left to each kernel's Prepare.
 */
#include "tflite/kernels/register.h"

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace ops {
namespace builtin {

// Each operator is registered for every version of the format; the versions
// differ in the types they allow, which the kernels check when they prepare.
BuiltinOpResolver::BuiltinOpResolver() {
  AddBuiltin(BuiltinOperator::ADD, Register_ADD(), 1, 5);
  AddBuiltin(BuiltinOperator::AVERAGE_POOL_2D, Register_AVERAGE_POOL_2D(), 1,
             3);
  AddBuiltin(BuiltinOperator::CONCATENATION, Register_CONCATENATION(), 1, 4);
  AddBuiltin(BuiltinOperator::CONV_2D, Register_CONV_2D(), 1, 8);
  AddBuiltin(BuiltinOperator::DEPTHWISE_CONV_2D, Register_DEPTHWISE_CONV_2D(),
             1, 7);
  // DEQUANTIZE takes uint8, int8, int16 and float16 inputs, as its tests exercise.
  AddBuiltin(BuiltinOperator::DEQUANTIZE, Register_DEQUANTIZE(), 1, 5);
  AddBuiltin(BuiltinOperator::FULLY_CONNECTED, Register_FULLY_CONNECTED(), 1,
             12);
  AddBuiltin(BuiltinOperator::LOGISTIC, Register_LOGISTIC(), 1, 3);
  AddBuiltin(BuiltinOperator::MAX_POOL_2D, Register_MAX_POOL_2D(), 1, 3);
  AddBuiltin(BuiltinOperator::MUL, Register_MUL(), 1, 7);
  AddBuiltin(BuiltinOperator::PAD, Register_PAD(), 1, 4);
  // PRELU and QUANTIZE come from prelu.cc and quantize.cc.
  AddBuiltin(BuiltinOperator::PRELU, Register_PRELU(), 1, 2);
  AddBuiltin(BuiltinOperator::QUANTIZE, Register_QUANTIZE(), 1, 3);
  AddBuiltin(BuiltinOperator::RELU, Register_RELU(), 1, 3);
  AddBuiltin(BuiltinOperator::RELU6, Register_RELU6(), 1, 3);
  AddBuiltin(BuiltinOperator::RESHAPE, Register_RESHAPE(), 1, 3);
  AddBuiltin(BuiltinOperator::RESIZE_BILINEAR, Register_RESIZE_BILINEAR(), 1,
             4);
  AddBuiltin(BuiltinOperator::SOFTMAX, Register_SOFTMAX(), 1, 3);
  AddBuiltin(BuiltinOperator::STRIDED_SLICE, Register_STRIDED_SLICE(), 1, 8);
  AddBuiltin(BuiltinOperator::SUB, Register_SUB(), 1, 5);
  AddBuiltin(BuiltinOperator::TANH, Register_TANH(), 1, 3);
  // Operators are added in alphabetical order; adding one only needs its Register_ function and
  // version range.
  AddBuiltin(BuiltinOperator::TRANSPOSE_CONV, Register_TRANSPOSE_CONV(), 1, 5);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
