// The colour precision detector end to end on a planted pattern, its
// pyramid and sections, cluster averaging and activity, fallback record,
// blind regions, angle maps, older records and the refusal of settings that
// cannot end a scan.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vcf/AngleMap.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/PrecisionDetector.h"
#include "vision/zendrik_legacy/vcf/RectFeature.h"
#include "vision/zendrik_legacy/vlf/DetectorTestUtil.h"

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

// The same picture with steps enlarged sizeA / 4 times at the given corners.
eim_SegmLCByteImage stepsPicture(std::initializer_list<std::pair<int32, int32>> cornersA,
                                 int32 sizeA = 4) {
  eim_SegmLCByteImage image = stepPicture(false);
  uint8* y = image.yImage().pixels();
  for (const auto& corner : cornersA) {
    for (int32 r = corner.second; r < corner.second + sizeA; ++r) {
      for (int32 c = corner.first; c < corner.first + sizeA; ++c) {
        y[r * 40 + c] = c < corner.first + sizeA / 2 ? 200 : 50;
      }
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
    // A region keeps input coordinates; one beside the picture means all
    // of it.
    for (const ets_IntRect& region : {ets_IntRect(10, 5, 40, 30), ets_IntRect(50, 40, 60, 50)}) {
      ASSERT_EQ(d.process(stepPicture(true), region, found), 1);
      EXPECT_EQ(found[0].ulsE.xE, 20.0f);
      EXPECT_EQ(found[0].ulsE.yE, 12.0f);
    }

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
  // Moves of 0.1 or less keep the detector prepared.
  d.setRange(4.1f, 4.3f);
  EXPECT_TRUE(d.initialised());
  d.setRange(4.2f, 4.4f);
  EXPECT_FALSE(d.initialised());
  d.setRange(4.0f, 4.4f);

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
  // Subsampled chrominance is refused, not read as full-size planes.
  EXPECT_THAT(ebs_errorOf([&] {
                d.process(eim_SegmLCByteImage(40, 30, 1, false), ets_IntRect(), found);
              }),
              HasSubstr("chrominance must have the luminance's resolution"));
  vcf_PrecisionDetector empty;
  egp_SpatialGraph placed;
  EXPECT_THAT(ebs_errorOf([&] { empty.createGraph(vde_DetInfo(), placed); }),
              HasSubstr("no ref graph"));
  EXPECT_THAT(ebs_errorOf([&] { empty.process(stepPicture(false), ets_IntRect(), found); }),
              HasSubstr("no active channels"));
  // With the default ref distance 0 the scale range starts at infinity:
  // nothing is scanned, the result is the fallback record.
  empty.mainChannels().addFeature(stepFeature());
  empty.patchSize(4, 4);
  ASSERT_EQ(empty.process(stepPicture(true), ets_IntRect(), found), 1);
  EXPECT_EQ(found[0].actE, -1.0f);
  EXPECT_EQ(found[0].ulsE.xE, 0.0f);
  // A failed preparation is not taken for a finished one: the next scan
  // fails again.
  vcf_PrecisionDetector wide = stepDetector(false);
  wide.patchSize(5, 4);
  for (int32 call = 0; call < 2; ++call) {
    EXPECT_THAT(ebs_errorOf([&] { wide.process(stepPicture(true), ets_IntRect(), found); }),
                HasSubstr("void vcf_PrecisionDetector::init() const:\npatch size mismatch"));
    EXPECT_FALSE(wide.initialised());
  }
}


TEST_F(PrecisionDetectorTest, PyramidHalvesRectangles) {
  // Rectangle (1, 1, 5, 3) of a 5 x 3 picture: two 2 x 2 blocks, luminance
  // and both chrominance values rounded means; odd sizes drop the rest.
  eim_SegmLCByteImage source(5, 3, 0, false);
  const uint8 luma[15] = {0, 0, 0, 0, 0, 0, 10, 20, 30, 41, 0, 11, 22, 33, 44};
  std::copy(luma, luma + 15, source.yImage().pixels());
  uint8* uv = reinterpret_cast<uint8*>(source.uvImage().pixels());
  for (int32 i = 0; i < 15; ++i) {
    uv[2 * i] = static_cast<uint8>(100 + i);
    uv[2 * i + 1] = static_cast<uint8>(200 - 3 * i);
  }
  eim_SegmLCByteImage target;
  vcf_PrecisionDetector::downscale(source, ets_IntRect(1, 1, 5, 3), target);
  ASSERT_EQ(target.width(), 2);
  ASSERT_EQ(target.height(), 1);
  // (10 + 20 + 11 + 22 + 2) >> 2 = 16, (30 + 41 + 33 + 44 + 2) >> 2 = 37.
  EXPECT_EQ(target.yImage().pixels()[0], 16);
  EXPECT_EQ(target.yImage().pixels()[1], 37);
  // u of pixels 6, 7, 11, 12: (106 + 107 + 111 + 112 + 2) >> 2 = 109; v:
  // (182 + 179 + 167 + 164 + 2) >> 2 = 173.
  const uint8* out = reinterpret_cast<const uint8*>(target.uvImage().pixels());
  EXPECT_EQ(out[0], 109);
  EXPECT_EQ(out[1], 173);
  EXPECT_EQ(out[2], 111);  // (108 + 109 + 113 + 114 + 2) >> 2
  EXPECT_EQ(out[3], 167);  // (176 + 173 + 161 + 158 + 2) >> 2
  // In place: the whole picture halved into itself.
  vcf_PrecisionDetector::downscale(source, ets_IntRect(0, 0, 4, 2), source);
  ASSERT_EQ(source.width(), 2);
  EXPECT_EQ(source.yImage().pixels()[0], 3);   // (0 + 0 + 0 + 10 + 2) >> 2
  EXPECT_EQ(source.yImage().pixels()[1], 13);  // (0 + 0 + 20 + 30 + 2) >> 2
}

TEST_F(PrecisionDetectorTest, FindsLargePatternThroughThePyramid) {
  // A step twice the patch at (20, 12), scanned at scale 2 in the region
  // from (10, 4): halved first (downscale exp 0; the pyramid's corner is the
  // region's) or averaged over 2 x 2 pixels (exp 1); found at its place.
  for (int32 exp : {0, 1}) {
    SCOPED_TRACE(exp);
    vcf_PrecisionDetector d = stepDetector(false);
    d.setRange(8.0f, 8.8f);
    d.downscaleExp(exp);
    vde_DetInfoArr found;
    ASSERT_EQ(d.process(stepsPicture({{20, 12}}, 8), ets_IntRect(10, 4, 40, 30), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, 20.0f);
    EXPECT_EQ(found[0].ulsE.yE, 12.0f);
    EXPECT_FLOAT_EQ(found[0].ulsE.zE, 2.0f);
    EXPECT_GT(found[0].actE, 0.0f);
  }
}

TEST_F(PrecisionDetectorTest, SectionsOverlapByHalfAPatch) {
  // Split size 16 cuts the 40 x 30 picture into 3 x 2 sections, each grown
  // by ceil(4 x 0.5) = 2 towards its neighbours.
  vcf_PrecisionDetector d = stepDetector(false);
  d.splitSize(16);
  // A step in the last section, one that only the overlap of section (1, 0)
  // holds whole, and one that both (0, 0) and (1, 0) hold (two hits).
  struct Case {
    int32 xE;
    int32 yE;
    int32 hitsE;
  };
  for (const Case& c : {Case{30, 20, 1}, Case{13, 5, 1}, Case{12, 5, 2}}) {
    SCOPED_TRACE(c.xE);
    vde_DetInfoArr found;
    ASSERT_EQ(d.process(stepsPicture({{c.xE, c.yE}}), ets_IntRect(), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, static_cast<float>(c.xE));
    EXPECT_EQ(found[0].ulsE.yE, static_cast<float>(c.yE));
    EXPECT_EQ(found[0].hitE, c.hitsE);
  }

  // Section (1, 1): columns 14 .. 27 and rows 15 .. 30, grown by 2 (at the
  // scale of the last scan, 1) on the sides that have neighbours.
  const ets_IntRect area(0, 0, 40, 30);
  const ets_IntRect middle = d.workRegion(area, 1, 1, 3, 2);
  EXPECT_EQ(middle.vecMinE.xE, 12);
  EXPECT_EQ(middle.vecMinE.yE, 13);
  EXPECT_EQ(middle.vecMaxE.xE, 29);
  EXPECT_EQ(middle.vecMaxE.yE, 30);
  const ets_IntRect first = d.workRegion(area, 0, 0, 3, 2);
  EXPECT_EQ(first.vecMinE.xE, 0);
  EXPECT_EQ(first.vecMaxE.xE, 16);
  EXPECT_EQ(first.vecMaxE.yE, 17);

  // The hit budget is checked before each section: with one hit allowed,
  // the step at (12, 5) is found in section (0, 0) only.
  d.setMaxObjects(1.0f);
  d.detectionsPerObject(1.0f);
  vde_DetInfoArr found;
  ASSERT_EQ(d.process(stepsPicture({{12, 5}, {30, 20}}), ets_IntRect(), found), 1);
  EXPECT_EQ(found[0].ulsE.xE, 12.0f);
  EXPECT_EQ(found[0].hitE, 1);
}

TEST_F(PrecisionDetectorTest, AngleMapsShapeThePose) {
  // The mirror channel finds windows beside the step.
  const vcf_PrecisionDetector posed =
      vlf_posedDetector<vcf_ChannelArr>(stepDetector(false), stepFeature());
  const vcf_PrecisionDetector mapped = vlf_withAngleMaps<vcf_AngleMap>(posed);
  for (const vcf_PrecisionDetector* d : {&posed, &mapped}) {
    SCOPED_TRACE(d == &mapped ? "mapped" : "unmapped");
    vde_DetInfoArr found;
    ASSERT_GE(d->process(stepPicture(true), ets_IntRect(), found), 2);
    vlf_expectPoses(found, d == &mapped, 20.0f);
  }
}

TEST_F(PrecisionDetectorTest, OlderRecordKeepsTheObjectLimits) {
  // A record of version 1.00, typed by hand, ends after the tilt map: max
  // objects and detections per object keep their values.
  vcf_PrecisionDetector d;
  d.setMaxObjects(3.0f);
  d.detectionsPerObject(50.0f);
  const std::string old =
      "vcf_PrecisionDetector 1.00\n"
      "patch size = vcf_PatchSize 1.00\nwidth = 6\nheight = 5\n"
      "min distance = 7\nmax distance = 70\nmin roll = -30\nmax roll = 30\n"
      "internal sensitivity = 1\nexternal sensitivity = -2\nmin variance = 1.5\n"
      "scale step = 1.25\nborder width = 1\nborder height = 2\nsplit size = 300\n"
      "downscale exp = 1\nborder softening = 0.5\noverlap thr = 0.25\n"
      "outlier roll dev = 5\noutlier log scale dev = 0.5\noutlier center dev = 0.75\n"
      "ref graph = ebs_ObjectRef to NULL\nref distance = 12\n"
      "pre channels = vcf_ChannelArr 1.00\nfeature list = ebs_ObjectList\nend_of_list\n"
      "main channels = vcf_ChannelArr 1.00\nfeature list = ebs_ObjectList\nend_of_list\n"
      "pan map = ebs_ObjectRef to NULL\ntilt map = ebs_ObjectRef to NULL\n";
  ebs_readRecord(d, old, esm_IO_ASCII);
  const std::string back = ebs_recordOf(d, esm_IO_ASCII);
  EXPECT_THAT(back, HasSubstr("\nsplit size =                  300\n"
                              "downscale exp =               1\n"));
  EXPECT_THAT(back, HasSubstr("\nref distance =                12\n"));
  EXPECT_THAT(back, HasSubstr("\nmax objects =                 3\n"
                              "detections per object =       50\n"));
  EXPECT_FLOAT_EQ(d.scaleStep(), 1.25f);
}

}  // namespace precision_detector_test
