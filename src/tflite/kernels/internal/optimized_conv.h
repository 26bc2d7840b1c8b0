#ifndef TFLITE_KERNELS_INTERNAL_OPTIMIZED_CONV_H_
#define TFLITE_KERNELS_INTERNAL_OPTIMIZED_CONV_H_

// Optimised 2-D convolution: the input's patches (im2col, in blocks of rows)
// times the filters, on the matrix products of optimized_gemm.h. Same
// contract as reference::Conv; quantised results are the reference's bit for
// bit, float results differ by float rounding only.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/internal/optimized_gemm.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {
namespace optimized {

void Conv(const ConvParams& params, const RuntimeShape& input_shape,
          const float* input, const RuntimeShape& filter_shape,
          const float* filter, const float* bias,
          const RuntimeShape& output_shape, float* output, Scratch* scratch);
void Conv(const ConvParams& params, const RuntimeShape& input_shape,
          const uint8_t* input, const RuntimeShape& filter_shape,
          const uint8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, uint8_t* output, Scratch* scratch);
void Conv(const ConvParams& params, const RuntimeShape& input_shape,
          const int8_t* input, const RuntimeShape& filter_shape,
          const int8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, int8_t* output, Scratch* scratch);

}  // namespace optimized
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_OPTIMIZED_CONV_H_
