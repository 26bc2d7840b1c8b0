// Layers of the face network's shape at a 480 x 640 input, int8 with a
// weight scale per output channel, one thread: the runtime's vector int8
// kernels (AVX-512 VNNI, AVX2, as far as the processor has them), its
// previous optimised kernel (gemmlowp, or the widened loops of depthwise
// layers) and XNNPACK's signed 8-bit operator on the same layer. Each run
// computes one layer; filters are packed and operators created beforehand.
// What a network pays once per model for each filter: its channel sums,
// and packing it for the vector kernels (into new memory, as at the start).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/internal/optimized_conv.h"
#include "tflite/kernels/internal/optimized_depthwise_conv.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "xnnpack.h"

namespace {

using tflite::ConvParams;
using tflite::RuntimeShape;
using tflite::optimized::Int8Isa;

// A square kernel and the same stride on both axes. Every depthwise entry in the table keeps
// in_channels equal to out_channels, which the depthwise filter shape relies on.
struct Layer {
  const char* name;
  int height, width;  // input
  int in_channels, out_channels;
  int kernel, stride;
  bool depthwise;
};

// Stride-2 layers read their input padded by two rows and columns at the
// bottom and right, as the converted face network does.
constexpr Layer kLayers[] = {
    {"conv3x3s2_3to32", 480, 640, 3, 32, 3, 2, false},
    {"dw3x3_32", 240, 320, 32, 32, 3, 1, true},
    {"conv1x1_32to64", 240, 320, 32, 64, 1, 1, false},
    {"dw3x3s2_64", 240, 320, 64, 64, 3, 2, true},
    {"dw3x3_128", 120, 160, 128, 128, 3, 1, true},
    {"conv1x1_128to128", 120, 160, 128, 128, 1, 1, false},
    {"dw3x3_512", 30, 40, 512, 512, 3, 1, true},
    {"conv1x1_512to512", 30, 40, 512, 512, 1, 1, false},
};

// Selects the implementation the timed loop calls: packed vector kernels, the runtime's previous
// optimised kernels, or an XNNPACK operator.
enum class Kernel { kVector, kOptimized, kXnnpack };

// Quantisation is shared by every layer. The output zero point -128 is also the activation
// minimum, so with 127 as the maximum the clamp spans all of int8.
constexpr float kInputScale = 0.02f;
constexpr int kInputZeroPoint = -20;
constexpr float kOutputScale = 0.05f;
constexpr int kOutputZeroPoint = -128;

struct Setup {
  explicit Setup(const Layer& l) : layer(l) {
    // Stride 1 pads kernel/2 on every side, which keeps the size: 3x3 on 240 rows gives
    // (240+1+1-3)/1+1 = 240. Stride 2 pads 0 before and 2 after: conv3x3s2 at 480x640 gives
    // (480+2-3)/2+1 = 240 by (640+2-3)/2+1 = 320.
    pad_before = l.stride == 1 ? l.kernel / 2 : 0;
    pad_after = l.stride == 1 ? l.kernel / 2 : 2;
    out_height = (l.height + pad_before + pad_after - l.kernel) / l.stride + 1;
    out_width = (l.width + pad_before + pad_after - l.kernel) / l.stride + 1;
    input_shape = RuntimeShape({1, l.height, l.width, l.in_channels});
    // A depthwise filter is laid out 1 x k x k x out_channels. A regular filter is out_channels x
    // k x k x in_channels.
    filter_shape =
        l.depthwise
            ? RuntimeShape({1, l.kernel, l.kernel, l.out_channels})
            : RuntimeShape({l.out_channels, l.kernel, l.kernel, l.in_channels});
    output_shape = RuntimeShape({1, out_height, out_width, l.out_channels});
    // Seed 1 gives every kernel and every run the same data. Inputs cover all of int8. Dividing by
    // 4 truncates filter values to -32..31, since -128/4 = -32 and 127/4 = 31.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(-128, 127);
    for (int64_t i = 0; i < input_shape.FlatSize(); ++i) {
      input.push_back(static_cast<int8_t>(byte(rng)));
    }
    for (int64_t i = 0; i < filter_shape.FlatSize(); ++i) {
      filter.push_back(static_cast<int8_t>(byte(rng) / 4));
    }
    std::uniform_real_distribution<float> scale(0.002f, 0.01f);
    // Each output channel gets a bias of byte*20, in -2560..2540, and a filter scale in [0.002,
    // 0.01). Its multiplier encodes input_scale*filter_scale/output_scale. For example,
    // 0.02*0.005/0.05 = 0.002.
    for (int c = 0; c < l.out_channels; ++c) {
      bias.push_back(byte(rng) * 20);
      filter_scales.push_back(scale(rng));
      multipliers.push_back(tflite::QuantizeMultiplier(
          double{kInputScale} * filter_scales.back() / kOutputScale));
    }
    output.resize(output_shape.FlatSize());
    params.stride_height = params.stride_width = l.stride;
    params.padding_height = params.padding_width = pad_before;
    // The input offset is the negated zero point, 20, so adding it to an input byte recovers the
    // real value's integer numerator.
    params.input_offset = -kInputZeroPoint;
    params.output_offset = kOutputZeroPoint;
    params.quantized_activation_min = kOutputZeroPoint;
    params.quantized_activation_max = 127;
    // `params` points into this object's own `multipliers` vector, so a copy of a Setup would
    // still read the original's multipliers.
    params.output_multipliers = multipliers.data();
  }

