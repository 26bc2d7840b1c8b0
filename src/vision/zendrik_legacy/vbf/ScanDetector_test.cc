// The bit-image scan detector: records, levels and their running mean, the
// proposal of a scale without detections, the strided pre-scan, re-scoring
// of given positions and the scale range.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vbf/TestFeatures.h"
#include "vision/zendrik_legacy/vbf/TestImages.h"
#include "vision/zendrik_legacy/vde/Detections.h"

namespace scan_detector_test {
namespace {

// A 64 x 48 random image. The 16-pixel windows and the bit parameters below are shared by most of
// the tests.
constexpr int32 kWidth = 64;
constexpr int32 kHeight = 48;
constexpr int32 kPatch = 16;
const vbf_BitParam kRadii(2, 0);

// A detector at scale 1 only, without borders or overlap removal.
vbf_ScanDetector scaleOneDetector() {
  vbf_ScanDetector detector;
  detector.scaleRange(1.0f, 1.0f, 1.25f);
  detector.borders(0, 0);
  detector.overlapThr(1.0f);
  return detector;
}

// This wraps one stage and its threshold in a vbf_Cascade. A strided pre-scan needs that combiner
// at level 0.
vbf_Cascade cascadeOf(const vbf_Feature& stageA, float thresholdA) {
  vbf_Cascade cascade;
  cascade.add(stageA, thresholdA);
  return cascade;
}

class VbfScanDetectorTest : public testing::Test {
 protected:
  // vbe_init runs once, before any test in the suite.
  static void SetUpTestSuite() { vbe_init(); }
};

TEST_F(VbfScanDetectorTest, LevelsAverageAndScalesWithoutDetectionsPropose) {
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 3);
  struct Case {
    const char* what;
    std::vector<float> levels;  // level 0: the template's activity
    float act;
    bool detected;
  };
  // Rejection goes by the level's own activity, not by the running mean. In the second case the
  // mean at level 2 would be (0.6 - 0.3) / 2 = 0.15, still above 0, yet the window is rejected. In
  // the third case the best value is level 1's -0.5, not the mean -0.05.
  const std::vector<Case> cases = {
      // ((0.4 + 0.8) / 2 + 0.6) / 2.
      {"three levels", {0.4f, 0.8f, 0.6f}, 0.6f, true},
      // Best -0.3 at level 2: (-0.3 + 2 + 1 - 3) / 3.
      {"rejected at level 2", {0.4f, 0.8f, -0.3f}, -0.1f, false},
      // Rejected at level 1 with -0.5: (-0.5 + 1 + 1 - 3) / 3.
      {"rejected at level 1", {0.4f, -0.5f, 0.6f}, -0.5f, false},
      // One level: the level-0 activity itself.
      {"one level", {0.3f}, 0.3f, true},
  };
  for (const Case& c : cases) {
    vbf_ScanDetector detector = scaleOneDetector();
    // Level 0 is a template taken from the window at (10, 8) of this same image. That window is
    // what every case expects to come out at scale 1.
    detector.add(kRadii, vbe_windowTemplate(image, kRadii, kPatch, 10, 8, c.levels[0]));
    for (size_t l = 1; l < c.levels.size(); ++l) {
      // A constant feature gives every window the same activity, so each later level adds a fixed
      // value to the mean.
      detector.add(kRadii, vbe_ConstFeature(c.levels[l], kPatch, kPatch));
    }
    // Only the three-level detectors are round-tripped; their bit parameters and features have
    // become lists through add.
    if (c.levels.size() == 3) ebs_expectRoundTrip(detector);
    ets_Float3DVecArr positions;
    ebs_FloatArr acts;
    // Each case yields one result: either the template's window detects, or, when it is rejected
    // later, it is the best proposal and stands alone.
    ASSERT_EQ(detector.process(image, positions, acts), 1) << c.what;
    EXPECT_EQ(detector.levels(), static_cast<int32>(c.levels.size()));
    EXPECT_NEAR(acts[0], c.act, 1e-6f) << c.what;
    EXPECT_EQ(positions[0].xE, 10.0f) << c.what;
    EXPECT_EQ(positions[0].yE, 8.0f) << c.what;
    EXPECT_EQ(positions[0].zE, 1.0f) << c.what;
    EXPECT_EQ(acts[0] > 0.0f, c.detected) << c.what;
  }

