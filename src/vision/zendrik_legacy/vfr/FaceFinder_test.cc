// The face finders over carriers with a scripted detector: roll commands,
// the roll search over turned images, ranking and hand-out order, the slots
// of a face, and the records.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/PrecisionDetector.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"
#include "vision/zendrik_legacy/vfr/TestFinders.h"
#include "vision/zendrik_legacy/vfr/VbfFaceFinder.h"
#include "vision/zendrik_legacy/vfr/VdeFaceFinder.h"

namespace face_finder_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests drive vfr_VdeFaceFinder and vfr_VbfFaceFinder through three entry points: the command
// interface (execute/executes), the in/out pair, and record serialisation. Each finder holds a
// scripted detector whose callsE gives, per detector call, the activities it reports. fake and
// bitFake read back what that detector was handed, such as the range, the roll range and the image
// widths. A carrier goes in with in(), and faces are pulled with out() until one comes back not
// ready. kExecuteSig is the exact signature text that execute errors carry, so whole error strings
// can be compared.
const char kExecuteSig[] =
    "const void* vfr_VdeFaceFinder::execute( const ebs_String& commandA, const void* argPtrA )";

// A 200 x 160 black image with a 5 x 5 white square centred on (cxA, cyA).
epi_CommonDCR carrierWithBlob(int32 cxA, int32 cyA) {
  epi_CommonDCR carrier;
  // Pixels within two of the centre on both axes are 255, so the square is 5 x 5. Every other
  // pixel is 0, which leaves a single bright spot for the turned-image tests to track.
  carrier.set(epi_MAIN_BYTE_IMAGE, vfr_testImage(200, 160, [&](int32 x, int32 y) {
                return static_cast<uint8>(std::abs(x - cxA) <= 2 && std::abs(y - cyA) <= 2 ? 255 : 0);
              }));
  // The carrier is marked ready before it is handed to a finder.
  carrier.ready(true);
  return carrier;
}

// Converts the object to an ebs_FloatArr and copies its elements, so gmock matchers such as
// ElementsAre can inspect pose info.
std::vector<float> floatsOf(const ebs_Object& objectA) {
  ebs_FloatArr values(objectA);
  return std::vector<float>(values.arrPtr(), values.arrPtr() + values.size());
}

class VdeFaceFinderTest : public testing::Test {
 protected:
  // Runs once for the whole suite, and for the Vbf suite through inheritance. Every class family
  // used below is registered before any finder is built, created by id or read from a record.
  static void SetUpTestSuite() {
    vfr_init();
    vcf_init();
    egu_init();
  }

  // Each inner vector is one detector call and lists the activities reported on that call. An
  // empty inner vector means that call finds nothing. processApprovedOnly is switched off for
  // every finder built here.
  static vfr_VdeFaceFinder finderWith(std::vector<std::vector<float>> callsA) {
    egu_ScriptedDetector detector;
    detector.callsE = std::move(callsA);
    vfr_VdeFaceFinder finder;
    finder.detectorE = detector;
    finder.processApprovedOnly(false);
    return finder;
  }
  // Reaches the detector instance held by the finder, so a test sees what that instance recorded.
  // The dynamic_cast throws std::bad_cast if another detector type is attached.
  static const egu_ScriptedDetector& fake(const vfr_VdeFaceFinder& finderA) {
    return dynamic_cast<const egu_ScriptedDetector&>(*finderA.detectorE.ptr());
  }
};

