// libyuv's full-range conversions on the colour benchmark's frame.
#include <vector>

#include "benchmark/benchmark.h"
#include "color_convert_setup.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"

namespace {

using color_convert::kHeight;
using color_convert::kWidth;

// The chroma planes hold one U and one V per 2 x 2 block, 320 x 240 each for the 640 x 480 frame.
constexpr int kHalfWidth = kWidth / 2;
constexpr int kHalfHeight = kHeight / 2;

// libyuv's ARGB is stored in memory as B, G, R, A bytes, so bytes 2, 1 and 0 take red, green and
// blue, and alpha is set opaque.
std::vector<uint8_t> frame() {
  std::vector<uint8_t> argb(kWidth * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &argb[(y * kWidth + x) * 4];
      color_convert::colour(x, y, p[2], p[1], p[0]);
      p[3] = 255;
    }
  }
  return argb;
}

struct Planes {
  std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
  std::vector<uint8_t> u = std::vector<uint8_t>(kHalfWidth * kHalfHeight);
  std::vector<uint8_t> v = std::vector<uint8_t>(kHalfWidth * kHalfHeight);
};

// The ARGB stride is 4 bytes a pixel, the Y stride is kWidth and both chroma strides are
// kHalfWidth.
void toJ420(const std::vector<uint8_t>& argbA, Planes& planesA) {
  libyuv::ARGBToJ420(argbA.data(), kWidth * 4, planesA.y.data(), kWidth, planesA.u.data(),
                     kHalfWidth, planesA.v.data(), kHalfWidth, kWidth, kHeight);
}

void BM_LibyuvARGBToJ420(benchmark::State& state) {
  const std::vector<uint8_t> argb = frame();
  Planes planes;
  for (auto _ : state) {
    toJ420(argb, planes);
    benchmark::DoNotOptimize(planes.u.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LibyuvJ420ToARGB(benchmark::State& state) {
  std::vector<uint8_t> argb = frame();
  Planes planes;
  // Converted once outside the loop, so only J420ToARGB is timed; each iteration overwrites argb
  // with the frame rebuilt from the planes.
  toJ420(argb, planes);
  for (auto _ : state) {
    libyuv::J420ToARGB(planes.y.data(), kWidth, planes.u.data(), kHalfWidth, planes.v.data(),
                       kHalfWidth, argb.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(argb.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_LibyuvARGBToJ420);
BENCHMARK(BM_LibyuvJ420ToARGB);

}  // namespace
