#ifndef TFLITE_KERNELS_INTERNAL_INT8_CONV_ISA_H_
#define TFLITE_KERNELS_INTERNAL_INT8_CONV_ISA_H_

// What the int8 convolution kernels of one instruction set offer the code
// that packs filters and walks the windows (int8_conv.cc).
//
// A convolution is a matrix product: one patch row per output pixel (the
// window's taps, channels innermost, converted to the kernel's patch
// elements) times the packed filter. The patch elements make every
// product of the exact sum sum((x - zero point) * w) a product of the
// kernel's instructions, with a constant per channel that the packed bias
// takes up:
// - AVX-512 VNNI: uint8 x + 128 (the padding: zero point + 128), summed
//   four products at a time by vpdpbusd; the bias less (zero point + 128)
//   times the channel's weights.
// - AVX2: int16 x - zero point (the padding: 0), summed two at a time by
//   vpmaddwd; the bias as it is.
// Packed filter blocks hold `block_vectors` vectors of output channels: for
// each group of `group` patch elements, each vector's lanes hold a
// channel's `group` weights (int8 for 1-byte patch elements, int16 for
// 2-byte ones).
//
// A depthwise convolution reads the int8 input itself, `lanes` channels at
// a time, each widened to 32 bits and multiplied by its weight (the packed
// filter holds [tap][channel] the weight's 16 bits, zero extended); the
// packed bias is less the zero point times the channel's weights, and taps
// outside the input read zero points.
//
// Both rescale the sums as the reference kernels do; in 32-bit lanes, with
// the sum x shifted left by the channel's left shift (below 2^29 there, as
// packing ensures):
//   s = (x * multiplier + 2^30) >> 31                    (64-bit product)
//   t = (s + rounding - (s < 0 and right shift > 0)) >> right shift
// which is SaturatingRoundingDoublingHighMul and RoundingDivideByPOT exactly
// (the floor of (p + 2^30) / 2^31 rounds p / 2^31 to nearest, ties up, as
// the nudged truncation does for a multiplier >= 0; and adding half the
// divisor, less one for a negative value, then flooring rounds ties away
// from zero), then t plus the output zero point, clamped.

#include <cstdint>

#include "tflite/kernels/internal/quantization_util.h"

// Compile the functions defined between the two for the instruction sets of
// `features` (a target attribute's string), with gcc and clang alike: target
// pragmas under gcc, a pushed target attribute under clang (which ignores
// gcc's pragmas). The kernels' files open this after all their includes, so
// that no inline function of a shared header is emitted for the wider
// instruction set, where the linker could pick it for the whole program.
#define TFLITE_INT8_CONV_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define TFLITE_INT8_CONV_TARGET_BEGIN(features)                  \
  TFLITE_INT8_CONV_PRAGMA(clang attribute push(                  \
      __attribute__((target(features))), apply_to = function))
#define TFLITE_INT8_CONV_TARGET_END TFLITE_INT8_CONV_PRAGMA(clang attribute pop)
#else
#define TFLITE_INT8_CONV_TARGET_BEGIN(features) \
  TFLITE_INT8_CONV_PRAGMA(GCC push_options)     \
  TFLITE_INT8_CONV_PRAGMA(GCC target(features))
#define TFLITE_INT8_CONV_TARGET_END TFLITE_INT8_CONV_PRAGMA(GCC pop_options)
#endif

namespace tflite {
namespace optimized {
namespace int8_conv {

// The rescaling of output channels: PackedInt8Conv's arrays from the first
// channel of a block, with the node's output zero point and clamp.
struct Rescaling {
  const int32_t* bias;
  const int32_t* multiplier;
  const int32_t* odd_multiplier;
  const int32_t* left_shift;
  const int32_t* right_shift;
  const int32_t* rounding;
  const int32_t* shifts_right;
  bool shifts_left;
  // As the reference kernels hold them, for channels the vectors leave over.
  const QuantizedMultiplier* multipliers;
  int32_t output_offset;
  int32_t min;
  int32_t max;
};

// The product of `rows` patch rows and one block of output channels.
struct GemmBlock {
  // Patch rows of `patch_depth` elements, readable for most_tile_rows rows
  // past the last.
  const void* patches;
  int rows;
  int patch_depth;
  // The block's weights and its vectors, of which the first `channels`
  // lanes are output channels.
  const int8_t* weights;
  int vectors;
  int channels;
  Rescaling rescaling;
  // Row r of the result goes to out + r * out_stride.
  int8_t* out;
  int64_t out_stride;
};

// The packed filter of a depthwise convolution with a depth multiplier of
// 1 and the rescaling of its channels.
struct DepthwiseFilter {
  int channels;
  int taps;
  // [tap][padded_channels] as int32 lanes.
  const int32_t* weights;
  int padded_channels;
  Rescaling rescaling;
};

// The most output pixels that a depthwise kernel computes at once.
constexpr int kDepthwisePixels = 4;

struct Kernels {
  // 32-bit lanes of a vector.
  int lanes;
  // Patch elements that one 32-bit lane of a product step takes.
  int group;
  // Bytes of a patch element: 1 (uint8) or 2 (int16).
  int patch_bytes;
  int block_vectors;
  // The most patch rows that a tile of the product reads, and a multiple of
  // the rows of every tile: passes over as many rows end on whole tiles.
  int most_tile_rows;
  int whole_tiles;
  // out[i] = the patch element of in[i] for an input zero point.
  void (*to_patch)(const int8_t* in, int64_t count, int32_t zero_point,
                   void* out);
  void (*gemm)(const GemmBlock& block);
  // The outputs of `pixels` (1 or kDepthwisePixels) output pixels, from
  // out + p * channels on for pixel p, whose tap t reads the input pixel
  // at taps[t] + p * step: of the channels that whole vectors cover, and
  // of those after them, of one pixel.
  void (*depthwise)(const DepthwiseFilter& filter, const int8_t* const* taps,
                    int64_t step, int pixels, int8_t* out);
  void (*depthwise_rest)(const DepthwiseFilter& filter,
                         const int8_t* const* taps, int64_t step, int8_t* out);
};

const Kernels& Avx512VnniKernels();
const Kernels& Avx2Kernels();

// The output of `channel` from its sum (the packed bias plus the sum of
// the kernel's products, wrapped to 32 bits: the exact sum, which packing
// ensures fits), rescaled by the reference kernels' own steps; for the
// channels that the vectors leave over.
inline int8_t RescaleChannel(const Rescaling& r, int channel, uint32_t sum) {
  return static_cast<int8_t>(RescaleAccumulator(static_cast<int32_t>(sum),
                                                r.multipliers[channel],
                                                r.output_offset, r.min, r.max));
}

}  // namespace int8_conv
}  // namespace optimized
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_INT8_CONV_ISA_H_
