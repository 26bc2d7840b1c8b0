// The quality filter on faces whose graph equals the reference graph, so
// that the work image is the image itself: the band map, intensity range and
// histogram bits, node statistics, saturation, samples and masks at the
// image border, the band ratio of striped faces, and the record.
#include "vision/zendrik_legacy/vfr/QualityFilter.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"

namespace quality_filter_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Nodes with ids 0, 1, ... at the given (x, y).
egp_SpatialGraph graphOf(const std::vector<std::array<float, 2>>& positionsA) {
  egp_SpatialGraph graph;
  for (size_t i = 0; i < positionsA.size(); ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(static_cast<int32>(i));
    node.position(ets_Float3DVec(positionsA[i][0], positionsA[i][1], 0));
  }
  return graph;
}

// The square from (16.5, 16.5) to (112.5, 112.5) (pixels 17 to 112 inside),
// then node 4 at (40.5, 40.5) and node 5 at (16.5, 64.5) on its left side.
egp_SpatialGraph squareGraph() {
  return graphOf({{16.5f, 16.5f},
                  {112.5f, 16.5f},
                  {112.5f, 112.5f},
                  {16.5f, 112.5f},
                  {40.5f, 40.5f},
                  {16.5f, 64.5f}});
}

std::vector<int32> valuesOf(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

ebs_IntArr switches(std::vector<int32> valuesA) {
  ebs_IntArr values;
  for (int32 v : valuesA) values.add(v);
  return values;
}

// A 128 x 128 image whose face graph is the reference graph.
epi_CommonDCR faceCarrier(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, imageA);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  return carrier;
}

class QualityFilterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }

  static vfr_QualityFilter filterFor(const egp_SpatialGraph& graphA, std::vector<int32> onA) {
    vfr_QualityFilter filter;
    filter.processApprovedOnly(false);
    filter.refGraphE = graphA;
    filter.scaleFactorE = 1.0f;
    filter.featureNodeOnOffE = switches(std::move(onA));
    return filter;
  }
};

TEST_F(QualityFilterTest, TheBandMapRingsTheCentreAndFollowsTheWorkWidth) {
  vfr_QualityFilter filter;
  for (int32 width : {128, 64}) {
    filter.workWidthE = width;
    filter.init();
    const eim_ByteImage& map = filter.frequencyMap();
    ASSERT_EQ(map.width(), width);
    ASSERT_EQ(map.height(), width);
    const int32 c = width / 2;
    for (int32 y = 0; y < width; ++y) {
      for (int32 x = 0; x < width; ++x) {
        const int32 d2 = (x - c) * (x - c) + (y - c) * (y - c);
        const int32 band = d2 > 0 && d2 < 400 ? 0 : (d2 > 400 && d2 < 3600 ? 1 : 2);
        ASSERT_EQ(map.pixels()[x + y * width], band) << width << ": " << x << ", " << y;
      }
    }
  }
  // New limits need reset().
  filter.middleFrequencyBandE = 10;
  filter.init();
  EXPECT_EQ(filter.frequencyMap().pixels()[32 + 15 + 32 * 64], 0);
  filter.reset();
  filter.init();
  EXPECT_EQ(filter.frequencyMap().pixels()[32 + 15 + 32 * 64], 1);
  EXPECT_EQ(filter.frequencyMap().pixels()[32 + 5 + 32 * 64], 0);
  EXPECT_EQ(filter.frequencyMap().pixels()[32 + 10 + 32 * 64], 2);
}

