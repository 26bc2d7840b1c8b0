/*
 * Holds a graph of tensors and of nodes with their kernel registrations, and takes it through
 * building, checking, preparation, memory placement and execution. Every builder call clears
 * allocated_, and AllocateTensors then reapplies delegates when a resize requires it, checks that
 * each tensor is written once and before it is read, prepares each node not yet prepared, and
 * places tensors in a reusable and a persistent aligned arena; only after that may Invoke run the
 * plan. Kernels and delegates call back into the graph through the TfLiteContext set up in the
 * constructor, whose impl_ leads back to this Subgraph. A delegate replaces runs of claimed nodes
 * with kernel nodes appended after the originals, and RemoveAllDelegates truncates back to the
 * node count and plan recorded before the first delegate.
 */
#include "tflite/subgraph.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tflite/arena_planner.h"
#include "tflite/builtin_options.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/c/operator_internal.h"
#include "tflite/memory/large_block.h"
#include "tflite/util.h"

namespace tflite {
namespace {

// Tensor data is aligned for the widest vector loads of the kernels.
constexpr size_t kTensorAlignment = 64;
// Bytes after the last tensor of an arena that vectorised kernels may read
// (at least XNNPACK's 16), a multiple of the alignment.
constexpr size_t kArenaTailBytes = kTensorAlignment;

// Lets ResizeTensor hold the caller's new_size array, so that every return that does not install
// it frees it.
struct IntArrayDeleter {
  void operator()(TfLiteIntArray* array) const { TfLiteIntArrayFree(array); }
};
using OwnedIntArray = std::unique_ptr<TfLiteIntArray, IntArrayDeleter>;

// Returns null only when TfLiteIntArrayCreate fails; the copy is skipped for an empty vector.
TfLiteIntArray* ToIntArray(const std::vector<int>& values) {
  TfLiteIntArray* array = TfLiteIntArrayCreate(static_cast<int>(values.size()));
  if (array != nullptr && !values.empty()) {
    std::memcpy(array->data, values.data(), values.size() * sizeof(int));
  }
  return array;
}

// The per-tensor params hold just one scale and zero point, so only affine quantisation with
// exactly one of each fills them; for example three per-channel scales give {0, 0}.
TfLiteQuantizationParams SingleQuantization(const TfLiteQuantization& q) {
  if (q.type != kTfLiteAffineQuantization || q.params == nullptr) return {};
  const auto* affine = static_cast<const TfLiteAffineQuantization*>(q.params);
  if (affine->scale == nullptr || affine->scale->size != 1 ||
      affine->zero_point == nullptr || affine->zero_point->size != 1) {
    return {};
  }
  return {affine->scale->data[0], affine->zero_point->data[0]};
}

// The opaque interface sees the same context object under a different type; the address is
// unchanged.
TfLiteOpaqueContext* Opaque(TfLiteContext* context) {
  return reinterpret_cast<TfLiteOpaqueContext*>(context);
}

TfLiteOpaqueNode* Opaque(TfLiteNode* node) {
  return reinterpret_cast<TfLiteOpaqueNode*>(node);
}

// Sets the type, name, shape and quantisation of a released tensor; the
// tensor takes over `quantization`.
void SetDescription(TfLiteTensor* tensor, TfLiteType type, const char* name,
                    const std::vector<int>& dims,
                    const TfLiteQuantization& quantization) {
  tensor->type = type;
  // The name pointer is stored as given, not copied.
  tensor->name = name;
  tensor->dims = ToIntArray(dims);
  tensor->params = SingleQuantization(quantization);
  // The quantisation struct, and the params it points to, now belong to the tensor; ReleaseTensor
  // frees them later.
  tensor->quantization = quantization;
}

// An operator of the opaque interface that describes `registration` (its
// code, name and version) without callbacks.
std::unique_ptr<TfLiteOperator> Describe(const TfLiteRegistration& registration) {
  // A registration without a custom name gets an empty name, as builtins do.
  return std::make_unique<TfLiteOperator>(TfLiteOperator{
      static_cast<TfLiteBuiltinOperator>(registration.builtin_code),
      registration.custom_name != nullptr ? registration.custom_name : "",
      registration.version, nullptr, nullptr, nullptr, nullptr, nullptr});
}

// A kernel of the opaque interface: no classic callback, an operator with
// callbacks.
bool IsOpaqueKernel(const TfLiteRegistration& registration) {
  // A registration that has both classic callbacks and an operator counts as classic, and OpInit
  // and the other dispatchers below likewise try the classic callback first.
  return registration.init == nullptr && registration.free == nullptr &&
         registration.prepare == nullptr && registration.invoke == nullptr &&
         registration.registration_external != nullptr;
}

}  // namespace

void Subgraph::FreeDeleter::operator()(void* memory) const { std::free(memory); }

Subgraph::Subgraph(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter) {
  // Each static callback below casts impl_ back to this Subgraph to reach its state.
  context_.impl_ = this;
  context_.ResizeTensor = ResizeTensorCallback;
  context_.ReportError = ReportErrorCallback;
  context_.recommended_num_threads = -1;
  context_.GetExecutionPlan = GetExecutionPlanCallback;
  context_.GetNodeAndRegistration = GetNodeAndRegistrationCallback;
  context_.ReplaceNodeSubsetsWithDelegateKernels = ReplaceNodeSubsetsCallback;
}

Subgraph::~Subgraph() {
  // Each node's kernel data is released through its own registration before its arrays;
  // builtin_data goes to std::free, matching the FreeDeleter that took it over in
  // AddNodeWithParameters.
  for (auto& [node, registration] : nodes_and_registration_) {
    OpFree(registration, node.user_data);
    TfLiteIntArrayFree(node.inputs);
    TfLiteIntArrayFree(node.outputs);
    std::free(node.builtin_data);
  }
  for (TfLiteTensor& tensor : tensors_) ReleaseTensor(&tensor);
}

void Subgraph::ReleaseTensor(TfLiteTensor* tensor) {
  TfLiteIntArrayFree(tensor->dims);
  // dims_signature is held through a const pointer but owned by the tensor, hence the cast.
  TfLiteIntArrayFree(const_cast<TfLiteIntArray*>(tensor->dims_signature));
  TfLiteQuantizationFree(&tensor->quantization);
  *tensor = {};
}

// Kernels resize through the context; the call lands in ResizeTensor, which takes ownership of
// new_size.
TfLiteStatus Subgraph::ResizeTensorCallback(TfLiteContext* context,
                                            TfLiteTensor* tensor,
                                            TfLiteIntArray* new_size) {
  return static_cast<Subgraph*>(context->impl_)->ResizeTensor(tensor, new_size);
}

void Subgraph::ReportErrorCallback(TfLiteContext* context, const char* format,
                                   ...) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  va_list args;
  va_start(args, format);
  // The va_list is handed on, so the reporter formats the kernel's arguments.
  self->error_reporter_->Report(format, args);
  va_end(args);
}

