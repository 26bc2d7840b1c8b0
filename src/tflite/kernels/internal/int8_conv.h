#ifndef TFLITE_KERNELS_INTERNAL_INT8_CONV_H_
#define TFLITE_KERNELS_INTERNAL_INT8_CONV_H_

// Vector kernels of int8 convolutions and depthwise convolutions (one
// depthwise filter per channel) on x86-64: AVX-512 with its 8-bit dot
// products (VNNI), or AVX2. They take int8 tensors with one input and one
// output zero point, int8 filters with a scale per output channel (zero
// points 0) and an int32 bias, and give the reference kernels' results bit
// for bit: the same exact sums, rescaled in the same fixed-point steps (see
// quantization_util.h).
//
// A filter is packed once into the layout of the instruction set that runs
// it, and serves every node with those weights; each node works out the
// rescaling of its channels when it is prepared. The kernels refuse what
// they do not cover, and such nodes keep the other kernels: a filter whose
// sums, shifted left by a rescaling factor of 1 or more, could reach 2^29 in
// magnitude (the kernels' 32-bit steps stay exact below that), a depthwise
// multiplier other than 1, a processor without AVX2.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tflite/kernels/internal/conv_params.h"
#include "tflite/kernels/internal/optimized_gemm.h"
#include "tflite/kernels/runtime_shape.h"
#include "tflite/memory/large_block.h"

namespace tflite {
namespace optimized {

// The instruction sets the kernels are written for, in order of speed.
enum class Int8Isa { kNone, kAvx2, kAvx512Vnni };

// The fastest that this processor runs (AVX-512 needs its F, BW, VL, DQ
// and VNNI parts), at most the cap of SetInt8IsaCap; kNone without AVX2.
Int8Isa SelectedInt8Isa();

// Whether this processor can run the kernels of `isa`.
bool Int8IsaRunsHere(Int8Isa isa);

// Caps what SelectedInt8Isa gives, for nodes prepared from now on, and
// returns the previous cap (initially kAvx512Vnni). For benchmarks and tests
// of the slower paths.
Int8Isa SetInt8IsaCap(Int8Isa cap);

// A filter in the layout of the kernels of one instruction set. It depends
// on the weights alone, so every node that convolves with them may share it.
struct Int8ConvFilter {
  Int8ConvFilter();
  ~Int8ConvFilter();
  Int8ConvFilter(const Int8ConvFilter&) = delete;
  Int8ConvFilter& operator=(const Int8ConvFilter&) = delete;

  Int8Isa isa = Int8Isa::kNone;
  bool depthwise = false;
  int channels = 0;
  int filter_height = 0;
  int filter_width = 0;
  // Elements of a patch row: filter_height * filter_width * the filter's
  // input channels, rounded up to the kernel's group of products (for
  // depthwise, the taps).
  int patch_depth = 0;
  // The weights in the kernel's layout, on a 64-byte boundary.
  std::unique_ptr<int8_t[], LargeBlockDeleter> weights;
};

// A node's packed filter and the rescaling of its output channels.
struct PackedInt8Conv {
  PackedInt8Conv();
  ~PackedInt8Conv();
  PackedInt8Conv(const PackedInt8Conv&) = delete;
  PackedInt8Conv& operator=(const PackedInt8Conv&) = delete;

