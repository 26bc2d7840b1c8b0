#ifndef TFLITE_KERNELS_INTERNAL_CONV_PARAMS_H_
#define TFLITE_KERNELS_INTERNAL_CONV_PARAMS_H_

// What the operators' Prepare works out for the convolution-like kernels
// (convolution, depthwise and transposed convolution, fully connected): the
// window geometry, the clamp of the fused activation and, for quantised
// tensors, the offsets and output rescaling. The kernels trust these values:
// every shape and parameter has been checked before they run. The helpers
// below apply them alike in every kernel: the walk over a filter window, the
// terms of a sum and how a sum becomes an output element.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "tflite/kernels/internal/quantization_util.h"

namespace tflite {

struct ConvParams {
  // Window geometry (unused by fully connected).
  int stride_width = 1;
  int stride_height = 1;
  int dilation_width = 1;
  int dilation_height = 1;
  // Rows and columns of padding before the input.
  int padding_width = 0;
  int padding_height = 0;
  // Output channels per input channel (depthwise only).
  int depth_multiplier = 1;

  // Float kernels clamp to [float_activation_min, float_activation_max].
  float float_activation_min = std::numeric_limits<float>::lowest();
  float float_activation_max = std::numeric_limits<float>::max();

  // Quantised kernels sum (input + input_offset) * (filter + filter_offset)
  // (the offsets are minus the zero points), add the int32 bias, rescale by
  // the multiplier of the output channel, add output_offset (the output
  // zero point) and clamp to the quantised activation range.
  int32_t input_offset = 0;
  int32_t filter_offset = 0;
  int32_t output_offset = 0;
  int32_t quantized_activation_min = 0;
  int32_t quantized_activation_max = 0;
  // One per output channel.
  const QuantizedMultiplier* output_multipliers = nullptr;
};

// Calls tap(y, x, ky, kx) for the taps (ky, kx) of a filter_height x
// filter_width window, with the strides, dilation and padding of `p`, that
// fall on an in_height x in_width input at output position (oy, ox): (y, x)
// is the input position under the tap. Taps come in filter order.
template <typename Tap>
void ForEachWindowTap(const ConvParams& p, int in_height, int in_width,
                      int filter_height, int filter_width, int oy, int ox,
                      const Tap& tap) {
  const int in_y0 = oy * p.stride_height - p.padding_height;
  const int in_x0 = ox * p.stride_width - p.padding_width;
  for (int ky = 0; ky < filter_height; ++ky) {
    const int y = in_y0 + ky * p.dilation_height;
    if (y < 0 || y >= in_height) continue;
    for (int kx = 0; kx < filter_width; ++kx) {
      const int x = in_x0 + kx * p.dilation_width;
      if (x < 0 || x >= in_width) continue;
      tap(y, x, ky, kx);
    }
  }
}

// The type in which kernels on elements T sum their terms: float, or 64 bits
// for 8-bit values so that adding the bias cannot overflow.
template <typename T>
using ConvSum = typename std::conditional<std::is_same<T, float>::value, float,
                                          int64_t>::type;

// One term of the sum: input * filter, for 8-bit values each plus its offset
// (a product that fits 32 bits).
template <typename T>
auto ConvTerm(const ConvParams& p, T input, T filter) {
  if constexpr (std::is_same<T, float>::value) {
    return input * filter;
  } else {
    return (int32_t{input} + p.input_offset) *
           (int32_t{filter} + p.filter_offset);
  }
}

// The output element of channel `channel` from its sum: plus the bias (which
// may be null), then clamped to the float activation range, or rescaled by
// the channel's multiplier, offset and clamped to the quantised activation
// range.
template <typename T, typename B>
T ConvOutput(const ConvParams& p, ConvSum<T> sum, const B* bias, int channel) {
  if (bias != nullptr) sum += bias[channel];
  if constexpr (std::is_same<T, float>::value) {
    return std::min(std::max(sum, p.float_activation_min),
                    p.float_activation_max);
  } else {
    return static_cast<T>(RescaleAccumulator(
        sum, p.output_multipliers[channel], p.output_offset,
        p.quantized_activation_min, p.quantized_activation_max));
  }
}

}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_CONV_PARAMS_H_
