// The detector, tracker and landmarker modules over carriers, with
// detectors and trackers of a test library planted in them: emission order
// and slots, commands, the landmarker's slots, and their records (current
// and older versions).
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vde/DetectorModule.h"
#include "vision/zendrik_legacy/vde/Estimators.h"
#include "vision/zendrik_legacy/vde/LandmarkerModule.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vde/TestDetectors.h"
#include "vision/zendrik_legacy/vde/TrackerModule.h"

namespace modules_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A carrier with a 64 x 48 gray image, approved.
epi_CommonDCR carrierWithImage() {
  epi_CommonDCR carrier;
  eim_ByteImage image;
  image.size(64, 48);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  // Approval is the carrier's ready flag; the landmarker test clears it again to show that a
  // module with processApprovedOnly(false) still processes the carrier.
  carrier.ready(true);
  return carrier;
}

// Copies the values of an object read as ebs_FloatArr into a vector, so that gmock matchers such
// as ElementsAre can compare them.
std::vector<float> floatsOf(const ebs_Object& objectA) {
  ebs_FloatArr values(objectA);
  return std::vector<float>(values.arrPtr(), values.arrPtr() + values.size());
}

// Fixture for the detector module; eit_init runs once before the suite's tests, and the landmarker
// tests reuse it by deriving from it.
class DetectorModuleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eit_init(); }

  // A module over a fake detector with the activities.
  static vde_DetectorModule moduleWith(std::initializer_list<float> activitiesA) {
    eit_FakeDetector detector;
    for (float activity : activitiesA) detector.activitiesE.add(activity);
    vde_DetectorModule module;
    module.detectorE = detector;
    // Turned off so that the tests' carriers are taken whether or not they are approved.
    module.processApprovedOnly(false);
    return module;
  }
  // Reads back the fake the module holds, to see the calls it recorded; dynamic_cast on a
  // reference throws std::bad_cast when another class is attached.
  static const eit_FakeDetector& fake(const vde_DetectorModule& moduleA) {
    return dynamic_cast<const eit_FakeDetector&>(*moduleA.detectorE.ptr());
  }
};

// With activities 0.4, -0.2 and 1.3 the module emits 1.3 first, then 0.4, then -0.2; each
// confidence is (activity + 1) * 0.5, giving 1.15, 0.7 and 0.4, and only the positive ones arrive
// ready.
TEST_F(DetectorModuleTest, EmitsDetectionsBestFirstWithTheirSlots) {
  vde_DetectorModule module = moduleWith({0.4f, -0.2f, 1.3f});
  epi_CommonDCR carrier = carrierWithImage();
  carrier.set(epi_LM_ID, ebs_IntObj(9));  // an earlier detection's slot
  module.in(carrier);

  epi_CommonDCR first = module.out();
  EXPECT_TRUE(first.ready());
  EXPECT_FLOAT_EQ(first.confidence(), static_cast<float>((1.3 + 1) * 0.5));
  EXPECT_THAT(floatsOf(first.object(epi_POSE_INFO)), ElementsAre(2, 4, 6));
  // The slot left on the input carrier by an earlier detection is not carried into an emitted one.
  EXPECT_FALSE(first.contains(epi_LM_ID));
  const ets_FloatRect& box = first.boundingBox();
  // The box of index 2 (activity 1.3) starts at x 210 and the one of index 0 at x 10 below; both
  // are 36 wide and 36 high.
  EXPECT_EQ(box.vecMinE, ets_Float2DVec(210, 20));
  EXPECT_EQ(box.vecMaxE, ets_Float2DVec(246, 56));
  const egp_SpatialGraph& graph =
      dynamic_cast<const egp_SpatialGraph&>(first.object(epi_TOOLKIT_GRAPH));
  EXPECT_EQ(graph.position(0), ets_Float3DVec(210, 20, 1.5f));
  // The toolkit graph is a separate object, not the main spatial graph under a second slot.
  EXPECT_NE(&first.object(epi_TOOLKIT_GRAPH), &first.object(epi_MAIN_SPATIAL_GRAPH));

  epi_CommonDCR second = module.out();
  EXPECT_TRUE(second.ready());
  EXPECT_FLOAT_EQ(second.confidence(), static_cast<float>((0.4 + 1) * 0.5));
  EXPECT_EQ(second.boundingBox().vecMinE, ets_Float2DVec(10, 20));
  EXPECT_EQ(second.boundingBox().vecMaxE, ets_Float2DVec(46, 56));

  epi_CommonDCR third = module.out();
  // The non-positive activity still comes out, unapproved, before the module runs dry.
  EXPECT_FALSE(third.ready());
  EXPECT_FLOAT_EQ(third.confidence(), static_cast<float>((-0.2 + 1) * 0.5));
  // Once exhausted, every further out returns an unapproved carrier.
  EXPECT_FALSE(module.out().ready());
  EXPECT_FALSE(module.out().ready());
}

