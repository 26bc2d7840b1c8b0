#include "tflite/kernels/internal/int8_conv.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tflite/kernels/internal/int8_conv_isa.h"
#include "tflite/memory/large_block.h"

namespace tflite {
namespace optimized {
namespace {

using int8_conv::Kernels;

// Rescaling arrays are padded to whole blocks of the widest kernels.
constexpr int kChannelPadding = 64;
// Patch rows per pass: about this many bytes, so that they stay in cache
// while every block of output channels reads them.
constexpr int64_t kPatchBytesPerPass = 128 * 1024;
// The packed kernels' sums stay exact while the sum, shifted left by the
// channel's left shift, stays below this in magnitude.
constexpr int64_t kSumBound = int64_t{1} << 29;

std::atomic<int> isa_cap{static_cast<int>(Int8Isa::kAvx512Vnni)};

int64_t RoundUp(int64_t value, int64_t step) {
  return (value + step - 1) / step * step;
}

int FloorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

const Kernels& KernelsOf(Int8Isa isa) {
  return isa == Int8Isa::kAvx512Vnni ? int8_conv::Avx512VnniKernels()
                                     : int8_conv::Avx2Kernels();
}

}  // namespace

ChannelSums SumChannels(const RuntimeShape& filter_shape, const int8_t* filter,
                        bool depthwise) {
  const int channels = filter_shape.Dims(depthwise ? 3 : 0);
  const int64_t taps = filter_shape.FlatSize() / channels;
  // Weight i of channel c lies at c * channel_step + i * tap_step.
  const int64_t channel_step = depthwise ? 1 : taps;
  const int64_t tap_step = depthwise ? channels : 1;
  ChannelSums sums;
  sums.weights.resize(channels);
  sums.magnitudes.resize(channels);
  for (int c = 0; c < channels; ++c) {
    // The sums stay in locals: a store to the vectors might change an int8
    // weight, as far as the compiler knows, and would have to be made and
    // read back for every weight.
    const int8_t* weights = filter + c * channel_step;
    int64_t sum = 0;
    int64_t magnitude = 0;
    int64_t i = 0;
    if (tap_step == 1) {
      // Blocks of a fixed size, summed in 32 bits (at most 64 * 128), which
      // the compiler turns into vector instructions.
      constexpr int kBlock = 64;
      for (; i + kBlock <= taps; i += kBlock) {
        int32_t block_sum = 0;
        int32_t block_magnitude = 0;
        for (int j = 0; j < kBlock; ++j) {
          const int32_t w = weights[i + j];
          block_sum += w;
          block_magnitude += w < 0 ? -w : w;
        }
        sum += block_sum;
        magnitude += block_magnitude;
      }
    }
    for (; i < taps; ++i) {
      const int32_t w = weights[i * tap_step];
      sum += w;
      magnitude += w < 0 ? -w : w;
    }
    sums.weights[c] = sum;
    sums.magnitudes[c] = magnitude;
  }
  return sums;
}

namespace {

// Whether every channel's sums stay in the kernels' exact range: the
// largest sum of products (255, the widest input less its zero point,
// times the weights' magnitudes) plus the bias, shifted left by the
// channel's left shift, below kSumBound.
bool SumsFit(const ConvParams& params, const int32_t* bias,
             const ChannelSums& sums) {
  for (size_t c = 0; c < sums.magnitudes.size(); ++c) {
    const int left_shift = std::max(params.output_multipliers[c].shift, 0);
    const int64_t bound =
        255 * sums.magnitudes[c] + (bias != nullptr ? std::llabs(bias[c]) : 0);
    if (left_shift >= 29 || bound >= (kSumBound >> left_shift)) return false;
  }
  return true;
}

// Fills the rescaling of each channel and its bias less
// `patch_zero_point` (the patch element that a padding tap holds) times the
// channel's weights, wrapping in 32 bits.
void PackRescaling(const ConvParams& params, const int32_t* bias,
                   const ChannelSums& sums, int64_t patch_zero_point,
                   PackedInt8Conv* packed) {
  const int channels = static_cast<int>(sums.weights.size());
  const int64_t padded = RoundUp(channels, kChannelPadding);
  packed->bias.assign(padded, 0);
  packed->multiplier.assign(padded, 0);
  packed->odd_multiplier.assign(padded, 0);
  packed->left_shift.assign(padded, 0);
  packed->right_shift.assign(padded, 0);
  packed->rounding.assign(padded, 0);
  packed->shifts_right.assign(padded, 0);
  packed->shifts_left = false;
  packed->multipliers.assign(params.output_multipliers,
                             params.output_multipliers + channels);
  for (int c = 0; c < channels; ++c) {
    const QuantizedMultiplier& m = params.output_multipliers[c];
    const int left = std::max(m.shift, 0);
    const int right = std::min(std::max(-m.shift, 0), 31);
    const int64_t b = bias != nullptr ? bias[c] : 0;
    packed->bias[c] = static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<uint64_t>(b - patch_zero_point * sums.weights[c])));
    packed->multiplier[c] = m.multiplier;
    if (c % 2 == 1) packed->odd_multiplier[c - 1] = m.multiplier;
    packed->left_shift[c] = left;
    packed->shifts_left |= left > 0;
    packed->right_shift[c] = right;
    packed->rounding[c] = right > 0 ? int32_t{1} << (right - 1) : 0;
    packed->shifts_right[c] = right > 0 ? -1 : 0;
  }
}

// Room for `bytes` bytes of packed weights on a 64-byte boundary, in whole
// 64-byte steps; null when memory runs out.
std::unique_ptr<int8_t[], LargeBlockDeleter> AllocateWeights(int64_t bytes) {
  return std::unique_ptr<int8_t[], LargeBlockDeleter>(
      static_cast<int8_t*>(AllocateLargeBlock(
          64, static_cast<size_t>(RoundUp(std::max<int64_t>(bytes, 1), 64)))));
}

// The element of a patch row that stands for input value `x`; with `x` the
// zero point, what a padding tap holds.
int32_t PatchElement(const Kernels& k, int32_t x, int32_t zero_point) {
  return k.patch_bytes == 1 ? x + 128 : x - zero_point;
}

// Packs the OHWI `filter` of `channels` channels of `depth` weights each
// into blocks of the kernel's channels, each a run of groups of `k.group`
// weights of each of its channels, the weights past `depth` up to
// `patch_depth` zero; the last block holds only the vectors it needs.
// Returns the number of bytes written. Each channel's weights are read in
// order, the group of every channel of a block written apart.
template <typename Weight>
int64_t PackConvWeights(const Kernels& k, const int8_t* filter, int channels,
                        int depth, int patch_depth, int8_t* packed) {
  const int block_channels = k.lanes * k.block_vectors;
  const int groups = patch_depth / k.group;
  // Groups whose weights all lie within `depth`.
  const int whole_groups = depth / k.group;
  const int64_t block_elements =
      int64_t{groups} * k.block_vectors * k.lanes * k.group;
  auto* out = reinterpret_cast<Weight*>(packed);
  int64_t written = 0;
  for (int first = 0; first < channels; first += block_channels) {
    const int width =
        std::min(k.block_vectors, (channels - first + k.lanes - 1) / k.lanes) *
        k.lanes;
    // From a channel's group to its next group.
    const int64_t step = int64_t{width} * k.group;
    Weight* block = out + first / block_channels * block_elements;
    for (int lane = 0; lane < width; ++lane) {
      Weight* dst = block + int64_t{lane} * k.group;
      const int c = first + lane;
      if (c >= channels) {
        for (int g = 0; g < groups; ++g, dst += step) {
          std::fill(dst, dst + k.group, Weight{0});
        }
        continue;
      }
      const int8_t* weights = filter + int64_t{c} * depth;
      int g = 0;
      for (; g < whole_groups; ++g, dst += step, weights += k.group) {
        if (sizeof(Weight) == 1 && k.group == 4) {
          std::memcpy(dst, weights, 4);
        } else {
          std::copy(weights, weights + k.group, dst);
        }
      }
      for (int i = g * k.group; g < groups; ++g, dst += step) {
        for (int j = 0; j < k.group; ++j, ++i) {
          dst[j] = i < depth ? filter[int64_t{c} * depth + i] : 0;
        }
      }
    }
    written = (block - out) + groups * step;
  }
  return written * static_cast<int64_t>(sizeof(Weight));
}

// The padding of a patch row's taps outside the input.
void FillPadding(const Kernels& k, int32_t zero_point, int64_t count,
                 void* out) {
  if (k.patch_bytes == 1) {
    std::memset(out, PatchElement(k, zero_point, zero_point), count);
  } else {
    std::memset(out, 0, count * 2);
  }
}

// Copies `bytes` bytes; the short copies of narrow windows (a 3x3 window on
// three channels is 9 bytes a filter row) without a call.
void CopyBytes(uint8_t* dst, const uint8_t* src, int64_t bytes) {
  if (bytes >= 8 && bytes <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + bytes - 8, 8);
    std::memcpy(dst, &head, 8);
    std::memcpy(dst + bytes - 8, &tail, 8);
  } else if (bytes > 16 && bytes <= 32) {
    uint8_t head[16], tail[16];
    std::memcpy(head, src, 16);
    std::memcpy(tail, src + bytes - 16, 16);
    std::memcpy(dst, head, 16);
    std::memcpy(dst + bytes - 16, tail, 16);
  } else {
    std::memcpy(dst, src, bytes);
  }
}

