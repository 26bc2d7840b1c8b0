// The two-point pose estimator: the matrix from the placed direction, the
// depth correction, its errors and its record.
#include "vision/zendrik_legacy/vlf/TwoPointPoseEstimator.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

using ::testing::HasSubstr;

// A model whose front view is the face graph: the rigid fit is the identity.
egp_SpatialGraph model() {
  // Each tuple is an id followed by x, y and z. Only ids 3 and 4 have depth, and dropping z gives
  // exactly face().
  return egp_testGraph({{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 0, 10, 0}, {3, 0, 0, 10}, {4, 0, 6, 8}});
}
// The front view of model(): the same ids, x and y, with every depth 0.
egp_SpatialGraph face() {
  return egp_testGraph({{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 0, 10, 0}, {3, 0, 0, 0}, {4, 0, 6, 0}});
}

// Compares the nine entries row by row within 1e-4 and reports the index of any entry that fails.
void expectRows(const ets_Float3DMat& matA, std::array<float, 9> rowsA) {
  const float values[9] = {matA.a11E, matA.a12E, matA.a13E, matA.a21E, matA.a22E,
                           matA.a23E, matA.a31E, matA.a32E, matA.a33E};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(values[i], rowsA[i], 1e-4) << i;
}

class TwoPointPoseEstimatorTest : public testing::Test {
 protected:
  // vlf_init runs once for the whole suite, before any of its tests.
  static void SetUpTestSuite() { vlf_init(); }

  // Graph 1 is always model() with point id 0 at the origin, so the second graph and its id decide
  // the direction.
  static vlf_TwoPointPoseEstimator estimator(const egp_SpatialGraph& graph2A, int32 id2A,
                                             bool correctionA) {
    vlf_TwoPointPoseEstimator estimator;
    estimator.graph1E = model();
    estimator.graph2E = graph2A;
    estimator.id1E = 0;
    estimator.id2E = id2A;
    estimator.sphericZCorrectionE = correctionA;
    return estimator;
  }
};