// With step s and requested angle r, n = round(min(r, 180) / s), ties to even. The start becomes
// -n*s and the step count 2n+1, or 0 when n is 0. For example, 70 / 20 = 3.5 rounds to 4, giving
// start -80 and 9 steps. "set roll step range" takes (step, range) and stores the step first. So
// {15, 30} works even on a finder whose step was 0: 30 / 15 = 2 gives start -30 and 5 steps.
TEST_F(VdeFaceFinderTest, RollCommandsQuantiseTheRangeSymmetrically) {
  struct Case {
    float step;       // slant step before the command
    const char* command;
    float values[2];
    float start;      // expected
    int32 steps;
    float stepAfter;
  };
  const Case cases[] = {
      {22.5f, "set roll", {45, 0}, -45, 5, 22.5f},
      {20, "set roll", {45, 0}, -40, 5, 20},   // 2.25 rounds to 2
      {22.5f, "set roll", {200, 0}, -180, 17, 22.5f},  // 200 acts as 180
      {20, "set roll", {50, 0}, -40, 5, 20},   // 2.5 ties to even
      {20, "set roll", {70, 0}, -80, 9, 20},   // 3.5 ties to even
      {22.5f, "set roll", {0, 0}, 0, 0, 22.5f},
      {22.5f, "set roll step range", {30, 10}, 0, 0, 30},
      {0, "set roll step range", {15, 30}, -30, 5, 15},
  };
  for (const Case& c : cases) {
    vfr_VdeFaceFinder finder;
    // Start 7 and 3 steps are set up front, so every case shows both values being overwritten,
    // including the zero cases.
    finder.slantStepAngleDegE = c.step;
    finder.slantStartAngleDegE = 7;
    finder.slantStepsE = 3;
    EXPECT_EQ(finder.execute(c.command, c.values), nullptr);
    EXPECT_EQ(finder.slantStartAngleDegE, c.start) << c.command << " " << c.values[0];
    EXPECT_EQ(finder.slantStepsE, c.steps) << c.command << " " << c.values[0];
    EXPECT_EQ(finder.slantStepAngleDegE, c.stepAfter);
  }
}

// Each refused command is checked twice. The error must match in full, and the ASCII record taken
// before the call must equal the one taken after, so no field moved.
TEST_F(VdeFaceFinderTest, RefusedCommandsChangeNothing) {
  struct Case {
    float step;
    const char* command;
    float values[2];
    std::string error;
  };
  const Case cases[] = {
      {22.5f, "set roll", {-1, 0}, "\nroll angle must be positive or zero"},
      {22.5f, "set roll", {NAN, 0}, "\nroll angle must be positive or zero"},
      {0, "set roll", {30, 0},
       "\nmodule is not configured for roll adjustment (slantStepAngleDegE == 0)"},
      {22.5f, "set roll step range", {0, 30}, "\nroll step must be positive"},
      {22.5f, "set roll step range", {10, -5}, "\nroll angle must be positive or zero"},
      {22.5f, "set range", {40, 80}, "\ndetector is missing"},
      {22.5f, "set sensitivity", {0.5f, 0}, "\ndetector is missing"},
      {22.5f, "set max objects", {3, 0}, "\ndetector is missing"},
  };
  for (const Case& c : cases) {
    vfr_VdeFaceFinder finder;
    finder.slantStepAngleDegE = c.step;
    finder.slantStartAngleDegE = 7;
    finder.slantStepsE = 3;
    const std::string before = ebs_recordOf(finder, esm_IO_ASCII);
    EXPECT_EQ(ebs_errorOf([&] { finder.execute(c.command, c.values); }),
              std::string("ert_Error ") + kExecuteSig + ":" + c.error);
    EXPECT_EQ(ebs_recordOf(finder, esm_IO_ASCII), before);
  }

  vfr_VdeFaceFinder finder;
  // xMax 5 is below xMin 10, so the region is refused and all four values are echoed in the
  // message.
  const int32 bad[4] = {10, 20, 5, 40};
  EXPECT_EQ(ebs_errorOf([&] { finder.execute("set region", bad); }),
            std::string("ert_Error ") + kExecuteSig +
                ":\nInvalid scan region: xMin = 10, yMin = 20, xMax = 5, yMax = 40");
  // xMax equal to xMin is accepted, so only a strictly smaller maximum is refused.
  const int32 good[4] = {10, 20, 10, 40};
  finder.execute("set region", good);
  EXPECT_EQ(finder.scanRegionE, ets_IntRect(10, 20, 10, 40));
  EXPECT_THAT(ebs_errorOf([&] { finder.execute("set pan", good); }),
              HasSubstr("no function matches command 'set pan'"));
  // A null argument pointer is reported as a missing argument instead of being dereferenced.
  EXPECT_THAT(ebs_errorOf([&] { finder.execute("set roll", nullptr); }),
              HasSubstr("argument of 'set roll' is missing"));
}

