// The per-frame work of the SSD client outside the network, on a 640 x 480
// gray frame with the default options and a roll tolerance of 136 (two
// pyramid levels, four passes each):
// - the image work: the second level's resize to 320 x 240 and the turns by
//   90, 270 and 180 degrees of both levels, with the kit's image buffers
//   (what the client calls) against libyuv's ScalePlane and RotatePlane;
// - decoding all 2004 anchors of a 320 x 320 input (float and uint8 outputs,
//   a few dozen above the threshold) and suppressing the decoded faces.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "image/buffers/gray_buffer.h"
#include "libyuv/rotate.h"
#include "libyuv/scale.h"
#include "vision/human_sensing/face_detector/face_detector_client.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8_t> Frame(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  std::mt19937 random(3);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
  return pixels;
}

void BM_PyramidKit(benchmark::State& state) {
  std::vector<uint8_t> frame = Frame(kWidth, kHeight);
  std::vector<uint8_t> half(kWidth / 2 * kHeight / 2);
  std::vector<uint8_t> turned(frame.size());
  using ombrel_vision::image::GrayBuffer;
  for (auto _ : state) {
    GrayBuffer full(frame.data(), kWidth, kHeight);
    GrayBuffer small(half.data(), kWidth / 2, kHeight / 2);
    full.Resize(&small);
    for (GrayBuffer* level : {&full, &small}) {
      const int w = level->width(), h = level->height();
      GrayBuffer sideways(turned.data(), h, w);
      level->Rotate(90, &sideways);
      level->Rotate(270, &sideways);
      GrayBuffer upside_down(turned.data(), w, h);
      level->Rotate(180, &upside_down);
    }
    benchmark::DoNotOptimize(turned.data());
  }
}
BENCHMARK(BM_PyramidKit);

void BM_PyramidLibyuv(benchmark::State& state) {
  std::vector<uint8_t> frame = Frame(kWidth, kHeight);
  std::vector<uint8_t> half(kWidth / 2 * kHeight / 2);
  std::vector<uint8_t> turned(frame.size());
  for (auto _ : state) {
    libyuv::ScalePlane(frame.data(), kWidth, kWidth, kHeight, half.data(),
                       kWidth / 2, kWidth / 2, kHeight / 2,
                       libyuv::kFilterBilinear);
    const uint8_t* levels[2] = {frame.data(), half.data()};
    for (int l = 0; l < 2; ++l) {
      const int w = kWidth >> l, h = kHeight >> l;
      libyuv::RotatePlane(levels[l], w, turned.data(), h, w, h, libyuv::kRotate90);
      libyuv::RotatePlane(levels[l], w, turned.data(), h, w, h, libyuv::kRotate270);
      libyuv::RotatePlane(levels[l], w, turned.data(), w, w, h, libyuv::kRotate180);
    }
    benchmark::DoNotOptimize(turned.data());
  }
}
BENCHMARK(BM_PyramidLibyuv);

// The client with outputs set by hand for a 320 x 320 input.
class DecodingClient : public human_sensing::FaceDetectorClient {
 public:
  explicit DecodingClient(bool quantized) {
    SetOptions(human_sensing::FaceDetectorClientOptions()).IgnoreError();
    input_width_ = input_height_ = 320;
    input_depth_ = 1;
    is_quantized_ = quantized;
    num_output_layers_ = 4;
    const int grids[4] = {20, 10, 5, 3};
    const int anchors[4] = {3, 6, 6, 6};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> code(-1.0f, 1.0f);
    locations_.resize(4);
    scores_.resize(4);
    locations_q_.resize(4);
    scores_q_.resize(4);
    for (int i = 0; i < 4; ++i) {
      const int count = grids[i] * grids[i] * anchors[i];
      for (int a = 0; a < count; ++a) {
        // Every 50th anchor scores above the threshold, in a cluster of
        // neighbours that suppression thins out.
        scores_[i].push_back(a % 50 == 0 ? 2.0f : -4.0f);
        scores_q_[i].push_back(a % 50 == 0 ? 148 : 88);
        for (int v = 0; v < code_size_; ++v) {
          const float value = code(random);
          locations_[i].push_back(value);
          locations_q_[i].push_back(static_cast<uint8_t>(128 + value * 100));
        }
      }
      output_locations_sizes_.push_back(static_cast<int64_t>(count) * code_size_);
      output_scores_sizes_.push_back(count);
      output_locations_.push_back(locations_[i].data());
      output_scores_.push_back(scores_[i].data());
      output_locations_quantized_.push_back(locations_q_[i].data());
      output_scores_quantized_.push_back(scores_q_[i].data());
      location_scales_.push_back(0.01f);
      location_zero_points_.push_back(128);
      score_scales_.push_back(0.1f);
      score_zero_points_.push_back(128);
    }
  }

  int DecodeAndSuppress() {
    human_sensing::Faces decoded, kept;
    if (!DecodeThresholdedFaces(&decoded, 1.0f, ROTATE_NONE).ok()) return -1;
    human_sensing::PerformNms(options_.iou_threshold(),
                              static_cast<float>(options_.max_detections()),
                              decoded, &kept);
    return kept.face_size();
  }

 private:
  std::vector<std::vector<float>> locations_, scores_;
  std::vector<std::vector<uint8_t>> locations_q_, scores_q_;
};

void BM_DecodeAndNms(benchmark::State& state) {
  DecodingClient client(state.range(0) != 0);
  if (client.DecodeAndSuppress() <= 0) {
    state.SkipWithError("nothing decoded");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(client.DecodeAndSuppress());
}
BENCHMARK(BM_DecodeAndNms)->Arg(0)->Arg(1);

}  // namespace
