#ifndef TFLITE_KERNELS_INTERNAL_REFERENCE_DEPTHWISE_CONV_H_
#define TFLITE_KERNELS_INTERNAL_REFERENCE_DEPTHWISE_CONV_H_

// Reference depthwise 2-D convolution: each input channel ic of an NHWC input
// is convolved on its own with params.depth_multiplier filters, giving output
// channels ic * depth_multiplier + m. The filter is [1, height, width,
// output channels]; the bias, optional, has one value per output channel.
// Shapes and parameters are checked by the caller.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {
namespace reference {

void DepthwiseConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output);
void DepthwiseConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output);
void DepthwiseConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output);

}  // namespace reference
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_REFERENCE_DEPTHWISE_CONV_H_
