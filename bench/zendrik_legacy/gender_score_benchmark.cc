// One face rated by each gender feature: the Gabor feature (warp to the
// 128 x 128 work image, 16 jets of 64 kernels, the byte patch), the
// log-loss feature (jets at 8 points) and the rectangle feature (one
// scanner window, whole image and cut sub-image), each scoring with a pixel
// feature. The face is 100 pixels wide in a 320 x 240 picture.
#include <cstdint>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vgc/ClassRegistry.h"
#include "vision/zendrik_legacy/vgc/GaborGenderFeature.h"
#include "vision/zendrik_legacy/vgc/RectGenderFeature.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

namespace {

eim_ByteImage picture() {
  eim_ByteImage image;
  image.size(320, 240);
  uint8_t* pixels = image.pixels();
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      pixels[y * 320 + x] = static_cast<uint8_t>((x * 3 + y * y / 16 + (x * y) / 64) & 0xFF);
    }
  }
  return image;
}

// Eyes and mouth of a face 100 pixels wide at (110, 70).
egp_SpatialGraph face() {
  return egp_testGraph({{0, 135, 100, 0}, {1, 185, 100, 0}, {2, 160, 150, 0}});
}

vpf_PixelFeature pixelFeature(int32 sideA) {
  vpf_PixelFeature feature;
  feature.init(sideA, sideA);
  for (int32 i = 0; i < sideA * sideA; ++i) feature.set(i, 100.0f, (i % 3) - 1.0f);
  return feature;
}

void BM_GaborGenderFeature(benchmark::State& stateA) {
  vgc_init();
  vgc_GaborGenderFeature feature;
  feature.featureArrE.add() = pixelFeature(32);
  feature.refGraphE = egp_testGraph({{0, 8, 10, 0}, {1, 24, 10, 0}, {2, 16, 26, 0}});
  const eim_ByteImage image = picture();
  const egp_SpatialGraph graph = face();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.calculateGenderScore(image, graph));
}
BENCHMARK(BM_GaborGenderFeature);

void BM_LogLossGaborFeature(benchmark::State& stateA) {
  vgc_init();
  vgc_LogLossGaborFeature feature;
  for (int32 i = 0; i < 8; ++i) feature.gaborLocationsE.add(ets_Float2DVec(30.0f + 9 * i, 64));
  feature.featureDimensionE = 8 * 64;
  feature.featureIndicesE.size(64, false);
  feature.featureWeightsE.size(64, false);
  for (int32 i = 0; i < 64; ++i) {
    feature.featureIndicesE[i] = ets_Int2DVec(i * 7, i % 2 == 0 ? -1 : i * 5);
    feature.featureWeightsE[i] = 0.01f * (i - 32);
  }
  feature.refGraphE = egp_testGraph({{0, 40, 40, 0}, {1, 88, 40, 0}, {2, 64, 88, 0}});
  const eim_ByteImage image = picture();
  const egp_SpatialGraph graph = face();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.calculateGenderScore(image, graph));
}
BENCHMARK(BM_LogLossGaborFeature);

void BM_RectGenderFeature(benchmark::State& stateA) {
  vgc_init();
  vgc_RectGenderFeature feature;
  feature.featureArrE.add() = pixelFeature(28);
  feature.refGraphE = egp_testGraph({{0, 7, 9, 0}, {1, 21, 9, 0}, {2, 14, 23, 0}});
  feature.useSubimageE = stateA.range(0) != 0;
  const eim_ByteImage image = picture();
  const egp_SpatialGraph graph = face();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.calculateGenderScore(image, graph));
}
BENCHMARK(BM_RectGenderFeature)->Arg(0)->Arg(1);

}  // namespace
