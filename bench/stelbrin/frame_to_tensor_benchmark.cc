// A 640 x 480 RGB frame, a turned 300 x 300 rectangle in it, a 192 x 192
// float tensor: the kit's converter against the same steps in OpenCV (split
// into planes, warpAffine, convertTo, merge).
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv2/core.hpp"
#include "opencv2/imgproc.hpp"
#include "research/stelbrin/api/frame_to_tensor_converter.h"
#include "tflite/c/common.h"

namespace {

namespace api = research::stelbrin::api;

// The frame is 640 x 480 with three bytes per pixel, and the output tensor is 192 x 192 with three
// floats per position.
constexpr int kWidth = 640, kHeight = 480, kSide = 192;
// Maps bytes onto [-1, 1]: 0 becomes -1 and 255 becomes 2 * 255 / 255 - 1 = 1.
constexpr float kScale = 2.0f / 255, kOffset = -1.0f;
// A 300 x 300 rectangle centred at (330, 230) and turned by 0.35 radians, with the angle fed to
// cos and sin below.
const api::utils::RotatedRect kRect{330, 230, 300, 300, 0.35f};

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> pixels(kWidth * kHeight * 3);
  // A fixed pattern with values below 251, so they fit a byte, and both benchmarks read the same
  // pixels.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  return pixels;
}

void BM_Converter(benchmark::State& state) {
  const std::vector<uint8_t> pixels = Frame();
  // 3 * kWidth is the row stride in bytes for tightly packed RGB rows.
  const api::CpuRGBFrame frame{pixels.data(), kHeight, kWidth, 3 * kWidth, 0, std::nullopt};
  std::vector<float> output(kSide * kSide * 3);
  // The tensor is shaped 1 x 192 x 192 x 3 and wraps output, which is 192 * 192 * 3 * 4 = 442368
  // bytes.
  TfLiteIntArray* dims = TfLiteIntArrayCreate(4);
  dims->data[0] = 1, dims->data[1] = kSide, dims->data[2] = kSide, dims->data[3] = 3;
  TfLiteTensor tensor{};
  tensor.type = kTfLiteFloat32;
  tensor.dims = dims;
  tensor.data.f = output.data();
  tensor.bytes = output.size() * sizeof(float);
  std::unique_ptr<api::utils::FrameToTensorConverter> converter =
      api::utils::MakeFrameToTensorConverter();
  for (auto _ : state) {
    if (!converter->ExtractRotatedRectToTensor(frame, kScale, kOffset, kRect,
                                               api::BorderMode::kReplicate, &tensor)) {
      state.SkipWithError("conversion failed");
    }
    benchmark::DoNotOptimize(output.data());
  }
  // The tensor does not own dims, so it is freed here, after the loop.
  TfLiteIntArrayFree(dims);
}
BENCHMARK(BM_Converter);

void BM_OpenCv(benchmark::State& state) {
  std::vector<uint8_t> pixels = Frame();
  const cv::Mat frame(kHeight, kWidth, CV_8UC3, pixels.data());
  std::vector<float> output(kSide * kSide * 3);
  cv::Mat tensor(kSide, kSide, CV_32FC3, output.data());
  // Output position (u, v) shows the frame position centre + R(theta) ((u -
  // 96) / s, (v - 96) / s): the inverse map that warpAffine takes with
  // WARP_INVERSE_MAP.
  const double s = kSide / 300.0, c = std::cos(kRect.rotation), n = std::sin(kRect.rotation);
  // The translation keeps the output centre (96, 96) on the rectangle centre: row one gives 96 (c
  // - n) / s + tx = center_x, so tx = center_x - (c - n) * 96 / s, where s = 0.64.
  const cv::Matx23d inverse(c / s, -n / s, kRect.center_x - (c - n) * kSide / 2 / s,
                            n / s, c / s, kRect.center_y - (n + c) * kSide / 2 / s);
  // Declared outside the loop, so split, warpAffine and convertTo allocate only on the first
  // iteration.
  std::vector<cv::Mat> planes(3), warped(3), floats(3);
  for (auto _ : state) {
    cv::split(frame, planes);
    for (int i = 0; i < 3; ++i) {
      cv::warpAffine(planes[i], warped[i], inverse, cv::Size(kSide, kSide),
                     cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
      warped[i].convertTo(floats[i], CV_32F, kScale, kOffset);
    }
    // tensor already has the merged size and type and wraps output, so merge writes straight into
    // output.
    cv::merge(floats, tensor);
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK(BM_OpenCv);

}  // namespace
