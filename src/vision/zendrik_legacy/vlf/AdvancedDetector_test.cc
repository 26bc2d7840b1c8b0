// The gray advanced detector end to end on a planted pattern: region
// offsets, the fallback record, the pyramid steps, section tables, blind
// regions, angle maps, roll refinement, graph placement, old records, the
// refusals of settings that cannot scan and the hit cap.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/TestDetectors.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/DetectorTestUtil.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"

namespace advanced_detector_test {

using ::testing::HasSubstr;

class AdvancedDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vlf_init();
    eit_init();
  }
};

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
  d.mainChannels().addFeature(vlf_stepFeature());
  return d;
}

TEST_F(AdvancedDetectorTest, FindsPlantedPatternInRegions) {
  const eim_ByteImage picture = vlf_stepPicture(320, 260, 160, 110);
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
    // A region wholly above and left of the picture means all of it.
    ASSERT_EQ(d.process(picture, ets_IntRect(-50, -40, -10, -5), found), 1);
    EXPECT_EQ(found[0].ulsE.xE, 160.0f);
    EXPECT_EQ(found[0].ulsE.yE, 110.0f);
  }
  // Four times as large: the region is halved once and sampled at every
  // second pixel.
  const eim_ByteImage large = vlf_stepPicture(320, 260, 160, 110, 16);
  for (int32 section : {0, 12}) {
    SCOPED_TRACE(section);
    vlf_AdvancedDetector d = stepDetector();
    d.sectionHeight(section);
    d.setRange(16.0f, 17.6f);
    vde_DetInfoArr found;
    ASSERT_EQ(d.process(large, ets_IntRect(100, 50, 300, 250), found), 1);
    EXPECT_EQ(d.level(), 1);
    EXPECT_EQ(found[0].ulsE.xE, 160.0f);
    EXPECT_EQ(found[0].ulsE.yE, 110.0f);
    EXPECT_FLOAT_EQ(found[0].ulsE.zE, 4.0f);
    EXPECT_GT(found[0].actE, 0.0f);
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
  EXPECT_FALSE(d.setMaxObjects(3.0f));  // no output limit
  EXPECT_THAT(ebs_errorOf([&] { d.scaleStep(1.0f); }), HasSubstr("scale step (1) must exceed 1"));
  EXPECT_THAT(ebs_errorOf([&] { d.borders(0, 32, 0.0f, false); }),
              HasSubstr(":\n borderHeightE >= 32"));
  const std::string text = ebs_recordOf(d, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vlf_AdvancedDetector 1.02\npatch size =                  "));
  EXPECT_THAT(text, HasSubstr("\nuse border in eff max scale = "));
  ebs_expectRoundTrip(d);
  ebs_expectEditsRefused(
      d, {{"scale step =                  2", "scale step = 1", "scale step (1) must exceed 1"},
          {"border height =               0", "border height = 32",
           ":\nborder height 32 exceeds 31"},
          {"local detector =              ebs_ObjectRef to NULL",
           "local detector = ebs_ObjectRef to vlf_PatchSize 1.00\nwidth = 4\nheight = 4",
           "local detector holds vlf_PatchSize, not vde_LocalDetector"}});

  const eim_ByteImage picture = vlf_stepPicture(40, 30, 20, 12);
  vde_DetInfoArr found;
  vlf_AdvancedDetector bare;
  bare.patchSize(4, 4);
  EXPECT_THAT(ebs_errorOf([&] { bare.process(picture, ets_IntRect(), found); }),
              HasSubstr("void vlf_AdvancedDetector::init() const:\nno ref graph"));
  egp_SpatialGraph graph;
  EXPECT_THAT(ebs_errorOf([&] { bare.createGraph(vde_DetInfo(), graph); }),
              HasSubstr("no ref graph"));
  bare.refGraph(egp_testGraph({{1, 0, 0, 0}}), 1, 2);
  // A failed preparation is not taken for a finished one: the next scan
  // fails again.
  for (int32 call = 0; call < 2; ++call) {
    EXPECT_THAT(ebs_errorOf([&] { bare.process(picture, ets_IntRect(), found); }),
                HasSubstr("Could not determine reference distance in reference graph"));
  }
  vlf_AdvancedDetector wide = stepDetector();
  wide.patchSize(5, 4);
  for (int32 call = 0; call < 2; ++call) {
    EXPECT_THAT(ebs_errorOf([&] { wide.process(picture, ets_IntRect(), found); }),
                HasSubstr("void vlf_AdvancedDetector::init() const:\npatch size mismatch"));
  }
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
  d.mainChannels().addFeature(vlf_stepFeature(-2.0f));
  d.overlapThr(-1.0f);  // one cluster of all hits
  d.outlierDevs(1e6f, 1e6f, 1e6f);
  vde_DetInfoArr found;
  d.process(noise, ets_IntRect(), found);
  int32 hits = 0;
  for (int32 i = 0; i < found.size(); ++i) hits += found[i].hitE;
  EXPECT_EQ(hits, vlf_AdvancedDetector::kHitCap);
}


// Every accepted window of a scan as a detection of its own: clusters of one
// (no two windows overlap by more than 2) and no roll refinement.
std::vector<std::vector<float>> windowsOf(const vlf_AdvancedDetector& dA,
                                          const eim_ByteImage& imageA) {
  vde_DetInfoArr found;
  dA.process(imageA, ets_IntRect(), found);
  std::vector<std::vector<float>> windows;
  for (int32 i = 0; i < found.size(); ++i) {
    windows.push_back({found[i].ulsE.xE, found[i].ulsE.yE, found[i].ulsE.zE, found[i].actE});
  }
  std::sort(windows.begin(), windows.end());
  return windows;
}

TEST_F(AdvancedDetectorTest, SectionTablesScanAsFullTables) {
  // Windows graded by their contrast, over three scales: the tables of a
  // band of rows, moved down as the scan goes (at every row when the band is
  // one window high), give the windows of the full tables.
  eim_ByteImage noise(60, 48, false);
  for (int32 i = 0; i < 60 * 48; ++i) noise.pixels()[i] = static_cast<uint8>((i * 7919) % 251);
  vlf_AdvancedDetector d = stepDetector();
  d.mainChannels() = vlf_ChannelArr();
  d.mainChannels().addFeature(vlf_stepFeature(-100.0f, true));
  d.setRange(4.0f, 9.0f);
  d.scaleStep(1.4f);
  d.borders(2, 3, 0.5f, false);
  d.overlapThr(2.0f);
  const std::vector<std::vector<float>> full = windowsOf(d, noise);
  ASSERT_GT(full.size(), 2000u);
  float largest = 0.0f;
  for (const std::vector<float>& w : full) largest = std::max(largest, w[2]);
  EXPECT_EQ(largest, 1.96f);  // three scales: 1, 1.4, 1.96
  for (int32 section : {4, 5, 11}) {
    SCOPED_TRACE(section);
    d.sectionHeight(section);
    EXPECT_EQ(windowsOf(d, noise), full);
  }
}

TEST_F(AdvancedDetectorTest, BlindRegionsHideOverlappingWindows) {
  // The pattern's window covers (160, 110) to (164, 114). With pre channels
  // a window is skipped when it overlaps a blind region, in the region's
  // coordinates and past the work image's border; without, nothing is.
  const eim_ByteImage picture = vlf_stepPicture(320, 260, 160, 110);
  struct Case {
    ets_IntRect blindE;
    bool foundE;
  };
  // A window is blind from one patch size before a blind region, so that
  // one touching it on the left or above is blind too.
  const Case cases[] = {
      {ets_IntRect(163, 113, 170, 120), false},  // overlaps the last pixel
      {ets_IntRect(164, 110, 170, 120), false},  // touches the right edge
      {ets_IntRect(165, 110, 170, 120), true},   // a column right of it
      {ets_IntRect(150, 115, 170, 120), true},   // a row below it
      {ets_IntRect(150, 100, 161, 111), false},  // overlaps the first pixel
      {ets_IntRect(150, 100, 160, 110), true},   // above and left of it
  };
  for (const Case& c : cases) {
    for (bool pre : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.blindE.vecMinE.xE << "," << c.blindE.vecMinE.yE
                                      << (pre ? " pre" : ""));
      vlf_AdvancedDetector d = stepDetector();
      d.borders(3, 2, 0.0f, false);
      if (pre) d.preChannels().addFeature(vlf_stepFeature());
      d.addBlindRegion(ets_IntRect(0, 0, 5, 5));  // outside the region: ignored
      d.addBlindRegion(c.blindE);
      vde_DetInfoArr found;
      ASSERT_EQ(d.process(picture, ets_IntRect(100, 50, 300, 250), found), 1);
      EXPECT_EQ(found[0].actE > 0.0f, c.foundE || !pre);
    }
  }
}

