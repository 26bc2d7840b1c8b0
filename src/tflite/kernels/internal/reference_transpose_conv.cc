#include "tflite/kernels/internal/reference_transpose_conv.h"

#include "tflite/kernels/internal/reference_conv_util.h"

namespace tflite {
namespace reference {
namespace {

// The input index that tap k of the filter brings to output position o, or
// -1 when the tap lies between input positions or outside the input.
int SourceIndex(int o, int k, int stride, int padding, int in_size) {
  const int t = o + padding - k;
  if (t < 0 || t % stride != 0) return -1;
  const int i = t / stride;
  return i < in_size ? i : -1;
}

// Calls tap(input offset, filter offset) for the filter taps that reach
// output (b, oy, ox, oc), in filter order, with offsets of the first input
// channel.
struct TransposeConvTaps {
  template <typename Tap>
  void operator()(const ConvParams& p, const ConvSizes& s, int b, int oy,
                  int ox, int oc, const Tap& tap) const {
    for (int ky = 0; ky < s.filter_height; ++ky) {
      const int iy =
          SourceIndex(oy, ky, p.stride_height, p.padding_height, s.in_height);
      if (iy < 0) continue;
      for (int kx = 0; kx < s.filter_width; ++kx) {
        const int ix =
            SourceIndex(ox, kx, p.stride_width, p.padding_width, s.in_width);
        if (ix < 0) continue;
        tap(((int64_t{b} * s.in_height + iy) * s.in_width + ix) * s.in_depth,
            ((int64_t{oc} * s.filter_height + ky) * s.filter_width + kx) *
                s.in_depth);
      }
    }
  }
};

}  // namespace

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output) {
  ConvOverChannels<TransposeConvTaps>(p, input_shape, input, filter_shape,
                                      filter, bias, output_shape, output);
}

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output) {
  ConvOverChannels<TransposeConvTaps>(p, input_shape, input, filter_shape,
                                      filter, bias, output_shape, output);
}

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output) {
  ConvOverChannels<TransposeConvTaps>(p, input_shape, input, filter_shape,
                                      filter, bias, output_shape, output);
}

}  // namespace reference
}  // namespace tflite