// 0.6 maps to (0.6 + 1) * 0.5 = 0.8; with -0.5 and -0.1 only the better one, -0.1, comes out, as
// 0.45 and unapproved, and -0.5 is never emitted.
TEST_F(DetectorModuleTest, ConfidenceMapsOntoZeroToOneAndNegativeBestIsHandedOnAlone) {
  vde_DetectorModule module = moduleWith({0.6f});
  module.in(carrierWithImage());
  EXPECT_FLOAT_EQ(module.out().confidence(), 0.8f);

  module = moduleWith({-0.5f, -0.1f});
  module.in(carrierWithImage());
  epi_CommonDCR only = module.out();
  EXPECT_FALSE(only.ready());
  EXPECT_FLOAT_EQ(only.confidence(), 0.45f);
  EXPECT_FALSE(module.out().ready());

  // With no activities at all, out yields nothing approved.
  module = moduleWith({});
  module.in(carrierWithImage());
  EXPECT_FALSE(module.out().ready());
}

TEST_F(DetectorModuleTest, CommandsReachTheDetectorAsRanges) {
  vde_DetectorModule module = moduleWith({});
  // Roll and pan commands are only accepted while these flags are set, as the refusal further down
  // shows.
  module.allowRollChangeE = true;
  module.allowPanChangeE = true;
  struct Case {
    const char* command;
    float first;
    float second;
    const char* call;
    float expectedFirst;
    float expectedSecond;
  };
  // Each case sends two floats: roll and pan arrive as a start and the distance to the end (10..40
  // as 10, 30; a lone 30 as -30, 60; reversed 20..-10 as 20, 0), while scale pairs arrive as two
  // bounds, the reversed 1.5, 0.5 as 1.5, 1.5.
  const Case cases[] = {
      {"set roll", 30, 0, "roll", -30, 60},
      {"set roll range", 10, 40, "roll", 10, 30},
      {"set pan range", 20, -10, "pan", 20, 0},
      {"set range", 1.5f, 0.5f, "scale", 1.5f, 1.5f},
      {"set scale range", 1, 4, "scale", 1, 4},
  };
  for (const Case& c : cases) {
    const float values[2] = {c.first, c.second};
    // A successful command returns a null pointer; the streamed command name tells which case
    // failed.
    EXPECT_EQ(module.execute(ebs_String(c.command), values), nullptr) << c.command;
    EXPECT_EQ(fake(module).lastCallE, c.call) << c.command;
    EXPECT_EQ(fake(module).lastFirstE, c.expectedFirst) << c.command;
    EXPECT_EQ(fake(module).lastSecondE, c.expectedSecond) << c.command;
  }

  const int32 region[4] = {0, 0, 100, 50};
  // A region is four int32 in the order xMin, yMin, xMax, yMax, as the error text below spells
  // out.
  module.execute(ebs_String("set region"), region);
  EXPECT_EQ(module.scanRegionE, ets_IntRect(0, 0, 100, 50));
  const int32 invalid[4] = {10, 0, 5, 50};
  EXPECT_EQ(ebs_errorOf([&] { module.execute(ebs_String("set region"), invalid); }),
            "ert_Error const void* vde_DetectorModule::execute( const ebs_String& commandA, const "
            "void* argPtrA ):\nInvalid scan region: xMin = 10, yMin = 0, xMax = 5, yMax = 50");
  // The rejected region leaves the stored one unchanged.
  EXPECT_EQ(module.scanRegionE, ets_IntRect(0, 0, 100, 50));
  module.in(carrierWithImage());
  // The stored region is handed to the detector when a carrier is processed.
  EXPECT_EQ(fake(module).lastRegionE, ets_IntRect(0, 0, 100, 50));

  // Guarded commands without permission reach the module base.
  const float thirty = 30;
  module.allowRollChangeE = false;
  // Without the roll flag the module no longer claims the command and execute falls through to the
  // base, while set range stays available.
  EXPECT_FALSE(module.executes(ebs_String("set roll")));
  EXPECT_THAT(ebs_errorOf([&] { module.execute(ebs_String("set roll"), &thirty); }),
              HasSubstr("no function matches command 'set roll'"));
  EXPECT_TRUE(module.executes(ebs_String("set range")));
  // Tilt was never allowed on this module, so its range command is not offered.
  EXPECT_FALSE(module.executes(ebs_String("set tilt range")));

  // Without a detector, or with another class, the range commands refuse.
  vde_DetectorModule empty;
  const float range[2] = {1, 2};
  EXPECT_EQ(ebs_errorOf([&] { empty.execute(ebs_String("set range"), range); }),
            "ert_Error const void* vde_DetectorModule::execute( const ebs_String& commandA, const "
            "void* argPtrA ):\ndetector is missing");
  // Any object can be attached; its class is only checked when a command or a carrier needs the
  // detector.
  empty.detectorE = ebs_IntObj(1);
  EXPECT_THAT(ebs_errorOf([&] { empty.execute(ebs_String("set range"), range); }),
              HasSubstr("incorrect detector attached (ebs_IntObj); must be vde_Detector"));
  EXPECT_THAT(ebs_errorOf([&] { empty.in(carrierWithImage()); }),
              HasSubstr("void vde_DetectorModule::inProcess() const:\nincorrect detector "
                        "attached (ebs_IntObj)"));
}

