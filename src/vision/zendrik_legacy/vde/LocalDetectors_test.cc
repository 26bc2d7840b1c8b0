// The local detector combinators, the estimators and the standard graph
// merger, with local detectors of a test library as members.
#include <cfloat>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vde/Estimators.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vde/TestDetectors.h"

namespace local_detectors_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies the ints into a vector so that gmock matchers can compare them.
std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

// The node ids in node order.
std::vector<int32> idsOf(const egp_SpatialGraph& graphA) {
  std::vector<int32> ids;
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) ids.push_back(graphA.id(i));
  return ids;
}

// A parallel array over the members with the fusion method.
vde_LocalDetectorPrlArr parallel(std::initializer_list<eit_FakeLocalDetector> membersA,
                                 const char* methodA) {
  // Each fake detector goes into a new slot of an object array, which then becomes the array
  // reference.
  ebs_ObjectArr members;
  for (const eit_FakeLocalDetector& member : membersA) members.add() = member;
  vde_LocalDetectorPrlArr detector;
  detector.arrE = members;
  detector.fusionMethodE = methodA;
  return detector;
}

class LocalDetectorsTest : public testing::Test {
 protected:
  // Runs once for the whole suite, before any test.
  static void SetUpTestSuite() { eit_init(); }
  void SetUp() override { imageE.size(8, 8); }

  eim_ByteImage imageE;
  // Two nodes, ids 1 and 2, at x 10 and 20, as the position checks below show.
  egp_SpatialGraph inputE = egp_testGraph({{1, 10, 0, 0}, {2, 20, 0, 0}});
};

TEST_F(LocalDetectorsTest, ParallelArrayFusionMethods) {
  egp_SpatialGraph out;
  // All negative: the input graph and 0 under "max conf" and "append nodes".
  for (const char* method : {"max conf", "", "append nodes"}) {
    vde_LocalDetectorPrlArr negative =
        parallel({eit_FakeLocalDetector(-0.5f, 1), eit_FakeLocalDetector(-0.2f, 2)}, method);
    EXPECT_EQ(negative.process(imageE, inputE, out), 0) << method;
    EXPECT_EQ(out.position(0).xE, 10) << method;
  }
  // Max conf keeps the first of equal members.
  vde_LocalDetectorPrlArr best = parallel(
      {eit_FakeLocalDetector(0.5f, 1), eit_FakeLocalDetector(0.5f, 2),
       eit_FakeLocalDetector(0.25f, 3)},
      "max conf");
  // The expected x of 11 belongs to the first of the two 0.5 members, since process keeps the
  // earlier of equal confidences.
  EXPECT_EQ(best.process(imageE, inputE, out), 0.5f);
  EXPECT_EQ(out.position(0).xE, 11);
  EXPECT_EQ(best.size(), 3);

  // Append nodes: every member's nodes, the mean confidence.
  vde_LocalDetectorPrlArr append = parallel(
      {eit_FakeLocalDetector(0.5f, 1), eit_FakeLocalDetector(-0.1f, 2)}, "append nodes");
  // (0.5 + -0.1) / 2 = 0.2. The negative member still adds its nodes and its confidence.
  EXPECT_FLOAT_EQ(append.process(imageE, inputE, out), 0.2f);
  // Repeated ids are appended, not merged.
  EXPECT_THAT(idsOf(out), ElementsAre(1, 2, 1, 2));
  EXPECT_EQ(out.position(2).xE, 12);

  // Fuse graphs: confidence-weighted positions of the positive members.
  vde_LocalDetectorPrlArr fuse = parallel(
      {eit_FakeLocalDetector(0.25f, 4, 9), eit_FakeLocalDetector(0.75f, 0),
       eit_FakeLocalDetector(-1, 100)},
      "fuse graphs");
  // Only 0.25 and 0.75 are positive: their sum 1 over 2 members gives 0.5. The -1 member
  // contributes neither nodes nor confidence.
  EXPECT_FLOAT_EQ(fuse.process(imageE, inputE, out), 0.5f);
  EXPECT_THAT(idsOf(out), ElementsAre(1, 2, 9));
  // The fused x is (0.25·x1 + 0.75·x2) / 1. For instance, member values 14 and 10 give 3.5 + 7.5 =
  // 11.
  EXPECT_FLOAT_EQ(out.position(0).xE, 11);
  // Node 9 comes from one member only, so its weighted position divided by its weight returns that
  // position.
  EXPECT_EQ(out.position(2), ets_Float3DVec(0, 0, 0));  // one member's position exactly
  EXPECT_TRUE(out.principalMat() == inputE.principalMat());
  vde_LocalDetectorPrlArr none =
      parallel({eit_FakeLocalDetector(0, 1), eit_FakeLocalDetector(-0.5f, 2)}, "fuse graphs");
  // A zero confidence is not positive, so nothing is fused. The confidence 0 / 1 is not negative,
  // which means the empty fused graph is returned rather than the input graph.
  EXPECT_EQ(none.process(imageE, inputE, out), 0);
  EXPECT_EQ(out.numberOfNodes(), 0);
  EXPECT_TRUE(out.principalMat() == ets_Float3DMat());

  // Method names are case-sensitive.
  EXPECT_THAT(ebs_errorOf([&] { parallel({eit_FakeLocalDetector()}, "Max conf")
                                    .process(imageE, inputE, out); }),
              HasSubstr("Unhandled fusion method 'Max conf'"));
  // A default array has an empty reference.
  EXPECT_THAT(ebs_errorOf([&] { vde_LocalDetectorPrlArr().process(imageE, inputE, out); }),
              HasSubstr("array is empty"));
}

