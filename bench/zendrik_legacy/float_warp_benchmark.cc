// The legacy float image's affine warp against OpenCV's warpAffine on
// floats: a 640 x 480 float frame turned by 0.1 radians and scaled by 0.9
// about its centre into a 640 x 480 image, bilinear with the edges
// repeated outward. OpenCV runs on one thread, as the legacy warp does.
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "warp_frame.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"

namespace {

constexpr int kWidth = kWarpFrameWidth;
constexpr int kHeight = kWarpFrameHeight;

// The gray frame halved, as floats.
std::vector<float> floatFrame() {
  const std::vector<uint8_t> gray = warpFrame();
  std::vector<float> pixels(gray.size());
  for (size_t i = 0; i < gray.size(); ++i) pixels[i] = gray[i] * 0.5f;
  return pixels;
}

// Frame to result, row-major 2 x 3.
std::vector<double> frameMap() {
  const double s = 0.9, angle = 0.1, cx = kWidth / 2.0, cy = kHeight / 2.0;
  const double a = s * std::cos(angle), b = -s * std::sin(angle);
  const double c = s * std::sin(angle), d = s * std::cos(angle);
  return {a, b, cx - (a * cx + b * cy), c, d, cy - (c * cx + d * cy)};
}

void BM_LegacyFloatWarp(benchmark::State& state) {
  const std::vector<float> pixels = floatFrame();
  eim_FloatImage source(kWidth, kHeight, false);
  std::copy(pixels.begin(), pixels.end(), source.pixels());
  const std::vector<double> m = frameMap();
  const ets_Float2DAlt map(
      ets_Float2DVec(static_cast<float>(m[2]), static_cast<float>(m[5])),
      ets_Float2DMat(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[3]),
                     static_cast<float>(m[4])));
  eim_FloatImage result;
  for (auto _ : state) {
    result.warp(source, map, kWidth, kHeight);
    benchmark::DoNotOptimize(result.pixels());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpenCvWarpAffineFloat(benchmark::State& state) {
  const std::vector<float> pixels = floatFrame();
  const std::vector<double> map = frameMap();
  OpenCvPeer peer;
  peer.SingleThreaded();
  for (auto _ : state) peer.WarpAffineFloat(pixels.data(), kWidth, kHeight, map.data(), kWidth, kHeight);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_LegacyFloatWarp);
BENCHMARK(BM_OpenCvWarpAffineFloat);

}  // namespace
