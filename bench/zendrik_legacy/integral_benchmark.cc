// The gray cascade module's integral tables (sum and square sum, uint32 with
// wrap-around) against OpenCV's cv::integral with a sum and a square sum
// (int32 sums, double square sums) on a 640 x 480 image.
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/vlf/Patch.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8> image() {
  std::vector<uint8> pixels(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = static_cast<uint8>((i * 2654435761u) >> 24);
  return pixels;
}

void BM_LegacyIntegralTables(benchmark::State& state) {
  std::vector<uint8> pixels = image();
  std::vector<uint32> sums((kWidth + 1) * (kHeight + 1));
  std::vector<uint32> squares(sums.size());
  for (auto _ : state) {
    vlf_createIntegralPatch(pixels.data(), kWidth, kWidth, kHeight, sums.data(), squares.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::DoNotOptimize(squares.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpenCvIntegral(benchmark::State& state) {
  std::vector<uint8> pixels = image();
  OpenCvPeer peer;
  for (auto _ : state) peer.Integral(pixels.data(), kWidth, kHeight);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_LegacyIntegralTables);
BENCHMARK(BM_OpenCvIntegral);

}  // namespace