  // No scale can be scanned: the window is wider than the bit image.
  vbf_ScanDetector wide = scaleOneDetector();
  // The patch field is -1, so the window takes the feature's 70 x 8 size.
  wide.add(kRadii, vbe_ConstFeature(1.0f, 70, 8));
  ets_Float3DVecArr positions;
  ebs_FloatArr acts;
  ASSERT_EQ(wide.process(image, positions, acts), 1);
  EXPECT_EQ(positions[0].xE, 0.0f);
  EXPECT_EQ(positions[0].zE, 0.0f);
  EXPECT_EQ(acts[0], -1.0f);
}

TEST_F(VbfScanDetectorTest, StridedPreScanRecentresEveryGridWindow) {
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 4);
  // Stride 2, no stage in the pre-scan: every grid window scores 1 and is
  // re-centred with the full cascade (0.5 (0.5 - 1 + 1) / 1 = 0.25 for all).
  vbf_ScanDetector detector = scaleOneDetector();
  detector.add(kRadii, cascadeOf(vbe_ConstFeature(0.5f, kPatch, kPatch), 0.0f));
  // Stride 2 gives a 3 x 3 neighbourhood ((2 | 1) = 3). Pre scan level 0 runs no stage of the
  // cascade before re-centring.
  detector.preScan(2, 0);
  ebs_expectRoundTrip(detector);
  ets_Float3DVecArr positions;
  ebs_FloatArr acts;
  // The bit image is 63 x 47: windows start at x < 47 and y < 31.
  ASSERT_EQ(detector.process(image, positions, acts), 24 * 16);
  for (int32 i = 0; i < acts.size(); ++i) EXPECT_EQ(acts[i], 0.25f);
  // The first window of each 3 x 3 neighbourhood wins the tie.
  EXPECT_EQ(positions[0].xE, 0.0f);
  // The grid start at x = 2 re-centres within x 1..3, and the first of these tied windows wins.
  // The start at x = 0 stays at 0. Index 24 is the second row, grid y = 2, which moves to y = 1.
  EXPECT_EQ(positions[1].xE, 1.0f);
  EXPECT_EQ(positions[24].yE, 1.0f);

  // A stage that throws in the pre-scan leaves the stage list whole.
  vbf_ScanDetector failing = scaleOneDetector();
  // The flag true makes this first stage throw. Pre scan level 1 runs exactly that stage during
  // the pre-scan.
  vbf_Cascade cascade = cascadeOf(vbe_ConstFeature(0.5f, kPatch, kPatch, true), 0.0f);
  cascade.add(vbe_ConstFeature(0.5f, kPatch, kPatch), 0.0f);
  failing.add(kRadii, cascade);
  failing.preScan(3, 1);
  EXPECT_NE(ebs_errorOf([&] { failing.process(image, positions, acts); }), "no error");
  // The stored feature is the level list, and its level 0 must still be the two-stage cascade with
  // its stage limit back at -1 after the throw.
  const ebs_ObjectList& levels = dynamic_cast<const ebs_ObjectList&>(*failing.featureRef().ptr());
  const vbf_Cascade& level0 = dynamic_cast<const vbf_Cascade&>(levels.object(0));
  EXPECT_EQ(level0.stageLimit(), -1);
  EXPECT_EQ(level0.stages().size(), 2);

  // A pre-scan needs a combiner at level 0.
  vbf_ScanDetector plain = scaleOneDetector();
  // A plain feature at level 0 has no stages for a pre-scan to limit.
  plain.add(kRadii, vbe_ConstFeature(0.5f, kPatch, kPatch));
  plain.preScan(2, 0);
  EXPECT_EQ(ebs_errorOf([&] { plain.process(image, positions, acts); }),
            "ert_Error void vbf_ScanDetector::init() const:\na pre scan needs a vbf_Cascade or "
            "vbf_Sequence at level 0");
}