TEST_F(AdvancedDetectorTest, AngleMapsShapeThePose) {
  // The mirror channel finds windows beside the pattern.
  const vlf_AdvancedDetector posed =
      vlf_posedDetector<vlf_ChannelArr>(stepDetector(), vlf_stepFeature());
  const vlf_AdvancedDetector mapped = vlf_withAngleMaps<vlf_AngleMap>(posed);
  for (const vlf_AdvancedDetector* d : {&posed, &mapped}) {
    SCOPED_TRACE(d == &mapped ? "mapped" : "unmapped");
    vde_DetInfoArr found;
    ASSERT_EQ(d->process(vlf_stepPicture(40, 30, 20, 12), ets_IntRect(), found), 3);
    vlf_expectPoses(found, d == &mapped, 20.0f);
  }
}

// Scores a 32 x 32 window by its likeness to the saddle 128 + 0.45 x y (x,
// y counted from the window's centre): confidence minus the mean absolute
// difference; roll dev 10, so roll refinement tries steps of 4 degrees.
class SaddleFeature : public vlf_Feature {
 public:
  SaddleFeature() { specsE.rollDevE = 10.0f; }
  const vlf_Specs& specs() const override { return specsE; }
  int32 patchWidth() const override { return 32; }
  int32 patchHeight() const override { return 32; }
  float activity(const vlf_Patch& patchA) const override {
    const uint8* p = patchA.pixelPtr();
    float sum = 0.0f;
    for (int32 j = 0; j < 32; ++j) {
      for (int32 i = 0; i < 32; ++i) {
        sum += std::fabs(static_cast<float>(p[j * patchA.imgWidth() + i]) -
                         (128.0f + 0.45f * static_cast<float>((i - 16) * (j - 16))));
      }
    }
    return -sum / 1024.0f;
  }
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    opinionA.reset(1);
    opinionA.stageE = 1;
    opinionA.stagesE = 1;
    opinionA.confidenceE = activity(patchA);
    return 1;
  }
  void roll(float) override {}
  void mirror(float) override {}

 private:
  vlf_Specs specsE;
};

