// The integral-image scanner: scales, work images, tables, the walk and its
// conversions; the local scanner's walk.
#include "vision/zendrik_legacy/vpf/SatScanner.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/LocalScanner.h"
#include "vision/zendrik_legacy/vpf/RollEstimator.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"

namespace sat_scanner_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// vpe_init runs once for the whole suite. SetUp empties the recorded evaluations, so later count
// checks see only the current test's calls.
class SatScannerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpe_init(); }
  void SetUp() override { vpe_evaluations().clear(); }
};

// Builds a reproducible, noisy gray image: pixel i is the top 8 bits of (i + seedA) times a fixed
// multiplier, so each seed gives different contents.
eim_ByteImage image(int32 widthA, int32 heightA, uint32 seedA) {
  eim_ByteImage result(widthA, heightA, false);
  uint8* p = result.pixels();
  for (int32 i = 0; i < widthA * heightA; ++i) {
    p[i] = static_cast<uint8>(((static_cast<uint32>(i) + seedA) * 2654435761u) >> 24);
  }
  return result;
}

// A scanner created from its class id carries the defaults, and its ASCII record pads every label
// to the same width. Each broken record swaps one line of the good record.
TEST_F(SatScannerTest, RegistryDefaultsAndRecord) {
  ebs_ObjectPtr created;
  created.adopt(vpf_create(0x41C00C));
  const vpf_SatScanner& scanner = static_cast<const vpf_SatScanner&>(*created);
  EXPECT_EQ(scanner.patchWidthE, 24);
  EXPECT_EQ(scanner.patchHeightE, 24);
  EXPECT_EQ(scanner.minScaleE, 1.0f);
  EXPECT_EQ(scanner.maxScaleE, 6.0f);
  EXPECT_EQ(scanner.scaleStepE, 1.1f);
  EXPECT_EQ(ebs_recordOf(scanner, esm_IO_ASCII),
            "vpf_SatScanner 1.00\npatch width =   24\npatch height =  24\nmin scale =     1\n"
            "max scale =     6\nscale step =    1.1\nborder width =  0\nborder height = 0\n");
  ebs_expectRoundTrip(scanner);

  // Configurations that never end a scan are refused at reading.
  const struct {
    const char* from;
    const char* to;
    const char* error;
  } broken[] = {{"scale step =    1.1", "scale step =    1", "never end the scan"},
                {"min scale =     1", "min scale =     0.5", ":\nmin scale 0.500000 is below 1.0"},
                {"patch width =   24", "patch width =   0", "patch of 0 x 24"},
                {"border width =  0", "border width =  -1", "borders -1 and 0"},
                {"border height = 0", "border height = 32", ":\nborder height 32 exceeds 31"}};
  std::string good = ebs_recordOf(scanner, esm_IO_ASCII);
  for (const auto& b : broken) {
    std::string record = good;
    // from must match the record text exactly, padding included; otherwise find returns npos and
    // replace throws.
    record.replace(record.find(b.from), strlen(b.from), b.to);
    vpf_SatScanner target;
    target.patchWidthE = 5;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, record); }), HasSubstr(b.error)) << b.to;
    // A refused record leaves every configuration value as it was, so reading checks the values
    // before storing them.
    EXPECT_EQ(target.patchWidthE, 5);
  }
  vpf_SatScanner endless;
  // A step set directly never passes through read(), so assign() has to refuse it on its own.
  endless.scaleStepE = INFINITY;
  eim_ByteImage small(30, 30, false);
  EXPECT_THAT(ebs_errorOf([&] { endless.assign(small, ets_IntRect(0, 0, 0, 0)); }),
              HasSubstr("never end the scan"));
}