TEST_F(LocalDetectorsTest, SequenceRefinesStepByStep) {
  vde_LocalDetectorSequence sequence;
  egp_SpatialGraph out;
  // An empty sequence returns 0 and the input graph.
  EXPECT_EQ(sequence.process(imageE, inputE, out), 0);
  EXPECT_EQ(out.position(1).xE, 20);
  sequence.sequenceE.insert(0) = eit_FakeLocalDetector(0.5f, 1, -1, 10, 20);
  sequence.sequenceE.insert(1) = eit_FakeLocalDetector(-0.25f, 2, -1, 20, 0);
  // (0.5 + -0.25) / 2 = 0.125.
  EXPECT_FLOAT_EQ(sequence.process(imageE, inputE, out), 0.125f);
  EXPECT_EQ(out.position(0).xE, 13);
  // Expected to be the mean of the members' reference poses, e.g. (10, 20) and (20, 0).
  EXPECT_EQ(sequence.refDepthPose(), ets_Float2DVec(15, 10));
  // The members at indices 0 and 1 run before index 2 throws.
  sequence.sequenceE.insert(2) = ebs_IntObj(1);
  EXPECT_THAT(ebs_errorOf([&] { sequence.process(imageE, inputE, out); }),
              HasSubstr("sequenceE[2] is ebs_IntObj (must be vde_LocalDetector)"));
}

