// The colour precision detector end to end on a planted pattern, its
// cluster averaging and activity, its fallback record, blind regions and the
// refusal of settings that cannot end a scan.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/PrecisionDetector.h"
#include "vision/zendrik_legacy/vcf/RectFeature.h"

namespace precision_detector_test {

using ::testing::HasSubstr;

class PrecisionDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcf_init(); }
};

// A one-stage colour cascade on 4 x 4 patches: one two-cell item (left half
// minus right half of the luminance) whose activation is +1 only in the top
// bin, which a window reaches only when it is an exact step (left bright,
// right dark); -1 elsewhere; threshold 0.
vcf_RectFeature stepFeature() {
  vcf_RectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  f.invAreaE = 1.0f / 16.0f;
  f.dataE.stageSizeArrE.size(1, false);
  f.dataE.rejThrArrE.size(1, false);
  f.dataE.itemsE.size(1, false);
  f.dataE.stageSizeArrE[0] = 1;
  f.dataE.rejThrArrE[0] = 0.0f;
  EXPECT_TRUE(f.dataE.itemsE[0].create(4, 4, 0, 0, 2, 4, 0));
  ebs_FloatArr acts;
  acts.size(16, false);
  for (int32 i = 0; i < 16; ++i) acts[i] = i == 15 ? 1.0f : -1.0f;
  f.dataE.itemsE[0].actArr(acts);
  f.dataE.specsE.rollDevE = 20.0f;
  f.dataE.specsE.transDevE = 0.5f;  // stride 1
  f.dataE.specsE.colorFormatE = vcf_YUV0;
  f.resetActiveStages();
  return f;
}

// A 40 x 30 picture of grey 128 with the step (columns 200, 200, 50, 50)
// planted at (20, 12); neutral chrominance.
eim_SegmLCByteImage stepPicture(bool plantA) {
  eim_SegmLCByteImage image(40, 30, 0, false);
  image.init(128, ebs_UVByte(128, 128));
  if (plantA) {
    uint8* y = image.yImage().pixels();
    for (int32 r = 12; r < 16; ++r) {
      for (int32 c = 20; c < 24; ++c) y[r * 40 + c] = c < 22 ? 200 : 50;
    }
  }
  return image;
}

// Scans scale 1 only: faces of 4 to 4.4 input pixels, ref distance 4.
vcf_PrecisionDetector stepDetector(bool preA) {
  vcf_PrecisionDetector d;
  d.patchSize(4, 4);
  d.scaleStep(2.0f);
  egp_SpatialGraph graph;
  d.refGraph(graph, 4.0f);
  d.setRange(4.0f, 4.4f);
  d.outlierDevs(1, 1, 1);
  d.mainChannels().addFeature(stepFeature());
  if (preA) d.preChannels().addFeature(stepFeature());
  return d;
}