TEST_F(QualityFilterTest, TheFaceRangeSetsTheBitsAndAFlatFaceKeepsItsVarianceUndivided) {
  // The face (pixels 17 to 112) is 100, the rest 0 but one 255; row 100 of
  // the face holds the runs below. Node 5's samples: columns 15 and 16 are
  // 0, column 17 is 100: mean 300 / 9, variance 30000 / 9 - mean^2.
  struct Case {
    std::vector<std::pair<int32, int32>> runs;  // (value, pixels) along row 100
    int32 minimum, maximum, rangeBits, histogramBits;
  };
  const Case cases[] = {
      {{}, 100, 100, 0, 1},                               // flat: the variance stays
      {{{30, 1}, {225, 1}}, 30, 225, 8, 1},               // 195 has eight binary digits
      {{{30, 11}, {225, 11}, {255, 30}}, 30, 255, 8, 2},  // three bins above 10, 255 never
      {{{30, 10}, {225, 10}}, 30, 225, 8, 1},             // ten pixels are not enough
  };
  const float variance = 30000.0f / 9 - (300.0f / 9) * (300.0f / 9);
  for (const Case& c : cases) {
    eim_ByteImage image = vfr_testImage(128, 128, [](int32 x, int32 y) {
      if (x == 5 && y == 5) return 255;
      return x >= 17 && x <= 112 && y >= 17 && y <= 112 ? 100 : 0;
    });
    int32 x = 30;
    for (const auto& run : c.runs) {
      for (int32 i = 0; i < run.second; ++i)
        image.pixels()[x++ + 100 * 128] = static_cast<uint8>(run.first);
    }
    vfr_QualityFilter filter = filterFor(squareGraph(), {0, 0, 0, 0, 0, 1});
    filter.in(faceCarrier(image, squareGraph()));
    SCOPED_TRACE(c.maximum);
    EXPECT_EQ(filter.minIntensity(), c.minimum);
    EXPECT_EQ(filter.maxIntensity(), c.maximum);
    EXPECT_EQ(filter.dynamicRangeBits(), c.rangeBits);
    EXPECT_EQ(filter.histogramBits(), c.histogramBits);
    EXPECT_EQ(filter.histogram()[100], 96 * 96 - static_cast<int32>(x - 30));
    EXPECT_NEAR(filter.mean(), 100.0f / 3, 1e-4);
    const float divisor = c.rangeBits == 0 ? 1.0f : static_cast<float>(c.rangeBits * c.rangeBits);
    EXPECT_NEAR(filter.variance(), variance / divisor, 1e-3);
  }
}

TEST_F(QualityFilterTest, SaturationNeedsManyPixelsNearTheBrightestAndABrightFace) {
  // A gray 100 image with a block of bright pixels from (39, 39), five a row,
  // around node 4, and one brightest pixel at (90, 90).
  struct Case {
    int32 blockValue, blockPixels, brightest;
    bool saturated;
  };
  const Case cases[] = {
      {245, 20, 250, true},   // 21 pixels of 240 or more, 250 > 200
      {245, 19, 250, false},  // 20 pixels are not more than 20
      {195, 30, 200, false},  // 31 pixels of 190 or more, but 200 is not above 200
  };
  for (const Case& c : cases) {
    eim_ByteImage image = vfr_testImage(128, 128, [](int32, int32) { return 100; });
    for (int32 i = 0; i < c.blockPixels; ++i) {
      image.pixels()[39 + i % 5 + (39 + i / 5) * 128] = static_cast<uint8>(c.blockValue);
    }
    image.pixels()[90 + 90 * 128] = static_cast<uint8>(c.brightest);
    vfr_QualityFilter filter = filterFor(squareGraph(), {0, 0, 0, 0, 1});
    filter.in(faceCarrier(image, squareGraph()));
    SCOPED_TRACE(c.blockPixels);
    EXPECT_EQ(filter.saturatedCount(), c.blockPixels + 1);
    EXPECT_EQ(filter.saturated(), c.saturated);
    EXPECT_THAT(valuesOf(filter.nodeUnsaturated()), ElementsAre(1, 1, 1, 1, c.saturated ? 0 : 1, 1));
    EXPECT_EQ(filter.saturationMask().width(), 0);  // only with further info
  }
}

