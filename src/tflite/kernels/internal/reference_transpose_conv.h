#ifndef TFLITE_KERNELS_INTERNAL_REFERENCE_TRANSPOSE_CONV_H_
#define TFLITE_KERNELS_INTERNAL_REFERENCE_TRANSPOSE_CONV_H_

// Reference transposed 2-D convolution (the gradient of a convolution with
// respect to its input): output (oy, ox, oc) sums input (iy, ix, ic) times
// filter (oc, ky, kx, ic) over every iy * stride - padding + ky = oy (and
// likewise for x). NHWC input and output, an OHWI filter, an optional bias
// per output channel. Shapes and parameters are checked by the caller.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {
namespace reference {

void TransposeConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output);
void TransposeConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output);
void TransposeConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output);

}  // namespace reference
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_REFERENCE_TRANSPOSE_CONV_H_
