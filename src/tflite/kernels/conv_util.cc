/*
 * Shared Prepare and Eval steps for convolution-like kernels. They collect a node's tensors,
 * validate window parameters and derive output size and padding, check tensor types, and fill the
 * activation clamp and quantised rescaling. They also select, pack and run vector int8 kernels.
 * Multipliers, channel sums and packed filters come from the context's weights cache, keyed on the
 * filter tensor plus a few integers, and computed by a callback on a miss. In Prepare,
 * GetConvTensors comes first, then the window geometry, then PrepareConvArithmetic, then
 * PrepareInt8Filter, which reads the filled params. In Eval, RunInt8Filter packs lazily and
 * returns false so the caller can fall back to other kernels.
 */
#include "tflite/kernels/conv_util.h"

#include <cstdint>
#include <cstring>

#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/padding.h"
#include "tflite/weights_cache.h"

namespace tflite {
namespace {

// Windows, paddings and dilated filters stay far below the int range, so
// that kernels can index with int arithmetic.
constexpr int64_t kMaxExtent = int64_t{1} << 29;

}  // namespace

TfLiteStatus GetConvTensors(TfLiteContext* context, const TfLiteNode* node,
                            ConvTensors* tensors) {
  // A third input is the optional bias.
  TF_LITE_ENSURE(context, NumInputs(node) == 2 || NumInputs(node) == 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* filter = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, filter != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  tensors->input = input;
  tensors->filter = filter;
  // With two inputs the bias stays null, which PrepareConvArithmetic and PrepareInt8Filter treat
  // as "no bias".
  tensors->bias = NumInputs(node) == 3 ? GetInput(context, node, 2) : nullptr;
  tensors->output = output;
  return kTfLiteOk;
}

// Validates the parameters one at a time, logging the first bad one, then derives output size and
// padding per axis. The size arithmetic only runs once every stride, dilation and filter extent is
// at least 1.
TfLiteStatus ComputeConvGeometry(TfLiteContext* context, const char* op,
                                 TfLitePadding padding, int stride_height,
                                 int stride_width, int dilation_height,
                                 int dilation_width, int in_height,
                                 int in_width, int filter_height,
                                 int filter_width, ConvGeometry* geometry) {
  if (padding != kTfLitePaddingSame && padding != kTfLitePaddingValid) {
    TF_LITE_KERNEL_LOG(context, "%s: padding %d is neither SAME nor VALID.", op,
                       static_cast<int>(padding));
    return kTfLiteError;
  }
  if (stride_height < 1 || stride_width < 1) {
    TF_LITE_KERNEL_LOG(context, "%s: strides must be at least 1 (got %dx%d).",
                       op, stride_height, stride_width);
    return kTfLiteError;
  }
  if (dilation_height < 1 || dilation_width < 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: dilation factors must be at least 1 (got %dx%d).",
                       op, dilation_height, dilation_width);
    return kTfLiteError;
  }
  if (filter_height < 1 || filter_width < 1) {
    TF_LITE_KERNEL_LOG(context, "%s: the filter is empty (%dx%d).", op,
                       filter_height, filter_width);
    return kTfLiteError;
  }
  // The effective extent is what the dilated window spans, e.g. filter 3 with dilation 2 gives
  // (3-1)*2+1 = 5.
  const int64_t effective_height =
      EffectiveFilterSize(filter_height, dilation_height);
  const int64_t effective_width =
      EffectiveFilterSize(filter_width, dilation_width);
  // With every extent at most 2^29, the output sizes and paddings derived below fit the int casts
  // that follow.
  if (effective_height > kMaxExtent || effective_width > kMaxExtent ||
      in_height > kMaxExtent || in_width > kMaxExtent) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the %dx%d filter with dilation %dx%d or the %dx%d "
                       "input is too large.",
                       op, filter_height, filter_width, dilation_height,
                       dilation_width, in_height, in_width);
    return kTfLiteError;
  }
  const int64_t out_height = ComputeOutSize(padding, in_height, filter_height,
                                            stride_height, dilation_height);
  const int64_t out_width = ComputeOutSize(padding, in_width, filter_width,
                                           stride_width, dilation_width);
  // A window wider than the input leaves nothing under VALID: input 4, effective filter 5 and
  // stride 1 give (4-5+1)/1 = 0 and fail here. An input extent of 0 fails here too.
  if (out_height < 1 || out_width < 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: a %dx%d filter with dilation %dx%d does not fit "
                       "the %dx%d input.",
                       op, filter_height, filter_width, dilation_height,
                       dilation_width, in_height, in_width);
    return kTfLiteError;
  }
  // Reused for both axes; each call overwrites it before it is stored.
  int64_t offset = 0;
  geometry->out_height = static_cast<int>(out_height);
  geometry->out_width = static_cast<int>(out_width);
  // The total padding is split in half with the odd remainder in the offset, e.g. a total of 5
  // gives padding 2 and offset 1. For SAME with input 10, effective filter 5 and stride 1, the
  // output is 10, the total is 9+5-10 = 4, the padding is 2 and the offset is 0.
  geometry->padding.height = static_cast<int>(
      ComputePaddingWithOffset(stride_height, dilation_height, in_height,
                               filter_height, out_height, &offset));
  geometry->padding.height_offset = static_cast<int>(offset);
  geometry->padding.width = static_cast<int>(
      ComputePaddingWithOffset(stride_width, dilation_width, in_width,
                               filter_width, out_width, &offset));
  geometry->padding.width_offset = static_cast<int>(offset);
  return kTfLiteOk;
}

