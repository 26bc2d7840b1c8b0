// The staged detector's gray image resampling on a 640 x 480 frame against
// libyuv (ScalePlane, bilinear) and OpenCV (resize and warpAffine, bilinear,
// replicated borders) producing images of the same size. The arithmetic
// differs (ByteImage halves exactly before large reductions and rounds in
// 16.16 fixed point), so only the times compare.
//
// OpenCV may run on several threads; set OPENCV_FOR_THREADS_NUM=1 to compare
// single threads.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "libyuv/scale.h"
#include "opencv2/core.hpp"
#include "opencv2/imgproc.hpp"
#include "vision/human_sensing/tsn/byte_image.h"

namespace {

using human_sensing::tsn::AffineTransform2D;
using human_sensing::tsn::ByteImage;
using human_sensing::tsn::ResizableByteImage;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

const ResizableByteImage& Frame() {
  static const ResizableByteImage* frame = [] {
    std::mt19937 rng(1);
    std::vector<uint8_t> pixels(kWidth * kHeight);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
    return new ResizableByteImage(kWidth, kHeight, pixels.data());
  }();
  return *frame;
}

// Scale factors (shrink by): enlarging, one pyramid step, more than 1.75
// (one exact halving first) and 3.5 (two halvings).
void Scales(benchmark::internal::Benchmark* b) {
  for (const int per_mille : {707, 1414, 2000, 2828, 3500}) b->Arg(per_mille);
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

float ScaleOf(const benchmark::State& state) { return state.range(0) / 1000.0f; }

void BM_ByteImageScale(benchmark::State& state) {
  ResizableByteImage out, scratch;
  for (auto _ : state) {
    ByteImage::Scale(Frame(), ScaleOf(state), &out, &scratch);
    benchmark::DoNotOptimize(out.Data());
  }
  state.counters["out_width"] = out.Width();
}
BENCHMARK(BM_ByteImageScale)->Apply(Scales);

void BM_LibyuvScalePlane(benchmark::State& state) {
  ResizableByteImage sized;
  ByteImage::Scale(Frame(), ScaleOf(state), &sized, nullptr);
  std::vector<uint8_t> out(sized.Width() * sized.Height());
  for (auto _ : state) {
    libyuv::ScalePlane(Frame().Data(), kWidth, kWidth, kHeight, out.data(), sized.Width(),
                       sized.Width(), sized.Height(), libyuv::kFilterBilinear);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LibyuvScalePlane)->Apply(Scales);

void BM_OpenCvResize(benchmark::State& state) {
  ResizableByteImage sized;
  ByteImage::Scale(Frame(), ScaleOf(state), &sized, nullptr);
  const cv::Mat src(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(Frame().Data()));
  cv::Mat out(sized.Height(), sized.Width(), CV_8UC1);
  for (auto _ : state) {
    cv::resize(src, out, out.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvResize)->Apply(Scales);

// Warps: a 15 degree turn about the centre at full size (arg 1000), and the
// same turn shrinking to half size (arg 500) or a quarter (arg 250), which
// halves the source first.
void Warps(benchmark::internal::Benchmark* b) {
  for (const int per_mille : {1000, 500, 250}) b->Arg(per_mille);
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

struct WarpCase {
  AffineTransform2D transform;
  int width, height;
};

WarpCase MakeWarp(const benchmark::State& state) {
  const float zoom = state.range(0) / 1000.0f;
  const float angle = 15.0f * 3.14159265f / 180.0f;
  WarpCase w;
  w.width = static_cast<int>(kWidth * zoom);
  w.height = static_cast<int>(kHeight * zoom);
  w.transform.a = zoom * std::cos(angle);
  w.transform.b = -zoom * std::sin(angle);
  w.transform.c = zoom * std::sin(angle);
  w.transform.d = zoom * std::cos(angle);
  // The source centre maps to the output centre.
  w.transform.tx = w.width / 2.0f - (w.transform.a * kWidth / 2 + w.transform.b * kHeight / 2);
  w.transform.ty = w.height / 2.0f - (w.transform.c * kWidth / 2 + w.transform.d * kHeight / 2);
  return w;
}

void BM_ByteImageWarp(benchmark::State& state) {
  const WarpCase w = MakeWarp(state);
  ResizableByteImage out, scratch;
  for (auto _ : state) {
    ByteImage::Warp(Frame(), w.transform, w.width, w.height, &out, &scratch);
    benchmark::DoNotOptimize(out.Data());
  }
}
BENCHMARK(BM_ByteImageWarp)->Apply(Warps);

void BM_OpenCvWarpAffine(benchmark::State& state) {
  const WarpCase w = MakeWarp(state);
  const cv::Mat src(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(Frame().Data()));
  const cv::Mat m = (cv::Mat_<double>(2, 3) << w.transform.a, w.transform.b, w.transform.tx,
                     w.transform.c, w.transform.d, w.transform.ty);
  cv::Mat out(w.height, w.width, CV_8UC1);
  for (auto _ : state) {
    cv::warpAffine(src, out, m, out.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvWarpAffine)->Apply(Warps);

}  // namespace
