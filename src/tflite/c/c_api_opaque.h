#ifndef TFLITE_C_C_API_OPAQUE_H_
#define TFLITE_C_C_API_OPAQUE_H_

// The opaque operator interface: kernels registered through a TfLiteOperator
// (operator.h) see the context, their node and its tensors only through these
// handles and accessors, never the structures of common.h.

#include <stddef.h>
#include <stdint.h>

#include "tflite/c/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TfLiteOpaqueContext TfLiteOpaqueContext;
typedef struct TfLiteOpaqueNode TfLiteOpaqueNode;
typedef struct TfLiteOpaqueTensor TfLiteOpaqueTensor;

int32_t TfLiteOpaqueNodeNumberOfInputs(const TfLiteOpaqueNode* node);
int32_t TfLiteOpaqueNodeNumberOfOutputs(const TfLiteOpaqueNode* node);
// Input or output `index` of the node; null when the index is out of range
// or names an omitted optional input.
const TfLiteOpaqueTensor* TfLiteOpaqueNodeGetInput(
    const TfLiteOpaqueContext* context, const TfLiteOpaqueNode* node,
    int index);
TfLiteOpaqueTensor* TfLiteOpaqueNodeGetOutput(TfLiteOpaqueContext* context,
                                              const TfLiteOpaqueNode* node,
                                              int index);
// What the operator's init returned for this node.
void* TfLiteOpaqueNodeGetUserData(const TfLiteOpaqueNode* node);
// The custom options bytes of the node (null and 0 when it has none);
// always kTfLiteOk.
TfLiteStatus TfLiteOpaqueNodeGetCustomInitialData(const TfLiteOpaqueNode* node,
                                                  const void** init_data,
                                                  int* size);

TfLiteType TfLiteOpaqueTensorType(const TfLiteOpaqueTensor* tensor);
int32_t TfLiteOpaqueTensorNumDims(const TfLiteOpaqueTensor* tensor);
// Dimension `dim_index` of the tensor; -1 when the index is out of range.
int32_t TfLiteOpaqueTensorDim(const TfLiteOpaqueTensor* tensor,
                              int32_t dim_index);
void* TfLiteOpaqueTensorData(const TfLiteOpaqueTensor* tensor);
size_t TfLiteOpaqueTensorByteSize(const TfLiteOpaqueTensor* tensor);
const char* TfLiteOpaqueTensorName(const TfLiteOpaqueTensor* tensor);
TfLiteQuantizationParams TfLiteOpaqueTensorGetQuantizationParams(
    const TfLiteOpaqueTensor* tensor);

// Gives `tensor` the shape `new_size`, taking ownership of `new_size`.
TfLiteStatus TfLiteOpaqueContextResizeTensor(TfLiteOpaqueContext* context,
                                             TfLiteOpaqueTensor* tensor,
                                             TfLiteIntArray* new_size);
// Reports a printf-style message through the interpreter's error reporter.
void TfLiteOpaqueContextReportError(TfLiteOpaqueContext* context,
                                    const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#define TF_LITE_OPAQUE_KERNEL_LOG(context, ...) \
  TfLiteOpaqueContextReportError((context), __VA_ARGS__)

// The opaque counterparts of TF_LITE_ENSURE and TF_LITE_ENSURE_EQ; their
// messages put a colon after the line number.
#define TF_LITE_OPAQUE_ENSURE(context, a)                                    \
  do {                                                                       \
    if (!(a)) {                                                              \
      TF_LITE_OPAQUE_KERNEL_LOG((context), "%s:%d: %s was not true.",        \
                                __FILE__, __LINE__, #a);                     \
      return kTfLiteError;                                                   \
    }                                                                        \
  } while (0)

#define TF_LITE_OPAQUE_ENSURE_EQ(context, a, b)                              \
  do {                                                                       \
    if ((a) != (b)) {                                                        \
      TF_LITE_OPAQUE_KERNEL_LOG((context), "%s:%d: %s != %s (%d != %d)",     \
                                __FILE__, __LINE__, #a, #b, (int)(a),        \
                                (int)(b));                                   \
      return kTfLiteError;                                                   \
    }                                                                        \
  } while (0)

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TFLITE_C_C_API_OPAQUE_H_
