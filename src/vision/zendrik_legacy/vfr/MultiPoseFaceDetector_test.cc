// The multi-pose face detector over a scripted pyramid detector: the eye
// distances per channel, frontal preference, overlap merging and take-over,
// placement of the channel graphs, commands, and the records.
#include "vision/zendrik_legacy/vfr/MultiPoseFaceDetector.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"
#include "vision/zendrik_legacy/vfr/TestFinders.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/PyramidSatFeature.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"

namespace multi_pose_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Expected prefix of the execute error messages.
const char kMultiExecuteSig[] =
    "const void* vfr_MultiPoseFaceDetector::execute( const ebs_String& commandA, const void* "
    "argPtrA )";

// A uniform 200 by 160 gray carrier marked ready; the scripted detector ignores its content.
epi_CommonDCR grayCarrier() {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, vfr_testImage(200, 160, [](int32, int32) { return 90; }));
  carrier.ready(true);
  return carrier;
}

// A hit at upper-left (xA, yA), scale sA.
vde_DetInfo hit(float xA, float yA, float sA, float actA, float panA, float rollA = 0) {
  // Tilt and the remaining fields are fixed, so a hit with pan 0 counts as frontal.
  return vde_DetInfo(ets_Float3DVec(xA, yA, sA), actA, 0, panA, rollA, 0, 1);
}

std::vector<float> floatsIn(const ebs_Object& objectA) {
  // Converts the object to a float array, then copies it into a vector for matcher comparisons.
  ebs_FloatArr values(objectA);
  return std::vector<float>(values.arrPtr(), values.arrPtr() + values.size());
}

class MultiPoseFaceDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registers the class tables that creation, records and class checks rely on.
    vfr_init();
    egu_init();
  }

  static vfr_MultiPoseFaceDetector moduleWith(std::vector<std::vector<vde_DetInfo>> hitsA) {
    // Two channels, each returning its own hit list.
    egu_ScriptedPoseDetector detector(2);
    detector.hitsE = std::move(hitsA);
    vfr_MultiPoseFaceDetector module;
    module.detectorE = detector;
    module.processApprovedOnly(false);
    return module;
  }
  static const egu_ScriptedPoseDetector& fake(const vfr_MultiPoseFaceDetector& moduleA) {
    // The module owns its detector copy; the calls it recorded are read through this reference.
    return dynamic_cast<const egu_ScriptedPoseDetector&>(*moduleA.detectorE.ptr());
  }
  // Runs the module and expects the faces handed out to have these
  // confidences and approvals, in this order.
  static void expectFaces(const vfr_MultiPoseFaceDetector& moduleA,
                          const std::vector<std::pair<float, bool>>& facesA) {
    // After the run, each out() must match the next expected pair; asking beyond the kept hits
    // checks what is handed out after them.
    moduleA.in(grayCarrier());
    for (const auto& expected : facesA) {
      epi_CommonDCR face = moduleA.out();
      EXPECT_FLOAT_EQ(face.confidence(), expected.first);
      EXPECT_EQ(face.ready(), expected.second);
    }
  }
};

