// CONV_2D: 2-D float convolution of an NHWC input with an OHWI filter, an
// optional per-output-channel bias, strides, dilation, SAME or VALID padding
// and a fused activation.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/padding.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

// What Prepare works out for Eval.
struct OpData {
  TfLitePaddingValues padding;
  float activation_min;
  float activation_max;
};

void* Init(TfLiteContext*, const char*, size_t) {
  return new (std::nothrow) OpData();
}

void Free(TfLiteContext*, void* buffer) { delete static_cast<OpData*>(buffer); }

const TfLiteTensor* Bias(TfLiteContext* context, TfLiteNode* node) {
  return NumInputs(node) == 3 ? GetInput(context, node, 2) : nullptr;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteConvParams*>(node->builtin_data);
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, params != nullptr);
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

  TF_LITE_ENSURE_EQ(context, NumDimensions(input), 4);
  TF_LITE_ENSURE_EQ(context, NumDimensions(filter), 4);
  TF_LITE_ENSURE_EQ(context, input->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ(context, filter->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ(context, output->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ(context, SizeOfDimension(input, 3),
                    SizeOfDimension(filter, 3));
  const int out_channels = SizeOfDimension(filter, 0);
  if (bias != nullptr) {
    TF_LITE_ENSURE_EQ(context, bias->type, kTfLiteFloat32);
    TF_LITE_ENSURE_EQ(context, NumDimensions(bias), 1);
    TF_LITE_ENSURE_EQ(context, SizeOfDimension(bias, 0), out_channels);
  }
  TF_LITE_ENSURE(context, params->padding == kTfLitePaddingSame ||
                              params->padding == kTfLitePaddingValid);
  TF_LITE_ENSURE(context, params->stride_width > 0);
  TF_LITE_ENSURE(context, params->stride_height > 0);
  TF_LITE_ENSURE(context, params->dilation_width_factor > 0);
  TF_LITE_ENSURE(context, params->dilation_height_factor > 0);
  TF_LITE_ENSURE_STATUS(CalculateActivationRange(context, params->activation,
                                                 &data->activation_min,
                                                 &data->activation_max));

  const int in_height = SizeOfDimension(input, 1);
  const int in_width = SizeOfDimension(input, 2);
  const int filter_height = SizeOfDimension(filter, 1);
  const int filter_width = SizeOfDimension(filter, 2);
  const int64_t out_height =
      ComputeOutSize(params->padding, in_height, filter_height,
                     params->stride_height, params->dilation_height_factor);
  const int64_t out_width =
      ComputeOutSize(params->padding, in_width, filter_width,
                     params->stride_width, params->dilation_width_factor);
  if (out_height < 1 || out_width < 1 || filter_height < 1 ||
      filter_width < 1) {
    TF_LITE_KERNEL_LOG(context,
                       "CONV_2D: a %dx%d filter with dilation %dx%d does not "
                       "fit the %dx%d input.",
                       filter_height, filter_width,
                       params->dilation_height_factor,
                       params->dilation_width_factor, in_height, in_width);
    return kTfLiteError;
  }
  int64_t offset = 0;
  data->padding.height = static_cast<int>(ComputePaddingWithOffset(
      params->stride_height, params->dilation_height_factor, in_height,
      filter_height, out_height, &offset));
  data->padding.height_offset = static_cast<int>(offset);
  data->padding.width = static_cast<int>(ComputePaddingWithOffset(
      params->stride_width, params->dilation_width_factor, in_width,
      filter_width, out_width, &offset));
  data->padding.width_offset = static_cast<int>(offset);

  TfLiteIntArray* shape = TfLiteIntArrayCreate(4);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[0] = SizeOfDimension(input, 0);
  shape->data[1] = static_cast<int>(out_height);
  shape->data[2] = static_cast<int>(out_width);
  shape->data[3] = out_channels;
  return context->ResizeTensor(context, output, shape);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteConvParams*>(node->builtin_data);
  const auto* data = static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* filter = GetInput(context, node, 1);
  const TfLiteTensor* bias = Bias(context, node);
  TfLiteTensor* output = GetOutput(context, node, 0);

  const int batches = SizeOfDimension(input, 0);
  const int in_height = SizeOfDimension(input, 1);
  const int in_width = SizeOfDimension(input, 2);
  const int in_depth = SizeOfDimension(input, 3);
  const int filter_height = SizeOfDimension(filter, 1);
  const int filter_width = SizeOfDimension(filter, 2);
  const int out_height = SizeOfDimension(output, 1);
  const int out_width = SizeOfDimension(output, 2);
  const int out_depth = SizeOfDimension(output, 3);
  const float* in = GetTensorData<float>(input);
  const float* weights = GetTensorData<float>(filter);
  const float* bias_data = GetTensorData<float>(bias);
  float* out = GetTensorData<float>(output);

  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      const int64_t in_y0 =
          int64_t{oy} * params->stride_height - data->padding.height;
      for (int ox = 0; ox < out_width; ++ox) {
        const int64_t in_x0 =
            int64_t{ox} * params->stride_width - data->padding.width;
        for (int oc = 0; oc < out_depth; ++oc) {
          float total = 0.0f;
          for (int ky = 0; ky < filter_height; ++ky) {
            const int64_t y =
                in_y0 + int64_t{ky} * params->dilation_height_factor;
            if (y < 0 || y >= in_height) continue;
            for (int kx = 0; kx < filter_width; ++kx) {
              const int64_t x =
                  in_x0 + int64_t{kx} * params->dilation_width_factor;
              if (x < 0 || x >= in_width) continue;
              const float* pixel =
                  in + ((int64_t{b} * in_height + y) * in_width + x) * in_depth;
              const float* tap =
                  weights +
                  ((int64_t{oc} * filter_height + ky) * filter_width + kx) *
                      in_depth;
              for (int ic = 0; ic < in_depth; ++ic) {
                total += pixel[ic] * tap[ic];
              }
            }
          }
          const float bias_value = bias_data != nullptr ? bias_data[oc] : 0.0f;
          out[((int64_t{b} * out_height + oy) * out_width + ox) * out_depth +
              oc] = std::min(std::max(total + bias_value, data->activation_min),
                             data->activation_max);
        }
      }
    }
  }
  return kTfLiteOk;
}

}  // namespace

TfLiteRegistration* Register_CONV_2D() {
  static TfLiteRegistration registration = {Init,    Free,    Prepare, Eval,
                                            0,       nullptr, 0,       nullptr};
  return &registration;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
