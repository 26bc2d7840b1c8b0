#include "video/content_analysis/motion_stabilization/util/measure_time.h"

#include "absl/flags/flag.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace video {
namespace stabilization {
namespace {

using ::testing::ElementsAre;

constexpr char kContour[] = "research/stelbrin/api/contour_runner.cc";
constexpr char kLandmarks[] = "research/stelbrin/api/landmarks_pipeline.cc";

TEST(MeasureTimeFilterTest, Pieces) {
  EXPECT_THAT(MeasureTimeFilter("a,b").pieces(), ElementsAre("a", "b"));
  EXPECT_THAT(MeasureTimeFilter("a,,b").pieces(), ElementsAre("a", "", "b"));
  EXPECT_THAT(MeasureTimeFilter(",a").pieces(), ElementsAre("", "a"));
  EXPECT_THAT(MeasureTimeFilter("a,").pieces(), ElementsAre("a", ""));
  EXPECT_THAT(MeasureTimeFilter(" a ").pieces(), ElementsAre(" a "));
  EXPECT_THAT(MeasureTimeFilter("").pieces(), ElementsAre());
}

TEST(MeasureTimeFilterTest, Matching) {
  struct Case {
    const char* filter;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"contour,landmarks", kContour, true},
      {"contour,landmarks", kLandmarks, true},
      {"contour,landmarks", "research/stelbrin/api/corvade_face.cc", false},
      {"stelbr", kContour, true},       // part of a directory name
      {"runner.c", kContour, true},     // part of a file name
      {"Contour", kContour, false},     // letter case differs
      {"x,,y", kContour, true},         // the empty piece matches all
      {",x", kContour, true},
      {"x,", kContour, true},
      {"", kContour, false},            // no pieces, no match
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeasureTimeFilter(c.filter).Matches(c.path), c.matches)
        << "'" << c.filter << "' on " << c.path;
  }
}

// One test, since the process-wide filter is built once.
TEST(ShouldMeasureTimeTest, FlagsSelectTheScopes) {
  // Defaults: nothing timed, whatever the filter holds.
  EXPECT_FALSE(absl::GetFlag(FLAGS_measure_time));
  EXPECT_EQ(absl::GetFlag(FLAGS_measure_time_filter), "");
  absl::SetFlag(&FLAGS_measure_time_filter, "contour");
  EXPECT_FALSE(ShouldMeasureTime(kContour));

  absl::SetFlag(&FLAGS_measure_time, true);
  absl::SetFlag(&FLAGS_measure_time_filter, "");
  EXPECT_TRUE(ShouldMeasureTime(kContour));
  EXPECT_TRUE(ShouldMeasureTime(kLandmarks));

  absl::SetFlag(&FLAGS_measure_time_filter, "contour");
  EXPECT_TRUE(ShouldMeasureTime(kContour));
  EXPECT_FALSE(ShouldMeasureTime(kLandmarks));
  // A new non-empty value does not reach the filter built from the old one.
  absl::SetFlag(&FLAGS_measure_time_filter, "landmarks");
  EXPECT_TRUE(ShouldMeasureTime(kContour));
  EXPECT_FALSE(ShouldMeasureTime(kLandmarks));
  EXPECT_THAT(MeasureTimeFilter::get().pieces(), ElementsAre("contour"));
  // A new empty value times every scope from the next one on.
  absl::SetFlag(&FLAGS_measure_time_filter, "");
  EXPECT_TRUE(ShouldMeasureTime(kLandmarks));

  absl::SetFlag(&FLAGS_measure_time, false);
}

}  // namespace
}  // namespace stabilization
}  // namespace video
