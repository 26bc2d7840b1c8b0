// The legacy trackers' Gabor flow following a face on a smooth 640 x 480
// texture that moves by (2.6, -1.8) pixels between two frames, with 20 jet
// points (a 5 x 4 grid 6 pixels apart about the face's centre), beside
// OpenCV's pyramidal Lucas-Kanade tracker (cv::calcOpticalFlowPyrLK) on the
// same 20 points of the image. Each iteration tracks afresh: the flow's
// init on the first frame and its process on the second; OpenCV's call
// builds the pyramids of both frames. The legacy benchmark also reports its
// time over OpenCV's, measured on the same number of iterations, as
// "ratio_to_cv_lk"; both report the largest error of the positions found,
// in pixels, as "error_px".
#include <chrono>
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_flow_peer.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"
#include "vision/zendrik_legacy/vtr/GaborFlow.h"

namespace {

constexpr int32 kWidth = 640;
constexpr int32 kHeight = 480;
constexpr float kDx = 2.6f;
constexpr float kDy = -1.8f;

// Pixel (x, y) shows the texture at (x - dx, y - dy).
eim_ByteImage texture(float dxA, float dyA) {
  eim_ByteImage image(kWidth, kHeight, false);
  for (int32 y = 0; y < kHeight; ++y) {
    for (int32 x = 0; x < kWidth; ++x) {
      const double u = x - dxA, v = y - dyA;
      const double value = 128 + 40 * std::sin(0.31 * u + 0.17 * v) +
                           30 * std::sin(0.23 * u - 0.41 * v + 1) +
                           25 * std::sin(0.13 * u + 0.29 * v + 2) +
                           20 * std::sin(-0.37 * u + 0.07 * v + 3);
      image.pixels()[y * kWidth + x] = static_cast<uint8>(std::lround(value));
    }
  }
  return image;
}

// The eyes (nodes 0 and 1) 20 apart about the image's centre, the mouth
// (node 2) below.
egp_SpatialGraph face(float dxA, float dyA) {
  const float positions[3][2] = {{310, 240}, {330, 240}, {320, 255}};
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 3; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i);
    node.position(ets_Float3DVec(positions[i][0] + dxA, positions[i][1] + dyA, 0));
  }
  return graph;
}

// Kernels of wavelengths 10 to 21 pixels; a work frame 48 wide at the
// face's own size; the 20 points about the frame's centre.
vtr_GaborFlow configuredFlow() {
  vtr_GaborFlow flow;
  flow.gaborParamE.create(3, 6, 0.6, M_SQRT1_2, 2 * M_PI, 1);
  egp_SpatialGraph reference = face(-320, -240);
  flow.refGraphE = static_cast<const ebs_Object&>(reference);
  flow.refDistanceE.init(0, 1, 20);
  flow.workWidthE = 48;
  flow.initClusterE.create(12.0f, 15.0f, 5, 4, 6.0f);
  flow.dispIterationsE = 3;
  flow.simThrE = 0.5f;
  return flow;
}

// The same grid in the image.
std::vector<float> imagePoints() {
  std::vector<float> points;
  for (int32 j = 0; j < 4; ++j) {
    for (int32 i = 0; i < 5; ++i) {
      points.push_back(308.0f + 6.0f * static_cast<float>(i));
      points.push_back(231.0f + 6.0f * static_cast<float>(j));
    }
  }
  return points;
}

float largestError(const std::vector<float>& pointsA, const std::vector<float>& foundA) {
  float error = 0;
  for (size_t i = 0; i + 1 < pointsA.size(); i += 2) {
    error = std::fmax(error, std::fabs(foundA[i] - (pointsA[i] + kDx)));
    error = std::fmax(error, std::fabs(foundA[i + 1] - (pointsA[i + 1] + kDy)));
  }
  return error;
}

double openCvSeconds(const eim_ByteImage& firstA, const eim_ByteImage& secondA, int64_t countA) {
  const std::vector<float> points = imagePoints();
  std::vector<float> found;
  auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < countA; ++i) {
    OpenCvTrackPoints(firstA.pixels(), secondA.pixels(), kWidth, kHeight, points, found);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GaborFlow20Points(benchmark::State& state) {
  vtr_init();
  OpenCvFlowSingleThreaded();
  const eim_ByteImage first = texture(0, 0), second = texture(kDx, kDy);
  const egp_SpatialGraph start = face(0, 0);
  const vtr_GaborFlow flow = configuredFlow();
  egp_SpatialGraph moved;
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    flow.init(first, start);
    benchmark::DoNotOptimize(flow.process(second, moved));
  }
  const double legacy =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double openCv = openCvSeconds(first, second, state.iterations());
  if (openCv > 0) state.counters["ratio_to_cv_lk"] = legacy / openCv;
  std::vector<float> before, after;
  for (int32 i = 0; i < start.numberOfNodes(); ++i) {
    before.push_back(start.node(i)->position().xE);
    before.push_back(start.node(i)->position().yE);
    after.push_back(moved.node(i)->position().xE);
    after.push_back(moved.node(i)->position().yE);
  }
  state.counters["error_px"] = largestError(before, after);
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenCvPyrLK20Points(benchmark::State& state) {
  OpenCvFlowSingleThreaded();
  const eim_ByteImage first = texture(0, 0), second = texture(kDx, kDy);
  const std::vector<float> points = imagePoints();
  std::vector<float> found;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        OpenCvTrackPoints(first.pixels(), second.pixels(), kWidth, kHeight, points, found));
  }
  state.counters["error_px"] = largestError(points, found);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GaborFlow20Points);
BENCHMARK(BM_OpenCvPyrLK20Points);

}  // namespace