  // kNone: the kernels do not take the node.
  Int8Isa isa = Int8Isa::kNone;
  bool depthwise = false;
  // The filter the rescaling was worked out for, which later preparations
  // of the node need not work out again.
  const int8_t* source = nullptr;
  int32_t input_zero_point = 0;
  // The packed weights, which the kernels need: PackInt8Conv sets them,
  // PrepareInt8Conv leaves them to the caller.
  std::shared_ptr<const Int8ConvFilter> filter;
  // Per output channel, padded with zeros to a whole number of vector
  // blocks: the bias with what the kernel's form of the sum needs added
  // (wrapping in 32 bits), the fixed-point multiplier, at even channels the
  // multiplier of the next (odd) channel, the left and right shift, half the
  // right shift's divisor (0 for no shift) and -1 where the right shift is
  // not 0.
  std::vector<int32_t> bias;
  std::vector<int32_t> multiplier;
  std::vector<int32_t> odd_multiplier;
  std::vector<int32_t> left_shift;
  std::vector<int32_t> right_shift;
  std::vector<int32_t> rounding;
  std::vector<int32_t> shifts_right;
  // Whether any channel shifts left.
  bool shifts_left = false;
  // The multipliers as the reference kernels hold them.
  std::vector<QuantizedMultiplier> multipliers;
};

// Each output channel's sum of weights and of their magnitudes.
struct ChannelSums {
  std::vector<int64_t> weights;
  std::vector<int64_t> magnitudes;
};

// The sums of an OHWI filter or, with `depthwise`, of a [1, height, width,
// channels] one.
ChannelSums SumChannels(const RuntimeShape& filter_shape, const int8_t* filter,
                        bool depthwise);

// Whether the kernels of `isa` take a CONV_2D node (with `depthwise`, a
// DEPTHWISE_CONV_2D node) of `params` and `bias` (null: none) whose filter
// has the channel sums `sums` (see above).
bool Int8KernelsTake(const ConvParams& params, const int32_t* bias,
                     bool depthwise, Int8Isa isa, const ChannelSums& sums);

// Packs the weights of an OHWI filter (with `depthwise`, of a [1, height,
// width, channels] one) for `isa`; null when `isa` is kNone or does not run
// here, or memory runs out.
std::shared_ptr<const Int8ConvFilter> PackInt8Weights(
    const RuntimeShape& filter_shape, const int8_t* filter, bool depthwise,
    Int8Isa isa);

// Works out the rescaling of a node for `isa` from `params`, `bias` (null:
// none) and the sums of its filter `filter`, which it records as the
// source; packed->filter stays as it is. False, with packed->isa kNone,
// when the kernels of `isa` do not take the node.
bool PrepareInt8Conv(const ConvParams& params, const int8_t* filter,
                     const int32_t* bias, const ChannelSums& sums,
                     bool depthwise, Int8Isa isa, PackedInt8Conv* packed);

// The whole preparation of a CONV_2D node with an OHWI filter for `isa`
// (kNone selects nothing): its rescaling, from the offsets and multipliers
// of `params` and `bias` (null: none), and its packed weights. False,
// leaving `packed` empty, when the kernels do not cover the node (see
// above), `isa` does not run here or memory runs out.
bool PackInt8Conv(const ConvParams& params, const RuntimeShape& filter_shape,
                  const int8_t* filter, const int32_t* bias, Int8Isa isa,
                  PackedInt8Conv* packed);

// The same for the [1, height, width, channels] filter of a
// DEPTHWISE_CONV_2D node; params.depth_multiplier must be 1.
bool PackInt8DepthwiseConv(const ConvParams& params,
                           const RuntimeShape& filter_shape,
                           const int8_t* filter, const int32_t* bias,
                           Int8Isa isa, PackedInt8Conv* packed);

// The convolutions of a node prepared with its filter (the window of `params`, the shapes
// checked as for reference::Conv and reference::DepthwiseConv): the same
// output bit for bit.
// Their buffers are the calling thread's own, reused from node to node.
void Int8Conv(const PackedInt8Conv& packed, const ConvParams& params,
              const RuntimeShape& input_shape, const int8_t* input,
              const RuntimeShape& output_shape, int8_t* output);
void Int8DepthwiseConv(const PackedInt8Conv& packed, const ConvParams& params,
                       const RuntimeShape& input_shape, const int8_t* input,
                       const RuntimeShape& output_shape, int8_t* output);

}  // namespace optimized
}  // namespace tflite

#endif  // TFLITE_KERNELS_INTERNAL_INT8_CONV_H_
