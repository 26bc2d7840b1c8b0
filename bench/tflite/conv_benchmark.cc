// The convolution kernels (reference, optimised) against XNNPACK's on the
// layer shapes of the detector-shaped network at 128x128 and 320x240 input,
// in float32 and uint8, single-threaded. Each run computes one layer; the
// operators are created beforehand.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/kernels/internal/optimized_conv.h"
#include "tflite/kernels/internal/optimized_depthwise_conv.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/reference_conv.h"
#include "tflite/kernels/internal/reference_depthwise_conv.h"
#include "tflite/kernels/padding.h"
#include "xnnpack.h"

namespace {

using tflite::ConvParams;
using tflite::RuntimeShape;

// One square-kernel layer that uses the same stride on both axes. height and width describe its
// input, not its output.
struct Layer {
  const char* name;
  int height, width;  // input
  int in_channels, out_channels;
  int kernel, stride;
  bool depthwise;
};

// The convolution layers of the network for a height x width input.
std::vector<Layer> NetworkLayers(int height, int width) {
  // Each stride-2 layer halves the size, rounding up: 128 to 64 to 32, 240 to 120 to 60, and 320
  // to 160 to 80. These are the input sizes of the layers that follow.
  const int h2 = (height + 1) / 2, w2 = (width + 1) / 2;
  const int h4 = (h2 + 1) / 2, w4 = (w2 + 1) / 2;
  // The layers run in network order. Each stride-2 layer produces the input shape of the next
  // layer, and the depthwise layers keep in_channels equal to out_channels.
  return {
      {"conv3x3s2_3to8", height, width, 3, 8, 3, 2, false},
      {"dw3x3_8", h2, w2, 8, 8, 3, 1, true},
      {"conv1x1_8to16", h2, w2, 8, 16, 1, 1, false},
      {"dw3x3s2_16", h2, w2, 16, 16, 3, 2, true},
      {"conv1x1_16to24", h4, w4, 16, 24, 1, 1, false},
      {"conv3x3_24to2", h4, w4, 24, 2, 3, 1, false},
  };
}

enum class Kernel { kReference, kOptimized, kXnnpack };

// One layer with its data, SAME padding.
struct Setup {
  explicit Setup(const Layer& l) : layer(l) {
    // For SAME padding the output size is ceil(input / stride): 240 with stride 2 gives 120, and
    // stride 1 keeps the size.
    out_height = (l.height + l.stride - 1) / l.stride;
    out_width = (l.width + l.stride - 1) / l.stride;
    int64_t offset = 0;
    // The call returns half the total padding and sets offset to the odd remainder, which goes to
    // the bottom or right. For height 128, kernel 3, stride 2 and output 64, the total is 63 * 2 +
    // 3 - 128 = 1, so top is 0 and bottom is 1. Kernel 3 with stride 1 gives 1 on each side.
    pad_top = static_cast<int>(tflite::ComputePaddingWithOffset(
        l.stride, 1, l.height, l.kernel, out_height, &offset));
    pad_bottom = pad_top + static_cast<int>(offset);
    // This call overwrites offset from the height computation, so pad_bottom must be taken before
    // it.
    pad_left = static_cast<int>(tflite::ComputePaddingWithOffset(
        l.stride, 1, l.width, l.kernel, out_width, &offset));
    pad_right = pad_left + static_cast<int>(offset);
    input_shape = RuntimeShape({1, l.height, l.width, l.in_channels});
    // A depthwise filter is 1 x k x k x out_channels, while a regular filter is out_channels x k x
    // k x in_channels.
    filter_shape =
        l.depthwise
            ? RuntimeShape({1, l.kernel, l.kernel, l.out_channels})
            : RuntimeShape({l.out_channels, l.kernel, l.kernel, l.in_channels});
    output_shape = RuntimeShape({1, out_height, out_width, l.out_channels});
    // A fixed seed gives every kernel of a layer the same data. Bytes and floats are drawn in turn
    // from one generator.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> real(-1, 1);
    for (int64_t i = 0; i < input_shape.FlatSize(); ++i) {
      input_u8.push_back(static_cast<uint8_t>(byte(rng)));
      input_f.push_back(real(rng));
    }
    for (int64_t i = 0; i < filter_shape.FlatSize(); ++i) {
      filter_u8.push_back(static_cast<uint8_t>(byte(rng)));
      filter_f.push_back(real(rng));
    }
    for (int c = 0; c < l.out_channels; ++c) {
      // The biases are multiples of 10 in [-1280, 1270].
      bias_i32.push_back(byte(rng) * 10 - 1280);
      bias_f.push_back(real(rng));
    }
    output_u8.resize(output_shape.FlatSize());
    output_f.resize(output_shape.FlatSize());

    // One params object serves both the float and uint8 calls. Float outputs are clamped to [0,
    // 6], and uint8 outputs to the full byte range.
    params.stride_height = params.stride_width = l.stride;
    params.padding_height = pad_top;
    params.padding_width = pad_left;
    params.float_activation_min = 0.0f;
    params.float_activation_max = 6.0f;
    // The input and filter zero points are negated so that adding them re-centres the stored
    // bytes, while the output zero point is added back.
    params.input_offset = -kInputZeroPoint;
    params.filter_offset = -kFilterZeroPoint;
    params.output_offset = kOutputZeroPoint;
    params.quantized_activation_min = 0;
    params.quantized_activation_max = 255;
    // One multiplier per output channel, all equal to 0.02 * 0.01 / 0.5 = 0.0004.
    multipliers.assign(l.out_channels,
                       tflite::QuantizeMultiplier(double{kInputScale} *
                                                  kFilterScale / kOutputScale));
    // params keeps a raw pointer into multipliers, so a copy of Setup would point at the source
    // object's vector.
    params.output_multipliers = multipliers.data();
  }