TEST_F(QualityFilterTest, NodesAndBoxesReachingPastTheImageAreReadInside) {
  // Pixel (x, y) = 200 + x % 4 + 4 (y % 4): the face spans 200 to 215 (four
  // range bits) and, with range 5, pixels above 210 are saturated. Node 4
  // sits on the last pixel, node 5 left of the image.
  const eim_ByteImage image = vfr_testImage(
      128, 128, [](int32 x, int32 y) { return static_cast<uint8>(200 + x % 4 + 4 * (y % 4)); });
  const egp_SpatialGraph graph = graphOf({{17.5f, 17.5f},
                                          {113.5f, 17.5f},
                                          {113.5f, 113.5f},
                                          {17.5f, 113.5f},
                                          {127.5f, 127.5f},
                                          {-3.0f, 64.5f}});
  vfr_QualityFilter filter = filterFor(graph, {0, 0, 0, 0, 1, 0});
  filter.saturationRangeE = 5;
  filter.outputFurtherInfoE = true;
  epi_CommonDCR carrier = faceCarrier(image, graph);
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(-1e9f, -40, 1e9f, 300));
  filter.in(carrier);

  // Node 4's samples are columns and rows 126, 127, 127 (128 taken as 127):
  // x % 4 and y % 4 in {2, 3, 3}: mean 200 + 8/3 + 32/3, variance
  // 2/9 + 16 * 2/9, divided by 4^2.
  EXPECT_EQ(filter.dynamicRangeBits(), 4);
  EXPECT_NEAR(filter.mean(), 200 + 40.0f / 3, 1e-3);
  EXPECT_NEAR(filter.variance(), 34.0f / 9 / 16, 2e-3);
  EXPECT_TRUE(filter.saturated());
  // Node 4 sees 215, node 5 (columns -4 to -2 taken as 0) sees 212 in row
  // 63; the square's corners see at most 210.
  EXPECT_THAT(valuesOf(filter.nodeUnsaturated()), ElementsAre(1, 1, 1, 1, 0, 0));

  // The mask covers the image: 0 for face pixels above 210, else 1.
  const eim_ByteImage& mask = filter.saturationMask();
  ASSERT_EQ(mask.width(), 128);
  ASSERT_EQ(mask.height(), 128);
  EXPECT_EQ(mask.pixels()[43 + 43 * 128], 0);  // 215 in the face
  EXPECT_EQ(mask.pixels()[41 + 41 * 128], 1);  // 205
  EXPECT_EQ(mask.pixels()[3 + 3 * 128], 1);    // 215 outside the face
  EXPECT_EQ(mask.pixels()[127 + 127 * 128], 0);
  // The reference graph laid onto the face is the face itself.
  ASSERT_EQ(filter.infoGraph().numberOfNodes(), 6);
  EXPECT_NEAR(filter.infoGraph().position(4).xE, 127.5f, 1e-2);
  EXPECT_NEAR(filter.infoGraph().position(5).yE, 64.5f, 1e-2);

  // The box is needed only for a saturated face.
  carrier.remove(epi_TOOLKIT_BOUNDING_BOX);
  EXPECT_THAT(ebs_errorOf([&] { filter.in(carrier); }), HasSubstr("no bounding box available"));
  filter.saturationIntensityThresholdE = 215;
  filter.in(carrier);
  EXPECT_FALSE(filter.saturated());
  EXPECT_EQ(filter.saturationMask().pixels()[43 + 43 * 128], 1);
}

TEST_F(QualityFilterTest, WithoutSampledNodesTheStatisticsAreNotANumber) {
  const eim_ByteImage image = vfr_testImage(128, 128, [](int32 x, int32) { return x; });
  vfr_QualityFilter filter = filterFor(squareGraph(), {});
  filter.in(faceCarrier(image, squareGraph()));
  EXPECT_TRUE(std::isnan(filter.mean()));
  EXPECT_TRUE(std::isnan(filter.variance()));
  EXPECT_TRUE(std::isnan(filter.qualityScore()));
  EXPECT_EQ(filter.nodeUnsaturated().size(), 6);
}

