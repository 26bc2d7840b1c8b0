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

// Calls tap(pixel, filter tap) for the filter taps of output position (b, oy,
// ox) that fall on the input, in filter order: `pixel` is the element offset
// of the input pixel under the tap (its channel 0), `filter tap` that of the
// tap's first output channel. The reference and the optimised kernels walk
// the window alike.
template <typename Tap>
void ForEachDepthwiseTap(const ConvParams& p, const RuntimeShape& input_shape,
                         const RuntimeShape& filter_shape, int64_t b, int oy,
                         int ox, const Tap& tap) {
  const int in_height = input_shape.Dims(1);
  const int in_width = input_shape.Dims(2);
  const int in_depth = input_shape.Dims(3);
  const int filter_width = filter_shape.Dims(2);
  const int out_depth = filter_shape.Dims(3);
  ForEachWindowTap(p, in_height, in_width, filter_shape.Dims(1), filter_width,
                   oy, ox, [&](int y, int x, int ky, int kx) {
                     tap(((b * in_height + y) * in_width + x) * in_depth,
                         (int64_t{ky} * filter_width + kx) * out_depth);
                   });
}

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
