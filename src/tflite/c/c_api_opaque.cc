/*
 * Implements the opaque operator interface by casting each opaque handle back to its common.h
 * structure (TfLiteNode, TfLiteTensor or TfLiteContext) and then reading that structure or
 * forwarding to it. Tensor lookups by node entry or by graph index go through the context's tensor
 * table, and their range checks turn a bad index into null. A delegate made here carries a heap
 * copy of the caller's builder. TfLiteOpaqueDelegateGetData prefers that copy's data, and
 * TfLiteOpaqueDelegateDelete frees the copy along with the delegate. Graph queries, resizes and
 * error reports go to the context's own function pointers.
 */
#include "tflite/c/c_api_opaque.h"

#include <stdarg.h>
#include <stdio.h>

#include <new>

#include "tflite/c/operator_internal.h"

namespace {

// The handle is cast back with no check, so it must have been made from a TfLiteNode; Tensor and
// Context below rely on the same rule.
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
  // An index outside the node's list gives null rather than reading past inputs->data or
  // outputs->data.
  if (indices == nullptr || index < 0 || index >= indices->size) return nullptr;
  const int tensor_index = indices->data[index];
  // A negative entry such as -1, or one at or beyond tensors_size, also gives null, so callers
  // need to check the result only against null.
  if (tensor_index < 0 ||
      static_cast<size_t>(tensor_index) >= context->tensors_size) {
    return nullptr;
  }
  return &context->tensors[tensor_index];
}

}  // namespace

extern "C" {

// No null check is made, so the node's inputs array must exist; the same holds for outputs and for
// the accessors below.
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

// The node's pointer is handed out as is; the bytes stay owned by the node and live as long as it
// does.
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

// For dims {1, 224, 224, 3}, dim_index 3 returns 3, while dim_index 4 or -1 returns -1.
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

void* TfLiteOpaqueNodeGetBuiltinData(const TfLiteOpaqueNode* node) {
  return Node(node)->builtin_data;
}

TfLiteStatus TfLiteOpaqueNodeInputs(const TfLiteOpaqueNode* node,
                                    const int** inputs, int* num_inputs) {
  *inputs = Node(node)->inputs->data;
  *num_inputs = Node(node)->inputs->size;
  return kTfLiteOk;
}

TfLiteStatus TfLiteOpaqueNodeOutputs(const TfLiteOpaqueNode* node,
                                     const int** outputs, int* num_outputs) {
  *outputs = Node(node)->outputs->data;
  *num_outputs = Node(node)->outputs->size;
  return kTfLiteOk;
}

// Unlike NodeTensor, `index` is a position in the graph's tensor table, not an entry of a node's
// list.
TfLiteOpaqueTensor* TfLiteOpaqueContextGetOpaqueTensor(
    const TfLiteOpaqueContext* context, int index) {
  const auto* classic = reinterpret_cast<const TfLiteContext*>(context);
  if (index < 0 || static_cast<size_t>(index) >= classic->tensors_size) {
    return nullptr;
  }
  return reinterpret_cast<TfLiteOpaqueTensor*>(&classic->tensors[index]);
}

TfLiteOpaqueDelegate* TfLiteOpaqueDelegateCreate(
    const TfLiteOpaqueDelegateBuilder* builder) {
  if (builder == nullptr) return nullptr;
  // The builder is copied so that the caller's struct may go out of scope once this returns.
  auto* own_builder = new (std::nothrow) TfLiteOpaqueDelegateBuilder(*builder);
  if (own_builder == nullptr) return nullptr;
  auto* delegate = new (std::nothrow) TfLiteOpaqueDelegate(TfLiteDelegateCreate());
  // If the delegate cannot be allocated, the builder copy is freed so that nothing is left behind.
  if (delegate == nullptr) {
    delete own_builder;
    return nullptr;
  }
  // TfLiteDelegateCreate starts with no flags; the builder's flags replace them here.
  delegate->flags = builder->flags;
  delegate->opaque_delegate_builder = own_builder;
  return delegate;
}

void TfLiteOpaqueDelegateDelete(TfLiteOpaqueDelegate* delegate) {
  if (delegate == nullptr) return;
  // The builder copy is freed first, because the delegate holds the only pointer to it.
  delete delegate->opaque_delegate_builder;
  delete delegate;
}

void* TfLiteOpaqueDelegateGetData(const TfLiteOpaqueDelegate* delegate) {
  if (delegate == nullptr) return nullptr;
  // Once a builder is attached, its data is returned and data_ is never consulted.
  if (delegate->opaque_delegate_builder != nullptr) {
    return delegate->opaque_delegate_builder->data;
  }
  return delegate->data_;
}

TfLiteStatus TfLiteOpaqueContextGetExecutionPlan(
    TfLiteOpaqueContext* context, TfLiteIntArray** execution_plan) {
  TfLiteContext* classic = Context(context);
  return classic->GetExecutionPlan(classic, execution_plan);
}

TfLiteStatus TfLiteOpaqueContextGetNodeAndRegistration(
    TfLiteOpaqueContext* context, int node_index, TfLiteOpaqueNode** node,
    TfLiteOperator** registration) {
  TfLiteContext* classic = Context(context);
  TfLiteNode* classic_node = nullptr;
  TfLiteRegistration* classic_registration = nullptr;
  // A failed lookup returns its status at once and leaves *node and *registration as they were.
  TF_LITE_ENSURE_STATUS(classic->GetNodeAndRegistration(
      classic, node_index, &classic_node, &classic_registration));
  // The graph gives every node an operator that describes it.
  if (classic_registration->registration_external == nullptr) {
    classic->ReportError(classic, "Node %d has no operator description.",
                         node_index);
    return kTfLiteError;
  }
  *node = reinterpret_cast<TfLiteOpaqueNode*>(classic_node);
  *registration = classic_registration->registration_external;
  return kTfLiteOk;
}

TfLiteStatus TfLiteOpaqueContextReplaceNodeSubsetsWithDelegateKernels(
    TfLiteOpaqueContext* context, TfLiteOperator* registration,
    const TfLiteIntArray* nodes_to_replace, TfLiteOpaqueDelegate* delegate) {
  TfLiteContext* classic = Context(context);
  if (registration == nullptr) {
    classic->ReportError(classic, "No delegate kernel given.");
    return kTfLiteError;
  }
  // Zero-initialised, so every function pointer and name left unset is null, and the kernel is
  // described only through registration_external. The struct is passed by value.
  TfLiteRegistration kernel = {};
  kernel.builtin_code = registration->builtin_code;
  kernel.version = registration->version;
  kernel.registration_external = registration;
  return classic->ReplaceNodeSubsetsWithDelegateKernels(
      classic, kernel, nodes_to_replace, delegate);
}

void TfLiteOpaqueContextReportError(TfLiteOpaqueContext* context,
                                    const char* format, ...) {
  // vsnprintf truncates any message longer than 1023 characters. The text is then passed on as a
  // "%s" argument, so any % signs it contains are not read as format directives a second time.
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  TfLiteContext* classic = Context(context);
  classic->ReportError(classic, "%s", message);
}

}  // extern "C"