// With a negative max scale the limit comes from the image and is 19.2 here. The cases show
// halving starts above scale 2: 2.0 keeps the source, 2.1 halves once to 1.05, and 5 halves twice
// to 1.25 on a 160 x 120 source.
TEST_F(SatScannerTest, WorkImagesPerScale) {
  eim_ByteImage source = image(640, 480, 1);
  vpf_SatScanner scanner;
  scanner.maxScaleE = -1.0f;
  const struct {
    float scale;
    int32 halvings;
    int32 width;
    int32 height;
  } cases[] = {{1.0f, 0, 639, 479}, {1.5f, 0, 426, 319}, {2.0f, 0, 319, 239},
               {2.1f, 1, 304, 228}, {5.0f, 2, 127, 95}};
  for (const auto& c : cases) {
    scanner.minScaleE = c.scale;
    scanner.assign(source, ets_IntRect(0, 0, 0, 0));
    EXPECT_EQ(scanner.halvings(), c.halvings) << c.scale;
    EXPECT_EQ(scanner.workWidth(), c.width) << c.scale;
    EXPECT_EQ(scanner.workHeight(), c.height) << c.scale;
  }
  EXPECT_FLOAT_EQ(scanner.scaleLimit(), 19.2f);
  // Far beyond the image: thirty halvings leave nothing to resample.
  scanner.minScaleE = 1.0e18f;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  EXPECT_EQ(scanner.workWidth(), 0);
  EXPECT_EQ(scanner.workHeight(), 0);
  // An empty work image has no next scale.
  EXPECT_FALSE(scanner.nextScale());
  scanner.maxScaleE = 6.0f;
  scanner.minScaleE = 1.0f;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  // A positive max scale becomes the limit unchanged.
  EXPECT_EQ(scanner.scaleLimit(), 6.0f);
  std::vector<float> scales;
  do {
    scales.push_back(scanner.scale());
  } while (scanner.nextScale());
  EXPECT_EQ(scales.size(), 19u);  // 1.1^18 = 5.56, 1.1^19 = 6.12 is not below 6
  EXPECT_FLOAT_EQ(scales[1], 1.1f);
  EXPECT_TRUE(scanner.goToScale(6.0f));  // the limit itself is accepted here
  EXPECT_THAT(ebs_errorOf([&] { scanner.goToScale(2.0f); }),
              HasSubstr("This function can only handle increasing scales"));
}

// At scale 1 only 39 of 40 columns and 29 of 30 rows become work pixels. Two borders of 2 give a
// width of 43, and rows from 3 + 29 onward are bottom border.
TEST_F(SatScannerTest, ResamplingAndBorders) {
  // At scale 1 the work pixel (bw + i, bh + j) is the source pixel (i, j).
  eim_ByteImage source = image(40, 30, 3);
  vpf_SatScanner scanner;
  scanner.borderWidthE = 2;
  scanner.borderHeightE = 3;
  scanner.patchWidthE = 4;
  scanner.patchHeightE = 4;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  ASSERT_EQ(scanner.workWidth(), 39 + 4);
  const uint8* work = scanner.workImage().pixels();
  EXPECT_EQ(work[0], 128);
  EXPECT_EQ(work[3 * 43 + 1], 128);
  EXPECT_EQ(work[3 * 43 + 2], source.pixels()[0]);
  EXPECT_EQ(work[(3 + 5) * 43 + 2 + 7], source.pixels()[5 * 40 + 7]);
  EXPECT_EQ(work[(3 + 29) * 43 + 5], 128);  // bottom border row

  // At scale 1.5 the work pixel blends the neighbours in 16.16 fixed point.
  scanner.minScaleE = 1.5f;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  const uint8* p = source.pixels();
  uint32 t = 98304;  // 1.5 * 65536
  uint32 v = 1 * t;
  uint32 fy = v & 0xFFFF;
  uint32 r0 = v >> 16;
  uint32 u = 2 * t;
  uint32 fx = u & 0xFFFF;
  uint32 c0 = u >> 16;
  // For work pixel (2, 1) beyond the borders, v = 98304 gives row 1 with fy = 32768, and u =
  // 196608 gives column 3 with fx = 0. The shifts of 10 and 22 divide by 2^32 in total, so the
  // value is the truncated mean of source (3, 1) and (3, 2).
  auto column = [&](uint32 cA) {
    return (p[r0 * 40 + cA] * (65536 - fy) + p[(r0 + 1) * 40 + cA] * fy) >> 10;
  };
  uint32 expected = (column(c0) * (65536 - fx) + column(c0 + 1) * fx) >> 22;
  EXPECT_EQ(scanner.workImage().pixels()[(3 + 1) * scanner.workWidth() + 2 + 2], expected);

  // A region is copied out first; positions are relative to its corner.
  scanner.minScaleE = 1.0f;
  // The 20 x 20 region gives 19 work columns plus 4 border columns, and work pixel (2, 3) is
  // source pixel (10, 5).
  scanner.assign(source, ets_IntRect(10, 5, 30, 25));
  EXPECT_EQ(scanner.workWidth(), 19 + 4);
  EXPECT_EQ(scanner.workImage().pixels()[3 * 23 + 2], p[5 * 40 + 10]);

  // 19 + 2 x 32760 = 65539 columns. The size check counts both borders.
  scanner.borderWidthE = 32760;  // 19 + 65520 columns
  EXPECT_THAT(ebs_errorOf([&] { scanner.assign(source, ets_IntRect(10, 5, 30, 25)); }),
              HasSubstr("work image of 65539 x 25 with its borders"));
  scanner.borderWidthE = 2;
  eim_ByteImage wide(65536, 1, false);
  EXPECT_THAT(ebs_errorOf([&] { scanner.assign(wide, ets_IntRect(0, 0, 0, 0)); }),
              HasSubstr("sides must stay below 65536"));
}

