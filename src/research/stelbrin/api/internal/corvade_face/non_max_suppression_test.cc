/*
 * Checks RunNonMaxSuppression against a FakeSource that serves fixed boxes, scores and keypoints
 * by index and can refuse one score. The tests cover the blending arithmetic, the inclusive and
 * strict overlap tests of the two modes, and the ordering of ties. They also cover score filtering
 * including NaN, face limits of 1, -1 and 0, and each failure path.
 */
#include "research/stelbrin/api/internal/corvade_face/non_max_suppression.h"

#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::SizeIs;

struct Box {
  float score;
  Bound bound;
  std::vector<Landmark> keypoints;
};

class FakeSource : public BoxesSource {
 public:
  explicit FakeSource(std::vector<Box> boxes) : boxes_(std::move(boxes)) {}
  int32_t num_boxes() const override { return static_cast<int32_t>(boxes_.size()); }
  bool GetScore(int i, float* score) const override {
    *score = boxes_[i].score;
    // The score is written even when refused, so only the return value signals failure.
    return i != refused_score;
  }
  bool GetBound(int i, Bound* bound) const override {
    *bound = boxes_[i].bound;
    return true;
  }
  bool AppendLandmarks(int i, std::vector<Landmark>* landmarks) const override {
    landmarks->insert(landmarks->end(), boxes_[i].keypoints.begin(), boxes_[i].keypoints.end());
    return true;
  }
  int refused_score = -1;

 private:
  std::vector<Box> boxes_;
};

// A unit box and one of half its height overlap by exactly 0.5.
const Bound kA{0, 0, 1, 1};
const Bound kB{0, 0, 1, 0.5f};
// Overlaps neither kA nor kB.
const Bound kFar{5, 5, 6, 6};

TEST(NonMaxSuppressionTest, WeightedModeBlendsByScore) {
  const FakeSource source({{0.6f, kB, {{1, 1, 1}}}, {0.9f, kA, {{0, 0, 0}}}});
  LandmarksDetectionResult result;
  result.faces.resize(3);  // replaced
  ASSERT_TRUE(RunNonMaxSuppression(source, 0.5f, 0.5f, true, 10, &result));
  // kA (0.9) is taken first although listed second; kB overlaps it by 0.5, which meets the
  // threshold, so it blends in and the total weight becomes 1.5.
  ASSERT_THAT(result.faces, SizeIs(1));
  const float blend = 0.6f / 1.5f;  // B's share of the weight
  const Bound& bound = result.faces[0].bound;
  EXPECT_FLOAT_EQ(bound.xmin, 0);
  EXPECT_FLOAT_EQ(bound.xmax, 1);
  // ymax moves from 1 toward 0.5 by a share of 0.4: 1 - 0.5 * 0.4 = 0.8.
  EXPECT_FLOAT_EQ(bound.ymax, 1 + (0.5f - 1) * blend);
  ASSERT_THAT(result.landmarks, SizeIs(1));
  EXPECT_FLOAT_EQ(result.landmarks[0].x, blend);
  EXPECT_FLOAT_EQ(result.landmarks[0].z, blend);
  EXPECT_EQ(result.faces[0].landmarks_begin, 0);
  EXPECT_EQ(result.faces[0].landmarks_end, 1);
  EXPECT_EQ(result.faces[0].id, -1);
}

TEST(NonMaxSuppressionTest, HardModeDropsOnlyAboveTheThreshold) {
  const FakeSource source({{0.9f, kA, {}}, {0.6f, kB, {}}});
  LandmarksDetectionResult result;
  ASSERT_TRUE(RunNonMaxSuppression(source, 0.5f, 0.5f, false, 10, &result));
  EXPECT_THAT(result.faces, SizeIs(2));  // overlap 0.5 is not above 0.5
  ASSERT_TRUE(RunNonMaxSuppression(source, 0.5f, 0.49f, false, 10, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  // At 0.49 the lower-scored kB is dropped, and kA, with ymax 1, stays.
  EXPECT_EQ(result.faces[0].bound.ymax, 1);
}

TEST(NonMaxSuppressionTest, OrderThresholdAndLimits) {
  // Equal scores: the higher index comes first and is kept whole.
  const FakeSource ties({{0.7f, kB, {{1, 1, 0}}}, {0.7f, kA, {{2, 2, 0}}}});
  LandmarksDetectionResult result;
  // Their overlap of 0.5 is below 0.6, so both tied candidates survive.
  ASSERT_TRUE(RunNonMaxSuppression(ties, 0.5f, 0.6f, false, 10, &result));
  ASSERT_THAT(result.faces, SizeIs(2));
  EXPECT_EQ(result.landmarks[0].x, 2);

  // Below the threshold or NaN: no candidate.
  const FakeSource weak({{0.4f, kA, {}}, {std::numeric_limits<float>::quiet_NaN(), kFar, {}}});
  ASSERT_TRUE(RunNonMaxSuppression(weak, 0.5f, 0.5f, true, 10, &result));
  EXPECT_THAT(result.faces, SizeIs(0));

  // One face at most: the distant candidate is dropped, a later one that
  // overlaps the kept face still blends into it.
  const FakeSource three({{0.9f, kA, {}}, {0.8f, kFar, {}}, {0.6f, kB, {}}});
  // kA is kept, kFar finds no room, and kB still blends into kA.
  ASSERT_TRUE(RunNonMaxSuppression(three, 0.5f, 0.5f, true, 1, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  EXPECT_LT(result.faces[0].bound.ymax, 1);
  // No limit when negative.
  ASSERT_TRUE(RunNonMaxSuppression(three, 0.5f, 0.5f, true, -1, &result));
  // kA and kFar are kept; kB blends into kA.
  EXPECT_THAT(result.faces, SizeIs(2));

  // Zero faces: weighted keeps none, hard keeps the first.
  ASSERT_TRUE(RunNonMaxSuppression(three, 0.5f, 0.5f, true, 0, &result));
  EXPECT_THAT(result.faces, SizeIs(0));
  ASSERT_TRUE(RunNonMaxSuppression(three, 0.5f, 0.5f, false, 0, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  EXPECT_EQ(result.faces[0].bound.xmin, 0);
}

TEST(NonMaxSuppressionTest, Failures) {
  LandmarksDetectionResult result;
  FakeSource refusing({{0.9f, kA, {}}, {0.6f, kB, {}}});
  refusing.refused_score = 1;
  EXPECT_FALSE(RunNonMaxSuppression(refusing, 0.5f, 0.5f, true, 10, &result));

  const FakeSource uneven({{0.9f, kA, {{0, 0, 0}}}, {0.6f, kB, {{0, 0, 0}, {1, 1, 1}}}});
  // kB blends into kA but carries two keypoints against kA's one.
  EXPECT_FALSE(RunNonMaxSuppression(uneven, 0.5f, 0.5f, true, 10, &result));
  // Hard mode never compares keypoint counts: kB, overlapping by only 0.5, becomes its own face.
  EXPECT_TRUE(RunNonMaxSuppression(uneven, 0.5f, 0.5f, false, 10, &result));

  const FakeSource negative({{-0.5f, kA, {}}});
  // The score -0.5 passes the threshold of -1 and is then refused by weighted mode.
  EXPECT_FALSE(RunNonMaxSuppression(negative, -1.0f, 0.5f, true, 10, &result));
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
