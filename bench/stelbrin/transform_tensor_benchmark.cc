// "TransformTensorBilinear" cutting a turned, scaled 256 x 256 crop out of a
// 640 x 480 x 3 float tensor (a one-node model run by the interpreter with
// the kit's resolver) against OpenCV's warpAffine of the same float image
// with the same inverse map, bilinear, zero outside, on one thread.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv2/core.hpp"
#include "opencv2/imgproc.hpp"
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"
#include "tflite/interpreter.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kChannels = 3, kSide = 256;

// Crop pixel centres to image positions: a turn by 0.3 radians and a scale
// of 1.25 around the image centre.
std::vector<float> CropMatrix() {
  const float angle = 0.3f, scale = 1.25f;
  const float c = scale * std::cos(angle), s = scale * std::sin(angle);
  const float tx = kWidth / 2.0f - (c * kSide / 2 - s * kSide / 2);
  const float ty = kHeight / 2.0f - (s * kSide / 2 + c * kSide / 2);
  return {c, -s, 0, tx, s, c, 0, ty, 0, 0, 1, 0, 0, 0, 0, 1};
}

std::vector<float> Picture() {
  std::vector<float> pixels(kWidth * kHeight * kChannels);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 7 % 251) / 255.0f;
  return pixels;
}

std::string CropModel() {
  tflite::testing::ModelBuilder b;
  const int image = b.AddTensor(tflite::TensorType::FLOAT32,
                                {1, kHeight, kWidth, kChannels}, "image");
  const int matrix =
      b.AddConstTensor(tflite::TensorType::FLOAT32, {1, 4, 4}, CropMatrix());
  const int crop = b.AddTensor(tflite::TensorType::FLOAT32,
                               {1, kSide, kSide, kChannels}, "crop");
  b.AddOperator(b.AddCustomOperatorCode("TransformTensorBilinear", 2),
                {image, matrix}, {crop});
  b.SetInputs({image});
  b.SetOutputs({crop});
  return b.Build();
}

void BM_TransformTensorBilinear(benchmark::State& state) {
  const research::stelbrin::CpuOpResolver resolver;
  tflite::testing::LoadedModel model(CropModel(), resolver);
  tflite::Interpreter* interpreter = model.interpreter();
  if (interpreter == nullptr || interpreter->AllocateTensors() != kTfLiteOk) {
    state.SkipWithError("the model does not load");
    return;
  }
  const std::vector<float> pixels = Picture();
  std::memcpy(interpreter->input_tensor(0)->data.f, pixels.data(),
              pixels.size() * sizeof(float));
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(interpreter->output_tensor(0)->data.f);
  }
}
BENCHMARK(BM_TransformTensorBilinear);

void BM_OpenCvWarpAffine(benchmark::State& state) {
  // One thread, as the operator computes.
  cv::setNumThreads(1);
  std::vector<float> pixels = Picture();
  const cv::Mat image(kHeight, kWidth, CV_32FC3, pixels.data());
  std::vector<float> output(kSide * kSide * kChannels);
  cv::Mat crop(kSide, kSide, CV_32FC3, output.data());
  // The operator applies the matrix to pixel centres (x + 0.5, y + 0.5) and
  // takes 0.5 off; OpenCV maps pixel positions, so the half pixels go into
  // the translation.
  const std::vector<float> m = CropMatrix();
  const cv::Matx23d inverse(m[0], m[1], m[3] + (m[0] + m[1]) / 2 - 0.5, m[4],
                            m[5], m[7] + (m[4] + m[5]) / 2 - 0.5);
  for (auto _ : state) {
    cv::warpAffine(image, crop, inverse, cv::Size(kSide, kSide),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK(BM_OpenCvWarpAffine);

}  // namespace