TEST_F(VbfScanDetectorTest, GivenPositionsAreRescoredByScaleRuns) {
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 5);
  // The default scale range is used; the given positions carry their own scales.
  vbf_ScanDetector detector;
  detector.borders(0, 0);
  detector.overlapThr(1.0f);
  detector.add(kRadii, vbe_ConstFeature(0.5f, 8, 8));
  detector.add(kRadii, vbe_ConstFeature(0.3f, 8, 8));
  ets_Float3DVecArr in, out;
  ebs_FloatArr acts;
  // Empty input gives no results and no error.
  EXPECT_EQ(detector.process(image, in, out, acts), 0);
  EXPECT_EQ(out.size(), 0);
  // 1.0, 1.0, 1.2: two runs, every position kept with (0.5 + 0.3) / 2.
  for (float scale : {1.0f, 1.0f, 1.2f}) vde_add(in, ets_Float3DVec(4.0f, 6.0f, scale));
  // Duplicate positions all survive because the overlap threshold is 1. The output keeps the input
  // order, so the 1.2 entry is third.
  ASSERT_EQ(detector.process(image, in, out, acts), 3);
  for (int32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(acts[i], 0.4f);
  EXPECT_EQ(out[2].zE, 1.2f);
  // 1.2 then 1.0 fails.
  ets_Float3DVecArr unsorted;
  // A descending pair of scales is refused before anything is scored.
  vde_add(unsorted, ets_Float3DVec(4.0f, 6.0f, 1.2f));
  vde_add(unsorted, ets_Float3DVec(4.0f, 6.0f, 1.0f));
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, unsorted, out, acts); }),
            "ert_Error int32 vbf_ScanDetector::process( const eim_ByteImage& imageA, const "
            "ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& actArrA "
            ") const:\nScales in inUlsArrA are not sorted in ascending order");
}

