// The motion correction and pose estimation modules: frame sequences and
// poses worked out by hand, their errors, and their records.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CopyCnv.h"
#include "vision/zendrik_legacy/epi/CueCnv.h"
#include "vision/zendrik_legacy/epi/EnhanceCnv.h"
#include "vision/zendrik_legacy/epi/GraphCnv.h"
#include "vision/zendrik_legacy/epi/ModuleList.h"
#include "vision/zendrik_legacy/epi/MotionCor.h"
#include "vision/zendrik_legacy/epi/PoseEst.h"

namespace motion_pose_test {
namespace {

class MotionPoseTest : public ::testing::Test {
 protected:
  // Every test here derives from this fixture, so epi_init runs once before any of them, ahead of
  // the epi_classIdArrG lookups and module runs below.
  static void SetUpTestSuite() { epi_init(); }
};

// A process module that records the x of node 0 it finds and then puts the
// nodes where the next row of its script says.
class ScriptModule : public epi_Module {
 public:
  // The flag is cleared so that this module's processing is not limited to approved carriers, as
  // the chain test also does for the pose and motion modules.
  explicit ScriptModule(std::vector<std::vector<ets_Float3DVec>> scriptA) : scriptE(scriptA) {
    processApprovedOnlyE = false;
  }
  const ebs_ClassId& pid() const override { return epi_classIdArrG[0x00F]; }
  // Each call first logs where node 0 arrived, which is after any momentum the motion corrector
  // applied, then overwrites node k with entry k of the next script row. Nodes beyond the row's
  // length keep their positions. stepE advances once per call, so the script needs one row per
  // frame run.
  void inProcess() const override {
    egp_SpatialGraph& graph = outDCR().spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    seenE.push_back(graph.position(0).xE);
    const std::vector<ets_Float3DVec>& row = scriptE[stepE++];
    for (size_t k = 0; k < row.size(); ++k) graph.position(static_cast<int32>(k)) = row[k];
  }

  // The fields are mutable because inProcess is const, yet the module must remember its step and
  // what it saw across frames.
  std::vector<std::vector<ets_Float3DVec>> scriptE;
  mutable size_t stepE = 0;
  mutable std::vector<float> seenE;
};

// A motion corrector around the script module (shared, not copied).
void runScript(epi_MotionCor& motionA, ScriptModule& scriptA, epi_CommonDCR& carrierA,
               const std::vector<double>& timesA = {}) {
  // The corrector receives a pointer to the caller's own script module, so stepE and seenE stay
  // readable on that object after the run.
  motionA.processModuleE.objectFRPtr(ebs_ObjectFRPtr(ebs_ObjectPtr(scriptA)));
  // One frame per script row. Each output carrier is fed back as the next input, so positions the
  // script wrote carry over into the following frame.
  for (size_t frame = 0; frame < scriptA.scriptE.size(); ++frame) {
    // When times are given, frame k gets timesA[k], so the list needs at least as many entries as
    // the script has rows.
    if (!timesA.empty()) carrierA.imageInfo(epi_MAIN_IMAGE_INFO).acquisitionTimeE = ebs_Time(timesA[frame]);
    carrierA.ready(true);
    motionA.in(carrierA);
    carrierA = motionA.out();
  }
}

// Holds the image info record and the spatial graph, the two things the motion corrector needs on
// every frame.
epi_CommonDCR graphCarrier(const egp_SpatialGraph& graphA) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_IMAGE_INFO, eim_ImageInfo());
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  return carrier;
}

// Each egp_testGraph row reads {id, x, y, z}, so this row matches the single test node at y = 5, z
// = 0.
std::vector<ets_Float3DVec> at(float xA) { return {ets_Float3DVec(xA, 5, 0)}; }

// ---------------------------------------------------------------------------
// epi_MotionCor