TEST_F(MultiPoseFaceDetectorTest, EachChannelScansItsOwnEyeDistances) {
  struct Case {
    std::vector<float> scales;
    float min0, min1;
  };
  // Two scales for two channels give 40 and 0.8*40 = 32. Three scales or none do not match the
  // channel count, so both channels use 40.
  const Case cases[] = {{{1.0f, 0.8f}, 40, 32}, {{1.0f, 0.8f, 0.5f}, 40, 40}, {{}, 40, 40}};
  for (const Case& c : cases) {
    vfr_MultiPoseFaceDetector module = moduleWith({});
    for (float scale : c.scales) module.refDistanceScaleE.add(scale);
    const float range[2] = {40, 120};
    module.execute("set range", range);
    const int32 region[4] = {5, 6, 150, 120};
    module.execute("set region", region);
    module.in(grayCarrier());
    EXPECT_THAT(fake(module).parametersE,
                ElementsAre(ElementsAre(0, c.min0, 120), ElementsAre(1, c.min1, 120)));
    EXPECT_THAT(fake(module).regionsE,
                ElementsAre(ets_IntRect(5, 6, 150, 120), ets_IntRect(5, 6, 150, 120)));
    // slantStepsE is 0, so no roll range is requested.
    EXPECT_THAT(fake(module).rollRangeE, ElementsAre(0, 0));
  }

  // The channels register their graphs once, and again after "set range".
  vfr_MultiPoseFaceDetector module = moduleWith({});
  module.in(grayCarrier());
  module.in(grayCarrier());
  // The second run does not register the graphs again because the channels are already prepared.
  EXPECT_EQ(fake(module).graphIdsE.size(), 2u);
  const float range[2] = {20, 50};
  module.execute("set range", range);
  EXPECT_EQ(module.minRefDistanceE, 20);
  EXPECT_EQ(module.maxRefDistanceE, 50);
  module.in(grayCarrier());
  // "set range" reset the module, so the third run registered both channel graphs a second time.
  EXPECT_THAT(fake(module).graphIdsE,
              ElementsAre(std::pair<int32, int32>(0, 0), std::pair<int32, int32>(1, 1),
                          std::pair<int32, int32>(0, 0), std::pair<int32, int32>(1, 1)));
}

TEST_F(MultiPoseFaceDetectorTest, FrontalHitsWinAndOverlapsAboveTheThresholdAreDropped) {
  // Channel 0 frontal 0.3 (0.6 after the factor 2) at scale 2; channel 1 at
  // pan 40: 0.5, then 0.45 half over it (dropped) and 0.4 a quarter over it
  // (not above 0.25 of the box: kept).
  vfr_MultiPoseFaceDetector module =
      moduleWith({{hit(100, 20, 2, 0.3f, 0)},
                  {hit(10, 10, 1, 0.5f, 40), hit(24, 10, 1, 0.45f, 40), hit(31, 10, 1, 0.4f, 40)}});
  module.in(grayCarrier());

  epi_CommonDCR first = module.out();
  EXPECT_TRUE(first.ready());
  // (0.6 + 1) / 2 for the frontal hit boosted from 0.3.
  EXPECT_FLOAT_EQ(first.confidence(), 0.8f);
  EXPECT_EQ(first.boundingBox().vecMinE, ets_Float2DVec(100, 20));
  // 100 + 28*2 and 20 + 28*2.
  EXPECT_EQ(first.boundingBox().vecMaxE, ets_Float2DVec(156, 76));
  EXPECT_THAT(floatsIn(first.object(epi_POSE_INFO)), ElementsAre(0, 0, 0));
  // Channel 0's graph scaled by 2 and moved to (100, 20).
  const egp_SpatialGraph& graph = first.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  EXPECT_EQ(graph.position(1), ets_Float3DVec(156, 20, 0));
  EXPECT_EQ(graph.position(2), ets_Float3DVec(128, 60, 0));
  EXPECT_EQ(first.spatialGraph(epi_TOOLKIT_GRAPH).position(2), ets_Float3DVec(128, 60, 0));

  epi_CommonDCR second = module.out();
  // (0.5 + 1) / 2.
  EXPECT_FLOAT_EQ(second.confidence(), 0.75f);
  EXPECT_THAT(floatsIn(second.object(epi_POSE_INFO)), ElementsAre(0, 40, 0));
  // Channel 1's graph (node 2 at (14, 21)).
  EXPECT_EQ(second.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(2), ets_Float3DVec(24, 31, 0));

  epi_CommonDCR third = module.out();
  EXPECT_TRUE(third.ready());
  // (0.4 + 1) / 2 for the hit a quarter over the best turned one.
  EXPECT_FLOAT_EQ(third.confidence(), 0.7f);
  // Past the kept hits, the last face comes again with the same box but is not approved.
  epi_CommonDCR again = module.out();
  EXPECT_FALSE(again.ready());
  EXPECT_FLOAT_EQ(again.confidence(), 0.7f);
  EXPECT_EQ(again.boundingBox().vecMinE, ets_Float2DVec(31, 10));
  EXPECT_EQ(again.boundingBox().vecMaxE, ets_Float2DVec(59, 38));
}

