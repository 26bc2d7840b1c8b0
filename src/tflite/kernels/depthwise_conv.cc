// DEPTHWISE_CONV_2D: each channel of an NHWC input convolved on its own with
// depth_multiplier filters, giving output channel ic * depth_multiplier + m;
// the filter is [1, height, width, output channels], the optional bias has
// one value per output channel; strides, dilation, SAME or VALID padding and
// a fused activation. Float32; uint8 with one scale per tensor; int8 with
// one filter scale per output channel (or one for all).

#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/conv_util.h"
#include "tflite/kernels/internal/optimized_depthwise_conv.h"
#include "tflite/kernels/internal/reference_depthwise_conv.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

constexpr char kOp[] = "DEPTHWISE_CONV_2D";

struct OpData {
  ConvParams params;
  std::vector<QuantizedMultiplier> multipliers;
  optimized::Scratch scratch;
};

const TfLiteTensor* Bias(TfLiteContext* context, TfLiteNode* node) {
  return NumInputs(node) == 3 ? GetInput(context, node, 2) : nullptr;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* options =
      static_cast<const TfLiteDepthwiseConvParams*>(node->builtin_data);
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, options != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  TF_LITE_ENSURE(context, NumInputs(node) == 2 || NumInputs(node) == 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* filter = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, filter != nullptr);
  const TfLiteTensor* bias = Bias(context, node);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);

  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "input", input, 4));
  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "filter", filter, 4));
  const int in_channels = SizeOfDimension(input, 3);
  const int out_channels = SizeOfDimension(filter, 3);
  // The multiplier follows from the shapes; the option must agree when set.
  if (SizeOfDimension(filter, 0) != 1 || in_channels < 1 ||
      out_channels % in_channels != 0 ||
      (options->depth_multiplier != 0 &&
       options->depth_multiplier != out_channels / in_channels)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: a filter of shape [%d, %d, %d, %d] with depth "
                       "multiplier %d does not fit an input of %d channels.",
                       kOp, SizeOfDimension(filter, 0),
                       SizeOfDimension(filter, 1), SizeOfDimension(filter, 2),
                       out_channels, options->depth_multiplier, in_channels);
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(PrepareConvArithmetic(
      context, kOp, input, filter, bias, output, options->activation,
      /*channel_dimension=*/3, out_channels, &data->params,
      &data->multipliers));

  ConvGeometry geometry;
  TF_LITE_ENSURE_STATUS(ComputeConvGeometry(
      context, kOp, options->padding, options->stride_height,
      options->stride_width, options->dilation_height_factor,
      options->dilation_width_factor, SizeOfDimension(input, 1),
      SizeOfDimension(input, 2), SizeOfDimension(filter, 1),
      SizeOfDimension(filter, 2), &geometry));
  ConvParams& params = data->params;
  params.stride_height = options->stride_height;
  params.stride_width = options->stride_width;
  params.dilation_height = options->dilation_height_factor;
  params.dilation_width = options->dilation_width_factor;
  params.padding_height = geometry.padding.height;
  params.padding_width = geometry.padding.width;
  params.depth_multiplier = out_channels / in_channels;

  TfLiteIntArray* shape = TfLiteIntArrayCreate(4);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[0] = SizeOfDimension(input, 0);
  shape->data[1] = geometry.out_height;
  shape->data[2] = geometry.out_width;
  shape->data[3] = out_channels;
  return context->ResizeTensor(context, output, shape);
}

template <KernelType kernel_type>
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* filter = GetInput(context, node, 1);
  const TfLiteTensor* bias = Bias(context, node);
  TfLiteTensor* output = GetOutput(context, node, 0);
  return DispatchConvType(context, kOp, input->type, [&](auto t, auto b) {
    using T = decltype(t);
    using B = decltype(b);
    if (kernel_type == KernelType::kReference) {
      reference::DepthwiseConv(data->params, GetTensorShape(input),
                               GetTensorData<T>(input), GetTensorShape(filter),
                               GetTensorData<T>(filter), GetTensorData<B>(bias),
                               GetTensorShape(output),
                               GetTensorData<T>(output));
    } else {
      optimized::DepthwiseConv(data->params, GetTensorShape(input),
                               GetTensorData<T>(input), GetTensorShape(filter),
                               GetTensorData<T>(filter), GetTensorData<B>(bias),
                               GetTensorShape(output), GetTensorData<T>(output),
                               &data->scratch);
    }
  });
}

}  // namespace

TfLiteRegistration* Register_DEPTHWISE_CONV_2D_REF() {
  static TfLiteRegistration registration =
      KernelRegistration<OpData>(Prepare, Eval<KernelType::kReference>);
  return &registration;
}

TfLiteRegistration* Register_DEPTHWISE_CONV_2D() {
  static TfLiteRegistration registration =
      KernelRegistration<OpData>(Prepare, Eval<KernelType::kOptimized>);
  return &registration;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
