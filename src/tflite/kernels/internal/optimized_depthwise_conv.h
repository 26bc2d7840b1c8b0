#ifndef TFLITE_KERNELS_INTERNAL_OPTIMIZED_DEPTHWISE_CONV_H_
#define TFLITE_KERNELS_INTERNAL_OPTIMIZED_DEPTHWISE_CONV_H_

// Optimised depthwise 2-D convolution: for each output position the filter
// taps are added over all channels at once, in loops the compiler
// vectorises. Same contract as reference::DepthwiseConv; the sums are formed
// in the reference's order, so float results are the reference's too.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/internal/optimized_gemm.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {
namespace optimized {

void DepthwiseConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output,
                   Scratch* scratch);
void DepthwiseConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output,
                   Scratch* scratch);
void DepthwiseConv(const ConvParams& params, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output,
                   Scratch* scratch);

}  // namespace optimized
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_OPTIMIZED_DEPTHWISE_CONV_H_