TEST_F(DetectorModuleTest, RecordsRoundTripAndOlderVersionsRead) {
  vde_DetectorModule module = moduleWith({0.5f});
  module.sharedDataE = ebs_IntObj(4);
  module.scanRegionE = ets_IntRect(1, 2, 3, 4);
  module.passColorImageE = true;
  module.allowTiltChangeE = true;
  module.allowMaxObjectsChangeE = true;
  // ebs_expectRoundTrip writes the module and reads it back; the fake detector travels inside the
  // record.
  ebs_expectRoundTrip(module, false);
  // Version 1.02 is the current record, and the detector is written as a reference to its class.
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("1.02\ndetector =                 ebs_ObjectRef to eit_FakeDetector"));

  // 1.00: no shared data or scan region, no max-objects flag.
  const std::string v100 =
      "vde_DetectorModule\nepi_Module version = 2.01\nmodule id = 3\nprocess approved only = "
      "false\n1.00\ndetector = NULL\npass color image = true\nallow roll change = true\n"
      "allow pan change = false\nallow tilt change = false\nallow sensitivity change = true\n";
  vde_DetectorModule old;
  // Set before reading: a 1.00 record has no max-objects flag, and the value survives the read.
  old.allowMaxObjectsChangeE = true;
  ebs_readRecord(old, v100, esm_IO_ASCII);
  EXPECT_TRUE(old.passColorImageE);
  EXPECT_TRUE(old.allowRollChangeE);
  EXPECT_TRUE(old.allowSensitivityChangeE);
  EXPECT_TRUE(old.allowMaxObjectsChangeE);
  // The module id comes from the epi_Module part that precedes the detector module's own fields.
  EXPECT_EQ(old.moduleId(), 3);
  // 1.01 with a scan region but without shared data.
  const std::string v101 =
      "vde_DetectorModule\nepi_Module version = 2.01\nmodule id = 0\nprocess approved only = "
      "true\n1.01\ndetector = NULL\nscan region = ets_IntRect vecMin = ( 1, 2 ) vecMax = ( 30, 40 )\n"
      "pass color image = false\n"
      "allow roll change = false\nallow pan change = false\nallow tilt change = false\n"
      "allow sensitivity change = false\nallow max objects change = false\n";
  // Read into the same object, so the max-objects flag read as false replaces the true left from
  // before.
  ebs_readRecord(old, v101, esm_IO_ASCII);
  EXPECT_FALSE(old.allowMaxObjectsChangeE);
  // No shared data is read from 1.01, and the object ends with none.
  EXPECT_TRUE(old.sharedDataE.empty());
  EXPECT_EQ(old.scanRegionE, ets_IntRect(1, 2, 30, 40));
}