TEST_F(VdeFaceFinderTest, CommandsReachTheDetectorAndMaxObjectsIsAdvertisedForOneClass) {
  vfr_VdeFaceFinder finder = finderWith({});
  // The scripted detector records 40 for both ends of the pair (40, 20).
  const float range[2] = {40, 20};
  finder.execute("set range", range);
  EXPECT_THAT(fake(finder).rangeE, ElementsAre(40, 40));
  const float value = 0.25f;
  finder.execute("set sensitivity", &value);
  EXPECT_EQ(fake(finder).sensitivityE, 0.25f);
  // execute forwards "set max objects" to the scripted detector, yet executes reports it as
  // unsupported for that detector below.
  finder.execute("set max objects", &value);
  EXPECT_EQ(fake(finder).maxObjectsE, 0.25f);

  for (const char* command : {"set range", "set roll", "set roll step range", "set region",
                              "set sensitivity"}) {
    EXPECT_TRUE(finder.executes(command)) << command;
  }
  // "set max objects" is advertised only while a vcf_PrecisionDetector is attached. It goes back
  // to false once the detector is freed.
  EXPECT_FALSE(finder.executes("set max objects"));
  EXPECT_FALSE(finder.executes("reset"));
  finder.detectorE = vcf_PrecisionDetector();
  EXPECT_TRUE(finder.executes("set max objects"));
  finder.detectorE.free();
  EXPECT_FALSE(finder.executes("set max objects"));
}

TEST_F(VdeFaceFinderTest, AFaceFoundOnlyInATurnedImageComesBackRolled) {
  // Steps -45, -22.5, 0, 22.5, 45: only the fourth call reports the face.
  vfr_VdeFaceFinder finder = finderWith({{}, {}, {}, {0.7f}, {}});
  // With the finder's default step this gives the five steps listed above: n = 2, start -45.
  const float roll = 45;
  finder.execute("set roll", &roll);
  finder.in(carrierWithBlob(120, 70));
  // The detector receives the start angle and the span (steps - 1) * step = 4 * 22.5 = 90.
  EXPECT_THAT(fake(finder).rollRangeE, ElementsAre(-45, 90));
  const std::vector<int32>& widths = fake(finder).widthsE;
  ASSERT_EQ(widths.size(), 5u);
  EXPECT_EQ(widths[2], 200);  // the unturned step sees the image itself
  // A turned image is wider than the 200-pixel original, so it can hold the rotated corners.
  EXPECT_GT(widths[3], 200);

  epi_CommonDCR face = finder.out();
  EXPECT_TRUE(face.ready());
  // Confidence is (1 + activity) / 2, so 0.7 gives 0.85. The same mapping gives 0.8 for 0.6, 0.6
  // for 0.2 and 0.3 for -0.4 below.
  EXPECT_FLOAT_EQ(face.confidence(), 0.85f);
  const std::vector<float> pose = floatsOf(face.object(epi_POSE_INFO));
  ASSERT_EQ(pose.size(), 3u);
  EXPECT_EQ(pose[0], 1);
  EXPECT_EQ(pose[1], 2);
  // The face was seen at the +22.5 step, so the recorded roll is -22.5, the turn that maps the hit
  // back onto the original image.
  EXPECT_NEAR(pose[2], -22.5f, 1e-4);
  // The blob's centre, found in the turned image, is back where it was.
  const ets_FloatRect& box = face.boundingBox();
  EXPECT_NEAR(box.vecMinE.xE, 120 - 12, 0.3);
  EXPECT_NEAR(box.vecMinE.yE, 70 - 12, 0.3);
  // The box is 24 wide and centred on the blob, within 0.3, after mapping back from the turned
  // image.
  EXPECT_NEAR(box.vecMaxE.xE - box.vecMinE.xE, 24, 1e-4);
  // Nodes (0, 0) and (24, 0) of the patch turned by -22.5 degrees about the
  // box centre: p' = c + R (p - c) with R = (cos, -sin; sin, cos).
  const egp_SpatialGraph& graph = face.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // a is -22.5 degrees in radians, the same angle the pose reports.
  const double a = -22.5 * M_PI / 180;
  const double cx = box.vecMinE.xE + 12;
  const double cy = box.vecMinE.yE + 12;
  for (int32 i = 0; i < 2; ++i) {
    const double dx = box.vecMinE.xE + 24.0 * i - cx;
    const double dy = box.vecMinE.yE - cy;
    EXPECT_NEAR(graph.position(i).xE, cx + std::cos(a) * dx - std::sin(a) * dy, 1e-3);
    EXPECT_NEAR(graph.position(i).yE, cy + std::sin(a) * dx + std::cos(a) * dy, 1e-3);
  }
  // The pose matrix is that of (tilt, pan, roll).
  EXPECT_NEAR(graph.principalMat().a11E, std::cos(a), 1e-3);
  // One hit in total, so the second out() has nothing approved to hand out.
  EXPECT_FALSE(finder.out().ready());
}