// A 128 x 128 picture holding the saddle at twice its size, its window's
// corner at (32, 32), turned by rollA degrees about the window's centre
// (64, 64) the way a detection's pose turns the reference graph: a point p
// of the upright saddle goes to (cos r p.x - sin r p.y, sin r p.x + cos r
// p.y).
eim_ByteImage saddlePicture(double rollA) {
  eim_ByteImage image(128, 128, false);
  const double a = rollA * M_PI / 180.0;
  for (int32 y = 0; y < 128; ++y) {
    for (int32 x = 0; x < 128; ++x) {
      const double dx = (x - 64) * 0.5;
      const double dy = (y - 64) * 0.5;
      const double u = std::cos(a) * dx + std::sin(a) * dy;
      const double v = -std::sin(a) * dx + std::cos(a) * dy;
      image.pixels()[y * 128 + x] =
          static_cast<uint8>(std::lround(std::clamp(128.0 + 0.45 * u * v, 0.0, 255.0)));
    }
  }
  return image;
}

TEST_F(AdvancedDetectorTest, RollRefinementTurnsTheWindowOnly) {
  // The detection's channel is already turned to its roll: the window is
  // turned by -8 .. 8 degrees only and the best correction is added.
  vlf_AdvancedDetector d = stepDetector();
  d.patchSize(32, 32);
  const SaddleFeature feature;
  struct Case {
    double pictureRollE;
    float detectionRollE;
    float refinedRollE;
  };
  for (const Case& c : {Case{8, 0, 8}, Case{-8, 0, -8}, Case{4, 0, 4}, Case{0, 0, 0},
                        Case{-4, 90, 86}, Case{8, -170, -162}}) {
    SCOPED_TRACE(c.pictureRollE);
    const vde_DetInfo detection(ets_Float3DVec(32, 32, 2), 0.5f, 1, 2, c.detectionRollE, 0, 3);
    const vde_DetInfo refined = d.refine(saddlePicture(c.pictureRollE), feature, detection);
    EXPECT_EQ(refined.rollE, c.refinedRollE);
    EXPECT_EQ(refined.ulsE.xE, 32.0f);
    EXPECT_EQ(refined.actE, 0.5f);
    EXPECT_EQ(refined.hitE, 3);
  }
}

