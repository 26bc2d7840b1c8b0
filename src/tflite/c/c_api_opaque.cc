#include "tflite/c/c_api_opaque.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

const TfLiteNode* Node(const TfLiteOpaqueNode* node) {
  return reinterpret_cast<const TfLiteNode*>(node);
}

const TfLiteTensor* Tensor(const TfLiteOpaqueTensor* tensor) {
  return reinterpret_cast<const TfLiteTensor*>(tensor);
}

TfLiteContext* Context(TfLiteOpaqueContext* context) {
  return reinterpret_cast<TfLiteContext*>(context);
}

// The tensor that entry `index` of `indices` names, or null.
TfLiteTensor* NodeTensor(const TfLiteContext* context,
                         const TfLiteIntArray* indices, int index) {
  if (indices == nullptr || index < 0 || index >= indices->size) return nullptr;
  const int tensor_index = indices->data[index];
  if (tensor_index < 0 ||
      static_cast<size_t>(tensor_index) >= context->tensors_size) {
    return nullptr;
  }
  return &context->tensors[tensor_index];
}

}  // namespace

extern "C" {

int32_t TfLiteOpaqueNodeNumberOfInputs(const TfLiteOpaqueNode* node) {
  return Node(node)->inputs->size;
}

int32_t TfLiteOpaqueNodeNumberOfOutputs(const TfLiteOpaqueNode* node) {
  return Node(node)->outputs->size;
}

const TfLiteOpaqueTensor* TfLiteOpaqueNodeGetInput(
    const TfLiteOpaqueContext* context, const TfLiteOpaqueNode* node,
    int index) {
  return reinterpret_cast<const TfLiteOpaqueTensor*>(
      NodeTensor(reinterpret_cast<const TfLiteContext*>(context),
                 Node(node)->inputs, index));
}

TfLiteOpaqueTensor* TfLiteOpaqueNodeGetOutput(TfLiteOpaqueContext* context,
                                              const TfLiteOpaqueNode* node,
                                              int index) {
  return reinterpret_cast<TfLiteOpaqueTensor*>(
      NodeTensor(Context(context), Node(node)->outputs, index));
}

void* TfLiteOpaqueNodeGetUserData(const TfLiteOpaqueNode* node) {
  return Node(node)->user_data;
}

TfLiteStatus TfLiteOpaqueNodeGetCustomInitialData(const TfLiteOpaqueNode* node,
                                                  const void** init_data,
                                                  int* size) {
  *init_data = Node(node)->custom_initial_data;
  *size = Node(node)->custom_initial_data_size;
  return kTfLiteOk;
}

TfLiteType TfLiteOpaqueTensorType(const TfLiteOpaqueTensor* tensor) {
  return Tensor(tensor)->type;
}

int32_t TfLiteOpaqueTensorNumDims(const TfLiteOpaqueTensor* tensor) {
  return Tensor(tensor)->dims->size;
}

int32_t TfLiteOpaqueTensorDim(const TfLiteOpaqueTensor* tensor,
                              int32_t dim_index) {
  const TfLiteIntArray* dims = Tensor(tensor)->dims;
  if (dim_index < 0 || dim_index >= dims->size) return -1;
  return dims->data[dim_index];
}

void* TfLiteOpaqueTensorData(const TfLiteOpaqueTensor* tensor) {
  return Tensor(tensor)->data.data;
}

size_t TfLiteOpaqueTensorByteSize(const TfLiteOpaqueTensor* tensor) {
  return Tensor(tensor)->bytes;
}

const char* TfLiteOpaqueTensorName(const TfLiteOpaqueTensor* tensor) {
  return Tensor(tensor)->name;
}

TfLiteQuantizationParams TfLiteOpaqueTensorGetQuantizationParams(
    const TfLiteOpaqueTensor* tensor) {
  return Tensor(tensor)->params;
}

TfLiteStatus TfLiteOpaqueContextResizeTensor(TfLiteOpaqueContext* context,
                                             TfLiteOpaqueTensor* tensor,
                                             TfLiteIntArray* new_size) {
  TfLiteContext* classic = Context(context);
  return classic->ResizeTensor(classic, reinterpret_cast<TfLiteTensor*>(tensor),
                               new_size);
}

void TfLiteOpaqueContextReportError(TfLiteOpaqueContext* context,
                                    const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  TfLiteContext* classic = Context(context);
  classic->ReportError(classic, "%s", message);
}

}  // extern "C"
