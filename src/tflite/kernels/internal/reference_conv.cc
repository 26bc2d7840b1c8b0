#include "tflite/kernels/internal/reference_conv.h"

#include "tflite/kernels/internal/reference_conv_util.h"

namespace tflite {
namespace reference {
namespace {

// Calls tap(input offset, filter offset) for each filter tap of output (b,
// oy, ox, oc) that falls on the input, in filter order, with element offsets
// of the tap's first channel.
template <typename Tap>
void ForEachTap(const ConvParams& p, const RuntimeShape& input_shape,
                const RuntimeShape& filter_shape, int b, int oy, int ox, int oc,
                const Tap& tap) {
  const int in_height = input_shape.Dims(1);
  const int in_width = input_shape.Dims(2);
  const int in_depth = input_shape.Dims(3);
  const int filter_height = filter_shape.Dims(1);
  const int filter_width = filter_shape.Dims(2);
  ForEachWindowTap(
      p, in_height, in_width, filter_height, filter_width, oy, ox,
      [&](int y, int x, int ky, int kx) {
        tap((int64_t{b} * in_height + y) * in_width * in_depth +
                int64_t{x} * in_depth,
            ((int64_t{oc} * filter_height + ky) * filter_width + kx) *
                in_depth);
      });
}

template <typename T, typename B>
void ConvKernel(const ConvParams& p, const RuntimeShape& input_shape,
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

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const float* input, const RuntimeShape& filter_shape,
          const float* filter, const float* bias,
          const RuntimeShape& output_shape, float* output) {
  ConvKernel(p, input_shape, input, filter_shape, filter, bias, output_shape,
             output);
}

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const uint8_t* input, const RuntimeShape& filter_shape,
          const uint8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, uint8_t* output) {
  ConvKernel(p, input_shape, input, filter_shape, filter, bias, output_shape,
             output);
}

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const int8_t* input, const RuntimeShape& filter_shape,
          const int8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, int8_t* output) {
  ConvKernel(p, input_shape, input, filter_shape, filter, bias, output_shape,
             output);
}

}  // namespace reference
}  // namespace tflite