TEST_F(VdeFaceFinderTest, FacesComeOutByActivityThenTheLastAgainUnapproved) {
  vfr_VdeFaceFinder finder = finderWith({{0.2f, 0.6f}});
  epi_CommonDCR carrier = carrierWithBlob(100, 100);
  // A value left by an earlier pass; the first face handed out does not carry it.
  carrier.set(epi_LM_ID, ebs_IntObj(4));  // a slot of an earlier detection
  finder.in(carrier);
  // No roll is configured, so the detector gets start 0 and span 0.
  EXPECT_THAT(fake(finder).rollRangeE, ElementsAre(0, 0));

  // The 0.6 hit ranks first even though the detector listed 0.2 first, so faces are ordered by
  // activity, highest first.
  epi_CommonDCR first = finder.out();
  EXPECT_TRUE(first.ready());
  EXPECT_FLOAT_EQ(first.confidence(), 0.8f);
  EXPECT_EQ(first.boundingBox().vecMinE, ets_Float2DVec(50, 20));
  EXPECT_EQ(first.boundingBox().vecMaxE, ets_Float2DVec(98, 68));
  EXPECT_FALSE(first.contains(epi_LM_ID));
  // Node 1 sits at the box's top-right corner (98, 20), with no turn applied.
  EXPECT_EQ(first.spatialGraph(epi_TOOLKIT_GRAPH).position(1), ets_Float3DVec(98, 20, 0));

  epi_CommonDCR second = finder.out();
  EXPECT_TRUE(second.ready());
  EXPECT_FLOAT_EQ(second.confidence(), 0.6f);
  EXPECT_NEAR(second.boundingBox().vecMinE.xE, 88, 1e-4);

  // Once the approved faces run out, the last one comes back again with the same confidence and
  // box, but not ready.
  epi_CommonDCR third = finder.out();
  EXPECT_FALSE(third.ready());
  EXPECT_FLOAT_EQ(third.confidence(), 0.6f);
  EXPECT_NEAR(third.boundingBox().vecMinE.xE, 88, 1e-4);

  // A lone candidate below 0 is handed on once, not approved.
  finder = finderWith({{-0.4f, -0.9f}});
  finder.in(carrierWithBlob(100, 100));
  epi_CommonDCR candidate = finder.out();
  EXPECT_FALSE(candidate.ready());
  EXPECT_FLOAT_EQ(candidate.confidence(), 0.3f);
  EXPECT_FALSE(finder.out().ready());
}