TEST_F(MotionPoseTest, MomentumPredictsTheThirdFrame) {
  epi_MotionCor motion;
  ScriptModule script({at(0), at(10), at(20)});
  epi_CommonDCR carrier = graphCarrier(egp_testGraph({{0, 0, 5, 0}}));
  runScript(motion, script, carrier);
  // Frames 1 and 2 predict nothing; frame 3 moves 10 by 0.9 x 10.
  EXPECT_THAT(script.seenE, ::testing::ElementsAre(0, 0, 19));
  // With the default factor, the frame 3 numbers work out as follows. The frame 2 displacement is
  // 10 − 0, so the momentum is 0.9 × 10 = 9 and frame 3 arrives at 10 + 9 = 19.
  EXPECT_FLOAT_EQ(motion.state().momentumArrE[0].xE, 9);
  EXPECT_EQ(motion.state().seqCountE, 3);
  // The record gets the graph's box.
  EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE.vecMinE, ets_Float2DVec(20, 5));

  // Time stamps 0, 1, 3 double the prediction of frame 3; times that do not
  // increase strictly leave it.
  for (bool increasing : {true, false}) {
    epi_MotionCor timed;
    timed.useTimeStampsE = true;
    ScriptModule again({at(0), at(10), at(20)});
    epi_CommonDCR timedCarrier = graphCarrier(egp_testGraph({{0, 0, 5, 0}}));
    runScript(timed, again, timedCarrier, increasing ? std::vector<double>{0, 1, 3}
                                                    : std::vector<double>{0, 1, 1});
    // Times 0, 1, 3 give intervals of 1 and then 2, so the momentum 9 is scaled by 2: 10 + 18 =
    // 28. Times 0, 1, 1 do not increase strictly, so frame 3 stays at 10 + 9 = 19.
    EXPECT_FLOAT_EQ(again.seenE[2], increasing ? 28 : 19);
  }

  // A mask that selects no node moves none, while momenta are measured.
  epi_MotionCor masked;
  // Mask 0 selects no group, so node 0 arrives at frame 3 where frame 2 left it, 10. Its momentum
  // is still measured as 0.9 × 10.
  masked.selectGroupMaskE = ebs_BitField(0);
  ScriptModule still({at(0), at(10), at(20)});
  epi_CommonDCR maskedCarrier = graphCarrier(egp_testGraph({{0, 0, 5, 0}}));
  runScript(masked, still, maskedCarrier);
  EXPECT_FLOAT_EQ(still.seenE[2], 10);
  EXPECT_FLOAT_EQ(masked.state().momentumArrE[0].xE, 9);
}

TEST_F(MotionPoseTest, MomentaStayFiniteAndFitsFallBackWithoutAPlane) {
  const float nan = std::nanf("");
  // A NaN position in frame 2 gives no momentum.
  epi_MotionCor motion;
  // Frame 2 leaves x at NaN, so the displacement measured then is not finite. Frame 3's
  // displacement from NaN to 20 is not finite either. Both count as no momentum, so frame 4 must
  // arrive at a finite x.
  ScriptModule script({at(0), at(nan), at(20), at(30)});
  epi_CommonDCR carrier = graphCarrier(egp_testGraph({{0, 0, 5, 0}}));
  runScript(motion, script, carrier);
  EXPECT_TRUE(std::isfinite(script.seenE[3])) << script.seenE[3];
  EXPECT_TRUE(std::isfinite(motion.state().momentumArrE[0].xE));

  // Collective motion of two nodes (no plane) keeps their own momenta.
  epi_MotionCor two;
  two.estimateCollectiveMotionE = true;
  // Only two frames are run, so no prediction happens. Each node's momentum is 0.9 times its move:
  // (1, 0) for node 0 and (0, 3) for node 1.
  ScriptModule pair({{ets_Float3DVec(0, 0, 0), ets_Float3DVec(4, 2, 0)},
                     {ets_Float3DVec(1, 0, 0), ets_Float3DVec(4, 5, 0)}});
  epi_CommonDCR pairCarrier = graphCarrier(egp_testGraph({{0, 0, 0, 0}, {1, 4, 2, 0}}));
  runScript(two, pair, pairCarrier);
  EXPECT_EQ(two.state().momentumArrE[0], ets_Float3DVec(0.9f, 0, 0));
  EXPECT_EQ(two.state().momentumArrE[1], ets_Float3DVec(0, 0.9f * 3, 0));

  // Three nodes moving alike: every momentum is factor times the move.
  epi_MotionCor three;
  three.estimateCollectiveMotionE = true;
  // The three nodes are not on one line, and each moves by (2, 1). The fitted motion is therefore
  // the translation (2, 1) with no linear part, which gives 0.9 × (2, 1) = (1.8, 0.9) at every
  // node.
  ScriptModule shift({{ets_Float3DVec(0, 0, 0), ets_Float3DVec(8, 0, 0), ets_Float3DVec(0, 6, 0)},
                      {ets_Float3DVec(2, 1, 0), ets_Float3DVec(10, 1, 0), ets_Float3DVec(2, 7, 0)}});
  epi_CommonDCR threeCarrier =
      graphCarrier(egp_testGraph({{0, 0, 0, 0}, {1, 8, 0, 0}, {2, 0, 6, 0}}));
  runScript(three, shift, threeCarrier);
  for (int32 k = 0; k < 3; ++k) {
    EXPECT_NEAR(three.state().momentumArrE[k].xE, 1.8, 1e-5) << k;
    EXPECT_NEAR(three.state().momentumArrE[k].yE, 0.9, 1e-5) << k;
  }
}