  Layer layer;
  int pad_before, pad_after, out_height, out_width;
  RuntimeShape input_shape, filter_shape, output_shape;
  std::vector<int8_t> input, filter, output;
  std::vector<int32_t> bias;
  std::vector<float> filter_scales;
  std::vector<tflite::QuantizedMultiplier> multipliers;
  ConvParams params;
  // Only the kOptimized path passes this scratch space to the kernels.
  tflite::optimized::Scratch scratch;
};

// A depthwise layer becomes in_channels groups of one input and one output channel, and a regular
// layer becomes one group. Padding is passed as top, right, bottom, left, so the two trailing pads
// land at the bottom and right. The channel strides are the full in_channels and out_channels.
// Returns null if creation fails.
xnn_operator_t CreateXnnpack(const Setup& s) {
  const Layer& l = s.layer;
  const uint32_t groups = l.depthwise ? l.in_channels : 1;
  const size_t group_in = l.depthwise ? 1 : l.in_channels;
  const size_t group_out = l.depthwise ? 1 : l.out_channels;
  xnn_operator_t op = nullptr;
  const xnn_status status = xnn_create_convolution2d_nhwc_qc8(
      s.pad_before, s.pad_after, s.pad_after, s.pad_before, l.kernel, l.kernel,
      l.stride, l.stride, 1, 1, groups, group_in, group_out, l.in_channels,
      l.out_channels, kInputZeroPoint, kInputScale, s.filter_scales.data(),
      s.filter.data(), s.bias.data(), kOutputZeroPoint, kOutputScale,
      kOutputZeroPoint, 127, l.depthwise ? XNN_FLAG_DEPTHWISE_CONVOLUTION : 0,
      &op);
  return status == xnn_status_success ? op : nullptr;
}

// All preparation happens before the timed loop: creating and binding the XNNPACK operator, or
// packing the filter and bias for the vector kernels. Each iteration then computes exactly one
// layer on the same input.
void BM_Int8Conv(benchmark::State& state, Layer layer, Kernel kernel,
                 Int8Isa isa) {
  Setup s(layer);
  xnn_operator_t op = nullptr;
  tflite::optimized::PackedInt8Conv packed;
  if (kernel == Kernel::kXnnpack) {
    op = CreateXnnpack(s);
    // Setup binds the operator to s.input and s.output, so those buffers must stay in place until
    // the operator is deleted. The operator is deleted here on failure, and after the loop
    // otherwise.
    if (op == nullptr || xnn_setup_convolution2d_nhwc_qc8(
                             op, 1, layer.height, layer.width, s.input.data(),
                             s.output.data(), nullptr) != xnn_status_success) {
      state.SkipWithError("XNNPACK refused the layer");
      if (op != nullptr) xnn_delete_operator(op);
      return;
    }
  }
  if (kernel == Kernel::kVector &&
      !(layer.depthwise ? tflite::optimized::PackInt8DepthwiseConv(
                              s.params, s.filter_shape, s.filter.data(),
                              s.bias.data(), isa, &packed)
                        : tflite::optimized::PackInt8Conv(
                              s.params, s.filter_shape, s.filter.data(),
                              s.bias.data(), isa, &packed))) {
    // Packing fails, for example, when the processor lacks the requested ISA, so that kernel is
    // skipped instead of timed.
    state.SkipWithError("the vector kernels do not run here");
    return;
  }
  for (auto _ : state) {
    switch (kernel) {
      case Kernel::kXnnpack:
        // A null thread pool makes XNNPACK run on the calling thread, matching the single-threaded
        // runtime kernels.
        xnn_run_operator(op, nullptr);
        break;
      case Kernel::kVector:
        if (layer.depthwise) {
          tflite::optimized::Int8DepthwiseConv(packed, s.params, s.input_shape,
                                               s.input.data(), s.output_shape,
                                               s.output.data());
        } else {
          tflite::optimized::Int8Conv(packed, s.params, s.input_shape,
                                      s.input.data(), s.output_shape,
                                      s.output.data());
        }
        break;
      case Kernel::kOptimized:
        if (layer.depthwise) {
          tflite::optimized::DepthwiseConv(
              s.params, s.input_shape, s.input.data(), s.filter_shape,
              s.filter.data(), s.bias.data(), s.output_shape, s.output.data(),
              &s.scratch);
        } else {
          tflite::optimized::Conv(s.params, s.input_shape, s.input.data(),
                                  s.filter_shape, s.filter.data(),
                                  s.bias.data(), s.output_shape,
                                  s.output.data(), &s.scratch);
        }
        break;
    }
    benchmark::ClobberMemory();
  }
  if (op != nullptr) xnn_delete_operator(op);
  // MACs per output are k*k, times in_channels for a regular convolution. For conv1x1_32to64 that
  // is 240*320*64 outputs * 32 = 157,286,400 per run. The rate counter multiplies by the
  // iterations and divides by elapsed time.
  const int64_t taps = int64_t{layer.kernel} * layer.kernel *
                       (layer.depthwise ? 1 : layer.in_channels);
  state.counters["MAC/s"] =
      benchmark::Counter(static_cast<double>(s.output_shape.FlatSize() * taps),
                         benchmark::Counter::kIsIterationInvariantRate);
}

// Times the per-model channel sums over the whole filter. Bytes processed count one byte per
// filter element.
void BM_SumChannels(benchmark::State& state, Layer layer) {
  const Setup s(layer);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tflite::optimized::SumChannels(
        s.filter_shape, s.filter.data(), layer.depthwise));
  }
  state.SetBytesProcessed(state.iterations() * s.filter_shape.FlatSize());
}