TEST_F(PrecisionDetectorTest, FindsPlantedPattern) {
  for (bool pre : {false, true}) {
    SCOPED_TRACE(pre ? "with pre channels" : "main channels only");
    vcf_PrecisionDetector d = stepDetector(pre);
    vde_DetInfoArr found;
    ASSERT_EQ(d.process(stepPicture(true), ets_IntRect(0, 0, 0, 0), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, 20.0f);
    EXPECT_EQ(found[0].ulsE.yE, 12.0f);
    EXPECT_FLOAT_EQ(found[0].ulsE.zE, 1.0f);
    EXPECT_EQ(found[0].hitE, 1);
    // One window of confidence 1: tanh(0.00005).
    EXPECT_NEAR(found[0].actE, std::tanh(0.00005), 1e-9);
    // A region keeps input coordinates.
    ASSERT_EQ(d.process(stepPicture(true), ets_IntRect(10, 5, 40, 30), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, 20.0f);
    EXPECT_EQ(found[0].ulsE.yE, 12.0f);

    // A blind region over the pattern hides it in pre-channel mode only.
    d.addBlindRegion(ets_IntRect(21, 13, 22, 14));
    d.process(stepPicture(true), ets_IntRect(0, 0, 0, 0), found);
    EXPECT_EQ(found[0].actE > 0.0f, !pre);
    d.clearBlindRegions();
  }
}

TEST_F(PrecisionDetectorTest, FallbackRecordIsFresh) {
  vcf_PrecisionDetector d = stepDetector(false);
  vde_DetInfoArr found;
  // Nothing to find: one record at activity -1.
  ASSERT_EQ(d.process(stepPicture(false), ets_IntRect(0, 0, 0, 0), found), 1);
  EXPECT_EQ(found[0].actE, -1.0f);
  // A detection, then max objects 0: no scan, one record with every field
  // but the activity at its default, nothing left of the earlier run.
  ASSERT_EQ(d.process(stepPicture(true), ets_IntRect(0, 0, 0, 0), found), 1);
  ASSERT_GT(found[0].actE, 0.0f);
  d.setMaxObjects(0.0f);
  ASSERT_EQ(d.process(stepPicture(true), ets_IntRect(0, 0, 0, 0), found), 1);
  const vde_DetInfo fresh;
  EXPECT_EQ(found[0].actE, -1.0f);
  EXPECT_EQ(found[0].ulsE.xE, fresh.ulsE.xE);
  EXPECT_EQ(found[0].ulsE.zE, fresh.ulsE.zE);
  EXPECT_EQ(found[0].hitE, fresh.hitE);
  EXPECT_EQ(found[0].gdxE, fresh.gdxE);
}

TEST_F(PrecisionDetectorTest, ClusterAverage) {
  // Rolls 170 and -170 of equal activity average to 180; a third member
  // beyond the roll limit is an outlier.
  vde_DetInfoArr hits;
  hits.add(vde_DetInfo(ets_Float3DVec(10, 20, 2), 10000, 4, 6, 170, 1, 1));
  hits.add(vde_DetInfo(ets_Float3DVec(10, 20, 2), 10000, 0, 0, -170, 3, 2));
  hits.add(vde_DetInfo(ets_Float3DVec(10, 20, 2), 5000, 0, 0, 90, 3, 1));
  ebs_IntArr indices;
  indices.size(3, false);
  for (int32 i = 0; i < 3; ++i) indices[i] = i;
  vcf_PrecisionDetector d;
  d.patchSize(4, 4);
  d.outlierDevs(30, 1, 1);
  const vde_DetInfo avg = d.weightedAverage(hits, indices, 0, 3);
  EXPECT_FLOAT_EQ(avg.rollE, 180.0f);
  EXPECT_FLOAT_EQ(avg.actE, 20000.0f);
  EXPECT_FLOAT_EQ(avg.tiltE, 2.0f);
  EXPECT_FLOAT_EQ(avg.panE, 3.0f);
  EXPECT_EQ(avg.hitE, 3);
  EXPECT_EQ(avg.gdxE, 1);  // channels 1 and 3 once each: the first
  EXPECT_FLOAT_EQ(avg.ulsE.xE, 10.0f);
  EXPECT_FLOAT_EQ(avg.ulsE.zE, 2.0f);
  EXPECT_FLOAT_EQ(vlf_detectionActivity(avg.actE), 0.7615942f);
  EXPECT_FLOAT_EQ(vlf_detectionActivity(-20000.0f), -0.7615942f);
  EXPECT_THAT(ebs_errorOf([&] { d.weightedAverage(hits, indices, 2, 2); }),
              HasSubstr("vdt_DetInfo vcf_PrecisionDetector::weightedAverage( .... ) const:\n"
                        "offset + size out of range"));
}

TEST_F(PrecisionDetectorTest, SettingsAndRecords) {
  vcf_PrecisionDetector d = stepDetector(true);
  d.setSensitivity(2.5f);
  EXPECT_EQ(d.externalSensitivity(), 2);
  d.setSensitivity(2.6f);
  EXPECT_EQ(d.externalSensitivity(), 3);
  d.setSensitivity(-3.0f);
  d.init();
  EXPECT_EQ(d.minClusterSize(), 4);
  EXPECT_FLOAT_EQ(d.minScale(), 1.0f);
  EXPECT_FLOAT_EQ(d.maxScale(), 1.1f);

  // Steps not above 1 and splits not above 0 never end a scan.
  EXPECT_THAT(ebs_errorOf([&] { d.scaleStep(1.0f); }), HasSubstr("scale step (1) must exceed 1"));
  EXPECT_THAT(ebs_errorOf([&] { d.splitSize(0); }), HasSubstr("split size (0) must be positive"));
  EXPECT_EQ(d.scaleStep(), 2.0f);
  EXPECT_EQ(d.splitSize(), 65000);

  const std::string text = ebs_recordOf(d, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vcf_PrecisionDetector 1.01\npatch size =                  "));
  EXPECT_THAT(text, HasSubstr("\ndetections per object =       210\n"));
  ebs_expectRoundTrip(d);
  ebs_expectEditsRefused(
      d, {{"scale step =                  2", "scale step = 1", "scale step (1) must exceed 1"},
          {"split size =                  65000", "split size = 0",
           "split size (0) must be positive"},
          {"pan map =                     ebs_ObjectRef to NULL",
           "pan map = ebs_ObjectRef to vcf_PatchSize 1.00\nwidth = 4\nheight = 4",
           "pan map holds vcf_PatchSize, not vcf_AngleMap"}});

  // Errors of a scan and of an unset ref graph.
  vde_DetInfoArr found;
  EXPECT_THAT(ebs_errorOf([&] { d.process(eim_ByteImage(8, 8, false), found); }),
              HasSubstr("Input image (eim_ByteImage) must be eim_SegmLCByteImage"));
  vcf_PrecisionDetector empty;
  egp_SpatialGraph placed;
  EXPECT_THAT(ebs_errorOf([&] { empty.createGraph(vde_DetInfo(), placed); }),
              HasSubstr("no ref graph"));
  EXPECT_THAT(ebs_errorOf([&] { empty.process(stepPicture(false), ets_IntRect(), found); }),
              HasSubstr("no active channels"));
}

}  // namespace precision_detector_test