TEST_F(TwoPointPoseEstimatorTest, RowsFromThePlacedDirection) {
  for (bool correction : {false, true}) {
    // Point 4 sits at (0,6,8), so d normalises to (0,0.6,0.8) either way: the corrected depth
    // sqrt(100 - 36) equals the fitted depth 8.
    ets_Float3DMat pose = estimator(model(), 4, correction).poseMat(face());
    expectRows(pose, {0.8f, 0, 0, 0, 0.8f, -0.6f, 0, 0.6f, 0.8f});
  }
  // The two points coincide in the image: straight along z, the identity.
  expectRows(estimator(model(), 3, true).poseMat(face()), {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // Half the model size for the second point: the placed distance (6) is
  // longer than the scaled model distance (5), so the depth is 0.
  egp_SpatialGraph half = model();
  // Halves the second model about the origin, so its scaled model distance falls below the placed
  // one.
  half.scale(0.5f, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  // Here d becomes (0,6,0), normalised to (0,1,0), which gives the rows (0,0,0), (0,0,-1) and
  // (0,1,0).
  expectRows(estimator(half, 4, true).poseMat(face()), {0, 0, 0, 0, 0, -1, 0, 1, 0});
  // Without the correction the fitted depth stays.
  expectRows(estimator(half, 4, false).poseMat(face()), {0.8f, 0, 0, 0, 0.8f, -0.6f, 0, 0.6f, 0.8f});
}

// Models with twin nodes (the look-up by id picks one of the two), a
// negative id and extraA nodes no face shares.
egp_SpatialGraph crowdedModel(float depthA, int32 extraA) {
  // Id 1 appears twice at different places and depths, and id -4 is in no face. The look-up and
  // the fits therefore meet duplicate and unshared ids.
  egp_SpatialGraph graph = egp_testGraph({{0, 0, 0, 0},
                                          {1, 10, 0, 1},
                                          {2, 0, 10, 0},
                                          {1, 10.5f, 0.5f, 2},
                                          {3, 0, 0, depthA},
                                          {-4, 1, 1, 1},
                                          {4, 0, 6, 8}});
  // Extra ids start at 100 and wrap after 250, so 600 extras repeat ids as well. Their positions
  // cycle over small x and y values at depth 1.
  for (int32 k = 0; k < extraA; ++k) {
    egp_SpatialNode& node = graph.addNode();
    node.id(100 + k % 250);
    node.position(ets_Float3DVec(static_cast<float>(k % 9), static_cast<float>(k % 4), 1));
  }
  return graph;
}

egp_SpatialGraph turnedFace(float xA, float yA, float sA, float angleA) {
  // Turns the face about the origin by angleA, scales it by sA and shifts it by (xA, yA). Every
  // depth stays 0.
  const float c = std::cos(angleA);
  const float s = std::sin(angleA);
  egp_SpatialGraph graph = face();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    const ets_Float3DVec p = graph.position(i);
    graph.position(i) =
        ets_Float3DVec(xA + sA * (c * p.xE - s * p.yE), yA + sA * (s * p.xE + c * p.yE), 0);
  }
  graph.addNode().id(3);  // a twin the models' look-up pairs as well
  // The twin sits one unit right of and one unit below the offset, away from the other node with
  // id 3.
  graph.position(graph.numberOfNodes() - 1) = ets_Float3DVec(xA + 1, yA - 1, 0);
  return graph;
}

// The two models differ in the depth of id 3 and in their number of extras. The points are ids 1
// (twinned) and 4.
vlf_TwoPointPoseEstimator crowdedEstimator() {
  vlf_TwoPointPoseEstimator estimator;
  estimator.graph1E = crowdedModel(10, 600);
  estimator.graph2E = crowdedModel(7, 300);
  estimator.id1E = 1;
  estimator.id2E = 4;
  estimator.sphericZCorrectionE = true;
  return estimator;
}

// Pose matrices to the bit: fingerprints recorded from the estimator that
// looked the models' ids up again for every face.
TEST_F(TwoPointPoseEstimatorTest, CrowdedModelsGiveTheRecordedPoses) {
  const struct {
    float x, y, s, angle;
    uint64 expected;
  } faces[] = {{5, 7, 1, 0.1f, 0xa69a0c06393c7358ull},
               {50, 20, 2.5f, -0.4f, 0x2e610c3aa597fa3bull},
               {-3, 9, 0.7f, 1.2f, 0x796921d4d68252d0ull}};
  const vlf_TwoPointPoseEstimator estimator = crowdedEstimator();
  // The second round runs on the models indexed in the first, and it must give the same
  // fingerprints.
  for (int round = 0; round < 2; ++round) {
    for (const auto& f : faces) {
      const ets_Float3DMat m = estimator.poseMat(turnedFace(f.x, f.y, f.s, f.angle));
      const uint64 hash =
          egp_testHash({m.a11E, m.a12E, m.a13E, m.a21E, m.a22E, m.a23E, m.a31E, m.a32E, m.a33E});
      EXPECT_EQ(hash, f.expected) << f.x << ", round " << round;
    }
  }
}

// The models' indexes are never used for other models: after each change,
// made to an estimator that has indexed its models, it gives what a copy
// that indexes them anew gives, and not what it gave before.
TEST_F(TwoPointPoseEstimatorTest, IndexedModelsFollowEveryChange) {
  // Changes made through egp_testGraphIn alter the held graph in place while the reference stays
  // the same, so only a check of the graph's contents can notice them. The last two changes set an
  // id or replace the reference.
  const struct {
    const char* name;
    std::function<void(vlf_TwoPointPoseEstimator&)> change;
  } changes[] = {
      {"an id changed through its pointer",
       [&](vlf_TwoPointPoseEstimator& e) { egp_testGraphIn(e.graph1E).node(1)->id(2); }},
      {"a twin made through its pointer",
       [&](vlf_TwoPointPoseEstimator& e) { egp_testGraphIn(e.graph1E).node(300)->id(4); }},
      {"a node added",
       [&](vlf_TwoPointPoseEstimator& e) {
         egp_SpatialNode& node = egp_testGraphIn(e.graph1E).addNode();
         node.id(0);
         node.position(ets_Float3DVec(-2, 1, 3));
       }},
      {"a node removed",
       [&](vlf_TwoPointPoseEstimator& e) {
         // Removing the node at index 0 shifts every later index, so a kept index would now point
         // at another node.
         egp_testGraphIn(e.graph1E).removeNode(0, egp_NODE_INDEX);
       }},
      {"the point's node moved",
       [&](vlf_TwoPointPoseEstimator& e) {
         egp_testGraphIn(e.graph1E).node(1)->position().zE = 4;
       }},
      {"the point's id", [&](vlf_TwoPointPoseEstimator& e) { e.id1E = 2; }},
      {"the second graph replaced",
       [&](vlf_TwoPointPoseEstimator& e) { e.graph2E = crowdedModel(3, 20); }},
  };
  const egp_SpatialGraph seen = turnedFace(50, 20, 2.5f, -0.4f);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    // A fresh estimator is made for each change and indexed on seen before the change is applied.
    vlf_TwoPointPoseEstimator estimator = crowdedEstimator();
    const ets_Float3DMat before = estimator.poseMat(seen);
    c.change(estimator);
    const ets_Float3DMat after = estimator.poseMat(seen);
    // The copy starts with empty caches, so it indexes the changed models anew and gives the
    // expected result.
    const ets_Float3DMat fresh = vlf_TwoPointPoseEstimator(estimator).poseMat(seen);
    // a12 and a21 are always 0 and a22 equals a11, so these six entries hold every value the
    // matrix can vary in.
    const float a[] = {after.a11E, after.a13E, after.a23E, after.a31E, after.a32E, after.a33E};
    const float f[] = {fresh.a11E, fresh.a13E, fresh.a23E, fresh.a31E, fresh.a32E, fresh.a33E};
    const float b[] = {before.a11E, before.a13E, before.a23E,
                       before.a31E, before.a32E, before.a33E};
    EXPECT_EQ(std::vector<float>(a, a + 6), std::vector<float>(f, f + 6));
    // Each change must also move the pose; otherwise a stale index would go unnoticed.
    EXPECT_NE(std::vector<float>(a, a + 6), std::vector<float>(b, b + 6));
  }
}

TEST_F(TwoPointPoseEstimatorTest, MissingGraphsAndNodesAreRefused) {
  vlf_TwoPointPoseEstimator empty;
  ets_Float3DMat pose;
  // Both graphs are empty, and graph 1 is resolved first.
  EXPECT_EQ(ebs_errorOf([&] { empty.process(face(), pose); }),
            "ert_Error void vlf_TwoPointPoseEstimator::process( const egp_SpatialGraph& graphA, "
            "ets_Float3DMat& outPoseMatA ) const:\nmissing or incorrect graph 1");
  vlf_TwoPointPoseEstimator second = estimator(model(), 4, false);
  // An object that is not a spatial graph counts as an incorrect graph.
  second.graph2E = ebs_IntObj(1);
  EXPECT_THAT(ebs_errorOf([&] { second.process(face(), pose); }),
              HasSubstr(":\nmissing or incorrect graph 2"));
  // Id 77 is not a node of model(), so the point look-up raises the error.
  EXPECT_THAT(ebs_errorOf([&] { estimator(model(), 77, false).process(face(), pose); }),
              HasSubstr(":\nid 2 (77) is not a node of graph 2"));
}

TEST_F(TwoPointPoseEstimatorTest, RecordAndCreation) {
  vlf_TwoPointPoseEstimator original = estimator(model(), 4, true);
  ebs_expectRoundTrip(original);
  std::string text = ebs_recordOf(vlf_TwoPointPoseEstimator(), esm_IO_ASCII);
  // The text record of a default estimator: padded field names, empty references written as NULL,
  // and one field per line.
  EXPECT_EQ(text,
            "vlf_TwoPointPoseEstimator 1.00\ngraph 1 =              ebs_ObjectRef to NULL \n"
            "graph 2 =              ebs_ObjectRef to NULL \nid 1 =                 0\n"
            "id 2 =                 0\nspheric z correction = false\n");
  vlf_TwoPointPoseEstimator read;
  // Reading accepts fields separated by single spaces, without the padding that the writer adds.
  ebs_readText(read,
               "vlf_TwoPointPoseEstimator 1.00 graph 1 = NULL graph 2 = NULL id 1 = 3 id 2 = 4 "
               "spheric z correction = true");
  EXPECT_EQ(read.id1E, 3);
  EXPECT_EQ(read.id2E, 4);
  EXPECT_TRUE(read.sphericZCorrectionE);
  // The class can be created from its id through the registry. The caller owns the result and
  // deletes it.
  ebs_Object* created = vlf_create(0x42501B);
  EXPECT_EQ(created->pid().name(), std::string("vlf_TwoPointPoseEstimator"));
  delete created;
  // Assigning another class through the ebs_Object operator is refused by ebs_assignAs.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(read) = ebs_IntObj(1); }),
              HasSubstr("cannot convert class 'ebs_IntObj&' into 'vlf_TwoPointPoseEstimator&'"));
}

}  // namespace