TEST_F(MotionPoseTest, MotionCorrectionRefusesWhatItCannotUse) {
  const std::string prefix =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'epi_MotionCor':\n-> ert_Error ";
  // A node count that changes after frame 2.
  epi_MotionCor motion;
  ScriptModule script({at(0), at(10)});
  epi_CommonDCR carrier = graphCarrier(egp_testGraph({{0, 0, 5, 0}}));
  runScript(motion, script, carrier);
  // After two frames the next frame is the third, the first that applies momenta. The stored
  // momentum array still has one entry, but the graph now has two nodes.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{0, 0, 5, 0}, {1, 1, 1, 0}}));
  carrier.ready(true);
  EXPECT_EQ(ebs_errorOf([&] { motion.in(carrier); }),
            prefix + "epi_MotionCor::applyMomenta(): incoming graph has 2 nodes, but size of "
                     "stored momentum array is 1 ");

  epi_MotionCor other;
  // The out graph differs from the in graph, which stays epi_MAIN_SPATIAL_GRAPH, so setting up the
  // carrier is refused.
  other.outGraphIdE = epi_TEMP_SPATIAL_GRAPH;
  EXPECT_EQ(ebs_errorOf([&] { other.in(carrier); }),
            prefix + "void epi_MotionCor::initDCR() const: cannot write result to graph object of "
                     "type 'epi_TEMP_SPATIAL_GRAPH'");
  // No process module has been set, so there is nothing to run around.
  epi_MotionCor none;
  EXPECT_EQ(ebs_errorOf([&] { none.in(carrier); }),
            prefix + "void epi_MotionCor::inProcess() const: cannot do motion correction, no "
                     "tracking module accessible ");
  // An object is now held, but its class is not a module.
  none.processModuleE = ebs_IntObj(4);
  EXPECT_EQ(ebs_errorOf([&] { none.in(carrier); }),
            prefix + "void epi_MotionCor::inProcess() const: process module of class 'ebs_IntObj' "
                     "is not an 'epi_Module'");
}

// Module files in a directory on VORN_PATH.
class MotionFileTest : public MotionPoseTest {
 protected:
  // mkdtemp creates a fresh directory. Pointing VORN_PATH at it lets bare file names such as
  // "copy.emd" resolve to files that put writes there.
  void SetUp() override {
    char pattern[] = "/tmp/epi_motion_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    setenv("VORN_PATH", dirE.c_str(), 1);
  }
  // The variable is unset and the directory removed, so later tests neither see nor leave these
  // files.
  void TearDown() override {
    unsetenv("VORN_PATH");
    ASSERT_EQ(system(("rm -rf " + dirE).c_str()), 0);
  }
  void put(const char* nameA, const std::string& contentA) const {
    std::ofstream(dirE + "/" + nameA, std::ios::binary) << contentA;
  }

  std::string dirE;
};