  // The same scales and zero points are handed to XNNPACK, so both uint8 paths quantize alike.
  static constexpr float kInputScale = 0.02f;
  static constexpr int kInputZeroPoint = 128;
  static constexpr float kFilterScale = 0.01f;
  static constexpr int kFilterZeroPoint = 120;
  static constexpr float kOutputScale = 0.5f;
  static constexpr int kOutputZeroPoint = 100;

  Layer layer;
  int out_height, out_width;
  int pad_top, pad_bottom, pad_left, pad_right;
  RuntimeShape input_shape, filter_shape, output_shape;
  std::vector<uint8_t> input_u8, filter_u8, output_u8;
  std::vector<float> input_f, filter_f, output_f, bias_f;
  std::vector<int32_t> bias_i32;
  ConvParams params;
  std::vector<tflite::QuantizedMultiplier> multipliers;
  // The scratch buffer is only passed to the optimized kernels.
  tflite::optimized::Scratch scratch;
};

// An XNNPACK convolution operator for the layer.
xnn_operator_t CreateXnnpack(const Setup& s, bool quantized) {
  const Layer& l = s.layer;
  // A depthwise layer is expressed as in_channels groups of one input and one output channel each,
  // plus the depthwise flag.
  const uint32_t groups = l.depthwise ? l.in_channels : 1;
  const size_t group_in = l.depthwise ? 1 : l.in_channels;
  const size_t group_out = l.depthwise ? 1 : l.out_channels;
  const uint32_t flags = l.depthwise ? XNN_FLAG_DEPTHWISE_CONVOLUTION : 0;
  xnn_operator_t op = nullptr;
  xnn_status status;
  if (quantized) {
    status = xnn_create_convolution2d_nhwc_qu8(
        s.pad_top, s.pad_right, s.pad_bottom, s.pad_left, l.kernel, l.kernel,
        l.stride, l.stride, 1, 1, groups, group_in, group_out, l.in_channels,
        l.out_channels, Setup::kInputZeroPoint, Setup::kInputScale,
        Setup::kFilterZeroPoint, Setup::kFilterScale, s.filter_u8.data(),
        s.bias_i32.data(), Setup::kOutputZeroPoint, Setup::kOutputScale, 0, 255,
        flags, &op);
  } else {
    status = xnn_create_convolution2d_nhwc_f32(
        s.pad_top, s.pad_right, s.pad_bottom, s.pad_left, l.kernel, l.kernel,
        l.stride, l.stride, 1, 1, groups, group_in, group_out, l.in_channels,
        l.out_channels, s.filter_f.data(), s.bias_f.data(), 0.0f, 6.0f, flags,
        &op);
  }
  // On failure this returns nullptr, which BM_Conv turns into a skipped benchmark.
  return status == xnn_status_success ? op : nullptr;
}

void BM_Conv(benchmark::State& state, Layer layer, Kernel kernel,
             bool quantized) {
  Setup s(layer);
  xnn_operator_t op = nullptr;
  if (kernel == Kernel::kXnnpack) {
    op = CreateXnnpack(s, quantized);
    // A null op is folded into xnn_status_invalid_parameter so one check covers both creation and
    // setup. Setup binds the input and output buffers once, before timing, and the null thread
    // pool keeps it on one thread.
    const xnn_status setup =
        op == nullptr ? xnn_status_invalid_parameter
        : quantized
            ? xnn_setup_convolution2d_nhwc_qu8(op, 1, layer.height, layer.width,
                                               s.input_u8.data(),
                                               s.output_u8.data(), nullptr)
            : xnn_setup_convolution2d_nhwc_f32(op, 1, layer.height, layer.width,
                                               s.input_f.data(),
                                               s.output_f.data(), nullptr);
    if (setup != xnn_status_success) {
      state.SkipWithError("XNNPACK refused the layer");
      // The operator may exist even though setup failed, so it is deleted before returning.
      if (op != nullptr) xnn_delete_operator(op);
      return;
    }
  }
  for (auto _ : state) {
    switch (kernel) {
      case Kernel::kXnnpack:
        xnn_run_operator(op, nullptr);
        break;
      case Kernel::kReference:
        // The branch chooses the uint8 or float overload together with the matching buffers. Both
        // element types must come from the same Setup.
        if (layer.depthwise && quantized) {
          tflite::reference::DepthwiseConv(
              s.params, s.input_shape, s.input_u8.data(), s.filter_shape,
              s.filter_u8.data(), s.bias_i32.data(), s.output_shape,
              s.output_u8.data());
        } else if (layer.depthwise) {
          tflite::reference::DepthwiseConv(s.params, s.input_shape,
                                           s.input_f.data(), s.filter_shape,
                                           s.filter_f.data(), s.bias_f.data(),
                                           s.output_shape, s.output_f.data());
        } else if (quantized) {
          tflite::reference::Conv(s.params, s.input_shape, s.input_u8.data(),
                                  s.filter_shape, s.filter_u8.data(),
                                  s.bias_i32.data(), s.output_shape,
                                  s.output_u8.data());
        } else {
          tflite::reference::Conv(s.params, s.input_shape, s.input_f.data(),
                                  s.filter_shape, s.filter_f.data(),
                                  s.bias_f.data(), s.output_shape,
                                  s.output_f.data());
        }
        break;
      case Kernel::kOptimized:
        if (layer.depthwise && quantized) {
          tflite::optimized::DepthwiseConv(
              s.params, s.input_shape, s.input_u8.data(), s.filter_shape,
              s.filter_u8.data(), s.bias_i32.data(), s.output_shape,
              s.output_u8.data(), &s.scratch);
        } else if (layer.depthwise) {
          tflite::optimized::DepthwiseConv(
              s.params, s.input_shape, s.input_f.data(), s.filter_shape,
              s.filter_f.data(), s.bias_f.data(), s.output_shape,
              s.output_f.data(), &s.scratch);
        } else if (quantized) {
          tflite::optimized::Conv(s.params, s.input_shape, s.input_u8.data(),
                                  s.filter_shape, s.filter_u8.data(),
                                  s.bias_i32.data(), s.output_shape,
                                  s.output_u8.data(), &s.scratch);
        } else {
          tflite::optimized::Conv(s.params, s.input_shape, s.input_f.data(),
                                  s.filter_shape, s.filter_f.data(),
                                  s.bias_f.data(), s.output_shape,
                                  s.output_f.data(), &s.scratch);
        }
        break;
    }
    // ClobberMemory keeps the output writes from being optimised away.
    benchmark::ClobberMemory();
  }
  if (op != nullptr) xnn_delete_operator(op);
  // Multiply-accumulates per output element are k * k * in_channels, or k * k for depthwise. For
  // conv3x3s2_3to8 at 128 x 128 that is 64 * 64 * 8 * 27 = 884736 per iteration.
  // kIsIterationInvariantRate multiplies this by the iteration count and divides by the elapsed
  // time.
  const int64_t taps = int64_t{layer.kernel} * layer.kernel *
                       (layer.depthwise ? 1 : layer.in_channels);
  state.counters["MAC/s"] =
      benchmark::Counter(static_cast<double>(s.output_shape.FlatSize() * taps),
                         benchmark::Counter::kIsIterationInvariantRate);
}

// Runs during static initialisation, before main. If xnn_initialize fails, no benchmark is
// registered.
const bool kRegistered = [] {
  if (xnn_initialize(nullptr) != xnn_status_success) return false;
  // The sizes are given as {height, width}, so {240, 320} is 320 wide, and the name below prints
  // width x height.
  const struct { int height, width; } inputs[] = {{128, 128}, {240, 320}};
  const struct {
    const char* name;
    Kernel kernel;
  } kernels[] = {{"reference", Kernel::kReference},
                 {"optimized", Kernel::kOptimized},
                 {"xnnpack", Kernel::kXnnpack}};
  for (const auto& input : inputs) {
    for (const Layer& layer : NetworkLayers(input.height, input.width)) {
      // 2 inputs x 6 layers x 2 types x 3 kernels gives 72 registrations, named like
      // BM_Conv/320x240/dw3x3_8/uint8/xnnpack.
      for (const bool quantized : {false, true}) {
        for (const auto& kernel : kernels) {
          const std::string name =
              std::string("BM_Conv/") + std::to_string(input.width) + "x" +
              std::to_string(input.height) + "/" + layer.name + "/" +
              (quantized ? "uint8" : "float32") + "/" + kernel.name;
          benchmark::RegisterBenchmark(name.c_str(), BM_Conv, layer,
                                       kernel.kernel, quantized)
              ->Unit(benchmark::kMicrosecond);
        }
      }
    }
  }
  return true;
}();

}  // namespace
