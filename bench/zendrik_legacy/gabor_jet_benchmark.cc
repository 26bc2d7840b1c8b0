// A 40-filter Gabor jet (5 levels, 8 directions) at 50 points of a
// 128 x 128 face: the feature-vector module's fixed-point response against
// OpenCV's getGaborKernel kernels applied at the same points (kernels built
// once, outside the timing; OpenCV on one thread).
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/vfv/Gabor.h"

namespace {

constexpr int kSide = 128;
constexpr float kSigma = 2.0f;
constexpr float kPrecision = 100.0f;

std::vector<uint8_t> faceImage() {
  std::vector<uint8_t> pixels(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      pixels[y * kSide + x] = static_cast<uint8_t>((x * 3 + y * y / 16 + (x * y) / 64) & 0xFF);
    }
  }
  return pixels;
}

// 5 levels from 1.2 by factors of 1/sqrt 2, 8 directions over pi.
std::vector<float> waves() {
  std::vector<float> result;
  float k = 1.2f;
  for (int l = 0; l < 5; ++l, k /= std::sqrt(2.0f)) {
    for (int d = 0; d < 8; ++d) {
      const float angle = static_cast<float>(d * M_PI / 8);
      result.push_back(k * std::sin(angle));
      result.push_back(k * std::cos(angle));
    }
  }
  return result;
}

// 50 points on a 10 x 5 grid in the middle of the face.
std::vector<float> points() {
  std::vector<float> result;
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 10; ++i) {
      result.push_back(37.3f + 6.0f * i);
      result.push_back(46.6f + 8.0f * j);
    }
  }
  return result;
}

void BM_LegacyGaborJets(benchmark::State& state) {
  const std::vector<uint8_t> pixels = faceImage();
  eim_ByteImage image;
  image.size(kSide, kSide);
  for (int i = 0; i < kSide * kSide; ++i) image.pixels()[i] = pixels[i];
  const std::vector<float> w = waves(), p = points();
  vfv_Gabor gabor;
  gabor.init();
  const float lnP = std::log(kPrecision);
  for (auto _ : state) {
    double sum = 0;
    for (size_t i = 0; i < p.size(); i += 2) {
      for (size_t k = 0; k < w.size(); k += 2) {
        const ebs_Complex r = gabor.response(image, ets_Float2DVec(p[i], p[i + 1]),
                                              ets_Float2DVec(w[k], w[k + 1]), kSigma, lnP);
        sum += std::hypot(r.reE, r.imE);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 50 * 40);
}

void BM_OpenCvGaborKernels(benchmark::State& state) {
  const std::vector<uint8_t> pixels = faceImage();
  const std::vector<float> w = waves(), p = points();
  OpenCvPeer peer;
  peer.SingleThreaded();
  peer.GaborKernels(w.data(), 40, kSigma, kPrecision);
  for (auto _ : state) {
    benchmark::DoNotOptimize(peer.GaborJets(pixels.data(), kSide, kSide, p.data(), 50));
  }
  state.SetItemsProcessed(state.iterations() * 50 * 40);
}

BENCHMARK(BM_LegacyGaborJets);
BENCHMARK(BM_OpenCvGaborKernels);

}  // namespace
