#include "tflite/delegates/xnnpack/xnnpack_delegate.h"

#include <pthreadpool.h>
#include <xnnpack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/kernels/padding.h"

namespace tflite {
namespace xnnpack {
namespace {

constexpr char kKernelName[] = "TfLiteXNNPackDelegate";
// Binary operators broadcast over at most four dimensions.
constexpr int kMaxBroadcastRank = 4;

std::atomic<int64_t> runtimes_built{0};

bool XnnpackAvailable() {
  // XNNPACK counts its initialisations; the runtime keeps one for the life
  // of the process.
  static const bool available = xnn_initialize(nullptr) == xnn_status_success;
  return available;
}

struct Delegate {
  TfLiteDelegate base = TfLiteDelegateCreate();
  TfLiteXNNPackDelegateOptions options = {};
  pthreadpool_t threadpool = nullptr;

  ~Delegate() {
    if (threadpool != nullptr) pthreadpool_destroy(threadpool);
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

// A float32 tensor of rank `min_rank` to `max_rank` without an empty
// dimension.
bool IsFloatTensor(const TfLiteTensor* tensor, int min_rank, int max_rank) {
  if (tensor == nullptr || tensor->type != kTfLiteFloat32 ||
      tensor->dims == nullptr || tensor->dims->size < min_rank ||
      tensor->dims->size > max_rank) {
    return false;
  }
  for (int i = 0; i < tensor->dims->size; ++i) {
    if (tensor->dims->data[i] <= 0) return false;
  }
  return true;
}

bool IsStatic(const TfLiteTensor* tensor) {
  return tensor->allocation_type == kTfLiteMmapRo && tensor->data.raw != nullptr;
}

// Whether every value of a float tensor is finite. XNNPACK's convolutions
// multiply the zeros of their padding by the weights, where the CPU kernels
// leave the padding out: a NaN or infinite weight (0 x NaN and 0 x inf are
// NaN) would give other results near the edges.
bool AllFinite(const TfLiteTensor& tensor) {
  const size_t count = tensor.bytes / sizeof(float);
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(tensor.data.f[i])) return false;
  }
  return true;
}

// The clamp of a fused activation; false for those that are no clamp.
bool ActivationRange(TfLiteFusedActivation activation, float* min, float* max) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  switch (activation) {
    case kTfLiteActNone:
      *min = -kInf;
      *max = kInf;
      return true;
    case kTfLiteActRelu:
      *min = 0.0f;
      *max = kInf;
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

// Builds one XNNPACK subgraph from the nodes of a partition. Tensors that
// the partition exchanges with the rest of the graph are external values
// named by their tensor index; constants are static values.
class SubgraphBuilder {
 public:
  SubgraphBuilder(TfLiteContext* context, xnn_subgraph_t subgraph,
                  const std::set<int>& inputs, const std::set<int>& outputs,
                  std::vector<std::vector<char>>* owned_data,
                  std::vector<int>* externals)
      : context_(context),
        subgraph_(subgraph),
        inputs_(inputs),
        outputs_(outputs),
        owned_data_(owned_data),
        externals_(externals) {}

  xnn_subgraph_t subgraph() const { return subgraph_; }

  // The value of tensor `index`, defined on first use. A constant that
  // XNNPACK packs into its own buffers (a weight) is read where it is; any
  // other constant is copied with room for XNNPACK's reads past its end.
  bool Value(int index, bool packed_weight, uint32_t* id) {
    return DefineValue(index, packed_weight, nullptr, id);
  }

  // A constant read with other dimensions (as many elements); defined anew
  // at each use.
  bool StaticValueAs(int index, const std::vector<size_t>& dims,
                     uint32_t* id) {
    return DefineValue(index, true, &dims, id);
  }

  // A static bias of `channels` zeros, for a convolution without bias.
  bool ZeroBias(size_t channels, uint32_t* id) {
    const void* data = OwnCopy(nullptr, channels * sizeof(float));
    const size_t dims[1] = {channels};
    return Check(xnn_define_tensor_value(subgraph_, xnn_datatype_fp32, 1, dims,
                                         data, XNN_INVALID_VALUE_ID, 0, id),
                 "a zero bias");
  }

  // Reports a failed definition.
  bool Check(xnn_status status, const char* what) {
    if (status == xnn_status_success) return true;
    context_->ReportError(context_,
                          "XNNPACK could not define %s (status %d).", what,
                          static_cast<int>(status));
    return false;
  }

 private:
  bool DefineValue(int index, bool packed_weight,
                   const std::vector<size_t>* dims_as, uint32_t* id) {
    const TfLiteTensor* tensor = TensorAt(context_, index);
    if (tensor == nullptr) return false;
    const bool is_static = IsStatic(tensor);
    const auto key = std::make_pair(index, is_static && !packed_weight);
    if (dims_as == nullptr) {
      const auto found = ids_.find(key);
      if (found != ids_.end()) {
        *id = found->second;
        return true;
      }
    } else if (!is_static) {
      return false;
    }
    std::vector<size_t> dims(tensor->dims->data,
                             tensor->dims->data + tensor->dims->size);
    if (dims_as != nullptr) dims = *dims_as;
    const void* data = nullptr;
    uint32_t external_id = static_cast<uint32_t>(index);
    uint32_t flags = 0;
    if (is_static) {
      external_id = XNN_INVALID_VALUE_ID;
      data = tensor->data.raw;
      if (!packed_weight) data = OwnCopy(tensor->data.raw, tensor->bytes);
    } else {
      if (inputs_.count(index) != 0) flags |= XNN_VALUE_FLAG_EXTERNAL_INPUT;
      if (outputs_.count(index) != 0) flags |= XNN_VALUE_FLAG_EXTERNAL_OUTPUT;
    }
    if (!Check(xnn_define_tensor_value(subgraph_, xnn_datatype_fp32,
                                       dims.size(), dims.data(), data,
                                       external_id, flags, id),
               "a tensor value")) {
      return false;
    }
    if (flags != 0) externals_->push_back(index);
    if (dims_as == nullptr) ids_.emplace(key, *id);
    return true;
  }

  // A copy of `bytes` bytes (zeros when `source` is null) that lives as long
  // as the runtime.
  const void* OwnCopy(const char* source, size_t bytes) {
    owned_data_->emplace_back(bytes + XNN_EXTRA_BYTES, 0);
    if (source != nullptr) {
      std::memcpy(owned_data_->back().data(), source, bytes);
    }
    return owned_data_->back().data();
  }

  TfLiteContext* context_;
  xnn_subgraph_t subgraph_;
  const std::set<int>& inputs_;
  const std::set<int>& outputs_;
  std::vector<std::vector<char>>* owned_data_;
  std::vector<int>* externals_;
  // Per tensor and copy: the value's id.
  std::map<std::pair<int, bool>, uint32_t> ids_;
};

// ---- The operators ----
//
// Each Visit function tells whether a node can run on XNNPACK; given a
// builder, it also defines the node there (false then means the definition
// failed and was reported).

bool VisitBinary(const TfLiteContext* context, const TfLiteNode& node,
                 int32_t code, TfLiteFusedActivation activation,
                 SubgraphBuilder* builder) {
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
  uint32_t a_id = 0, b_id = 0, out_id = 0;
  if (!builder->Value(a, false, &a_id) || !builder->Value(b, false, &b_id) ||
      !builder->Value(out, false, &out_id)) {
    return false;
  }
  switch (code) {
    case kTfLiteBuiltinAdd:
      return builder->Check(xnn_define_add2(builder->subgraph(), min, max,
                                            a_id, b_id, out_id, 0),
                            "ADD");
    case kTfLiteBuiltinSub:
      return builder->Check(xnn_define_subtract(builder->subgraph(), min, max,
                                                a_id, b_id, out_id, 0),
                            "SUB");
    default:
      return builder->Check(xnn_define_multiply2(builder->subgraph(), min, max,
                                                 a_id, b_id, out_id, 0),
                            "MUL");
  }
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

bool UnaryValues(const TfLiteNode& node, SubgraphBuilder* builder,
                 uint32_t* in_id, uint32_t* out_id) {
  return builder->Value(node.inputs->data[0], false, in_id) &&
         builder->Value(node.outputs->data[0], false, out_id);
}

// RELU, RELU6 and LOGISTIC.
bool VisitActivation(const TfLiteContext* context, const TfLiteNode& node,
                     int32_t code, SubgraphBuilder* builder) {
  if (!UnaryOperands(context, node, XNN_MAX_TENSOR_DIMS)) return false;
  if (builder == nullptr) return true;
  uint32_t in_id = 0, out_id = 0;
  if (!UnaryValues(node, builder, &in_id, &out_id)) return false;
  if (code == kTfLiteBuiltinLogistic) {
    return builder->Check(
        xnn_define_sigmoid(builder->subgraph(), in_id, out_id, 0), "LOGISTIC");
  }
  float min = 0, max = 0;
  ActivationRange(code == kTfLiteBuiltinRelu ? kTfLiteActRelu : kTfLiteActRelu6,
                  &min, &max);
  return builder->Check(
      xnn_define_clamp(builder->subgraph(), min, max, in_id, out_id, 0),
      code == kTfLiteBuiltinRelu ? "RELU" : "RELU6");
}

bool VisitSoftmax(const TfLiteContext* context, const TfLiteNode& node,
                  const TfLiteSoftmaxParams* params, SubgraphBuilder* builder) {
  // XNNPACK's softmax has no temperature.
  if (params == nullptr || params->beta != 1.0f ||
      !UnaryOperands(context, node, XNN_MAX_TENSOR_DIMS) ||
      TensorAt(context, node.inputs->data[0])->dims->size < 1) {
    return false;
  }
  if (builder == nullptr) return true;
  uint32_t in_id = 0, out_id = 0;
  return UnaryValues(node, builder, &in_id, &out_id) &&
         builder->Check(
             xnn_define_softmax(builder->subgraph(), in_id, out_id, 0),
             "SOFTMAX");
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

// An absent bias, or a static float vector of `channels` values.
bool BiasFits(const TfLiteContext* context, const WeightedOperands& operands,
              int channels) {
  if (operands.bias < 0) return true;
  const TfLiteTensor* bias = TensorAt(context, operands.bias);
  return IsFloatTensor(bias, 1, 1) && IsStatic(bias) &&
         bias->dims->data[0] == channels;
}

// Options that XNNPACK's convolutions take: strides and dilation factors of
// at least 1, an activation that is a clamp (to [min, max]), and SAME or
// VALID padding, turned into the explicit padding of the filter (whose
// height and width are dimensions 1 and 2) over the input.
template <typename Params>
bool ConvOptionsSupported(const Params& params, const TfLiteTensor& in,
                          const TfLiteTensor& filter, const TfLiteTensor& out,
                          float* min, float* max, WindowPadding* padding) {
  return params.stride_height >= 1 && params.stride_width >= 1 &&
         params.dilation_height_factor >= 1 &&
         params.dilation_width_factor >= 1 &&
         ActivationRange(params.activation, min, max) &&
         ComputeWindowPadding(params.padding, in, out, filter.dims->data[1],
                              filter.dims->data[2], params.stride_height,
                              params.stride_width,
                              params.dilation_height_factor,
                              params.dilation_width_factor, padding);
}

struct WeightedIds {
  uint32_t input = 0;
  uint32_t filter = 0;
  uint32_t bias = XNN_INVALID_VALUE_ID;
  uint32_t output = 0;
};

// Defines the values of a weighted node. Without a bias, ids->bias stays
// XNN_INVALID_VALUE_ID, or with `zero_bias_channels` above 0 becomes a bias
// of that many zeros, for the operators that need one.
bool DefineWeightedValues(SubgraphBuilder* builder,
                          const WeightedOperands& operands,
                          size_t zero_bias_channels, WeightedIds* ids) {
  return builder->Value(operands.input, false, &ids->input) &&
         builder->Value(operands.filter, true, &ids->filter) &&
         (operands.bias >= 0
              ? builder->Value(operands.bias, true, &ids->bias)
              : zero_bias_channels == 0 ||
                    builder->ZeroBias(zero_bias_channels, &ids->bias)) &&
         builder->Value(operands.output, false, &ids->output);
}

bool VisitConv2D(const TfLiteContext* context, const TfLiteNode& node,
                 const TfLiteConvParams* params, SubgraphBuilder* builder) {
  WeightedOperands operands;
  if (params == nullptr || !GetWeightedOperands(context, node, &operands)) {
    return false;
  }
  const TfLiteTensor* in = operands.in;
  const TfLiteTensor* weights = operands.weights;
  const TfLiteTensor* out = operands.out;
  if (!IsFloatTensor(in, 4, 4) || !IsFloatTensor(weights, 4, 4) ||
      !IsStatic(weights) || !AllFinite(*weights) || !IsFloatTensor(out, 4, 4)) {
    return false;
  }
  const int out_channels = weights->dims->data[0];
  const int in_channels = weights->dims->data[3];
  if (in->dims->data[3] != in_channels ||
      out->dims->data[3] != out_channels) {
    return false;
  }
  float min = 0, max = 0;
  WindowPadding padding;
  if (!BiasFits(context, operands, out_channels) ||
      !ConvOptionsSupported(*params, *in, *weights, *out, &min, &max,
                            &padding)) {
    return false;
  }
  if (builder == nullptr) return true;

  // XNNPACK's convolution needs a bias.
  WeightedIds ids;
  if (!DefineWeightedValues(builder, operands, out_channels, &ids)) {
    return false;
  }
  return builder->Check(
      xnn_define_convolution_2d(
          builder->subgraph(), padding.top, padding.right, padding.bottom,
          padding.left,
          static_cast<uint32_t>(weights->dims->data[1]),
          static_cast<uint32_t>(weights->dims->data[2]),
          static_cast<uint32_t>(params->stride_height),
          static_cast<uint32_t>(params->stride_width),
          static_cast<uint32_t>(params->dilation_height_factor),
          static_cast<uint32_t>(params->dilation_width_factor), 1,
          static_cast<size_t>(in_channels), static_cast<size_t>(out_channels),
          min, max, ids.input, ids.filter, ids.bias, ids.output, 0),
      "CONV_2D");
}

bool VisitDepthwiseConv2D(const TfLiteContext* context, const TfLiteNode& node,
                          const TfLiteDepthwiseConvParams* params,
                          SubgraphBuilder* builder) {
  WeightedOperands operands;
  if (params == nullptr || !GetWeightedOperands(context, node, &operands)) {
    return false;
  }
  const TfLiteTensor* in = operands.in;
  const TfLiteTensor* weights = operands.weights;
  const TfLiteTensor* out = operands.out;
  if (!IsFloatTensor(in, 4, 4) || !IsFloatTensor(weights, 4, 4) ||
      !IsStatic(weights) || !AllFinite(*weights) || weights->dims->data[0] != 1 ||
      !IsFloatTensor(out, 4, 4)) {
    return false;
  }
  const int in_channels = in->dims->data[3];
  const int out_channels = weights->dims->data[3];
  if (out_channels % in_channels != 0 || out->dims->data[3] != out_channels ||
      (params->depth_multiplier != 0 &&
       params->depth_multiplier != out_channels / in_channels)) {
    return false;
  }
  float min = 0, max = 0;
  WindowPadding padding;
  if (!BiasFits(context, operands, out_channels) ||
      !ConvOptionsSupported(*params, *in, *weights, *out, &min, &max,
                            &padding)) {
    return false;
  }
  if (builder == nullptr) return true;

  WeightedIds ids;
  if (!DefineWeightedValues(builder, operands, 0, &ids)) return false;
  return builder->Check(
      xnn_define_depthwise_convolution_2d(
          builder->subgraph(), padding.top, padding.right, padding.bottom,
          padding.left,
          static_cast<uint32_t>(weights->dims->data[1]),
          static_cast<uint32_t>(weights->dims->data[2]),
          static_cast<uint32_t>(params->stride_height),
          static_cast<uint32_t>(params->stride_width),
          static_cast<uint32_t>(params->dilation_height_factor),
          static_cast<uint32_t>(params->dilation_width_factor),
          static_cast<uint32_t>(out_channels / in_channels),
          static_cast<size_t>(in_channels), min, max, ids.input, ids.filter,
          ids.bias, ids.output, 0),
      "DEPTHWISE_CONV_2D");
}

bool VisitFullyConnected(const TfLiteContext* context, const TfLiteNode& node,
                         const TfLiteFullyConnectedParams* params,
                         SubgraphBuilder* builder) {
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
  if (!BiasFits(context, operands, units)) return false;
  float min = 0, max = 0;
  if (!ActivationRange(params->activation, &min, &max)) return false;
  if (builder == nullptr) return true;

  WeightedIds ids;
  if (!DefineWeightedValues(builder, operands, 0, &ids)) return false;
  return builder->Check(
      xnn_define_fully_connected(
          builder->subgraph(), min, max, ids.input, ids.filter, ids.bias,
          ids.output,
          params->keep_num_dims ? 0 : XNN_FLAG_TENSORFLOW_RESHAPE_2D),
      "FULLY_CONNECTED");
}

bool VisitPool2D(const TfLiteContext* context, const TfLiteNode& node,
                 int32_t code, const TfLitePoolParams* params,
                 SubgraphBuilder* builder) {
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
  uint32_t in_id = 0, out_id = 0;
  if (!UnaryValues(node, builder, &in_id, &out_id)) return false;
  const auto height = static_cast<uint32_t>(params->filter_height);
  const auto width = static_cast<uint32_t>(params->filter_width);
  const auto stride_height = static_cast<uint32_t>(params->stride_height);
  const auto stride_width = static_cast<uint32_t>(params->stride_width);
  if (code == kTfLiteBuiltinMaxPool2d) {
    return builder->Check(
        xnn_define_max_pooling_2d(builder->subgraph(), padding.top,
                                  padding.right, padding.bottom, padding.left,
                                  height, width, stride_height, stride_width,
                                  1, 1, min, max, in_id, out_id, 0),
        "MAX_POOL_2D");
  }
  return builder->Check(
      xnn_define_average_pooling_2d(builder->subgraph(), padding.top,
                                    padding.right, padding.bottom,
                                    padding.left, height, width, stride_height,
                                    stride_width, min, max, in_id, out_id, 0),
      "AVERAGE_POOL_2D");
}

// Element `i` of a constant int32 or int64 tensor.
int64_t ConstantInteger(const TfLiteTensor& tensor, int i) {
  return tensor.type == kTfLiteInt64 ? tensor.data.i64[i] : tensor.data.i32[i];
}

bool VisitPad(const TfLiteContext* context, const TfLiteNode& node,
              SubgraphBuilder* builder) {
  if (node.inputs->size != 2 || node.outputs->size != 1) return false;
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* paddings = TensorAt(context, node.inputs->data[1]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (!IsFloatTensor(in, 1, XNN_MAX_TENSOR_DIMS) ||
      !IsFloatTensor(out, 1, XNN_MAX_TENSOR_DIMS) || paddings == nullptr ||
      !IsStatic(paddings) ||
      (paddings->type != kTfLiteInt32 && paddings->type != kTfLiteInt64)) {
    return false;
  }
  const int rank = in->dims->size;
  if (paddings->dims->size != 2 || paddings->dims->data[0] != rank ||
      paddings->dims->data[1] != 2 || out->dims->size != rank) {
    return false;
  }
  std::vector<size_t> before(rank), after(rank);
  for (int d = 0; d < rank; ++d) {
    const int64_t pre = ConstantInteger(*paddings, 2 * d);
    const int64_t post = ConstantInteger(*paddings, 2 * d + 1);
    if (pre < 0 || post < 0 ||
        in->dims->data[d] + pre + post != out->dims->data[d]) {
      return false;
    }
    before[d] = static_cast<size_t>(pre);
    after[d] = static_cast<size_t>(post);
  }
  if (builder == nullptr) return true;
  uint32_t in_id = 0, out_id = 0;
  return UnaryValues(node, builder, &in_id, &out_id) &&
         builder->Check(xnn_define_static_constant_pad(
                            builder->subgraph(), before.data(), after.data(),
                            0.0f, in_id, out_id, 0),
                        "PAD");
}

bool VisitPrelu(const TfLiteContext* context, const TfLiteNode& node,
                SubgraphBuilder* builder) {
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
  uint32_t in_id = 0, slope_id = 0, out_id = 0;
  return builder->Value(node.inputs->data[0], false, &in_id) &&
         builder->StaticValueAs(node.inputs->data[1],
                                {static_cast<size_t>(channels)}, &slope_id) &&
         builder->Value(node.outputs->data[0], false, &out_id) &&
         builder->Check(xnn_define_prelu(builder->subgraph(), in_id, slope_id,
                                         out_id, 0),
                        "PRELU");
}

bool VisitResizeBilinear(const TfLiteContext* context, const TfLiteNode& node,
                         const TfLiteResizeBilinearParams* params,
                         SubgraphBuilder* builder) {
  if (params == nullptr || node.inputs->size != 2 ||
      node.outputs->size != 1 ||
      (params->align_corners && params->half_pixel_centers)) {
    return false;
  }
  const TfLiteTensor* in = TensorAt(context, node.inputs->data[0]);
  const TfLiteTensor* size = TensorAt(context, node.inputs->data[1]);
  const TfLiteTensor* out = TensorAt(context, node.outputs->data[0]);
  if (!IsFloatTensor(in, 4, 4) || !IsFloatTensor(out, 4, 4) ||
      size == nullptr || !IsStatic(size)) {
    return false;
  }
  if (builder == nullptr) return true;
  uint32_t flags = 0;
  if (params->align_corners) {
    flags = XNN_FLAG_ALIGN_CORNERS;
  } else if (!params->half_pixel_centers) {
    flags = XNN_FLAG_TENSORFLOW_LEGACY_MODE;
  }
  uint32_t in_id = 0, out_id = 0;
  return builder->Value(node.inputs->data[0], false, &in_id) &&
         builder->Value(node.outputs->data[0], false, &out_id) &&
         builder->Check(xnn_define_static_resize_bilinear_2d(
                            builder->subgraph(),
                            static_cast<size_t>(out->dims->data[1]),
                            static_cast<size_t>(out->dims->data[2]), in_id,
                            out_id, flags),
                        "RESIZE_BILINEAR");
}

bool VisitReshape(const TfLiteContext* context, const TfLiteNode& node,
                  SubgraphBuilder* builder) {
  if ((node.inputs->size != 1 && node.inputs->size != 2) ||
      node.outputs->size != 1) {
    return false;
  }
  const int input = node.inputs->data[0];
  const int output = node.outputs->data[0];
  const TfLiteTensor* out = TensorAt(context, output);
  if (!IsFloatTensor(TensorAt(context, input), 0, XNN_MAX_TENSOR_DIMS) ||
      !IsFloatTensor(out, 0, XNN_MAX_TENSOR_DIMS)) {
    return false;
  }
  // A shape computed at run time is not a static reshape.
  if (node.inputs->size == 2) {
    const TfLiteTensor* shape = TensorAt(context, node.inputs->data[1]);
    if (shape == nullptr || !IsStatic(shape)) return false;
  }
  if (builder == nullptr) return true;
  uint32_t input_id = 0, output_id = 0;
  if (!builder->Value(input, false, &input_id) ||
      !builder->Value(output, false, &output_id)) {
    return false;
  }
  const std::vector<size_t> shape(out->dims->data,
                                  out->dims->data + out->dims->size);
  return builder->Check(
      xnn_define_static_reshape(builder->subgraph(), shape.size(), shape.data(),
                                input_id, output_id, 0),
      "RESHAPE");
}

bool VisitNode(const TfLiteContext* context, const TfLiteNode& node,
               const TfLiteRegistration& registration,
               SubgraphBuilder* builder) {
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
    default:
      return false;
  }
}

// ---- The kernel of one partition ----

class Kernel {
 public:
  Kernel(Delegate* delegate, const TfLiteDelegateParams& params)
      : delegate_(delegate),
        nodes_(params.nodes_to_replace->data,
               params.nodes_to_replace->data + params.nodes_to_replace->size),
        inputs_(params.input_tensors->data,
                params.input_tensors->data + params.input_tensors->size),
        outputs_(params.output_tensors->data,
                 params.output_tensors->data + params.output_tensors->size) {}

  // Builds the XNNPACK runtime for the current shapes.
  TfLiteStatus Prepare(TfLiteContext* context) {
    runtime_.reset();
    owned_data_.clear();
    externals_.clear();
    bound_.clear();
    if (context->tensors_size >= XNN_INVALID_VALUE_ID) {
      context->ReportError(context, "XNNPACK: the graph has too many tensors.");
      return kTfLiteError;
    }
    xnn_subgraph_t raw_subgraph = nullptr;
    if (xnn_create_subgraph(static_cast<uint32_t>(context->tensors_size), 0,
                            &raw_subgraph) != xnn_status_success) {
      context->ReportError(context, "XNNPACK could not create a subgraph.");
      return kTfLiteError;
    }
    std::unique_ptr<xnn_subgraph, xnn_status (*)(xnn_subgraph_t)> subgraph(
        raw_subgraph, xnn_delete_subgraph);
    SubgraphBuilder builder(context, subgraph.get(), inputs_, outputs_,
                            &owned_data_, &externals_);
    for (const int node_index : nodes_) {
      TfLiteNode* node = nullptr;
      TfLiteRegistration* registration = nullptr;
      if (context->GetNodeAndRegistration(context, node_index, &node,
                                          &registration) != kTfLiteOk ||
          !VisitNode(context, *node, *registration, &builder)) {
        context->ReportError(context,
                             "XNNPACK cannot run node %d with the current "
                             "shapes.",
                             node_index);
        return kTfLiteError;
      }
    }
    xnn_runtime_t runtime = nullptr;
    const xnn_status status = xnn_create_runtime_v2(
        subgraph.get(), delegate_->threadpool, 0, &runtime);
    if (status != xnn_status_success) {
      context->ReportError(context,
                           "XNNPACK could not create a runtime (status %d).",
                           static_cast<int>(status));
      return kTfLiteError;
    }
    runtime_.reset(runtime);
    runtimes_built.fetch_add(1, std::memory_order_relaxed);
    return kTfLiteOk;
  }

  TfLiteStatus Invoke(TfLiteContext* context) {
    if (runtime_ == nullptr) {
      context->ReportError(context, "XNNPACK: the partition is not prepared.");
      return kTfLiteError;
    }
    // Tensor data moves when the interpreter allocates again.
    std::vector<xnn_external_value> values;
    values.reserve(externals_.size());
    for (const int index : externals_) {
      values.push_back({static_cast<uint32_t>(index),
                        context->tensors[index].data.data});
    }
    const auto same = [](const xnn_external_value& a,
                         const xnn_external_value& b) {
      return a.id == b.id && a.data == b.data;
    };
    if (!std::equal(values.begin(), values.end(), bound_.begin(), bound_.end(),
                    same)) {
      const xnn_status status =
          xnn_setup_runtime(runtime_.get(), values.size(), values.data());
      if (status != xnn_status_success) {
        context->ReportError(context,
                             "XNNPACK could not bind the tensors (status %d).",
                             static_cast<int>(status));
        bound_.clear();
        return kTfLiteError;
      }
      bound_ = std::move(values);
    }
    const xnn_status status = xnn_invoke_runtime(runtime_.get());
    if (status != xnn_status_success) {
      context->ReportError(context, "XNNPACK failed to run (status %d).",
                           static_cast<int>(status));
      return kTfLiteError;
    }
    return kTfLiteOk;
  }

 private:
  Delegate* delegate_;
  std::vector<int> nodes_;
  std::set<int> inputs_;
  std::set<int> outputs_;
  std::unique_ptr<xnn_runtime, xnn_status (*)(xnn_runtime_t)> runtime_{
      nullptr, xnn_delete_runtime};
  // Constants the runtime reads from the kernel: padded copies, zero biases.
  std::vector<std::vector<char>> owned_data_;
  // Tensors bound at every run, and what was bound last.
  std::vector<int> externals_;
  std::vector<xnn_external_value> bound_;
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
  // The runtimes are built for static shapes, from shapes that the CPU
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

}  // extern "C"
