// The gray advanced detector end to end on a planted pattern: region
// offsets, the fallback record, the pyramid steps, section tables, the
// refusals of settings that cannot scan and the hit cap.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

namespace advanced_detector_test {

using ::testing::HasSubstr;

class AdvancedDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

// A one-stage cascade on 4 x 4 patches whose single two-cell item (left half
// minus right half) reaches its top bin, the only one worth +1, only on an
// exact step (left bright, right dark); threshold thresholdA.
vlf_CompactRectFeature stepFeature(float thresholdA = 0.0f) {
  vlf_CompactRectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  f.invAreaE = 1.0f / 16.0f;
  f.dataE.stageSizeArrE.size(1, false);
  f.dataE.rejThrArrE.size(1, false);
  f.dataE.itemsE.size(1, false);
  f.dataE.stageSizeArrE[0] = 1;
  f.dataE.rejThrArrE[0] = thresholdA;
  EXPECT_TRUE(f.dataE.itemsE[0].create(4, 4, 0, 0, 2, 4, 0));
  ebs_FloatArr acts;
  acts.size(16, false);
  for (int32 i = 0; i < 16; ++i) acts[i] = i == 15 ? 1.0f : -1.0f;
  f.dataE.itemsE[0].actArr(acts);
  f.dataE.specsE.rollDevE = 20.0f;
  f.dataE.specsE.transDevE = 0.5f;  // stride 1
  f.resetActiveStages();
  return f;
}

// Grey 128 with the step (columns 200, 200, 50, 50) planted at (x, y).
eim_ByteImage stepPicture(int32 widthA, int32 heightA, int32 xA, int32 yA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < widthA * heightA; ++i) image.pixels()[i] = 128;
  for (int32 r = yA; r < yA + 4; ++r) {
    for (int32 c = xA; c < xA + 4; ++c) image.pixels()[r * widthA + c] = c < xA + 2 ? 200 : 50;
  }
  return image;
}

// Scale 1 only (faces of 4 to 4.4 pixels, nodes 1 and 2 four apart), single
// hits kept, no roll refinement.
vlf_AdvancedDetector stepDetector() {
  vlf_AdvancedDetector d;
  d.patchSize(4, 4);
  d.scaleStep(2.0f);
  d.refGraph(egp_testGraph({{1, 0, 0, 0}, {2, 4, 0, 0}}), 1, 2);
  d.setRange(4.0f, 4.4f);
  d.setSensitivity(0.0f);
  d.outlierDevs(1, 1, 1);
  d.rollRefinement(false);
  d.mainChannels().addFeature(stepFeature());
  return d;
}