TEST_F(VdeFaceFinderTest, TheGraphListHoldsEveryApprovedFace) {
  vfr_VdeFaceFinder finder = finderWith({{0.2f, -0.1f, 0.6f}});
  // With this flag set, the carrier of the first face handed out also carries a list of graphs.
  finder.placeGraphListIntoDcrE = true;
  finder.in(carrierWithBlob(100, 100));
  epi_CommonDCR first = finder.out();
  const ebs_ObjectList& list = dynamic_cast<const ebs_ObjectList&>(first.object(epi_GRAPH_LIST));
  // Three hits yield two graphs. The test name ties the list to the approved faces only.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(list[0]).position(0).xE, 90);
  EXPECT_NEAR(dynamic_cast<const egp_SpatialGraph&>(list[1]).position(0).xE, 88, 1e-4);
}

TEST_F(VdeFaceFinderTest, DetectorsThatRollThemselvesRunOnceAndOthersNeedTheWholeGrayImage) {
  vfr_VdeFaceFinder finder = finderWith({{0.5f}});
  // The const_cast turns on self-rolling in the detector the finder holds, through the reference
  // returned by fake.
  const_cast<egu_ScriptedDetector&>(fake(finder)).rollsItselfE = true;
  finder.slantStartAngleDegE = -30;
  finder.slantStepAngleDegE = 15;
  finder.slantStepsE = 5;
  finder.in(carrierWithBlob(100, 100));
  // A self-rolling detector gets the whole roll range at once: start -30 and span 4 * 15 = 60. It
  // sees only one image, and the pose roll stays 0.
  EXPECT_THAT(fake(finder).rollRangeE, ElementsAre(-30, 60));
  EXPECT_EQ(fake(finder).widthsE.size(), 1u);
  EXPECT_EQ(floatsOf(finder.out().object(epi_POSE_INFO))[2], 0);

  const_cast<egu_ScriptedDetector&>(fake(finder)).rollsItselfE = false;
  // Without self-rolling, the finder turns the images itself, which it refuses for colour input.
  finder.allowColorE = true;
  EXPECT_THAT(ebs_errorOf([&] { finder.in(carrierWithBlob(100, 100)); }),
              HasSubstr("void vfr_VdeFaceFinder::inProcess() const:\nDetectors with external roll "
                        "handling do not support color. Set allowColorE = false"));
  finder.allowColorE = false;
  // A scan sub-region is refused on that same path, and the message asks for region (0,0,0,0).
  finder.scanRegionE = ets_IntRect(0, 0, 50, 50);
  EXPECT_THAT(ebs_errorOf([&] { finder.in(carrierWithBlob(100, 100)); }),
              HasSubstr("scan-sub-regions. Set region to (0,0,0,0)"));

  vfr_VdeFaceFinder bare;
  // An error raised inside inProcess reaches the caller wrapped in a message naming the module.
  EXPECT_THAT(ebs_errorOf([&] { bare.in(carrierWithBlob(100, 100)); }),
              HasSubstr("In module 'vfr_VdeFaceFinder':\n-> ert_Error void vfr_VdeFaceFinder::inProcess() "
                        "const:\ndetector is missing"));
  // Any object that is not a vde_Detector is refused, and its class name appears in the message.
  bare.detectorE = ebs_IntObj(3);
  EXPECT_THAT(ebs_errorOf([&] { bare.in(carrierWithBlob(100, 100)); }),
              HasSubstr("incorrect detector attached (ebs_IntObj); must be vde_Detector"));
}

