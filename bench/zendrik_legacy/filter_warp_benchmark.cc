// The legacy fixed-point patch warp against OpenCV's warpAffine: a 400 x 400
// face region of a 640 x 480 gray frame, turned by 0.1 radians about its
// centre, cut into 64 x 64 and 128 x 128 patches by bilinear interpolation
// with edge replication. The legacy warp runs with pre-halving (threshold
// 1: the region is first averaged 2x2 while it still shrinks) and without
// it (threshold 0).
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "warp_frame.h"
#include "vision/zendrik_legacy/eim/Warp.h"

namespace {

constexpr int kWidth = kWarpFrameWidth;
constexpr int kHeight = kWarpFrameHeight;

// Frame to patch, row-major 2 x 3: patch = (a b; c d) frame + t.
std::vector<double> patchMap(int sideA) {
  const double region = 400.0, left = 120.0, top = 40.0, angle = 0.1;
  const double s = sideA / region;
  const double a = s * std::cos(angle), b = -s * std::sin(angle);
  const double c = s * std::sin(angle), d = s * std::cos(angle);
  const double cx = left + region / 2, cy = top + region / 2;
  return {a, b, sideA / 2.0 - (a * cx + b * cy), c, d, sideA / 2.0 - (c * cx + d * cy)};
}

void BM_LegacyFilterWarp(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const float threshold = static_cast<float>(state.range(1));
  const std::vector<uint8_t> pixels = warpFrame();
  eim_ByteImage source(kWidth, kHeight, false);
  std::copy(pixels.begin(), pixels.end(), source.pixels());
  const std::vector<double> m = patchMap(side);
  const ets_Float2DAlt map(
      ets_Float2DVec(static_cast<float>(m[2]), static_cast<float>(m[5])),
      ets_Float2DMat(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[3]),
                     static_cast<float>(m[4])));
  eim_ByteImage patch;
  ebs_ByteArr buffer;
  for (auto _ : state) {
    eim_filterWarp(patch, source, map, side, side, buffer, threshold, true, true);
    benchmark::DoNotOptimize(patch.pixels());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_OpenCvWarpAffine(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<uint8_t> pixels = warpFrame();
  const std::vector<double> map = patchMap(side);
  OpenCvPeer peer;
  for (auto _ : state) peer.WarpAffine(pixels.data(), kWidth, kHeight, map.data(), side, side);
  state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK(BM_LegacyFilterWarp)
    ->ArgNames({"side", "threshold"})
    ->Args({64, 1})
    ->Args({64, 0})
    ->Args({128, 1})
    ->Args({128, 0});
BENCHMARK(BM_OpenCvWarpAffine)->ArgName("side")->Arg(64)->Arg(128);

}  // namespace
