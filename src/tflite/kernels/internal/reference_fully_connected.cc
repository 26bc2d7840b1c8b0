/*
 * Computes each output [b, u] from the dot product of input row b with weights row u; each row
 * holds depth values. ConvTerm forms each product, and ConvOutput turns the sum into the output,
 * with any bias looked up by unit. The output is batches rows of units values, and the overloads
 * differ only in element and bias types.
 */
#include "tflite/kernels/internal/reference_fully_connected.h"

namespace tflite {
namespace reference {
namespace {

template <typename T, typename B>
void FullyConnectedKernel(const ConvParams& p, int batches, int depth,
                          int units, const T* input, const T* weights,
                          const B* bias, T* output) {
  for (int b = 0; b < batches; ++b) {
    // Row offsets are computed in int64_t, so batch * depth cannot overflow int.
    const T* row = input + int64_t{b} * depth;
    for (int u = 0; u < units; ++u) {
      const T* w = weights + int64_t{u} * depth;
      // The sum restarts for each output, so no state carries over between units or batches.
      ConvSum<T> sum = 0;
      for (int k = 0; k < depth; ++k) sum += ConvTerm(p, row[k], w[k]);
      // The output is written row-major: batch b, unit u lands at b * units + u.
      output[int64_t{b} * units + u] = ConvOutput<T>(p, sum, bias, u);
    }
  }
}

}  // namespace

void FullyConnected(const ConvParams& p, int batches, int depth, int units,
                    const float* input, const float* weights, const float* bias,
                    float* output) {
  FullyConnectedKernel(p, batches, depth, units, input, weights, bias, output);
}

void FullyConnected(const ConvParams& p, int batches, int depth, int units,
                    const uint8_t* input, const uint8_t* weights,
                    const int32_t* bias, uint8_t* output) {
  FullyConnectedKernel(p, batches, depth, units, input, weights, bias, output);
}

void FullyConnected(const ConvParams& p, int batches, int depth, int units,
                    const int8_t* input, const int8_t* weights,
                    const int32_t* bias, int8_t* output) {
  FullyConnectedKernel(p, batches, depth, units, input, weights, bias, output);
}

}  // namespace reference
}  // namespace tflite
