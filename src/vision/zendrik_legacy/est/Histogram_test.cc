// The histogram: counting, records and the bar chart.
#include "vision/zendrik_legacy/est/Histogram.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace histogram_test {
namespace {

using ets_test::vec;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class HistogramTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { est_init(); }
};

std::vector<int32> counts(const est_Histogram& histogramA) {
  return std::vector<int32>(histogramA.arrPtr(), histogramA.arrPtr() + histogramA.size());
}

TEST_F(HistogramTest, CountsIntoEqualBins) {
  est_Histogram histogram;
  // 0.5 lies on the boundary and goes to bin 1, the maximum to the last bin.
  histogram.analyze(vec({0, 0.5f, 1}), 0, 1, 2);
  EXPECT_THAT(counts(histogram), ElementsAre(1, 2));
  // Within 1e-4 bins below the maximum counts in the last bin; above the
  // maximum, below the minimum and not a number count nowhere.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  histogram.analyze(vec({0.99999f, 1.001f, -0.001f, nan, 0.25f, 0.75f}), 0, 1, 4);
  EXPECT_THAT(counts(histogram), ElementsAre(0, 1, 0, 2));
  // The single-range form takes the range of the values.
  histogram.analyze(vec({2, 4, 3, 4}), 2);
  EXPECT_THAT(counts(histogram), ElementsAre(1, 3));

  const char* function =
      "ert_RangeError est_Histogram::analyze( const ebs_FloatArr& floatArrA, float minA, float "
      "maxA, int32 numberOfBinsA ): ";
  EXPECT_EQ(ebs_errorOf([&] { histogram.analyze(vec({1}), 0, 1, 0); }),
            std::string(function) + "number of bins ( 0 ) has to be at least 1");
  EXPECT_EQ(ebs_errorOf([&] { histogram.analyze(vec({1}), 1, 1, 0); }),
            std::string(function) + "min ( 1.000000 ) has to be smaller than max ( 1.000000 )");
  {
    // No values: min and max warn and give 0.
    ebs_WarningLog warnings;
    EXPECT_EQ(ebs_errorOf([&] { histogram.analyze(ebs_FloatArr(), 3); }),
              std::string(function) + "min ( 0.000000 ) has to be smaller than max ( 0.000000 )");
    EXPECT_EQ(ebs_WarningLog::lines().size(), 2u);
  }
  EXPECT_THAT(counts(histogram), ElementsAre(1, 3));
}

TEST_F(HistogramTest, RecordsAndIdentity) {
  est_Histogram histogram;
  EXPECT_FALSE(histogram.pid().is(ebs_classIdArrG[0xA]));
  EXPECT_EQ(ebs_recordOf(histogram, esm_IO_BINARY),
            std::string(4, '\0') + ebs_binaryHeader(0xC002).substr(0, 6) + ebs_rawBytes<int32>(0));
  histogram.analyze(vec({0, 0.5f, 1}), 0, 1, 2);
  EXPECT_EQ(ebs_recordOf(histogram, esm_IO_ASCII), "est_Histogram size = 2 ( 1, 2 )");
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(histogram, "est_Histogram size = 0\n"); }),
            "ert_NotImplementedError read: not implemented");
  est_Histogram copy(histogram);
  EXPECT_TRUE(copy == histogram);
  histogram.free();
  EXPECT_EQ(histogram.size(), 0);
  EXPECT_FALSE(copy == histogram);
}

TEST_F(HistogramTest, PaintDrawsAxesMarksAndBars) {
  est_Histogram histogram;
  histogram.analyze(vec({0, 0.5f, 1}), 0, 1, 2);
  egr_TestGraphics graphics;
  // Height 140: scale (140 - 40) / 2 = 50 per count, baseline 120; width
  // 240: bars of (240 - 40) / 2 = 100 from x = 20.
  histogram.paint(graphics, 0, 0, 240, 140);
  const std::vector<std::string> axes = {"line 20 10 20 130", "line 10 120 230 120"};
  const std::vector<std::string> arrows = {"line 15 15 20 10", "line 25 15 20 10",
                                           "line 225 125 230 120", "line 225 115 230 120"};
  std::vector<std::string> expected = axes;
  for (const char* mark :
       {"line 15 95 20 95", "line 15 70 20 70", "line 15 45 20 45", "line 15 20 20 20"}) {
    expected.push_back(mark);
  }
  expected.insert(expected.end(), arrows.begin(), arrows.end());
  for (const char* bar : {"rect 20 70 100 50", "line 120 115 120 125", "rect 120 20 100 100",
                          "line 220 115 220 125"}) {
    expected.push_back(bar);
  }
  EXPECT_THAT(graphics.log(), ElementsAreArray(expected));

  // Without counts (or bins) there is nothing to scale: the axes only.
  std::vector<std::string> bare = axes;
  bare.insert(bare.end(), arrows.begin(), arrows.end());
  histogram.analyze(vec({5}), 0, 1, 2);
  graphics.clear();
  histogram.paint(graphics, 0, 0, 240, 140);
  EXPECT_THAT(graphics.log(), ElementsAreArray(bare));
  histogram.free();
  graphics.clear();
  histogram.paint(graphics, 0, 0, 240, 140);
  EXPECT_THAT(graphics.log(), ElementsAreArray(bare));
}

}  // namespace
}  // namespace histogram_test