TEST_F(AdvancedDetectorTest, GraphPlacement) {
  // Patch 20 x 10 (centre (10, 5)); a detection at (100, 50), scale 2, roll
  // 90: node (15, 5) turns to (10, 10), scales to (20, 20) and moves to
  // (120, 70); node (10, 0) goes to (15, 5), (30, 10), (130, 60).
  vlf_AdvancedDetector d;
  d.patchSize(20, 10);
  d.scaleStep(2.0f);
  d.refGraph(egp_testGraph({{1, 15, 5, 0}, {2, 10, 0, 0}}), 1, 2);
  const vde_DetInfo detection(ets_Float3DVec(100, 50, 2), 0.25f, 0, 0, 90, 0, 1);
  egp_SpatialGraph graph;
  float confidence = 0.0f;
  ASSERT_TRUE(d.createGraph(detection, eim_ByteImage(8, 8, false), graph, &confidence));
  ASSERT_EQ(graph.numberOfNodes(), 2);
  EXPECT_NEAR(graph.node(0)->position().xE, 120.0f, 1e-4);
  EXPECT_NEAR(graph.node(0)->position().yE, 70.0f, 1e-4);
  EXPECT_NEAR(graph.node(1)->position().xE, 130.0f, 1e-4);
  EXPECT_NEAR(graph.node(1)->position().yE, 60.0f, 1e-4);
  EXPECT_NEAR(graph.principalMat().a12E, -1.0f, 1e-6);
  EXPECT_NEAR(graph.principalMat().a21E, 1.0f, 1e-6);
  EXPECT_EQ(confidence, 0.25f);  // no local detector: the activity

  // A local detector moves the placed graph (here by 3 to the right) and
  // reports its confidence.
  std::string record = ebs_recordOf(d, esm_IO_ASCII);
  const std::string from = "local detector =              ebs_ObjectRef to NULL";
  record.replace(record.find(from), from.size(),
                 "local detector = ebs_ObjectRef to " +
                     ebs_recordOf(eit_FakeLocalDetector(0.75f, 3.0f), esm_IO_ASCII));
  vlf_AdvancedDetector refined;
  ebs_readRecord(refined, record, esm_IO_ASCII);
  ASSERT_TRUE(refined.createGraph(detection, eim_ByteImage(8, 8, false), graph, &confidence));
  EXPECT_EQ(confidence, 0.75f);
  EXPECT_NEAR(graph.node(0)->position().xE, 123.0f, 1e-4);
  EXPECT_NEAR(graph.node(1)->position().yE, 60.0f, 1e-4);
}