void Subgraph::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_reporter_->Report(format, args);
  va_end(args);
}

// A negative count is refused before it could wrap into a huge size_t.
TfLiteStatus Subgraph::AddTensors(int count) {
  if (count < 0) {
    ReportError("AddTensors: negative tensor count %d.", count);
    return kTfLiteError;
  }
  const size_t first = tensors_.size();
  tensors_.resize(first + static_cast<size_t>(count));
  for (size_t i = first; i < tensors_.size(); ++i) {
    // Each new tensor starts with an empty shape, so later code can read dims without a null
    // check.
    tensors_[i].dims = TfLiteIntArrayCreate(0);
    if (tensors_[i].dims == nullptr) {
      ReportError("Out of memory while adding tensors.");
      return kTfLiteError;
    }
  }
  // The context pointer is refreshed because growing the vector may move its storage, leaving the
  // old tensors pointer dangling.
  context_.tensors = tensors_.data();
  context_.tensors_size = tensors_.size();
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetTensorParametersReadOnly(
    int index, TfLiteType type, const char* name, const std::vector<int>& dims,
    TfLiteQuantization quantization, const char* buffer, size_t bytes) {
  // tensor() gives null for an index out of range.
  TfLiteTensor* target = tensor(index);
  size_t required = 0;
  // The buffer must match the size exactly: float32 with dims {2, 3} needs 24 bytes, so a 20-byte
  // buffer is refused.
  if (target == nullptr ||
      !BytesRequired(type, dims.data(), static_cast<int>(dims.size()),
                     &required) ||
      required != bytes) {
    // On failure the quantisation passed in is freed here, because the tensor takes it over only
    // on success.
    TfLiteQuantizationFree(&quantization);
    if (target == nullptr) {
      ReportError("Tensor index %d is out of range.", index);
    } else {
      ReportError("Tensor %d has %zu bytes of constant data; its shape and "
                  "type need a different size.",
                  index, bytes);
    }
    return kTfLiteError;
  }
  // The old shape, signature and quantisation are freed before the new description replaces them.
  ReleaseTensor(target);
  SetDescription(target, type, name, dims, quantization);
  // The buffer is referenced, not copied, and the tensor is never placed in an arena.
  target->data.raw_const = buffer;
  target->allocation_type = kTfLiteMmapRo;
  target->bytes = bytes;
  // A changed tensor invalidates both placement and preparation, so the next AllocateTensors
  // redoes them.
  allocated_ = false;
  ForgetPreparations();
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetTensorParametersReadWrite(
    int index, TfLiteType type, const char* name, const std::vector<int>& dims,
    TfLiteQuantization quantization, bool is_variable,
    const std::vector<int>& dims_signature) {
  TfLiteTensor* target = tensor(index);
  size_t bytes = 0;
  if (target == nullptr ||
      !BytesRequired(type, dims.data(), static_cast<int>(dims.size()),
                     &bytes)) {
    TfLiteQuantizationFree(&quantization);
    if (target == nullptr) {
      ReportError("Tensor index %d is out of range.", index);
    } else {
      ReportError("Tensor %d: type %s with this shape has no valid size.",
                  index, TfLiteTypeGetName(type));
    }
    return kTfLiteError;
  }
  ReleaseTensor(target);
  SetDescription(target, type, name, dims, quantization);
  // Variables go to the persistent arena, which ResetVariableTensors fills after each placement;
  // other tensors share the reusable arena.
  target->allocation_type =
      is_variable ? kTfLiteArenaRwPersistent : kTfLiteArenaRw;
  target->bytes = bytes;
  target->is_variable = is_variable;
  // An empty signature is stored as null.
  target->dims_signature =
      dims_signature.empty() ? nullptr : ToIntArray(dims_signature);
  allocated_ = false;
  ForgetPreparations();
  return kTfLiteOk;
}

bool Subgraph::ValidIndices(const std::vector<int>& indices,
                            bool allow_optional) const {
  for (const int index : indices) {
    // kTfLiteOptionalTensor marks an optional input left out; outputs may not use it.
    if (allow_optional && index == kTfLiteOptionalTensor) continue;
    if (index < 0 || static_cast<size_t>(index) >= tensors_.size()) {
      return false;
    }
  }
  return true;
}

TfLiteStatus Subgraph::AddNodeWithParameters(
    const std::vector<int>& inputs, const std::vector<int>& outputs,
    const char* init_data, size_t init_data_size, void* builtin_data,
    const TfLiteRegistration* registration, int* node_index) {
  // Ownership of builtin_data is taken first, so each error return before the node takes it frees
  // it.
  std::unique_ptr<void, FreeDeleter> owned_builtin_data(builtin_data);
  if (registration == nullptr) {
    ReportError("AddNodeWithParameters: no registration given.");
    return kTfLiteError;
  }
  const int index = static_cast<int>(nodes_and_registration_.size());
  if (!ValidIndices(inputs, /*allow_optional=*/true) ||
      !ValidIndices(outputs, /*allow_optional=*/false)) {
    ReportError("Node %d refers to a tensor that does not exist.", index);
    return kTfLiteError;
  }
  // custom_initial_data_size is an int, so larger option buffers are refused rather than
  // truncated.
  if (init_data_size > static_cast<size_t>(INT_MAX)) {
    ReportError("Node %d has too many bytes of options.", index);
    return kTfLiteError;
  }
  TfLiteNode node = {};
  node.inputs = ToIntArray(inputs);
  node.outputs = ToIntArray(outputs);
  if (node.inputs == nullptr || node.outputs == nullptr) {
    TfLiteIntArrayFree(node.inputs);
    TfLiteIntArrayFree(node.outputs);
    ReportError("Out of memory while adding node %d.", index);
    return kTfLiteError;
  }
  node.builtin_data = owned_builtin_data.release();
  // The option bytes are referenced, not copied.
  node.custom_initial_data = init_data;
  node.custom_initial_data_size = static_cast<int>(init_data_size);
  std::unique_ptr<TfLiteOperator> description;
  // The registration is copied into the node; when it brings no operator of the opaque interface,
  // a described one is made and kept alive in node_operators_.
  TfLiteRegistration stored = *registration;
  if (stored.registration_external == nullptr) {
    description = Describe(stored);
    stored.registration_external = description.get();
  }
  nodes_and_registration_.emplace_back(node, stored);
  // node_operators_ gets one entry per node, null when the registration had its own operator, so
  // it stays index-parallel with nodes_and_registration_; RemoveAllDelegates truncates both to the
  // same count.
  node_operators_.push_back(std::move(description));
  // Nodes run in the order they are added until a delegate rewrites the plan.
  execution_plan_.push_back(index);

  // Builtins get their parsed options, custom operators their option bytes.
  auto& [stored_node, stored_registration] = nodes_and_registration_.back();
  // Init runs on the stored copy; builtins receive their parsed options struct with length 0,
  // custom operators their raw option bytes and size.
  if (stored_node.builtin_data != nullptr) {
    stored_node.user_data = OpInit(
        stored_registration,
        static_cast<const char*>(stored_node.builtin_data), 0);
  } else {
    stored_node.user_data =
        OpInit(stored_registration, init_data, init_data_size);
  }
  allocated_ = false;
  ForgetPreparations();
  if (node_index != nullptr) *node_index = index;
  return kTfLiteOk;
}

// The list is taken by value and moved in only after validation, so a rejected list leaves the
// previous one in place.
TfLiteStatus Subgraph::SetTensorList(std::vector<int> indices, const char* what,
                                     std::vector<int>* list) {
  if (!ValidIndices(indices, /*allow_optional=*/false)) {
    ReportError("The graph's %s refer to a tensor that does not exist.", what);
    return kTfLiteError;
  }
  *list = std::move(indices);
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetInputs(std::vector<int> inputs) {
  return SetTensorList(std::move(inputs), "inputs", &inputs_);
}

TfLiteStatus Subgraph::SetOutputs(std::vector<int> outputs) {
  return SetTensorList(std::move(outputs), "outputs", &outputs_);
}

TfLiteStatus Subgraph::SetVariables(std::vector<int> variables) {
  return SetTensorList(std::move(variables), "variables", &variables_);
}

TfLiteTensor* Subgraph::tensor(int tensor_index) {
  if (tensor_index < 0 || static_cast<size_t>(tensor_index) >= tensors_.size()) {
    return nullptr;
  }
  return &tensors_[tensor_index];
}

const TfLiteTensor* Subgraph::tensor(int tensor_index) const {
  return const_cast<Subgraph*>(this)->tensor(tensor_index);
}

const std::pair<TfLiteNode, TfLiteRegistration>*
Subgraph::node_and_registration(int node_index) const {
  if (node_index < 0 ||
      static_cast<size_t>(node_index) >= nodes_and_registration_.size()) {
    return nullptr;
  }
  return &nodes_and_registration_[node_index];
}

// node_index is not range-checked here, so callers pass indices of stored nodes. A delegate kernel
// with a name reports that name; a custom node without one reads "unnamed custom operator".
std::string Subgraph::NodeName(int node_index) const {
  const TfLiteRegistration& registration =
      nodes_and_registration_[node_index].second;
  if (registration.builtin_code == kTfLiteBuiltinDelegate &&
      registration.custom_name != nullptr) {
    return registration.custom_name;
  }
  if (registration.builtin_code == kTfLiteBuiltinCustom) {
    return registration.custom_name != nullptr ? registration.custom_name
                                               : "unnamed custom operator";
  }
  const char* name = BuiltinOperatorName(registration.builtin_code);
  // An empty name from BuiltinOperatorName means the code is not one it knows.
  return name[0] != '\0' ? name : "unknown builtin operator";
}

void* Subgraph::OpInit(const TfLiteRegistration& registration,
                       const char* buffer, size_t length) {
  // Classic callbacks win over the operator's; with neither, the node's user data is null.
  if (registration.init != nullptr) {
    return registration.init(&context_, buffer, length);
  }
  const TfLiteOperator* op = registration.registration_external;
  if (op != nullptr && op->init != nullptr) {
    return op->init(Opaque(&context_), buffer, length);
  }
  return nullptr;
}

void Subgraph::OpFree(const TfLiteRegistration& registration, void* data) {
  if (registration.free != nullptr) {
    registration.free(&context_, data);
    return;
  }
  const TfLiteOperator* op = registration.registration_external;
  if (op != nullptr && op->free != nullptr) op->free(Opaque(&context_), data);
}

TfLiteStatus Subgraph::OpPrepare(const TfLiteRegistration& registration,
                                 TfLiteNode* node) {
  if (registration.prepare != nullptr) {
    return registration.prepare(&context_, node);
  }
  const TfLiteOperator* op = registration.registration_external;
  if (op != nullptr && op->prepare != nullptr) {
    return op->prepare(Opaque(&context_), Opaque(node));
  }
  // A kernel without a prepare step needs none, so this counts as success.
  return kTfLiteOk;
}

TfLiteStatus Subgraph::OpInvoke(const TfLiteRegistration& registration,
                                TfLiteNode* node, int node_index) {
  if (registration.invoke != nullptr) {
    return registration.invoke(&context_, node);
  }
  const TfLiteOperator* op = registration.registration_external;
  if (op != nullptr && op->invoke != nullptr) {
    return op->invoke(Opaque(&context_), Opaque(node));
  }
  // Unlike a missing prepare, a missing invoke is an error, since the node would produce nothing.
  ReportError("Node number %d (%s) cannot run: its operator has no kernel.",
              node_index, NodeName(node_index).c_str());
  return kTfLiteError;
}

TfLiteStatus Subgraph::ResizeTensor(TfLiteTensor* tensor,
                                    TfLiteIntArray* new_size) {
  // Held from the start so new_size is freed on every return except success, where it becomes the
  // tensor's dims.
  OwnedIntArray owned(new_size);
  if (new_size == nullptr) {
    ReportError("ResizeTensor: no shape given.");
    return kTfLiteError;
  }
  // The pointer must lie inside tensors_; the tensor's index comes from its offset.
  if (tensor < tensors_.data() || tensor >= tensors_.data() + tensors_.size()) {
    ReportError("ResizeTensor: the tensor does not belong to this graph.");
    return kTfLiteError;
  }
  const int index = static_cast<int>(tensor - tensors_.data());
  // An unchanged shape succeeds early, even for a constant tensor or while the graph runs.
  if (TfLiteIntArrayEqual(tensor->dims, new_size)) return kTfLiteOk;
  if (tensor->allocation_type == kTfLiteMmapRo) {
    ReportError("Tensor %d holds constant data; its shape cannot change.",
                index);
    return kTfLiteError;
  }
  if (invoking_) {
    ReportError("Tensor %d cannot change its shape while the graph runs.",
                index);
    return kTfLiteError;
  }
  size_t bytes = 0;
  if (!BytesRequired(tensor->type, new_size->data, new_size->size, &bytes)) {
    ReportError("Tensor %d cannot take the requested shape: a dimension is "
                "negative or the size overflows.",
                index);
    return kTfLiteError;
  }
  // A single tensor may not exceed the limit; PlaceTensors checks each arena total against it
  // again.
  if (bytes > max_arena_bytes_) {
    ReportError("Tensor %d would take %zu bytes, more than the %zu bytes "
                "the interpreter allows.",
                index, bytes, max_arena_bytes_);
    return kTfLiteError;
  }
  TfLiteIntArrayFree(tensor->dims);
  tensor->dims = owned.release();
  tensor->bytes = bytes;
  // The old placement no longer fits, so the tensor has no data until the next AllocateTensors;
  // only allocated_ is cleared here, while ResizeInputTensor also forgets preparations when a
  // graph input changes.
  tensor->data.raw = nullptr;
  allocated_ = false;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::ResizeInputTensor(int tensor_index,
                                         const std::vector<int>& dims) {
  TfLiteTensor* target = tensor(tensor_index);
  if (target == nullptr) {
    ReportError("ResizeInputTensor: tensor index %d is out of range.",
                tensor_index);
    return kTfLiteError;
  }
  const auto is_listed = [tensor_index](const std::vector<int>& list) {
    return std::find(list.begin(), list.end(), tensor_index) != list.end();
  };
  // Only graph inputs and variables may be resized from outside.
  if (!is_listed(inputs_) && !is_listed(variables_)) {
    ReportError("ResizeInputTensor: tensor %d is neither an input nor a "
                "variable of the graph.",
                tensor_index);
    return kTfLiteError;
  }
  if (dims.size() > static_cast<size_t>(INT_MAX)) {
    ReportError("ResizeInputTensor: too many dimensions.");
    return kTfLiteError;
  }
  // An allocated tensor that already has this shape is left alone without building a new array.
  if (target->data.raw != nullptr &&
      TfLiteIntArrayEqualsArray(target->dims, static_cast<int>(dims.size()),
                                dims.data())) {
    return kTfLiteOk;
  }
  TfLiteIntArray* new_size = ToIntArray(dims);
  if (new_size == nullptr) {
    ReportError("Out of memory while resizing tensor %d.", tensor_index);
    return kTfLiteError;
  }
  // Computed before ResizeTensor, which takes ownership of new_size.
  const bool changed = !TfLiteIntArrayEqual(target->dims, new_size);
  TF_LITE_ENSURE_STATUS(ResizeTensor(target, new_size));
  if (changed) {
    ForgetPreparations();
    for (const TfLiteDelegate* delegate : delegates_) {
      // A delegate without the dynamic-tensors flag is marked for reapplying to the new shapes;
      // AllocateTensors does that through RedoDelegates.
      if ((delegate->flags & kTfLiteDelegateFlagsAllowDynamicTensors) == 0) {
        delegates_need_redo_ = true;
      }
    }
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::CheckGraph() {
  // Each node's preparation sees the final shapes of its inputs only when
  // every tensor has at most one writer and that writer runs before all its
  // readers; a graph that breaks this would let a later preparation change
  // a shape that an earlier node has already checked.
  std::vector<int> writer(tensors_.size(), -1);
  // writer records the plan step, not the node index, that writes each tensor; -1 means no node of
  // the plan.
  for (size_t step = 0; step < execution_plan_.size(); ++step) {
    const int node_index = execution_plan_[step];
    const TfLiteIntArray* outputs =
        nodes_and_registration_[node_index].first.outputs;
    for (int i = 0; i < outputs->size; ++i) {
      const int index = outputs->data[i];
      const TfLiteTensor& output = tensors_[index];
      // Constant tensors share the model's buffer and cannot be written.
      if (output.allocation_type != kTfLiteArenaRw &&
          output.allocation_type != kTfLiteArenaRwPersistent) {
        ReportError("Node number %d (%s) writes to tensor %d, which holds "
                    "constant data.",
                    node_index, NodeName(node_index).c_str(), index);
        return kTfLiteError;
      }
      if (writer[index] != -1) {
        ReportError("Tensor %d is written by more than one node.", index);
        return kTfLiteError;
      }
      writer[index] = static_cast<int>(step);
    }
  }
  // Data that no node writes must come from somewhere: the caller (graph
  // inputs), the model (constants) or the variable state; anything else
  // would be read from whatever the arena held.
  std::vector<bool> has_data(tensors_.size(), false);
  // Constants and variables have data before any node runs.
  for (size_t i = 0; i < tensors_.size(); ++i) {
    has_data[i] = tensors_[i].allocation_type == kTfLiteMmapRo ||
                  tensors_[i].allocation_type == kTfLiteArenaRwPersistent;
  }
  for (const int index : inputs_) has_data[index] = true;
  for (const int index : variables_) has_data[index] = true;
  for (size_t step = 0; step < execution_plan_.size(); ++step) {
    const int node_index = execution_plan_[step];
    const TfLiteIntArray* inputs =
        nodes_and_registration_[node_index].first.inputs;
    for (int i = 0; i < inputs->size; ++i) {
      const int index = inputs->data[i];
      // A negative index is an optional input left out.
      if (index < 0) continue;
      // A node at step 2 reading a tensor written at step 2 or 4 fails; one written at step 1
      // passes.
      if (writer[index] >= static_cast<int>(step)) {
        ReportError("Node number %d (%s) reads tensor %d, which is written "
                    "by itself or a later node.",
                    node_index, NodeName(node_index).c_str(), index);
        return kTfLiteError;
      }
      if (writer[index] < 0 && !has_data[index]) {
        ReportError("Node number %d (%s) reads tensor %d, which no node "
                    "writes and which is neither a graph input, a variable "
                    "nor constant.",
                    node_index, NodeName(node_index).c_str(), index);
        return kTfLiteError;
      }
    }
  }
  // A graph output must also be produced by a node or hold data of its own.
  for (const int index : outputs_) {
    if (writer[index] < 0 && !has_data[index]) {
      ReportError("Graph output tensor %d is written by no node and is "
                  "neither a graph input, a variable nor constant.",
                  index);
      return kTfLiteError;
    }
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::PrepareNodes() {
  // Resizing keeps existing flags and adds cleared ones for new nodes, so nodes already prepared
  // are skipped.
  prepared_.resize(nodes_and_registration_.size(), 0);
  for (const int node_index : execution_plan_) {
    if (prepared_[node_index] != 0) continue;
    auto& [node, registration] = nodes_and_registration_[node_index];
    if (OpPrepare(registration, &node) != kTfLiteOk) {
      ReportError("Node number %d (%s) failed to prepare.", node_index,
                  NodeName(node_index).c_str());
      return kTfLiteError;
    }
    // A failure leaves this flag clear, so the next AllocateTensors retries from this node on.
    prepared_[node_index] = 1;
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::PlaceTensors() {
  const int steps = static_cast<int>(execution_plan_.size());
  const size_t count = tensors_.size();
  // first and last hold the first and last plan step that touches each tensor; INT_MAX and -1 mean
  // no step does.
  std::vector<int> first(count, INT_MAX);
  std::vector<int> last(count, -1);
  std::vector<bool> produced(count, false);
  const auto use = [&](int index, int step) {
    if (index < 0) return;
    first[index] = std::min(first[index], step);
    last[index] = std::max(last[index], step);
  };
  for (int step = 0; step < steps; ++step) {
    const TfLiteNode& node =
        nodes_and_registration_[execution_plan_[step]].first;
    for (int i = 0; i < node.inputs->size; ++i) use(node.inputs->data[i], step);
    for (int i = 0; i < node.outputs->size; ++i) {
      use(node.outputs->data[i], step);
      produced[node.outputs->data[i]] = true;
    }
  }
  // Graph outputs stay live past the last step, so the caller can read them after Invoke.
  for (const int index : outputs_) last[index] = steps;
  // The graph's inputs keep their data through the whole run, so that a
  // second Invoke, or a run repeated on the CPU after a delegate failed,
  // reads the same inputs.
  for (const int index : inputs_) {
    first[index] = 0;
    last[index] = steps;
  }
  // Tensors that only nodes replaced by a delegate kernel read or write
  // live in the delegate's own memory: no node of the plan touches them,
  // so they get no room and no data. Removing the delegates brings their
  // nodes back into the plan, and the next placement gives them room again.
  std::vector<bool> delegate_internal(count, false);
  // All stored nodes are walked, including those a delegate took out of the plan; a tensor such
  // nodes reference that no plan step, graph input or output touches still has last < 0.
  for (size_t node_index = 0; node_index < nodes_and_registration_.size();
       ++node_index) {
    const TfLiteNode& node = nodes_and_registration_[node_index].first;
    for (const TfLiteIntArray* list : {node.inputs, node.outputs}) {
      for (int i = 0; i < list->size; ++i) {
        const int index = list->data[i];
        if (index >= 0 && last[index] < 0) delegate_internal[index] = true;
      }
    }
  }

  std::vector<ArenaRequest> requests;
  std::vector<int> arena_tensors;
  std::vector<ArenaRequest> persistent_requests;
  std::vector<int> persistent_tensors;
  std::vector<int> unplaced_tensors;
  for (size_t i = 0; i < count; ++i) {
    const TfLiteTensor& t = tensors_[i];
    // Delegate-internal tensors get no room in the arena.
    if (t.allocation_type == kTfLiteArenaRw && delegate_internal[i]) {
      unplaced_tensors.push_back(static_cast<int>(i));
    } else if (t.allocation_type == kTfLiteArenaRw) {
      // Tensors that no node writes (graph inputs) hold their data from the
      // start; tensors that no node uses at all and that are no output stay
      // for the whole run, so that their data is never overwritten.
      const int from = produced[i] ? first[i] : 0;
      const int to = last[i] < 0 ? steps : last[i];
      requests.push_back({t.bytes, from, to});
      arena_tensors.push_back(static_cast<int>(i));
    } else if (t.allocation_type == kTfLiteArenaRwPersistent) {
      // Persistent tensors all ask for step 0 to 0.
      persistent_requests.push_back({t.bytes, 0, 0});
      persistent_tensors.push_back(static_cast<int>(i));
    }
  }
  // Persistent tensors all live at step 0, so none share bytes.
  std::vector<size_t> offsets, persistent_offsets;
  size_t total = 0, persistent_total = 0;
  // Both plans must succeed before anything changes, so a failure leaves the current arenas and
  // data pointers in place.
  if (!PlanArena(requests, kTensorAlignment, &offsets, &total) ||
      !PlanArena(persistent_requests, kTensorAlignment, &persistent_offsets,
                 &persistent_total)) {
    ReportError("The tensors of the graph are too large to place in memory.");
    return kTfLiteError;
  }
  // Each arena is bounded by max_arena_bytes_ on its own.
  if (total > max_arena_bytes_ || persistent_total > max_arena_bytes_) {
    ReportError("The tensors of the graph need %zu bytes, more than the %zu "
                "bytes the interpreter allows.",
                std::max(total, persistent_total), max_arena_bytes_);
    return kTfLiteError;
  }
  // Both blocks are allocated before either replaces the old ones, so that a
  // failure leaves no tensor pointing at freed memory.
  const auto allocate = [this](size_t bytes) {
    // Never empty, so that every tensor has a valid data pointer. The tail
    // lets vectorised kernels (those of the XNNPACK delegate among them)
    // read a few bytes past the last tensor, as they may.
    std::unique_ptr<uint8_t, LargeBlockDeleter> block;
    size_t size = 0;
    // The size is bytes + 63 + 64 rounded down to a multiple of 64: 100 bytes give 227, then 192,
    // which covers 100 rounded up to 128 plus a 64-byte tail; 0 bytes still give 64.
    if (__builtin_add_overflow(bytes, kTensorAlignment - 1 + kArenaTailBytes,
                               &size)) {
      ReportError("The tensors of the graph are too large to place in memory.");
      return block;
    }
    size &= ~(kTensorAlignment - 1);
    // Kernels write the tensors through on their first run.
    block.reset(
        static_cast<uint8_t*>(AllocateLargeBlock(kTensorAlignment, size)));
    if (block == nullptr) {
      ReportError("Could not allocate %zu bytes for the tensors.", size);
    }
    return block;
  };
  // The second block is allocated only after the first succeeds; if it fails, the new first block
  // is freed and the current arenas stay in use.
  auto arena = allocate(total);
  if (arena == nullptr) return kTfLiteError;
  auto persistent_arena = allocate(persistent_total);
  if (persistent_arena == nullptr) return kTfLiteError;
  // Replacing the blocks frees the old ones; the loops below repoint every placed tensor before
  // anything reads them.
  arena_ = std::move(arena);
  persistent_arena_ = std::move(persistent_arena);
  arena_bytes_ = total;
  persistent_arena_bytes_ = persistent_total;
  // Delegate-internal tensors get null data rather than a pointer into the freed arena.
  for (const int index : unplaced_tensors) tensors_[index].data.raw = nullptr;
  for (size_t i = 0; i < arena_tensors.size(); ++i) {
    tensors_[arena_tensors[i]].data.raw =
        reinterpret_cast<char*>(arena_.get() + offsets[i]);
  }
  for (size_t i = 0; i < persistent_tensors.size(); ++i) {
    tensors_[persistent_tensors[i]].data.raw =
        reinterpret_cast<char*>(persistent_arena_.get() + persistent_offsets[i]);
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::AllocateTensors() {
  // Every change that can move or resize tensors clears allocated_, so a repeated call costs
  // nothing.
  if (allocated_) return kTfLiteOk;
  // Delegates come first so the plan is final, then the check of that plan, then preparation,
  // which may resize outputs, then placement with the resulting sizes.
  if (delegates_need_redo_) TF_LITE_ENSURE_STATUS(RedoDelegates());
  TF_LITE_ENSURE_STATUS(CheckGraph());
  TF_LITE_ENSURE_STATUS(PrepareNodes());
  TF_LITE_ENSURE_STATUS(PlaceTensors());
  allocated_ = true;
  // The new persistent arena holds no earlier values, so variables are reset after each placement.
  return ResetVariableTensors();
}

TfLiteStatus Subgraph::Invoke() {
  if (!allocated_) {
    ReportError("Invoke called on model that is not ready.");
    return kTfLiteError;
  }
  // While set, ResizeTensor refuses any shape change.
  invoking_ = true;
  TfLiteStatus status = kTfLiteOk;
  for (const int node_index : execution_plan_) {
    // Cancellation is checked before each node, so a node already running is not interrupted.
    if (check_cancelled_func_ != nullptr &&
        check_cancelled_func_(cancellation_data_)) {
      ReportError("Client requested cancel during Invoke()");
      status = kTfLiteError;
      break;
    }
    auto& [node, registration] = nodes_and_registration_[node_index];
    if (OpInvoke(registration, &node, node_index) != kTfLiteOk) {
      ReportError("Node number %d (%s) failed to invoke.", node_index,
                  NodeName(node_index).c_str());
      status = kTfLiteError;
      break;
    }
  }
  // The loop only breaks, so this runs on every path out of it.
  invoking_ = false;
  return status;
}

TfLiteStatus Subgraph::ResetVariableTensors() {
  for (TfLiteTensor& t : tensors_) {
    if (t.allocation_type != kTfLiteArenaRwPersistent || t.data.raw == nullptr) {
      continue;
    }
    int value = 0;
    // Quantised 8-bit variables start at their zero point so they read as real 0, while other
    // types are filled with zero bytes; memset writes the value's low byte, so int8 zero point -5
    // fills each byte with 0xFB, which reads back as -5.
    if (t.type == kTfLiteInt8 || t.type == kTfLiteUInt8) {
      value = t.params.zero_point;
    }
    std::memset(t.data.raw, value, t.bytes);
  }
  return kTfLiteOk;
}

void Subgraph::SetCancellationFunction(void* data,
                                       bool (*check_cancelled_func)(void*)) {
  cancellation_data_ = data;
  check_cancelled_func_ = check_cancelled_func;
}

bool Subgraph::IsCancelled() const {
  return check_cancelled_func_ != nullptr &&
         check_cancelled_func_(cancellation_data_);
}

void Subgraph::SetNumThreads(int num_threads) {
  // A different thread count or precision may change what kernels decided while preparing, so
  // preparation is redone.
  if (context_.recommended_num_threads != num_threads) ForgetPreparations();
  context_.recommended_num_threads = num_threads;
}

void Subgraph::SetAllowFp16PrecisionForFp32(bool allow) {
  if (context_.allow_fp32_relax_to_fp16 != allow) ForgetPreparations();
  context_.allow_fp32_relax_to_fp16 = allow;
}

// ---- Delegates ----

TfLiteStatus Subgraph::GetExecutionPlanCallback(TfLiteContext* context,
                                                TfLiteIntArray** plan) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  if (plan == nullptr) return kTfLiteError;
  // The array stays owned by plan_array_ and remains valid until the next call replaces it.
  self->plan_array_.reset(ToIntArray(self->execution_plan_));
  if (self->plan_array_ == nullptr) {
    self->ReportError("Out of memory while handing out the execution plan.");
    return kTfLiteError;
  }
  *plan = self->plan_array_.get();
  return kTfLiteOk;
}

TfLiteStatus Subgraph::GetNodeAndRegistrationCallback(
    TfLiteContext* context, int node_index, TfLiteNode** node,
    TfLiteRegistration** registration) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  if (node_index < 0 ||
      static_cast<size_t>(node_index) >= self->nodes_and_registration_.size()) {
    self->ReportError("GetNodeAndRegistration: node index %d is out of range.",
                      node_index);
    return kTfLiteError;
  }
  // The range check comes first so a bad index is reported even when the out pointers are null.
  if (node == nullptr || registration == nullptr) return kTfLiteError;
  auto& [stored_node, stored_registration] =
      self->nodes_and_registration_[node_index];
  *node = &stored_node;
  *registration = &stored_registration;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::ReplaceNodeSubsetsCallback(
    TfLiteContext* context, TfLiteRegistration registration,
    const TfLiteIntArray* nodes_to_replace, TfLiteDelegate* delegate) {
  return static_cast<Subgraph*>(context->impl_)
      ->ReplaceNodeSubsetsWithDelegateKernels(registration, nodes_to_replace,
                                              delegate);
}

std::vector<std::pair<bool, std::vector<int>>> Subgraph::PartitionPlan(
    const std::vector<bool>& claimed) const {
  // A tensor is ready once the node that computes it has been placed; those
  // that no node of the plan computes are ready from the start. Each round
  // takes, in plan order and as long as any qualifies, every node of one
  // kind whose inputs are ready; then the kind alternates. The plan is in an
  // order in which it can run, so its first remaining node is always ready
  // and every second round makes progress.
  std::vector<bool> ready(tensors_.size(), true);
  // Tensors computed by a plan node start not ready.
  for (const int node_index : execution_plan_) {
    const TfLiteIntArray* outputs =
        nodes_and_registration_[node_index].first.outputs;
    for (int i = 0; i < outputs->size; ++i) ready[outputs->data[i]] = false;
  }
  const auto inputs_ready = [&](int node_index) {
    const TfLiteIntArray* inputs =
        nodes_and_registration_[node_index].first.inputs;
    for (int i = 0; i < inputs->size; ++i) {
      const int index = inputs->data[i];
      if (index >= 0 && !ready[index]) return false;
    }
    return true;
  };

  std::vector<std::pair<bool, std::vector<int>>> partitions;
  std::vector<int> remaining = execution_plan_;
  bool kind = !remaining.empty() && claimed[remaining.front()];
  // Example: plan 0, 1, 2, 3 in a chain with only nodes 1 and 2 claimed gives [0] unclaimed, [1,
  // 2] claimed, then [3] unclaimed.
  while (!remaining.empty()) {
    std::vector<int> nodes;
    // Passes repeat until one adds nothing, so a node whose input was produced later in the same
    // pass is picked up on the next one.
    for (bool progress = true; progress;) {
      progress = false;
      for (auto it = remaining.begin(); it != remaining.end();) {
        if (claimed[*it] != kind || !inputs_ready(*it)) {
          ++it;
          continue;
        }
        const TfLiteIntArray* outputs =
            nodes_and_registration_[*it].first.outputs;
        for (int i = 0; i < outputs->size; ++i) ready[outputs->data[i]] = true;
        nodes.push_back(*it);
        it = remaining.erase(it);
        progress = true;
      }
    }
    // A round that found nothing is dropped, and the kind still alternates.
    if (!nodes.empty()) partitions.emplace_back(kind, std::move(nodes));
    kind = !kind;
  }
  return partitions;
}

TfLiteStatus Subgraph::ReplaceNodeSubsetsWithDelegateKernels(
    const TfLiteRegistration& registration,
    const TfLiteIntArray* nodes_to_replace, TfLiteDelegate* delegate) {
  // Accepted only within ApplyDelegate's call to the delegate's Prepare, after room for new nodes
  // has been reserved.
  if (!delegate_preparing_) {
    ReportError("ReplaceNodeSubsetsWithDelegateKernels may only be called "
                "while a delegate prepares.");
    return kTfLiteError;
  }
  if (delegate == nullptr || nodes_to_replace == nullptr) {
    ReportError("ReplaceNodeSubsetsWithDelegateKernels: no %s given.",
                delegate == nullptr ? "delegate" : "node list");
    return kTfLiteError;
  }
  const size_t node_count = nodes_and_registration_.size();
  std::vector<bool> in_plan(node_count, false);
  for (const int node_index : execution_plan_) in_plan[node_index] = true;
  std::vector<bool> claimed(node_count, false);
  for (int i = 0; i < nodes_to_replace->size; ++i) {
    const int node_index = nodes_to_replace->data[i];
    // Each claimed node must be in the current plan, claimed once, and not already a delegate
    // kernel.
    if (node_index < 0 || static_cast<size_t>(node_index) >= node_count ||
        !in_plan[node_index]) {
      ReportError("A delegate claimed node %d, which is not in the execution "
                  "plan.",
                  node_index);
      return kTfLiteError;
    }
    if (claimed[node_index]) {
      ReportError("A delegate claimed node %d twice.", node_index);
      return kTfLiteError;
    }
    if (nodes_and_registration_[node_index].first.delegate != nullptr) {
      ReportError("A delegate claimed node %d, which already runs a "
                  "delegate's kernel.",
                  node_index);
      return kTfLiteError;
    }
    claimed[node_index] = true;
  }
  // An empty claim leaves the plan as it is.
  if (nodes_to_replace->size == 0) return kTfLiteOk;

  const auto partitions = PartitionPlan(claimed);
  // Which partition runs each node and computes each tensor, to find the
  // tensors that cross partitions.
  std::vector<int> partition_of(node_count, -1);
  // producer holds the plan node that computes each tensor, -1 for tensors no plan node writes.
  std::vector<int> producer(tensors_.size(), -1);
  for (size_t p = 0; p < partitions.size(); ++p) {
    for (const int node_index : partitions[p].second) {
      partition_of[node_index] = static_cast<int>(p);
      const TfLiteIntArray* outputs =
          nodes_and_registration_[node_index].first.outputs;
      for (int i = 0; i < outputs->size; ++i) {
        producer[outputs->data[i]] = node_index;
      }
    }
  }
  // The tensors each partition hands out: variables, graph outputs, those
  // that another partition reads, and those that nothing reads at all (a
  // delegate must still have somewhere to write them).
  std::vector<std::vector<bool>> leaves(
      partitions.size(), std::vector<bool>(tensors_.size(), false));
  std::vector<bool> read(tensors_.size(), false);
  for (const int node_index : execution_plan_) {
    const TfLiteIntArray* inputs =
        nodes_and_registration_[node_index].first.inputs;
    for (int i = 0; i < inputs->size; ++i) {
      const int index = inputs->data[i];
      if (index < 0) continue;
      read[index] = true;
      if (producer[index] < 0) continue;
      const int from = partition_of[producer[index]];
      // A tensor read by a node of another partition must leave the partition that produces it.
      if (from != partition_of[node_index]) leaves[from][index] = true;
    }
  }
  for (const int index : outputs_) read[index] = true;
  for (size_t t = 0; t < tensors_.size(); ++t) {
    // Variables and tensors that neither a node nor the caller reads are also handed out by the
    // partition that produces them.
    if (producer[t] >= 0 && (tensors_[t].is_variable || !read[t])) {
      leaves[partition_of[producer[t]]][t] = true;
    }
  }
  for (const int index : outputs_) {
    if (producer[index] >= 0) leaves[partition_of[producer[index]]][index] = true;
  }

  std::vector<int> new_plan;
  for (size_t p = 0; p < partitions.size(); ++p) {
    const auto& [is_claimed, nodes] = partitions[p];
    if (!is_claimed) {
      new_plan.insert(new_plan.end(), nodes.begin(), nodes.end());
      continue;
    }
    auto partition = std::make_unique<DelegatePartition>();
    partition->nodes = nodes;
    std::vector<bool> listed(tensors_.size(), false);
    for (const int node_index : nodes) {
      const TfLiteNode& node = nodes_and_registration_[node_index].first;
      for (int i = 0; i < node.inputs->size; ++i) {
        const int index = node.inputs->data[i];
        // A partition's inputs are the tensors its nodes read that no node of the same partition
        // computes, each listed once in the order first read.
        if (index < 0 || listed[index] ||
            (producer[index] >= 0 &&
             partition_of[producer[index]] == static_cast<int>(p))) {
          continue;
        }
        listed[index] = true;
        partition->inputs.push_back(index);
      }
      for (int i = 0; i < node.outputs->size; ++i) {
        const int index = node.outputs->data[i];
        // Only tensors marked as leaving this partition become kernel outputs; the rest stay
        // inside the delegate.
        if (leaves[p][index]) partition->outputs.push_back(index);
      }
    }
    int kernel_node = -1;
    // The kernel node is appended after all existing nodes, and the original nodes stay stored but
    // leave the plan.
    TF_LITE_ENSURE_STATUS(AddDelegateKernel(registration, delegate,
                                            std::move(partition),
                                            &kernel_node));
    new_plan.push_back(kernel_node);
  }
  // Unclaimed nodes keep their plan order, and each claimed partition is replaced at its place by
  // one kernel node.
  execution_plan_ = std::move(new_plan);
  allocated_ = false;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::AddDelegateKernel(
    const TfLiteRegistration& registration, TfLiteDelegate* delegate,
    std::unique_ptr<DelegatePartition> partition, int* node_index) {
  // The arrays live in the partition, which partitions_ keeps, so the params that point at them
  // stay valid for the kernel's lifetime.
  partition->nodes_array.reset(ToIntArray(partition->nodes));
  partition->inputs_array.reset(ToIntArray(partition->inputs));
  partition->outputs_array.reset(ToIntArray(partition->outputs));
  TfLiteNode node = {};
  node.inputs = ToIntArray(partition->inputs);
  node.outputs = ToIntArray(partition->outputs);
  if (partition->nodes_array == nullptr || partition->inputs_array == nullptr ||
      partition->outputs_array == nullptr || node.inputs == nullptr ||
      node.outputs == nullptr) {
    TfLiteIntArrayFree(node.inputs);
    TfLiteIntArrayFree(node.outputs);
    ReportError("Out of memory while adding a delegate kernel.");
    return kTfLiteError;
  }
  node.delegate = delegate;
  partition->params = {delegate, partition->nodes_array.get(),
                       partition->inputs_array.get(),
                       partition->outputs_array.get()};
  // The opaque form adds the delegate's data to the same nodes, inputs and outputs.
  partition->opaque_params = {delegate, TfLiteOpaqueDelegateGetData(delegate),
                              partition->nodes_array.get(),
                              partition->inputs_array.get(),
                              partition->outputs_array.get()};

  // The graph keeps its own copy of an opaque kernel's operator, so that the
  // delegate may release its own.
  TfLiteRegistration kernel = registration;
  std::unique_ptr<TfLiteOperator> kernel_operator;
  const bool opaque = IsOpaqueKernel(registration);
  if (opaque) {
    kernel_operator =
        std::make_unique<TfLiteOperator>(*registration.registration_external);
    kernel.registration_external = kernel_operator.get();
    if (kernel.custom_name == nullptr && !kernel_operator->custom_name.empty()) {
      // When the registration has no custom name, the name of the graph's own operator copy is
      // used, so the pointer lives as long as that copy.
      kernel.custom_name = kernel_operator->custom_name.c_str();
    }
  } else {
    // A classic kernel gets a described operator like any other node, keeping node_operators_
    // parallel to the nodes.
    kernel_operator = Describe(kernel);
    kernel.registration_external = kernel_operator.get();
  }
  const int index = static_cast<int>(nodes_and_registration_.size());
  nodes_and_registration_.emplace_back(node, kernel);
  node_operators_.push_back(std::move(kernel_operator));
  const void* params = opaque ? static_cast<const void*>(&partition->opaque_params)
                              : static_cast<const void*>(&partition->params);
  partitions_.push_back(std::move(partition));
  auto& [stored_node, stored_kernel] = nodes_and_registration_.back();
  // Init receives a pointer to the partition's params, in classic or opaque form to match the
  // kernel, with length 0; the partition is on the heap, so that address stays fixed.
  stored_node.user_data =
      OpInit(stored_kernel, static_cast<const char*>(params), 0);
  *node_index = index;
  return kTfLiteOk;
}

// Delegates that ask for propagated shapes see the shapes every node's preparation has computed.
TfLiteStatus Subgraph::PropagateShapes() {
  TF_LITE_ENSURE_STATUS(CheckGraph());
  return PrepareNodes();
}

TfLiteStatus Subgraph::ApplyDelegate(TfLiteDelegate* delegate) {
  if ((delegate->flags & kTfLiteDelegateFlagsRequirePropagatedShapes) != 0) {
    TF_LITE_ENSURE_STATUS(PropagateShapes());
  }
  // Only the first delegate records the plan and node count; later delegates stack on top, and
  // removal returns to this recorded state.
  if (!delegation_started_) {
    pre_delegation_plan_ = execution_plan_;
    pre_delegation_node_count_ = nodes_and_registration_.size();
    delegation_started_ = true;
  }
  // Room for a kernel node per node of the plan (the most partitions there
  // can be), so that nodes the delegate has looked at do not move while it
  // claims them.
  nodes_and_registration_.reserve(nodes_and_registration_.size() +
                                  execution_plan_.size());
  // A delegate without a Prepare leaves the status an error.
  TfLiteStatus status = kTfLiteError;
  delegate_preparing_ = true;
  if (delegate->opaque_delegate_builder != nullptr) {
    const TfLiteOpaqueDelegateBuilder* builder =
        delegate->opaque_delegate_builder;
    if (builder->Prepare != nullptr) {
      status = builder->Prepare(Opaque(&context_), delegate, builder->data);
    }
  } else if (delegate->Prepare != nullptr) {
    status = delegate->Prepare(&context_, delegate);
  }
  delegate_preparing_ = false;
  if (status != kTfLiteOk) {
    ReportError("The delegate failed to prepare the graph.");
    // Claims made before the failure stay in the plan; ModifyGraphWithDelegate and RedoDelegates
    // then remove all delegates.
    return kTfLiteDelegateError;
  }
  delegates_.push_back(delegate);
  allocated_ = false;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::ModifyGraphWithDelegate(TfLiteDelegate* delegate) {
  if (delegate == nullptr) {
    ReportError("ModifyGraphWithDelegate: no delegate given.");
    return kTfLiteError;
  }
  const TfLiteStatus status = ApplyDelegate(delegate);
  if (status != kTfLiteOk) {
    // A failed delegate rolls back every delegate, so the graph falls back to its original nodes.
    RemoveAllDelegates();
    ReportError("Every delegate was removed; the graph runs on the CPU.");
  }
  return status;
}

void Subgraph::RemoveAllDelegates() {
  // Cleared first, since the delegates that needed a redo are gone.
  delegates_need_redo_ = false;
  delegates_.clear();
  if (!delegation_started_) return;
  // Only kernel nodes appended by delegates are released; their builtin_data is never set, so
  // nothing else needs freeing.
  for (size_t i = pre_delegation_node_count_; i < nodes_and_registration_.size();
       ++i) {
    auto& [node, registration] = nodes_and_registration_[i];
    OpFree(registration, node.user_data);
    TfLiteIntArrayFree(node.inputs);
    TfLiteIntArrayFree(node.outputs);
  }
  nodes_and_registration_.resize(pre_delegation_node_count_);
  node_operators_.resize(pre_delegation_node_count_);
  // The kernels' indices serve new kernels next time.
  if (prepared_.size() > pre_delegation_node_count_) {
    prepared_.resize(pre_delegation_node_count_);
  }
  partitions_.clear();
  execution_plan_ = std::move(pre_delegation_plan_);
  pre_delegation_plan_.clear();
  delegation_started_ = false;
  allocated_ = false;
}

TfLiteStatus Subgraph::RedoDelegates() {
  // Copied first because RemoveAllDelegates clears delegates_.
  const std::vector<TfLiteDelegate*> delegates = delegates_;
  RemoveAllDelegates();
  // Shapes are propagated on the graph without delegates before each delegate is applied again in
  // its original order.
  TF_LITE_ENSURE_STATUS(PropagateShapes());
  for (TfLiteDelegate* delegate : delegates) {
    if (ApplyDelegate(delegate) != kTfLiteOk) {
      RemoveAllDelegates();
      ReportError("A delegate could not be applied again to the resized "
                  "graph; every delegate was removed and the graph runs on "
                  "the CPU.");
      return kTfLiteDelegateError;
    }
  }
  return kTfLiteOk;
}

}  // namespace tflite
