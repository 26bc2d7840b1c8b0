/*
 * Computes fully connected layers as one matrix product of the batches × depth input by the units
 * × depth weights, for float, uint8 and int8. Float goes straight to FloatMatMul; uint8 operands
 * go to QuantizedMatMul in place, and int8 operands are first copied into Scratch as uint8 with
 * offsets 128 lower. Depths QuantizedMatMul rejects use reference::FullyConnected.
 */
#include "tflite/kernels/internal/optimized_fully_connected.h"

#include <algorithm>

#include "tflite/kernels/internal/reference_fully_connected.h"

namespace tflite {
namespace optimized {

// Scratch is unused here: each batch is one row of the product.
void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const float* input, const float* weights, const float* bias,
                    float* output, Scratch*) {
  FloatMatMul(params, input, batches, depth, weights, units, bias, output);
}

void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const uint8_t* input, const uint8_t* weights,
                    const int32_t* bias, uint8_t* output, Scratch* scratch) {
  if (!QuantizedMatMulSupported(depth)) {
    reference::FullyConnected(params, batches, depth, units, input, weights,
                              bias, output);
    return;
  }
  // At least one accumulator row, even with zero batches.
  scratch->accumulators.resize(std::max<int64_t>(batches, 1) * units);
  QuantizedMatMul(params, input, params.input_offset, batches, depth, weights,
                  params.filter_offset, units, bias,
                  scratch->accumulators.data(), output);
}

void FullyConnected(const ConvParams& params, int batches, int depth, int units,
                    const int8_t* input, const int8_t* weights,
                    const int32_t* bias, int8_t* output, Scratch* scratch) {
  if (!QuantizedMatMulSupported(depth)) {
    reference::FullyConnected(params, batches, depth, units, input, weights,
                              bias, output);
    return;
  }
  // int8 operands become uint8 ones 128 higher, with offsets 128 lower.
  const auto convert = [](int8_t v) { return ToUint8(v); };
  // Input and weights are converted whole into scratch, batches × depth and units × depth values.
  scratch->patches.resize(int64_t{batches} * depth);
  std::transform(input, input + scratch->patches.size(),
                 scratch->patches.begin(), convert);
  scratch->weights.resize(int64_t{units} * depth);
  std::transform(weights, weights + scratch->weights.size(),
                 scratch->weights.begin(), convert);
  scratch->accumulators.resize(std::max<int64_t>(batches, 1) * units);
  QuantizedMatMul(params, scratch->patches.data(), params.input_offset - 128,
                  batches, depth, scratch->weights.data(),
                  params.filter_offset - 128, units, bias,
                  scratch->accumulators.data(), output);
}

}  // namespace optimized
}  // namespace tflite