TEST_F(LocalDetectorsTest, PoseGateWithPanSymmetry) {
  ebs_IntAssoc registry;
  registry.add(ebs_String("LeftEye"), 3);
  registry.add(ebs_String("RightEye"), 4);
  registry.add(ebs_String("Nose"), 5);
  vde_LocalPoseDetector gate;
  // Only the Left/Right pair becomes a pair; Nose has no partner and is left out.
  EXPECT_EQ(values(gate.idMap(registry)), std::vector<int32>({3, 4}));

  eit_FakeLocalDetector member(0.5f, 1, -1, 0, -20);
  gate.detectorE = member;
  gate.nodeIdMapE = gate.idMap(registry);
  gate.enforcePanSymmetryE = true;
  gate.tiltDevE = 5;
  gate.panDevE = 5;
  egp_SpatialGraph face = egp_testGraph({{3, 10, 0, 0}, {4, 20, 0, 0}, {5, 15, 5, 0}});
  // A pan of 20, with deviations of 5 and pan symmetry enabled.
  face.principalMat(vde_poseMat(ets_Float3DVec(0, 20, 0), vde_EULER_CONVENTION_0));
  egp_SpatialGraph out;
  EXPECT_EQ(gate.process(imageE, face, out), 0.5f);
  const eit_FakeLocalDetector& ran =
      dynamic_cast<const eit_FakeLocalDetector&>(*gate.detectorE.ptr());
  // One run, on the mirrored graph, shows that the direct run was gated out.
  EXPECT_EQ(ran.runsE, 1);
  // The member saw the mirrored graph: ids exchanged, pan negated.
  EXPECT_THAT(idsOf(ran.seenE), ElementsAre(4, 3, 5));
  EXPECT_NEAR(vde_poseVec(ran.seenE.principalMat(), vde_EULER_CONVENTION_0).yE, -20, 1e-3);
  // The result carries the original ids again, moved by the member.
  EXPECT_THAT(idsOf(out), ElementsAre(3, 4, 5));
  EXPECT_EQ(out.position(0).xE, 11);
  // With pan symmetry the gate reports pan 0.
  EXPECT_EQ(gate.refDepthPose(), ets_Float2DVec(0, 0));

  // A tilt out of range: the input graph, no run.
  face.principalMat(vde_poseMat(ets_Float3DVec(30, 20, 0), vde_EULER_CONVENTION_0));
  EXPECT_EQ(gate.process(imageE, face, out), 0);
  EXPECT_EQ(ran.runsE, 1);
  EXPECT_EQ(out.position(0).xE, 10);

  // Mirroring twice restores the ids; odd pair tables are refused.
  egp_SpatialGraph mirrored = face;
  gate.mirrorNodeIds(mirrored);
  EXPECT_THAT(idsOf(mirrored), ElementsAre(4, 3, 5));
  gate.mirrorNodeIds(mirrored);
  EXPECT_THAT(idsOf(mirrored), ElementsAre(3, 4, 5));
  // Three ids cannot form pairs.
  gate.nodeIdMapE = ebs_IntArr().add(3).add(4).add(5);
  EXPECT_THAT(ebs_errorOf([&] { gate.mirrorNodeIds(mirrored); }),
              HasSubstr("node id map holds an odd number of ids (3)"));
  // The gate is written with the odd table, and reading it back is refused.
  std::string record = ebs_recordOf(gate, esm_IO_ASCII);
  vde_LocalPoseDetector read;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, record, esm_IO_ASCII); }),
              HasSubstr("'node id map' holds an odd number of ids"));

  // A registry read as the node id map becomes the pair table.
  gate.nodeIdMapE = registry;
  // Written with the registry as node id map; the binary read turns it into the pair table.
  ebs_readRecord(read, ebs_recordOf(gate, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_EQ(values(dynamic_cast<const ebs_IntArr&>(*read.nodeIdMapE.ptr())),
            std::vector<int32>({3, 4}));

  // A name containing '####' makes idMap throw.
  registry.add(ebs_String("Left####"), 8);
  EXPECT_THAT(ebs_errorOf([&] { gate.idMap(registry); }),
              HasSubstr("partial string '####' is used as indentifyer in node registry"));
}

TEST_F(LocalDetectorsTest, RecordsRoundTripAndTheOlderParallelArrayReads) {
  vde_LocalDetectorPrlArr array = parallel({eit_FakeLocalDetector(0.5f, 1)}, "fuse graphs");
  ebs_expectRoundTrip(array, false);
  vde_LocalDetectorSequence sequence;
  sequence.sequenceE.insert(0) = eit_FakeLocalDetector(0.5f, 1);
  ebs_expectRoundTrip(sequence, false);
  ebs_expectRoundTrip(vde_LocalDetectorSequence());
  ebs_expectRoundTrip(vde_LocalPoseDetector());
  ebs_expectRoundTrip(vde_StdGraphMerger());
  ebs_expectRoundTrip(vde_LinearPoseEstimator());
  ebs_expectRoundTrip(vde_StdSurfaceEstimator());

  vde_LocalDetectorPrlArr old;
  old.fusionMethodE = "append nodes";
  // A 1.00 record ends after the reference, so the method set before the read survives, and the
  // NULL array gives size 0.
  ebs_readRecord(old, "vde_LocalDetectorPrlArr 1.00\narr = NULL\n", esm_IO_ASCII);
  EXPECT_STREQ(old.fusionMethodE.cStr(), "append nodes");
  EXPECT_EQ(old.size(), 0);
  EXPECT_THAT(ebs_errorOf([&] {
                // 1.02 is newer than the 1.01 that read accepts.
                ebs_readRecord(old, "vde_LocalDetectorPrlArr 1.02\narr = NULL\n", esm_IO_ASCII);
              }),
              HasSubstr("version number '102' of stream data is newer"));
}

// A sequence member that is no local detector could only fail the first
// face: its record is refused in both forms, and the sequence read into
// keeps its members.
TEST_F(LocalDetectorsTest, SequenceRecordsWithAMemberThatIsNoDetectorAreRefused) {
  // The exact message prefix expected in both stream forms.
  const std::string refused =
      "ert_Error esm_InStream& vde_LocalDetectorSequence::read( esm_InStream& inA ):\nmember 1 "
      "of the sequence holds ";
  vde_LocalDetectorSequence withNumber;
  withNumber.sequenceE.insert(0) = eit_FakeLocalDetector(0.5f, 1);
  withNumber.sequenceE.insert(1) = ebs_IntObj(1);
  vde_LocalDetectorSequence withEmpty;
  withEmpty.sequenceE.insert(0) = eit_FakeLocalDetector(0.5f, 1);
  // Growing the list to 2 leaves slot 1 empty.
  withEmpty.sequenceE.size(2);
  const struct {
    const vde_LocalDetectorSequence& sequence;
    std::string held;
  } cases[] = {{withNumber, "'ebs_IntObj'"}, {withEmpty, "'NULL'"}};
  for (const auto& c : cases) {
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      vde_LocalDetectorSequence read;
      // One member is preloaded to show that it survives the refused read.
      read.sequenceE.insert(0) = eit_FakeLocalDetector(0.25f, 2);
      EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(c.sequence, type), type); }),
                refused + c.held + ", not a vde_LocalDetector");
      ASSERT_EQ(read.sequenceE.size(), 1);
      EXPECT_STREQ(read.sequenceE[0].pid().name(), "eit_FakeLocalDetector");
    }
  }
}

