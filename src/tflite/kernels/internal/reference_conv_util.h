#ifndef TFLITE_KERNELS_INTERNAL_REFERENCE_CONV_UTIL_H_
#define TFLITE_KERNELS_INTERNAL_REFERENCE_CONV_UTIL_H_

// The loop that the reference convolution and transposed convolution share:
// both have OHWI filters whose taps each cover all input channels, and differ
// only in which taps reach an output element.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {
namespace reference {

// The input's and the filter's sizes that decide where the taps fall.
struct ConvSizes {
  int in_height;
  int in_width;
  int in_depth;
  int filter_height;
  int filter_width;
};

// Computes every element (b, oy, ox, oc) of the NHWC output, in order: the
// sum over the taps that Taps()(p, sizes, b, oy, ox, oc, tap) passes to
// tap(input offset, filter offset) (the element offsets of the tap's first
// channel) of the products of the tap's input channels, made an output
// element by ConvOutput.
template <typename Taps, typename T, typename B>
void ConvOverChannels(const ConvParams& p, const RuntimeShape& input_shape,
                      const T* input, const RuntimeShape& filter_shape,
                      const T* filter, const B* bias,
                      const RuntimeShape& output_shape, T* output) {
  const ConvSizes sizes = {input_shape.Dims(1), input_shape.Dims(2),
                           input_shape.Dims(3), filter_shape.Dims(1),
                           filter_shape.Dims(2)};
  const int batches = output_shape.Dims(0);
  const int out_height = output_shape.Dims(1);
  const int out_width = output_shape.Dims(2);
  const int out_depth = output_shape.Dims(3);
  int64_t index = 0;
  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      for (int ox = 0; ox < out_width; ++ox) {
        for (int oc = 0; oc < out_depth; ++oc) {
          ConvSum<T> sum = 0;
          Taps()(p, sizes, b, oy, ox, oc, [&](int64_t in, int64_t f) {
            for (int ic = 0; ic < sizes.in_depth; ++ic) {
              sum += ConvTerm(p, input[in + ic], filter[f + ic]);
            }
          });
          output[index++] = ConvOutput<T>(p, sum, bias, oc);
        }
      }
    }
  }
}

}  // namespace reference
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_REFERENCE_CONV_UTIL_H_
