#ifndef TFLITE_KERNELS_CONV_UTIL_H_
#define TFLITE_KERNELS_CONV_UTIL_H_

// What the convolution-like operators (convolution, depthwise and
// transposed convolution, fully connected) keep, check and work out alike:
// their OpData and tensors, the output size and padding of their windows,
// and the types, activation clamp and quantised rescaling of their tensors.

#include <cstdint>
#include <memory>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"
#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/internal/optimized_gemm.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {

// Which kernels an operator's registration runs: the reference kernels,
// or the optimised ones (the default).
enum class KernelType { kReference, kOptimized };

// What Prepare of a convolution-like operator works out for Eval: the
// kernels' parameters, the per-channel multipliers that they point into, the
// filter of an int8 convolution packed for the vector kernels, and the
// buffers that the optimised kernels reuse from run to run.
struct ConvOpData {
  ConvParams params;
  std::vector<QuantizedMultiplier> multipliers;
  optimized::PackedInt8Conv int8_filter;
  optimized::Scratch scratch;
};

// The tensors of a node whose inputs are the input, the filter (or weights)
// and an optional bias: CONV_2D, DEPTHWISE_CONV_2D and FULLY_CONNECTED.
struct ConvTensors {
  const TfLiteTensor* input = nullptr;
  const TfLiteTensor* filter = nullptr;
  // Null when the node has no bias.
  const TfLiteTensor* bias = nullptr;
  TfLiteTensor* output = nullptr;
};

// Fails, reporting it, unless the node has two or three inputs and one
// output, and its input, filter and output exist.
TfLiteStatus GetConvTensors(TfLiteContext* context, const TfLiteNode* node,
                            ConvTensors* tensors);

struct ConvGeometry {
  int out_height = 0;
  int out_width = 0;
  TfLitePaddingValues padding{};
};

// Fails, with a message naming `op` and the wrong value, for a padding that
// is neither SAME nor VALID, strides or dilation factors below 1, an empty
// filter, a filter or padding too large to index, or a filter that leaves no
// output on the input.
TfLiteStatus ComputeConvGeometry(TfLiteContext* context, const char* op,
                                 TfLitePadding padding, int stride_height,
                                 int stride_width, int dilation_height,
                                 int dilation_width, int in_height,
                                 int in_width, int filter_height,
                                 int filter_width, ConvGeometry* geometry);

// The window of CONV_2D and DEPTHWISE_CONV_2D: works out the geometry of
// `options` (padding, strides, dilation factors) on the height and width of
// `input` and `filter`, fills the window fields of `params`, and sizes
// `output` to [batches, output height, output width, out_channels]. Fails as
// ComputeConvGeometry does.
template <typename Options>
TfLiteStatus PrepareConvWindow(TfLiteContext* context, const char* op,
                               const Options& options,
                               const TfLiteTensor* input,
                               const TfLiteTensor* filter, int out_channels,
                               ConvParams* params, TfLiteTensor* output) {
  ConvGeometry geometry;
  TF_LITE_ENSURE_STATUS(ComputeConvGeometry(
      context, op, options.padding, options.stride_height, options.stride_width,
      options.dilation_height_factor, options.dilation_width_factor,
      SizeOfDimension(input, 1), SizeOfDimension(input, 2),
      SizeOfDimension(filter, 1), SizeOfDimension(filter, 2), &geometry));
  params->stride_height = options.stride_height;
  params->stride_width = options.stride_width;
  params->dilation_height = options.dilation_height_factor;
  params->dilation_width = options.dilation_width_factor;
  params->padding_height = geometry.padding.height;
  params->padding_width = geometry.padding.width;

  TfLiteIntArray* shape = TfLiteIntArrayCreate(4);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[0] = SizeOfDimension(input, 0);
  shape->data[1] = geometry.out_height;
  shape->data[2] = geometry.out_width;
  shape->data[3] = out_channels;
  return context->ResizeTensor(context, output, shape);
}