// Shares the suite setup, so eit_init has run before the landmarker tests.
class LandmarkerModuleTest : public DetectorModuleTest {};

TEST_F(LandmarkerModuleTest, OnlyALocalDetectorFillsTheBaseSlots) {
  vde_LandmarkerModule module;
  // A fake local detector whose 0.75 comes back as the confidence; with it the nodes below move
  // from x 10 to 12 and from x 30 to 32.
  module.localDetectorE = eit_FakeLocalDetector(0.75f, 2);
  module.moduleId(12);
  module.processApprovedOnly(false);
  epi_CommonDCR carrier = carrierWithImage();
  // Unapproved input is still processed because processApprovedOnly is off.
  carrier.ready(false);
  egp_SpatialGraph input = egp_testGraph({{0, 10, 10, 0}, {1, 30, 10, 0}});
  // A pose of (5, -10, 2) set as the graph's principal matrix is read back into POSE_INFO below.
  input.principalMat(vde_poseMat(ets_Float3DVec(5, -10, 2), vde_EULER_CONVENTION_1));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, input);
  module.in(carrier);

  const egp_SpatialGraph& refined =
      dynamic_cast<const egp_SpatialGraph&>(carrier.object(epi_MAIN_SPATIAL_GRAPH));
  EXPECT_EQ(refined.position(1), ets_Float3DVec(32, 10, 0));
  std::vector<float> pose = floatsOf(carrier.object(epi_POSE_INFO));
  ASSERT_EQ(pose.size(), 3u);
  EXPECT_NEAR(pose[0], 5, 1e-3);
  EXPECT_NEAR(pose[1], -10, 1e-3);
  EXPECT_NEAR(pose[2], 2, 1e-3);
  const egp_SpatialGraph& toolkit =
      dynamic_cast<const egp_SpatialGraph&>(carrier.object(epi_TOOLKIT_GRAPH));
  EXPECT_EQ(toolkit.position(0), ets_Float3DVec(12, 10, 0));
  EXPECT_EQ(carrier.confidence(), 0.75f);
  const ebs_ObjectSSet& attributes =
      dynamic_cast<const ebs_ObjectSSet&>(carrier.object(epi_ATTRIBUTES));
  // The confidence is also filed under the attribute lm-conf.
  EXPECT_EQ(attributes.toFloat(ebs_String("lm-conf")), 0.75f);
  // The landmark slot holds the module id, 12.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(carrier.object(epi_LM_ID)).value(), 12);
  // These further detector slots are left unfilled by the landmarker.
  EXPECT_FALSE(carrier.contains(epi_LIGHT_INFO));
  EXPECT_FALSE(carrier.contains(epi_SURFACE_GRAPH));
  EXPECT_FALSE(carrier.contains(epi_TOOLKIT_BOUNDING_BOX));
  // The module's own carrier was approved; out hands it on and clears it.
  EXPECT_TRUE(module.out().ready());
  EXPECT_FALSE(module.out().ready());

  vde_LandmarkerModule missing;
  missing.processApprovedOnly(false);
  EXPECT_THAT(ebs_errorOf([&] { missing.in(carrier); }),
              HasSubstr("void vde_LandmarkerModule::inProcess() const:\ndetector is missing"));
}