// Copies the taps of one filter row of a dilated window from input column
// x0 on, to `dst`, out of the input `line` (its columns only); the taps
// beside the input are padding. Returns the end of the written taps.
uint8_t* CopyDilatedTaps(const Kernels& k, const ConvParams& p,
                         int32_t zero_point, int in_width, int depth,
                         int filter_width, int64_t x0, const uint8_t* line,
                         uint8_t* dst) {
  const int64_t pixel_bytes = int64_t{depth} * k.patch_bytes;
  for (int kx = 0; kx < filter_width; ++kx) {
    const int64_t x = x0 + int64_t{kx} * p.dilation_width;
    if (x >= 0 && x < in_width) {
      std::memcpy(dst, line + x * pixel_bytes, pixel_bytes);
    } else {
      FillPadding(k, zero_point, depth, dst);
    }
    dst += pixel_bytes;
  }
  return dst;
}

// Writes patch rows [row0, row0 + rows) of the input (one per output pixel,
// batches, rows and columns in order) to `patches`, each patch_depth
// elements: the window's taps in filter order, channels innermost, then
// zeros. The input lines under the filter's rows are converted once per
// output line into `lines`, and the patches copied from them. Without
// dilation the lines hold the padding on both sides as far as the windows
// reach (a few columns); with dilation only the input's columns, and a tap
// beside them is written as padding: dilated windows may reach arbitrarily
// far beyond a small input.
void FillPatches(const Kernels& k, const PackedInt8Conv& packed,
                 const ConvParams& p, const RuntimeShape& input_shape,
                 const int8_t* input, const RuntimeShape& output_shape,
                 int64_t row0, int rows, uint8_t* patches,
                 std::vector<uint8_t>* lines) {
  const int in_height = input_shape.Dims(1);
  const int in_width = input_shape.Dims(2);
  const int depth = input_shape.Dims(3);
  const int out_height = output_shape.Dims(1);
  const int out_width = output_shape.Dims(2);
  const int filter_height = packed.filter->filter_height;
  const int filter_width = packed.filter->filter_width;
  const int zero_point = packed.input_zero_point;
  const int element = k.patch_bytes;
  const int64_t row_bytes = int64_t{packed.filter->patch_depth} * element;
  const int64_t window_bytes =
      int64_t{filter_height} * filter_width * depth * element;
  if (filter_height == 1 && filter_width == 1 && p.stride_height == 1 &&
      p.stride_width == 1 && p.padding_height == 0 && p.padding_width == 0 &&
      window_bytes == row_bytes) {
    k.to_patch(input + row0 * depth, int64_t{rows} * depth, zero_point,
               patches);
    return;
  }
  // Line columns from input column -left on.
  const bool dilated = p.dilation_width != 1;
  const int64_t left = dilated ? 0 : p.padding_width;
  const int64_t reach =
      int64_t{out_width - 1} * p.stride_width + filter_width;
  const int64_t line_width =
      dilated ? in_width : std::max<int64_t>(reach, left + in_width);
  const int64_t pixel_bytes = int64_t{depth} * element;
  const int64_t line_bytes = line_width * pixel_bytes;
  lines->resize(filter_height * line_bytes);
  int64_t converted = -1;  // the output line whose input lines `lines` holds
  for (int64_t row = row0; row < row0 + rows; ++row) {
    const int64_t out_line = row / out_width;
    if (out_line != converted) {
      const int oy = static_cast<int>(out_line % out_height);
      const int64_t b = out_line / out_height;
      for (int ky = 0; ky < filter_height; ++ky) {
        uint8_t* line = lines->data() + ky * line_bytes;
        const int64_t y = int64_t{oy} * p.stride_height - p.padding_height +
                          int64_t{ky} * p.dilation_height;
        if (y < 0 || y >= in_height) {
          FillPadding(k, zero_point, line_width * depth, line);
          continue;
        }
        const int64_t after = line_width - left - in_width;
        FillPadding(k, zero_point, left * depth, line);
        k.to_patch(input + (b * in_height + y) * in_width * depth,
                   int64_t{in_width} * depth, zero_point,
                   line + left * pixel_bytes);
        FillPadding(k, zero_point, after * depth,
                    line + (left + in_width) * pixel_bytes);
      }
      converted = out_line;
    }
    uint8_t* dst = patches + (row - row0) * row_bytes;
    const int64_t x0 = (row % out_width) * p.stride_width;
    for (int ky = 0; ky < filter_height; ++ky) {
      const uint8_t* src = lines->data() + ky * line_bytes;
      if (dilated) {
        dst = CopyDilatedTaps(k, p, zero_point, in_width, depth, filter_width,
                              x0 - p.padding_width, src, dst);
        continue;
      }
      CopyBytes(dst, src + x0 * pixel_bytes, filter_width * pixel_bytes);
      dst += filter_width * pixel_bytes;
    }
    std::memset(dst, 0, row_bytes - window_bytes);
  }
}

