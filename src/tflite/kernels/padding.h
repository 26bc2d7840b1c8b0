#ifndef TFLITE_KERNELS_PADDING_H_
#define TFLITE_KERNELS_PADDING_H_

// Output sizes and padding of windowed operators (convolutions, pooling)
// along one axis. Sizes are 64-bit so that no option value can overflow them;
// callers check that the results fit their tensors.

#include <cstdint>

#include "tflite/c/builtin_op_data.h"

namespace tflite {

// The extent a filter of `filter_size` taps covers with `dilation_rate`.
inline int64_t EffectiveFilterSize(int64_t filter_size, int64_t dilation_rate) {
  return (filter_size - 1) * dilation_rate + 1;
}

// Windows along an axis of `image_size`: SAME gives ceil(image / stride),
// VALID only windows that fit entirely. 0 for an unknown padding, a stride
// below 1, or when no window fits.
inline int64_t ComputeOutSize(TfLitePadding padding, int64_t image_size,
                              int64_t filter_size, int64_t stride,
                              int64_t dilation_rate = 1) {
  if (stride < 1) return 0;
  const int64_t effective = EffectiveFilterSize(filter_size, dilation_rate);
  switch (padding) {
    case kTfLitePaddingSame:
      return (image_size + stride - 1) / stride;
    case kTfLitePaddingValid:
      return image_size >= effective ? (image_size - effective) / stride + 1
                                     : 0;
    default:
      return 0;
  }
}

// Padding before the first element, so that `out_size` windows are centred
// on the input; *offset is 1 when the total padding is odd (the extra
// element goes after the last one).
inline int64_t ComputePaddingWithOffset(int64_t stride, int64_t dilation_rate,
                                        int64_t in_size, int64_t filter_size,
                                        int64_t out_size, int64_t* offset) {
  int64_t total = (out_size - 1) * stride +
                  EffectiveFilterSize(filter_size, dilation_rate) - in_size;
  if (total < 0) total = 0;
  *offset = total % 2;
  return total / 2;
}

}  // namespace tflite

#endif  // TFLITE_KERNELS_PADDING_H_
