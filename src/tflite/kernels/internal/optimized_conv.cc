/*
 * Computes 2-D convolution for float, uint8 and int8 by turning blocks of output positions into
 * patch rows (im2col) and multiplying them by the filter matrix with FloatMatMul or
 * QuantizedMatMul. Blocks are sized by RowsPerBlock, and the Scratch buffers are resized once per
 * call and reused for every block. A 1x1, stride-1, unpadded filter skips im2col for float and
 * uint8 and multiplies the input rows directly. Depths QuantizedMatMul rejects, and float filters
 * holding NaN or infinity, go to reference::Conv.
 */
#include "tflite/kernels/internal/optimized_conv.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tflite/kernels/internal/finite.h"
#include "tflite/kernels/internal/reference_conv.h"

namespace tflite {
namespace optimized {
namespace {

// Patch rows per block: about 64K elements, so that a block stays in cache.
int RowsPerBlock(int64_t depth, int64_t rows) {
  // Example: depth 576 (a 3x3 filter over 64 channels) gives 65536 / 576 = 113 rows, capped at the
  // total row count; depth 0 counts as 1, and the result is at least 1 whenever rows is positive,
  // so the block loops always advance.
  return static_cast<int>(std::min<int64_t>(
      rows,
      std::max<int64_t>(1, (int64_t{1} << 16) / std::max<int64_t>(depth, 1))));
}

// Whether the patches are the input itself: a 1x1 filter at stride 1.
bool IsPointwise(const ConvParams& p, const RuntimeShape& filter_shape) {
  // Only then does output position r read exactly input pixel r, which lets the pointwise paths
  // use the input rows as patches; dilation has no effect with a single tap.
  return filter_shape.Dims(1) == 1 && filter_shape.Dims(2) == 1 &&
         p.stride_height == 1 && p.stride_width == 1 && p.padding_height == 0 &&
         p.padding_width == 0;
}

// Writes patch rows [row0, row0 + rows) of the input, one per output
// position, each the filter window's taps in filter order (height, width,
// channel), converting with `convert`; taps outside the input hold `pad`.
template <typename In, typename Out, typename Convert>
void Im2col(const ConvParams& p, const RuntimeShape& input_shape,
            const In* input, const RuntimeShape& filter_shape,
            const RuntimeShape& output_shape, int64_t row0, int rows, Out pad,
            const Convert& convert, Out* patches) {
  const int in_height = input_shape.Dims(1);
  const int in_width = input_shape.Dims(2);
  const int depth = input_shape.Dims(3);
  const int filter_height = filter_shape.Dims(1);
  const int filter_width = filter_shape.Dims(2);
  const int out_height = output_shape.Dims(1);
  const int out_width = output_shape.Dims(2);
  Out* dst = patches;
  for (int64_t row = row0; row < row0 + rows; ++row) {
    // Rows decompose batch-major: with out_width 4 and out_height 3, row 17 is ox 1, oy 1, batch
    // 1.
    const int ox = static_cast<int>(row % out_width);
    const int oy = static_cast<int>((row / out_width) % out_height);
    const int64_t b = row / (int64_t{out_width} * out_height);
    // Top-left input coordinate of the window, negative when padding reaches past the edge: stride
    // 2, padding 1 and oy 0 give in_y0 = -1.
    const int in_y0 = oy * p.stride_height - p.padding_height;
    const int in_x0 = ox * p.stride_width - p.padding_width;
    for (int ky = 0; ky < filter_height; ++ky) {
      const int y = in_y0 + ky * p.dilation_height;
      // A filter row wholly outside the input is filled with pad at once; dst still advances by
      // filter_width * depth so every patch row keeps the same length and tap layout.
      if (y < 0 || y >= in_height) {
        std::fill_n(dst, int64_t{filter_width} * depth, pad);
        dst += int64_t{filter_width} * depth;
        continue;
      }
      // Start of input row y of batch b in NHWC layout; b is int64_t, so the offset is computed in
      // 64 bits.
      const In* line = input + (b * in_height + y) * in_width * depth;
      for (int kx = 0; kx < filter_width; ++kx) {
        const int x = in_x0 + kx * p.dilation_width;
        if (x < 0 || x >= in_width) {
          std::fill_n(dst, depth, pad);
        } else {
          std::transform(line + int64_t{x} * depth,
                         line + int64_t{x + 1} * depth, dst, convert);
        }
        dst += depth;
      }
    }
  }
}

template <typename T>
void QuantizedConv(const ConvParams& p, const RuntimeShape& input_shape,
                   const T* input, const RuntimeShape& filter_shape,
                   const T* filter, const int32_t* bias,
                   const RuntimeShape& output_shape, T* output,
                   Scratch* scratch) {
  const int depth =
      filter_shape.Dims(1) * filter_shape.Dims(2) * filter_shape.Dims(3);
  // When QuantizedMatMulSupported rejects this depth, the reference kernel computes the whole
  // output.
  if (!QuantizedMatMulSupported(depth)) {
    reference::Conv(p, input_shape, input, filter_shape, filter, bias,
                    output_shape, output);
    return;
  }
  // int8 operands become uint8 ones 128 higher, with offsets 128 lower.
  constexpr bool kSigned = std::is_same<T, int8_t>::value;
  const int32_t shift = kSigned ? 128 : 0;
  const int channels = output_shape.Dims(3);
  // uint8 filters are read in place; int8 filters are copied, converted, into scratch->weights,
  // which then serves every block below.
  const uint8_t* weights = reinterpret_cast<const uint8_t*>(filter);
  if (kSigned) {
    scratch->weights.resize(int64_t{channels} * depth);
    std::transform(filter, filter + scratch->weights.size(),
                   scratch->weights.begin(), [](T v) { return ToUint8(v); });
    weights = scratch->weights.data();
  }
  const int64_t rows = int64_t{output_shape.Dims(0)} * output_shape.Dims(1) *
                       output_shape.Dims(2);
  const int block = RowsPerBlock(depth, rows);
  // One accumulator row of channels per patch row in a block, and at least one row even when there
  // are no outputs.
  scratch->accumulators.resize(std::max<int64_t>(int64_t{block}, 1) * channels);
  // The direct path is uint8-only because int8 input needs converting before the product; int8
  // always goes through Im2col, which converts as it copies.
  if (!kSigned && IsPointwise(p, filter_shape)) {
    for (int64_t row0 = 0; row0 < rows; row0 += block) {
      const int count = static_cast<int>(std::min<int64_t>(block, rows - row0));
      // Consecutive output positions read consecutive input pixels, so block row0 starts at input
      // element row0 * depth and writes outputs from row0 * channels.
      QuantizedMatMul(p, reinterpret_cast<const uint8_t*>(input) + row0 * depth,
                      p.input_offset, count, depth, weights, p.filter_offset,
                      channels, bias, scratch->accumulators.data(),
                      output + row0 * channels);
    }
    return;
  }
  scratch->patches.resize(int64_t{block} * depth);
  // Padding holds the input zero point, which contributes nothing.
  const uint8_t pad = static_cast<uint8_t>(-p.input_offset + shift);
  for (int64_t row0 = 0; row0 < rows; row0 += block) {
    const int count = static_cast<int>(std::min<int64_t>(block, rows - row0));
    Im2col(
        p, input_shape, input, filter_shape, output_shape, row0, count, pad,
        [](T v) { return ToUint8(v); }, scratch->patches.data());
    QuantizedMatMul(p, scratch->patches.data(), p.input_offset - shift, count,
                    depth, weights, p.filter_offset - shift, channels, bias,
                    scratch->accumulators.data(), output + row0 * channels);
  }
}

}  // namespace

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const float* input, const RuntimeShape& filter_shape,
          const float* filter, const float* bias,
          const RuntimeShape& output_shape, float* output, Scratch* scratch) {
  const int depth =
      filter_shape.Dims(1) * filter_shape.Dims(2) * filter_shape.Dims(3);
  const int channels = output_shape.Dims(3);
  const int64_t rows = int64_t{output_shape.Dims(0)} * output_shape.Dims(1) *
                       output_shape.Dims(2);
  const int block = RowsPerBlock(depth, rows);
  // No padding exists on this path, so non-finite weights need no check here.
  if (IsPointwise(p, filter_shape)) {
    for (int64_t row0 = 0; row0 < rows; row0 += block) {
      const int count = static_cast<int>(std::min<int64_t>(block, rows - row0));
      FloatMatMul(p, input + row0 * depth, count, depth, filter, channels, bias,
                  output + row0 * channels);
    }
    return;
  }
  // The patches hold zeros for the padding, which a NaN or infinite weight
  // would turn into NaN (0 x NaN and 0 x inf are NaN): such filters take
  // the reference path, which leaves the padding out.
  if (!AllFinite(filter, static_cast<size_t>(int64_t{channels} * depth))) {
    reference::Conv(p, input_shape, input, filter_shape, filter, bias,
                    output_shape, output);
    return;
  }
  // The float patches are reused across blocks; each block overwrites only its first count rows.
  scratch->float_patches.resize(int64_t{block} * depth);
  for (int64_t row0 = 0; row0 < rows; row0 += block) {
    const int count = static_cast<int>(std::min<int64_t>(block, rows - row0));
    Im2col(
        p, input_shape, input, filter_shape, output_shape, row0, count, 0.0f,
        [](float v) { return v; }, scratch->float_patches.data());
    FloatMatMul(p, scratch->float_patches.data(), count, depth, filter,
                channels, bias, output + row0 * channels);
  }
}

// Both quantized overloads share QuantizedConv; T decides whether the int8 shift applies.
void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const uint8_t* input, const RuntimeShape& filter_shape,
          const uint8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, uint8_t* output, Scratch* scratch) {
  QuantizedConv(p, input_shape, input, filter_shape, filter, bias, output_shape,
                output, scratch);
}

void Conv(const ConvParams& p, const RuntimeShape& input_shape,
          const int8_t* input, const RuntimeShape& filter_shape,
          const int8_t* filter, const int32_t* bias,
          const RuntimeShape& output_shape, int8_t* output, Scratch* scratch) {
  QuantizedConv(p, input_shape, input, filter_shape, filter, bias, output_shape,
                output, scratch);
}

}  // namespace optimized
}  // namespace tflite