TEST_F(MotionFileTest, SearchEntersTheProcessModuleInlineOrFromAFile) {
  // moduleId 6 and the single action make the copy module recognisable once it is found again.
  epi_CopyCnv copy;
  copy.moduleId(6);
  copy.add("remove epi_USER1");
  epi_ModuleList list;
  // The copy module is held inline as the process module of the motion corrector at list index 0.
  // The search still reaches it through that module.
  dynamic_cast<epi_MotionCor&>(list.insert(0, epi_classIdArrG[0x011])).processModuleE = copy;
  const ebs_ClassId& copyRow = epi_classIdArrG[0x003];
  const epi_ModulePtr found = epi_recSearchModulePtr(list, copyRow, 0);
  ASSERT_FALSE(found.null());
  EXPECT_EQ(dynamic_cast<const epi_CopyCnv&>(*found).actions().size(), 1);

  put("copy.emd", ebs_recordOf(copy, esm_IO_ASCII));
  put("empty.emd", "");
  std::string record = ebs_recordOf(epi_MotionCor(), esm_IO_ASCII);
  // This is the text a default corrector writes for an unset process module. Replacing it with a
  // quoted name turns the reference into a file reference.
  const std::string unnamed = "process module =         ebs_ObjectFRef to NULL";
  ASSERT_NE(record.find(unnamed), std::string::npos) << record;
  epi_MotionCor fromFile;
  ebs_readRecord(fromFile,
                 std::string(record).replace(record.find(unnamed), unnamed.size(),
                                             "process module = \"copy.emd\""),
                 esm_IO_ASCII);
  // Reading the record leaves the file unloaded. The search below reads copy.emd and finds the
  // module with id 6.
  EXPECT_FALSE(fromFile.processModuleE.objectFRPtr().loaded());
  ASSERT_FALSE(epi_recSearchModulePtr(fromFile, copyRow, 0).null());
  EXPECT_EQ(epi_recSearchModulePtr(fromFile, copyRow, 0)->moduleId(), 6);

  epi_MotionCor empty;
  // empty.emd has no content, so running the module fails, while the search below returns null
  // rather than throwing.
  ebs_readRecord(empty,
                 std::string(record).replace(record.find(unnamed), unnamed.size(),
                                             "process module = \"empty.emd\""),
                 esm_IO_ASCII);
  epi_CommonDCR carrier = graphCarrier(egp_testGraph({{0, 0, 5, 0}}));
  carrier.ready(true);
  EXPECT_THAT(ebs_errorOf([&] { empty.in(carrier); }),
              ::testing::HasSubstr("process module file 'empty.emd' holds no module"));
  EXPECT_TRUE(epi_recSearchModulePtr(empty, copyRow, 0).null());
}

TEST_F(MotionPoseTest, MotionRecordsKeepTheSettingsNotTheState) {
  epi_MotionCor motion;
  motion.factorE = 0.5f;
  motion.estimateCollectiveMotionE = true;
  // 0x30 selects groups 4 and 5. Together with factor 0.5, the collective flag and an unused out
  // record, every setting differs from its default, so the round trip tests each of them.
  motion.selectGroupMaskE = ebs_BitField(0x30);
  motion.outImageInfoIdE = epi_UNUSED;
  motion.processModuleE = epi_CopyCnv();
  ebs_ObjectPtr back = ebs_expectRoundTrip(motion);
  EXPECT_TRUE(static_cast<const epi_MotionCor&>(*back) == motion);
  epi_MotionCor copy(motion);
  EXPECT_TRUE(copy == motion);
  EXPECT_TRUE(copy.estimateCollectiveMotionE);

  const std::string text = ebs_recordOf(motion, esm_IO_ASCII);
  EXPECT_NE(text.find("epi_MotionCor version =  2.03 \nin image info id =       "
                      "epi_MAIN_IMAGE_INFO\nout image info id =      epi_UNUSED\n"),
            std::string::npos)
      << text;
  // Version 2.02 carries a mode that is dropped.
  std::string old = text;
  // The mode line is put just before "factor =", which is right after the mask, where 2.02 records
  // carry it. It is read and dropped, so the result equals the 2.03 object.
  old.replace(old.find("2.03"), 4, "2.02");
  old.replace(old.find("factor ="), 0, "motion correction mode = epi_STD_MOMENTUM\n");
  epi_MotionCor read;
  ebs_readRecord(read, old, esm_IO_ASCII);
  EXPECT_TRUE(read == motion);

  // None of these state fields is a default. previousPositionsE is not written; the read rebuilds
  // it from the graph, node id 3 at (1, 2, 3).
  epi_MotionCorState state;
  state.seqCountE = 2;
  state.timeQE = 1.5;
  state.inSpatialGraphE = egp_testGraph({{3, 1, 2, 3}});
  state.momentumArrE.size(1, false);
  state.momentumArrE[0] = ets_Float3DVec(1, -1, 0);
  ebs_ObjectPtr stateBack = ebs_expectRoundTrip(state);
  EXPECT_EQ(static_cast<const epi_MotionCorState&>(*stateBack).previousPositionsE[0],
            ets_Float3DVec(1, 2, 3));
}

// ---------------------------------------------------------------------------
// epi_PoseEst