// What the kernels write for one node and read back: a pass's patch rows
// and the input lines they are copied from, and for depthwise filters a
// line of zero points and the input rows and taps under the filter. One per
// thread, reused by every node: a pass's patches stay in cache from node
// to node, and no node keeps buffers of its own.
struct Workspace {
  std::vector<uint8_t> patches;
  std::vector<uint8_t> lines;
  std::vector<int8_t> padding;
  std::vector<const int8_t*> rows;
  std::vector<const int8_t*> taps;
};

Workspace& ThreadWorkspace() {
  thread_local Workspace workspace;
  return workspace;
}

int8_conv::Rescaling RescalingOf(const PackedInt8Conv& packed,
                                 const ConvParams& p, int channel) {
  int8_conv::Rescaling r;
  r.bias = packed.bias.data() + channel;
  r.multiplier = packed.multiplier.data() + channel;
  r.odd_multiplier = packed.odd_multiplier.data() + channel;
  r.left_shift = packed.left_shift.data() + channel;
  r.right_shift = packed.right_shift.data() + channel;
  r.rounding = packed.rounding.data() + channel;
  r.shifts_right = packed.shifts_right.data() + channel;
  r.shifts_left = packed.shifts_left;
  r.multipliers = packed.multipliers.data() + channel;
  r.output_offset = p.output_offset;
  r.min = p.quantized_activation_min;
  r.max = p.quantized_activation_max;
  return r;
}

}  // namespace

