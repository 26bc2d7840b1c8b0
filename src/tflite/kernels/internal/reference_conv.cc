/*
 * Implements the reference convolution for float, uint8 and int8 by giving ConvOverChannels a tap
 * walker, ConvTaps. ForEachWindowTap chooses which filter taps of an output element land on the
 * input. ConvTaps turns each such tap into NHWC input and OHWI filter offsets. ConvOverChannels
 * then sums every input channel at those offsets and hands the sum to ConvOutput. The three
 * overloads differ only in element and bias types.
 */
#include "tflite/kernels/internal/reference_conv.h"

#include "tflite/kernels/internal/reference_conv_util.h"

namespace tflite {
namespace reference {
namespace {

// Calls tap(input offset, filter offset) for each filter tap of output (b,
// oy, ox, oc) that falls on the input, in filter order, with element offsets
// of the tap's first channel.
struct ConvTaps {
  // Offsets are computed in int64_t so that batch * height * width * depth cannot overflow int.
  // For example, with a 4x4x3 input, the tap at b = 0, y = 1, x = 2 starts at (0 * 4 + 1) * 4 * 3
  // + 2 * 3 = 18.
  template <typename Tap>
  void operator()(const ConvParams& p, const ConvSizes& s, int b, int oy,
                  int ox, int oc, const Tap& tap) const {
    ForEachWindowTap(
        p, s.in_height, s.in_width, s.filter_height, s.filter_width, oy, ox,
        [&](int y, int x, int ky, int kx) {
          // Both offsets point at channel 0 of the tap; ConvOverChannels adds ic to each, so
          // in_depth must be both the input's depth and the filter's last dimension.
          tap((int64_t{b} * s.in_height + y) * s.in_width * s.in_depth +
                  int64_t{x} * s.in_depth,
              ((int64_t{oc} * s.filter_height + ky) * s.filter_width + kx) *
                  s.in_depth);
        });
  }
};

}  // namespace

// The float overload takes a float bias, while both quantized overloads take int32 biases.
void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const float* input, const RuntimeShape& filter_shape,
          const float* filter, const float* bias,
          const RuntimeShape& output_shape, float* output) {
  ConvOverChannels<ConvTaps>(p, input_shape, input, filter_shape, filter, bias,
                             output_shape, output);
}

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const uint8_t* input, const RuntimeShape& filter_shape,
          const uint8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, uint8_t* output) {
  ConvOverChannels<ConvTaps>(p, input_shape, input, filter_shape, filter, bias,
                             output_shape, output);
}

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const int8_t* input, const RuntimeShape& filter_shape,
          const int8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, int8_t* output) {
  ConvOverChannels<ConvTaps>(p, input_shape, input, filter_shape, filter, bias,
                             output_shape, output);
}

}  // namespace reference
}  // namespace tflite