TEST_F(LocalDetectorsTest, TheDefaultMergerKeepsTheFirstGraphsNodes) {
  vde_StdGraphMerger merger;
  egp_SpatialGraph g1 = egp_testGraph({{1, 0, 0, 0}, {2, 10, 0, 0}, {3, 5, 5, 0}});
  g1.principalMat(vde_poseMat(ets_Float3DVec(0, 10, 0), vde_EULER_CONVENTION_0));
  egp_SpatialGraph g2 = egp_testGraph({{2, 20, 0, 2}, {4, 7, 7, 7}, {1, 2, 2, 2}});
  egp_SpatialGraph fresh;
  merger.merge(g1, g2, fresh);
  EXPECT_THAT(idsOf(fresh), ElementsAre(1, 2, 3));
  // The expected value is the midpoint of node 1 in g1 (0, 0, 0) and in g2 (2, 2, 2). Node 2
  // likewise comes out midway between (10, 0, 0) and (20, 0, 2).
  EXPECT_EQ(fresh.position(0), ets_Float3DVec(1, 1, 1));
  EXPECT_EQ(fresh.position(1), ets_Float3DVec(15, 0, 1));
  // Node 3 exists only in g1 and is kept as it was; node 4 from g2 is left out.
  EXPECT_EQ(fresh.position(2), ets_Float3DVec(5, 5, 0));
  EXPECT_TRUE(fresh.principalMat() == g1.principalMat());

  egp_SpatialGraph into = g1;
  merger.merge(into, g2, into);
  // Merging in place, with output aliasing the first input, gives the same record as merging into
  // a fresh graph.
  EXPECT_EQ(ebs_recordOf(into, esm_IO_BINARY), ebs_recordOf(fresh, esm_IO_BINARY));

  merger.useUnmatched2E = true;
  merger.nodeBalanceE = 1;
  merger.matBalanceE = 1;
  egp_SpatialGraph both = merger.merge(g1, g2);
  // With useUnmatched2E, node 4 from g2 is appended.
  EXPECT_THAT(idsOf(both), ElementsAre(1, 2, 3, 4));
  // With both balances at 1, g2's position and principal matrix are the ones expected.
  EXPECT_EQ(both.position(1), ets_Float3DVec(20, 0, 2));
  EXPECT_TRUE(both.principalMat() == g2.principalMat());
}

TEST_F(LocalDetectorsTest, LinearPoseAndSurfaceEstimators) {
  vde_LinearPoseEstimator linear;
  ets_Float3DMat pose;
  // Without a reference graph, the estimator throws.
  EXPECT_THAT(ebs_errorOf([&] { linear.process(inputE, pose); }), HasSubstr("ref graph missing"));
  // The reference turned by 20 degrees of pan and scaled by 3, seen from the front.
  egp_SpatialGraph reference =
      egp_testGraph({{0, -1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 1}, {3, 0, -1, 1}, {4, 0, 0, -1}});
  ets_Float3DMat turn = vde_poseMat(ets_Float3DVec(0, 20, 0), vde_EULER_CONVENTION_0);
  egp_SpatialGraph seen = reference;
  seen.transform(turn, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  seen.scale(3, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  linear.refGraphE = reference;
  linear.process(seen, pose);
  // The estimator is expected to recover the pan of 20 despite the scale of 3, within 0.01.
  EXPECT_NEAR(vde_poseVec(pose, vde_EULER_CONVENTION_0).yE, 20, 1e-2);

  vde_StdSurfaceEstimator surface;
  egp_SpatialGraph surfaceOut;
  EXPECT_THAT(ebs_errorOf([&] { surface.process(inputE, surfaceOut); }),
              HasSubstr("surfaceA ) const:\n'graph' is empty"));
  surface.graphE = reference;
  egp_SpatialGraph turned = inputE;
  turned.principalMat(turn);
  surface.process(turned, surfaceOut);
  // The output carries the input's principal matrix.
  EXPECT_TRUE(surfaceOut.principalMat() == turn);
  EXPECT_NEAR(surfaceOut.position(1).xE, turn.a11E, 1e-6);
  // Reference node 1 at (1, 0, 0) turned by that matrix lands on its first column, (a11, a21,
  // a31).
  EXPECT_NEAR(surfaceOut.position(1).zE, turn.a31E, 1e-6);
  surface.process(inputE, surfaceOut);
  // With inputE's principal matrix, reference node 4 at (0, 0, -1) is expected back unchanged.
  EXPECT_EQ(surfaceOut.position(4), ets_Float3DVec(0, 0, -1));
}

}  // namespace
}  // namespace local_detectors_test