Int8ConvFilter::Int8ConvFilter() = default;
Int8ConvFilter::~Int8ConvFilter() = default;

PackedInt8Conv::PackedInt8Conv() = default;
PackedInt8Conv::~PackedInt8Conv() = default;

bool Int8IsaRunsHere(Int8Isa isa) {
#if defined(__x86_64__)
  // The compiler's test also asks the operating system (XGETBV) whether it
  // saves the AVX and AVX-512 registers; its initialisation may not have run
  // yet when a static constructor prepares a node.
  __builtin_cpu_init();
  switch (isa) {
    case Int8Isa::kNone:
      return true;
    case Int8Isa::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Int8Isa::kAvx512Vnni:
      return __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vnni");
  }
  return false;
#else
  return isa == Int8Isa::kNone;
#endif
}

Int8Isa SelectedInt8Isa() {
  static const Int8Isa best =
      Int8IsaRunsHere(Int8Isa::kAvx512Vnni) ? Int8Isa::kAvx512Vnni
      : Int8IsaRunsHere(Int8Isa::kAvx2)     ? Int8Isa::kAvx2
                                            : Int8Isa::kNone;
  return std::min(best, static_cast<Int8Isa>(isa_cap.load()));
}

Int8Isa SetInt8IsaCap(Int8Isa cap) {
  return static_cast<Int8Isa>(isa_cap.exchange(static_cast<int>(cap)));
}