TEST_F(VdeFaceFinderTest, RecordsRoundTripAndOlderVersionsKeepMissingFields) {
  vfr_VdeFaceFinder finder = finderWith({});
  finder.slantStartAngleDegE = -45;
  finder.slantStepsE = 5;
  finder.allowColorE = true;
  finder.placeGraphListIntoDcrE = true;
  finder.scanRegionE = ets_IntRect(1, 2, 30, 40);
  // Round trips are checked both with the scripted detector and with a vbf_ScanDetector plus a
  // region.
  ebs_expectRoundTrip(finder, false);
  vfr_VdeFaceFinder precise;
  precise.detectorE = vbf_ScanDetector();
  precise.scanRegionE = ets_IntRect(0, 0, 64, 48);
  ebs_expectRoundTrip(precise);
  const std::string text = ebs_recordOf(finder, esm_IO_ASCII);
  // Records are written at version 1.04. The detector is written as an object reference, followed
  // by every slant field, the colour flag, the graph-list flag and the region.
  EXPECT_THAT(text, HasSubstr("\n1.04\ndetector =  ebs_ObjectRef to egu_ScriptedDetector"));
  EXPECT_THAT(text, HasSubstr("\nslant start angle deg = -45"));
  EXPECT_THAT(text, HasSubstr("\nslant steps =           5\nallow color =           true\n"
                              "place graph list into dcr = true\nscan region = ets_IntRect"));

  // Typed by hand: 1.02 has no colour flag and no region.
  const std::string v102 =
      "vfr_VdeFaceFinder\nepi_Module version = 2.01\nmodule id = 3\nprocess approved only = "
      "false\n1.02\ndetector = NULL\nslant start angle deg = -20\nslant step angle deg = 10\n"
      "slant steps = 5\nplace graph list into dcr = true\n";
  vfr_VdeFaceFinder old;
  // Preset values that a 1.02 record lacks. They must survive the read untouched.
  old.allowColorE = true;
  old.scanRegionE = ets_IntRect(1, 1, 9, 9);
  ebs_readRecord(old, v102, esm_IO_ASCII);
  EXPECT_EQ(old.slantStartAngleDegE, -20);
  EXPECT_EQ(old.slantStepAngleDegE, 10);
  EXPECT_EQ(old.slantStepsE, 5);
  EXPECT_TRUE(old.placeGraphListIntoDcrE);
  EXPECT_TRUE(old.allowColorE);
  EXPECT_EQ(old.scanRegionE, ets_IntRect(1, 1, 9, 9));
  // The module id comes from the epi_Module part of the record, which precedes the finder's own
  // version number.
  EXPECT_EQ(old.moduleId(), 3);

  // 1.00: the detector only.
  const std::string v100 =
      "vfr_VdeFaceFinder\nepi_Module version = 2.01\nmodule id = 0\nprocess approved only = "
      "true\n1.00\ndetector = NULL\n";
  // Read into the same object, a 1.00 record replaces only the detector. The slant steps read from
  // the 1.02 record stay at 5.
  ebs_readRecord(old, v100, esm_IO_ASCII);
  EXPECT_EQ(old.slantStepsE, 5);
  EXPECT_TRUE(old.detectorE.empty());

  ebs_ObjectPtr created;
  // adopt hands the new object to the pointer. Creation by class id yields a finder of the
  // expected class.
  created.adopt(vfr_create(0x401001));
  EXPECT_STREQ(created->pid().name(), "vfr_VdeFaceFinder");
  vfr_VdeFaceFinder target;
  // Assigning an unrelated object through the base-class reference throws instead of converting.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(target) = ebs_IntObj(1); }),
              HasSubstr("cannot convert class"));
}

class VbfFaceFinderTest : public VdeFaceFinderTest {
 protected:
  // Same as finderWith, but with the bit-detector variant of the scripted detector, which this
  // finder requires.
  static vfr_VbfFaceFinder bitFinderWith(std::vector<std::vector<float>> callsA) {
    egu_ScriptedBitDetector detector;
    detector.callsE = std::move(callsA);
    vfr_VbfFaceFinder finder;
    finder.detectorE = detector;
    finder.processApprovedOnly(false);
    return finder;
  }
  static const egu_ScriptedBitDetector& bitFake(const vfr_VbfFaceFinder& finderA) {
    return dynamic_cast<const egu_ScriptedBitDetector&>(*finderA.detectorE.ptr());
  }
};

