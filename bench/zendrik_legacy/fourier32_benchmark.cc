// The operator module's 32 x 32 fixed-point Fourier feature (window, 16-bit
// 2-D FFT, band selection) beside OpenCV's cv::dft of the same patch as a
// complex float image. The legacy benchmark also reports its time per patch
// over OpenCV's, measured on the same number of patches, as "ratio_to_cv_dft".
#include <chrono>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"

namespace {

eim_ByteImage patch() {
  eim_ByteImage image(32, 32, false);
  for (int i = 0; i < 1024; ++i)
    image.pixels()[i] = static_cast<uint8>((i * 37 + (i >> 5) * 11) & 0xFF);
  return image;
}

std::vector<float> complexPatch(const eim_ByteImage& imageA) {
  std::vector<float> values(2 * 1024, 0.0f);
  for (int i = 0; i < 1024; ++i) values[2 * i] = imageA.pixels()[i];
  return values;
}

double openCvSeconds(const std::vector<float>& valuesA, int64_t countA) {
  OpenCvPeer peer;
  peer.SingleThreaded();
  auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < countA; ++i) peer.Dft(valuesA.data(), 32);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Fourier32ImgVecMap(benchmark::State& state) {
  const eim_ByteImage image = patch();
  vop_Fourier32ImgVecMap map(0.0f, 3.1415927f, true);
  ets_FloatVec feature;
  map.map(image, feature);  // builds the tables
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    map.map(image, feature);
    benchmark::DoNotOptimize(feature.arrPtr());
  }
  double legacy = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double openCv = openCvSeconds(complexPatch(image), state.iterations());
  if (openCv > 0) state.counters["ratio_to_cv_dft"] = legacy / openCv;
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenCvDft32(benchmark::State& state) {
  const std::vector<float> values = complexPatch(patch());
  OpenCvPeer peer;
  peer.SingleThreaded();
  for (auto _ : state) peer.Dft(values.data(), 32);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Fourier32ImgVecMap);
BENCHMARK(BM_OpenCvDft32);

}  // namespace