bool Int8KernelsTake(const ConvParams& params, const int32_t* bias,
                     bool depthwise, Int8Isa isa, const ChannelSums& sums) {
  return isa != Int8Isa::kNone && Int8IsaRunsHere(isa) &&
         (!depthwise || params.depth_multiplier == 1) &&
         SumsFit(params, bias, sums);
}

std::shared_ptr<const Int8ConvFilter> PackInt8Weights(
    const RuntimeShape& filter_shape, const int8_t* filter, bool depthwise,
    Int8Isa isa) {
  if (isa == Int8Isa::kNone || !Int8IsaRunsHere(isa)) return nullptr;
  auto packed = std::make_shared<Int8ConvFilter>();
  packed->isa = isa;
  packed->depthwise = depthwise;
  packed->filter_height = filter_shape.Dims(1);
  packed->filter_width = filter_shape.Dims(2);
  if (depthwise) {
    const int channels = filter_shape.Dims(3);
    const int taps = filter_shape.Dims(1) * filter_shape.Dims(2);
    const int padded = static_cast<int>(RoundUp(channels, kChannelPadding));
    const int64_t bytes = int64_t{taps} * padded * 4;
    packed->channels = channels;
    packed->patch_depth = taps;
    // Whole 64-byte steps: `bytes` is a multiple of 256.
    packed->weights = AllocateWeights(bytes);
    if (packed->weights == nullptr) return nullptr;
    auto* weights = reinterpret_cast<int32_t*>(packed->weights.get());
    for (int t = 0; t < taps; ++t) {
      int32_t* row = weights + int64_t{t} * padded;
      const int8_t* tap = filter + int64_t{t} * channels;
      // The 16-bit weight with a zero upper half: the product of a
      // sign-extended input and this lane is the input times the weight.
      for (int c = 0; c < channels; ++c) {
        row[c] = static_cast<uint16_t>(int16_t{tap[c]});
      }
      std::fill(row + channels, row + padded, 0);
    }
    return packed;
  }
  const Kernels& k = KernelsOf(isa);
  const int channels = filter_shape.Dims(0);
  const int depth =
      filter_shape.Dims(1) * filter_shape.Dims(2) * filter_shape.Dims(3);
  packed->channels = channels;
  packed->patch_depth = static_cast<int>(RoundUp(depth, k.group));
  const int64_t block_channels = k.lanes * k.block_vectors;
  const int64_t bytes = RoundUp(channels, block_channels) *
                        packed->patch_depth * k.patch_bytes;
  packed->weights = AllocateWeights(bytes);
  if (packed->weights == nullptr) return nullptr;
  const int64_t written =
      k.patch_bytes == 1
          ? PackConvWeights<int8_t>(k, filter, channels, depth,
                                    packed->patch_depth, packed->weights.get())
          : PackConvWeights<int16_t>(k, filter, channels, depth,
                                     packed->patch_depth, packed->weights.get());
  // The last block's unused vectors, never read, are zero all the same.
  std::memset(packed->weights.get() + written, 0, RoundUp(bytes, 64) - written);
  return packed;
}

