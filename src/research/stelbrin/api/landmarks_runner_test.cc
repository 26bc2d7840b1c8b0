#include "research/stelbrin/api/landmarks_runner.h"

#include <array>
#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/landmarks_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using Copy = RefinementSpec::ZRefinementCopy;
using SubtractAverage = RefinementSpec::ZRefinementCopySubtractAverage;
using AssignAverage = RefinementSpec::ZRefinementAssignAverage;

TEST(LandmarksRunnerTest, DecodesTwoOrThreeValuesPerLandmark) {
  const std::vector<float> values = {1, 2, 3, 4, 5, 6};
  std::vector<Landmark> landmarks;
  ASSERT_TRUE(LandmarksFromRawOutput(values, 3, 2, &landmarks));
  ASSERT_THAT(landmarks, SizeIs(3));
  EXPECT_EQ(landmarks[2].x, 5);
  EXPECT_EQ(landmarks[2].y, 6);
  EXPECT_EQ(landmarks[2].z, 0);
  ASSERT_TRUE(LandmarksFromRawOutput(values, 2, 3, &landmarks));
  ASSERT_THAT(landmarks, SizeIs(2));
  EXPECT_EQ(landmarks[1].z, 6);

  EXPECT_FALSE(LandmarksFromRawOutput(values, 1, 4, &landmarks));
  EXPECT_THAT(landmarks, IsEmpty());
  EXPECT_FALSE(LandmarksFromRawOutput(values, 3, 3, &landmarks));  // too few values
}

TEST(LandmarksRunnerTest, MergePlacesLandmarksAndAppliesDepthRules) {
  std::vector<Landmark> out = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
  // Raw landmark 0 goes to index 4 (the list grows), raw 1 to index 0.
  const std::vector<Landmark> raw = {{7, 8, 5}, {9, 10, 11}};
  std::vector<RefinementSpec::ZRefinement> refinements(1);
  refinements[0].positions = {0};
  refinements[0].kind = SubtractAverage{{0, 1, 2}};  // mean of 1, 2 and 3
  MergeLandmarks(raw, {4, 0}, refinements, &out);
  ASSERT_THAT(out, SizeIs(5));
  EXPECT_EQ(out[4].x, 7);
  EXPECT_EQ(out[4].y, 8);
  EXPECT_EQ(out[4].z, 3);  // 5 - 2
  EXPECT_EQ(out[0].x, 9);
  EXPECT_EQ(out[0].z, 1);  // depth is not copied without a rule
  EXPECT_EQ(out[3].x, 0);  // never written

  // A later spec writing the same index keeps its own x and y; copy and
  // assign-average rules; the mean reads the values before the rule writes.
  std::vector<RefinementSpec::ZRefinement> rules(2);
  rules[0].positions = {0};
  rules[0].kind = Copy{};
  rules[1].positions = {1};
  rules[1].kind = AssignAverage{{4, 0}};  // mean of out[4].z and out[0].z
  MergeLandmarks({{1, 1, 6}, {2, 2, 9}}, {0, 1}, rules, &out);
  EXPECT_EQ(out[0].x, 1);
  EXPECT_EQ(out[0].z, 6);
  EXPECT_EQ(out[1].x, 2);
  EXPECT_EQ(out[1].z, 4.5f);  // out[0].z was already 6 when this rule ran: (3 + 6) / 2

  // An assign-average over no ids gives NaN.
  std::vector<RefinementSpec::ZRefinement> empty(1);
  empty[0].positions = {0};
  empty[0].kind = AssignAverage{{}};
  MergeLandmarks({{0, 0, 0}}, {2}, empty, &out);
  EXPECT_TRUE(std::isnan(out[2].z));
}