TEST_F(MultiPoseFaceDetectorTest, AFrontalHitTakesTheTurnedOnesPlaceOnlyWhenAsked) {
  struct Case {
    bool takeOver;
    std::vector<std::pair<float, bool>> faces;
  };
  // Ranked 0.9, 0.7 and frontal 0.6, which overlaps the 0.9 box. Without take-over it is dropped,
  // giving 0.95 and 0.85. With take-over it replaces the 0.9 in place, giving 0.8 first.
  const Case cases[] = {
      {false, {{0.95f, true}, {0.85f, true}, {0.85f, false}}},
      {true, {{0.8f, true}, {0.85f, true}, {0.85f, false}}},
  };
  for (const Case& c : cases) {
    vfr_MultiPoseFaceDetector module = moduleWith(
        {{hit(12, 12, 1, 0.3f, 0)}, {hit(10, 10, 1, 0.9f, 30), hit(100, 10, 1, 0.7f, 30)}});
    module.frontalTakeOverE = c.takeOver;
    SCOPED_TRACE(c.takeOver);
    expectFaces(module, c.faces);
  }
  // A frontal hit without approval does not take over.
  vfr_MultiPoseFaceDetector module =
      moduleWith({{hit(12, 12, 1, -0.2f, 0)}, {hit(10, 10, 1, 0.9f, 30)}});
  module.frontalTakeOverE = true;
  // -0.2 doubles to -0.4, which fails the positive-activity condition, so the turned hit stays.
  expectFaces(module, {{0.95f, true}, {0.95f, false}});
}

TEST_F(MultiPoseFaceDetectorTest, RolledHitsTurnTheirGraphAndALoneCandidateIsUnapproved) {
  vfr_MultiPoseFaceDetector module = moduleWith({{hit(40, 40, 1, 0.5f, 0, 30)}});
  const float roll = 45;
  module.execute("set roll", &roll);
  // A 45 degree roll with the default 22.5 step gives 5 angles.
  EXPECT_EQ(module.slantStepsE, 5);
  module.in(grayCarrier());
  // Start -45, span (5-1)*22.5 = 90.
  EXPECT_THAT(fake(module).rollRangeE, ElementsAre(-45, 90));
  epi_CommonDCR face = module.out();
  EXPECT_THAT(floatsIn(face.object(epi_POSE_INFO)), ElementsAre(0, 0, 30));
  // Nodes (0, 0) and (28, 0) of the hit turned by 30 degrees about the box
  // centre (54, 54): p' = c + R (p - c).
  const egp_SpatialGraph& graph = face.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  const double a = 30 * M_PI / 180;
  for (int32 i = 0; i < 2; ++i) {
    // Box centre is 40 + 14*1 = 54 on both axes.
    const double dx = 40 + 28.0 * i - 54;
    const double dy = 40 - 54;
    EXPECT_NEAR(graph.position(i).xE, 54 + std::cos(a) * dx - std::sin(a) * dy, 1e-3);
    EXPECT_NEAR(graph.position(i).yE, 54 + std::sin(a) * dx + std::cos(a) * dy, 1e-3);
  }
  EXPECT_NEAR(graph.principalMat().a11E, std::cos(a), 1e-3);

  // Only candidates below 0: the best alone, not approved.
  module = moduleWith({{}, {hit(10, 10, 1, -0.9f, 20), hit(90, 10, 1, -0.4f, 20)}});
  // Both hits are negative; the best, -0.4, gives (-0.4 + 1) / 2 = 0.3, handed out unapproved and
  // then repeated.
  expectFaces(module, {{0.3f, false}, {0.3f, false}});

  // A detector that cannot search the roll range itself is refused.
  module = moduleWith({});
  // Makes the scripted detector refuse roll ranges; 3 steps then request a non-zero one.
  const_cast<egu_ScriptedPoseDetector&>(fake(module)).rollsItselfE = false;
  module.slantStepsE = 3;
  EXPECT_THAT(ebs_errorOf([&] { module.in(grayCarrier()); }),
              HasSubstr("void vfr_MultiPoseFaceDetector::inProcess() const: external roll "
                        "handling is not implemented\n"));
}

