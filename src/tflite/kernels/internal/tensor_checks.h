#ifndef TFLITE_KERNELS_INTERNAL_TENSOR_CHECKS_H_
#define TFLITE_KERNELS_INTERNAL_TENSOR_CHECKS_H_

// Checks that kernels make in Prepare on the types, quantisation and
// constness of their tensors (quantization_util.h checks single tensors'
// quantisation). Each reports one message that names the operator (`op`, such
// as "PAD") and the tensor (`role`, such as "input" or "output") and returns
// kTfLiteError when the check fails.

#include <initializer_list>

#include "tflite/c/common.h"

namespace tflite {

// Whether `type` is UINT8 or INT8, the 8-bit quantised types.
inline bool IsQuantized8Bit(TfLiteType type) {
  return type == kTfLiteUInt8 || type == kTfLiteInt8;
}

// The tensor's type is one of `allowed`.
TfLiteStatus EnsureTypeIn(TfLiteContext* context, const char* op,
                          const char* role, const TfLiteTensor* tensor,
                          std::initializer_list<TfLiteType> allowed);

// `tensor` has the type of `reference`.
TfLiteStatus EnsureSameType(TfLiteContext* context, const char* op,
                            const char* role, const TfLiteTensor* tensor,
                            const TfLiteTensor* reference);

// The input is FLOAT32, UINT8 or INT8 and the output has its type: the types
// of operators that compute alike on float and on 8-bit quantised values.
TfLiteStatus EnsureFloatOr8BitInAndOut(TfLiteContext* context, const char* op,
                                       const TfLiteTensor* input,
                                       const TfLiteTensor* output);

// Input and output both have per-tensor quantisation
// (CheckPerTensorQuantization, with the roles "input" and "output").
TfLiteStatus EnsurePerTensorQuantization(TfLiteContext* context, const char* op,
                                         const TfLiteTensor* input,
                                         const TfLiteTensor* output);

// Both tensors have per-tensor quantisation with the same zero point and the
// same scale (to a relative 1e-6), so that their stored values mean the same
// real numbers: operators that only move or compare values need this.
TfLiteStatus EnsureSameQuantization(TfLiteContext* context, const char* op,
                                    const TfLiteTensor* input,
                                    const TfLiteTensor* output);

// The tensor holds constant data from the model: operators whose output
// shape follows from a parameter tensor need its values in Prepare.
TfLiteStatus EnsureConstant(TfLiteContext* context, const char* op,
                            const char* role, const TfLiteTensor* tensor);

}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_TENSOR_CHECKS_H_
