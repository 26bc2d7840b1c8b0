// The tracker's two numeric kernels against library peers.
//
// Jets: the default bank (24 kernels, wave numbers 2, 1 and 0.5 in 8
// directions) at six points of a 64 x 64 patch, against OpenCV building the
// same kernels with getGaborKernel (real and imaginary parts, prepared once
// like the kit's bank) and filtering one output pixel per point with
// filter2D on a 1 x 1 region of the patch (or, second variant, filtering the
// whole patch once per kernel and reading the points). The kit's time includes the tiled
// pyramid of the patch, which it builds once per frame.
//
// 3-D fit: a similarity fitted to six point pairs, against Eigen's umeyama.
//
// OpenCV may run on several threads; set OPENCV_FOR_THREADS_NUM=1 to compare
// single threads.

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Eigen/Geometry"
#include "benchmark/benchmark.h"
#include "opencv2/core.hpp"
#include "opencv2/imgproc.hpp"
#include "vision/human_sensing/tsn/gabor_features.h"
#include "vision/human_sensing/tsn/transformation_util.h"

namespace {

using human_sensing::tsn::ComputePointTransform3D;
using human_sensing::tsn::DupImagePyramid;
using human_sensing::tsn::GaborFeatureExtractor;
using human_sensing::tsn::GaborFeatureExtractorProto;
using human_sensing::tsn::GaborScratch;
using human_sensing::tsn::PolarComplexNumber;
using human_sensing::tsn::ResizableByteImage;
using human_sensing::tsn::Vector2D;
using human_sensing::tsn::Vector3D;

constexpr int kPatch = 64;
constexpr double kPi = 3.14159265358979323846;
const std::vector<Vector2D<float>> kPoints = {{22, 27}, {42, 27}, {32, 38},
                                              {32, 48}, {20, 42}, {44, 42}};

std::vector<uint8_t> PatchPixels() {
  std::mt19937 rng(3);
  std::vector<uint8_t> pixels(kPatch * kPatch);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
  return pixels;
}

void BM_KitGaborJets(benchmark::State& state) {
  GaborFeatureExtractor extractor;
  if (!extractor.Initialize(GaborFeatureExtractorProto(), kPatch).ok()) {
    state.SkipWithError("bank");
    return;
  }
  const std::vector<uint8_t> pixels = PatchPixels();
  ResizableByteImage patch;
  DupImagePyramid pyramid;
  GaborScratch scratch;
  std::vector<PolarComplexNumber> jets(kPoints.size() * extractor.kernel_count());
  for (auto _ : state) {
    patch.Init(kPatch, kPatch, pixels.data(), kPatch);
    extractor.CreateDupImagePyramid(&patch, &pyramid);
    extractor.ExtractGaborJets(pyramid, kPoints, jets.data(), &scratch);
    benchmark::DoNotOptimize(jets.data());
  }
}
BENCHMARK(BM_KitGaborJets)->Unit(benchmark::kMicrosecond);

// Kernels of the kit's wave vectors and envelopes (sigma 4 wavelengths over
// 2 pi), sides as the kit's at full resolution, at most 63.
struct OpenCvBank {
  OpenCvBank() {
    for (int level = 0; level < 3; ++level) {
      const double k = 2.0 / (1 << level);
      const int side = std::min(static_cast<int>(10 * 0.77 * std::sqrt(32.0) / k) + 1, 63) | 1;
      for (int d = 0; d < 8; ++d) {
        const double theta = d * kPi / 8;
        real.push_back(cv::getGaborKernel(cv::Size(side, side), 4 / k, theta, 2 * kPi / k, 1, 0,
                                          CV_32F));
        imaginary.push_back(cv::getGaborKernel(cv::Size(side, side), 4 / k, theta, 2 * kPi / k,
                                               1, kPi / 2, CV_32F));
      }
    }
  }
  std::vector<cv::Mat> real, imaginary;
};

// The bank, the patch and the output of the OpenCV variants.
struct OpenCvJets {
  OpenCvJets()
      : pixels(PatchPixels()),
        patch(kPatch, kPatch, CV_8U, pixels.data()),
        jets(kPoints.size() * bank.real.size()) {}
  const OpenCvBank bank;
  std::vector<uint8_t> pixels;
  const cv::Mat patch;
  std::vector<PolarComplexNumber> jets;
};

// One output pixel per point and kernel.
void BM_OpenCvGaborFilter2D(benchmark::State& state) {
  OpenCvJets data;
  const OpenCvBank& bank = data.bank;
  std::vector<PolarComplexNumber>& jets = data.jets;
  cv::Mat out_re, out_im;
  for (auto _ : state) {
    cv::Mat float_patch;
    data.patch.convertTo(float_patch, CV_32F, 1, -128);
    for (size_t p = 0; p < kPoints.size(); ++p) {
      const cv::Mat point = float_patch(
          cv::Rect(static_cast<int>(kPoints[p].x), static_cast<int>(kPoints[p].y), 1, 1));
      for (size_t k = 0; k < bank.real.size(); ++k) {
        cv::filter2D(point, out_re, CV_32F, bank.real[k], cv::Point(-1, -1), 0,
                     cv::BORDER_REFLECT);
        cv::filter2D(point, out_im, CV_32F, bank.imaginary[k], cv::Point(-1, -1), 0,
                     cv::BORDER_REFLECT);
        jets[p * bank.real.size() + k].FromCartesian(out_re.at<float>(0, 0),
                                                     out_im.at<float>(0, 0));
      }
    }
    benchmark::DoNotOptimize(jets.data());
  }
}
BENCHMARK(BM_OpenCvGaborFilter2D)->Unit(benchmark::kMicrosecond);

// The whole patch filtered once per kernel, then read at the points.
void BM_OpenCvGaborFilter2DWholePatch(benchmark::State& state) {
  OpenCvJets data;
  const OpenCvBank& bank = data.bank;
  std::vector<PolarComplexNumber>& jets = data.jets;
  cv::Mat out_re, out_im;
  for (auto _ : state) {
    cv::Mat float_patch;
    data.patch.convertTo(float_patch, CV_32F, 1, -128);
    for (size_t k = 0; k < bank.real.size(); ++k) {
      cv::filter2D(float_patch, out_re, CV_32F, bank.real[k], cv::Point(-1, -1), 0,
                   cv::BORDER_WRAP);
      cv::filter2D(float_patch, out_im, CV_32F, bank.imaginary[k], cv::Point(-1, -1), 0,
                   cv::BORDER_WRAP);
      for (size_t p = 0; p < kPoints.size(); ++p) {
        const int x = static_cast<int>(kPoints[p].x), y = static_cast<int>(kPoints[p].y);
        jets[p * bank.real.size() + k].FromCartesian(out_re.at<float>(y, x),
                                                     out_im.at<float>(y, x));
      }
    }
    benchmark::DoNotOptimize(jets.data());
  }
}
BENCHMARK(BM_OpenCvGaborFilter2DWholePatch)->Unit(benchmark::kMicrosecond);

// Six face points and their image under a rotation, scale and shift.
struct PointPairs {
  PointPairs() {
    const float face[6][3] = {{-1, -0.97f, -0.2f}, {1, -0.97f, -0.2f}, {0, 0.18f, -1.26f},
                              {0, 1.21f, -0.58f},  {-2.23f, 0.09f, 2.23f}, {2.23f, 0.09f, 2.23f}};
    const Eigen::Matrix3f r =
        (Eigen::AngleAxisf(0.3f, Eigen::Vector3f(0.2f, 1, 0.1f).normalized())).toRotationMatrix();
    for (int i = 0; i < 6; ++i) {
      const Eigen::Vector3f p(face[i][0], face[i][1], face[i][2]);
      const Eigen::Vector3f q = 17.5f * (r * p) + Eigen::Vector3f(140, 92, 3);
      from.push_back({p.x(), p.y(), p.z()});
      to.push_back({q.x(), q.y(), q.z()});
      src.col(i) = p.cast<double>();
      dst.col(i) = q.cast<double>();
    }
  }
  std::vector<Vector3D<float>> from, to;
  Eigen::Matrix<double, 3, 6> src, dst;
};

void BM_KitPointTransform3D(benchmark::State& state) {
  const PointPairs pairs;
  for (auto _ : state) {
    auto t = ComputePointTransform3D(pairs.from, pairs.to, human_sensing::tsn::kSimilarity);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_KitPointTransform3D);

void BM_EigenUmeyama(benchmark::State& state) {
  const PointPairs pairs;
  for (auto _ : state) {
    Eigen::Matrix4d t = Eigen::umeyama(pairs.src, pairs.dst, true);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_EigenUmeyama);

}  // namespace
