// PreprocessFrameBuffer against the shortest libyuv road to the same
// pixels, on 640 x 480 camera frames: NV21 in orientation 6 to upright gray,
// and RGBA to RGB, upright and in orientation 6.
#include <cstdint>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "libyuv/convert_from_argb.h"
#include "libyuv/rotate.h"
#include "libyuv/rotate_argb.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "vision/sarvell/utils/frame_buffer_utils.h"

namespace {

using ::tflite::task::vision::CreateFromRawBuffer;
using ::tflite::task::vision::FrameBuffer;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

// Landscape camera size; turned targets swap it to 480 x 640.
constexpr int kWidth = 640, kHeight = 480;

std::vector<uint8_t> Pixels(size_t size) {
  std::vector<uint8_t> pixels(size);
  // Byte i is i * 7 + i / 640, cut to 8 bits; the second term shifts the pattern every 640 bytes,
  // e.g. byte 640 holds 4481 mod 256 = 129.
  for (size_t i = 0; i < size; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 640);
  return pixels;
}

void Preprocess(benchmark::State& state, Format from, Orientation orientation, Format to) {
  // Any orientation other than kTopLeft is treated as a quarter turn, so the target swaps width
  // and height.
  const bool turned = orientation != Orientation::kTopLeft;
  const std::vector<uint8_t> pixels =
      Pixels(*tflite::task::vision::GetBufferByteSize({kWidth, kHeight}, from));
  const std::unique_ptr<FrameBuffer> input =
      *CreateFromRawBuffer(pixels.data(), {kWidth, kHeight}, from, orientation);
  // The target has no planes; it only gives the output size, format and upright orientation that
  // PreprocessFrameBuffer must produce.
  const FrameBuffer target({}, turned ? FrameBuffer::Dimension{kHeight, kWidth}
                                      : FrameBuffer::Dimension{kWidth, kHeight},
                           to, Orientation::kTopLeft, absl::Now());
  // Passed to every call, so the output storage can be kept across iterations.
  std::unique_ptr<uint8_t[]> output;
  for (auto _ : state) {
    auto result = sarvell::PreprocessFrameBuffer(*input, target, absl::nullopt, &output);
    if (!result.ok()) state.SkipWithError("preprocessing failed");
    benchmark::DoNotOptimize(output.get());
  }
}

void BM_PreprocessNv21ToUprightGray(benchmark::State& state) {
  // Orientation 6 is kRightTop; the 640 x 480 NV21 frame becomes a 480 x 640 gray image.
  Preprocess(state, Format::kNV21, Orientation::kRightTop, Format::kGRAY);
}
BENCHMARK(BM_PreprocessNv21ToUprightGray);

void BM_LibyuvNv21ToUprightGray(benchmark::State& state) {
  // The luma plane turned a quarter clockwise.
  const std::vector<uint8_t> pixels = Pixels(kWidth * kHeight * 3 / 2);
  // Only the first 307,200 bytes of the NV21 buffer, the luma plane, are read; the destination
  // stride is 480 because the turned image is 480 pixels wide.
  std::vector<uint8_t> gray(kWidth * kHeight);
  for (auto _ : state) {
    libyuv::RotatePlane(pixels.data(), kWidth, gray.data(), kHeight, kWidth, kHeight,
                        libyuv::kRotate90);
    benchmark::DoNotOptimize(gray.data());
  }
}
BENCHMARK(BM_LibyuvNv21ToUprightGray);

void BM_PreprocessRgbaToRgb(benchmark::State& state) {
  Preprocess(state, Format::kRGBA, Orientation::kTopLeft, Format::kRGB);
}
BENCHMARK(BM_PreprocessRgbaToRgb);

void BM_LibyuvRgbaToRgb(benchmark::State& state) {
  const std::vector<uint8_t> pixels = Pixels(kWidth * kHeight * 4);
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (auto _ : state) {
    // Four bytes per pixel in and three out, strides 2560 and 1920; the fourth byte of each pixel
    // is dropped.
    libyuv::ARGBToRGB24(pixels.data(), kWidth * 4, rgb.data(), kWidth * 3, kWidth, kHeight);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_LibyuvRgbaToRgb);

void BM_PreprocessRgbaToUprightRgb(benchmark::State& state) {
  Preprocess(state, Format::kRGBA, Orientation::kRightTop, Format::kRGB);
}
BENCHMARK(BM_PreprocessRgbaToUprightRgb);

void BM_LibyuvRgbaToUprightRgb(benchmark::State& state) {
  const std::vector<uint8_t> pixels = Pixels(kWidth * kHeight * 4);
  std::vector<uint8_t> turned(kWidth * kHeight * 4);
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (auto _ : state) {
    // Two passes: the quarter turn writes a 480-wide ARGB image (stride 1920), then the conversion
    // reads it as 480 x 640 and writes rows of 1440 bytes.
    libyuv::ARGBRotate(pixels.data(), kWidth * 4, turned.data(), kHeight * 4, kWidth, kHeight,
                       libyuv::kRotate90);
    libyuv::ARGBToRGB24(turned.data(), kHeight * 4, rgb.data(), kHeight * 3, kHeight, kWidth);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_LibyuvRgbaToUprightRgb);

}  // namespace
