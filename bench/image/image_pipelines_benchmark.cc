// Resize, rotation, flip and colour conversion of camera-sized frames
// (640 x 480 and 1920 x 1080): the kit's image buffers and pipelines against
// libyuv and OpenCV doing the same operation, or the nearest one each has.
// The arithmetic of the three differs in places (libyuv's YUV conversions use
// video range, libyuv and OpenCV average the chroma of each 2 x 2 block where
// the kit samples one pixel), so only the times compare.
//
// Benchmarks are named <operation>_<Kit|Libyuv|OpenCV>/<width>/<height>.
// Rotations turn counter-clockwise; resizes go to half size and to 0.7 of the
// size. NV21 peers from OpenCV work on the Y plane and on the chroma as
// two-channel pixels; libyuv's NV21 rotation writes planar chroma.
//
// The kit's gray resize and RGB-to-gray conversion, and OpenCV, run on several
// threads, as many as the process may use (pin it with taskset); set
// HL_NUM_THREADS=1 and OPENCV_FOR_THREADS_NUM=1 to compare single threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "image/buffers/gray_buffer.h"
#include "image/buffers/rgb_buffer.h"
#include "image/buffers/yuv_buffer.h"
#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"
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

// ---- Frames -------------------------------------------------------------------

// A packed frame of w x h pixels with `channels` interleaved channels, or
// NV21 (a Y plane, then rows of V, U pairs) when `channels` is 0; filled with
// noise.
struct Frame {
  Frame(int width, int height, int channels) : w(width), h(height), channels(channels) {
    std::mt19937 rng(1);
    bytes.resize(static_cast<size_t>(channels ? int64_t{w} * h * channels
                                              : int64_t{w} * h + int64_t{cw()} * 2 * ch()));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  }
  int cw() const { return (w + 1) / 2; }
  int ch() const { return (h + 1) / 2; }
  int stride() const { return channels ? w * channels : w; }
  uint8_t* data() { return bytes.data(); }
  uint8_t* chroma() { return bytes.data() + int64_t{w} * h; }
  // OpenCV views: the image, or the Y plane and the chroma pairs.
  cv::Mat Mat() { return cv::Mat(h, w, CV_8UC(channels ? channels : 1), data()); }
  cv::Mat Chroma() { return cv::Mat(ch(), cw(), CV_8UC2, chroma()); }
  // The kit's views.
  GrayBuffer Gray() { return GrayBuffer(data(), w, h); }
  RgbBuffer Rgb() { return RgbBuffer(data(), w, h, channels == 4); }
  YuvBuffer Yuv() { return YuvBuffer(data(), w, h, YuvBuffer::kNV21); }

  int w, h, channels;
  std::vector<uint8_t> bytes;
};

// The timed call of one benchmark, made from the frame size; it owns what it
// works on.
using Call = std::function<void()>;
using Setup = std::function<Call(int w, int h)>;

template <typename State, typename F>
Call Keep(std::shared_ptr<State> state, F f) {
  return [state, f]() { f(*state); };
}

struct Pair {
  Pair(int w, int h, int channels, int dw, int dh, int dst_channels)
      : src(w, h, channels), dst(dw, dh, dst_channels) {}
  Frame src, dst;
};

// A source frame and a destination frame of the given size and channels.
template <typename F>
Setup Into(int channels, int dst_channels, std::function<std::pair<int, int>(int, int)> size,
           F f) {
  return [=](int w, int h) {
    auto [dw, dh] = size(w, h);
    return Keep(std::make_shared<Pair>(w, h, channels, dw, dh, dst_channels), f);
  };
}

std::pair<int, int> Same(int w, int h) { return {w, h}; }
std::pair<int, int> Turned(int w, int h) { return {h, w}; }
std::pair<int, int> Half(int w, int h) { return {w / 2, h / 2}; }
std::pair<int, int> SeventyPercent(int w, int h) { return {w * 7 / 10, h * 7 / 10}; }

