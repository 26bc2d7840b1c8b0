// libyuv's bilinear plane scaling of the work image benchmark's section, one
// call per plane.
#include <vector>

#include "benchmark/benchmark.h"
#include "image3c_setup.h"
#include "libyuv/scale.h"

namespace {

// Builds three tightly packed 640 x 480 planes from the same colour pattern the legacy benchmark
// uses, then scales each to 426 x 320 with bilinear filtering. Each plane's stride equals its
// width because its rows sit back to back.
void BM_LibyuvScalePlaneBilinear3(benchmark::State& state) {
  const int size = image3c::kWidth * image3c::kHeight;
  std::vector<uint8_t> planes[3];
  for (std::vector<uint8_t>& plane : planes) plane.resize(size);
  for (int y = 0; y < image3c::kHeight; ++y) {
    for (int x = 0; x < image3c::kWidth; ++x) {
      int i = y * image3c::kWidth + x;
      // This is the same call the legacy picture() makes: luminance goes into plane 0 and the two
      // chrominance values into planes 1 and 2, so both benchmarks scale identical data.
      color_convert::colour(x, y, planes[0][i], planes[1][i], planes[2][i]);
    }
  }
  const int scaledSize = image3c::kScaledWidth * image3c::kScaledHeight;
  std::vector<uint8_t> scaled[3];
  for (std::vector<uint8_t>& plane : scaled) plane.resize(scaledSize);
  for (auto _ : state) {
    for (int p = 0; p < 3; ++p) {
      libyuv::ScalePlane(planes[p].data(), image3c::kWidth, image3c::kWidth, image3c::kHeight,
                         scaled[p].data(), image3c::kScaledWidth, image3c::kScaledWidth,
                         image3c::kScaledHeight, libyuv::kFilterBilinear);
    }
    benchmark::DoNotOptimize(scaled[2].data());
  }
  // Counts one item per work pixel, not per plane, as the legacy benchmark does, so the
  // items-per-second figures compare directly.
  state.SetItemsProcessed(state.iterations() * scaledSize);
}

BENCHMARK(BM_LibyuvScalePlaneBilinear3);

}  // namespace
