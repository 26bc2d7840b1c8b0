/*
 * Implements the opaque operator record. TfLiteOperatorCreate allocates a TfLiteOperator that has
 * its identity but no callbacks. The getters read that identity back, and each setter stores one
 * callback, replacing any stored before. The interpreter reads the same fields through
 * operator_internal.h. Every function except Delete dereferences `op` without a check, so it needs
 * a live operator from Create.
 */
#include "tflite/c/operator.h"

#include <new>

#include "tflite/c/operator_internal.h"

extern "C" {

TfLiteOperator* TfLiteOperatorCreate(TfLiteBuiltinOperator builtin_code,
                                     const char* custom_name, int version,
                                     void* user_data) {
  // std::nothrow makes a failed allocation return null instead of throwing across the C boundary.
  // A null custom_name becomes an empty std::string, so GetCustomName never returns null. The four
  // callbacks start null.
  return new (std::nothrow) TfLiteOperator{
      builtin_code, custom_name != nullptr ? custom_name : "", version,
      user_data, nullptr, nullptr, nullptr, nullptr};
}

void TfLiteOperatorDelete(TfLiteOperator* op) { delete op; }

TfLiteBuiltinOperator TfLiteOperatorGetBuiltInCode(const TfLiteOperator* op) {
  return op->builtin_code;
}

const char* TfLiteOperatorGetCustomName(const TfLiteOperator* op) {
  return op->custom_name.c_str();
}

int TfLiteOperatorGetVersion(const TfLiteOperator* op) { return op->version; }

void* TfLiteOperatorGetUserData(const TfLiteOperator* op) {
  return op->user_data;
}

void TfLiteOperatorSetInit(TfLiteOperator* op,
                           void* (*init)(TfLiteOpaqueContext* context,
                                         const char* buffer, size_t length)) {
  op->init = init;
}

void TfLiteOperatorSetFree(TfLiteOperator* op,
                           void (*free)(TfLiteOpaqueContext* context,
                                        void* data)) {
  op->free = free;
}

void TfLiteOperatorSetPrepare(
    TfLiteOperator* op,
    TfLiteStatus (*prepare)(TfLiteOpaqueContext* context,
                            TfLiteOpaqueNode* node)) {
  op->prepare = prepare;
}

void TfLiteOperatorSetInvoke(
    TfLiteOperator* op,
    TfLiteStatus (*invoke)(TfLiteOpaqueContext* context,
                           TfLiteOpaqueNode* node)) {
  op->invoke = invoke;
}

}  // extern "C"
