#ifndef TFLITE_C_OPERATOR_H_
#define TFLITE_C_OPERATOR_H_

// An operator of the opaque interface: its identity and callbacks that work on
// TfLiteOpaqueContext and TfLiteOpaqueNode. A TfLiteRegistration whose
// classic callbacks are absent and whose registration_external points to such
// an operator runs through these callbacks.

#include <stddef.h>

#include "tflite/c/builtin_ops.h"
#include "tflite/c/c_api_opaque.h"
#include "tflite/c/common.h"

#ifdef __cplusplus
extern "C" {
#endif

// A new operator without callbacks; release it with TfLiteOperatorDelete.
// `custom_name` is copied. Null when memory runs out.
TfLiteOperator* TfLiteOperatorCreate(TfLiteBuiltinOperator builtin_code,
                                     const char* custom_name, int version,
                                     void* user_data);
void TfLiteOperatorDelete(TfLiteOperator* op);

// The identity the operator was created with.
TfLiteBuiltinOperator TfLiteOperatorGetBuiltInCode(const TfLiteOperator* op);
// "" for an operator created without a name.
const char* TfLiteOperatorGetCustomName(const TfLiteOperator* op);
int TfLiteOperatorGetVersion(const TfLiteOperator* op);
void* TfLiteOperatorGetUserData(const TfLiteOperator* op);

void TfLiteOperatorSetInit(TfLiteOperator* op,
                           void* (*init)(TfLiteOpaqueContext* context,
                                         const char* buffer, size_t length));
void TfLiteOperatorSetFree(TfLiteOperator* op,
                           void (*free)(TfLiteOpaqueContext* context,
                                        void* data));
void TfLiteOperatorSetPrepare(
    TfLiteOperator* op,
    TfLiteStatus (*prepare)(TfLiteOpaqueContext* context,
                            TfLiteOpaqueNode* node));
void TfLiteOperatorSetInvoke(
    TfLiteOperator* op,
    TfLiteStatus (*invoke)(TfLiteOpaqueContext* context,
                           TfLiteOpaqueNode* node));

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TFLITE_C_OPERATOR_H_