TEST_F(AdvancedDetectorTest, OlderRecords) {
  // A detector holding internal sensitivity 3 and a local detector reads
  // older records typed by hand: before 1.02 the one sensitivity is the
  // external one, before 1.01 the local detector is not in the record; the
  // fields a record lacks keep their values.
  std::string current = ebs_recordOf(stepDetector(), esm_IO_ASCII);
  auto edit = [&](const std::string& fromA, const std::string& toA) {
    current.replace(current.find(fromA), fromA.size(), toA);
  };
  edit("internal sensitivity =        0", "internal sensitivity = 3");
  edit("local detector =              ebs_ObjectRef to NULL",
       "local detector = ebs_ObjectRef to " +
           ebs_recordOf(eit_FakeLocalDetector(0.75f, 3.0f), esm_IO_ASCII));
  const std::string body =
      "patch size = vlf_PatchSize 1.00\nwidth = 6\nheight = 5\n"
      "min distance = 7\nmax distance = 70\nmin roll = -30\nmax roll = 30\n"
      "sensitivity = -2\n"
      "min variance = 1.5\nscale step = 1.25\nborder width = 1\nborder height = 2\n"
      "border softening = 0.5\nuse border in eff max scale = true\nsection height = 9\n"
      "overlap thr = 0.25\noutlier roll dev = 5\noutlier log scale dev = 0.5\n"
      "outlier center dev = 0.75\nroll refinement = false\n"
      "ref graph = ebs_ObjectRef to NULL\nref id 1 = 4\nref id 2 = 5\n"
      "pre channels = vlf_ChannelArr 1.00\nfeature list = ebs_ObjectList\nend_of_list\n"
      "main channels = vlf_ChannelArr 1.00\nfeature list = ebs_ObjectList\nend_of_list\n"
      "pan map = ebs_ObjectRef to NULL\ntilt map = ebs_ObjectRef to NULL\n";
  for (const char* version : {"1.00", "1.01"}) {
    SCOPED_TRACE(version);
    vlf_AdvancedDetector d;
    ebs_readRecord(d, current, esm_IO_ASCII);
    std::string old = std::string("vlf_AdvancedDetector ") + version + "\n" + body;
    if (version[3] == '1') old += "local detector = ebs_ObjectRef to NULL\n";
    ebs_readRecord(d, old, esm_IO_ASCII);
    const std::string back = ebs_recordOf(d, esm_IO_ASCII);
    EXPECT_THAT(back, HasSubstr("\ninternal sensitivity =        3\n"
                                "external sensitivity =        -2\n"
                                "min variance =                1.5\n"));
    EXPECT_THAT(back, HasSubstr("\nsection height =              9\n"));
    EXPECT_THAT(back, HasSubstr("\nref id 2 =                    5\n"));
    EXPECT_EQ(back.find("local detector =              ebs_ObjectRef to NULL") ==
                  std::string::npos,
              version[3] == '0');
  }
  // The same 1.01 record in binary: the one int32 after the rolls is the
  // external sensitivity.
  auto raw = [](auto valueA) { return ebs_rawBytes(valueA); };
  esm_OutMemStream noneOut(esm_IO_BINARY);
  ebs_ObjectRef().write(noneOut);
  const std::string none = ebs_bytesOf(noneOut);
  const std::string channels = ebs_recordOf(vlf_ChannelArr(), esm_IO_BINARY);
  vlf_PatchSize size;
  size.widthE = 6;
  size.heightE = 5;
  const std::string bytes =
      ebs_binaryHeader(0x425011, 101) + ebs_recordOf(size, esm_IO_BINARY) + raw(7.0f) +
      raw(70.0f) + raw(-30.0f) + raw(30.0f) + raw(int32{-2}) + raw(1.5f) + raw(1.25f) +
      raw(int32{1}) + raw(int32{2}) + raw(0.5f) + std::string(1, '\1') +
      raw(int32{9}) + raw(0.25f) + raw(5.0f) + raw(0.5f) + raw(0.75f) +
      std::string(1, '\0') + none + raw(int32{4}) + raw(int32{5}) +
      channels + channels + none + none + none;
  vlf_AdvancedDetector d;
  ebs_readRecord(d, current, esm_IO_ASCII);
  EXPECT_EQ(ebs_readRecord(d, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  vlf_AdvancedDetector text;
  ebs_readRecord(text, current, esm_IO_ASCII);
  ebs_readRecord(text, "vlf_AdvancedDetector 1.01\n" + body +
                           "local detector = ebs_ObjectRef to NULL\n",
                 esm_IO_ASCII);
  EXPECT_EQ(ebs_recordOf(d, esm_IO_ASCII), ebs_recordOf(text, esm_IO_ASCII));
}

}  // namespace advanced_detector_test
