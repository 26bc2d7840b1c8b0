// TRANSPOSE_CONV: the transposed 2-D convolution (the gradient of CONV_2D
// with respect to its input). Inputs: the output shape (a constant int32
// tensor [batches, height, width, channels]), the OHWI filter, the NHWC
// input and an optional bias per output channel; strides, SAME or VALID
// padding and a fused activation. The output shape must be one that a
// convolution with the same filter and options maps onto the input's shape.
// Float32; uint8 with one scale per tensor; int8 with one filter scale per
// output channel (or one for all).

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/conv_util.h"
#include "tflite/kernels/internal/reference_transpose_conv.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace transpose_conv_kernel {
namespace {

constexpr char kOp[] = "TRANSPOSE_CONV";
constexpr int kOutputShape = 0;
constexpr int kFilter = 1;
constexpr int kInput = 2;
constexpr int kBias = 3;

const TfLiteTensor* Bias(TfLiteContext* context, TfLiteNode* node) {
  return NumInputs(node) == 4 ? GetInput(context, node, kBias) : nullptr;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* options =
      static_cast<const TfLiteTransposeConvParams*>(node->builtin_data);
  auto* data = static_cast<ConvOpData*>(node->user_data);
  TF_LITE_ENSURE(context, options != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  TF_LITE_ENSURE(context, NumInputs(node) == 3 || NumInputs(node) == 4);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* output_shape = GetInput(context, node, kOutputShape);
  TF_LITE_ENSURE(context, output_shape != nullptr);
  const TfLiteTensor* filter = GetInput(context, node, kFilter);
  TF_LITE_ENSURE(context, filter != nullptr);
  const TfLiteTensor* input = GetInput(context, node, kInput);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* bias = Bias(context, node);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);

  if (output_shape->type != kTfLiteInt32 || NumDimensions(output_shape) != 1 ||
      SizeOfDimension(output_shape, 0) != 4 ||
      !IsConstantTensor(output_shape)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the output shape must be a constant int32 tensor "
                       "of 4 values.",
                       kOp);
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "input", input, 4));
  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "filter", filter, 4));
  const int32_t* shape_values = GetTensorData<int32_t>(output_shape);
  const int out_channels = SizeOfDimension(filter, 0);
  if (SizeOfDimension(input, 3) != SizeOfDimension(filter, 3) ||
      shape_values[0] != SizeOfDimension(input, 0) ||
      shape_values[3] != out_channels || shape_values[1] < 1 ||
      shape_values[2] < 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: output shape [%d, %d, %d, %d], filter [%d, %d, "
                       "%d, %d] and input [%d, %d, %d, %d] do not agree.",
                       kOp, shape_values[0], shape_values[1], shape_values[2],
                       shape_values[3], out_channels,
                       SizeOfDimension(filter, 1), SizeOfDimension(filter, 2),
                       SizeOfDimension(filter, 3), SizeOfDimension(input, 0),
                       SizeOfDimension(input, 1), SizeOfDimension(input, 2),
                       SizeOfDimension(input, 3));
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(PrepareConvArithmetic(
      context, kOp, input, filter, bias, output, options->activation,
      /*channel_dimension=*/0, out_channels, &data->params,
      &data->multipliers));

  // The convolution that this operator transposes maps the output onto the
  // input: its geometry gives the padding.
  ConvGeometry geometry;
  TF_LITE_ENSURE_STATUS(ComputeConvGeometry(
      context, kOp, options->padding, options->stride_height,
      options->stride_width, 1, 1, shape_values[1], shape_values[2],
      SizeOfDimension(filter, 1), SizeOfDimension(filter, 2), &geometry));
  if (geometry.out_height != SizeOfDimension(input, 1) ||
      geometry.out_width != SizeOfDimension(input, 2)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: a %dx%d output does not give the %dx%d input "
                       "with this filter, stride and padding.",
                       kOp, shape_values[1], shape_values[2],
                       SizeOfDimension(input, 1), SizeOfDimension(input, 2));
    return kTfLiteError;
  }
  ConvParams& params = data->params;
  params.stride_height = options->stride_height;
  params.stride_width = options->stride_width;
  params.padding_height = geometry.padding.height;
  params.padding_width = geometry.padding.width;

  TfLiteIntArray* shape = TfLiteIntArrayCreate(4);
  TF_LITE_ENSURE(context, shape != nullptr);
  for (int i = 0; i < 4; ++i) shape->data[i] = shape_values[i];
  return context->ResizeTensor(context, output, shape);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* data = static_cast<const ConvOpData*>(node->user_data);
  const TfLiteTensor* filter = GetInput(context, node, kFilter);
  const TfLiteTensor* input = GetInput(context, node, kInput);
  const TfLiteTensor* bias = Bias(context, node);
  TfLiteTensor* output = GetOutput(context, node, 0);
  return DispatchConvType(context, kOp, input->type, [&](auto t, auto b) {
    using T = decltype(t);
    using B = decltype(b);
    reference::TransposeConv(data->params, GetTensorShape(input),
                             GetTensorData<T>(input), GetTensorShape(filter),
                             GetTensorData<T>(filter), GetTensorData<B>(bias),
                             GetTensorShape(output), GetTensorData<T>(output));
  });
}

}  // namespace
}  // namespace transpose_conv_kernel

TfLiteRegistration* Register_TRANSPOSE_CONV() {
  return KernelRegistration<ConvOpData, transpose_conv_kernel::Prepare,
                            transpose_conv_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
