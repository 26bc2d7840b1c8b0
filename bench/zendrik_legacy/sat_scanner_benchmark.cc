// The integral-image scanner's preparation of every scale of a 640 x 480
// image (halving, 16.16 bilinear resampling into the bordered work image,
// sum and square-sum tables) against OpenCV's bilinear cv::resize to the
// same work sizes followed by cv::integral (int32 sums, double squares).
// The ratio legacy / OpenCV is the quotient of the two times per iteration.
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

eim_ByteImage image() {
  eim_ByteImage result(kWidth, kHeight, false);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    result.pixels()[i] = static_cast<uint8>((i * 2654435761u) >> 24);
  }
  return result;
}

// The default scanner (24 x 24 windows, scales 1 to 6 by 1.1).
void BM_LegacySatScannerAllScales(benchmark::State& state) {
  vpf_init();
  eim_ByteImage source = image();
  vpf_SatScanner scanner;
  int64 scales = 0;
  for (auto _ : state) {
    scanner.assign(source, ets_IntRect(0, 0, 0, 0));
    do {
      ++scales;
      benchmark::DoNotOptimize(scanner.workImage().pixels());
    } while (scanner.nextScale());
  }
  state.counters["scales/iter"] =
      benchmark::Counter(static_cast<double>(scales) / static_cast<double>(state.iterations()));
}

void BM_OpenCvResizeIntegralAllScales(benchmark::State& state) {
  vpf_init();
  eim_ByteImage source = image();
  vpf_SatScanner scanner;
  std::vector<std::pair<int, int>> sizes;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  do {
    sizes.emplace_back(scanner.workWidth(), scanner.workHeight());
  } while (scanner.nextScale());
  OpenCvPeer peer;
  for (auto _ : state) {
    for (const auto& size : sizes) {
      peer.ResizeIntegral(source.pixels(), kWidth, kHeight, size.first, size.second);
    }
  }
  state.counters["scales/iter"] = benchmark::Counter(static_cast<double>(sizes.size()));
}

BENCHMARK(BM_LegacySatScannerAllScales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeIntegralAllScales)->Unit(benchmark::kMillisecond);

}  // namespace
