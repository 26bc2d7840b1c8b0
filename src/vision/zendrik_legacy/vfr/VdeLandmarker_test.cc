// The detector-engine landmarker module: the carrier slots it writes, the
// template graph, the confidence exponent, refused detectors, and its record
// with the older versions and the conversion of old detector lists.
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vde/Estimators.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vde/TestDetectors.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/LocalDetector.h"

namespace vfr_vde_landmarker_test {

using ::testing::HasSubstr;

// Builds a new carrier for each use: a 64 by 48 byte image and a main graph of four nodes given as
// id, x, y, z, with nodes 0 and 1 at (10,20) and (30,20) and nodes 2 and 3 at (20,30) and (20,10).
epi_CommonDCR faceCarrier() {
  epi_CommonDCR carrier;
  eim_ByteImage image;
  image.size(64, 48);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_SPATIAL_GRAPH,
              egp_testGraph({{0, 10, 20, 0}, {1, 30, 20, 0}, {2, 20, 30, 0}, {3, 20, 10, 0}}));
  return carrier;
}

// The reference form of dynamic_cast throws std::bad_cast when the slot holds an object of another
// class, so a wrong slot type fails the test.
const egp_SpatialGraph& graphIn(const epi_CommonDCR& carrierA, uint32 slotA) {
  return dynamic_cast<const egp_SpatialGraph&>(carrierA.object(slotA));
}

class VfrVdeLandmarkerTest : public testing::Test {
 protected:
  // Initializes the vfr and eit modules once for the whole suite, before its first test runs.
  static void SetUpTestSuite() {
    vfr_init();
    eit_init();
  }
};

TEST_F(VfrVdeLandmarkerTest, RefinesTheGraphAndWritesTheToolkitSlots) {
  vfr_VdeLandmarker module;
  module.detectorE = eit_FakeLocalDetector(0.5f, 2);
  // The expected confidence of 0.25 below is the detector's 0.5 raised to this exponent of 2; the
  // second part uses an exponent of 1 and expects 0.5.
  module.confExpE = 2.0f;
  module.processApprovedOnly(false);
  // Without a pose estimator and a template graph those slots stay.
  epi_CommonDCR carrier = faceCarrier();
  // A marker graph with the single id 99; the check below expects it unchanged because this module
  // has no template graph.
  carrier.set(epi_TOOLKIT_GRAPH, egp_testGraph({{99, 1, 1, 0}}));
  module.in(carrier);
  // Node 1 starts at (30,20,0) in faceCarrier, and with the fake detector built with 2 the test
  // expects it at (32,20,0).
  EXPECT_EQ(graphIn(carrier, epi_MAIN_SPATIAL_GRAPH).position(1), ets_Float3DVec(32, 20, 0));
  EXPECT_FALSE(carrier.contains(epi_POSE_INFO));
  EXPECT_EQ(graphIn(carrier, epi_TOOLKIT_GRAPH).id(0), 99);
  EXPECT_EQ(carrier.confidence(), 0.25f);
  const ebs_ObjectSSet& attributes =
      dynamic_cast<const ebs_ObjectSSet&>(carrier.object(epi_ATTRIBUTES));
  EXPECT_EQ(attributes.toFloat(ebs_String("lm-conf")), 0.25f);
  EXPECT_TRUE(module.initialized());
  EXPECT_TRUE(module.out().ready());

  // With a pose estimator and a template graph: the template's ids on the
  // refined face, with its pose.
  vde_LinearPoseEstimator estimator;
  estimator.refGraphE = egp_testGraph({{0, -1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 1}, {3, 0, -1, 1}});
  module.poseEstimatorE = estimator;
  module.confExpE = 1.0f;
  module.detectorE = eit_FakeLocalDetector(0.5f, 0);
  // Template nodes 0 and 1 sit at x -2 and 2, and node 50 sits at the origin midway between them.
  // Node 50 is therefore expected at the midpoint (20,20) of the face's nodes 0 and 1, which lie
  // at (10,20) and (30,20).
  module.sdkGraph(egp_testGraph({{0, -2, 0, 0}, {1, 2, 0, 0}, {50, 0, 0, 0}}));
  // A new carrier, because in() rewrote the graph and slots of the previous one.
  carrier = faceCarrier();
  module.in(carrier);
  const egp_SpatialGraph& toolkit = graphIn(carrier, epi_TOOLKIT_GRAPH);
  ASSERT_EQ(toolkit.numberOfNodes(), 3);
  EXPECT_EQ(toolkit.id(2), 50);
  EXPECT_NEAR(toolkit.position(2).xE, 20, 1e-3);
  EXPECT_NEAR(toolkit.position(2).yE, 20, 1e-3);
  EXPECT_TRUE(toolkit.principalMat() == graphIn(carrier, epi_MAIN_SPATIAL_GRAPH).principalMat());
  EXPECT_EQ(ebs_FloatArr(carrier.object(epi_POSE_INFO)).size(), 3);
  EXPECT_EQ(carrier.confidence(), 0.5f);
}