TEST(LandmarksRunnerTest, MergedLandmarkCountChecksEveryIndex) {
  auto spec = [](std::vector<int32_t> indices, std::vector<int32_t> average = {}) {
    LandmarksSpec s;
    s.landmark_indices = std::move(indices);
    if (!average.empty()) {
      s.z_refinements.resize(1);
      s.z_refinements[0].positions = {0};
      s.z_refinements[0].kind = SubtractAverage{std::move(average)};
    }
    return s;
  };
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({0, 1, 2}), spec({1})}), 3);
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({2, 0, 1}, {0, 2})}), 3);
  EXPECT_EQ(MergedLandmarkCount({}), 0);
  // An index past all the landmarks the tensors carry would grow the output
  // without bound.
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({0, 2000000000})}), -1);
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({0, 2})}), -1);
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({-1, 0})}), -1);
  // Averages read the list as it stands when their spec runs.
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({0, 1}, {2}), spec({2})}), -1);
  EXPECT_EQ(MergedLandmarkCount(std::vector<LandmarksSpec>{spec({0, 1}), spec({2}, {1})}), 3);
}

TEST(LandmarksInputSpecTest, RangeAndRegionOfInterest) {
  const LandmarksInputSpec spec{-1, 1, 1.5f, true};
  const auto [scale, offset] = spec.GetInputRangeScaleAndOffset(0, 255);
  EXPECT_FLOAT_EQ(scale, 2.0f / 255);
  EXPECT_FLOAT_EQ(offset, -1);

  // Scaled to 150 x 225, then grown to the square tensor's aspect: 225 x 225.
  utils::RotatedRect roi = spec.UpdateROI({10, 20, 100, 150, 0.5f}, 192, 192);
  EXPECT_EQ(roi.width, 225);
  EXPECT_EQ(roi.height, 225);
  EXPECT_EQ(roi.center_x, 10);
  EXPECT_EQ(roi.rotation, 0.5f);
  // Without scaling: 100 x 150 becomes 150 x 150.
  roi = LandmarksInputSpec{0, 1, 1, true}.UpdateROI({0, 0, 100, 150, 0}, 192, 192);
  EXPECT_EQ(roi.width, 150);
  EXPECT_EQ(roi.height, 150);
  // A wide tensor grows the width; sizes round to whole pixels.
  roi = LandmarksInputSpec{0, 1, 1, true}.UpdateROI({0, 0, 100.2f, 100, 0}, 200, 100);
  EXPECT_EQ(roi.width, 200);
  EXPECT_EQ(roi.height, 100);
  roi = LandmarksInputSpec{0, 1, 1.5f, false}.UpdateROI({0, 0, 100.2f, 100, 0}, 200, 100);
  EXPECT_FLOAT_EQ(roi.width, 150.3f);
}

TEST(LandmarksGeometryTest, SubRectMatrixMapsTheRegionAndMirrorsOnFlip) {
  // A 20 x 10 region centred at (50, 30) of a 100 x 100 frame.
  const utils::RotatedRect rect{50, 30, 20, 10, 0};
  std::array<float, 16> matrix;
  GetRotatedSubRectToRectTransformMatrix(rect, 100, 100, false, &matrix);
  Landmark corner{0, 0, 1};
  TransformLandmark(matrix, &corner);
  EXPECT_FLOAT_EQ(corner.x, 0.4f);
  EXPECT_FLOAT_EQ(corner.y, 0.25f);
  EXPECT_FLOAT_EQ(corner.z, 0.2f);  // depth in units of the region width
  GetRotatedSubRectToRectTransformMatrix(rect, 100, 100, true, &matrix);
  corner = {0, 0, 0};
  TransformLandmark(matrix, &corner);
  EXPECT_FLOAT_EQ(corner.x, 0.6f);
  EXPECT_FLOAT_EQ(corner.y, 0.25f);

  // A quarter turn: the region's x axis points down the frame.
  const utils::RotatedRect turned{50, 50, 20, 10, static_cast<float>(M_PI / 2)};
  std::vector<Landmark> landmarks = {{0, 0, 0}, {40, 0, 0}};  // tensor of 40 x 20
  TransformLandmarks(100, 100, 40, 20, turned, false, &landmarks);
  EXPECT_THAT(landmarks[0].x, FloatNear(0.55f, 1e-6f));
  EXPECT_THAT(landmarks[0].y, FloatNear(0.4f, 1e-6f));
  EXPECT_THAT(landmarks[1].x, FloatNear(0.55f, 1e-6f));
  EXPECT_THAT(landmarks[1].y, FloatNear(0.6f, 1e-6f));
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