// Reference nodes in 3D and the triangles (0, 1, 2) and (1, 3, 4).
egp_SpatialGraph poseReference() {
  // The rows read {id, x, y, z}. Triangles refer to nodes by index 0 to 4, not by id.
  return egp_testGraph(
      {{10, 0, 0, 0}, {11, 10, 0, 2}, {12, 0, 10, 3}, {13, 10, 10, -1}, {14, 5, 5, 4}});
}

ets_Int3DVecArr poseTriangles() {
  ets_Int3DVecArr triangles;
  triangles.size(2, false);
  triangles[0] = ets_Int3DVec(0, 1, 2);
  triangles[1] = ets_Int3DVec(1, 3, 4);
  return triangles;
}

// The reference's nodes at twice their x and y, in the order of ids.
egp_SpatialGraph frontalFace(std::vector<int32> idsA) {
  const egp_SpatialGraph reference = poseReference();
  egp_SpatialGraph face;
  for (int32 id : idsA) {
    const ets_Float3DVec& p = reference.position(reference.index(id));
    egp_SpatialNode& node = face.addNode();
    node.id(id);
    node.position(ets_Float3DVec(2 * p.xE, 2 * p.yE, 0));
  }
  return face;
}

// All nine entries must match within 1e-4: scaleA on the diagonal and 0 elsewhere.
void expectScaledIdentity(const ets_Float3DMat& matA, float scaleA) {
  const float expected[9] = {scaleA, 0, 0, 0, scaleA, 0, 0, 0, scaleA};
  const float actual[9] = {matA.a11E, matA.a12E, matA.a13E, matA.a21E, matA.a22E,
                           matA.a23E, matA.a31E, matA.a32E, matA.a33E};
  for (int32 i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << i;
}

TEST_F(MotionPoseTest, FrontalFaceAtScaleTwoGivesTwiceTheIdentity) {
  epi_PoseEst pose;
  pose.referenceGraphFRef(ebs_ObjectFRef(poseReference()));
  pose.triangleArr(poseTriangles());
  // The node lookup is built for each graph: the second lists its nodes in
  // another order.
  for (const std::vector<int32>& ids :
       {std::vector<int32>{10, 11, 12, 13, 14}, std::vector<int32>{14, 12, 10, 13, 11}}) {
    epi_CommonDCR carrier;
    carrier.set(epi_MAIN_SPATIAL_GRAPH, frontalFace(ids));
    carrier.ready(true);
    pose.in(carrier);
    expectScaledIdentity(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMat(), 2);
  }

  // A mask that picks no corner leaves no hypothesis: the least-squares map
  // of all matched nodes maps x and y by 2.
  epi_PoseEst unmasked(pose);
  // Mask 0x1 selects no triangle corner. Since the face is flat, only the first two rows of the
  // fitted matrix are checked.
  unmasked.selectGroupMaskE = ebs_BitField(0x1);
  epi_CommonDCR fallback;
  fallback.set(epi_MAIN_SPATIAL_GRAPH, frontalFace({10, 11, 12, 13, 14}));
  fallback.ready(true);
  unmasked.in(fallback);
  const ets_Float3DMat& fitted = fallback.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMat();
  const float upper[6] = {fitted.a11E, fitted.a12E, fitted.a13E, fitted.a21E, fitted.a22E, fitted.a23E};
  const float twice[6] = {2, 0, 0, 0, 2, 0};
  for (int32 i = 0; i < 6; ++i) EXPECT_NEAR(upper[i], twice[i], 1e-4) << i;

  // Averaged poses within a deviation limit that the mirrored poses exceed.
  pose.maxAvgNodeDeviationE = 0.5f;
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, frontalFace({10, 11, 12, 13, 14}));
  carrier.ready(true);
  pose.in(carrier);
  expectScaledIdentity(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMat(), 2);
}

