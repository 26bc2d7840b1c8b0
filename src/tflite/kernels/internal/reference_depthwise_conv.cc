/*
 * Implements the reference depthwise convolution for float, uint8 and int8. ForEachOutput visits
 * every output element together with its input channel. For each element, ForEachDepthwiseTap
 * reports the filter taps that land on the input, and their products are summed. Output channel oc
 * = ic * depth_multiplier + m reads only input channel ic, and only filter column oc. The sum then
 * becomes an output value through ConvOutput. The public overloads differ only in element and bias
 * types.
 */
#include "tflite/kernels/internal/reference_depthwise_conv.h"

namespace tflite {
namespace reference {
namespace {

// Calls kernel(b, oy, ox, ic, oc, output index) for every output element.
template <typename Kernel>
void ForEachOutput(const ConvParams& p, const RuntimeShape& input_shape,
                   const RuntimeShape& output_shape, const Kernel& kernel) {
  // Output channels are reached as ic * depth_multiplier + m rather than counted directly. So
  // out_depth must equal in_depth * depth_multiplier for every output element to be written
  // exactly once.
  const int batches = output_shape.Dims(0);
  const int out_height = output_shape.Dims(1);
  const int out_width = output_shape.Dims(2);
  const int out_depth = output_shape.Dims(3);
  const int in_depth = input_shape.Dims(3);
  // index is the element offset of channel 0 of the current output pixel (b, oy, ox).
  int64_t index = 0;
  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      for (int ox = 0; ox < out_width; ++ox) {
        for (int ic = 0; ic < in_depth; ++ic) {
          for (int m = 0; m < p.depth_multiplier; ++m) {
            // With depth_multiplier 2, input channel 1 feeds output channels 2 and 3.
            const int oc = ic * p.depth_multiplier + m;
            kernel(b, oy, ox, ic, oc, index + oc);
          }
        }
        // Moving on by out_depth only after all channels of the pixel keeps index + oc within that
        // pixel.
        index += out_depth;
      }
    }
  }
}

// The sum restarts for each output element.
template <typename T, typename B>
void DepthwiseConvKernel(const ConvParams& p, const RuntimeShape& input_shape,
                         const T* input, const RuntimeShape& filter_shape,
                         const T* filter, const B* bias,
                         const RuntimeShape& output_shape, T* output) {
  ForEachOutput(p, input_shape, output_shape,
                [&](int b, int oy, int ox, int ic, int oc, int64_t index) {
                  ConvSum<T> sum = 0;
                  ForEachDepthwiseTap(p, input_shape, filter_shape, b, oy, ox,
                                      [&](int64_t pixel, int64_t tap) {
                                        // pixel + ic selects the one input channel this output
                                        // reads. tap + oc selects that output channel's weight in
                                        // the [1, height, width, channels] filter.
                                        sum += ConvTerm(p, input[pixel + ic],
                                                        filter[tap + oc]);
                                      });
                  // The bias, if any, is looked up by output channel oc.
                  output[index] = ConvOutput<T>(p, sum, bias, oc);
                });
}

}  // namespace

// The float overload takes a float bias, while both quantized overloads take int32 biases.
void DepthwiseConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output) {
  DepthwiseConvKernel(p, input_shape, input, filter_shape, filter, bias,
                      output_shape, output);
}

void DepthwiseConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output) {
  DepthwiseConvKernel(p, input_shape, input, filter_shape, filter, bias,
                      output_shape, output);
}

void DepthwiseConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output) {
  DepthwiseConvKernel(p, input_shape, input, filter_shape, filter, bias,
                      output_shape, output);
}

}  // namespace reference
}  // namespace tflite
