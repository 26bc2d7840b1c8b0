// The tiled detector's fixed-point bilinear resampler on a 640 x 480 gray
// frame against libyuv's bilinear ScalePlane to the same destination size
// (in tiled_scale_libyuv.cc, as libyuv's integer type names clash with the
// legacy ones). Factors 1.5 and 3.5 (the largest the detector's pyramid
// asks for) shrink; 0.5 enlarges.
#include <algorithm>

#include "benchmark/benchmark.h"
#include "tiled_scale_setup.h"
#include "vision/zendrik_legacy/vlf/TiledDetector.h"

namespace {

void BM_LegacyTiledScale(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const std::vector<uint8_t> pixels = tiled_scale::frame();
  eim_ByteImage source(tiled_scale::kWidth, tiled_scale::kHeight, false);
  std::copy(pixels.begin(), pixels.end(), source.pixels());
  eim_ByteImage scaled;
  for (auto _ : state) {
    vlf_TiledDetector::scale(source, factor / 100.0, scaled);
    benchmark::DoNotOptimize(scaled.pixels());
  }
  state.SetItemsProcessed(state.iterations() * scaled.size());
}

BENCHMARK(BM_LegacyTiledScale)->Arg(150)->Arg(350)->Arg(50);

}  // namespace
