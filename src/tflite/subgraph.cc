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
#include "tflite/util.h"

namespace tflite {
namespace {

// Tensor data is aligned for the widest vector loads of the kernels.
constexpr size_t kTensorAlignment = 64;

struct IntArrayDeleter {
  void operator()(TfLiteIntArray* array) const { TfLiteIntArrayFree(array); }
};
using OwnedIntArray = std::unique_ptr<TfLiteIntArray, IntArrayDeleter>;

TfLiteIntArray* ToIntArray(const std::vector<int>& values) {
  TfLiteIntArray* array = TfLiteIntArrayCreate(static_cast<int>(values.size()));
  if (array != nullptr && !values.empty()) {
    std::memcpy(array->data, values.data(), values.size() * sizeof(int));
  }
  return array;
}

TfLiteQuantizationParams SingleQuantization(const TfLiteQuantization& q) {
  if (q.type != kTfLiteAffineQuantization || q.params == nullptr) return {};
  const auto* affine = static_cast<const TfLiteAffineQuantization*>(q.params);
  if (affine->scale == nullptr || affine->scale->size != 1 ||
      affine->zero_point == nullptr || affine->zero_point->size != 1) {
    return {};
  }
  return {affine->scale->data[0], affine->zero_point->data[0]};
}

TfLiteOpaqueContext* Opaque(TfLiteContext* context) {
  return reinterpret_cast<TfLiteOpaqueContext*>(context);
}

TfLiteOpaqueNode* Opaque(TfLiteNode* node) {
  return reinterpret_cast<TfLiteOpaqueNode*>(node);
}

}  // namespace

void Subgraph::FreeDeleter::operator()(void* memory) const { std::free(memory); }

Subgraph::Subgraph(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter) {
  context_.impl_ = this;
  context_.ResizeTensor = ResizeTensorCallback;
  context_.ReportError = ReportErrorCallback;
  context_.recommended_num_threads = -1;
}

Subgraph::~Subgraph() {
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
  TfLiteIntArrayFree(const_cast<TfLiteIntArray*>(tensor->dims_signature));
  TfLiteQuantizationFree(&tensor->quantization);
  *tensor = {};
}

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
  self->error_reporter_->Report(format, args);
  va_end(args);
}

void Subgraph::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_reporter_->Report(format, args);
  va_end(args);
}

