// libyuv's bilinear plane scaling to the sizes of the tiled detector's
// resampler.
#include "benchmark/benchmark.h"
#include "libyuv/scale.h"
#include "tiled_scale_setup.h"

namespace {

void BM_LibyuvScalePlaneBilinear(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const std::vector<uint8_t> pixels = tiled_scale::frame();
  // Matches the legacy resampler's output size. For factor 150 the step is 98304, so 640 x 65536 /
  // 98304 = 426 and the height is 320. For factor 50 the sizes are 1280 x 960.
  const int width = tiled_scale::scaledSide(tiled_scale::kWidth, factor);
  const int height = tiled_scale::scaledSide(tiled_scale::kHeight, factor);
  std::vector<uint8_t> scaled(static_cast<size_t>(width) * height);
  for (auto _ : state) {
    // Each stride equals its width, so both planes are packed rows.
    libyuv::ScalePlane(pixels.data(), tiled_scale::kWidth, tiled_scale::kWidth,
                       tiled_scale::kHeight, scaled.data(), width, width, height,
                       libyuv::kFilterBilinear);
    benchmark::DoNotOptimize(scaled.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK(BM_LibyuvScalePlaneBilinear)->Arg(150)->Arg(350)->Arg(50);

}  // namespace