TEST_F(VfrVdeLandmarkerTest, RefusesMissingAndWrongParts) {
  // Each case pairs a detector and an estimator with the error text expected from in(); an empty
  // ebs_ObjectRef is a missing part.
  struct Case {
    ebs_ObjectRef detector;
    ebs_ObjectRef estimator;
    const char* error;
  } cases[] = {
      {ebs_ObjectRef(), ebs_ObjectRef(), "inProcess() const:\ndetector is missing"},
      {ebs_ObjectRef(ebs_IntObj(1)), ebs_ObjectRef(),
       "inProcess() const:\nIncorrect detector attached 'ebs_IntObj'"},
      {ebs_ObjectRef(eit_FakeLocalDetector(0.5f, 0)), ebs_ObjectRef(ebs_IntObj(1)),
       "inProcess() const:\nIncorrect pose estimator attached 'ebs_IntObj'"},
  };
  for (const Case& c : cases) {
    // A new module for each case, so nothing set for an earlier case carries over.
    vfr_VdeLandmarker module;
    module.processApprovedOnly(false);
    module.detectorE = c.detector;
    module.poseEstimatorE = c.estimator;
    EXPECT_THAT(ebs_errorOf([&] { module.in(faceCarrier()); }), HasSubstr(c.error));
  }
}

TEST_F(VfrVdeLandmarkerTest, RecordAndOlderVersions) {
  vfr_VdeLandmarker module;
  module.detectorE = eit_FakeLocalDetector(0.5f, 1);
  module.confExpE = 3.0f;
  module.depthSdkGraphE = true;
  ebs_expectRoundTrip(module, false);
  // A copy with a detector sequence and a template graph, so the second round trip also covers
  // those fields.
  vfr_VdeLandmarker seeded(module);
  seeded.detectorE = vde_LocalDetectorSequence();
  seeded.sdkGraph(egp_testGraph({{0, -2, 0, 0}, {50, 0, 0, 0}}));
  ebs_expectRoundTrip(seeded);
  const std::string text = ebs_recordOf(module, esm_IO_ASCII);
  // The version number 1.05 comes right before the detector line. body is where that number
  // starts, so head is everything before it and can be followed by older version lines.
  const size_t body = text.find("1.05\ndetector =        ebs_ObjectRef to eit_FakeLocalDetector");
  ASSERT_NE(body, std::string::npos) << text;
  EXPECT_THAT(text, HasSubstr("depth sdk graph = true\nconf exp =        3\nallow color =     false\n"));

  // 1.02 ends after "conf exp": allow color keeps its value.
  const std::string head = text.substr(0, body);
  vfr_VdeLandmarker old;
  old.allowColorE = true;
  // Initializing before the read lets the check below show that reading a record leaves the module
  // not initialized.
  old.init();
  // The 1.02 body stops after conf exp, so allow color keeps the true value set above.
  ebs_readRecord(old, head + "1.02\ndetector = NULL\nsdk graph = NULL\nconf exp = 2\n",
                 esm_IO_ASCII);
  EXPECT_TRUE(old.allowColorE);
  EXPECT_FLOAT_EQ(old.confExpE, 2.0f);
  EXPECT_FALSE(old.initialized());

  // 1.01: a list of two collections and a local detector becomes a
  // sequence of two vpf_LocalDetector and that detector.
  vpf_LocalDetector piece;
  piece.patchWidthE = 4;
  piece.patchHeightE = 4;
  ebs_ObjectArr pieces;
  pieces.add() = piece;
  ebs_ObjectArr list;
  list.add() = pieces;
  list.add() = pieces;
  list.add() = eit_FakeLocalDetector(0.5f, 1);
  const std::string listRecord = ebs_recordOf(list, esm_IO_ASCII);
  // The detector field carries the whole list record in place of a single detector.
  ebs_readRecord(old,
                 head + "1.01\ndetector = ebs_ObjectRef to " + listRecord +
                     "sdk graph = NULL\nconf exp = 1\n",
                 esm_IO_ASCII);
  // The reference dynamic_cast throws if the converted detector is not a
  // vde_LocalDetectorSequence.
  const vde_LocalDetectorSequence& sequence =
      dynamic_cast<const vde_LocalDetectorSequence&>(*old.detectorE.ptr());
  ASSERT_EQ(sequence.sequenceE.size(), 3);
  EXPECT_STREQ(sequence.sequenceE[0].pid().name(), "vpf_LocalDetector");
  EXPECT_STREQ(sequence.sequenceE[1].pid().name(), "vpf_LocalDetector");
  EXPECT_STREQ(sequence.sequenceE[2].pid().name(), "eit_FakeLocalDetector");

  // The fourth entry is now an integer, which the 1.00 read refuses as a detector; this body also
  // has no conf exp line.
  list.add() = ebs_IntObj(4);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(old,
                               head + "1.00\ndetector = ebs_ObjectRef to " +
                                   ebs_recordOf(list, esm_IO_ASCII) + "sdk graph = NULL\n",
                               esm_IO_ASCII);
              }),
              HasSubstr("read( esm_InStream& inA ):\nInvalid detector object (ebs_IntObj)"));
}

}  // namespace vfr_vde_landmarker_test