// On failure the message reports the tensor's actual rank next to the expected one.
TfLiteStatus CheckRank(TfLiteContext* context, const char* op, const char* role,
                       const TfLiteTensor* tensor, int rank) {
  if (NumDimensions(tensor) == rank) return kTfLiteOk;
  TF_LITE_KERNEL_LOG(context, "%s: the %s must have %d dimensions, not %d.", op,
                     role, rank, NumDimensions(tensor));
  return kTfLiteError;
}

namespace {

// What PopulateConvolutionQuantizationParams reads of a tensor: its type and
// quantisation, bit for bit.
struct QuantizationOf {
  // False only for a null tensor, so an absent bias can be told apart from a present one.
  bool present = false;
  TfLiteType type = kTfLiteNoType;
  TfLiteQuantizationParams params = {};
  TfLiteQuantizationType quantization = kTfLiteNoQuantization;
  // Set only for affine quantisation; otherwise quantized_dimension, scales and zero_points keep
  // their empty defaults.
  bool affine = false;
  int32_t quantized_dimension = 0;
  std::vector<float> scales;
  std::vector<int> zero_points;

  // Snapshots by copying the scale and zero-point arrays, so the entry no longer reads the
  // tensor's quantisation memory. A missing scale or zero-point array leaves its vector empty.
  explicit QuantizationOf(const TfLiteTensor* tensor) {
    if (tensor == nullptr) return;
    present = true;
    type = tensor->type;
    params = tensor->params;
    quantization = tensor->quantization.type;
    const auto* q = AffineOf(*tensor);
    if (q == nullptr) return;
    affine = true;
    quantized_dimension = q->quantized_dimension;
    if (q->scale != nullptr) {
      scales.assign(q->scale->data, q->scale->data + q->scale->size);
    }
    if (q->zero_point != nullptr) {
      zero_points.assign(q->zero_point->data,
                         q->zero_point->data + q->zero_point->size);
    }
  }

  // Whether `tensor` has the same type and quantisation; compares in place,
  // without copying.
  bool Matches(const TfLiteTensor* tensor) const {
    // Two absent tensors match; a tensor and an absence never do.
    if (tensor == nullptr || !present) return tensor == nullptr && !present;
    // params is compared byte for byte, so scales of 0.0 and -0.0 count as different.
    if (tensor->type != type ||
        std::memcmp(&tensor->params, &params, sizeof(params)) != 0 ||
        tensor->quantization.type != quantization) {
      return false;
    }
    const auto* q = AffineOf(*tensor);
    // Both sides must agree on whether the quantisation is affine before the per-channel arrays
    // are compared.
    if (q == nullptr || !affine) return q == nullptr && !affine;
    return q->quantized_dimension == quantized_dimension &&
           SameValues(q->scale, scales) && SameValues(q->zero_point, zero_points);
  }

 private:
  // Null for every quantisation type other than affine.
  static const TfLiteAffineQuantization* AffineOf(const TfLiteTensor& tensor) {
    return tensor.quantization.type == kTfLiteAffineQuantization
               ? static_cast<const TfLiteAffineQuantization*>(
                     tensor.quantization.params)
               : nullptr;
  }

  template <typename Array, typename T>
  static bool SameValues(const Array* array, const std::vector<T>& values) {
    // A null array and a zero-length array both match an empty vector.
    if (array == nullptr) return values.empty();
    // The length is checked first, so memcmp reads exactly values.size() elements on both sides.
    return static_cast<size_t>(array->size) == values.size() &&
           std::memcmp(array->data, values.data(), values.size() * sizeof(T)) ==
               0;
  }
};

// The multipliers of a node and the quantisation they were worked out from.
struct ConvolutionMultipliers {
  // One snapshot per tensor, in the order input, filter, bias, output, which matches the tensors
  // vector in SharedConvolutionMultipliers.
  std::vector<QuantizationOf> tensors;
  std::vector<QuantizedMultiplier> multipliers;
};

}  // namespace

