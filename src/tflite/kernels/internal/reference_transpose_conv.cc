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
template <typename Tap>
void ForEachTap(const ConvParams& p, const RuntimeShape& input_shape,
                const RuntimeShape& filter_shape, int b, int oy, int ox, int oc,
                const Tap& tap) {
  const int in_height = input_shape.Dims(1);
  const int in_width = input_shape.Dims(2);
  const int in_depth = input_shape.Dims(3);
  const int filter_height = filter_shape.Dims(1);
  const int filter_width = filter_shape.Dims(2);
  for (int ky = 0; ky < filter_height; ++ky) {
    const int iy =
        SourceIndex(oy, ky, p.stride_height, p.padding_height, in_height);
    if (iy < 0) continue;
    for (int kx = 0; kx < filter_width; ++kx) {
      const int ix =
          SourceIndex(ox, kx, p.stride_width, p.padding_width, in_width);
      if (ix < 0) continue;
      tap(((int64_t{b} * in_height + iy) * in_width + ix) * in_depth,
          ((int64_t{oc} * filter_height + ky) * filter_width + kx) * in_depth);
    }
  }
}

template <typename T, typename B>
void TransposeConvKernel(const ConvParams& p, const RuntimeShape& input_shape,
                         const T* input, const RuntimeShape& filter_shape,
                         const T* filter, const B* bias,
                         const RuntimeShape& output_shape, T* output) {
  ConvOverChannels(p, input_shape.Dims(3), input, filter, bias, output_shape,
                   output, [&](int b, int oy, int ox, int oc, const auto& tap) {
                     ForEachTap(p, input_shape, filter_shape, b, oy, ox, oc,
                                tap);
                   });
}

}  // namespace

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output) {
  TransposeConvKernel(p, input_shape, input, filter_shape, filter, bias,
                      output_shape, output);
}

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output) {
  TransposeConvKernel(p, input_shape, input, filter_shape, filter, bias,
                      output_shape, output);
}

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output) {
  TransposeConvKernel(p, input_shape, input, filter_shape, filter, bias,
                      output_shape, output);
}

}  // namespace reference
}  // namespace tflite
