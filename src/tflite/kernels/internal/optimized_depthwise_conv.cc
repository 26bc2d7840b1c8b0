// Compiled with -O3 (see CMakeLists.txt) so that the channel loops are
// vectorised.

#include "tflite/kernels/internal/optimized_depthwise_conv.h"

#include <algorithm>

#include "tflite/kernels/internal/reference_depthwise_conv.h"

namespace tflite {
namespace optimized {
namespace {

// acc[c] += input[c / multiplier] * filter[c] over the output channels.
void AccumulateTap(const float* __restrict input,
                   const float* __restrict filter, int in_depth, int multiplier,
                   float* __restrict acc) {
  // With multiplier 1, output channel c reads input channel c; otherwise input channel ic feeds
  // the multiplier outputs from ic * multiplier, e.g. with multiplier 2 input 3 feeds acc[6] and
  // acc[7] through filter[6] and filter[7].
  if (multiplier == 1) {
    for (int c = 0; c < in_depth; ++c) acc[c] += input[c] * filter[c];
    return;
  }
  for (int ic = 0; ic < in_depth; ++ic) {
    const float value = input[ic];
    float* a = acc + int64_t{ic} * multiplier;
    const float* f = filter + int64_t{ic} * multiplier;
    for (int m = 0; m < multiplier; ++m) a[m] += value * f[m];
  }
}

// The same on 8-bit operands widened to int16 with their offsets added.
void AccumulateTap(const int16_t* __restrict input,
                   const int16_t* __restrict filter, int in_depth,
                   int multiplier, int32_t* __restrict acc) {
  // Each product is formed in int32; with operands within ±255 it is at most 65025 in magnitude,
  // and each call adds one product per output channel.
  if (multiplier == 1) {
    for (int c = 0; c < in_depth; ++c) {
      acc[c] += int32_t{input[c]} * int32_t{filter[c]};
    }
    return;
  }
  for (int ic = 0; ic < in_depth; ++ic) {
    const int32_t value = input[ic];
    int32_t* a = acc + int64_t{ic} * multiplier;
    const int16_t* f = filter + int64_t{ic} * multiplier;
    for (int m = 0; m < multiplier; ++m) a[m] += value * int32_t{f[m]};
  }
}

// values[i] + offset as int16 (8-bit values and offsets within +-255).
template <typename T>
void Widen(const T* values, int64_t count, int32_t offset,
           std::vector<int16_t>* wide) {
  // wide is resized to count and fully overwritten, so it holds exactly this tensor's widened
  // values.
  wide->resize(count);
  int16_t* out = wide->data();
  for (int64_t i = 0; i < count; ++i) {
    out[i] = static_cast<int16_t>(int32_t{values[i]} + offset);
  }
}

// Visits output positions batch-major in row order, passing index, the offset of the position's
// first channel in the NHWC output, which grows by the channel count per position.
template <typename Kernel>
void ForEachPixel(const RuntimeShape& output_shape, const Kernel& kernel) {
  int64_t index = 0;
  for (int b = 0; b < output_shape.Dims(0); ++b) {
    for (int oy = 0; oy < output_shape.Dims(1); ++oy) {
      for (int ox = 0; ox < output_shape.Dims(2); ++ox) {
        kernel(b, oy, ox, index);
        index += output_shape.Dims(3);
      }
    }
  }
}

// The 32-bit sums cannot overflow while taps * 255 * 255 stays below 2^31.
constexpr int kMaxQuantizedTaps = 33025 - 1;

template <typename T>
void QuantizedDepthwiseConv(const ConvParams& p,
                            const RuntimeShape& input_shape, const T* input,
                            const RuntimeShape& filter_shape, const T* filter,
                            const int32_t* bias,
                            const RuntimeShape& output_shape, T* output,
                            Scratch* scratch) {
  // Filters with more taps than kMaxQuantizedTaps could overflow the 32-bit sums, so the reference
  // kernel handles them.
  if (int64_t{filter_shape.Dims(1)} * filter_shape.Dims(2) >
      kMaxQuantizedTaps) {
    reference::DepthwiseConv(p, input_shape, input, filter_shape, filter, bias,
                             output_shape, output);
    return;
  }
  const int in_depth = input_shape.Dims(3);
  const int out_depth = output_shape.Dims(3);
  // Input and filter are widened once per call with their offsets folded in, so the per-tap loop
  // needs no offset terms; this costs one int16 copy of each tensor in scratch.
  Widen(input, input_shape.FlatSize(), p.input_offset, &scratch->wide_input);
  Widen(filter, filter_shape.FlatSize(), p.filter_offset,
        &scratch->wide_filter);
  const int16_t* wide_input = scratch->wide_input.data();
  const int16_t* wide_filter = scratch->wide_filter.data();
  // One accumulator per output channel, reused for every output position.
  scratch->accumulators.resize(out_depth);
  int32_t* acc = scratch->accumulators.data();
  // RescaleIsUniform gets the largest magnitude any accumulator can reach: one product of at most
  // 255 × 255 per filter tap.
  const bool uniform = RescaleIsUniform(
      p, out_depth, bias,
      int64_t{filter_shape.Dims(1)} * filter_shape.Dims(2) * 255 * 255);
  ForEachPixel(output_shape, [&](int b, int oy, int ox, int64_t index) {
    // Sums restart at zero for each output position.
    std::fill_n(acc, out_depth, 0);
    reference::ForEachDepthwiseTap(p, input_shape, filter_shape, b, oy, ox,
                                   [&](int64_t pixel, int64_t tap) {
                                     // pixel and tap are offsets into the input and filter at
                                     // which the in_depth channels of this tap start.
                                     AccumulateTap(wide_input + pixel,
                                                   wide_filter + tap, in_depth,
                                                   p.depth_multiplier, acc);
                                   });
    // Writes out_depth results at output + index.
    RescaleChannels(p, uniform, acc, bias, out_depth, output + index);
  });
}

}  // namespace

void DepthwiseConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const float* input, const RuntimeShape& filter_shape,
                   const float* filter, const float* bias,
                   const RuntimeShape& output_shape, float* output,
                   Scratch* scratch) {
  const int in_depth = input_shape.Dims(3);
  const int out_depth = output_shape.Dims(3);
  // The float path reuses float_patches as its row of out_depth accumulators; input and filter are
  // read in place, with nothing widened.
  scratch->float_patches.resize(out_depth);
  float* acc = scratch->float_patches.data();
  ForEachPixel(output_shape, [&](int b, int oy, int ox, int64_t index) {
    std::fill_n(acc, out_depth, 0.0f);
    reference::ForEachDepthwiseTap(p, input_shape, filter_shape, b, oy, ox,
                                   [&](int64_t pixel, int64_t tap) {
                                     AccumulateTap(input + pixel, filter + tap,
                                                   in_depth, p.depth_multiplier,
                                                   acc);
                                   });
    for (int c = 0; c < out_depth; ++c) {
      // ConvOutput<float> turns channel c's sum into the output value using bias entry c and the
      // params.
      output[index + c] = ConvOutput<float>(p, acc[c], bias, c);
    }
  });
}

// Both quantized overloads share QuantizedDepthwiseConv, instantiated for their element type.
void DepthwiseConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const uint8_t* input, const RuntimeShape& filter_shape,
                   const uint8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, uint8_t* output,
                   Scratch* scratch) {
  QuantizedDepthwiseConv(p, input_shape, input, filter_shape, filter, bias,
                         output_shape, output, scratch);
}

void DepthwiseConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const int8_t* input, const RuntimeShape& filter_shape,
                   const int8_t* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, int8_t* output,
                   Scratch* scratch) {
  QuantizedDepthwiseConv(p, input_shape, input, filter_shape, filter, bias,
                         output_shape, output, scratch);
}

}  // namespace optimized
}  // namespace tflite