TfLiteStatus SharedConvolutionMultipliers(
    TfLiteContext* context, const char* op, const TfLiteTensor* input,
    const TfLiteTensor* filter, const TfLiteTensor* bias,
    const TfLiteTensor* output, int channel_dimension, int channels,
    std::vector<QuantizedMultiplier>* multipliers) {
  static constexpr WeightsKind<ConvolutionMultipliers> kMultipliers = {
      "output multipliers"};
  // Index order here must match ConvolutionMultipliers::tensors, because matches compares them by
  // position.
  const std::vector<const TfLiteTensor*> tensors = {input, filter, bias, output};
  // Returns null when PopulateConvolutionQuantizationParams fails, having logged. Snapshots are
  // taken only after it succeeds.
  const auto compute = [&]() -> std::shared_ptr<const ConvolutionMultipliers> {
    auto made = std::make_shared<ConvolutionMultipliers>();
    if (PopulateConvolutionQuantizationParams(
            context, op, input, filter, bias, output, channel_dimension,
            channels, &made->multipliers) != kTfLiteOk) {
      return nullptr;
    }
    for (const TfLiteTensor* tensor : tensors) made->tensors.emplace_back(tensor);
    return made;
  };
  // An entry is named by the filter, its bias and the channels, and serves
  // a node whose tensors have the quantisation it was worked out from
  // (checked in place, cheaper than naming every scale in the key).
  std::shared_ptr<const ConvolutionMultipliers> shared = SharedWeights(
      context->weights_cache, kMultipliers, *filter,
      {channel_dimension, channels,
       static_cast<int64_t>(reinterpret_cast<uintptr_t>(
           bias != nullptr ? bias->data.raw : nullptr))},
      compute);
  // The cached entry was made by compute, so it holds four snapshots, one per index of tensors.
  const auto matches = [&](const ConvolutionMultipliers& entry) {
    for (size_t i = 0; i < tensors.size(); ++i) {
      if (!entry.tensors[i].Matches(tensors[i])) return false;
    }
    return true;
  };
  // A cached entry from a node with other quantisation is not used. This node computes its own
  // multipliers, which are not stored back in the cache.
  if (shared != nullptr && !matches(*shared)) shared = compute();
  if (shared == nullptr) return kTfLiteError;
  // Copied into the node's own vector, so params->output_multipliers can point into storage the
  // node owns.
  multipliers->assign(shared->multipliers.begin(), shared->multipliers.end());
  return kTfLiteOk;
}

TfLiteStatus PrepareConvArithmetic(
    TfLiteContext* context, const char* op, const TfLiteTensor* input,
    const TfLiteTensor* filter, const TfLiteTensor* bias,
    const TfLiteTensor* output, TfLiteFusedActivation activation,
    int channel_dimension, int channels, ConvParams* params,
    std::vector<QuantizedMultiplier>* multipliers) {
  // The bias shape is checked for every input type, before the type checks.
  if (bias != nullptr &&
      (NumDimensions(bias) != 1 || SizeOfDimension(bias, 0) != channels)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the bias must be 1-D with one value for each of "
                       "the %d output channels.",
                       op, channels);
    return kTfLiteError;
  }
  // The float path neither touches `multipliers` nor sets params->output_multipliers.
  if (input->type == kTfLiteFloat32) {
    const bool bias_ok = bias == nullptr || bias->type == kTfLiteFloat32;
    if (filter->type != kTfLiteFloat32 || output->type != kTfLiteFloat32 ||
        !bias_ok) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: a float32 input needs a float32 filter, bias "
                         "and output (got %s, %s, %s).",
                         op, TfLiteTypeGetName(filter->type),
                         bias != nullptr ? TfLiteTypeGetName(bias->type) : "-",
                         TfLiteTypeGetName(output->type));
      return kTfLiteError;
    }
    return CalculateActivationRange(context, activation,
                                    &params->float_activation_min,
                                    &params->float_activation_max);
  }
  if (input->type != kTfLiteUInt8 && input->type != kTfLiteInt8) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: input type %s is not supported (FLOAT32, UINT8 "
                       "or INT8).",
                       op, TfLiteTypeGetName(input->type));
    return kTfLiteError;
  }
  // The multipliers are needed only for uint8 and int8 inputs.
  TF_LITE_ENSURE_STATUS(SharedConvolutionMultipliers(
      context, op, input, filter, bias, output, channel_dimension, channels,
      multipliers));
  TF_LITE_ENSURE_STATUS(CalculateActivationRangeQuantized(
      context, activation, output, &params->quantized_activation_min,
      &params->quantized_activation_max));
  // Negated so kernels can add it to raw values: zero point 128 gives -128, and a raw 130 becomes
  // 2. The output offset below is added as it is.
  params->input_offset = -input->params.zero_point;
  // An int8 filter has zero points of 0 (checked above), also when it has
  // one per channel and params.zero_point is unset.
  params->filter_offset =
      filter->type == kTfLiteUInt8 ? -filter->params.zero_point : 0;
  params->output_offset = output->params.zero_point;
  // Points into *multipliers and stays valid only until that vector is reassigned or resized, as
  // the next call here does.
  params->output_multipliers = multipliers->data();
  return kTfLiteOk;
}

