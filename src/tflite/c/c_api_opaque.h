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
typedef struct TfLiteOperator TfLiteOperator;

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

// The node's builtin options record (builtin_op_data.h); null for custom
// operators and builtins without options.
void* TfLiteOpaqueNodeGetBuiltinData(const TfLiteOpaqueNode* node);
// The node's input or output tensor indices, which belong to the graph;
// always kTfLiteOk.
TfLiteStatus TfLiteOpaqueNodeInputs(const TfLiteOpaqueNode* node,
                                    const int** inputs, int* num_inputs);
TfLiteStatus TfLiteOpaqueNodeOutputs(const TfLiteOpaqueNode* node,
                                     const int** outputs, int* num_outputs);

// Tensor `index` of the graph; null when the index names no tensor.
TfLiteOpaqueTensor* TfLiteOpaqueContextGetOpaqueTensor(
    const TfLiteOpaqueContext* context, int index);

// ---- Delegates of the opaque interface ----

// A delegate that is the same structure as TfLiteDelegate; one made by
// TfLiteOpaqueDelegateCreate prepares through its builder.
typedef struct TfLiteDelegate TfLiteOpaqueDelegate;

// How an opaque delegate prepares: Prepare looks at the graph through the
// opaque context and claims nodes with
// TfLiteOpaqueContextReplaceNodeSubsetsWithDelegateKernels. `data` is handed
// to Prepare and to every delegate kernel (TfLiteOpaqueDelegateParams).
typedef struct TfLiteOpaqueDelegateBuilder {
  void* data;
  TfLiteStatus (*Prepare)(TfLiteOpaqueContext* context,
                          TfLiteOpaqueDelegate* delegate, void* data);
  // TfLiteDelegateFlags or-ed together.
  int64_t flags;
} TfLiteOpaqueDelegateBuilder;

// A new delegate that prepares through a copy of `builder`; null when
// `builder` is null or memory runs out. Release it with
// TfLiteOpaqueDelegateDelete, after every interpreter that uses it.
TfLiteOpaqueDelegate* TfLiteOpaqueDelegateCreate(
    const TfLiteOpaqueDelegateBuilder* builder);
// Releases a delegate made by TfLiteOpaqueDelegateCreate; null is ignored.
void TfLiteOpaqueDelegateDelete(TfLiteOpaqueDelegate* delegate);
// The builder's data for a delegate made by TfLiteOpaqueDelegateCreate, the
// delegate's data_ for any other; null for a null delegate.
void* TfLiteOpaqueDelegateGetData(const TfLiteOpaqueDelegate* delegate);

// What the init of an opaque delegate kernel receives (the counterpart of
// TfLiteDelegateParams).
typedef struct TfLiteOpaqueDelegateParams {
  TfLiteOpaqueDelegate* delegate;
  // TfLiteOpaqueDelegateGetData(delegate).
  void* delegate_data;
  TfLiteIntArray* nodes_to_replace;
  TfLiteIntArray* input_tensors;
  TfLiteIntArray* output_tensors;
} TfLiteOpaqueDelegateParams;

// The node indices of the execution plan (see TfLiteContext).
TfLiteStatus TfLiteOpaqueContextGetExecutionPlan(
    TfLiteOpaqueContext* context, TfLiteIntArray** execution_plan);
// Node `node_index` and the operator that describes it (its builtin code,
// custom name and version; tflite/c/operator.h). Both belong to the graph.
TfLiteStatus TfLiteOpaqueContextGetNodeAndRegistration(
    TfLiteOpaqueContext* context, int node_index, TfLiteOpaqueNode** node,
    TfLiteOperator** registration);
// Claims `nodes_to_replace` for `delegate`, each partition run by a node of
// `registration` (copied), as TfLiteContext's
// ReplaceNodeSubsetsWithDelegateKernels. Allowed only while the delegate
// prepares.
TfLiteStatus TfLiteOpaqueContextReplaceNodeSubsetsWithDelegateKernels(
    TfLiteOpaqueContext* context, TfLiteOperator* registration,
    const TfLiteIntArray* nodes_to_replace, TfLiteOpaqueDelegate* delegate);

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