TEST_F(AdvancedDetectorTest, FindsPlantedPatternInRegions) {
  const eim_ByteImage picture = stepPicture(320, 260, 160, 110);
  for (int32 section : {0, 12}) {
    SCOPED_TRACE(section);
    vlf_AdvancedDetector d = stepDetector();
    d.sectionHeight(section);
    vde_DetInfoArr found;
    ASSERT_EQ(d.process(picture, ets_IntRect(), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, 160.0f);
    EXPECT_EQ(found[0].ulsE.yE, 110.0f);
    EXPECT_FLOAT_EQ(found[0].ulsE.zE, 1.0f);
    EXPECT_GT(found[0].actE, 0.0f);
    // The region (100, 50, 300, 250): found at (60, 60) in it, reported in
    // the picture's coordinates.
    ASSERT_EQ(d.process(picture, ets_IntRect(100, 50, 300, 250), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, 160.0f);
    EXPECT_EQ(found[0].ulsE.yE, 110.0f);
  }
  // The default sensitivity (-1) drops single-hit clusters; the fallback
  // record stays relative to the region's corner.
  vlf_AdvancedDetector d = stepDetector();
  d.setSensitivity(-1.0f);
  vde_DetInfoArr found;
  ASSERT_EQ(d.process(picture, ets_IntRect(100, 50, 300, 250), found), 1);
  EXPECT_EQ(found[0].actE, -1.0f);
  EXPECT_EQ(found[0].ulsE.xE, 60.0f);
  EXPECT_EQ(found[0].ulsE.yE, 60.0f);
  // A region beside the picture yields nothing: a fresh fallback record.
  ASSERT_EQ(d.process(picture, ets_IntRect(400, 10, 500, 90), found), 1);
  EXPECT_EQ(found[0].actE, -1.0f);
  EXPECT_EQ(found[0].ulsE.xE, vde_DetInfo().ulsE.xE);
  EXPECT_EQ(found[0].hitE, 1);
}

TEST_F(AdvancedDetectorTest, PyramidSteps) {
  eim_ByteImage row(3, 1, false);
  row.pixels()[0] = 10;
  row.pixels()[1] = 20;
  row.pixels()[2] = 31;
  vlf_AdvancedDetector d = stepDetector();
  d.setRange(2.0f, 2.2f);  // min scale 0.5: enlarged once
  d.init();
  d.assign(row, ets_IntRect());
  EXPECT_EQ(d.level(), -1);
  const eim_ByteImage& level = d.levelImage();
  ASSERT_EQ(level.width(), 6);
  ASSERT_EQ(level.height(), 2);
  EXPECT_EQ(std::vector<int32>(level.pixels(), level.pixels() + 12),
            (std::vector<int32>{10, 15, 20, 26, 31, 31, 10, 15, 20, 26, 31, 31}));
  // At factor 1 the inner work block is the level image less a column and
  // a row.
  EXPECT_EQ(d.workImage().width(), 5);
  EXPECT_EQ(std::vector<int32>(d.workImage().pixels(), d.workImage().pixels() + 5),
            (std::vector<int32>{10, 15, 20, 26, 31}));
  d.downscale();
  EXPECT_EQ(d.level(), 0);
  ASSERT_EQ(d.levelImage().width(), 3);
  EXPECT_EQ(std::vector<int32>(d.levelImage().pixels(), d.levelImage().pixels() + 3),
            (std::vector<int32>{10, 20, 31}));
}

TEST_F(AdvancedDetectorTest, RefusedSettings) {
  vlf_AdvancedDetector d = stepDetector();
  EXPECT_THAT(ebs_errorOf([&] { d.scaleStep(1.0f); }), HasSubstr("scale step (1) must exceed 1"));
  EXPECT_THAT(ebs_errorOf([&] { d.borders(0, 32, 0.0f, false); }),
              HasSubstr(":\n borderHeightE >= 32"));
  const std::string text = ebs_recordOf(d, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vlf_AdvancedDetector 1.02\npatch size =                  "));
  EXPECT_THAT(text, HasSubstr("\nuse border in eff max scale = "));
  ebs_expectRoundTrip(d);
  ebs_expectEditsRefused(
      d, {{"scale step =                  2", "scale step = 1", "scale step (1) must exceed 1"},
          {"border height =               0", "border height = 32", " borderHeightE >= 32"},
          {"local detector =              ebs_ObjectRef to NULL",
           "local detector = ebs_ObjectRef to vlf_PatchSize 1.00\nwidth = 4\nheight = 4",
           "local detector holds vlf_PatchSize, not vde_LocalDetector"}});

  const eim_ByteImage picture = stepPicture(40, 30, 20, 12);
  vde_DetInfoArr found;
  vlf_AdvancedDetector bare;
  bare.patchSize(4, 4);
  EXPECT_THAT(ebs_errorOf([&] { bare.process(picture, ets_IntRect(), found); }),
              HasSubstr("void vlf_AdvancedDetector::init() const:\nno ref graph"));
  egp_SpatialGraph graph;
  EXPECT_THAT(ebs_errorOf([&] { bare.createGraph(vde_DetInfo(), graph); }),
              HasSubstr("no ref graph"));
  bare.refGraph(egp_testGraph({{1, 0, 0, 0}}), 1, 2);
  EXPECT_THAT(ebs_errorOf([&] { bare.process(picture, ets_IntRect(), found); }),
              HasSubstr("Could not determine reference distance in reference graph"));
  d.sectionHeight(3);
  EXPECT_THAT(ebs_errorOf([&] { d.process(picture, ets_IntRect(), found); }),
              HasSubstr("createSectionIntImages() const:\nsectionHeightE (3) too low"));
}

TEST_F(AdvancedDetectorTest, HitListIsCapped) {
  // Every varying window passes: the hit list stops at its cap.
  eim_ByteImage noise(420, 420, false);
  for (int32 i = 0; i < 420 * 420; ++i) noise.pixels()[i] = static_cast<uint8>((i * 7919) % 251);
  vlf_AdvancedDetector d = stepDetector();
  d.mainChannels() = vlf_ChannelArr();
  d.mainChannels().addFeature(stepFeature(-2.0f));
  d.overlapThr(-1.0f);  // one cluster of all hits
  d.outlierDevs(1e6f, 1e6f, 1e6f);
  vde_DetInfoArr found;
  d.process(noise, ets_IntRect(), found);
  int32 hits = 0;
  for (int32 i = 0; i < found.size(); ++i) hits += found[i].hitE;
  EXPECT_EQ(hits, vlf_AdvancedDetector::kHitCap);
}

}  // namespace advanced_detector_test
