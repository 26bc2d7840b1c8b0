#ifndef TFLITE_KERNELS_INTERNAL_REFERENCE_FULLY_CONNECTED_H_
#define TFLITE_KERNELS_INTERNAL_REFERENCE_FULLY_CONNECTED_H_

// Reference fully connected layer: output[b][u] = sum over k of
// input[b][k] * weights[u][k], plus bias[u] when given, for `batches` rows of
// `depth` inputs and `units` outputs. Sizes are checked by the caller.

#include <cstdint>

#include "tflite/kernels/internal/conv_params.h"

namespace tflite {
namespace reference {

void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const float* input, const float* weights, const float* bias,
                    float* output);
void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const uint8_t* input, const uint8_t* weights,
                    const int32_t* bias, uint8_t* output);
void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const int8_t* input, const int8_t* weights,
                    const int32_t* bias, int8_t* output);

}  // namespace reference
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_REFERENCE_FULLY_CONNECTED_H_