bool PrepareInt8Conv(const ConvParams& params, const int8_t* filter,
                     const int32_t* bias, const ChannelSums& sums,
                     bool depthwise, Int8Isa isa, PackedInt8Conv* packed) {
  packed->isa = Int8Isa::kNone;
  packed->source = nullptr;
  if (!Int8KernelsTake(params, bias, depthwise, isa, sums)) return false;
  const int32_t zero_point = -params.input_offset;
  // A padding tap holds the patch element of the zero point; the depthwise
  // kernels multiply the input itself.
  const int64_t padding_element =
      depthwise ? zero_point : PatchElement(KernelsOf(isa), zero_point, zero_point);
  PackRescaling(params, bias, sums, padding_element, packed);
  packed->depthwise = depthwise;
  packed->input_zero_point = zero_point;
  packed->source = filter;
  packed->isa = isa;
  return true;
}

namespace {

bool PackNode(const ConvParams& params, const RuntimeShape& filter_shape,
              const int8_t* filter, const int32_t* bias, bool depthwise,
              Int8Isa isa, PackedInt8Conv* packed) {
  packed->filter.reset();
  if (!PrepareInt8Conv(params, filter, bias,
                       SumChannels(filter_shape, filter, depthwise), depthwise,
                       isa, packed)) {
    return false;
  }
  packed->filter = PackInt8Weights(filter_shape, filter, depthwise, isa);
  if (packed->filter != nullptr) return true;
  packed->isa = Int8Isa::kNone;
  return false;
}

}  // namespace

bool PackInt8Conv(const ConvParams& params, const RuntimeShape& filter_shape,
                  const int8_t* filter, const int32_t* bias, Int8Isa isa,
                  PackedInt8Conv* packed) {
  return PackNode(params, filter_shape, filter, bias, false, isa, packed);
}

bool PackInt8DepthwiseConv(const ConvParams& params,
                           const RuntimeShape& filter_shape,
                           const int8_t* filter, const int32_t* bias,
                           Int8Isa isa, PackedInt8Conv* packed) {
  return PackNode(params, filter_shape, filter, bias, true, isa, packed);
}

void Int8Conv(const PackedInt8Conv& packed, const ConvParams& params,
              const RuntimeShape& input_shape, const int8_t* input,
              const RuntimeShape& output_shape, int8_t* output) {
  const Kernels& k = KernelsOf(packed.isa);
  const Int8ConvFilter& filter = *packed.filter;
  Workspace& workspace = ThreadWorkspace();
  const int channels = filter.channels;
  const int64_t rows = int64_t{output_shape.Dims(0)} * output_shape.Dims(1) *
                       output_shape.Dims(2);
  const int64_t row_bytes = int64_t{filter.patch_depth} * k.patch_bytes;
  const int pass = static_cast<int>(std::min(
      RoundUp(rows, k.whole_tiles),
      std::max<int64_t>(1, kPatchBytesPerPass / row_bytes / k.whole_tiles) *
          k.whole_tiles));
  // The tiles of the last rows may read rows past the pass, whose results
  // are not stored.
  const size_t patch_bytes = (pass + k.most_tile_rows) * row_bytes;
  if (workspace.patches.size() < patch_bytes) {
    workspace.patches.resize(patch_bytes);
  }
  const int block_channels = k.lanes * k.block_vectors;
  const int64_t block_bytes = int64_t{block_channels} * row_bytes;
  for (int64_t row0 = 0; row0 < rows; row0 += pass) {
    const int count = static_cast<int>(std::min<int64_t>(pass, rows - row0));
    FillPatches(k, packed, params, input_shape, input, output_shape, row0,
                count, workspace.patches.data(), &workspace.lines);
    for (int c0 = 0; c0 < channels; c0 += block_channels) {
      int8_conv::GemmBlock block;
      block.patches = workspace.patches.data();
      block.rows = count;
      block.patch_depth = filter.patch_depth;
      block.weights = filter.weights.get() + c0 / block_channels * block_bytes;
      block.channels = std::min(block_channels, channels - c0);
      block.vectors = (block.channels + k.lanes - 1) / k.lanes;
      block.rescaling = RescalingOf(packed, params, c0);
      block.out = output + row0 * channels + c0;
      block.out_stride = channels;
      k.gemm(block);
    }
  }
}

