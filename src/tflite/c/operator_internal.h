/*
 * Gives the layout of TfLiteOperator, which C callers see only as a pointer. It holds the identity
 * (builtin code, its own copy of the custom name, version and user data) and the four
 * opaque-interface callbacks, each null until a setter stores one.
 */
#ifndef TFLITE_C_OPERATOR_INTERNAL_H_
#define TFLITE_C_OPERATOR_INTERNAL_H_

// The contents of a TfLiteOperator, for the interpreter that calls it.

#include <string>

#include "tflite/c/operator.h"

struct TfLiteOperator {
  TfLiteBuiltinOperator builtin_code;
  std::string custom_name;
  int version;
  void* user_data;
  void* (*init)(TfLiteOpaqueContext* context, const char* buffer,
                size_t length);
  void (*free)(TfLiteOpaqueContext* context, void* data);
  TfLiteStatus (*prepare)(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node);
  TfLiteStatus (*invoke)(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node);
};

#endif  // TFLITE_C_OPERATOR_INTERNAL_H_