TEST_F(LandmarkerModuleTest, TheSdkGraphKeepsItsIdsOnTheRefinedFace) {
  vde_LandmarkerModule module;
  module.localDetectorE = eit_FakeLocalDetector(0.5f, 0);
  module.processApprovedOnly(false);
  vde_LinearPoseEstimator estimator;
  // Reference face for the pose estimator: eyes at x -1 and 1, and two more nodes at y 1 and -1
  // with z 1.
  estimator.refGraphE = egp_testGraph({{0, -1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 1}, {3, 0, -1, 1}});
  module.poseEstimatorE = estimator;
  // The sdk graph: the face at twice the size, shifted, with ids 0, 1 and
  // 50 (between the eyes); the refined face's eyes at (10, 20), (30, 20).
  module.sdkGraph(egp_testGraph({{0, -2, 0, 0}, {1, 2, 0, 0}, {50, 0, 0, 0}}));
  epi_CommonDCR carrier = carrierWithImage();
  // The input face has eyes at (10, 20) and (30, 20) and its other two nodes at (20, 30) and (20,
  // 10).
  carrier.set(epi_MAIN_SPATIAL_GRAPH,
              egp_testGraph({{0, 10, 20, 0}, {1, 30, 20, 0}, {2, 20, 30, 0}, {3, 20, 10, 0}}));
  module.in(carrier);
  const egp_SpatialGraph& toolkit =
      dynamic_cast<const egp_SpatialGraph&>(carrier.object(epi_TOOLKIT_GRAPH));
  // The toolkit graph takes the sdk graph's three nodes and ids rather than the refined face's
  // four.
  ASSERT_EQ(toolkit.numberOfNodes(), 3);
  EXPECT_EQ(toolkit.id(2), 50);
  EXPECT_NEAR(toolkit.position(0).xE, 10, 1e-3);
  EXPECT_NEAR(toolkit.position(1).xE, 30, 1e-3);
  // Node 50, midway between the sdk eyes, lands at (20, 20), midway between the refined eyes.
  EXPECT_NEAR(toolkit.position(2).xE, 20, 1e-3);
  EXPECT_NEAR(toolkit.position(2).yE, 20, 1e-3);
  const egp_SpatialGraph& refined =
      dynamic_cast<const egp_SpatialGraph&>(carrier.object(epi_MAIN_SPATIAL_GRAPH));
  // Both graphs carry the same principal matrix.
  EXPECT_TRUE(toolkit.principalMat() == refined.principalMat());
}

TEST_F(LandmarkerModuleTest, ABlockReadsInAnyOrderAndRefusesUnknownKeys) {
  vde_LandmarkerModule module;
  module.allowColorE = true;
  module.localDetectorE = eit_FakeLocalDetector(0.5f, 1);
  // An ebs_IntObj as conf map is enough for the record round trip.
  module.confMapE = ebs_IntObj(1);
  ebs_expectRoundTrip(module, false);
  // Version 1.03 writes a braced block of keyed fields.
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("1.03\n{\n\tallow color =       true\n\tlocal detector =    "));

  const std::string head =
      "vde_LandmarkerModule\nepi_Module version = 2.01\nmodule id = 0\nprocess approved only = "
      "true\n1.03\n";
  vde_LandmarkerModule read;
  // Keys may come in any order inside the block.
  ebs_readRecord(read, head + "{ local detector = NULL allow color = true }", esm_IO_ASCII);
  EXPECT_TRUE(read.allowColorE);
  // An empty block reads without error.
  ebs_readRecord(read, head + "{}", esm_IO_ASCII);
  // An unknown key such as color ends the block early, so the reader fails expecting the closing
  // brace.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, head + "{ allow color = true color = 1 }", esm_IO_ASCII);
              }),
              HasSubstr("'}' expected"));
}