// Fails, naming `op` and `role`, unless `tensor` has rank `rank`.
TfLiteStatus CheckRank(TfLiteContext* context, const char* op, const char* role,
                       const TfLiteTensor* tensor, int rank);

// PopulateConvolutionQuantizationParams, whose multipliers for a constant
// filter are worked out once per model and quantisation (through the
// context's weights cache) and copied to `multipliers`.
TfLiteStatus SharedConvolutionMultipliers(
    TfLiteContext* context, const char* op, const TfLiteTensor* input,
    const TfLiteTensor* filter, const TfLiteTensor* bias,
    const TfLiteTensor* output, int channel_dimension, int channels,
    std::vector<QuantizedMultiplier>* multipliers);

// Checks the types of input, filter, optional bias and output, and fills
// the arithmetic of `params`:
// - float32 input: float32 filter, bias and output; the float clamp of
//   `activation`.
// - uint8 or int8 input: as PopulateConvolutionQuantizationParams requires,
//   with `channels` output channels along `channel_dimension` of the filter;
//   the offsets, the quantised clamp of `activation`, and one multiplier per
//   channel in `multipliers`, which params->output_multipliers points into.
// A bias must be 1-D with one value per channel. Fails with a message naming
// `op` and what is wrong.
TfLiteStatus PrepareConvArithmetic(
    TfLiteContext* context, const char* op, const TfLiteTensor* input,
    const TfLiteTensor* filter, const TfLiteTensor* bias,
    const TfLiteTensor* output, TfLiteFusedActivation activation,
    int channel_dimension, int channels, ConvParams* params,
    std::vector<QuantizedMultiplier>* multipliers);

// The channel sums of the constant int8 `filter` of a CONV_2D node (with
// `depthwise`, of a DEPTHWISE_CONV_2D node), worked out once per model
// through the context's weights cache.
std::shared_ptr<const optimized::ChannelSums> SharedChannelSums(
    const TfLiteContext* context, const TfLiteTensor& filter, bool depthwise);

// For the optimised kernels of CONV_2D (`depthwise` false) and
// DEPTHWISE_CONV_2D, after PrepareConvArithmetic: works out whether the
// vector int8 kernels of this processor take an int8 node, and its
// rescaling for them, unless it is done already; leaves data->int8_filter
// without an instruction set when they do not (the filter or bias is not
// constant, or they refuse it). Packing the filter waits for the first run
// on the CPU: a delegate may take the node.
void PrepareInt8Filter(const TfLiteContext* context, const ConvTensors& tensors,
                       bool depthwise, ConvOpData* data);

// For Eval of the same: runs the vector int8 kernels on the filter that
// PrepareInt8Filter took, packed once per model (through the context's
// weights cache); false, running nothing, when they do not take the node
// or memory for the packed filter runs out.
bool RunInt8Filter(const TfLiteContext* context, const ConvTensors& tensors,
                   ConvOpData* data);

// Calls run(T{}, B{}) with the element type T of `type` and the type B of
// its bias: float and float, uint8_t or int8_t and int32_t. Fails, naming
// `op`, for other types (which Prepare has refused already).
template <typename Run>
TfLiteStatus DispatchConvType(TfLiteContext* context, const char* op,
                              TfLiteType type, const Run& run) {
  switch (type) {
    case kTfLiteFloat32:
      run(float{}, float{});
      return kTfLiteOk;
    case kTfLiteUInt8:
      run(uint8_t{}, int32_t{});
      return kTfLiteOk;
    case kTfLiteInt8:
      run(int8_t{}, int32_t{});
      return kTfLiteOk;
    default:
      TF_LITE_KERNEL_LOG(context, "%s: type %s is not supported.", op,
                         TfLiteTypeGetName(type));
      return kTfLiteError;
  }
}

}  // namespace tflite

#endif  // TFLITE_KERNELS_CONV_UTIL_H_