void Int8DepthwiseConv(const PackedInt8Conv& packed, const ConvParams& params,
                       const RuntimeShape& input_shape, const int8_t* input,
                       const RuntimeShape& output_shape, int8_t* output) {
  const Kernels& k = KernelsOf(packed.isa);
  Workspace& workspace = ThreadWorkspace();
  const int in_height = input_shape.Dims(1);
  const int in_width = input_shape.Dims(2);
  const Int8ConvFilter& packed_filter = *packed.filter;
  const int channels = packed_filter.channels;
  const int out_height = output_shape.Dims(1);
  const int out_width = output_shape.Dims(2);
  const int filter_height = packed_filter.filter_height;
  const int filter_width = packed_filter.filter_width;
  const int stride = params.stride_width;
  const int dilation = params.dilation_width;
  const int padding = params.padding_width;
  int8_conv::DepthwiseFilter filter;
  filter.channels = channels;
  filter.taps = filter_height * filter_width;
  filter.weights =
      reinterpret_cast<const int32_t*>(packed_filter.weights.get());
  filter.padded_channels = static_cast<int>(RoundUp(channels, kChannelPadding));
  filter.rescaling = RescalingOf(packed, params, 0);
  // A line of zero points stands for the rows above and below the input,
  // its first pixel for the columns beside it.
  workspace.padding.assign(int64_t{in_width} * channels,
                           static_cast<int8_t>(packed.input_zero_point));
  const int8_t* zero_points = workspace.padding.data();
  workspace.rows.resize(filter_height);
  workspace.taps.resize(filter.taps);
  const int8_t** rows = workspace.rows.data();
  const int8_t** taps = workspace.taps.data();
  // Output columns whose windows lie inside the input's width.
  const int first_inside = (padding + stride - 1) / stride;
  const int last_inside = FloorDivide(
      in_width - 1 - (filter_width - 1) * dilation + padding, stride);
  constexpr int kPixels = int8_conv::kDepthwisePixels;
  for (int b = 0; b < output_shape.Dims(0); ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      const int y0 = oy * params.stride_height - params.padding_height;
      for (int ky = 0; ky < filter_height; ++ky) {
        const int y = y0 + ky * params.dilation_height;
        rows[ky] =
            y >= 0 && y < in_height
                ? input + ((int64_t{b} * in_height + y) * in_width) * channels
                : zero_points;
      }
      int8_t* out =
          output + ((int64_t{b} * out_height + oy) * out_width) * channels;
      for (int ox = 0; ox < out_width;) {
        const int x0 = ox * stride - padding;
        const bool inside =
            ox >= first_inside && ox + kPixels - 1 <= last_inside;
        for (int ky = 0, t = 0; ky < filter_height; ++ky) {
          for (int kx = 0; kx < filter_width; ++kx, ++t) {
            const int x = x0 + kx * dilation;
            taps[t] = inside || (x >= 0 && x < in_width)
                          ? rows[ky] + int64_t{x} * channels
                          : zero_points;
          }
        }
        const int pixels = inside ? kPixels : 1;
        const int64_t step = int64_t{stride} * channels;
        int8_t* pixel_out = out + int64_t{ox} * channels;
        k.depthwise(filter, taps, step, pixels, pixel_out);
        if (channels % k.lanes != 0) {
          for (int p = 0; p < pixels; ++p) {
            k.depthwise_rest(filter, taps, p * step,
                             pixel_out + int64_t{p} * channels);
          }
        }
        ox += pixels;
      }
    }
  }
}

}  // namespace optimized
}  // namespace tflite
