// DEPTHWISE_CONV_2D: each channel of an NHWC input convolved on its own with
// depth_multiplier filters, giving output channel ic * depth_multiplier + m;
// the filter is [1, height, width, output channels], the optional bias has
// one value per output channel; strides, dilation, SAME or VALID padding and
// a fused activation. Float32; uint8 with one scale per tensor; int8 with
// one filter scale per output channel (or one for all).

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/conv_util.h"
#include "tflite/kernels/internal/optimized_depthwise_conv.h"
#include "tflite/kernels/internal/reference_depthwise_conv.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace depthwise_conv_kernel {
namespace {

constexpr char kOp[] = "DEPTHWISE_CONV_2D";

template <KernelType kernel_type>
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* options =
      static_cast<const TfLiteDepthwiseConvParams*>(node->builtin_data);
  auto* data = static_cast<ConvOpData*>(node->user_data);
  TF_LITE_ENSURE(context, options != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  ConvTensors io;
  TF_LITE_ENSURE_STATUS(GetConvTensors(context, node, &io));
  const auto [input, filter, bias, output] = io;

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
  data->params.depth_multiplier = out_channels / in_channels;
  TF_LITE_ENSURE_STATUS(PrepareConvWindow(context, kOp, *options, input, filter,
                                          out_channels, &data->params, output));
  if (kernel_type == KernelType::kOptimized) {
    PrepareInt8Filter(context, io, /*depthwise=*/true, data);
  }
  return kTfLiteOk;
}

template <KernelType kernel_type>
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<ConvOpData*>(node->user_data);
  ConvTensors io;
  TF_LITE_ENSURE_STATUS(GetConvTensors(context, node, &io));
  if (kernel_type == KernelType::kOptimized &&
      RunInt8Filter(context, io, data)) {
    return kTfLiteOk;
  }
  return DispatchConvType(context, kOp, io.input->type, [&](auto t, auto b) {
    using T = decltype(t);
    using B = decltype(b);
    if (kernel_type == KernelType::kReference) {
      reference::DepthwiseConv(
          data->params, GetTensorShape(io.input), GetTensorData<T>(io.input),
          GetTensorShape(io.filter), GetTensorData<T>(io.filter),
          GetTensorData<B>(io.bias), GetTensorShape(io.output),
          GetTensorData<T>(io.output));
    } else {
      optimized::DepthwiseConv(
          data->params, GetTensorShape(io.input), GetTensorData<T>(io.input),
          GetTensorShape(io.filter), GetTensorData<T>(io.filter),
          GetTensorData<B>(io.bias), GetTensorShape(io.output),
          GetTensorData<T>(io.output), &data->scratch);
    }
  });
}

}  // namespace
}  // namespace depthwise_conv_kernel

TfLiteRegistration* Register_DEPTHWISE_CONV_2D_REF() {
  return KernelRegistration<
      ConvOpData, depthwise_conv_kernel::Prepare<KernelType::kReference>,
      depthwise_conv_kernel::Eval<KernelType::kReference>>();
}

TfLiteRegistration* Register_DEPTHWISE_CONV_2D() {
  return KernelRegistration<
      ConvOpData, depthwise_conv_kernel::Prepare<KernelType::kOptimized>,
      depthwise_conv_kernel::Eval<KernelType::kOptimized>>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
