#ifndef TFLITE_KERNELS_INTERNAL_CONV_PARAMS_H_
#define TFLITE_KERNELS_INTERNAL_CONV_PARAMS_H_

// What the operators' Prepare works out for the convolution-like kernels
// (convolution, depthwise and transposed convolution, fully connected): the
// window geometry, the clamp of the fused activation and, for quantised
// tensors, the offsets and output rescaling. The kernels trust these values:
// every shape and parameter has been checked before they run.

#include <cstdint>
#include <limits>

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

}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_CONV_PARAMS_H_
