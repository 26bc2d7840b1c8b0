#include "research/stelbrin/api/landmarks_filter.h"

#include <memory>
#include <vector>

#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/low_pass_filter.h"
#include "research/stelbrin/api/relative_velocity_filter.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using Mode = RelativeVelocityFilter::DistanceEstimationMode;

TEST(LowPassFilterTest, MovesByAlphaTowardsTheInput) {
  LowPassFilter filter(0.5f);
  EXPECT_FALSE(filter.HasLastRawValue());
  EXPECT_EQ(filter.Apply(0), 0);
  EXPECT_EQ(filter.Apply(10), 5);
  EXPECT_TRUE(filter.HasLastRawValue());
  EXPECT_EQ(filter.LastRawValue(), 10);
  EXPECT_EQ(filter.LastValue(), 5);

  // Alphas outside [0, 1] are ignored: 0.5 stays.
  filter.SetAlpha(1.5f);
  filter.SetAlpha(-0.1f);
  EXPECT_EQ(filter.Apply(15), 10);
  EXPECT_EQ(filter.ApplyWithAlpha(20, 0.25f), 12.5f);
}

TEST(RelativeVelocityFilterTest, AlphaFollowsTheScaledSpeed) {
  // 0.5 scaled units in one second: velocity 0.5, alpha 1 - 1 / (1 + 40 * 0.5).
  RelativeVelocityFilter filter(5, 40.0f, Mode::kScaleEachValue);
  EXPECT_EQ(filter.Apply(absl::Seconds(0), 1.0f, 0.0f), 0.0f);  // first sample passes
  const float alpha = 1.0f - 1.0f / 21.0f;
  EXPECT_FLOAT_EQ(filter.Apply(absl::Seconds(1), 1.0f, 0.5f), 0.5f * alpha);

  // The same or an older timestamp passes the value and changes nothing.
  EXPECT_EQ(filter.Apply(absl::Seconds(1), 1.0f, 7.0f), 7.0f);
  EXPECT_EQ(filter.Apply(absl::Milliseconds(500), 1.0f, 7.0f), 7.0f);

  // Scale 2 and the same motion: alpha 0.5.
  RelativeVelocityFilter slow(5, 2.0f, Mode::kScaleEachValue);
  slow.Apply(absl::Seconds(0), 4.0f, 0.0f);
  EXPECT_FLOAT_EQ(slow.Apply(absl::Seconds(1), 4.0f, 0.125f), 0.0625f);
}