TEST_F(VbfFaceFinderTest, CommandsNeedAConfiguredStepAndAnAttachedDetector) {
  vfr_VbfFaceFinder finder;
  const float roll = 30;
  // As in the Vde finder, plain "set roll" needs a configured step, and the refusal leaves the
  // step count at 0.
  EXPECT_EQ(ebs_errorOf([&] { finder.execute("set roll", &roll); }),
            "ert_Error const void* vfr_VbfFaceFinder::execute( const ebs_String& commandA, const "
            "void* argPtrA ):\nmodule is not configured for roll adjustment (slantStepAngleDegE "
            "== 0)");
  EXPECT_EQ(finder.slantStepsE, 0);
  const float stepRange[2] = {15, 30};
  // The step-range form supplies the step itself: 30 / 15 = 2 gives 5 steps starting at -30.
  finder.execute("set roll step range", stepRange);
  EXPECT_EQ(finder.slantStepsE, 5);
  EXPECT_EQ(finder.slantStartAngleDegE, -30);
  EXPECT_EQ(finder.slantStepAngleDegE, 15);

  EXPECT_THAT(ebs_errorOf([&] { finder.execute("set range", stepRange); }),
              HasSubstr("vfr_VbfFaceFinder::execute( const ebs_String& commandA, const void* "
                        "argPtrA ):\ndetector is missing"));
  // This finder has no sensitivity command and no region command, though "set range" exists and
  // needs a detector.
  EXPECT_THAT(ebs_errorOf([&] { finder.execute("set sensitivity", stepRange); }),
              HasSubstr("no function matches command 'set sensitivity'"));
  EXPECT_FALSE(finder.executes("set region"));
  EXPECT_TRUE(finder.executes("set range"));

  finder = bitFinderWith({});
  const float range[2] = {30, 10};
  finder.execute("set range", range);
  // The range pair (30, 10) reaches the bit detector as 30 twice.
  EXPECT_THAT(bitFake(finder).rangeE, ElementsAre(30, 30));

  // Attaching a detector of the wrong family is not refused at assignment. It fails at the next
  // in(), with a pointer to the other finder class.
  finder.detectorE = egu_ScriptedDetector();
  EXPECT_THAT(ebs_errorOf([&] { finder.in(carrierWithBlob(100, 100)); }),
              HasSubstr("void vfr_VbfFaceFinder::inProcess() const:\nincorrect detector attached "
                        "(egu_ScriptedDetector); must inherit vbf_Detector\nYou might want to use "
                        "vfr_VdeFaceFinder instead of this class\n"));
}

TEST_F(VbfFaceFinderTest, AFaceAtPlusFifteenDegreesComesOutTurnedBackAndEarlierSlotsStay) {
  // Steps -30, -15, 0, 15, 30: only the fourth reports the face.
  vfr_VbfFaceFinder finder = bitFinderWith({{}, {}, {}, {0.5f}, {}});
  const float stepRange[2] = {15, 30};
  finder.execute("set roll step range", stepRange);
  // The incoming carrier already carries a one-element pose. This finder leaves it as it is
  // instead of writing a roll.
  epi_CommonDCR carrier = carrierWithBlob(90, 80);
  ebs_FloatArr pose;
  pose.add(7);
  carrier.set(epi_POSE_INFO, pose);
  finder.in(carrier);
  ASSERT_EQ(bitFake(finder).widthsE.size(), 5u);
  // The middle of the five steps is the unturned image, 200 wide.
  EXPECT_EQ(bitFake(finder).widthsE[2], 200);

  epi_CommonDCR face = finder.out();
  EXPECT_TRUE(face.ready());
  EXPECT_FLOAT_EQ(face.confidence(), 0.75f);
  EXPECT_THAT(floatsOf(face.object(epi_POSE_INFO)), ElementsAre(7));
  const ets_FloatRect& box = face.boundingBox();
  EXPECT_NEAR(box.vecMinE.xE, 90 - 12, 0.3);
  EXPECT_NEAR(box.vecMinE.yE, 80 - 12, 0.3);
  const egp_SpatialGraph& graph = face.spatialGraph(epi_TOOLKIT_GRAPH);
  // The hit came from the +15 step, so the graph is turned by -15 degrees about the box centre.
  const double a = -15 * M_PI / 180;
  const double cx = box.vecMinE.xE + 12;
  const double cy = box.vecMinE.yE + 12;
  const double dx = box.vecMinE.xE + 24 - cx;
  const double dy = box.vecMinE.yE - cy;
  EXPECT_NEAR(graph.position(1).xE, cx + std::cos(a) * dx - std::sin(a) * dy, 1e-3);
  EXPECT_NEAR(graph.position(1).yE, cy + std::sin(a) * dx + std::cos(a) * dy, 1e-3);
  // Only one hit was scripted, so the next out() is not ready.
  EXPECT_FALSE(finder.out().ready());
}