// Same pattern as the detector fixture, with a fake tracker fed a list of confidences.
class TrackerModuleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eit_init(); }

  static vde_TrackerModule moduleWith(std::initializer_list<float> confidencesA) {
    eit_FakeTracker tracker;
    for (float confidence : confidencesA) tracker.confidencesE.add(confidence);
    vde_TrackerModule module;
    module.trackerE = tracker;
    module.processApprovedOnly(false);
    return module;
  }
  static const eit_FakeTracker& fake(const vde_TrackerModule& moduleA) {
    return dynamic_cast<const eit_FakeTracker&>(*moduleA.trackerE.ptr());
  }
};

// Confidences 0.6 and -0.2 become 0.8 and 0.4 by (c + 1) * 0.5, with track ids 100 and 101, and
// only the first is approved.
TEST_F(TrackerModuleTest, EmitsTracksInOrderThenNothing) {
  vde_TrackerModule module = moduleWith({0.6f, -0.2f});
  epi_CommonDCR carrier = carrierWithImage();
  carrier.set(epi_LM_ID, ebs_IntObj(9));  // an earlier detection's slot
  module.in(carrier);
  // Without an acquisition time set on the carrier the tracker receives -1; the image reaches it
  // as an eim_ByteImage.
  EXPECT_EQ(fake(module).timeE, -1.0);
  EXPECT_EQ(fake(module).imageClassE, "eim_ByteImage");

  epi_CommonDCR first = module.out();
  EXPECT_TRUE(first.ready());
  EXPECT_FLOAT_EQ(first.confidence(), 0.8f);
  EXPECT_EQ(first.trackID(), 100);
  EXPECT_FALSE(first.contains(epi_LM_ID));
  std::vector<float> pose = floatsOf(first.object(epi_POSE_INFO));
  ASSERT_EQ(pose.size(), 3u);
  EXPECT_NEAR(pose[0], 10, 1e-3);
  EXPECT_NEAR(pose[1], 20, 1e-3);
  EXPECT_NEAR(pose[2], 30, 1e-3);
  EXPECT_EQ(first.spatialGraph(epi_TOOLKIT_GRAPH).position(0), ets_Float3DVec(10, 20, 0));
  // The box comes from boxParamE applied to the main spatial graph.
  EXPECT_EQ(first.boundingBox(), module.boxParamE.box(first.spatialGraph(epi_MAIN_SPATIAL_GRAPH)));

  epi_CommonDCR second = module.out();
  EXPECT_FALSE(second.ready());
  EXPECT_FLOAT_EQ(second.confidence(), 0.4f);
  EXPECT_EQ(second.trackID(), 101);
  epi_CommonDCR after = module.out();
  EXPECT_FALSE(after.ready());
  // Past the last track, out returns an unapproved carrier with zero confidence.
  EXPECT_EQ(after.confidence(), 0.0f);

  carrier.acquisitionTime(12.5);
  module.in(carrier);
  // A time set on the carrier is passed through on the next in.
  EXPECT_EQ(fake(module).timeE, 12.5);
}

