#include "tflite/delegates/xnnpack/xnnpack_delegate.h"

#include <malloc.h>
#include <pthreadpool.h>
#include <xnnpack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "tflite/arena_planner.h"
#include "tflite/c/builtin_op_data.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/kernels/conv_util.h"
#include "tflite/kernels/internal/finite.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/padding.h"
#include "tflite/memory/large_block.h"

namespace tflite {
namespace xnnpack {
namespace {

constexpr char kKernelName[] = "TfLiteXNNPackDelegate";
// Binary operators broadcast over at most four dimensions.
constexpr int kMaxBroadcastRank = 4;
// Alignment of the values in a kernel's workspace, XNNPACK's own.
constexpr size_t kWorkspaceAlignment = 64;

std::atomic<int64_t> runtimes_built{0};
std::atomic<int64_t> weights_packed{0};

// XNNPACK's memory: the C library's, with large blocks on huge pages. A
// block never shrinks: a table of input addresses that an operator set up
// for a smaller shape keeps its pages for the larger one.
void* XnnAllocate(void*, size_t size) { return std::malloc(size); }

void* XnnReallocate(void*, void* data, size_t size) {
  if (data != nullptr && malloc_usable_size(data) >= size) return data;
  if (size < kHugePageBytes) return std::realloc(data, size);
  void* moved = AllocateLargeBlock(alignof(std::max_align_t), size);
  if (moved != nullptr && data != nullptr) {
    std::memcpy(moved, data, malloc_usable_size(data));
    std::free(data);
  }
  return moved;
}

void XnnFree(void*, void* data) { std::free(data); }

void* XnnAlignedAllocate(void*, size_t alignment, size_t size) {
  return AllocateLargeBlock(alignment, size);
}

bool XnnpackAvailable() {
  // XNNPACK counts its initialisations; the delegate keeps one for the life
  // of the process. The allocator serves XNNPACK's operators in the whole
  // process when this is the first initialisation.
  static const xnn_allocator allocator = {nullptr, XnnAllocate, XnnReallocate,
                                          XnnFree, XnnAlignedAllocate, XnnFree};
  static const bool available = xnn_initialize(&allocator) == xnn_status_success;
  return available;
}

using OperatorPtr =
    std::unique_ptr<xnn_operator, xnn_status (*)(xnn_operator_t)>;

OperatorPtr MakeOperatorPtr(xnn_operator_t op = nullptr) {
  return OperatorPtr(op, xnn_delete_operator);
}

// An operator whose packed weights serve every shape of its node: the
// kernels of all the interpreters that one delegate runs hold it together.
// A use sets it up for its own shape and buffers when another use set it up
// last; the lock keeps each setup and the run that follows together.
struct SharedOperator {
  OperatorPtr op = MakeOperatorPtr();
  std::mutex mutex;
  // The step it is set up for; 0 before the first setup.
  uint64_t set_up_for = 0;
};

// What makes a shared operator: its kind, every parameter of its creation,
// and the addresses of its weights and bias. Those are constant model data,
// and an entry lives only while a kernel holds its operator, so only while
// the model that owns those addresses is loaded.
using PackKey = std::vector<uint64_t>;

uint64_t AddressKey(const void* data) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
}

uint64_t FloatKey(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

struct Delegate {
  TfLiteDelegate base = TfLiteDelegateCreate();
  TfLiteXNNPackDelegateOptions options = {};
  pthreadpool_t threadpool = nullptr;
  // The operators with packed weights that kernels hold, by what made them.
  std::mutex packed_mutex;
  std::map<PackKey, std::weak_ptr<SharedOperator>> packed;

  ~Delegate() {
    if (threadpool != nullptr) pthreadpool_destroy(threadpool);
  }

  // The operator that `key` names, made by `create` unless a kernel holds
  // one already; null when `create` fails with `*status`.
  std::shared_ptr<SharedOperator> Packed(
      const PackKey& key,
      const std::function<xnn_status(xnn_operator_t*)>& create,
      xnn_status* status) {
    std::lock_guard<std::mutex> lock(packed_mutex);
    *status = xnn_status_success;
    const auto found = packed.find(key);
    if (found != packed.end()) {
      if (std::shared_ptr<SharedOperator> shared = found->second.lock()) {
        return shared;
      }
    }
    for (auto it = packed.begin(); it != packed.end();) {
      it = it->second.expired() ? packed.erase(it) : std::next(it);
    }
    auto shared = std::make_shared<SharedOperator>();
    xnn_operator_t op = nullptr;
    *status = create(&op);
    shared->op.reset(op);
    if (*status != xnn_status_success) return nullptr;
    weights_packed.fetch_add(1, std::memory_order_relaxed);
    packed[key] = shared;
    return shared;
  }
};

Delegate* Owner(TfLiteDelegate* delegate) {
  return static_cast<Delegate*>(delegate->data_);
}

// ---- What a node may use ----

const TfLiteTensor* TensorAt(const TfLiteContext* context, int index) {
  if (index < 0 || static_cast<size_t>(index) >= context->tensors_size) {
    return nullptr;
  }
  return &context->tensors[index];
}

// A tensor of `type` and rank `min_rank` to `max_rank` without an empty
// dimension.
bool IsTensorOf(const TfLiteTensor* tensor, TfLiteType type, int min_rank,
                int max_rank) {
  if (tensor == nullptr || tensor->type != type || tensor->dims == nullptr ||
      tensor->dims->size < min_rank || tensor->dims->size > max_rank) {
    return false;
  }
  for (int i = 0; i < tensor->dims->size; ++i) {
    if (tensor->dims->data[i] <= 0) return false;
  }
  return true;
}

bool IsFloatTensor(const TfLiteTensor* tensor, int min_rank, int max_rank) {
  return IsTensorOf(tensor, kTfLiteFloat32, min_rank, max_rank);
}

// A float32 or int8 tensor: the values of the graphs the delegate runs,
// which the operators that only move values (PAD, RESHAPE) take alike.
bool IsGraphTensor(const TfLiteTensor* tensor, int min_rank, int max_rank) {
  return tensor != nullptr &&
         (tensor->type == kTfLiteFloat32 || tensor->type == kTfLiteInt8) &&
         IsTensorOf(tensor, tensor->type, min_rank, max_rank);
}

bool IsStatic(const TfLiteTensor* tensor) {
  return tensor->allocation_type == kTfLiteMmapRo && tensor->data.raw != nullptr;
}

// Whether every weight of a convolution is finite. XNNPACK's convolutions
// multiply the zeros of their padding by the weights, where the CPU kernels
// leave the padding out: a NaN or infinite weight (0 x NaN and 0 x inf are
// NaN) would give other results near the edges.
bool FiniteWeights(const TfLiteTensor& tensor) {
  return AllFinite(tensor.data.f, tensor.bytes / sizeof(float));
}

size_t ElementCount(const TfLiteTensor& tensor) {
  size_t count = 1;
  for (int i = 0; i < tensor.dims->size; ++i) {
    count *= static_cast<size_t>(tensor.dims->data[i]);
  }
  return count;
}

// The channels of an elementwise operator: the last dimension, 1 for a
// scalar.
size_t Channels(const TfLiteTensor& tensor) {
  return tensor.dims->size == 0
             ? 1
             : static_cast<size_t>(tensor.dims->data[tensor.dims->size - 1]);
}

std::vector<size_t> Shape(const TfLiteTensor& tensor) {
  return std::vector<size_t>(tensor.dims->data,
                             tensor.dims->data + tensor.dims->size);
}

// The clamp of a fused activation, the CPU kernels' own: no activation and
// RELU keep results within the float range. False for activations that are
// no clamp.
bool ActivationRange(TfLiteFusedActivation activation, float* min, float* max) {
  constexpr float kLowest = std::numeric_limits<float>::lowest();
  constexpr float kMax = std::numeric_limits<float>::max();
  switch (activation) {
    case kTfLiteActNone:
      *min = kLowest;
      *max = kMax;
      return true;
    case kTfLiteActRelu:
      *min = 0.0f;
      *max = kMax;
      return true;
    case kTfLiteActReluN1To1:
      *min = -1.0f;
      *max = 1.0f;
      return true;
    case kTfLiteActRelu6:
      *min = 0.0f;
      *max = 6.0f;
      return true;
    default:
      return false;
  }
}

// The explicit padding of a window operator, as the CPU kernels compute it
// for SAME or VALID: the windows are centred on the input, an odd cell of
// padding goes after it. XNNPACK's own SAME flag is not used: where the last
// window ends before the input does (a stride larger than the kernel), it
// computes a padding that leaves the windows outside the data.
struct WindowPadding {
  uint32_t top = 0;
  uint32_t right = 0;
  uint32_t bottom = 0;
  uint32_t left = 0;
};

// A PAD of the height and width only, with one reader in its partition: a
// convolution, which pads its input itself, as XNNPACK does when it runs a
// whole graph; the padded copy is never written.
struct FusedPad {
  int input = -1;
  WindowPadding padding;
};

// ---- The steps of a partition ----

// Where a step finds a buffer: a tensor of the interpreter, whose data moves
// when the interpreter allocates again, or a fixed address (the kernel's
// workspace, a copy of a constant).
struct Buffer {
  int tensor = -1;
  char* fixed = nullptr;
};

// Sets an operator up for the shapes that its step was made for and for the
// step's buffers: its inputs (two for a binary operator) and its output.
using Setup = std::function<xnn_status(xnn_operator_t, const void* const*,
                                       void*, pthreadpool_t)>;

// The setup of an operator on rows of channels, from elements In to Out.
template <typename In, typename Out>
using RowsSetupOf = xnn_status (*)(xnn_operator_t, size_t, const In*, Out*,
                                   pthreadpool_t);
using RowsSetup = RowsSetupOf<float, float>;
template <typename In, typename Out>
Setup SetupRows(RowsSetupOf<In, Out> setup, size_t rows) {
  return [setup, rows](xnn_operator_t op, const void* const* in, void* out,
                       pthreadpool_t pool) {
    return setup(op, rows, static_cast<const In*>(in[0]),
                 static_cast<Out*>(out), pool);
  };
}

// The setup of a window operator on an NHWC input of elements T.
template <typename T>
using ImageSetup = xnn_status (*)(xnn_operator_t, size_t, size_t, size_t,
                                  const T*, T*, pthreadpool_t);
template <typename T>
Setup SetupImage(ImageSetup<T> setup, const TfLiteTensor& in) {
  const auto batch = static_cast<size_t>(in.dims->data[0]);
  const auto height = static_cast<size_t>(in.dims->data[1]);
  const auto width = static_cast<size_t>(in.dims->data[2]);
  return [setup, batch, height, width](xnn_operator_t op,
                                       const void* const* in, void* out,
                                       pthreadpool_t pool) {
    return setup(op, batch, height, width, static_cast<const T*>(in[0]),
                 static_cast<T*>(out), pool);
  };
}

// One operator of a partition, or a copy.
struct Step {
  const char* name = "";
  // The operator made for the partition's shapes, or one shared with the
  // node's other shapes.
  OperatorPtr own = MakeOperatorPtr();
  std::shared_ptr<SharedOperator> shared;
  // Empty for a copy of the input of `copy_bytes` (RESHAPE), each byte's
  // top bit flipped with `flip_top_bits` (QUANTIZE between int8 and uint8).
  Setup setup;
  size_t copy_bytes = 0;
  bool flip_top_bits = false;
  int input_count = 0;
  Buffer inputs[2];
  Buffer output;
  // Unique among the steps of all kernels, for the shared operators.
  uint64_t serial = 0;
  // The buffers of the last setup: the inputs, then the output.
  const void* bound[3] = {nullptr, nullptr, nullptr};
};

std::atomic<uint64_t> step_serials{0};

// Makes the steps of one partition for its current shapes.
class StepBuilder {
 public:
  StepBuilder(TfLiteContext* context, Delegate* delegate,
              const std::map<int, FusedPad>& fused_pads,
              std::vector<std::vector<char>>* constants)
      : context_(context),
        delegate_(delegate),
        fused_pads_(fused_pads),
        constants_(constants) {}

  const TfLiteContext* context() const { return context_; }

  // The PAD whose output is tensor `index` when a convolution takes it over.
  const FusedPad* FusedPadOf(int index) const {
    const auto found = fused_pads_.find(index);
    return found == fused_pads_.end() ? nullptr : &found->second;
  }

  // A step on an operator that `status` and `op` give, made for the current
  // shapes, reading tensors `inputs` and writing `output`.
  bool AddOperator(const char* name, xnn_status status, xnn_operator_t op,
                   std::initializer_list<int> inputs, int output, Setup setup) {
    OperatorPtr owned = MakeOperatorPtr(op);
    if (!Created(name, status)) return false;
    Step& step = NewStep(name, inputs, output);
    step.own = std::move(owned);
    step.setup = std::move(setup);
    return true;
  }

  // A step on an operator that packs a node's weights: made by `create` for
  // this partition alone when `key` is null, else shared through the
  // delegate with every kernel that needs the same operator.
  bool AddWeighted(const char* name, const PackKey* key,
                   const std::function<xnn_status(xnn_operator_t*)>& create,
                   int input, int output, Setup setup) {
    xnn_status status = xnn_status_success;
    if (key != nullptr) {
      std::shared_ptr<SharedOperator> shared =
          delegate_->Packed(*key, create, &status);
      if (!Created(name, status)) return false;
      NewStep(name, {input}, output).shared = std::move(shared);
    } else {
      xnn_operator_t op = nullptr;
      status = create(&op);
      OperatorPtr owned = MakeOperatorPtr(op);
      if (!Created(name, status)) return false;
      weights_packed.fetch_add(1, std::memory_order_relaxed);
      NewStep(name, {input}, output).own = std::move(owned);
    }
    steps_.back().setup = std::move(setup);
    return true;
  }

  // A step that copies `input` to `output` byte for byte, flipping the top
  // bit of each with `flip_top_bits`.
  void AddCopy(const char* name, int input, int output, bool flip_top_bits) {
    Step& step = NewStep(name, {input}, output);
    step.copy_bytes = context_->tensors[output].bytes;
    step.flip_top_bits = flip_top_bits;
  }

  std::vector<Step> TakeSteps() { return std::move(steps_); }

 private:
  bool Created(const char* name, xnn_status status) {
    if (status == xnn_status_success) return true;
    context_->ReportError(context_,
                          "XNNPACK could not create the %s operator "
                          "(status %d).",
                          name, static_cast<int>(status));
    return false;
  }

  Step& NewStep(const char* name, std::initializer_list<int> inputs,
                int output) {
    Step& step = steps_.emplace_back();
    step.name = name;
    step.serial = step_serials.fetch_add(1, std::memory_order_relaxed) + 1;
    for (const int index : inputs) step.inputs[step.input_count++] = Operand(index);
    step.output.tensor = output;
    return step;
  }

  // The buffer of tensor `index`: its own, or for a constant a copy with
  // room for XNNPACK's reads past its end, made once per partition.
  Buffer Operand(int index) {
    Buffer buffer;
    buffer.tensor = index;
    const TfLiteTensor& tensor = context_->tensors[index];
    if (!IsStatic(&tensor)) return buffer;
    const auto found = copies_.find(index);
    if (found != copies_.end()) {
      buffer.fixed = found->second;
      return buffer;
    }
    std::vector<char>& copy =
        constants_->emplace_back(tensor.bytes + XNN_EXTRA_BYTES, 0);
    std::memcpy(copy.data(), tensor.data.raw, tensor.bytes);
    buffer.fixed = copy.data();
    copies_.emplace(index, copy.data());
    return buffer;
  }

  TfLiteContext* context_;
  Delegate* delegate_;
  const std::map<int, FusedPad>& fused_pads_;
  std::vector<std::vector<char>>* constants_;
  std::map<int, char*> copies_;
  std::vector<Step> steps_;
};

// ---- The operators ----
//
// Each Visit function tells whether a node can run on XNNPACK; given a
// builder, it also adds the node's step there (false then means that making
// the operator failed and was reported).

bool VisitBinary(const TfLiteContext* context, const TfLiteNode& node,
                 int32_t code, TfLiteFusedActivation activation,
                 StepBuilder* builder) {
  if (node.inputs->size != 2 || node.outputs->size != 1) return false;
  const int a = node.inputs->data[0];
  const int b = node.inputs->data[1];
  const int out = node.outputs->data[0];
  if (!IsFloatTensor(TensorAt(context, a), 0, kMaxBroadcastRank) ||
      !IsFloatTensor(TensorAt(context, b), 0, kMaxBroadcastRank) ||
      !IsFloatTensor(TensorAt(context, out), 0, kMaxBroadcastRank)) {
    return false;
  }
  float min = 0, max = 0;
  if (!ActivationRange(activation, &min, &max)) return false;
  if (builder == nullptr) return true;
  using BinarySetup =
      xnn_status (*)(xnn_operator_t, size_t, const size_t*, size_t,
                     const size_t*, const float*, const float*, float*,
                     pthreadpool_t);
  xnn_operator_t op = nullptr;
  xnn_status status;
  BinarySetup setup;
  const char* name;
  switch (code) {
    case kTfLiteBuiltinAdd:
      status = xnn_create_add_nd_f32(min, max, 0, &op);
      setup = xnn_setup_add_nd_f32;
      name = "ADD";
      break;
    case kTfLiteBuiltinSub:
      status = xnn_create_subtract_nd_f32(min, max, 0, &op);
      setup = xnn_setup_subtract_nd_f32;
      name = "SUB";
      break;
    default:
      status = xnn_create_multiply_nd_f32(min, max, 0, &op);
      setup = xnn_setup_multiply_nd_f32;
      name = "MUL";
      break;
  }
  const std::vector<size_t> a_shape = Shape(context->tensors[a]);
  const std::vector<size_t> b_shape = Shape(context->tensors[b]);
  return builder->AddOperator(
      name, status, op, {a, b}, out,
      [setup, a_shape, b_shape](xnn_operator_t op, const void* const* in,
                                void* out, pthreadpool_t pool) {
        return setup(op, a_shape.size(), a_shape.data(), b_shape.size(),
                     b_shape.data(), static_cast<const float*>(in[0]),
                     static_cast<const float*>(in[1]), static_cast<float*>(out),
                     pool);
      });
}

// A node of one float input and one float output of the same shape.
bool UnaryOperands(const TfLiteContext* context, const TfLiteNode& node,
                   int max_rank) {
  if (node.inputs->size != 1 || node.outputs->size != 1) return false;
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  return IsFloatTensor(in, 0, max_rank) && IsFloatTensor(out, 0, max_rank) &&
         TfLiteIntArrayEqual(in->dims, out->dims);
}

// One float input and one float output, both of rank 4 (NHWC).
bool UnaryOperandsOfRank4(const TfLiteContext* context, const TfLiteNode& node) {
  return node.inputs->size == 1 && node.outputs->size == 1 &&
         IsFloatTensor(TensorAt(context, node.inputs->data[0]), 4, 4) &&
         IsFloatTensor(TensorAt(context, node.outputs->data[0]), 4, 4);
}

// Adds the step of a node of one input and one output, elementwise over
// rows of the input's last dimension.
bool AddRowsOperator(const TfLiteNode& node, StepBuilder* builder,
                     const char* name, xnn_status status, xnn_operator_t op,
                     RowsSetup setup) {
  const int in = node.inputs->data[0];
  const TfLiteTensor& tensor = builder->context()->tensors[in];
  return builder->AddOperator(
      name, status, op, {in}, node.outputs->data[0],
      SetupRows(setup, ElementCount(tensor) / Channels(tensor)));
}

// RELU, RELU6 and LOGISTIC.
bool VisitActivation(const TfLiteContext* context, const TfLiteNode& node,
                     int32_t code, StepBuilder* builder) {
  if (!UnaryOperands(context, node, XNN_MAX_TENSOR_DIMS)) return false;
  if (builder == nullptr) return true;
  const size_t channels = Channels(*TensorAt(context, node.inputs->data[0]));
  xnn_operator_t op = nullptr;
  if (code == kTfLiteBuiltinLogistic) {
    const xnn_status status =
        xnn_create_sigmoid_nc_f32(channels, channels, channels, 0, &op);
    return AddRowsOperator(node, builder, "LOGISTIC", status, op,
                           xnn_setup_sigmoid_nc_f32);
  }
  float min = 0, max = 0;
  ActivationRange(code == kTfLiteBuiltinRelu ? kTfLiteActRelu : kTfLiteActRelu6,
                  &min, &max);
  const xnn_status status =
      xnn_create_clamp_nc_f32(channels, channels, channels, min, max, 0, &op);
  return AddRowsOperator(node, builder,
                         code == kTfLiteBuiltinRelu ? "RELU" : "RELU6", status,
                         op, xnn_setup_clamp_nc_f32);
}

bool VisitSoftmax(const TfLiteContext* context, const TfLiteNode& node,
                  const TfLiteSoftmaxParams* params, StepBuilder* builder) {
  // XNNPACK's softmax has no temperature.
  if (params == nullptr || params->beta != 1.0f ||
      !UnaryOperands(context, node, XNN_MAX_TENSOR_DIMS) ||
      TensorAt(context, node.inputs->data[0])->dims->size < 1) {
    return false;
  }
  if (builder == nullptr) return true;
  const size_t channels = Channels(*TensorAt(context, node.inputs->data[0]));
  xnn_operator_t op = nullptr;
  const xnn_status status =
      xnn_create_softmax_nc_f32(channels, channels, channels, 0, &op);
  return AddRowsOperator(node, builder, "SOFTMAX", status, op,
                         xnn_setup_softmax_nc_f32);
}

// The padding of one axis, given that the operator produces `out_size`
// windows there; false when the CPU kernels would produce another number.
bool AxisPadding(TfLitePadding padding, int in_size, int filter_size,
                 int stride, int dilation, int out_size, uint32_t* before,
                 uint32_t* after) {
  if (ComputeOutSize(padding, in_size, filter_size, stride, dilation) !=
      out_size) {
    return false;
  }
  int64_t offset = 0;
  const int64_t lead = ComputePaddingWithOffset(stride, dilation, in_size,
                                                filter_size, out_size, &offset);
  if (lead + offset > std::numeric_limits<uint32_t>::max() - lead) return false;
  *before = static_cast<uint32_t>(lead);
  *after = static_cast<uint32_t>(lead + offset);
  return true;
}

// The padding of a window operator from NHWC input `in` to output `out`;
// false for a padding other than SAME and VALID or an output whose height or
// width is not what the CPU kernels produce.
bool ComputeWindowPadding(TfLitePadding padding, const TfLiteTensor& in,
                          const TfLiteTensor& out, int filter_height,
                          int filter_width, int stride_height,
                          int stride_width, int dilation_height,
                          int dilation_width, WindowPadding* result) {
  if (padding != kTfLitePaddingSame && padding != kTfLitePaddingValid) {
    return false;
  }
  return AxisPadding(padding, in.dims->data[1], filter_height, stride_height,
                     dilation_height, out.dims->data[1], &result->top,
                     &result->bottom) &&
         AxisPadding(padding, in.dims->data[2], filter_width, stride_width,
                     dilation_width, out.dims->data[2], &result->left,
                     &result->right);
}

// The operands of a node whose inputs are the input, the filter (or weights)
// and an optional bias, and whose output is one tensor: CONV_2D,
// DEPTHWISE_CONV_2D and FULLY_CONNECTED.
struct WeightedOperands {
  int input = -1;
  int filter = -1;
  // -1 when the node has no bias.
  int bias = -1;
  int output = -1;
  const TfLiteTensor* in = nullptr;
  const TfLiteTensor* weights = nullptr;
  const TfLiteTensor* out = nullptr;

  // The bias values, null without a bias.
  const float* BiasData(const TfLiteContext* context) const {
    return bias < 0 ? nullptr : context->tensors[bias].data.f;
  }
};

// False unless the node has two or three inputs and one output.
bool GetWeightedOperands(const TfLiteContext* context, const TfLiteNode& node,
                         WeightedOperands* operands) {
  if (node.outputs->size != 1 ||
      (node.inputs->size != 2 && node.inputs->size != 3)) {
    return false;
  }
  operands->input = node.inputs->data[0];
  operands->filter = node.inputs->data[1];
  operands->bias = node.inputs->size == 3 ? node.inputs->data[2] : -1;
  operands->output = node.outputs->data[0];
  operands->in = TensorAt(context, operands->input);
  operands->weights = TensorAt(context, operands->filter);
  operands->out = TensorAt(context, operands->output);
  return true;
}

// An absent bias, or a static vector of `channels` values of `type`.
bool BiasFits(const TfLiteContext* context, const WeightedOperands& operands,
              TfLiteType type, int channels) {
  if (operands.bias < 0) return true;
  const TfLiteTensor* bias = TensorAt(context, operands.bias);
  return IsTensorOf(bias, type, 1, 1) && IsStatic(bias) &&
         bias->dims->data[0] == channels;
}

// The window of XNNPACK's convolutions: strides and dilation factors of at
// least 1, and SAME or VALID padding, turned into the explicit padding of the
// filter (whose height and width are dimensions 1 and 2) over the input.
template <typename Params>
bool ConvWindowSupported(const Params& params, const TfLiteTensor& in,
                         const TfLiteTensor& filter, const TfLiteTensor& out,
                         WindowPadding* padding) {
  return params.stride_height >= 1 && params.stride_width >= 1 &&
         params.dilation_height_factor >= 1 &&
         params.dilation_width_factor >= 1 &&
         ComputeWindowPadding(params.padding, in, out, filter.dims->data[1],
                              filter.dims->data[2], params.stride_height,
                              params.stride_width,
                              params.dilation_height_factor,
                              params.dilation_width_factor, padding);
}

// ---- 8-bit convolutions ----
//
// XNNPACK's signed 8-bit convolutions (one weight scale per output channel)
// sum in 32 bits and rescale a sum once, in float arithmetic, to the
// nearest step (ties to even). The runtime's kernels rescale in fixed point
// and round twice (to 2^-31 of the multiplier, then to the step), which
// moves the rounding point of a step: where the exact value lies within
// 2^-(n + 1) of a half step (n: the right shift of the channel's
// multiplier, so less than its rescaling factor), the runtime rounds away
// from zero and XNNPACK to the nearest. The two differ there by one step,
// never by more; no choice of XNNPACK's parameters can move its rounding
// point that way for every value, so delegated 8-bit convolutions give the
// runtime's results to one step, not to the bit.

void IgnoreReport(TfLiteContext*, const char*, ...) {}

// A context that reports nothing, for the runtime's own checks of
// quantisation parameters: its kernels have reported what is wrong
// already, the checks tell here only whether XNNPACK may take a node.
TfLiteContext QuietContext() {
  TfLiteContext context = {};
  context.ReportError = IgnoreReport;
  return context;
}

// The quantisation of an int8 convolution as XNNPACK takes it.
struct Int8Quantization {
  int8_t input_zero_point = 0;
  float input_scale = 0.0f;
  // One per output channel.
  std::vector<float> kernel_scales;
  int8_t output_zero_point = 0;
  float output_scale = 0.0f;
  // The clamp of the fused activation.
  int8_t output_min = 0;
  int8_t output_max = 0;
};

// Whether each exact sum of an int8 convolution fits 32 bits: its bias plus
// 255 (the widest input less its zero point) times the channel's absolute
// weights, of which `sums` holds the sum. XNNPACK sums in 32 bits, wrapping
// around, where the runtime's kernels sum in 64 and saturate.
bool SumsFit32Bits(const optimized::ChannelSums& sums, const int32_t* bias) {
  const std::vector<int64_t>& magnitudes = sums.magnitudes;
  for (size_t c = 0; c < magnitudes.size(); ++c) {
    const int64_t widest =
        255 * magnitudes[c] + std::abs(int64_t{bias != nullptr ? bias[c] : 0});
    if (widest > std::numeric_limits<int32_t>::max()) return false;
  }
  return true;
}

// The quantisation of an int8 convolution with `channels` output channels
// along dimension `channel_dimension` of its filter (3: depthwise), when
// XNNPACK should take it: the runtime's kernels accept it (an int8 filter
// with zero points of 0 and one scale or one per channel, an int32 bias of
// scale input scale times filter scale, representable rescaling factors)
// but their AVX-512 VNNI kernels do not run it; every scale is a
// normal float, as XNNPACK requires, each channel's rescaling factor below
// 256 and the activation's clamp wider than one value, which XNNPACK refuses
// otherwise; and no sum overflows 32 bits.
bool Int8ConvolutionOf(const TfLiteContext* context,
                       const WeightedOperands& operands,
                       TfLiteFusedActivation activation, int channel_dimension,
                       int channels, Int8Quantization* result) {
  if (!BiasFits(context, operands, kTfLiteInt32, channels)) return false;
  const TfLiteTensor* bias =
      operands.bias < 0 ? nullptr : TensorAt(context, operands.bias);
  TfLiteContext quiet = QuietContext();
  quiet.weights_cache = context->weights_cache;
  std::vector<QuantizedMultiplier> multipliers;
  int32_t min = 0, max = 0;
  if (SharedConvolutionMultipliers(&quiet, "", operands.in, operands.weights,
                                   bias, operands.out, channel_dimension,
                                   channels, &multipliers) != kTfLiteOk ||
      CalculateActivationRangeQuantized(&quiet, activation, operands.out, &min,
                                        &max) != kTfLiteOk ||
      min >= max) {
    return false;
  }
  // The runtime's AVX-512 VNNI kernels, where this processor has them and
  // they take the node, give the reference kernels' results bit for bit in
  // well under half of XNNPACK's time (the face-shaped stack at 480 x 640,
  // one thread: 31 to 36 ms against 81 to 90 ms): the node stays with them.
  // Their AVX2 kernels take as long as XNNPACK's or up to 1.45 times as
  // long (102 to 118 ms), so without VNNI XNNPACK keeps the node.
  ConvParams params;
  params.output_multipliers = multipliers.data();
  params.depth_multiplier =
      channel_dimension == 3 ? channels / operands.in->dims->data[3] : 1;
  const bool depthwise = channel_dimension == 3;
  const int32_t* bias_data = bias != nullptr ? bias->data.i32 : nullptr;
  const std::shared_ptr<const optimized::ChannelSums> sums =
      SharedChannelSums(context, *operands.weights, depthwise);
  if (optimized::SelectedInt8Isa() == optimized::Int8Isa::kAvx512Vnni &&
      optimized::Int8KernelsTake(params, bias_data, depthwise,
                                 optimized::Int8Isa::kAvx512Vnni, *sums)) {
    return false;
  }
  result->input_zero_point = static_cast<int8_t>(operands.in->params.zero_point);
  result->input_scale = operands.in->params.scale;
  result->output_zero_point =
      static_cast<int8_t>(operands.out->params.zero_point);
  result->output_scale = operands.out->params.scale;
  result->output_min = static_cast<int8_t>(min);
  result->output_max = static_cast<int8_t>(max);
  if (!std::isnormal(result->input_scale) ||
      !std::isnormal(result->output_scale)) {
    return false;
  }
  // Checked by SharedConvolutionMultipliers: one scale or one per
  // channel.
  const TfLiteFloatArray& scales =
      *static_cast<const TfLiteAffineQuantization*>(
           operands.weights->quantization.params)
           ->scale;
  result->kernel_scales.resize(channels);
  for (int c = 0; c < channels; ++c) {
    const float scale = scales.data[scales.size == 1 ? 0 : c];
    if (!std::isnormal(scale) ||
        !(double{result->input_scale} * scale / result->output_scale < 255.0)) {
      return false;
    }
    result->kernel_scales[c] = scale;
  }
  return SumsFit32Bits(*sums, bias_data);
}

// The creation parameters of a convolution, depthwise with
// XNN_FLAG_DEPTHWISE_CONVOLUTION in `flags`: float32 with the clamp [min,
// max], or int8 with `int8`.
struct Convolution {
  const char* name = "";
  WindowPadding padding;
  uint32_t kernel_height = 0;
  uint32_t kernel_width = 0;
  uint32_t stride_height = 0;
  uint32_t stride_width = 0;
  uint32_t dilation_height = 0;
  uint32_t dilation_width = 0;
  uint32_t groups = 0;
  size_t group_input_channels = 0;
  size_t group_output_channels = 0;
  float min = 0.0f;
  float max = 0.0f;
  std::optional<Int8Quantization> int8;
  uint32_t flags = 0;
};

// The input, filter and output of a convolution: of rank 4 and one type,
// float32 or int8, the filter constant (and finite for float32).
bool ConvTensorsSupported(const WeightedOperands& operands) {
  if (operands.in == nullptr) return false;
  const TfLiteType type = operands.in->type;
  if (type != kTfLiteFloat32 && type != kTfLiteInt8) return false;
  return IsTensorOf(operands.in, type, 4, 4) &&
         IsTensorOf(operands.weights, type, 4, 4) &&
         IsStatic(operands.weights) && IsTensorOf(operands.out, type, 4, 4) &&
         (type != kTfLiteFloat32 || FiniteWeights(*operands.weights));
}

// Fills the arithmetic of `conv` (an output of `channels` channels along
// `channel_dimension` of the filter): the clamp of `activation` for
// float32, the quantisation for int8. False when XNNPACK cannot compute it.
bool ConvArithmetic(const TfLiteContext* context,
                    const WeightedOperands& operands,
                    TfLiteFusedActivation activation, int channel_dimension,
                    int channels, Convolution* conv) {
  if (operands.in->type == kTfLiteFloat32) {
    return BiasFits(context, operands, kTfLiteFloat32, channels) &&
           ActivationRange(activation, &conv->min, &conv->max);
  }
  Int8Quantization quantization;
  if (!Int8ConvolutionOf(context, operands, activation, channel_dimension,
                         channels, &quantization)) {
    return false;
  }
  conv->int8 = std::move(quantization);
  return true;
}

// Adds the step of a convolution; a PAD that it takes over widens its
// padding. Its operator is shared with the node's other shapes when the
// packed weights outweigh the table of input addresses (one per filter tap
// and output pixel) that a setup for another shape builds anew; a pointwise
// convolution has no such table.
bool AddConvolution(StepBuilder* builder, const WeightedOperands& operands,
                    Convolution conv) {
  int input = operands.input;
  if (const FusedPad* pad = builder->FusedPadOf(input)) {
    input = pad->input;
    conv.padding.top += pad->padding.top;
    conv.padding.right += pad->padding.right;
    conv.padding.bottom += pad->padding.bottom;
    conv.padding.left += pad->padding.left;
  }
  const WindowPadding& p = conv.padding;
  const bool pointwise =
      (conv.flags & XNN_FLAG_DEPTHWISE_CONVOLUTION) == 0 &&
      conv.kernel_height == 1 && conv.kernel_width == 1 &&
      conv.stride_height == 1 && conv.stride_width == 1 &&
      (p.top | p.right | p.bottom | p.left) == 0;
  const uint64_t table_bytes =
      pointwise ? 0
                : uint64_t{ElementCount(*operands.out) /
                           Channels(*operands.out)} *
                      conv.kernel_height * conv.kernel_width * sizeof(void*);
  const bool share = operands.weights->bytes >= table_bytes;

  const void* weights = operands.weights->data.raw;
  const void* bias = operands.bias < 0
                         ? nullptr
                         : builder->context()->tensors[operands.bias].data.raw;
  const auto create = [conv, weights, bias](xnn_operator_t* op) {
    const WindowPadding& p = conv.padding;
    const uint32_t groups = conv.groups;
    const size_t in_channels = conv.group_input_channels;
    const size_t out_channels = conv.group_output_channels;
    if (conv.int8) {
      const Int8Quantization& q = *conv.int8;
      return xnn_create_convolution2d_nhwc_qc8(
          p.top, p.right, p.bottom, p.left, conv.kernel_height,
          conv.kernel_width, conv.stride_height, conv.stride_width,
          conv.dilation_height, conv.dilation_width, groups, in_channels,
          out_channels, groups * in_channels, groups * out_channels,
          q.input_zero_point, q.input_scale, q.kernel_scales.data(),
          static_cast<const int8_t*>(weights),
          static_cast<const int32_t*>(bias), q.output_zero_point,
          q.output_scale, q.output_min, q.output_max, conv.flags, op);
    }
    return xnn_create_convolution2d_nhwc_f32(
        p.top, p.right, p.bottom, p.left, conv.kernel_height,
        conv.kernel_width, conv.stride_height, conv.stride_width,
        conv.dilation_height, conv.dilation_width, groups, in_channels,
        out_channels, groups * in_channels, groups * out_channels,
        static_cast<const float*>(weights), static_cast<const float*>(bias),
        conv.min, conv.max, conv.flags, op);
  };
  PackKey key = {kTfLiteBuiltinConv2d,
                 p.top,
                 p.right,
                 p.bottom,
                 p.left,
                 conv.kernel_height,
                 conv.kernel_width,
                 conv.stride_height,
                 conv.stride_width,
                 conv.dilation_height,
                 conv.dilation_width,
                 conv.groups,
                 conv.group_input_channels,
                 conv.group_output_channels,
                 FloatKey(conv.min),
                 FloatKey(conv.max),
                 conv.flags,
                 AddressKey(weights),
                 AddressKey(bias)};
  Setup setup;
  if (conv.int8) {
    // The interpreters of one model hold quantisation parameters of their
    // own: the key holds their values.
    const Int8Quantization& q = *conv.int8;
    for (const int value : {int{q.input_zero_point}, int{q.output_zero_point},
                            int{q.output_min}, int{q.output_max}}) {
      key.push_back(static_cast<uint64_t>(static_cast<int64_t>(value)));
    }
    key.push_back(FloatKey(q.input_scale));
    key.push_back(FloatKey(q.output_scale));
    for (const float scale : q.kernel_scales) key.push_back(FloatKey(scale));
    setup = SetupImage<int8_t>(xnn_setup_convolution2d_nhwc_qc8,
                               builder->context()->tensors[input]);
  } else {
    setup = SetupImage<float>(xnn_setup_convolution2d_nhwc_f32,
                              builder->context()->tensors[input]);
  }
  return builder->AddWeighted(conv.name, share ? &key : nullptr, create, input,
                              operands.output, std::move(setup));
}

bool VisitConv2D(const TfLiteContext* context, const TfLiteNode& node,
                 const TfLiteConvParams* params, StepBuilder* builder) {
  WeightedOperands operands;
  if (params == nullptr || !GetWeightedOperands(context, node, &operands) ||
      !ConvTensorsSupported(operands)) {
    return false;
  }
  const TfLiteTensor* in = operands.in;
  const TfLiteTensor* weights = operands.weights;
  const TfLiteTensor* out = operands.out;
  const int out_channels = weights->dims->data[0];
  const int in_channels = weights->dims->data[3];
  if (in->dims->data[3] != in_channels ||
      out->dims->data[3] != out_channels) {
    return false;
  }
  Convolution conv;
  conv.name = "CONV_2D";
  conv.kernel_height = static_cast<uint32_t>(weights->dims->data[1]);
  conv.kernel_width = static_cast<uint32_t>(weights->dims->data[2]);
  if (!ConvWindowSupported(*params, *in, *weights, *out, &conv.padding) ||
      !ConvArithmetic(context, operands, params->activation,
                      /*channel_dimension=*/0, out_channels, &conv)) {
    return false;
  }
  if (builder == nullptr) return true;
  conv.stride_height = static_cast<uint32_t>(params->stride_height);
  conv.stride_width = static_cast<uint32_t>(params->stride_width);
  conv.dilation_height = static_cast<uint32_t>(params->dilation_height_factor);
  conv.dilation_width = static_cast<uint32_t>(params->dilation_width_factor);
  conv.groups = 1;
  conv.group_input_channels = static_cast<size_t>(in_channels);
  conv.group_output_channels = static_cast<size_t>(out_channels);
  return AddConvolution(builder, operands, std::move(conv));
}

bool VisitDepthwiseConv2D(const TfLiteContext* context, const TfLiteNode& node,
                          const TfLiteDepthwiseConvParams* params,
                          StepBuilder* builder) {
  WeightedOperands operands;
  if (params == nullptr || !GetWeightedOperands(context, node, &operands) ||
      !ConvTensorsSupported(operands) ||
      operands.weights->dims->data[0] != 1) {
    return false;
  }
  const TfLiteTensor* in = operands.in;
  const TfLiteTensor* weights = operands.weights;
  const TfLiteTensor* out = operands.out;
  const int in_channels = in->dims->data[3];
  const int out_channels = weights->dims->data[3];
  if (out_channels % in_channels != 0 || out->dims->data[3] != out_channels ||
      (params->depth_multiplier != 0 &&
       params->depth_multiplier != out_channels / in_channels)) {
    return false;
  }
  Convolution conv;
  conv.name = "DEPTHWISE_CONV_2D";
  conv.kernel_height = static_cast<uint32_t>(weights->dims->data[1]);
  conv.kernel_width = static_cast<uint32_t>(weights->dims->data[2]);
  if (!ConvWindowSupported(*params, *in, *weights, *out, &conv.padding) ||
      !ConvArithmetic(context, operands, params->activation,
                      /*channel_dimension=*/3, out_channels, &conv)) {
    return false;
  }
  if (builder == nullptr) return true;
  conv.stride_height = static_cast<uint32_t>(params->stride_height);
  conv.stride_width = static_cast<uint32_t>(params->stride_width);
  conv.dilation_height = static_cast<uint32_t>(params->dilation_height_factor);
  conv.dilation_width = static_cast<uint32_t>(params->dilation_width_factor);
  conv.groups = static_cast<uint32_t>(in_channels);
  conv.group_input_channels = 1;
  conv.group_output_channels = static_cast<size_t>(out_channels / in_channels);
  conv.flags = XNN_FLAG_DEPTHWISE_CONVOLUTION;
  return AddConvolution(builder, operands, std::move(conv));
}

bool VisitFullyConnected(const TfLiteContext* context, const TfLiteNode& node,
                         const TfLiteFullyConnectedParams* params,
                         StepBuilder* builder) {
  WeightedOperands operands;
  if (params == nullptr ||
      params->weights_format != kTfLiteFullyConnectedWeightsFormatDefault ||
      !GetWeightedOperands(context, node, &operands)) {
    return false;
  }
  const TfLiteTensor* in = operands.in;
  const TfLiteTensor* weights = operands.weights;
  const TfLiteTensor* out = operands.out;
  if (!IsFloatTensor(in, 1, XNN_MAX_TENSOR_DIMS) ||
      !IsFloatTensor(weights, 2, 2) || !IsStatic(weights) ||
      !IsFloatTensor(out, 1, XNN_MAX_TENSOR_DIMS)) {
    return false;
  }
  const int units = weights->dims->data[0];
  const int depth = weights->dims->data[1];
  const int in_rank = in->dims->size;
  const int out_rank = out->dims->size;
  if (out->dims->data[out_rank - 1] != units) return false;
  if (params->keep_num_dims) {
    // The input keeps its leading dimensions.
    if (in->dims->data[in_rank - 1] != depth || out_rank != in_rank) return false;
  } else if (out_rank != 2) {
    return false;
  }
  // Each output row reads one row of `depth` input values.
  const size_t rows = ElementCount(*out) / static_cast<size_t>(units);
  if (ElementCount(*in) != rows * static_cast<size_t>(depth)) return false;
  if (!BiasFits(context, operands, kTfLiteFloat32, units)) return false;
  float min = 0, max = 0;
  if (!ActivationRange(params->activation, &min, &max)) return false;
  if (builder == nullptr) return true;

  const float* weight_data = weights->data.f;
  const float* bias = operands.BiasData(context);
  const auto inputs = static_cast<size_t>(depth);
  const auto outputs = static_cast<size_t>(units);
  const auto create = [=](xnn_operator_t* op) {
    return xnn_create_fully_connected_nc_f32(inputs, outputs, inputs, outputs,
                                             weight_data, bias, min, max, 0,
                                             op);
  };
  const PackKey key = {kTfLiteBuiltinFullyConnected,
                       inputs,
                       outputs,
                       FloatKey(min),
                       FloatKey(max),
                       AddressKey(weight_data),
                       AddressKey(bias)};
  return builder->AddWeighted(
      "FULLY_CONNECTED", &key, create, operands.input, operands.output,
      SetupRows(xnn_setup_fully_connected_nc_f32, rows));
}

bool VisitPool2D(const TfLiteContext* context, const TfLiteNode& node,
                 int32_t code, const TfLitePoolParams* params,
                 StepBuilder* builder) {
  if (params == nullptr || !UnaryOperandsOfRank4(context, node)) return false;
  const TfLiteTensor& in = *TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor& out = *TensorAt(context, node.outputs->data[0]);
  // A 1x1 window is no pooling for XNNPACK. XNNPACK visits every cell of a
  // window, those in the padding too, through a table of a pointer per cell
  // and output element, where the CPU kernels clip each window to the
  // input: a window larger than the input would cost it more than the CPU,
  // without bound.
  if (params->filter_height < 1 || params->filter_width < 1 ||
      int64_t{params->filter_height} * params->filter_width < 2 ||
      params->filter_height > in.dims->data[1] ||
      params->filter_width > in.dims->data[2] ||
      params->stride_height < 1 || params->stride_width < 1) {
    return false;
  }
  float min = 0, max = 0;
  WindowPadding padding;
  if (!ActivationRange(params->activation, &min, &max) ||
      !ComputeWindowPadding(params->padding, in, out, params->filter_height,
                            params->filter_width, params->stride_height,
                            params->stride_width, 1, 1, &padding)) {
    return false;
  }
  if (builder == nullptr) return true;
  const auto height = static_cast<uint32_t>(params->filter_height);
  const auto width = static_cast<uint32_t>(params->filter_width);
  const auto stride_height = static_cast<uint32_t>(params->stride_height);
  const auto stride_width = static_cast<uint32_t>(params->stride_width);
  const auto channels = static_cast<size_t>(in.dims->data[3]);
  xnn_operator_t op = nullptr;
  if (code == kTfLiteBuiltinMaxPool2d) {
    const xnn_status status = xnn_create_max_pooling2d_nhwc_f32(
        padding.top, padding.right, padding.bottom, padding.left, height,
        width, stride_height, stride_width, 1, 1, channels, channels, channels,
        min, max, 0, &op);
    return builder->AddOperator(
        "MAX_POOL_2D", status, op, {node.inputs->data[0]},
        node.outputs->data[0],
        SetupImage(xnn_setup_max_pooling2d_nhwc_f32, in));
  }
  const xnn_status status = xnn_create_average_pooling2d_nhwc_f32(
      padding.top, padding.right, padding.bottom, padding.left, height, width,
      stride_height, stride_width, channels, channels, channels, min, max, 0,
      &op);
  return builder->AddOperator(
      "AVERAGE_POOL_2D", status, op, {node.inputs->data[0]},
      node.outputs->data[0],
      SetupImage(xnn_setup_average_pooling2d_nhwc_f32, in));
}

// Element `i` of a constant int32 or int64 tensor.
int64_t ConstantInteger(const TfLiteTensor& tensor, int i) {
  return tensor.type == kTfLiteInt64 ? tensor.data.i64[i] : tensor.data.i32[i];
}

// The paddings of a PAD node, one pair (before, after) per dimension of
// its input (float32 or int8); false for a node XNNPACK cannot run.
bool PadAmounts(const TfLiteContext* context, const TfLiteNode& node,
                std::vector<size_t>* before, std::vector<size_t>* after) {
  if (node.inputs->size != 2 || node.outputs->size != 1) return false;
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* paddings = TensorAt(context, node.inputs->data[1]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (!IsGraphTensor(in, 1, XNN_MAX_TENSOR_DIMS) ||
      !IsTensorOf(out, in->type, 1, XNN_MAX_TENSOR_DIMS) || paddings == nullptr ||
      !IsStatic(paddings) ||
      (paddings->type != kTfLiteInt32 && paddings->type != kTfLiteInt64)) {
    return false;
  }
  const int rank = in->dims->size;
  if (paddings->dims->size != 2 || paddings->dims->data[0] != rank ||
      paddings->dims->data[1] != 2 || out->dims->size != rank) {
    return false;
  }
  before->assign(rank, 0);
  after->assign(rank, 0);
  for (int d = 0; d < rank; ++d) {
    const int64_t pre = ConstantInteger(*paddings, 2 * d);
    const int64_t post = ConstantInteger(*paddings, 2 * d + 1);
    if (pre < 0 || post < 0 ||
        in->dims->data[d] + pre + post != out->dims->data[d]) {
      return false;
    }
    (*before)[d] = static_cast<size_t>(pre);
    (*after)[d] = static_cast<size_t>(post);
  }
  return true;
}

bool VisitPad(const TfLiteContext* context, const TfLiteNode& node,
              StepBuilder* builder) {
  std::vector<size_t> before, after;
  if (!PadAmounts(context, node, &before, &after)) return false;
  if (builder == nullptr) return true;
  const TfLiteTensor& in = context->tensors[node.inputs->data[0]];
  const std::vector<size_t> shape = Shape(in);
  using PadSetup = xnn_status (*)(xnn_operator_t, size_t, const size_t*,
                                  const size_t*, const size_t*, const void*,
                                  void*, pthreadpool_t);
  xnn_operator_t op = nullptr;
  xnn_status status;
  PadSetup setup;
  if (in.type == kTfLiteFloat32) {
    static constexpr float kZero = 0.0f;
    status = xnn_create_constant_pad_nd_x32(&kZero, 0, &op);
    setup = xnn_setup_constant_pad_nd_x32;
  } else {
    // int8 values pad with the zero point, as the runtime's kernel does
    // (its output keeps the input's quantisation). XNNPACK copies the
    // value when it creates the operator.
    const auto zero_point = static_cast<int8_t>(in.params.zero_point);
    status = xnn_create_constant_pad_nd_x8(&zero_point, 0, &op);
    setup = xnn_setup_constant_pad_nd_x8;
  }
  return builder->AddOperator(
      "PAD", status, op, {node.inputs->data[0]}, node.outputs->data[0],
      [setup, shape, before, after](xnn_operator_t op, const void* const* in,
                                    void* out, pthreadpool_t pool) {
        return setup(op, shape.size(), shape.data(), before.data(),
                     after.data(), in[0], out, pool);
      });
}

bool VisitPrelu(const TfLiteContext* context, const TfLiteNode& node,
                StepBuilder* builder) {
  if (node.inputs->size != 2 || node.outputs->size != 1) return false;
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* slope = TensorAt(context, node.inputs->data[1]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (!IsFloatTensor(in, 4, 4) || !IsFloatTensor(out, 4, 4) ||
      !TfLiteIntArrayEqual(in->dims, out->dims) ||
      !IsFloatTensor(slope, 1, 4) || !IsStatic(slope)) {
    return false;
  }
  // One slope per channel: [..., channels] with every other dimension 1.
  const int channels = in->dims->data[3];
  const TfLiteIntArray* dims = slope->dims;
  if (dims->data[dims->size - 1] != channels) return false;
  for (int d = 0; d + 1 < dims->size; ++d) {
    if (dims->data[d] != 1) return false;
  }
  if (builder == nullptr) return true;
  const auto count = static_cast<size_t>(channels);
  xnn_operator_t op = nullptr;
  const xnn_status status = xnn_create_prelu_nc_f32(count, count, count,
                                                    slope->data.f, 0, &op);
  return builder->AddOperator(
      "PRELU", status, op, {node.inputs->data[0]}, node.outputs->data[0],
      SetupRows(xnn_setup_prelu_nc_f32, ElementCount(*in) / count));
}

bool VisitResizeBilinear(const TfLiteContext* context, const TfLiteNode& node,
                         const TfLiteResizeBilinearParams* params,
                         StepBuilder* builder) {
  if (params == nullptr || node.inputs->size != 2 ||
      node.outputs->size != 1 ||
      (params->align_corners && params->half_pixel_centers)) {
    return false;
  }
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* size = TensorAt(context, node.inputs->data[1]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (!IsFloatTensor(in, 4, 4) || !IsFloatTensor(out, 4, 4) ||
      size == nullptr || !IsStatic(size) ||
      in->dims->data[0] != out->dims->data[0] ||
      in->dims->data[3] != out->dims->data[3]) {
    return false;
  }
  if (builder == nullptr) return true;
  uint32_t flags = 0;
  if (params->align_corners) {
    flags = XNN_FLAG_ALIGN_CORNERS;
  } else if (!params->half_pixel_centers) {
    flags = XNN_FLAG_TENSORFLOW_LEGACY_MODE;
  }
  const std::vector<size_t> in_shape = Shape(*in);
  const std::vector<size_t> out_shape = Shape(*out);
  const size_t channels = in_shape[3];
  xnn_operator_t op = nullptr;
  const xnn_status status = xnn_create_resize_bilinear2d_nhwc_f32(
      channels, channels, channels, flags, &op);
  return builder->AddOperator(
      "RESIZE_BILINEAR", status, op, {node.inputs->data[0]},
      node.outputs->data[0],
      [in_shape, out_shape](xnn_operator_t op, const void* const* in,
                            void* out, pthreadpool_t pool) {
        return xnn_setup_resize_bilinear2d_nhwc_f32(
            op, in_shape[0], in_shape[1], in_shape[2], out_shape[1],
            out_shape[2], static_cast<const float*>(in[0]),
            static_cast<float*>(out), pool);
      });
}

bool VisitReshape(const TfLiteContext* context, const TfLiteNode& node,
                  StepBuilder* builder) {
  if ((node.inputs->size != 1 && node.inputs->size != 2) ||
      node.outputs->size != 1) {
    return false;
  }
  const int input = node.inputs->data[0];
  const int output = node.outputs->data[0];
  const TfLiteTensor* in = TensorAt(context, input);
  const TfLiteTensor* out = TensorAt(context, output);
  if (!IsGraphTensor(in, 0, XNN_MAX_TENSOR_DIMS) ||
      !IsTensorOf(out, in->type, 0, XNN_MAX_TENSOR_DIMS) ||
      ElementCount(*in) != ElementCount(*out)) {
    return false;
  }
  // A shape computed at run time is not a static reshape.
  if (node.inputs->size == 2) {
    const TfLiteTensor* shape = TensorAt(context, node.inputs->data[1]);
    if (shape == nullptr || !IsStatic(shape)) return false;
  }
  if (builder == nullptr) return true;
  builder->AddCopy("RESHAPE", input, output, /*flip_top_bits=*/false);
  return true;
}

// DEQUANTIZE of int8 values with one scale and zero point: XNNPACK's
// conversion, scale * (q - zero_point) rounded once to float as on the
// runtime's kernel, gives the same floats.
bool VisitDequantize(const TfLiteContext* context, const TfLiteNode& node,
                     StepBuilder* builder) {
  if (node.inputs->size != 1 || node.outputs->size != 1) return false;
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (!IsTensorOf(in, kTfLiteInt8, 0, XNN_MAX_TENSOR_DIMS) ||
      !IsFloatTensor(out, 0, XNN_MAX_TENSOR_DIMS) ||
      !TfLiteIntArrayEqual(in->dims, out->dims)) {
    return false;
  }
  TfLiteContext quiet = QuietContext();
  const float scale = in->params.scale;
  if (CheckPerTensorQuantization(&quiet, "", "", in) != kTfLiteOk ||
      !std::isnormal(scale)) {
    return false;
  }
  if (builder == nullptr) return true;
  const size_t channels = Channels(*in);
  xnn_operator_t op = nullptr;
  const xnn_status status = xnn_create_convert_nc_qs8_f32(
      channels, channels, channels, scale,
      static_cast<int8_t>(in->params.zero_point), 0, &op);
  return builder->AddOperator(
      "DEQUANTIZE", status, op, {node.inputs->data[0]}, node.outputs->data[0],
      SetupRows<int8_t, float>(xnn_setup_convert_nc_qs8_f32,
                               ElementCount(*in) / channels));
}

// QUANTIZE between int8 and uint8 at one scale, the zero point moved by
// 128 with the type: the same real values, each stored one 128 higher
// (int8 to uint8) or lower, which flips its top bit. The runtime's kernel
// rescales by a factor of 1 there, exactly.
bool VisitQuantize(const TfLiteContext* context, const TfLiteNode& node,
                   StepBuilder* builder) {
  if (node.inputs->size != 1 || node.outputs->size != 1) return false;
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (in == nullptr || out == nullptr ||
      !((in->type == kTfLiteInt8 && out->type == kTfLiteUInt8) ||
        (in->type == kTfLiteUInt8 && out->type == kTfLiteInt8)) ||
      !IsTensorOf(in, in->type, 0, XNN_MAX_TENSOR_DIMS) ||
      !IsTensorOf(out, out->type, 0, XNN_MAX_TENSOR_DIMS) ||
      !TfLiteIntArrayEqual(in->dims, out->dims)) {
    return false;
  }
  TfLiteContext quiet = QuietContext();
  const int shift = in->type == kTfLiteInt8 ? 128 : -128;
  if (CheckPerTensorQuantization(&quiet, "", "", in) != kTfLiteOk ||
      CheckPerTensorQuantization(&quiet, "", "", out) != kTfLiteOk ||
      FloatKey(in->params.scale) != FloatKey(out->params.scale) ||
      out->params.zero_point != in->params.zero_point + shift) {
    return false;
  }
  if (builder == nullptr) return true;
  builder->AddCopy("QUANTIZE", node.inputs->data[0], node.outputs->data[0],
                   /*flip_top_bits=*/true);
  return true;
}

bool VisitNode(const TfLiteContext* context, const TfLiteNode& node,
               const TfLiteRegistration& registration,
               StepBuilder* builder) {
  switch (registration.builtin_code) {
    case kTfLiteBuiltinAdd: {
      const auto* params = static_cast<const TfLiteAddParams*>(node.builtin_data);
      return params != nullptr &&
             VisitBinary(context, node, kTfLiteBuiltinAdd, params->activation,
                         builder);
    }
    case kTfLiteBuiltinMul: {
      const auto* params = static_cast<const TfLiteMulParams*>(node.builtin_data);
      return params != nullptr &&
             VisitBinary(context, node, kTfLiteBuiltinMul, params->activation,
                         builder);
    }
    case kTfLiteBuiltinSub: {
      const auto* params = static_cast<const TfLiteSubParams*>(node.builtin_data);
      return params != nullptr &&
             VisitBinary(context, node, kTfLiteBuiltinSub, params->activation,
                         builder);
    }
    case kTfLiteBuiltinConv2d:
      return VisitConv2D(context, node,
                         static_cast<const TfLiteConvParams*>(node.builtin_data),
                         builder);
    case kTfLiteBuiltinDepthwiseConv2d:
      return VisitDepthwiseConv2D(
          context, node,
          static_cast<const TfLiteDepthwiseConvParams*>(node.builtin_data),
          builder);
    case kTfLiteBuiltinFullyConnected:
      return VisitFullyConnected(
          context, node,
          static_cast<const TfLiteFullyConnectedParams*>(node.builtin_data),
          builder);
    case kTfLiteBuiltinMaxPool2d:
    case kTfLiteBuiltinAveragePool2d:
      return VisitPool2D(context, node, registration.builtin_code,
                         static_cast<const TfLitePoolParams*>(node.builtin_data),
                         builder);
    case kTfLiteBuiltinRelu:
    case kTfLiteBuiltinRelu6:
    case kTfLiteBuiltinLogistic:
      return VisitActivation(context, node, registration.builtin_code, builder);
    case kTfLiteBuiltinSoftmax:
      return VisitSoftmax(
          context, node,
          static_cast<const TfLiteSoftmaxParams*>(node.builtin_data), builder);
    case kTfLiteBuiltinPad:
      return VisitPad(context, node, builder);
    case kTfLiteBuiltinPrelu:
      return VisitPrelu(context, node, builder);
    case kTfLiteBuiltinResizeBilinear:
      return VisitResizeBilinear(
          context, node,
          static_cast<const TfLiteResizeBilinearParams*>(node.builtin_data),
          builder);
    case kTfLiteBuiltinReshape:
      return VisitReshape(context, node, builder);
    case kTfLiteBuiltinDequantize:
      return VisitDequantize(context, node, builder);
    case kTfLiteBuiltinQuantize:
      return VisitQuantize(context, node, builder);
    default:
      return false;
  }
}

// ---- The kernel of one partition ----

// A node of a partition and its registration.
struct PartitionNode {
  int index = -1;
  TfLiteNode* node = nullptr;
  TfLiteRegistration* registration = nullptr;
};

class Kernel {
 public:
  Kernel(Delegate* delegate, const TfLiteDelegateParams& params)
      : delegate_(delegate),
        nodes_(params.nodes_to_replace->data,
               params.nodes_to_replace->data + params.nodes_to_replace->size),
        outputs_(params.output_tensors->data,
                 params.output_tensors->data + params.output_tensors->size) {}

  // Makes the partition's operators for the current shapes (shared
  // operators are found again) and plans its workspace.
  TfLiteStatus Prepare(TfLiteContext* context) {
    prepared_ = false;
    std::vector<PartitionNode> nodes;
    for (const int node_index : nodes_) {
      PartitionNode& node = nodes.emplace_back();
      node.index = node_index;
      if (context->GetNodeAndRegistration(context, node_index, &node.node,
                                          &node.registration) != kTfLiteOk) {
        return CannotRun(context, node_index);
      }
    }
    std::vector<std::vector<char>> constants;
    const std::map<int, FusedPad> fused_pads = FindFusedPads(context, nodes);
    StepBuilder builder(context, delegate_, fused_pads, &constants);
    for (const PartitionNode& node : nodes) {
      if (node.registration->builtin_code == kTfLiteBuiltinPad &&
          node.node->outputs->size == 1 &&
          fused_pads.count(node.node->outputs->data[0]) != 0) {
        continue;
      }
      if (!VisitNode(context, *node.node, *node.registration, &builder)) {
        return CannotRun(context, node.index);
      }
    }
    // The steps of the last shapes keep their shared operators until the
    // new ones hold them too.
    std::vector<Step> steps = builder.TakeSteps();
    std::unique_ptr<char, LargeBlockDeleter> workspace;
    if (!PlaceValues(context, &steps, &workspace)) return kTfLiteError;
    steps_ = std::move(steps);
    workspace_ = std::move(workspace);
    constants_ = std::move(constants);
    prepared_ = true;
    runtimes_built.fetch_add(1, std::memory_order_relaxed);
    return kTfLiteOk;
  }

  TfLiteStatus Invoke(TfLiteContext* context) {
    if (!prepared_) {
      context->ReportError(context, "XNNPACK: the partition is not prepared.");
      return kTfLiteError;
    }
    pthreadpool_t threadpool = delegate_->threadpool;
    for (Step& step : steps_) {
      const void* inputs[2] = {Address(context, step.inputs[0]),
                               Address(context, step.inputs[1])};
      void* output = Address(context, step.output);
      if (!step.setup) {
        if (step.flip_top_bits) {
          FlipTopBits(inputs[0], output, step.copy_bytes);
        } else if (output != inputs[0]) {
          std::memcpy(output, inputs[0], step.copy_bytes);
        }
        continue;
      }
      std::unique_lock<std::mutex> lock;
      xnn_operator_t op = step.own.get();
      bool set_up = step.bound[0] == inputs[0] && step.bound[1] == inputs[1] &&
                    step.bound[2] == output;
      if (step.shared != nullptr) {
        lock = std::unique_lock<std::mutex>(step.shared->mutex);
        op = step.shared->op.get();
        set_up = set_up && step.shared->set_up_for == step.serial;
      }
      if (!set_up) {
        const xnn_status status = step.setup(op, inputs, output, threadpool);
        if (status != xnn_status_success) {
          step.bound[2] = nullptr;
          if (step.shared != nullptr) step.shared->set_up_for = 0;
          return Failed(context, step, "set up", status);
        }
        step.bound[0] = inputs[0];
        step.bound[1] = inputs[1];
        step.bound[2] = output;
        if (step.shared != nullptr) step.shared->set_up_for = step.serial;
      }
      const xnn_status status = xnn_run_operator(op, threadpool);
      if (status != xnn_status_success) {
        return Failed(context, step, "run", status);
      }
    }
    return kTfLiteOk;
  }

 private:
  static TfLiteStatus CannotRun(TfLiteContext* context, int node_index) {
    context->ReportError(context,
                         "XNNPACK cannot run node %d with the current shapes.",
                         node_index);
    return kTfLiteError;
  }

  static TfLiteStatus Failed(TfLiteContext* context, const Step& step,
                             const char* what, xnn_status status) {
    context->ReportError(context, "XNNPACK could not %s the %s operator "
                         "(status %d).",
                         what, step.name, static_cast<int>(status));
    return kTfLiteError;
  }

  static void* Address(TfLiteContext* context, const Buffer& buffer) {
    if (buffer.fixed != nullptr) return buffer.fixed;
    return buffer.tensor < 0 ? nullptr : context->tensors[buffer.tensor].data.raw;
  }

  // The PADs that a convolution of the partition takes over, by their
  // output: of height and width only, their output read by that
  // convolution alone and by no other partition. Neither sum of paddings
  // overflows: a window padding and a PAD's each fit in 31 bits.
  std::map<int, FusedPad> FindFusedPads(
      const TfLiteContext* context,
      const std::vector<PartitionNode>& nodes) const {
    std::map<int, int> readers;
    std::map<int, FusedPad> pads;
    for (const PartitionNode& entry : nodes) {
      const TfLiteNode& node = *entry.node;
      for (int i = 0; i < node.inputs->size; ++i) ++readers[node.inputs->data[i]];
      std::vector<size_t> before, after;
      if (entry.registration->builtin_code != kTfLiteBuiltinPad ||
          !PadAmounts(context, node, &before, &after) || before.size() != 4 ||
          before[0] != 0 || after[0] != 0 || before[3] != 0 || after[3] != 0 ||
          outputs_.count(node.outputs->data[0]) != 0) {
        continue;
      }
      FusedPad pad;
      pad.input = node.inputs->data[0];
      pad.padding.top = static_cast<uint32_t>(before[1]);
      pad.padding.bottom = static_cast<uint32_t>(after[1]);
      pad.padding.left = static_cast<uint32_t>(before[2]);
      pad.padding.right = static_cast<uint32_t>(after[2]);
      pads.emplace(node.outputs->data[0], pad);
    }
    std::map<int, FusedPad> fused;
    for (const PartitionNode& entry : nodes) {
      const int32_t code = entry.registration->builtin_code;
      if ((code != kTfLiteBuiltinConv2d &&
           code != kTfLiteBuiltinDepthwiseConv2d) ||
          entry.node->inputs->size < 1) {
        continue;
      }
      const int input = entry.node->inputs->data[0];
      const auto pad = pads.find(input);
      if (pad != pads.end() && readers[input] == 1) fused.insert(*pad);
    }
    return fused;
  }

  // Places the values that the partition's steps exchange among themselves
  // in one workspace, each alive from the step that writes it to the last
  // step that reads it; every other buffer is the interpreter's.
  bool PlaceValues(TfLiteContext* context, std::vector<Step>* steps,
                   std::unique_ptr<char, LargeBlockDeleter>* workspace) const {
    std::map<int, size_t> request_of;
    std::vector<ArenaRequest> requests;
    for (size_t s = 0; s < steps->size(); ++s) {
      const int tensor = (*steps)[s].output.tensor;
      if (outputs_.count(tensor) != 0 || request_of.count(tensor) != 0) continue;
      request_of.emplace(tensor, requests.size());
      requests.push_back({context->tensors[tensor].bytes, static_cast<int>(s),
                          static_cast<int>(s)});
    }
    for (size_t s = 0; s < steps->size(); ++s) {
      const Step& step = (*steps)[s];
      for (int i = 0; i < step.input_count; ++i) {
        const auto found = request_of.find(step.inputs[i].tensor);
        if (step.inputs[i].fixed != nullptr || found == request_of.end()) continue;
        ArenaRequest& request = requests[found->second];
        request.last_step = std::max(request.last_step, static_cast<int>(s));
      }
    }
    std::vector<size_t> offsets;
    size_t total = 0;
    // Room for XNNPACK's reads past the last value, in whole alignments.
    size_t size = 0;
    if (!PlanArena(requests, kWorkspaceAlignment, &offsets, &total) ||
        __builtin_add_overflow(total, XNN_EXTRA_BYTES + kWorkspaceAlignment - 1,
                               &size)) {
      context->ReportError(context,
                           "XNNPACK: the partition's values are too large.");
      return false;
    }
    size &= ~(kWorkspaceAlignment - 1);
    workspace->reset(
        static_cast<char*>(AllocateLargeBlock(kWorkspaceAlignment, size)));
    if (*workspace == nullptr) {
      context->ReportError(context,
                           "XNNPACK: could not allocate %zu bytes for the "
                           "partition's values.",
                           size);
      return false;
    }
    const auto place = [&](Buffer* buffer) {
      const auto found = request_of.find(buffer->tensor);
      if (buffer->fixed == nullptr && found != request_of.end()) {
        buffer->fixed = workspace->get() + offsets[found->second];
      }
    };
    for (Step& step : *steps) {
      for (int i = 0; i < step.input_count; ++i) place(&step.inputs[i]);
      place(&step.output);
    }
    return true;
  }

  Delegate* delegate_;
  std::vector<int> nodes_;
  std::set<int> outputs_;
  bool prepared_ = false;
  std::vector<Step> steps_;
  // The values the steps exchange, and copies of constants they read.
  std::unique_ptr<char, LargeBlockDeleter> workspace_;
  std::vector<std::vector<char>> constants_;
};

void* KernelInit(TfLiteContext*, const char* buffer, size_t) {
  const auto* params = reinterpret_cast<const TfLiteDelegateParams*>(buffer);
  if (params == nullptr || params->delegate == nullptr) return nullptr;
  return new Kernel(Owner(params->delegate), *params);
}

void KernelFree(TfLiteContext*, void* data) { delete static_cast<Kernel*>(data); }

TfLiteStatus KernelPrepare(TfLiteContext* context, TfLiteNode* node) {
  auto* kernel = static_cast<Kernel*>(node->user_data);
  if (kernel == nullptr) return kTfLiteError;
  return kernel->Prepare(context);
}

TfLiteStatus KernelInvoke(TfLiteContext* context, TfLiteNode* node) {
  auto* kernel = static_cast<Kernel*>(node->user_data);
  if (kernel == nullptr) return kTfLiteError;
  return kernel->Invoke(context);
}

// `supported` without the int8 PADs that no convolution among them reads as
// its only reader, and so takes over as its padding: XNNPACK's pad
// operator copies int8 values several times slower than the runtime's PAD
// (the face network's pads before its depthwise convolutions, which the
// runtime's vector kernels keep, cost 10 ms on XNNPACK at 480 x 640 against
// 1 ms on the runtime).
std::vector<int> WithoutLonePads(TfLiteContext* context,
                                 const TfLiteIntArray* plan,
                                 const std::vector<int>& supported) {
  const std::set<int> claimed(supported.begin(), supported.end());
  // The nodes of the plan that read each tensor.
  std::map<int, std::vector<int>> readers;
  for (int i = 0; i < plan->size; ++i) {
    TfLiteNode* node = nullptr;
    TfLiteRegistration* registration = nullptr;
    if (context->GetNodeAndRegistration(context, plan->data[i], &node,
                                        &registration) != kTfLiteOk) {
      return {};
    }
    for (int j = 0; j < node->inputs->size; ++j) {
      readers[node->inputs->data[j]].push_back(plan->data[i]);
    }
  }
  std::vector<int> kept;
  for (const int index : supported) {
    TfLiteNode* node = nullptr;
    TfLiteRegistration* registration = nullptr;
    if (context->GetNodeAndRegistration(context, index, &node,
                                        &registration) != kTfLiteOk) {
      return {};
    }
    if (registration->builtin_code == kTfLiteBuiltinPad &&
        context->tensors[node->inputs->data[0]].type == kTfLiteInt8) {
      const std::vector<int>& by = readers[node->outputs->data[0]];
      TfLiteNode* reader = nullptr;
      TfLiteRegistration* reader_registration = nullptr;
      if (by.size() != 1 || claimed.count(by[0]) == 0 ||
          context->GetNodeAndRegistration(context, by[0], &reader,
                                          &reader_registration) != kTfLiteOk ||
          (reader_registration->builtin_code != kTfLiteBuiltinConv2d &&
           reader_registration->builtin_code !=
               kTfLiteBuiltinDepthwiseConv2d)) {
        continue;
      }
    }
    kept.push_back(index);
  }
  return kept;
}

TfLiteStatus DelegatePrepare(TfLiteContext* context, TfLiteDelegate* delegate) {
  TfLiteIntArray* plan = nullptr;
  TF_LITE_ENSURE_STATUS(context->GetExecutionPlan(context, &plan));
  std::vector<int> supported;
  for (int i = 0; i < plan->size; ++i) {
    TfLiteNode* node = nullptr;
    TfLiteRegistration* registration = nullptr;
    TF_LITE_ENSURE_STATUS(context->GetNodeAndRegistration(
        context, plan->data[i], &node, &registration));
    if (node->delegate == nullptr &&
        VisitNode(context, *node, *registration, nullptr)) {
      supported.push_back(plan->data[i]);
    }
  }
  supported = WithoutLonePads(context, plan, supported);
  if (supported.empty()) return kTfLiteOk;
  std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)> nodes(
      TfLiteIntArrayCreate(static_cast<int>(supported.size())),
      TfLiteIntArrayFree);
  if (nodes == nullptr) return kTfLiteError;
  std::copy(supported.begin(), supported.end(), nodes->data);
  const TfLiteRegistration kernel = {KernelInit,  KernelFree,
                                     KernelPrepare, KernelInvoke,
                                     kTfLiteBuiltinDelegate, kKernelName,
                                     1,           nullptr};
  return context->ReplaceNodeSubsetsWithDelegateKernels(context, kernel,
                                                        nodes.get(), delegate);
}

}  // namespace
}  // namespace xnnpack
}  // namespace tflite

extern "C" {

TfLiteXNNPackDelegateOptions TfLiteXNNPackDelegateOptionsDefault(void) {
  TfLiteXNNPackDelegateOptions options = {};
  options.num_threads = 1;
  return options;
}

TfLiteDelegate* TfLiteXNNPackDelegateCreate(
    const TfLiteXNNPackDelegateOptions* options) {
  using tflite::xnnpack::Delegate;
  const TfLiteXNNPackDelegateOptions chosen =
      options != nullptr ? *options : TfLiteXNNPackDelegateOptionsDefault();
  if (chosen.num_threads < 0 || !tflite::xnnpack::XnnpackAvailable()) {
    return nullptr;
  }
  auto delegate = std::make_unique<Delegate>();
  delegate->options = chosen;
  if (chosen.num_threads > 1) {
    delegate->threadpool =
        pthreadpool_create(static_cast<size_t>(chosen.num_threads));
    if (delegate->threadpool == nullptr) return nullptr;
  }
  delegate->base.data_ = delegate.get();
  delegate->base.Prepare = tflite::xnnpack::DelegatePrepare;
  // The operators are made for static shapes, from shapes that the CPU
  // kernels have propagated.
  delegate->base.flags = kTfLiteDelegateFlagsRequirePropagatedShapes;
  return &delegate.release()->base;
}

void* TfLiteXNNPackDelegateGetThreadPool(TfLiteDelegate* delegate) {
  if (delegate == nullptr) return nullptr;
  return tflite::xnnpack::Owner(delegate)->threadpool;
}

void TfLiteXNNPackDelegateDelete(TfLiteDelegate* delegate) {
  if (delegate != nullptr) delete tflite::xnnpack::Owner(delegate);
}

int64_t TfLiteXNNPackDelegateRuntimesBuilt(void) {
  return tflite::xnnpack::runtimes_built.load(std::memory_order_relaxed);
}

int64_t TfLiteXNNPackDelegateWeightsPacked(void) {
  return tflite::xnnpack::weights_packed.load(std::memory_order_relaxed);
}

}  // extern "C"