TEST_F(QualityFilterTest, TheBandRatioFollowsTheStripesOfTheFace) {
  // Vertical stripes of k periods over the whole image: their spectrum lies
  // at radius k, in the middle band for k = 30 and in the low one for 10.
  const egp_SpatialGraph graph =
      graphOf({{-0.5f, -0.5f}, {127.5f, -0.5f}, {127.5f, 127.5f}, {-0.5f, 127.5f}, {64.5f, 64.5f}});
  for (int32 k : {30, 10}) {
    const eim_ByteImage image = vfr_testImage(128, 128, [k](int32 x, int32) {
      return static_cast<uint8>(std::lround(128 + 100 * std::cos(2 * M_PI * k * x / 128)));
    });
    vfr_QualityFilter filter = filterFor(graph, {0, 0, 0, 0, 1});
    filter.in(faceCarrier(image, graph));
    if (k == 30) {
      EXPECT_GT(filter.bandRatio(), 10);
    } else {
      EXPECT_LT(filter.bandRatio(), 0.1);
    }
    EXPECT_GT(filter.qualityScore(), 0);
  }
}

TEST_F(QualityFilterTest, RecordsRoundTripWithTabbedKeys) {
  vfr_QualityFilter filter = filterFor(squareGraph(), {1, 0, 1});
  filter.workWidthE = 64;
  filter.outputFurtherInfoE = true;
  ebs_expectRoundTrip(filter);
  const std::string text = ebs_recordOf(filter, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("\n1.00\nref graph =\t\t\t\tebs_ObjectRef to egp_SpatialGraph"));
  EXPECT_THAT(text, HasSubstr("\nscale factor =\t\t\t\t1\nwork width =\t\t\t\t64\n"
                              "low frequency band =\t\t0\nmiddle frequency band =\t20\n"
                              "high frequency band =\t\t60\nsaturation range =\t\t\t10\n"
                              "feature node on/off =\t\tebs_IntArr size = 3 ( 1, 0, 1 )\n"
                              "saturation intensity threshold = 200\n"
                              "saturation area threshold = 20\noutput further info = true\n"));

  const std::string typed =
      "vfr_QualityFilter\nepi_Module version = 2.01\nmodule id = 6\nprocess approved only = "
      "true\n1.00\nref graph =\t\t\t\tNULL\nscale factor =\t\t\t\t1.5\nwork width =\t\t\t\t32\n"
      "low frequency band =\t\t2\nmiddle frequency band =\t10\nhigh frequency band =\t\t30\n"
      "saturation range =\t\t\t5\nfeature node on/off =\t\tebs_IntArr size = 2 ( 1, 0 )\n"
      "saturation intensity threshold = 180\nsaturation area threshold = 15\n"
      "output further info = true\n";
  vfr_QualityFilter typedIn;
  ebs_readRecord(typedIn, typed, esm_IO_ASCII);
  EXPECT_TRUE(typedIn.refGraphE.empty());
  EXPECT_EQ(typedIn.scaleFactorE, 1.5f);
  EXPECT_EQ(typedIn.workWidthE, 32);
  EXPECT_EQ(typedIn.lowFrequencyBandE, 2);
  EXPECT_EQ(typedIn.middleFrequencyBandE, 10);
  EXPECT_EQ(typedIn.highFrequencyBandE, 30);
  EXPECT_EQ(typedIn.saturationRangeE, 5);
  EXPECT_THAT(valuesOf(typedIn.featureNodeOnOffE), ElementsAre(1, 0));
  EXPECT_EQ(typedIn.saturationIntensityThresholdE, 180);
  EXPECT_EQ(typedIn.saturationAreaThresholdE, 15);
  EXPECT_TRUE(typedIn.outputFurtherInfoE);
  EXPECT_EQ(typedIn.moduleId(), 6);

  // A reference graph of another class is refused and changes nothing.
  vfr_QualityFilter other;
  other.refGraphE = ebs_IntObj(3);
  const std::string refused = ebs_recordOf(other, esm_IO_ASCII);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(typedIn, refused, esm_IO_ASCII); }),
              HasSubstr(":\nref graph holds 'ebs_IntObj', not 'egp_SpatialGraph'"));
  EXPECT_EQ(typedIn.workWidthE, 32);
  EXPECT_THAT(ebs_errorOf([&] { filterFor(squareGraph(), {}).in(epi_CommonDCR()); }),
              HasSubstr("vfr_QualityFilter"));

  ebs_ObjectPtr created;
  created.adopt(vfr_create(0x401020));
  EXPECT_STREQ(created->pid().name(), "vfr_QualityFilter");
}

}  // namespace
}  // namespace quality_filter_test
