// CONV_2D: 2-D convolution of an NHWC input with an OHWI filter, an optional
// bias per output channel, strides, dilation, SAME or VALID padding and a
// fused activation. Float32; uint8 with one scale per tensor; int8 with one
// filter scale per output channel (or one for all).

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/conv_util.h"
#include "tflite/kernels/internal/optimized_conv.h"
#include "tflite/kernels/internal/reference_conv.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace conv_kernel {
namespace {

// Prefix of the messages this kernel logs; the tests match on "CONV_2D: ...".
constexpr char kOp[] = "CONV_2D";

// Checks ranks and channel agreement first. Then it hands the quantisation and bias checks, the
// multipliers and the window geometry with output shape to shared helpers. The optimised variant
// finally prepares its int8 filter form.
template <KernelType kernel_type>
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* options =
      static_cast<const TfLiteConvParams*>(node->builtin_data);
  auto* data = static_cast<ConvOpData*>(node->user_data);
  TF_LITE_ENSURE(context, options != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  ConvTensors io;
  TF_LITE_ENSURE_STATUS(GetConvTensors(context, node, &io));
  const auto [input, filter, bias, output] = io;

  // The ranks are checked before dimension 3 is read, so a 2-D input fails here with a rank
  // message instead of being indexed past its dims.
  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "input", input, 4));
  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "filter", filter, 4));
  // NHWC input channels must equal the OHWI filter's last dimension. For example, one input
  // channel against a filter with two fails.
  if (SizeOfDimension(input, 3) != SizeOfDimension(filter, 3)) {
    TF_LITE_KERNEL_LOG(context, "%s: the input has %d channels, the filter %d.",
                       kOp, SizeOfDimension(input, 3),
                       SizeOfDimension(filter, 3));
    return kTfLiteError;
  }
  // In OHWI each filter is one output channel, so dimension 0 gives their count.
  const int out_channels = SizeOfDimension(filter, 0);
  // Channel dimension 0 is the axis along which int8 per-channel filter scales must lie.
  TF_LITE_ENSURE_STATUS(PrepareConvArithmetic(
      context, kOp, input, filter, bias, output, options->activation,
      /*channel_dimension=*/0, out_channels, &data->params,
      &data->multipliers));
  TF_LITE_ENSURE_STATUS(PrepareConvWindow(context, kOp, *options, input, filter,
                                          out_channels, &data->params, output));
  if (kernel_type == KernelType::kOptimized) {
    // The returned value, if any, is not used; Prepare succeeds regardless.
    PrepareInt8Filter(context, io, /*depthwise=*/false, data);
  }
  return kTfLiteOk;
}

// The optimised variant first offers the node to RunInt8Filter and stops when that returns true.
// Otherwise the lambda runs with T as the element type and B as the bias type for the input's
// type.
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
      reference::Conv(data->params, GetTensorShape(io.input),
                      GetTensorData<T>(io.input), GetTensorShape(io.filter),
                      GetTensorData<T>(io.filter), GetTensorData<B>(io.bias),
                      GetTensorShape(io.output), GetTensorData<T>(io.output));
    } else {
      // The optimised kernel gets the node's scratch buffer, kept in ConvOpData between calls.
      optimized::Conv(data->params, GetTensorShape(io.input),
                      GetTensorData<T>(io.input), GetTensorShape(io.filter),
                      GetTensorData<T>(io.filter), GetTensorData<B>(io.bias),
                      GetTensorShape(io.output), GetTensorData<T>(io.output),
                      &data->scratch);
    }
  });
}

}  // namespace
}  // namespace conv_kernel

// Reference variant, which the tests register to compare both kernels on the same cases.
TfLiteRegistration* Register_CONV_2D_REF() {
  return KernelRegistration<ConvOpData,
                            conv_kernel::Prepare<KernelType::kReference>,
                            conv_kernel::Eval<KernelType::kReference>>();
}

// Default registration, using the optimised kernel.
TfLiteRegistration* Register_CONV_2D() {
  return KernelRegistration<ConvOpData,
                            conv_kernel::Prepare<KernelType::kOptimized>,
                            conv_kernel::Eval<KernelType::kOptimized>>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
