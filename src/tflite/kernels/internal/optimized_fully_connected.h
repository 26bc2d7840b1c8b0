#ifndef TFLITE_KERNELS_INTERNAL_OPTIMIZED_FULLY_CONNECTED_H_
#define TFLITE_KERNELS_INTERNAL_OPTIMIZED_FULLY_CONNECTED_H_

// Optimised fully connected layer on the matrix products of
// optimized_gemm.h. Same contract as reference::FullyConnected; quantised
// results are the reference's bit for bit, float results differ by float
// rounding only.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/internal/optimized_gemm.h"

namespace tflite {
namespace optimized {

void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const float* input, const float* weights, const float* bias,
                    float* output, Scratch* scratch);
void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const uint8_t* input, const uint8_t* weights,
                    const int32_t* bias, uint8_t* output, Scratch* scratch);
void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const int8_t* input, const int8_t* weights,
                    const int32_t* bias, int8_t* output, Scratch* scratch);

}  // namespace optimized
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_OPTIMIZED_FULLY_CONNECTED_H_