TEST_F(MotionPoseTest, HypothesesWeighByTheirMarginBelowTheLimit) {
  epi_PoseEst pose;
  pose.maxAvgNodeDeviationE = 5;
  ets_Float3DMat first, second, ignored;
  first.setRotationZ(0.2f);
  second.setRotationZ(0.5f);
  ignored.setRotationZ(1.0f);
  // The weights fit the squared margin below the limit of 5: for deviation 1 it is 4² = 16, for
  // deviation 3 it is 2² = 4. The third deviation, 6, is above 5 and adds nothing.
  pose.accumulateTrafo(first, 2, 1);
  pose.accumulateTrafo(second, 4, 3);
  pose.accumulateTrafo(ignored, 8, 6);
  EXPECT_FLOAT_EQ(pose.totalWeight(), 16 + 4);
  ets_Float3DMat average;
  ASSERT_TRUE(pose.computeAvgTrafo(average));
  // Scale (16 x 2 + 4 x 4) / 20 = 2.4, angle (16 x 0.2 + 4 x 0.5) / 20 = 0.26.
  EXPECT_NEAR(average.a11E, 2.4 * std::cos(0.26), 1e-5);
  EXPECT_NEAR(average.a21E, 2.4 * std::sin(0.26), 1e-5);
  // The rotation is about z only, so the z axis keeps just the averaged scale 2.4.
  EXPECT_NEAR(average.a33E, 2.4, 1e-5);

  float z = 0, y = 0, x = 0;
  // The matrix maps x to −z and z to x, a quarter turn about y. This gives y = π/2 with z and x at
  // 0.
  epi_PoseEst::extractAngles(ets_Float3DMat(0, 0, 1, 0, 1, 0, -1, 0, 0), z, y, x);
  EXPECT_EQ(z, 0);
  EXPECT_FLOAT_EQ(y, 1.5707964f);
  EXPECT_FLOAT_EQ(x, 0);
}

TEST_F(MotionPoseTest, BadTrianglesFailPreparationOnEveryCarrier) {
  const std::string prefix =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'epi_PoseEst':\n-> ";
  epi_PoseEst pose;
  pose.referenceGraphFRef(
      ebs_ObjectFRef(egp_testGraph({{10, 0, 0, 0}, {11, 1, 0, 0}, {12, 3, 0, 0}})));
  ets_Int3DVecArr colinear;
  colinear.size(1, false);
  colinear[0] = ets_Int3DVec(0, 1, 2);
  pose.triangleArr(colinear);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, frontalFace({10, 11, 12}));
  carrier.ready(true);
  // Running twice checks that a failed preparation is not kept. prepared stays false, and the
  // second call fails the same way.
  for (int32 run = 0; run < 2; ++run) {
    EXPECT_EQ(ebs_errorOf([&] { pose.in(carrier); }),
              prefix + "ert_Error epi_PosEstCnv::computeFrontalMatrix( ets_Float3DMat&, const "
                       "ets_Float3DVec&, const ets_Float3DVec& ): cannot compute transformation "
                       "into image plane because vectors are colinear");
    EXPECT_FALSE(pose.prepared());
  }
  pose.triangleArr(ets_Int3DVecArr());
  EXPECT_THAT(ebs_errorOf([&] { pose.in(carrier); }),
              ::testing::HasSubstr("cannot apply RANSAC algorithm because triangle array is empty"));

  // A corner past the reference held in the record is refused at read.
  epi_PoseEst written;
  written.referenceGraphFRef(ebs_ObjectFRef(poseReference()));
  ets_Int3DVecArr past = poseTriangles();
  // Corner index 5 lies past the reference's five nodes (0 to 4). The record is still written, but
  // reading it fails in both ASCII and binary.
  past[1].zE = 5;
  written.triangleArr(past);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    epi_PoseEst read;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(written, type), type); }),
                ::testing::HasSubstr("triangle 1 refers to node index 5, which the reference graph "
                                     "lacks"));
  }

  epi_PoseEst elsewhere;
  // The out graph must be the in graph, here epi_MAIN_SPATIAL_GRAPH, so a different one is
  // refused.
  elsewhere.outGraphIdE = epi_TEMP_SPATIAL_GRAPH;
  EXPECT_EQ(ebs_errorOf([&] { elsewhere.in(carrier); }),
            prefix + "ert_Error void epi_PoseEst::inProcess() const: cannot write result to graph "
                     "object of type 'epi_TEMP_SPATIAL_GRAPH'");
}