TEST_F(VbfScanDetectorTest, RangesRecordsAndRefusals) {
  vbf_ScanDetector detector;
  egp_SpatialGraph graph;
  // Two nodes at (3, 4) and (13, 4), 10 apart.
  for (int32 i = 0; i < 2; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i);
    node.position(ets_Float3DVec(3.0f + 10.0f * static_cast<float>(i), 4.0f, 0.0f));
  }
  const std::string setRange =
      "ert_Error void vbf_ScanDetector::setRange( float minDistA, float maxDistA ):\nCould not "
      "determine reference distance in reference graph";
  // A fresh detector has no graph, so no distance can be found.
  EXPECT_EQ(ebs_errorOf([&] { detector.setRange(40.0f, 20.0f); }), setRange);
  detector.refGraph(graph, 0, 1);
  // Minimum 40, maximum 20, distance 10: both 2.
  detector.setRange(40.0f, 20.0f);
  EXPECT_EQ(detector.minScale(), 2.0f);
  EXPECT_EQ(detector.maxScale(), 2.0f);
  // 5 / 10 = 0.5 is raised to the minimum scale 1, and 60 / 10 = 6.
  detector.setRange(5.0f, 60.0f);
  EXPECT_EQ(detector.minScale(), 1.0f);
  EXPECT_EQ(detector.maxScale(), 6.0f);
  // The graph has no node with id 7, so the distance cannot be found and the error repeats.
  detector.refGraph(graph, 0, 7);
  EXPECT_EQ(ebs_errorOf([&] { detector.setRange(40.0f, 20.0f); }), setRange);

  // Patch sizes: the field, else the first level's feature, else -1.
  const std::string init = "ert_Error void vbf_ScanDetector::init() const:\n";
  ets_Float3DVecArr positions;
  ebs_FloatArr acts;
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 6);
  EXPECT_EQ(detector.patchWidth(), -1);
  // process calls init, which finds neither a patch field nor a feature.
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, positions, acts); }),
            init + "patch width not specified");
  detector.add(kRadii, vbe_ConstFeature(0.5f, 6, 5));
  EXPECT_EQ(detector.patchWidth(), 6);
  EXPECT_EQ(detector.patchHeight(), 5);
  // The field 4 disagrees with the feature's width 6, and init refuses the mismatch.
  detector.patchSize(4, 8);
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, positions, acts); }),
            init + "patch width inconsistent");
  // Back to -1, so the feature's 6 x 5 is used again and the record round-trips.
  detector.patchSize(-1, -1);
  ebs_expectRoundTrip(detector);

  // Older records: 1.00 has no borders and ends after the ref graph, 1.02
  // after ref id 2; what a record lacks keeps its default.
  struct Version {
    const char* text;
    int32 border;
    int32 refId2;
    int32 stride;
  };
  const std::string common =
      "patch width =   8\npatch height =  4\nmin def scale = 1.5\nmax def scale = 3\n"
      "scale step =    1.25\noverlap thr =   0.5\n";
  const std::string objects =
      "bit param =     ebs_ObjectRef to vbf_BitParam 1.01\nouter radius = 2\ninner radius = "
      "1\n\nfeature =       ebs_ObjectRef to vbe_ConstFeature value = 0.5\nwidth = 8\nheight = "
      "4\nfail = false\n\nref graph = ebs_ObjectRef to NULL \n";
  const std::vector<Version> versions = {{"1.00", 6, 1, 1},
                                         {"1.01", 9, 1, 1},
                                         {"1.02", 9, 5, 1},
                                         {"1.03", 9, 5, 3},
                                         {"1.04", 9, 5, 3}};
  for (const Version& v : versions) {
    std::string text = std::string("vbf_ScanDetector ") + v.text + "\n" + common;
    if (v.border == 9) text += "border width =  9\nborder height = 9\n";
    text += objects;
    if (v.refId2 == 5) text += "ref id 1 =  4\nref id 2 =  5\n";
    if (v.stride == 3) text += "pre scan stride = 3\npre scan level =  2\n";
    if (std::string(v.text) == "1.04") text += "pre filter = true\n";
    vbf_ScanDetector read;
    // A graph and a current range are set first, to show that reading drops the range. Records
    // that lack the ref ids keep refId2 = 1 from this call.
    read.refGraph(graph, 0, 1);
    read.setRange(20.0f, 40.0f);
    ebs_readText(read, text);
    EXPECT_EQ(read.patchWidth(), 8) << v.text;
    EXPECT_EQ(read.scaleStep(), 1.25f) << v.text;
    // Without borders in the record, the rawInit defaults 6 and 8 remain.
    EXPECT_EQ(read.borderWidth(), v.border == 9 ? 9 : 6) << v.text;
    EXPECT_EQ(read.borderHeight(), v.border == 9 ? 9 : 8) << v.text;
    EXPECT_EQ(read.refId2(), v.refId2) << v.text;
    EXPECT_EQ(read.preScanStride(), v.stride) << v.text;
    EXPECT_EQ(read.preFilter(), std::string(v.text) == "1.04") << v.text;
    // Reading resets the current range.
    EXPECT_EQ(read.minScale(), -1.0f) << v.text;
  }

  // Features that are no vbf_Feature and fewer bit parameters than levels
  // are refused when read.
  const std::string read = "ert_Error esm_InStream& vbf_ScanDetector::read( esm_InStream& inA ):\n";
  vbf_ScanDetector refused;
  // The feature field holds a vbf_BitParam, so the read checks in vbf_ScanDetector::read refuse
  // it.
  std::string text =
      "vbf_ScanDetector 1.01\n" + common +
      "border width =  9\nborder height = 9\n"
      "bit param =     ebs_ObjectRef to vbf_BitParam 1.01\nouter radius = 2\ninner radius = 1\n"
      "feature =       ebs_ObjectRef to vbf_BitParam 1.01\nouter radius = 2\ninner radius = 1\n"
      "ref graph = ebs_ObjectRef to NULL \n";
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(refused, text); }),
            read + "feature level 0 holds 'vbf_BitParam', not a vbf_Feature");
  vbf_ScanDetector two;
  two.add(kRadii, vbe_ConstFeature(0.5f, 6, 5));
  two.add(kRadii, vbe_ConstFeature(0.5f, 6, 5));
  text = ebs_textOf(two);
  // The text is cut from the first listed bit parameter to the start of the second, leaving one
  // parameter for the two feature levels.
  size_t at = text.find("ebs_ObjectRef to vbf_BitParam", text.find("bit param ="));
  text.erase(at, text.find("ebs_ObjectRef to vbf_BitParam", at + 1) - at);
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(refused, text); }),
            read + "1 bit parameters for 2 feature levels");

  // The interface's scans are not implemented.
  struct Bare : vbf_Detector {
    int32 patchWidth() const override { return 0; }
    int32 patchHeight() const override { return 0; }
    const egp_SpatialGraph& refGraph() const override { return graphE; }
    bool setRange(float, float) override { return false; }
    egp_SpatialGraph graphE;
  } bare;
  EXPECT_EQ(ebs_errorOf([&] { bare.process(image, positions, acts); }),
            "ert_Error int32 vbf_Detector::process( const eim_ByteImage& imageA, "
            "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA ) const:\nFunction is not "
            "implemented in vbf_Detector");
  ebs_ObjectPtr created;
  // 0x416006 creates a vbf_ScanDetector. The abstract 0x416005 cannot be created.
  created.adopt(vbf_create(0x416006));
  EXPECT_EQ(created->pid().name(), std::string("vbf_ScanDetector"));
  EXPECT_EQ(ebs_errorOf([&] { vbf_create(0x416005); }),
            "ert_Error ebs_Object* vbf_create( uint32 classIdA ): creation of class "
            "'vbf_Detector' is disabled or not implemented");
}

}  // namespace
}  // namespace scan_detector_test