void Add(const std::string& operation, const std::string& who, Setup setup) {
  benchmark::RegisterBenchmark((operation + "_" + who).c_str(),
                               [setup](benchmark::State& state) {
                                 Call call = setup(static_cast<int>(state.range(0)),
                                                   static_cast<int>(state.range(1)));
                                 for (auto _ : state) call();
                                 state.SetItemsProcessed(state.iterations() * state.range(0) *
                                                         state.range(1));
                               })
      ->Args({640, 480})
      ->Args({1920, 1080})
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

// ---- Formats ------------------------------------------------------------------

struct Format {
  const char* name;
  int channels;  // 0: NV21
};
constexpr Format kGray{"Gray", 1}, kRgb{"Rgb", 3}, kRgba{"Rgba", 4}, kNv21{"Nv21", 0};

// The kit's operation on a format's buffers.
template <typename Op>
void KitOn(const Format& f, const std::string& operation,
           std::function<std::pair<int, int>(int, int)> size, Op op) {
  int n = f.channels;
  Add(operation, "Kit", Into(n, n, size, [n, op](Pair& p) {
        if (n == 0) {
          YuvBuffer src = p.src.Yuv(), dst = p.dst.Yuv();
          benchmark::DoNotOptimize(op(src, &dst));
        } else if (n == 1) {
          GrayBuffer src = p.src.Gray(), dst = p.dst.Gray();
          benchmark::DoNotOptimize(op(src, &dst));
        } else {
          RgbBuffer src = p.src.Rgb(), dst = p.dst.Rgb();
          benchmark::DoNotOptimize(op(src, &dst));
        }
      }));
}

// An OpenCV operation on a format: on the image, or for NV21 on the Y plane
// and on the chroma pairs.
void OpenCvOn(const Format& f, const std::string& operation,
              std::function<std::pair<int, int>(int, int)> size,
              std::function<void(const cv::Mat&, cv::Mat&)> op) {
  int n = f.channels;
  Add(operation, "OpenCV", Into(n, n, size, [n, op](Pair& p) {
        cv::Mat dst = p.dst.Mat();
        op(p.src.Mat(), dst);
        if (n == 0) {
          cv::Mat dst_chroma = p.dst.Chroma();
          op(p.src.Chroma(), dst_chroma);
        }
      }));
}

// Counter-clockwise quarter turns in the three libraries' terms.
struct Turn {
  int degrees;
  libyuv::RotationMode libyuv;  // libyuv turns clockwise
  int opencv;
};
const Turn kTurns[] = {{90, libyuv::kRotate270, cv::ROTATE_90_COUNTERCLOCKWISE},
                       {180, libyuv::kRotate180, cv::ROTATE_180},
                       {270, libyuv::kRotate90, cv::ROTATE_90_CLOCKWISE}};

// ---- Flips, rotations, resizes ----------------------------------------------------

void Geometry(const Format& f) {
  const std::string name = f.name;
  const int n = f.channels;

  // Flips.
  KitOn(f, name + "FlipH", Same, [](auto& src, auto* dst) { return src.FlipHorizontally(dst); });
  KitOn(f, name + "FlipV", Same, [](auto& src, auto* dst) { return src.FlipVertically(dst); });
  OpenCvOn(f, name + "FlipH", Same, [](const cv::Mat& s, cv::Mat& d) { cv::flip(s, d, 1); });
  OpenCvOn(f, name + "FlipV", Same, [](const cv::Mat& s, cv::Mat& d) { cv::flip(s, d, 0); });
  Add(name + "FlipH", "Libyuv", Into(n, n, Same, [n](Pair& p) {
        Frame &s = p.src, &d = p.dst;
        switch (n) {
          case 0:
            libyuv::NV12Mirror(s.data(), s.w, s.chroma(), 2 * s.cw(), d.data(), d.w, d.chroma(),
                               2 * d.cw(), s.w, s.h);
            break;
          case 1:
            libyuv::I400Mirror(s.data(), s.w, d.data(), d.w, s.w, s.h);
            break;
          case 3:
            libyuv::RGB24Mirror(s.data(), s.stride(), d.data(), d.stride(), s.w, s.h);
            break;
          default:
            libyuv::ARGBMirror(s.data(), s.stride(), d.data(), d.stride(), s.w, s.h);
        }
      }));
  // A negative height copies bottom-up.
  Add(name + "FlipV", "Libyuv", Into(n, n, Same, [n](Pair& p) {
        Frame &s = p.src, &d = p.dst;
        if (n == 0) {
          libyuv::NV21Copy(s.data(), s.w, s.chroma(), 2 * s.cw(), d.data(), d.w, d.chroma(),
                           2 * d.cw(), s.w, -s.h);
        } else {
          libyuv::CopyPlane(s.data(), s.stride(), d.data(), d.stride(), s.stride(), -s.h);
        }
      }));

  // Rotations.
  for (const Turn& t : kTurns) {
    const std::string op = name + "Rotate" + std::to_string(t.degrees);
    auto size = t.degrees == 180 ? Same : Turned;
    const int degrees = t.degrees;
    KitOn(f, op, size, [degrees](auto& src, auto* dst) { return src.Rotate(degrees, dst); });
    const int opencv = t.opencv;
    OpenCvOn(f, op, size, [opencv](const cv::Mat& s, cv::Mat& d) { cv::rotate(s, d, opencv); });
    if (n == 3) continue;  // libyuv has no rotation of 3-byte pixels
    const libyuv::RotationMode mode = t.libyuv;
    Add(op, "Libyuv", Into(n, n, size, [n, mode](Pair& p) {
          Frame &s = p.src, &d = p.dst;
          if (n == 0) {
            uint8_t* u = d.chroma();
            libyuv::NV12ToI420Rotate(s.data(), s.w, s.chroma(), 2 * s.cw(), d.data(), d.w, u,
                                     d.cw(), u + d.cw() * d.ch(), d.cw(), s.w, s.h, mode);
          } else if (n == 1) {
            libyuv::RotatePlane(s.data(), s.w, d.data(), d.w, s.w, s.h, mode);
          } else {
            libyuv::ARGBRotate(s.data(), s.stride(), d.data(), d.stride(), s.w, s.h, mode);
          }
        }));
  }

  // Resizes.
  for (auto [label, size] :
       {std::pair{"ResizeHalf", Half}, std::pair{"Resize70", SeventyPercent}}) {
    const std::string op = name + label;
    KitOn(f, op, size, [](auto& src, auto* dst) { return src.Resize(dst); });
    OpenCvOn(f, op, size, [](const cv::Mat& s, cv::Mat& d) {
      cv::resize(s, d, d.size(), 0, 0, cv::INTER_LINEAR);
    });
    Add(op, "Libyuv", Into(n, n, size, [n](Pair& p) {
          Frame &s = p.src, &d = p.dst;
          constexpr auto kBilinear = libyuv::kFilterBilinear;
          switch (n) {
            case 0:
              libyuv::NV12Scale(s.data(), s.w, s.chroma(), 2 * s.cw(), s.w, s.h, d.data(), d.w,
                                d.chroma(), 2 * d.cw(), d.w, d.h, kBilinear);
              break;
            case 1:
              libyuv::ScalePlane(s.data(), s.w, s.w, s.h, d.data(), d.w, d.w, d.h, kBilinear);
              break;
            case 3:
              libyuv::RGBScale(s.data(), s.stride(), s.w, s.h, d.data(), d.stride(), d.w, d.h,
                               kBilinear);
              break;
            default:
              libyuv::ARGBScale(s.data(), s.stride(), s.w, s.h, d.data(), d.stride(), d.w, d.h,
                                kBilinear);
          }
        }));
  }
}

// ---- Colour conversions --------------------------------------------------------------

void Conversions() {
  // RGB and RGBA to gray (full-range luma).
  for (int n : {3, 4}) {
    const std::string op = n == 3 ? "RgbToGray" : "RgbaToGray";
    Add(op, "Kit", Into(n, 1, Same, [](Pair& p) {
          GrayBuffer dst = p.dst.Gray();
          benchmark::DoNotOptimize(p.src.Rgb().Convert(&dst));
        }));
    Add(op, "Libyuv", Into(n, 1, Same, [n](Pair& p) {
          Frame &s = p.src, &d = p.dst;
          if (n == 3) {
            libyuv::RAWToJ400(s.data(), s.stride(), d.data(), d.w, s.w, s.h);
          } else {
            libyuv::ABGRToJ400(s.data(), s.stride(), d.data(), d.w, s.w, s.h);
          }
        }));
    Add(op, "OpenCV", Into(n, 1, Same, [n](Pair& p) {
          cv::Mat dst = p.dst.Mat();
          cv::cvtColor(p.src.Mat(), dst, n == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
        }));
  }

  // RGB and RGBA to NV21 (libyuv and OpenCV average each block's chroma).
  for (int n : {3, 4}) {
    const std::string op = n == 3 ? "RgbToNv21" : "RgbaToNv21";
    Add(op, "Kit", Into(n, 0, Same, [](Pair& p) {
          YuvBuffer dst = p.dst.Yuv();
          benchmark::DoNotOptimize(p.src.Rgb().Convert(&dst));
        }));
    Add(op, "Libyuv", Into(n, 0, Same, [n](Pair& p) {
          Frame &s = p.src, &d = p.dst;
          if (n == 3) {
            libyuv::RAWToJNV21(s.data(), s.stride(), d.data(), d.w, d.chroma(), 2 * d.cw(), s.w,
                               s.h);
          } else {
            uint8_t* u = d.chroma();
            libyuv::ABGRToJ420(s.data(), s.stride(), d.data(), d.w, u, d.cw(),
                               u + d.cw() * d.ch(), d.cw(), s.w, s.h);
          }
        }));
    Add(op, "OpenCV", Into(n, 0, Same, [n](Pair& p) {
          cv::Mat dst(p.dst.h * 3 / 2, p.dst.w, CV_8UC1, p.dst.data());
          cv::cvtColor(p.src.Mat(), dst, n == 3 ? cv::COLOR_RGB2YUV_YV12 : cv::COLOR_RGBA2YUV_YV12);
        }));
  }

  // Between RGB and RGBA (libyuv's RGB24/ARGB pair moves the same bytes).
  for (auto [from, to] : {std::pair{3, 4}, std::pair{4, 3}}) {
    const std::string op = from == 3 ? "RgbToRgba" : "RgbaToRgb";
    Add(op, "Kit", Into(from, to, Same, [](Pair& p) {
          RgbBuffer dst = p.dst.Rgb();
          benchmark::DoNotOptimize(p.src.Rgb().Convert(&dst));
        }));
    Add(op, "Libyuv", Into(from, to, Same, [from](Pair& p) {
          Frame &s = p.src, &d = p.dst;
          if (from == 3) {
            libyuv::RGB24ToARGB(s.data(), s.stride(), d.data(), d.stride(), s.w, s.h);
          } else {
            libyuv::ARGBToRGB24(s.data(), s.stride(), d.data(), d.stride(), s.w, s.h);
          }
        }));
    Add(op, "OpenCV", Into(from, to, Same, [from](Pair& p) {
          cv::Mat dst = p.dst.Mat();
          cv::cvtColor(p.src.Mat(), dst, from == 3 ? cv::COLOR_RGB2RGBA : cv::COLOR_RGBA2RGB);
        }));
  }

  // NV21 to RGB and RGBA, at full size and (the kit only) at half size.
  for (int n : {3, 4}) {
    const std::string op = n == 3 ? "Nv21ToRgb" : "Nv21ToRgba";
    Add(op, "Kit", Into(0, n, Same, [](Pair& p) {
          RgbBuffer dst = p.dst.Rgb();
          benchmark::DoNotOptimize(p.src.Yuv().Convert(false, &dst));
        }));
    Add(op, "Libyuv", Into(0, n, Same, [n](Pair& p) {
          Frame &s = p.src, &d = p.dst;
          if (n == 3) {
            libyuv::NV21ToRAW(s.data(), s.w, s.chroma(), 2 * s.cw(), d.data(), d.stride(), s.w,
                              s.h);
          } else {
            libyuv::NV21ToABGR(s.data(), s.w, s.chroma(), 2 * s.cw(), d.data(), d.stride(), s.w,
                               s.h);
          }
        }));
    Add(op, "OpenCV", Into(0, n, Same, [n](Pair& p) {
          cv::Mat src(p.src.h * 3 / 2, p.src.w, CV_8UC1, p.src.data());
          cv::Mat dst = p.dst.Mat();
          cv::cvtColor(src, dst, n == 3 ? cv::COLOR_YUV2RGB_NV21 : cv::COLOR_YUV2RGBA_NV21);
        }));
  }
  Add("Nv21ToRgbHalf", "Kit", Into(0, 3, [](int w, int h) {
        return std::pair{(w + 1) / 2, (h + 1) / 2};
      }, [](Pair& p) {
        RgbBuffer dst = p.dst.Rgb();
        benchmark::DoNotOptimize(p.src.Yuv().Convert(true, &dst));
      }));
}

const int registered = [] {
  for (const Format& f : {kGray, kRgb, kRgba, kNv21}) Geometry(f);
  Conversions();
  return 0;
}();

}  // namespace
