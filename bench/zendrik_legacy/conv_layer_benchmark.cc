// The network engine's int8 bundled convolution, 3 x 3 kernel, 8 to 16
// channels over a 160 x 120 map (valid positions only), on its SSE2 path and
// on its plain path, against XNNPACK's qs8 convolution of the same shape
// (NHWC, no padding, single-threaded).
#include <cstdint>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/ConvLayer.h"
#include "xnnpack.h"

namespace {

// The input is 160 x 120 positions of 8 interleaved channels; outputs exist only where the whole 3
// x 3 kernel fits, so each axis loses kKernel - 1.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kIn = 8;
constexpr int kOut = 16;
constexpr int kKernel = 3;
// 160 - 3 + 1 = 158 columns, and below 120 - 3 + 1 = 118 rows.
constexpr int kOutWidth = kWidth - kKernel + 1;
constexpr int kOutHeight = kHeight - kKernel + 1;

// For the non-negative indices used here the modulo keeps weights in -100..100 and inputs in
// -116..116, inside int8; both benchmarks draw from these, so they convolve identical values.
int8_t weightAt(int kA, int iA) { return static_cast<int8_t>((kA * 37 + iA * 11) % 201 - 100); }
int8_t inputAt(int iA) { return static_cast<int8_t>((iA * 29) % 233 - 116); }

// Weight maps at exponent -7, or with map 0 at -16 (a spread of 9, which
// keeps the plain path).
vin_BundledConvInt8Layer layerOf(bool plainA) {
  vin_ConvShape shape;
  shape.fBundleE = kIn;
  shape.rBundleE = kOut;
  shape.kernelSizeE = vin_ImageSize(kKernel, kKernel);
  // Widths count values: each row holds kIn (or kOut) channels per position, 160 x 8 = 1280 in and
  // 158 x 16 = 2528 out.
  shape.fAreaE = vin_ImageSize(kWidth * kIn, kHeight);
  shape.rSizeE = vin_ImageSize(kOutWidth, kOutHeight);
  shape.rAreaE = vin_ImageSize(kOutWidth * kOut, kOutHeight);
  shape.rExpE = -5;
  vin_Int8ImageArr weights;
  weights.size(kOut, false);
  for (int k = 0; k < kOut; ++k) {
    // One 24 x 3 map per output channel, filled with all 72 = 3 x 3 x 8 weights; only the plain
    // variant gives map 0 a different exponent.
    weights[k] =
        vin_Int8Image(vin_ImageSize(kKernel * kIn, kKernel), 0, plainA && k == 0 ? -16 : -7);
    for (int i = 0; i < kKernel * kKernel * kIn; ++i) weights[k].pixels()[i] = weightAt(k, i);
  }
  vin_BundledConvInt8Layer layer;
  layer.init(shape, weights);
  return layer;
}

void runLayer(benchmark::State& state, bool plainA) {
  vin_init();
  const vin_BundledConvInt8Layer layer = layerOf(plainA);
  // The layer picks its forward path at init; a mismatch would time the wrong code, so the run is
  // skipped instead.
  if (layer.fwdVariant() != (plainA ? vin_CONV_PLAIN : vin_CONV_SSE02)) {
    state.SkipWithError("unexpected path");
    return;
  }
  vin_Int8Image in(vin_ImageSize(kWidth * kIn, kHeight), 0, -7);
  for (int i = 0; i < in.size(); ++i) in.pixels()[i] = inputAt(i);
  vin_Int8Image out(layer.rArea(), 0, 0);
  ebs_ObjectStack stack;
  for (auto _ : state) {
    layer.fwdMap(in, out, stack);
    benchmark::DoNotOptimize(out.pixels());
  }
  // Items are multiply-adds: 158 x 118 x 16 x 9 x 8 = 21,477,888 per iteration.
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight * kOut * kKernel * kKernel *
                          kIn);
}

void BM_BundledConvInt8Layer(benchmark::State& state) { runLayer(state, false); }
void BM_BundledConvInt8LayerPlain(benchmark::State& state) { runLayer(state, true); }

void BM_XnnpackConvQs8(benchmark::State& state) {
  if (xnn_initialize(nullptr) != xnn_status_success) {
    state.SkipWithError("XNNPACK did not start");
    return;
  }
  // Kernel in OHWI order, as the layer's weight map k holds (x, y, channel).
  std::vector<int8_t> kernel(kOut * kKernel * kKernel * kIn);
  for (int k = 0; k < kOut; ++k) {
    for (int i = 0; i < kKernel * kKernel * kIn; ++i)
      kernel[k * kKernel * kKernel * kIn + i] = weightAt(k, i);
  }
  std::vector<int32_t> bias(kOut, 0);
  std::vector<int8_t> in(kWidth * kHeight * kIn);
  for (size_t i = 0; i < in.size(); ++i) in[i] = inputAt(static_cast<int>(i));
  std::vector<int8_t> out(kOutWidth * kOutHeight * kOut);
  xnn_operator_t op = nullptr;
  // No padding, stride and dilation 1, one group; input and kernel scales 1/128 = 2^-7 and output
  // scale 1/32 = 2^-5 follow the layer's exponents, with the output clamped to the full int8
  // range. If creation fails, setup is never called, and op is deleted only if it was created.
  if (xnn_create_convolution2d_nhwc_qs8(0, 0, 0, 0, kKernel, kKernel, 1, 1, 1, 1, 1, kIn, kOut, kIn,
                                        kOut, 0, 1.0f / 128, 1.0f / 128, kernel.data(), bias.data(),
                                        0, 1.0f / 32, -128, 127, 0, &op) != xnn_status_success ||
      xnn_setup_convolution2d_nhwc_qs8(op, 1, kHeight, kWidth, in.data(), out.data(), nullptr) !=
          xnn_status_success) {
    state.SkipWithError("XNNPACK refused the convolution");
    if (op != nullptr) xnn_delete_operator(op);
    return;
  }
  for (auto _ : state) {
    xnn_run_operator(op, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  xnn_delete_operator(op);
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight * kOut * kKernel * kKernel *
                          kIn);
}

BENCHMARK(BM_BundledConvInt8Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BundledConvInt8LayerPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XnnpackConvQs8)->Unit(benchmark::kMicrosecond);

}  // namespace