TEST_F(VbfFaceFinderTest, APlainRunRanksHitsAndHandsOutTheLastAgainUnapproved) {
  vfr_VbfFaceFinder finder = bitFinderWith({{0.2f, 0.6f}});
  finder.in(carrierWithBlob(100, 100));
  epi_CommonDCR first = finder.out();
  EXPECT_TRUE(first.ready());
  EXPECT_EQ(first.boundingBox().vecMinE, ets_Float2DVec(50, 20));
  EXPECT_EQ(first.boundingBox().vecMaxE, ets_Float2DVec(98, 68));
  // This finder places its graph under the main spatial-graph slot, with node 1 at the top-right
  // corner as before.
  EXPECT_EQ(first.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1), ets_Float3DVec(98, 20, 0));
  EXPECT_FLOAT_EQ(finder.out().confidence(), 0.6f);
  // As with the Vde finder, the last face repeats, not ready and with the same confidence.
  epi_CommonDCR again = finder.out();
  EXPECT_FALSE(again.ready());
  EXPECT_FLOAT_EQ(again.confidence(), 0.6f);

  // Two activities below zero: the first out() hands on one candidate, not ready, with confidence
  // (1 - 0.4) / 2 = 0.3.
  finder = bitFinderWith({{-0.4f, -0.6f}});
  finder.in(carrierWithBlob(100, 100));
  epi_CommonDCR candidate = finder.out();
  EXPECT_FALSE(candidate.ready());
  EXPECT_FLOAT_EQ(candidate.confidence(), 0.3f);
}

TEST_F(VbfFaceFinderTest, RecordsRoundTripAndVersionOneHoldsTheDetectorOnly) {
  vfr_VbfFaceFinder finder = bitFinderWith({});
  finder.slantStartAngleDegE = -30;
  finder.slantStepAngleDegE = 15;
  finder.slantStepsE = 5;
  ebs_expectRoundTrip(finder, false);
  vfr_VbfFaceFinder bitScan;
  bitScan.detectorE = vbf_ScanDetector();
  bitScan.slantStepsE = 3;
  ebs_expectRoundTrip(bitScan);
  // Records are written at version 1.01, holding the detector reference followed by the three
  // slant fields.
  EXPECT_THAT(ebs_recordOf(finder, esm_IO_ASCII),
              HasSubstr("\n1.01\ndetector =  ebs_ObjectRef to egu_ScriptedBitDetector"));
  EXPECT_THAT(ebs_recordOf(finder, esm_IO_ASCII),
              HasSubstr("\nslant start angle deg = -30\nslant step angle deg =  15\n"
                        "slant steps =           5\n"));

  const std::string v100 =
      "vfr_VbfFaceFinder\nepi_Module version = 2.01\nmodule id = 2\nprocess approved only = "
      "false\n1.00\ndetector = NULL\n";
  // A 1.00 record replaces the detector only, so the slant steps set above stay at 5.
  ebs_readRecord(finder, v100, esm_IO_ASCII);
  EXPECT_TRUE(finder.detectorE.empty());
  EXPECT_EQ(finder.slantStepsE, 5);
  ebs_ObjectPtr created;
  created.adopt(vfr_create(0x40102E));
  EXPECT_STREQ(created->pid().name(), "vfr_VbfFaceFinder");
}

}  // namespace
}  // namespace face_finder_test
