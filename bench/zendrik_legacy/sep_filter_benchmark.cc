// The legacy separable convolution against OpenCV's sepFilter2D: a
// 640 x 480 float frame filtered with a 7-tap kernel along the rows and
// another along the columns, pixels outside counting as zero
// (BORDER_CONSTANT) on both sides. OpenCV runs on one thread, as the legacy
// filter does; the ratio of the two times is the figure of merit.
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "warp_frame.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/Sep2DConvolution.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
static_assert(kWarpFrameWidth == kWidth && kWarpFrameHeight == kHeight, "frame size");

const std::vector<float> kKernelX = {0.03f, 0.1f, 0.22f, 0.3f, 0.22f, 0.1f, 0.03f};
const std::vector<float> kKernelY = {-0.05f, 0.05f, 0.25f, 0.5f, 0.25f, 0.05f, -0.05f};

std::vector<float> floatFrame() {
  const std::vector<uint8_t> gray = warpFrame();
  return std::vector<float>(gray.begin(), gray.end());
}

ets_FloatVec kernelOf(const std::vector<float>& valuesA) {
  ets_FloatVec kernel;
  kernel.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) kernel[static_cast<int32>(i)] = valuesA[i];
  return kernel;
}

void BM_LegacySep2DConvolution(benchmark::State& state) {
  const std::vector<float> pixels = floatFrame();
  eim_FloatImage source(kWidth, kHeight, false);
  std::copy(pixels.begin(), pixels.end(), source.pixels());
  eim_Sep2DConvolution conv;
  conv.xKernel(kernelOf(kKernelX));
  conv.yKernel(kernelOf(kKernelY));
  eim_FloatImage result;
  for (auto _ : state) {
    conv.convolve(source, result);
    benchmark::DoNotOptimize(result.pixels());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpenCvSepFilter2D(benchmark::State& state) {
  const std::vector<float> pixels = floatFrame();
  OpenCvPeer peer;
  peer.SingleThreaded();
  for (auto _ : state) {
    peer.SepFilter(pixels.data(), kWidth, kHeight, kKernelX.data(),
                   static_cast<int>(kKernelX.size()), kKernelY.data(),
                   static_cast<int>(kKernelY.size()));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_LegacySep2DConvolution);
BENCHMARK(BM_OpenCvSepFilter2D);

}  // namespace