TEST(RelativeVelocityFilterTest, DistanceModesScaleDifferently) {
  // From value 1 at scale 1 to value 2 at scale 3 in one second:
  // kScaleEachValue moves 2 * 3 - 1 * 1 = 5, kScaleDifference (2 - 1) * 3 = 3.
  RelativeVelocityFilter each(5, 1.0f, Mode::kScaleEachValue);
  RelativeVelocityFilter difference(5, 1.0f, Mode::kScaleDifference);
  each.Apply(absl::Seconds(0), 1.0f, 1.0f);
  difference.Apply(absl::Seconds(0), 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(each.Apply(absl::Seconds(1), 3.0f, 2.0f), 1.0f / 6 + 2.0f * 5 / 6);
  EXPECT_FLOAT_EQ(difference.Apply(absl::Seconds(1), 3.0f, 2.0f), 1.0f / 4 + 2.0f * 3 / 4);
}

TEST(RelativeVelocityFilterTest, WindowSumsTheMovesThatFitItsTimeLimit) {
  // One move of 0.05 in 50 ms, then a still sample 10 ms later: the window
  // holds one move, so the limit is 2 * 33.3 ms and 60 ms fit: velocity
  // 0.05 / 0.06 s.
  RelativeVelocityFilter filter(5, 1.0f, Mode::kScaleEachValue);
  filter.Apply(absl::ZeroDuration(), 1.0f, 0.0f);
  const float first = filter.Apply(absl::Milliseconds(50), 1.0f, 0.05f);
  EXPECT_NEAR(first, 0.05f * 0.5f, 1e-7f);  // velocity 1: alpha 1/2
  const float alpha = 1.0f - 1.0f / (1.0f + 0.05f / 0.06f);
  EXPECT_NEAR(filter.Apply(absl::Milliseconds(60), 1.0f, 0.05f),
              first * (1 - alpha) + 0.05f * alpha, 1e-7f);

  // A move of 0.09 in 90 ms, then a still sample 10 ms later: 100 ms exceed
  // the limit, the move drops out, velocity 0, and the output stays put.
  RelativeVelocityFilter cut(5, 1.0f, Mode::kScaleEachValue);
  cut.Apply(absl::ZeroDuration(), 1.0f, 0.0f);
  const float moved = cut.Apply(absl::Milliseconds(90), 1.0f, 0.09f);
  EXPECT_EQ(cut.Apply(absl::Milliseconds(100), 1.0f, 0.09f), moved);
}

TEST(LandmarksFilterTest, FactoryChoosesTheOptionsTypeOverTheMetadata) {
  const std::vector<Landmark> start = {{0.1f, 0.2f, 0.3f}};
  const std::vector<Landmark> moved = {{0.2f, 0.3f, 0.4f}};
  const Bound bound{0, 0, 1, 1};
  struct Case {
    LandmarksFilterType options, metadata;
    bool smooths;
  };
  for (const Case& c : std::vector<Case>{
           {LandmarksFilterType::kUnspecified, LandmarksFilterType::kRelativeVelocity, true},
           {LandmarksFilterType::kNoFilter, LandmarksFilterType::kRelativeVelocity, false},
           {LandmarksFilterType::kRelativeVelocity, LandmarksFilterType::kNoFilter, true},
           {static_cast<LandmarksFilterType>(7), LandmarksFilterType::kRelativeVelocity, false}}) {
    std::unique_ptr<LandmarksFilter> filter =
        MakeFilterFactory(c.options, c.metadata, 2)->MakeFilter();
    std::vector<Landmark> landmarks = start;
    ASSERT_TRUE(filter->Apply(bound, absl::Seconds(0), absl::MakeSpan(landmarks)));
    landmarks = moved;
    ASSERT_TRUE(filter->Apply(bound, absl::Seconds(1), absl::MakeSpan(landmarks)));
    EXPECT_EQ(landmarks[0].x != moved[0].x, c.smooths);
  }
}

TEST(LandmarksFilterTest, RelativeVelocityFilterSmoothsEachCoordinate) {
  // Bound size (0.5 + 0.5) gives value scale 2; a move of 0.25 per second
  // is a velocity of 0.5: alpha 1 - 1 / 21 with the factory's scale of 40.
  std::unique_ptr<LandmarksFilter> filter =
      MakeFilterFactory(LandmarksFilterType::kRelativeVelocity, LandmarksFilterType::kNoFilter, 3)
          ->MakeFilter();
  const Bound bound{0.25f, 0.25f, 0.75f, 0.75f};
  std::vector<Landmark> landmarks = {{0.5f, 0.5f, 0.5f}};
  ASSERT_TRUE(filter->Apply(bound, absl::Seconds(2), absl::MakeSpan(landmarks)));
  EXPECT_EQ(landmarks[0].x, 0.5f);  // the first frame passes

  landmarks = {{0.75f, 0.5f, 0.25f}};
  ASSERT_TRUE(filter->Apply(bound, absl::Seconds(3), absl::MakeSpan(landmarks)));
  const float alpha = 1.0f - 1.0f / 21.0f;
  EXPECT_NEAR(landmarks[0].x, 0.5f + 0.25f * alpha, 1e-6f);
  EXPECT_EQ(landmarks[0].y, 0.5f);  // did not move
  EXPECT_NEAR(landmarks[0].z, 0.5f - 0.25f * alpha, 1e-6f);

  // No timestamp: nothing changes.
  landmarks = {{0.9f, 0.9f, 0.9f}};
  ASSERT_TRUE(filter->Apply(bound, std::nullopt, absl::MakeSpan(landmarks)));
  EXPECT_EQ(landmarks[0].x, 0.9f);

  // A bound of no size: nothing changes.
  ASSERT_TRUE(filter->Apply({0.5f, 0.5f, 0.5f, 0.5f}, absl::Seconds(4), absl::MakeSpan(landmarks)));
  EXPECT_EQ(landmarks[0].x, 0.9f);
}

TEST(LandmarksFilterTest, TwoDimensionsLeaveDepthAndOtherCountsFail) {
  auto factory =
      MakeFilterFactory(LandmarksFilterType::kRelativeVelocity, LandmarksFilterType::kNoFilter, 2);
  std::unique_ptr<LandmarksFilter> filter = factory->MakeRelativeVelocityFilter(5, 2.0f);
  const Bound bound{0, 0, 1, 1};
  std::vector<Landmark> landmarks = {{0.5f, 0.5f, 0.5f}};
  ASSERT_TRUE(filter->Apply(bound, absl::Seconds(0), absl::MakeSpan(landmarks)));
  landmarks = {{0.5f, 0.5f, 0.9f}};
  ASSERT_TRUE(filter->Apply(bound, absl::Seconds(1), absl::MakeSpan(landmarks)));
  EXPECT_EQ(landmarks[0].z, 0.9f);

  // A change in the landmark count starts afresh: the first frame passes.
  landmarks = {{0.1f, 0.1f, 0}, {0.2f, 0.2f, 0}};
  ASSERT_TRUE(filter->Apply(bound, absl::Seconds(2), absl::MakeSpan(landmarks)));
  EXPECT_EQ(landmarks[0].x, 0.1f);

  for (int dimensions : {1, 4}) {
    auto bad = MakeFilterFactory(LandmarksFilterType::kRelativeVelocity,
                                 LandmarksFilterType::kNoFilter, dimensions);
    EXPECT_FALSE(bad->MakeFilter()->Apply(bound, absl::Seconds(0), absl::MakeSpan(landmarks)));
    // Only a relative-velocity filter needs the count.
    EXPECT_TRUE(MakeFilterFactory(LandmarksFilterType::kNoFilter, LandmarksFilterType::kNoFilter,
                                  dimensions)
                    ->MakeFilter()
                    ->Apply(bound, absl::Seconds(0), absl::MakeSpan(landmarks)));
  }
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
