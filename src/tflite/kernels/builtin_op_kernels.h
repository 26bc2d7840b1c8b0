#ifndef TFLITE_KERNELS_BUILTIN_OP_KERNELS_H_
#define TFLITE_KERNELS_BUILTIN_OP_KERNELS_H_

// The registrations of the builtin kernels, one per operator. Each returns a
// record that lives for the whole process.

#include "tflite/c/common.h"

namespace tflite {
namespace ops {
namespace builtin {

TfLiteRegistration* Register_ADD();
TfLiteRegistration* Register_AVERAGE_POOL_2D();
TfLiteRegistration* Register_CONCATENATION();
TfLiteRegistration* Register_CONV_2D();
TfLiteRegistration* Register_DEPTHWISE_CONV_2D();
TfLiteRegistration* Register_DEQUANTIZE();
TfLiteRegistration* Register_FULLY_CONNECTED();
TfLiteRegistration* Register_LOGISTIC();
TfLiteRegistration* Register_MAX_POOL_2D();
TfLiteRegistration* Register_MUL();
TfLiteRegistration* Register_PAD();
TfLiteRegistration* Register_PRELU();
TfLiteRegistration* Register_QUANTIZE();
TfLiteRegistration* Register_RELU();
TfLiteRegistration* Register_RELU6();
TfLiteRegistration* Register_RESHAPE();
TfLiteRegistration* Register_RESIZE_BILINEAR();
TfLiteRegistration* Register_SOFTMAX();
TfLiteRegistration* Register_STRIDED_SLICE();
TfLiteRegistration* Register_SUB();
TfLiteRegistration* Register_TANH();
TfLiteRegistration* Register_TRANSPOSE_CONV();

// The reference kernels of operators whose default registration runs
// optimised ones; for tests and for checking the optimised kernels.
TfLiteRegistration* Register_CONV_2D_REF();
TfLiteRegistration* Register_DEPTHWISE_CONV_2D_REF();
TfLiteRegistration* Register_FULLY_CONNECTED_REF();

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_BUILTIN_OP_KERNELS_H_