// The depthwise flag is part of the key, so one filter used by both kinds of node gets separate
// sums.
std::shared_ptr<const optimized::ChannelSums> SharedChannelSums(
    const TfLiteContext* context, const TfLiteTensor& filter, bool depthwise) {
  static constexpr WeightsKind<optimized::ChannelSums> kSums = {
      "int8 channel sums"};
  return SharedWeights(
      context->weights_cache, kSums, filter, {depthwise ? 1 : 0}, [&] {
        return std::make_shared<const optimized::ChannelSums>(
            optimized::SumChannels(GetTensorShape(&filter),
                                   GetTensorData<int8_t>(&filter), depthwise));
      });
}

void PrepareInt8Filter(const TfLiteContext* context, const ConvTensors& tensors,
                       bool depthwise, ConvOpData* data) {
  optimized::PackedInt8Conv& packed = data->int8_filter;
  const TfLiteTensor* filter = tensors.filter;
  const TfLiteTensor* bias = tensors.bias;
  // Packing needs the weights and bias when Prepare runs, so a non-constant filter or bias turns
  // the vector path off.
  if (tensors.input->type != kTfLiteInt8 || !IsConstantTensor(filter) ||
      (bias != nullptr && !IsConstantTensor(bias))) {
    packed.isa = optimized::Int8Isa::kNone;
    return;
  }
  const int8_t* weights = GetTensorData<int8_t>(filter);
  // A repeated Prepare on the same weight buffer keeps the existing setup and its packed filter.
  if (packed.isa != optimized::Int8Isa::kNone && packed.source == weights) {
    return;
  }
  // Dropping the old packed filter makes RunInt8Filter pack again for the new weights.
  packed.filter.reset();
  const optimized::Int8Isa isa = optimized::SelectedInt8Isa();
  if (isa == optimized::Int8Isa::kNone) {
    packed.isa = optimized::Int8Isa::kNone;
    return;
  }
  // Reads data->params, so PrepareConvArithmetic must have filled it first.
  optimized::PrepareInt8Conv(data->params, weights, GetTensorData<int32_t>(bias),
                             *SharedChannelSums(context, *filter, depthwise),
                             depthwise, isa, &packed);
}

bool RunInt8Filter(const TfLiteContext* context, const ConvTensors& tensors,
                   ConvOpData* data) {
  optimized::PackedInt8Conv& packed = data->int8_filter;
  // False tells the caller to run its other kernels instead.
  if (packed.isa == optimized::Int8Isa::kNone) return false;
  // Packing happens on the first CPU run. The cache key is the instruction set and the depthwise
  // flag on top of the filter.
  if (packed.filter == nullptr) {
    static constexpr WeightsKind<optimized::Int8ConvFilter> kPacked = {
        "int8 packed filter"};
    const TfLiteTensor& filter = *tensors.filter;
    const optimized::Int8Isa isa = packed.isa;
    const bool depthwise = packed.depthwise;
    packed.filter = SharedWeights(
        context->weights_cache, kPacked, filter,
        {static_cast<int64_t>(isa), depthwise ? 1 : 0}, [&] {
          return optimized::PackInt8Weights(GetTensorShape(&filter),
                                            GetTensorData<int8_t>(&filter),
                                            depthwise, isa);
        });
    // A packing failure turns the vector path off. The next PrepareInt8Filter sees kNone and sets
    // it up again.
    if (packed.filter == nullptr) {
      packed.isa = optimized::Int8Isa::kNone;
      return false;
    }
  }
  // Both kernels share one signature, so a single call runs either.
  const auto run =
      packed.depthwise ? optimized::Int8DepthwiseConv : optimized::Int8Conv;
  run(packed, data->params, GetTensorShape(tensors.input),
      GetTensorData<int8_t>(tensors.input), GetTensorShape(tensors.output),
      GetTensorData<int8_t>(tensors.output));
  return true;
}

}  // namespace tflite