TfLiteStatus Subgraph::AddTensors(int count) {
  if (count < 0) {
    ReportError("AddTensors: negative tensor count %d.", count);
    return kTfLiteError;
  }
  const size_t first = tensors_.size();
  tensors_.resize(first + static_cast<size_t>(count));
  for (size_t i = first; i < tensors_.size(); ++i) {
    tensors_[i].dims = TfLiteIntArrayCreate(0);
    if (tensors_[i].dims == nullptr) {
      ReportError("Out of memory while adding tensors.");
      return kTfLiteError;
    }
  }
  context_.tensors = tensors_.data();
  context_.tensors_size = tensors_.size();
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetTensorParametersReadOnly(
    int index, TfLiteType type, const char* name, const std::vector<int>& dims,
    TfLiteQuantization quantization, const char* buffer, size_t bytes) {
  TfLiteTensor* target = tensor(index);
  size_t required = 0;
  if (target == nullptr ||
      !BytesRequired(type, dims.data(), static_cast<int>(dims.size()),
                     &required) ||
      required != bytes) {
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
  ReleaseTensor(target);
  target->type = type;
  target->name = name;
  target->dims = ToIntArray(dims);
  target->params = SingleQuantization(quantization);
  target->quantization = quantization;
  target->data.raw_const = buffer;
  target->allocation_type = kTfLiteMmapRo;
  target->bytes = bytes;
  allocated_ = false;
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
  target->type = type;
  target->name = name;
  target->dims = ToIntArray(dims);
  target->params = SingleQuantization(quantization);
  target->quantization = quantization;
  target->allocation_type =
      is_variable ? kTfLiteArenaRwPersistent : kTfLiteArenaRw;
  target->bytes = bytes;
  target->is_variable = is_variable;
  target->dims_signature =
      dims_signature.empty() ? nullptr : ToIntArray(dims_signature);
  allocated_ = false;
  return kTfLiteOk;
}

bool Subgraph::ValidIndices(const std::vector<int>& indices,
                            bool allow_optional) const {
  for (const int index : indices) {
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
  node.custom_initial_data = init_data;
  node.custom_initial_data_size = static_cast<int>(init_data_size);
  nodes_and_registration_.emplace_back(node, *registration);
  execution_plan_.push_back(index);

  // Builtins get their parsed options, custom operators their option bytes.
  auto& [stored_node, stored_registration] = nodes_and_registration_.back();
  if (stored_node.builtin_data != nullptr) {
    stored_node.user_data = OpInit(
        stored_registration,
        static_cast<const char*>(stored_node.builtin_data), 0);
  } else {
    stored_node.user_data =
        OpInit(stored_registration, init_data, init_data_size);
  }
  allocated_ = false;
  if (node_index != nullptr) *node_index = index;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetInputs(std::vector<int> inputs) {
  if (!ValidIndices(inputs, /*allow_optional=*/false)) {
    ReportError("The graph's inputs refer to a tensor that does not exist.");
    return kTfLiteError;
  }
  inputs_ = std::move(inputs);
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetOutputs(std::vector<int> outputs) {
  if (!ValidIndices(outputs, /*allow_optional=*/false)) {
    ReportError("The graph's outputs refer to a tensor that does not exist.");
    return kTfLiteError;
  }
  outputs_ = std::move(outputs);
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetVariables(std::vector<int> variables) {
  if (!ValidIndices(variables, /*allow_optional=*/false)) {
    ReportError("The graph's variables refer to a tensor that does not exist.");
    return kTfLiteError;
  }
  variables_ = std::move(variables);
  return kTfLiteOk;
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

std::string Subgraph::NodeName(int node_index) const {
  const TfLiteRegistration& registration =
      nodes_and_registration_[node_index].second;
  if (registration.builtin_code == kTfLiteBuiltinCustom) {
    return registration.custom_name != nullptr ? registration.custom_name
                                               : "unnamed custom operator";
  }
  const char* name = BuiltinOperatorName(registration.builtin_code);
  return name[0] != '\0' ? name : "unknown builtin operator";
}

void* Subgraph::OpInit(const TfLiteRegistration& registration,
                       const char* buffer, size_t length) {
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
  ReportError("Node number %d (%s) cannot run: its operator has no kernel.",
              node_index, NodeName(node_index).c_str());
  return kTfLiteError;
}

TfLiteStatus Subgraph::ResizeTensor(TfLiteTensor* tensor,
                                    TfLiteIntArray* new_size) {
  OwnedIntArray owned(new_size);
  if (new_size == nullptr) {
    ReportError("ResizeTensor: no shape given.");
    return kTfLiteError;
  }
  if (tensor < tensors_.data() || tensor >= tensors_.data() + tensors_.size()) {
    ReportError("ResizeTensor: the tensor does not belong to this graph.");
    return kTfLiteError;
  }
  const int index = static_cast<int>(tensor - tensors_.data());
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
  TfLiteIntArrayFree(tensor->dims);
  tensor->dims = owned.release();
  tensor->bytes = bytes;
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
  return ResizeTensor(target, new_size);
}

TfLiteStatus Subgraph::CheckGraph() {
  // Each node's preparation sees the final shapes of its inputs only when
  // every tensor has at most one writer and that writer runs before all its
  // readers; a graph that breaks this would let a later preparation change
  // a shape that an earlier node has already checked.
  std::vector<int> writer(tensors_.size(), -1);
  for (size_t step = 0; step < execution_plan_.size(); ++step) {
    const int node_index = execution_plan_[step];
    const TfLiteIntArray* outputs =
        nodes_and_registration_[node_index].first.outputs;
    for (int i = 0; i < outputs->size; ++i) {
      const int index = outputs->data[i];
      const TfLiteTensor& output = tensors_[index];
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
  for (size_t step = 0; step < execution_plan_.size(); ++step) {
    const int node_index = execution_plan_[step];
    const TfLiteIntArray* inputs =
        nodes_and_registration_[node_index].first.inputs;
    for (int i = 0; i < inputs->size; ++i) {
      const int index = inputs->data[i];
      if (index >= 0 && writer[index] >= static_cast<int>(step)) {
        ReportError("Node number %d (%s) reads tensor %d, which is written "
                    "by itself or a later node.",
                    node_index, NodeName(node_index).c_str(), index);
        return kTfLiteError;
      }
    }
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::PrepareNodes() {
  for (const int node_index : execution_plan_) {
    auto& [node, registration] = nodes_and_registration_[node_index];
    if (OpPrepare(registration, &node) != kTfLiteOk) {
      ReportError("Node number %d (%s) failed to prepare.", node_index,
                  NodeName(node_index).c_str());
      return kTfLiteError;
    }
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::PlaceTensors() {
  const int steps = static_cast<int>(execution_plan_.size());
  const size_t count = tensors_.size();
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
  for (const int index : outputs_) last[index] = steps;

  std::vector<ArenaRequest> requests;
  std::vector<int> arena_tensors;
  std::vector<ArenaRequest> persistent_requests;
  std::vector<int> persistent_tensors;
  for (size_t i = 0; i < count; ++i) {
    const TfLiteTensor& t = tensors_[i];
    if (t.allocation_type == kTfLiteArenaRw) {
      // Tensors that no node writes (graph inputs) hold their data from the
      // start; tensors that no node reads and that are no output stay for
      // the whole run, so that their data is never overwritten.
      const int from = produced[i] ? first[i] : 0;
      const int to = last[i] < 0 ? steps : last[i];
      requests.push_back({t.bytes, from, to});
      arena_tensors.push_back(static_cast<int>(i));
    } else if (t.allocation_type == kTfLiteArenaRwPersistent) {
      persistent_requests.push_back({t.bytes, 0, 0});
      persistent_tensors.push_back(static_cast<int>(i));
    }
  }
  // Persistent tensors all live at step 0, so none share bytes.
  std::vector<size_t> offsets, persistent_offsets;
  size_t total = 0, persistent_total = 0;
  if (!PlanArena(requests, kTensorAlignment, &offsets, &total) ||
      !PlanArena(persistent_requests, kTensorAlignment, &persistent_offsets,
                 &persistent_total)) {
    ReportError("The tensors of the graph are too large to place in memory.");
    return kTfLiteError;
  }
  // Both blocks are allocated before either replaces the old ones, so that a
  // failure leaves no tensor pointing at freed memory.
  const auto allocate = [this](size_t bytes) {
    // Never empty, so that every tensor has a valid data pointer.
    const size_t size = std::max(bytes, kTensorAlignment);
    std::unique_ptr<uint8_t, FreeDeleter> block(
        static_cast<uint8_t*>(std::aligned_alloc(kTensorAlignment, size)));
    if (block == nullptr) {
      ReportError("Could not allocate %zu bytes for the tensors.", size);
    }
    return block;
  };
  auto arena = allocate(total);
  if (arena == nullptr) return kTfLiteError;
  auto persistent_arena = allocate(persistent_total);
  if (persistent_arena == nullptr) return kTfLiteError;
  arena_ = std::move(arena);
  persistent_arena_ = std::move(persistent_arena);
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
  if (allocated_) return kTfLiteOk;
  TF_LITE_ENSURE_STATUS(CheckGraph());
  TF_LITE_ENSURE_STATUS(PrepareNodes());
  TF_LITE_ENSURE_STATUS(PlaceTensors());
  allocated_ = true;
  return ResetVariableTensors();
}

TfLiteStatus Subgraph::Invoke() {
  if (!allocated_) {
    ReportError("Invoke called on model that is not ready.");
    return kTfLiteError;
  }
  invoking_ = true;
  TfLiteStatus status = kTfLiteOk;
  for (const int node_index : execution_plan_) {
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
  invoking_ = false;
  return status;
}

TfLiteStatus Subgraph::ResetVariableTensors() {
  for (TfLiteTensor& t : tensors_) {
    if (t.allocation_type != kTfLiteArenaRwPersistent || t.data.raw == nullptr) {
      continue;
    }
    int value = 0;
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

void Subgraph::SetNumThreads(int num_threads) {
  context_.recommended_num_threads = num_threads;
}

void Subgraph::SetAllowFp16PrecisionForFp32(bool allow) {
  context_.allow_fp32_relax_to_fp16 = allow;
}

}  // namespace tflite