// With a 39 x 29 work image and 10 x 8 windows, the walk visits x 0 .. 28 and y 0 .. 20. goTo
// still accepts x = 29, but not y = 21.
TEST_F(SatScannerTest, WalkActivityAndConversions) {
  eim_ByteImage source = image(40, 30, 5);
  vpf_SatScanner scanner;
  scanner.patchWidthE = 10;
  scanner.patchHeightE = 8;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));  // work image 39 x 29
  int32 windows = 0;
  scanner.resetScan();
  do {
    ++windows;
  } while (scanner.next(1));
  EXPECT_EQ(windows, (39 - 10) * (29 - 8));
  EXPECT_TRUE(scanner.goTo(29, 0));  // x up to workW - pw is accepted
  EXPECT_FALSE(scanner.goTo(0, 21));  // y must stay below workH - ph
  EXPECT_FALSE(scanner.goTo(-1, 0));

  // The feature sees the window's table entry, the table's stride and 1/sigma.
  ASSERT_TRUE(scanner.goTo(3, 4));
  // The expectation below makes this feature's answer the plain pixel sum of the 10 x 8 window at
  // (3, 4).
  vpe_StepFeature sum(1, 1.0f, 10, 8);
  uint32 total = 0;
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 10; ++x) total += scanner.workImage().pixels()[(4 + y) * 39 + 3 + x];
  }
  EXPECT_EQ(scanner.activity(sum, 0.0f), static_cast<float>(total));
  // A feature larger than the windows would read outside the tables.
  vpe_StepFeature wide(2, 1.0f, 11, 8);
  EXPECT_THAT(ebs_errorOf([&] { scanner.activity(wide, 0.0f); }),
              HasSubstr("a feature of 11 x 8 does not fit windows of 10 x 8"));

  // On a flat image n Q - A^2 is 0, which does not exceed 0. Only the first activity call was
  // recorded: the oversized feature is refused, and the flat window answers -1.
  eim_ByteImage flat(40, 30, false);
  flat.init(77);
  scanner.assign(flat, ets_IntRect(0, 0, 0, 0));
  EXPECT_EQ(scanner.activity(sum, 0.0f), -1.0f);
  EXPECT_TRUE(vpe_evaluations().size() == 1u);

  // pos and scanIndex are inverse; getScanPos rounds ties to even.
  scanner.borderWidthE = 2;
  scanner.borderHeightE = 3;
  scanner.minScaleE = 1.5f;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  // Index 5 w + 7 is work position (7, 5). Removing the borders (2, 3) and multiplying by 1.5
  // gives (7.5, 3).
  ets_Float3DVec at = scanner.pos(5 * scanner.workWidth() + 7);
  EXPECT_EQ(at.xE, (7 - 2) * 1.5f);
  EXPECT_EQ(at.yE, (5 - 3) * 1.5f);
  EXPECT_EQ(scanner.scanIndex(ets_Float2DVec(at.xE, at.yE)), 5 * scanner.workWidth() + 7);
  int32 x = 0;
  int32 y = 0;
  // 3.75 / 1.5 = 2.5 rounds to 2, plus 2 gives 4. 2.25 / 1.5 = 1.5 rounds to 2, plus 3 gives 5.
  scanner.getScanPos(ets_Float2DVec(3.75f, 2.25f), x, y);  // 2.5 -> 2, 1.5 -> 2
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 5);

  scanner.scanRegion(ets_IntRect(2, 2, 20, 15));
  EXPECT_EQ(ebs_errorOf([&] { scanner.goTo(3, 3); }),
            "ert_Error void vpf_SatScanner::goTo( int32 xA, int32 yA ) const:\nThis function may "
            "not be used when a (sub-) scan region was specified");
  // The position is checked before the default estimator is used.
  EXPECT_THAT(ebs_errorOf([&] {
                vpf_RollEstimator none;
                scanner.rollDeg(none, 100, 0, 0.0f, 10.0f, nullptr);
              }),
              HasSubstr("xA (100) or yA (0) out of range"));
}