TEST_F(MotionPoseTest, PoseRecordsRoundTripAndReadOlderVersions) {
  epi_PoseEst pose;
  pose.referenceGraphFRef(ebs_ObjectFRef(poseReference()));
  pose.triangleArr(poseTriangles());
  pose.maxAvgNodeDeviationE = 2.5f;
  pose.evaluationGroupMaskE = ebs_BitField(0x7);
  ebs_ObjectPtr back = ebs_expectRoundTrip(pose);
  EXPECT_TRUE(static_cast<const epi_PoseEst&>(*back) == pose);

  std::string text = ebs_recordOf(pose, esm_IO_ASCII);
  EXPECT_NE(text.find("epi_PoseEst version =            2.02 \nin graph id =                    "
                      "epi_MAIN_SPATIAL_GRAPH\n"),
            std::string::npos)
      << text;
  // Version 2.01 has a trafo threshold that is dropped.
  text.replace(text.find("2.02"), 4, "2.01");
  // The threshold line is placed before "maximal average" and dropped on read. The deviation limit
  // read back is still 2.5.
  text.replace(text.find("maximal average"), 0, "trafo threshold = 0.75\n");
  epi_PoseEst read;
  ebs_readRecord(read, text, esm_IO_ASCII);
  EXPECT_TRUE(read == pose);
  EXPECT_FLOAT_EQ(read.maxAvgNodeDeviationE, 2.5f);
}

// A chain that normalises a face: equalisation, background suppression,
// slant correction, pose estimation and motion correction around a status
// converter, read back from its record and run over a carrier.
TEST_F(MotionPoseTest, NewModulesRunInAModuleList) {
  epi_ModuleList list;
  // The casts and loads below show which class each row gives. Index 0 is histogram equalisation,
  // 1 background suppression, 2 slant correction, 3 pose estimation and 4 motion correction.
  for (uint32 row : {0x00Bu, 0x001u, 0x013u, 0x014u, 0x011u}) {
    list.insert(list.size(), epi_classIdArrG[row]);
  }
  dynamic_cast<epi_BckSupCnv&>(list.module(1)).imageSectionTypeE = epi_BOUNDING_BOX;
  epi_PoseEst& pose = dynamic_cast<epi_PoseEst&>(list.module(3));
  pose.referenceGraphFRef(ebs_ObjectFRef(poseReference()));
  pose.triangleArr(poseTriangles());
  pose.processApprovedOnly(false);
  epi_MotionCor& motion = dynamic_cast<epi_MotionCor&>(list.module(4));
  motion.processApprovedOnly(false);
  // The status converter becomes the motion corrector's process module, so the corrector runs
  // around it.
  motion.processModuleE = epi_StatusCnv();
  // The rest of the test runs the copy read back from the record, not list.
  ebs_ObjectPtr back = ebs_expectRoundTrip(list);
  // Each typed pointer loads its own class from a member's record.
  auto loads = [&](auto pointerA, int32 memberA) {
    const std::string record = ebs_recordOf(list.module(memberA), esm_IO_BINARY);
    esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
    pointerA.load(in);
    return std::string(pointerA->pid().name());
  };
  EXPECT_EQ(loads(epi_HstEquCnvPtr(), 0), "epi_HstEquCnv");
  EXPECT_EQ(loads(epi_BckSupCnvPtr(), 1), "epi_BckSupCnv");
  EXPECT_EQ(loads(epi_PosCorCnvPtr(), 2), "epi_PosCorCnv");
  EXPECT_EQ(loads(epi_PoseEstPtr(), 3), "epi_PoseEst");
  EXPECT_EQ(loads(epi_MotionCorPtr(), 4), "epi_MotionCor");

  epi_CommonDCR carrier;
  eim_ByteImage image(64, 48, false);
  // i × 7 is taken modulo 256 by the uint8 cast, so the pixels cycle through many grey values.
  for (int32 i = 0; i < image.size(); ++i) image.pixels()[i] = static_cast<uint8>(i * 7);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  eim_ImageInfo info;
  info.boundingBoxE = ets_FloatRect(10, 8, 40, 40);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, frontalFace({10, 11, 12, 13, 14}));
  // Three frames let the motion corrector reach the frame on which it applies momenta.
  for (int32 frame = 0; frame < 3; ++frame) {
    carrier.ready(true);
    EXPECT_EQ(ebs_errorOf([&] { static_cast<const epi_Module&>(*back).in(carrier); }), "no error");
  }
  const eim_ImageInfo& result = carrier.imageInfo(epi_MAIN_IMAGE_INFO);
  EXPECT_TRUE(result.histogramEqualizationE);
  EXPECT_TRUE(result.backgroundSuppressionE);
  // The pose module set twice the identity. The motion corrector's prediction and the status
  // converter leave the graph's principal matrix unchanged.
  expectScaledIdentity(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMat(), 2);
}

}  // namespace
}  // namespace motion_pose_test