TEST_F(MultiPoseFaceDetectorTest, CommandsAndDetectorsAreChecked) {
  vfr_MultiPoseFaceDetector module;
  for (const char* command : {"set range", "set roll", "set roll step range", "set region"}) {
    EXPECT_TRUE(module.executes(command)) << command;
  }
  EXPECT_FALSE(module.executes("set sensitivity"));
  // The -1 triggers the negative-roll error for "set roll".
  const float values[2] = {-1, 0};
  EXPECT_THAT(ebs_errorOf([&] { module.execute("set sensitivity", values); }),
              HasSubstr("no function matches command 'set sensitivity'"));
  EXPECT_EQ(
      ebs_errorOf([&] { module.execute("set roll", values); }),
      std::string("ert_Error ") + kMultiExecuteSig + ":\nroll angle must be positive or zero");
  const float stepRange[2] = {15, 30};
  module.execute("set roll step range", stepRange);
  // The tests expect a 15 degree step within 30 degrees to give start -30 and 5 steps.
  EXPECT_EQ(module.slantStartAngleDegE, -30);
  EXPECT_EQ(module.slantStepsE, 5);
  const int32 bad[4] = {10, 20, 5, 40};
  EXPECT_EQ(ebs_errorOf([&] { module.execute("set region", bad); }),
            std::string("ert_Error ") + kMultiExecuteSig +
                ":\nInvalid scan region: xMin = 10, yMin = 20, xMax = 5, yMax = 40");
  // A rejected region leaves the previous one in place.
  EXPECT_EQ(module.scanRegionE, ets_IntRect(0, 0, 0, 0));

  EXPECT_THAT(ebs_errorOf([&] { module.in(grayCarrier()); }),
              HasSubstr("void vfr_MultiPoseFaceDetector::inProcess() const:\ndetector is missing"));
  // A detector of the wrong class is named in the error.
  module.detectorE = egu_ScriptedDetector();
  EXPECT_THAT(ebs_errorOf([&] { module.in(grayCarrier()); }),
              HasSubstr("incorrect detector attached (egu_ScriptedDetector); must be "
                        "vpf_PyramidSatDetector"));
  module.detectorE = egu_ScriptedPoseDetector(0);
  // Assigning detectorE directly does not clear the prepared state, so reset is needed for init to
  // see the featureless detector.
  module.reset();
  EXPECT_THAT(ebs_errorOf([&] { module.in(grayCarrier()); }),
              HasSubstr("void vfr_MultiPoseFaceDetector::init(), detector has no feature. \n"));
}