// The work image is 59 wide. Keeping the windows at x 2 and 30, in order of activity, drops their
// close neighbours. The 1.0 threshold keeps both survivors, which lie 28 columns apart and do not
// overlap.
TEST_F(SatScannerTest, OverlapRemovalOnIndices) {
  eim_ByteImage source = image(60, 40, 7);
  vpf_SatScanner scanner;
  scanner.patchWidthE = 10;
  scanner.patchHeightE = 10;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  int32 w = scanner.workWidth();
  ebs_IntArr idx;
  ebs_FloatArr act;
  // Windows at (0, 0), (2, 0), (30, 0), (31, 1) with activities 1, 3, 2, 0.5.
  for (auto entry : {std::make_pair(0, 1.0f), std::make_pair(2, 3.0f), std::make_pair(30, 2.0f),
                     std::make_pair(w + 31, 0.5f)}) {
    idx.add(entry.first);
    act.add(entry.second);
  }
  EXPECT_EQ(scanner.removeOverlaps(0.5f, idx, act), 2);
  EXPECT_THAT(std::vector<int32>(idx.arrPtr(), idx.arrPtr() + 2), ElementsAre(2, 30));
  EXPECT_EQ(scanner.removeOverlaps(1.0f, idx, act), 2);
}

// On the 40 x 40 image with 24 x 24 windows, the region starting at 10 allows x and y from 10 to
// 15: 6 x 6 = 36 windows. The region is clipped to the image.
TEST_F(SatScannerTest, LocalScannerWalk) {
  eim_ByteImage source = image(40, 40, 9);
  vpf_LocalScanner scanner;
  scanner.assign(source);
  scanner.scanRegion(ets_IntRect(10, 10, 40, 40));
  int32 windows = 0;
  int32 lastX = 0;
  do {
    ++windows;
    lastX = scanner.x();
  } while (scanner.next(1));
  EXPECT_EQ(windows, 36);
  EXPECT_EQ(lastX, 15);
  scanner.scanRegion(ets_IntRect(-5, -5, 100, 100));
  EXPECT_EQ(scanner.region().vecMinE.xE, 0);
  EXPECT_EQ(scanner.region().vecMaxE.yE, 40);
  // goTo accepts x = 40 - 24 but refuses y = 16.
  EXPECT_TRUE(scanner.goTo(16, 0));
  EXPECT_FALSE(scanner.goTo(0, 16));
  eim_ByteImage flat(40, 40, false);
  flat.init(10);
  scanner.assign(flat);
  vpe_StepFeature feature(1, 1.0f, 24, 24);
  EXPECT_EQ(scanner.activity(feature, 0.0f), -1.0f);
  vpe_StepFeature tall(1, 1.0f, 24, 25);
  EXPECT_THAT(ebs_errorOf([&] { scanner.activity(tall, 0.0f); }),
              HasSubstr("a feature of 24 x 25 does not fit windows of 24 x 24"));
  // A window partly outside the image (a region near the border) answers -1.
  scanner.assign(source);
  // The window at (30, 30) reaches past the image, so activity answers -1 without any evaluation
  // being recorded.
  scanner.scanRegion(ets_IntRect(30, 30, 40, 40));
  EXPECT_EQ(scanner.activity(feature, 0.0f), -1.0f);
  EXPECT_TRUE(vpe_evaluations().empty());
  ebs_expectRoundTrip(scanner);
}

}  // namespace
}  // namespace sat_scanner_test
