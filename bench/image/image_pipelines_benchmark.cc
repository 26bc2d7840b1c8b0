// Resize, rotation, flip and colour conversion of camera-sized frames
// (640 x 480 and 1920 x 1080): the kit's image buffers and pipelines against
// libyuv and OpenCV doing the nearest equivalent work. The arithmetic of the
// three differs in places (libyuv's YUV conversions use video range), so only
// the times compare. Resizes halve the frame (libyuv and OpenCV have shortcuts
// for that factor), and the gray one also goes to 0.7 of the size.
//
// The kit's gray resize and RGB-to-gray conversion, and OpenCV, run on
// several threads; set HL_NUM_THREADS=1 and OPENCV_FOR_THREADS_NUM=1 to
// compare single threads.

#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "image/buffers/gray_buffer.h"
#include "image/buffers/rgb_buffer.h"
#include "image/buffers/yuv_buffer.h"
#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/planar_functions.h"
#include "libyuv/rotate.h"
#include "libyuv/rotate_argb.h"
#include "libyuv/scale.h"
#include "libyuv/scale_argb.h"
#include "libyuv/scale_rgb.h"
#include "opencv2/core.hpp"
#include "opencv2/imgproc.hpp"

namespace {

using ombrel_vision::image::GrayBuffer;
using ombrel_vision::image::RgbBuffer;
using ombrel_vision::image::YuvBuffer;

void Frames(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

std::vector<uint8_t> Noise(int64_t size) {
  std::mt19937 rng(1);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// A frame of the benchmark's size with `channels` interleaved channels, or
// NV21 when `channels` is 0.
struct Frame {
  explicit Frame(const benchmark::State& state, int channels)
      : w(static_cast<int>(state.range(0))),
        h(static_cast<int>(state.range(1))),
        bytes(Noise(channels ? int64_t{w} * h * channels
                             : int64_t{w} * h + 2 * int64_t{(w + 1) / 2} * ((h + 1) / 2))) {}
  int w, h;
  std::vector<uint8_t> bytes;
  uint8_t* data() { return bytes.data(); }
  uint8_t* chroma() { return bytes.data() + int64_t{w} * h; }
};

void Count(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// ---- Resize to half size ----------------------------------------------------

void GrayResize_Kit(benchmark::State& state) {
  Frame f(state, 1);
  GrayBuffer src(f.data(), f.w, f.h), dst(f.w / 2, f.h / 2);
  for (auto _ : state) benchmark::DoNotOptimize(src.Resize(&dst));
  Count(state);
}
void GrayResize_Libyuv(benchmark::State& state) {
  Frame f(state, 1);
  std::vector<uint8_t> dst(f.w / 2 * (f.h / 2));
  for (auto _ : state) {
    libyuv::ScalePlane(f.data(), f.w, f.w, f.h, dst.data(), f.w / 2, f.w / 2, f.h / 2,
                       libyuv::kFilterBilinear);
  }
  Count(state);
}
void GrayResize_OpenCV(benchmark::State& state) {
  Frame f(state, 1);
  cv::Mat src(f.h, f.w, CV_8UC1, f.data()), dst(f.h / 2, f.w / 2, CV_8UC1);
  for (auto _ : state) cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
  Count(state);
}

// To 0.7 of the size, where no factor-2 shortcut applies.
void GrayResizeTo70_Kit(benchmark::State& state) {
  Frame f(state, 1);
  GrayBuffer src(f.data(), f.w, f.h), dst(f.w * 7 / 10, f.h * 7 / 10);
  for (auto _ : state) benchmark::DoNotOptimize(src.Resize(&dst));
  Count(state);
}
void GrayResizeTo70_Libyuv(benchmark::State& state) {
  Frame f(state, 1);
  int dw = f.w * 7 / 10, dh = f.h * 7 / 10;
  std::vector<uint8_t> dst(dw * dh);
  for (auto _ : state) {
    libyuv::ScalePlane(f.data(), f.w, f.w, f.h, dst.data(), dw, dw, dh, libyuv::kFilterBilinear);
  }
  Count(state);
}
void GrayResizeTo70_OpenCV(benchmark::State& state) {
  Frame f(state, 1);
  cv::Mat src(f.h, f.w, CV_8UC1, f.data()), dst(f.h * 7 / 10, f.w * 7 / 10, CV_8UC1);
  for (auto _ : state) cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
  Count(state);
}

void RgbResize_Kit(benchmark::State& state) {
  Frame f(state, 3);
  RgbBuffer src(f.data(), f.w, f.h, false), dst(f.w / 2, f.h / 2, false);
  for (auto _ : state) benchmark::DoNotOptimize(src.Resize(&dst));
  Count(state);
}
void RgbResize_Libyuv(benchmark::State& state) {
  Frame f(state, 3);
  std::vector<uint8_t> dst(f.w / 2 * (f.h / 2) * 3);
  for (auto _ : state) {
    libyuv::RGBScale(f.data(), f.w * 3, f.w, f.h, dst.data(), f.w / 2 * 3, f.w / 2, f.h / 2,
                     libyuv::kFilterBilinear);
  }
  Count(state);
}
void RgbResize_OpenCV(benchmark::State& state) {
  Frame f(state, 3);
  cv::Mat src(f.h, f.w, CV_8UC3, f.data()), dst(f.h / 2, f.w / 2, CV_8UC3);
  for (auto _ : state) cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
  Count(state);
}

void RgbaResize_Kit(benchmark::State& state) {
  Frame f(state, 4);
  RgbBuffer src(f.data(), f.w, f.h, true), dst(f.w / 2, f.h / 2, true);
  for (auto _ : state) benchmark::DoNotOptimize(src.Resize(&dst));
  Count(state);
}
void RgbaResize_Libyuv(benchmark::State& state) {
  Frame f(state, 4);
  std::vector<uint8_t> dst(f.w / 2 * (f.h / 2) * 4);
  for (auto _ : state) {
    libyuv::ARGBScale(f.data(), f.w * 4, f.w, f.h, dst.data(), f.w / 2 * 4, f.w / 2, f.h / 2,
                      libyuv::kFilterBilinear);
  }
  Count(state);
}
void RgbaResize_OpenCV(benchmark::State& state) {
  Frame f(state, 4);
  cv::Mat src(f.h, f.w, CV_8UC4, f.data()), dst(f.h / 2, f.w / 2, CV_8UC4);
  for (auto _ : state) cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
  Count(state);
}

void Nv21Resize_Kit(benchmark::State& state) {
  Frame f(state, 0);
  YuvBuffer src(f.data(), f.w, f.h, YuvBuffer::kNV21), dst(f.w / 2, f.h / 2, YuvBuffer::kNV21);
  for (auto _ : state) benchmark::DoNotOptimize(src.Resize(&dst));
  Count(state);
}
void Nv21Resize_Libyuv(benchmark::State& state) {
  Frame f(state, 0);
  int dw = f.w / 2, dh = f.h / 2;
  std::vector<uint8_t> dst(dw * dh + 2 * ((dw + 1) / 2) * ((dh + 1) / 2));
  for (auto _ : state) {
    libyuv::NV12Scale(f.data(), f.w, f.chroma(), 2 * ((f.w + 1) / 2), f.w, f.h, dst.data(), dw,
                      dst.data() + dw * dh, 2 * ((dw + 1) / 2), dw, dh, libyuv::kFilterBilinear);
  }
  Count(state);
}

// ---- Rotation by a quarter turn ---------------------------------------------

void GrayRotate_Kit(benchmark::State& state) {
  Frame f(state, 1);
  GrayBuffer src(f.data(), f.w, f.h), dst(f.h, f.w);
  for (auto _ : state) benchmark::DoNotOptimize(src.Rotate(90, &dst));
  Count(state);
}
void GrayRotate_Libyuv(benchmark::State& state) {
  Frame f(state, 1);
  std::vector<uint8_t> dst(f.bytes.size());
  for (auto _ : state) {
    libyuv::RotatePlane(f.data(), f.w, dst.data(), f.h, f.w, f.h, libyuv::kRotate90);
  }
  Count(state);
}
void GrayRotate_OpenCV(benchmark::State& state) {
  Frame f(state, 1);
  cv::Mat src(f.h, f.w, CV_8UC1, f.data()), dst(f.w, f.h, CV_8UC1);
  for (auto _ : state) cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
  Count(state);
}

void RgbRotate_Kit(benchmark::State& state) {
  Frame f(state, 3);
  RgbBuffer src(f.data(), f.w, f.h, false), dst(f.h, f.w, false);
  for (auto _ : state) benchmark::DoNotOptimize(src.Rotate(90, &dst));
  Count(state);
}
void RgbRotate_OpenCV(benchmark::State& state) {
  Frame f(state, 3);
  cv::Mat src(f.h, f.w, CV_8UC3, f.data()), dst(f.w, f.h, CV_8UC3);
  for (auto _ : state) cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
  Count(state);
}

void RgbaRotate_Kit(benchmark::State& state) {
  Frame f(state, 4);
  RgbBuffer src(f.data(), f.w, f.h, true), dst(f.h, f.w, true);
  for (auto _ : state) benchmark::DoNotOptimize(src.Rotate(90, &dst));
  Count(state);
}
void RgbaRotate_Libyuv(benchmark::State& state) {
  Frame f(state, 4);
  std::vector<uint8_t> dst(f.bytes.size());
  for (auto _ : state) {
    libyuv::ARGBRotate(f.data(), f.w * 4, dst.data(), f.h * 4, f.w, f.h, libyuv::kRotate90);
  }
  Count(state);
}
void RgbaRotate_OpenCV(benchmark::State& state) {
  Frame f(state, 4);
  cv::Mat src(f.h, f.w, CV_8UC4, f.data()), dst(f.w, f.h, CV_8UC4);
  for (auto _ : state) cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
  Count(state);
}

void Nv21Rotate_Kit(benchmark::State& state) {
  Frame f(state, 0);
  YuvBuffer src(f.data(), f.w, f.h, YuvBuffer::kNV21), dst(f.h, f.w, YuvBuffer::kNV21);
  for (auto _ : state) benchmark::DoNotOptimize(src.Rotate(90, &dst));
  Count(state);
}
// libyuv writes planar I420 here; there is no NV21-to-NV21 rotation.
void Nv21Rotate_Libyuv(benchmark::State& state) {
  Frame f(state, 0);
  int cw = (f.h + 1) / 2, ch = (f.w + 1) / 2;
  std::vector<uint8_t> dst(f.bytes.size());
  uint8_t* u = dst.data() + f.w * f.h;
  for (auto _ : state) {
    libyuv::NV12ToI420Rotate(f.data(), f.w, f.chroma(), 2 * ((f.w + 1) / 2), dst.data(), f.h, u,
                             cw, u + cw * ch, cw, f.w, f.h, libyuv::kRotate90);
  }
  Count(state);
}

// ---- Horizontal flip ----------------------------------------------------------

void GrayFlip_Kit(benchmark::State& state) {
  Frame f(state, 1);
  GrayBuffer src(f.data(), f.w, f.h), dst(f.w, f.h);
  for (auto _ : state) benchmark::DoNotOptimize(src.FlipHorizontally(&dst));
  Count(state);
}
void GrayFlip_Libyuv(benchmark::State& state) {
  Frame f(state, 1);
  std::vector<uint8_t> dst(f.bytes.size());
  for (auto _ : state) libyuv::I400Mirror(f.data(), f.w, dst.data(), f.w, f.w, f.h);
  Count(state);
}
void GrayFlip_OpenCV(benchmark::State& state) {
  Frame f(state, 1);
  cv::Mat src(f.h, f.w, CV_8UC1, f.data()), dst(f.h, f.w, CV_8UC1);
  for (auto _ : state) cv::flip(src, dst, 1);
  Count(state);
}

// ---- Colour conversion -------------------------------------------------------------

void RgbToGray_Kit(benchmark::State& state) {
  Frame f(state, 3);
  RgbBuffer src(f.data(), f.w, f.h, false);
  GrayBuffer dst(f.w, f.h);
  for (auto _ : state) benchmark::DoNotOptimize(src.Convert(&dst));
  Count(state);
}
void RgbToGray_Libyuv(benchmark::State& state) {
  Frame f(state, 3);
  std::vector<uint8_t> dst(f.w * f.h);
  for (auto _ : state) libyuv::RAWToJ400(f.data(), f.w * 3, dst.data(), f.w, f.w, f.h);
  Count(state);
}
void RgbToGray_OpenCV(benchmark::State& state) {
  Frame f(state, 3);
  cv::Mat src(f.h, f.w, CV_8UC3, f.data()), dst(f.h, f.w, CV_8UC1);
  for (auto _ : state) cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY);
  Count(state);
}

void RgbToNv21_Kit(benchmark::State& state) {
  Frame f(state, 3);
  RgbBuffer src(f.data(), f.w, f.h, false);
  YuvBuffer dst(f.w, f.h, YuvBuffer::kNV21);
  for (auto _ : state) benchmark::DoNotOptimize(src.Convert(&dst));
  Count(state);
}
// libyuv and OpenCV write planar 4:2:0 (and average each 2 x 2 block).
void RgbToNv21_Libyuv(benchmark::State& state) {
  Frame f(state, 3);
  int cw = (f.w + 1) / 2, ch = (f.h + 1) / 2;
  std::vector<uint8_t> dst(f.w * f.h + 2 * cw * ch);
  uint8_t* u = dst.data() + f.w * f.h;
  for (auto _ : state) {
    libyuv::RAWToJ420(f.data(), f.w * 3, dst.data(), f.w, u, cw, u + cw * ch, cw, f.w, f.h);
  }
  Count(state);
}
void RgbToNv21_OpenCV(benchmark::State& state) {
  Frame f(state, 3);
  cv::Mat src(f.h, f.w, CV_8UC3, f.data()), dst(f.h * 3 / 2, f.w, CV_8UC1);
  for (auto _ : state) cv::cvtColor(src, dst, cv::COLOR_RGB2YUV_YV12);
  Count(state);
}

void Nv21ToRgb_Kit(benchmark::State& state) {
  Frame f(state, 0);
  YuvBuffer src(f.data(), f.w, f.h, YuvBuffer::kNV21);
  RgbBuffer dst(f.w, f.h, false);
  for (auto _ : state) benchmark::DoNotOptimize(src.Convert(false, &dst));
  Count(state);
}
void Nv21ToRgb_Libyuv(benchmark::State& state) {
  Frame f(state, 0);
  std::vector<uint8_t> dst(f.w * f.h * 3);
  for (auto _ : state) {
    libyuv::NV21ToRAW(f.data(), f.w, f.chroma(), 2 * ((f.w + 1) / 2), dst.data(), f.w * 3, f.w,
                      f.h);
  }
  Count(state);
}
void Nv21ToRgb_OpenCV(benchmark::State& state) {
  Frame f(state, 0);
  cv::Mat src(f.h * 3 / 2, f.w, CV_8UC1, f.data()), dst(f.h, f.w, CV_8UC3);
  for (auto _ : state) cv::cvtColor(src, dst, cv::COLOR_YUV2RGB_NV21);
  Count(state);
}

void Nv21ToRgba_Kit(benchmark::State& state) {
  Frame f(state, 0);
  YuvBuffer src(f.data(), f.w, f.h, YuvBuffer::kNV21);
  RgbBuffer dst(f.w, f.h, true);
  for (auto _ : state) benchmark::DoNotOptimize(src.Convert(false, &dst));
  Count(state);
}
void Nv21ToRgba_Libyuv(benchmark::State& state) {
  Frame f(state, 0);
  std::vector<uint8_t> dst(f.w * f.h * 4);
  for (auto _ : state) {
    libyuv::NV21ToABGR(f.data(), f.w, f.chroma(), 2 * ((f.w + 1) / 2), dst.data(), f.w * 4, f.w,
                       f.h);
  }
  Count(state);
}
void Nv21ToRgba_OpenCV(benchmark::State& state) {
  Frame f(state, 0);
  cv::Mat src(f.h * 3 / 2, f.w, CV_8UC1, f.data()), dst(f.h, f.w, CV_8UC4);
  for (auto _ : state) cv::cvtColor(src, dst, cv::COLOR_YUV2RGBA_NV21);
  Count(state);
}

void Nv21ToRgbHalf_Kit(benchmark::State& state) {
  Frame f(state, 0);
  YuvBuffer src(f.data(), f.w, f.h, YuvBuffer::kNV21);
  RgbBuffer dst((f.w + 1) / 2, (f.h + 1) / 2, false);
  for (auto _ : state) benchmark::DoNotOptimize(src.Convert(true, &dst));
  Count(state);
}

void RgbToRgba_Kit(benchmark::State& state) {
  Frame f(state, 3);
  RgbBuffer src(f.data(), f.w, f.h, false), dst(f.w, f.h, true);
  for (auto _ : state) benchmark::DoNotOptimize(src.Convert(&dst));
  Count(state);
}
void RgbToRgba_OpenCV(benchmark::State& state) {
  Frame f(state, 3);
  cv::Mat src(f.h, f.w, CV_8UC3, f.data()), dst(f.h, f.w, CV_8UC4);
  for (auto _ : state) cv::cvtColor(src, dst, cv::COLOR_RGB2RGBA);
  Count(state);
}

BENCHMARK(GrayResize_Kit)->Apply(Frames);
BENCHMARK(GrayResize_Libyuv)->Apply(Frames);
BENCHMARK(GrayResize_OpenCV)->Apply(Frames);
BENCHMARK(GrayResizeTo70_Kit)->Apply(Frames);
BENCHMARK(GrayResizeTo70_Libyuv)->Apply(Frames);
BENCHMARK(GrayResizeTo70_OpenCV)->Apply(Frames);
BENCHMARK(RgbResize_Kit)->Apply(Frames);
BENCHMARK(RgbResize_Libyuv)->Apply(Frames);
BENCHMARK(RgbResize_OpenCV)->Apply(Frames);
BENCHMARK(RgbaResize_Kit)->Apply(Frames);
BENCHMARK(RgbaResize_Libyuv)->Apply(Frames);
BENCHMARK(RgbaResize_OpenCV)->Apply(Frames);
BENCHMARK(Nv21Resize_Kit)->Apply(Frames);
BENCHMARK(Nv21Resize_Libyuv)->Apply(Frames);
BENCHMARK(GrayRotate_Kit)->Apply(Frames);
BENCHMARK(GrayRotate_Libyuv)->Apply(Frames);
BENCHMARK(GrayRotate_OpenCV)->Apply(Frames);
BENCHMARK(RgbRotate_Kit)->Apply(Frames);
BENCHMARK(RgbRotate_OpenCV)->Apply(Frames);
BENCHMARK(RgbaRotate_Kit)->Apply(Frames);
BENCHMARK(RgbaRotate_Libyuv)->Apply(Frames);
BENCHMARK(RgbaRotate_OpenCV)->Apply(Frames);
BENCHMARK(Nv21Rotate_Kit)->Apply(Frames);
BENCHMARK(Nv21Rotate_Libyuv)->Apply(Frames);
BENCHMARK(GrayFlip_Kit)->Apply(Frames);
BENCHMARK(GrayFlip_Libyuv)->Apply(Frames);
BENCHMARK(GrayFlip_OpenCV)->Apply(Frames);
BENCHMARK(RgbToGray_Kit)->Apply(Frames);
BENCHMARK(RgbToGray_Libyuv)->Apply(Frames);
BENCHMARK(RgbToGray_OpenCV)->Apply(Frames);
BENCHMARK(RgbToNv21_Kit)->Apply(Frames);
BENCHMARK(RgbToNv21_Libyuv)->Apply(Frames);
BENCHMARK(RgbToNv21_OpenCV)->Apply(Frames);
BENCHMARK(Nv21ToRgb_Kit)->Apply(Frames);
BENCHMARK(Nv21ToRgb_Libyuv)->Apply(Frames);
BENCHMARK(Nv21ToRgb_OpenCV)->Apply(Frames);
BENCHMARK(Nv21ToRgba_Kit)->Apply(Frames);
BENCHMARK(Nv21ToRgba_Libyuv)->Apply(Frames);
BENCHMARK(Nv21ToRgba_OpenCV)->Apply(Frames);
BENCHMARK(Nv21ToRgbHalf_Kit)->Apply(Frames);
BENCHMARK(RgbToRgba_Kit)->Apply(Frames);
BENCHMARK(RgbToRgba_OpenCV)->Apply(Frames);

}  // namespace
