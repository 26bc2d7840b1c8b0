#ifndef TFLITE_KERNELS_INTERNAL_REFERENCE_CONV_H_
#define TFLITE_KERNELS_INTERNAL_REFERENCE_CONV_H_

// Reference 2-D convolution: an NHWC input, an OHWI filter, an optional bias
// per output channel, NHWC output. Written for clarity; the optimised kernels
// must give the same quantised results and the same float results up to
// float rounding. Shapes and parameters are checked by the caller.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {
namespace reference {

// `bias` may be null.
void Conv(const ConvParams& params, const RuntimeShape& input_shape,
          const float* input, const RuntimeShape& filter_shape,
          const float* filter, const float* bias,
          const RuntimeShape& output_shape, float* output);
void Conv(const ConvParams& params, const RuntimeShape& input_shape,
          const uint8_t* input, const RuntimeShape& filter_shape,
          const uint8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, uint8_t* output);
void Conv(const ConvParams& params, const RuntimeShape& input_shape,
          const int8_t* input, const RuntimeShape& filter_shape,
          const int8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, int8_t* output);

}  // namespace reference
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_REFERENCE_CONV_H_
