#include "tflite/kernels/internal/reference_fully_connected.h"

#include <algorithm>

namespace tflite {
namespace reference {
namespace {

template <typename T>
void QuantizedFullyConnected(const ConvParams& p, int batches, int depth,
                             int units, const T* input, const T* weights,
                             const int32_t* bias, T* output) {
  for (int b = 0; b < batches; ++b) {
    const T* row = input + int64_t{b} * depth;
    for (int u = 0; u < units; ++u) {
      const T* w = weights + int64_t{u} * depth;
      int64_t total = 0;
      for (int k = 0; k < depth; ++k) {
        total += (int32_t{row[k]} + p.input_offset) *
                 (int32_t{w[k]} + p.filter_offset);
      }
      if (bias != nullptr) total += bias[u];
      output[int64_t{b} * units + u] = static_cast<T>(RescaleAccumulator(
          total, p.output_multipliers[u], p.output_offset,
          p.quantized_activation_min, p.quantized_activation_max));
    }
  }
}

}  // namespace

void FullyConnected(const ConvParams& p, int batches, int depth, int units,
                    const float* input, const float* weights, const float* bias,
                    float* output) {
  for (int b = 0; b < batches; ++b) {
    const float* row = input + int64_t{b} * depth;
    for (int u = 0; u < units; ++u) {
      const float* w = weights + int64_t{u} * depth;
      float total = 0.0f;
      for (int k = 0; k < depth; ++k) total += row[k] * w[k];
      if (bias != nullptr) total += bias[u];
      output[int64_t{b} * units + u] = std::min(
          std::max(total, p.float_activation_min), p.float_activation_max);
    }
  }
}

void FullyConnected(const ConvParams& p, int batches, int depth, int units,
                    const uint8_t* input, const uint8_t* weights,
                    const int32_t* bias, uint8_t* output) {
  QuantizedFullyConnected(p, batches, depth, units, input, weights, bias,
                          output);
}

void FullyConnected(const ConvParams& p, int batches, int depth, int units,
                    const int8_t* input, const int8_t* weights,
                    const int32_t* bias, int8_t* output) {
  QuantizedFullyConnected(p, batches, depth, units, input, weights, bias,
                          output);
}

}  // namespace reference
}  // namespace tflite
