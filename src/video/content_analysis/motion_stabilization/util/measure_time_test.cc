#include "video/content_analysis/motion_stabilization/util/measure_time.h"

#include <limits>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/time/clock.h"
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

TEST(ScopedWallTimerTest, AccumulatorKeepsTotalsOfItsRuns) {
  ScopedWallTimer::Accumulator accumulator;
  ScopedWallTimer::Accumulator::Totals totals = accumulator.totals();
  EXPECT_EQ(totals.total, 0);
  EXPECT_EQ(totals.minimum, std::numeric_limits<double>::infinity());
  EXPECT_EQ(totals.maximum, -1);
  EXPECT_EQ(totals.count, 0);
  accumulator.Add(0.5);
  accumulator.Add(0.25);
  totals = accumulator.totals();
  EXPECT_EQ(totals.total, 0.75);
  EXPECT_EQ(totals.minimum, 0.25);
  EXPECT_EQ(totals.maximum, 0.5);
  EXPECT_EQ(totals.count, 2);
}

TEST(ScopedWallTimerTest, TimesOnlyWhenEnabled) {
  ScopedWallTimer::Accumulator accumulator;
  { ScopedWallTimer timer(__FILE__, __LINE__, "off", false, &accumulator); }
  EXPECT_EQ(accumulator.totals().count, 0);
  {
    ScopedWallTimer timer(__FILE__, __LINE__, "on", true, &accumulator);
    absl::SleepFor(absl::Milliseconds(2));
  }
  EXPECT_EQ(accumulator.totals().count, 1);
  EXPECT_GE(accumulator.totals().total, 0.002);
  // A disabled timer needs no accumulator; an enabled one does.
  { ScopedWallTimer timer(__FILE__, __LINE__, "off", false, nullptr); }
  EXPECT_DEATH({ ScopedWallTimer timer(__FILE__, __LINE__, "on", true, nullptr); },
               "accumulator_");
}

TEST(ScopedWallTimerTest, MacroTimesScopesOfSelectedFiles) {
  // The call site's accumulator, after one run of the scope.
  auto timed_scope = [] {
    MEASURE_TIME_SCOPE(timer, "scope");
    return timer_accumulator;
  };
  EXPECT_EQ(timed_scope()->totals().count, 0);  // the flag is off
  absl::SetFlag(&FLAGS_measure_time, true);
  EXPECT_EQ(timed_scope()->totals().count, 1);
  EXPECT_EQ(timed_scope()->totals().count, 2);
  absl::SetFlag(&FLAGS_measure_time, false);
}

TEST(ScopedWallTimerTest, ThreadsShareAnAccumulator) {
  ScopedWallTimer::Accumulator accumulator;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&accumulator] {
      for (int i = 0; i < 100; ++i) ScopedWallTimer timer(__FILE__, __LINE__, "t", true, &accumulator);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(accumulator.totals().count, 400);
}

}  // namespace
}  // namespace stabilization
}  // namespace video