TEST_F(MultiPoseFaceDetectorTest, RecordsRoundTripAndOlderVersionsKeepMissingFields) {
  vfr_MultiPoseFaceDetector module = moduleWith({});
  module.refDistanceScaleE.add(1.0f);
  module.refDistanceScaleE.add(0.8f);
  module.overlapThresholdE = 0.3f;
  module.slantStartAngleDegE = -45;
  module.slantStepsE = 5;
  module.scanRegionE = ets_IntRect(1, 2, 30, 40);
  module.frontalTakeOverE = true;
  module.minRefDistanceE = 40;
  module.maxRefDistanceE = 120;
  // Write then read must reproduce the module.
  ebs_expectRoundTrip(module, false);
  const std::string text = ebs_recordOf(module, esm_IO_ASCII);
  // The version is written as 1.03 for kMultiPoseVersion 103.
  EXPECT_THAT(text, HasSubstr("\nvfr_MultiPoseFaceDetector version = 1.03\ndetector ref = "
                              "ebs_ObjectRef to egu_ScriptedPoseDetector"));
  EXPECT_THAT(text, HasSubstr("\noverlap threshold = 0.3\nfrontal adjust factor = 2\n"
                              "slant start angle deg = -45\nslant step angle deg =  22.5\n"
                              "slant steps =           5\nscan region = ets_IntRect"));
  EXPECT_THAT(text, HasSubstr("\nfrontal take over = true\nmin ref distance = 40\n"
                              "max ref distance = 120\n"));

  // A pyramid detector with one frontal pose channel; reading prepares it.
  vpf_RectFeature rect;
  rect.init(24, 24, 2);
  vpf_PyramidSatFeature frontal;
  frontal.mainFeatureE = rect;
  frontal.mainPoseListE.size(1, false);
  frontal.mainPoseListE[0] = ets_Float3DVec(0, 0, 0);
  frontal.mainGraphListE.size(1);
  frontal.mainGraphListE.object(0, vfr_testRefGraph());
  // Matching the weight that reading produces lets the round trip compare equal.
  frontal.init();  // weight 1, as reading gives it
  vpf_PoseFeature pose;
  pose.pyramidFeatureListE.size(1);
  pose.pyramidFeatureListE.object(0, frontal);
  pose.refGraphE = vfr_testRefGraph();
  ebs_ObjectArr poses;
  poses.add() = pose;
  vpf_PyramidSatDetector pyramid;
  pyramid.coreE.featureE = poses;
  pyramid.coreE.patchWidthE = 24;
  pyramid.coreE.patchHeightE = 24;
  vfr_MultiPoseFaceDetector real;
  real.detectorE = pyramid;
  real.slantStepsE = 3;
  // Reading this record prepares the real detector's channels, which must succeed.
  ebs_expectRoundTrip(real);

  // Typed by hand: 1.01 ends after the slant steps, 1.02 after the take-over.
  const std::string head =
      "vfr_MultiPoseFaceDetector\nepi_Module version = 2.01\nmodule id = 4\nprocess approved "
      "only = false\n";
  const std::string fields =
      "detector ref = NULL\nref distance scale = ebs_FloatArr size = 2 ( 1, 0.5 )\noverlap "
      "threshold = 0.5\nfrontal adjust factor = 3\nslant start angle deg = -20\nslant step "
      "angle deg = 10\nslant steps = 5\n";
  vfr_MultiPoseFaceDetector old;
  // A 1.01 record ends after the slant steps; scan region, take-over and both distances keep the
  // values they had before the read.
  ebs_readRecord(old, head + "vfr_MultiPoseFaceDetector version = 1.01\n" + fields, esm_IO_ASCII);
  EXPECT_THAT(floatsIn(old.refDistanceScaleE), ElementsAre(1, 0.5f));
  EXPECT_EQ(old.overlapThresholdE, 0.5f);
  EXPECT_EQ(old.frontalAdjustFactorE, 3);
  EXPECT_EQ(old.slantStartAngleDegE, -20);
  EXPECT_EQ(old.slantStepAngleDegE, 10);
  EXPECT_EQ(old.slantStepsE, 5);
  // Still the constructor default, since 1.01 has no distance fields.
  EXPECT_EQ(old.maxRefDistanceE, -1);
  EXPECT_EQ(old.moduleId(), 4);
  ebs_readRecord(
      old,
      head + "vfr_MultiPoseFaceDetector version = 1.02\n" + fields +
          "scan region = ets_IntRect vecMin = ( 1, 2 ) vecMax = ( 3, 4 )\nfrontal take over = "
          "true\n",
      esm_IO_ASCII);
  EXPECT_TRUE(old.frontalTakeOverE);
  EXPECT_EQ(old.scanRegionE, ets_IntRect(1, 2, 3, 4));
  // 1.02 stops after the take-over flag, so the minimum distance keeps its default.
  EXPECT_EQ(old.minRefDistanceE, 0);

  // A detector that cannot be prepared leaves the module as it was.
  vfr_MultiPoseFaceDetector bare = moduleWith({});
  bare.detectorE = egu_ScriptedPoseDetector(0);
  const std::string refused = ebs_recordOf(bare, esm_IO_ASCII);
  // The featureless detector is refused while preparing the read copy, so old keeps its null
  // detector and its 5 slant steps.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(old, refused, esm_IO_ASCII); }),
              HasSubstr("detector has no feature"));
  EXPECT_TRUE(old.detectorE.empty());
  EXPECT_EQ(old.slantStepsE, 5);

  ebs_ObjectPtr created;
  // Creation by class id must give this class.
  created.adopt(vfr_create(0x401033));
  EXPECT_STREQ(created->pid().name(), "vfr_MultiPoseFaceDetector");
  // Assigning an object of another class through the base reference is refused.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(old) = ets_IntRect(); }),
              HasSubstr("cannot convert class"));
}

}  // namespace
}  // namespace multi_pose_test