// Times packing into fresh memory for one ISA. It is skipped up front when the processor cannot
// run that ISA, because packing for it would be meaningless.
void BM_PackInt8Weights(benchmark::State& state, Layer layer, Int8Isa isa) {
  const Setup s(layer);
  if (!tflite::optimized::Int8IsaRunsHere(isa)) {
    state.SkipWithError("the vector kernels do not run here");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(tflite::optimized::PackInt8Weights(
        s.filter_shape, s.filter.data(), layer.depthwise, isa));
  }
  state.SetBytesProcessed(state.iterations() * s.filter_shape.FlatSize());
}

// Registration runs during static initialisation. If XNNPACK fails to initialise, nothing is
// registered. Each layer gets one channel-sum run, one packing run per vector ISA, and one
// convolution run per entry in `kernels`. Names follow "BM_Int8Conv/<layer>/<kernel>".
const bool kRegistered = [] {
  if (xnn_initialize(nullptr) != xnn_status_success) return false;
  const struct {
    const char* name;
    Kernel kernel;
    Int8Isa isa;
  } kernels[] = {{"avx512-vnni", Kernel::kVector, Int8Isa::kAvx512Vnni},
                 {"avx2", Kernel::kVector, Int8Isa::kAvx2},
                 {"gemmlowp-or-loops", Kernel::kOptimized, Int8Isa::kNone},
                 {"xnnpack", Kernel::kXnnpack, Int8Isa::kNone}};
  for (const Layer& layer : kLayers) {
    benchmark::RegisterBenchmark(
        (std::string("BM_SumChannels/") + layer.name).c_str(), BM_SumChannels,
        layer);
    for (const auto& kernel : kernels) {
      // Only the vector kernels pack weights, so the other two entries get no packing run.
      if (kernel.kernel != Kernel::kVector) continue;
      benchmark::RegisterBenchmark(
          (std::string("BM_PackInt8Weights/") + layer.name + "/" + kernel.name)
              .c_str(),
          BM_PackInt8Weights, layer, kernel.isa);
    }
    for (const auto& kernel : kernels) {
      const std::string name =
          std::string("BM_Int8Conv/") + layer.name + "/" + kernel.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_Int8Conv, layer,
                                   kernel.kernel, kernel.isa)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
