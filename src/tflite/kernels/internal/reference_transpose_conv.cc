#include "tflite/kernels/internal/reference_transpose_conv.h"

#include <algorithm>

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

// Calls kernel(b, oy, ox, oc, output index) for every output element; inside
// it, tap(input index, filter index) visits the filter taps that reach it, in
// filter order, with offsets of the first input channel.
template <typename Kernel>
void ForEachOutput(const RuntimeShape& output_shape, const Kernel& kernel) {
  int64_t index = 0;
  for (int b = 0; b < output_shape.Dims(0); ++b) {
    for (int oy = 0; oy < output_shape.Dims(1); ++oy) {
      for (int ox = 0; ox < output_shape.Dims(2); ++ox) {
        for (int oc = 0; oc < output_shape.Dims(3); ++oc) {
          kernel(b, oy, ox, oc, index++);
        }
      }
    }
  }
}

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

template <typename T>
void QuantizedTransposeConv(const ConvParams& p,
                            const RuntimeShape& input_shape, const T* input,
                            const RuntimeShape& filter_shape, const T* filter,
                            const int32_t* bias,
                            const RuntimeShape& output_shape, T* output) {
  const int in_depth = input_shape.Dims(3);
  ForEachOutput(
      output_shape, [&](int b, int oy, int ox, int oc, int64_t index) {
        int64_t total = 0;
        ForEachTap(p, input_shape, filter_shape, b, oy, ox, oc,
                   [&](int64_t in, int64_t f) {
                     for (int ic = 0; ic < in_depth; ++ic) {
                       total += (int32_t{input[in + ic]} + p.input_offset) *
                                (int32_t{filter[f + ic]} + p.filter_offset);
                     }
                   });
        if (bias != nullptr) total += bias[oc];
        output[index] = static_cast<T>(RescaleAccumulator(
            total, p.output_multipliers[oc], p.output_offset,
            p.quantized_activation_min, p.quantized_activation_max));
      });
}

}  // namespace

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output) {
  const int in_depth = input_shape.Dims(3);
  ForEachOutput(
      output_shape, [&](int b, int oy, int ox, int oc, int64_t index) {
        float total = 0.0f;
        ForEachTap(p, input_shape, filter_shape, b, oy, ox, oc,
                   [&](int64_t in, int64_t f) {
                     for (int ic = 0; ic < in_depth; ++ic) {
                       total += input[in + ic] * filter[f + ic];
                     }
                   });
        if (bias != nullptr) total += bias[oc];
        output[index] = std::min(std::max(total, p.float_activation_min),
                                 p.float_activation_max);
      });
}

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output) {
  QuantizedTransposeConv(p, input_shape, input, filter_shape, filter, bias,
                         output_shape, output);
}

void TransposeConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output) {
  QuantizedTransposeConv(p, input_shape, input, filter_shape, filter, bias,
                         output_shape, output);
}

}  // namespace reference
}  // namespace tflite