TEST_F(TrackerModuleTest, CommandsReachTheTrackerOnlyWhenAllowed) {
  vde_TrackerModule module = moduleWith({});
  const float values[2] = {30, 0};
  module.allowRollChangeE = true;
  // The same roll conversion as the detector: 30 reaches the tracker as -30 and 60.
  module.execute(ebs_String("set roll"), values);
  EXPECT_EQ(fake(module).lastCallE, "roll");
  EXPECT_EQ(fake(module).lastFirstE, -30);
  EXPECT_EQ(fake(module).lastSecondE, 60);
  // The max-objects command is offered here without setting its flag and reaches the tracker as
  // max tracks.
  EXPECT_TRUE(module.executes(ebs_String("set max objects")));
  module.execute(ebs_String("set max objects"), values);
  EXPECT_EQ(fake(module).lastCallE, "max tracks");

  const int32 region[4] = {0, 0, 100, 50};
  // The region command is refused until allowRegionChangeE is set.
  EXPECT_THAT(ebs_errorOf([&] { module.execute(ebs_String("set region"), region); }),
              HasSubstr("no function matches command 'set region'"));
  module.allowRegionChangeE = true;
  module.execute(ebs_String("set region"), region);
  EXPECT_EQ(fake(module).regionE, ets_IntRect(0, 0, 100, 50));
  // Rejected because yMin 60 exceeds yMax 50.
  const int32 invalid[4] = {0, 60, 100, 50};
  EXPECT_EQ(ebs_errorOf([&] { module.execute(ebs_String("set region"), invalid); }),
            "ert_Error const void* vde_TrackerModule::execute( const ebs_String& commandA, const "
            "void* argPtrA ):\nInvalid scan region: xMin = 0, yMin = 60, xMax = 100, yMax = 50");
  // Quality changes are not allowed on this module, so set quality is not offered.
  EXPECT_FALSE(module.executes(ebs_String("set quality")));

  vde_TrackerModule empty;
  // The tracker module reports a missing tracker with the words detector is missing.
  EXPECT_THAT(ebs_errorOf([&] { empty.in(carrierWithImage()); }),
              HasSubstr("void vde_TrackerModule::inProcess() const:\ndetector is missing"));
  empty.trackerE = ebs_IntObj(1);
  EXPECT_THAT(ebs_errorOf([&] { empty.in(carrierWithImage()); }),
              HasSubstr("incorrect tracker attached (ebs_IntObj); must be vde_Tracker"));
}

TEST_F(TrackerModuleTest, RecordsRoundTripAndVersionOneOneHasNoSharedData) {
  vde_TrackerModule module = moduleWith({0.5f});
  module.sharedDataE = ebs_IntObj(4);
  module.passColorImageE = true;
  module.allowQualityChangeE = true;
  module.allowMaxObjectsChangeE = false;
  ebs_ObjectPtr back = ebs_expectRoundTrip(module, false);
  // The copy read back has allowMaxObjectsChangeE true although the written module had it false.
  EXPECT_TRUE(static_cast<const vde_TrackerModule&>(*back).allowMaxObjectsChangeE);
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("1.02\ntracker =                  ebs_ObjectRef to eit_FakeTracker"));

  // Binary 1.01: the tracker reference, then the flags without shared data.
  vde_TrackerModule plain;
  // A default module, written in binary, is the base for a hand-made 1.01 record.
  ebs_expectRoundTrip(plain);
  std::string record = ebs_recordOf(plain, esm_IO_BINARY);
  // The version is found by its four raw bytes and replaced in place, 1.02 by 1.01.
  const size_t version = record.find(ebs_rawBytes(102));
  ASSERT_NE(version, std::string::npos);
  std::string v101 = record;
  v101.replace(version, 4, ebs_rawBytes(101));
  const std::string noData = std::string("\0\3\x17\0\0\0\0", 7);
  // Erases the seven bytes the 1.01 layout lacks, searching only from one sequence length past the
  // end of the version bytes.
  v101.erase(v101.find(noData, version + 4 + noData.size()), noData.size());
  vde_TrackerModule old;
  old.sharedDataE = ebs_IntObj(2);
  // The read consumes the whole record, and shared data set beforehand stays, since 1.01 has none
  // to read.
  EXPECT_EQ(ebs_readRecord(old, v101, esm_IO_BINARY), static_cast<int64>(v101.size()));
  EXPECT_FALSE(old.sharedDataE.empty());
}

}  // namespace
}  // namespace modules_test
