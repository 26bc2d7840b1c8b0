// The topology fit: the iterated rigid pose fit, the full and isotropic
// shape fits, the fit object's overloads, its record and pose estimate.
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

#include <cfloat>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"

namespace {

// A non-planar head-like model of six nodes, node 0 at depth 0, with the
// isotropic precision 0.5 between every pair.
const float kModel[6][3] = {{0, 0, 0},    {-30, -20, 10}, {30, -20, 10},
                            {0, 10, -15}, {-20, 35, 5},   {20, 35, 5}};
// Checks the topology fit against a six-node non-planar model whose detections come from
// projecting the model through a known scaled rotation and translation, so each fit can be
// compared with the pose that produced it. The helpers build the model, compose a pose from a
// scale and three angles, project it to x/y detections of fixed precision, and compare or reduce
// 3×3 matrices. The suite calls vtp_init once before its tests create any vtp class. The tests
// cover the static rigid fit, the full and isotropic shape fits, the fit object's overloads with
// and without a model, scaling on init, the scale-free pose, text records and creation by class
// id.
constexpr int32 kNodes = 6;

// Ids run from 100 to 105 and positions are flattened as x, y, z per node; each node pair gets one
// block of six precision entries in the order xx, xy, xz, yy, yz, zz, so (0.5, 0, 0, 0.5, 0, 0.5)
// is 0.5 times the identity.
vtp_Topology model() {
  ebs_IntArr ids;
  ets_FloatVec positions, precisions;
  for (int32 i = 0; i < kNodes; ++i) {
    ids.add(100 + i);
    for (float c : kModel[i]) positions.add(c);
  }
  // kNodes * (kNodes - 1) / 2 = 6 * 5 / 2 = 15 pairs, so 90 precision entries in all.
  for (int32 pair = 0; pair < kNodes * (kNodes - 1) / 2; ++pair) {
    for (float value : {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f}) precisions.add(value);
  }
  vtp_Topology topology;
  topology.init(ids, positions, precisions);
  return topology;
}

struct Mat {
  float m[3][3];
};

// A plain row-by-column 3×3 product; r starts zeroed by its value initialisation, so the inner sum
// can accumulate with +=.
Mat product(const Mat& aA, const Mat& bA) {
  Mat r{};
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) {
      for (int32 k = 0; k < 3; ++k) r.m[i][j] += aA.m[i][k] * bA.m[k][j];
    }
  }
  return r;
}

// k Rz(roll) Ry(yaw) Rx(pitch), angles in degrees.
Mat pose(float scaleA, float rollA, float yawA, float pitchA) {
  const float d = static_cast<float>(M_PI) / 180.0f;
  float a = std::cos(rollA * d), b = std::sin(rollA * d);
  float c = std::cos(yawA * d), s = std::sin(yawA * d);
  float cp = std::cos(pitchA * d), sp = std::sin(pitchA * d);
  Mat rz = {{{a, -b, 0}, {b, a, 0}, {0, 0, 1}}};
  Mat ry = {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
  Mat rx = {{{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}}};
  // Rx acts first on a model point, then Ry, then Rz; multiplying every entry by scaleA makes the
  // determinant scaleA cubed, and pose(1, 0, 0, 0) is the identity that later checks use as the
  // expected matrix.
  Mat g = product(rz, product(ry, rx));
  for (auto& row : g.m) {
    for (float& entry : row) entry *= scaleA;
  }
  return g;
}

// One detection per node at the x/y of G r_i + t, isotropic precision 2.
vtp_Detection detectionsOf(const Mat& gA, float txA, float tyA) {
  // The detection is built on the model's own id array, so the fit's id check passes; the z row of
  // G is never used because only x and y are detected, and addPrec takes the node index i, not the
  // id.
  vtp_Detection detection(model().idArr());
  for (int32 i = 0; i < kNodes; ++i) {
    const float* r = kModel[i];
    float x = gA.m[0][0] * r[0] + gA.m[0][1] * r[1] + gA.m[0][2] * r[2] + txA;
    float y = gA.m[1][0] * r[0] + gA.m[1][1] * r[1] + gA.m[1][2] * r[2] + tyA;
    detection.addPrec(i, x, y, 2.0f, 0.0f, 2.0f);
  }
  return detection;
}

// Copies the named entries into a row-major array so that got[i][j] lines up with bA.m[i][j]; a
// failing entry is reported with the case name and its row and column digits.
void expectMat(const ets_Float3DMat& aA, const Mat& bA, float tolA, const char* whatA) {
  const float got[3][3] = {{aA.a11E, aA.a12E, aA.a13E},
                           {aA.a21E, aA.a22E, aA.a23E},
                           {aA.a31E, aA.a32E, aA.a33E}};
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], bA.m[i][j], tolA) << whatA << " " << i << j;
  }
}

// Cofactor expansion along the first row; for a scaled rotation k R it gives k cubed, for example
// 8 when k = 2.
float determinant(const ets_Float3DMat& mA) {
  return mA.a11E * (mA.a22E * mA.a33E - mA.a23E * mA.a32E) -
         mA.a12E * (mA.a21E * mA.a33E - mA.a23E * mA.a31E) +
         mA.a13E * (mA.a21E * mA.a32E - mA.a22E * mA.a31E);
}

// Initialising with the model's own graph leaves the scale at 1, in contrast to the tripled graph
// in InitScalesTheModelAndThePoseLosesItsScale.
vtp_TopologyFit fitObject() {
  vtp_TopologyFit fit;
  fit.init(model(), model().graph());
  return fit;
}

class VtpTopologyFitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtp_init(); }
};

// Each case projects the model through a known G plus the translation (40, -7) and expects ten
// rigid iterations to return G within 2e-3 with an error near 0; the detections hold only x and y,
// yet all nine entries, the depth row included, are compared.
TEST_F(VtpTopologyFitTest, RigidFitRecoversThePoseOfTheModel) {
  // 2 R(30 deg) in the image plane: rows (1.732, -1, 0), (1, 1.732, 0),
  // (0, 0, 2).
  const Mat inPlane = {{{1.7320508f, -1.0f, 0.0f}, {1.0f, 1.7320508f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
  struct Case {
    const char* what;
    Mat g;
  };
  const std::vector<Case> cases = {
      {"2 R(30)", inPlane},
      {"yaw 25", pose(1.0f, 0.0f, 25.0f, 0.0f)},
      {"pitch -20", pose(1.0f, 0.0f, 0.0f, -20.0f)},
      {"roll 10, yaw 15, pitch 20, scale 1.5", pose(1.5f, 10.0f, 15.0f, 20.0f)},
  };
  const vtp_Topology topology = model();
  for (const Case& c : cases) {
    ets_Float3DMat rigid;
    float error = vtp_TopologyFit::fit(topology, detectionsOf(c.g, 40.0f, -7.0f), 10, rigid);
    expectMat(rigid, c.g, 2e-3f, c.what);
    EXPECT_NEAR(error, 0.0f, 1e-2f) << c.what;
  }
  // Fewer than one iteration: the identity and 0.
  ets_Float3DMat rigid(5, 5, 5, 5, 5, 5, 5, 5, 5);
  EXPECT_EQ(vtp_TopologyFit::fit(topology, detectionsOf(inPlane, 0, 0), 0, rigid), 0.0f);
  expectMat(rigid, pose(1, 0, 0, 0), 0.0f, "no iteration");
  // No detection at all: the first system is singular.
  EXPECT_EQ(vtp_TopologyFit::fit(topology, vtp_Detection(topology.idArr()), 10, rigid), FLT_MAX);
  expectMat(rigid, pose(1, 0, 0, 0), 0.0f, "no detection");
}

// With the identity pose and no translation the detections sit exactly on the model's x/y, so both
// shape fits start from a perfect match.
TEST_F(VtpTopologyFitTest, ShapeFitsAtTheModelsOwnPositionsCostNothing) {
  const vtp_Topology topology = model();
  const vtp_Detection detection = detectionsOf(pose(1, 0, 0, 0), 0, 0);
  ets_FloatVec p;
  // The full fit returns three entries per node, x, y and z in node order, and here it reproduces
  // every model coordinate, depth included, at an energy near 0.
  EXPECT_NEAR(vtp_TopologyFit::fit(topology, detection, p), 0.0f, 1e-3f);
  ASSERT_EQ(p.size(), 3 * kNodes);
  for (int32 i = 0; i < kNodes; ++i) {
    for (int32 c = 0; c < 3; ++c) EXPECT_NEAR(p[3 * i + c], kModel[i][c], 1e-3f) << i << c;
  }
  // The isotropic fit solves depth with the detection weights on the
  // diagonal but no detection term: L = 5 I - 0.5 J, L z = 3 r_z - 7.5 gives
  // z = 0.6 r_z - 1.5, and the energy 0.5 * 0.16 * (6 * 475 - 15^2) = 210.
  EXPECT_NEAR(vtp_TopologyFit::isotropicFit(topology, detection, p), 210.0f, 1e-2f);
  ASSERT_EQ(p.size(), 3 * kNodes);
  for (int32 i = 0; i < kNodes; ++i) {
    EXPECT_NEAR(p[3 * i], kModel[i][0], 1e-3f) << i;
    EXPECT_NEAR(p[3 * i + 1], kModel[i][1], 1e-3f) << i;
    EXPECT_NEAR(p[3 * i + 2], 0.6f * kModel[i][2] - 1.5f, 1e-3f) << i;
  }
  // The model's id array must be the detection's.
  ebs_IntArr other = topology.idArr();
  other[2] = 7;
  EXPECT_EQ(ebs_errorOf([&] { vtp_TopologyFit::fit(topology, vtp_Detection(other), p); }),
            "ert_Error float vtp_TopologyFit::fit( const vtp_Topology& topologyA, const "
            "vtp_Detection& detectionA, ets_FloatVec& pA ):\nid arrays do not match");
  // A default topology and a default detection carry no ids, and the isotropic fit refuses the
  // empty array with its own message.
  EXPECT_EQ(ebs_errorOf([&] { vtp_TopologyFit::isotropicFit(vtp_Topology(), vtp_Detection(), p); }),
            "ert_Error float vtp_TopologyFit::isotropicFit( const vtp_Topology& topologyA, const "
            "vtp_Detection& detectionA, ets_FloatVec& pA ):\nid array is empty");
}

// A pose using scale 1.2, all three angles and the translation (60, 50); the graph overload must
// return the rigid matrix, nodes carrying the model ids 100 to 105, and node x/y on the detected
// positions.
TEST_F(VtpTopologyFitTest, FullFitTurnsTheModelAndPlacesItsNodes) {
  const vtp_TopologyFit fit = fitObject();
  const Mat g = pose(1.2f, 20.0f, 10.0f, 5.0f);
  const vtp_Detection detection = detectionsOf(g, 60.0f, 50.0f);
  ets_Float3DMat rigid;
  egp_SpatialGraph graph;
  float error = fit.fit(detection, rigid, graph);
  EXPECT_NEAR(error, 0.0f, 1e-2f);
  expectMat(rigid, g, 2e-3f, "graph form");
  ASSERT_EQ(graph.numberOfNodes(), kNodes);
  for (int32 i = 0; i < kNodes; ++i) {
    EXPECT_EQ(graph.id(i), 100 + i);
    EXPECT_NEAR(graph.position(i).xE, detection.pos(i).xE, 1e-2f);
    EXPECT_NEAR(graph.position(i).yE, detection.pos(i).yE, 1e-2f);
  }
  ets_FloatVec p;
  ets_Float3DMat rigid2;
  // The vector overload reaches the same energy, and its p holds x, y, z per node in node order,
  // so p[0] is node 0's x.
  EXPECT_NEAR(fit.fit(detection, rigid2, p), error, 1e-3f);
  EXPECT_NEAR(p[0], detection.pos(0).xE, 1e-2f);

  // No detections: FLT_MAX, rigid and graph untouched.
  ets_Float3DMat untouched(9, 9, 9, 9, 9, 9, 9, 9, 9);
  // A copy taken before the call, so the graph can be compared afterwards.
  egp_SpatialGraph kept = graph;
  EXPECT_EQ(fit.fit(vtp_Detection(model().idArr()), untouched, graph), FLT_MAX);
  EXPECT_EQ(untouched.a11E, 9.0f);
  EXPECT_TRUE(graph == kept);
  // Foreign ids: the rigid fit's message.
  ebs_IntArr other = model().idArr();
  other[0] = 1;
  // The expected message names the static rigid fit with an iteration count, so the id mismatch is
  // caught in the rigid step of the graph overload.
  EXPECT_EQ(ebs_errorOf([&] { fit.fit(vtp_Detection(other), rigid, graph); }),
            "ert_Error float vtp_TopologyFit::fit( const vtp_Topology& topologyA, const "
            "vtp_Detection& detectionA, int32 iterationsA, ets_Float3DMat& rigidA ):\nid arrays "
            "do not match");
}

// A default-constructed fit holds no model; each of the six members is called through a lambda and
// must fail with its own signature followed by "invalid topology".
TEST_F(VtpTopologyFitTest, EveryOverloadRefusesAMissingModel) {
  const vtp_TopologyFit empty;
  const vtp_Detection detection = detectionsOf(pose(1, 0, 0, 0), 0, 0);
  ets_Float3DMat rigid;
  ets_FloatVec p;
  egp_SpatialGraph graph = model().graph();
  struct Case {
    std::function<void()> call;
    std::string function;
  };
  const std::vector<Case> cases = {
      {[&] { empty.rigidMat(detection); },
       "ets_Float3DMat vtp_TopologyFit::rigidMat( const vtp_Detection& detectionA ) const"},
      {[&] { empty.rigidMat(graph); },
       "ets_Float3DMat vtp_TopologyFit::rigidMat( const egp_SpatialGraph& graphA ) const"},
      {[&] { empty.fit(detection, p); },
       "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_FloatVec& pA ) const"},
      {[&] { empty.fit(detection, rigid); },
       "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_Float3DMat& rigidA ) "
       "const"},
      {[&] { empty.fit(detection, rigid, p); },
       "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_Float3DMat& rigidA, "
       "ets_FloatVec& pA ) const"},
      {[&] { empty.fit(detection, rigid, graph); },
       "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_Float3DMat& rigidA, "
       "egp_SpatialGraph& graphA ) const"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_errorOf(c.call), "ert_Error " + c.function + ":\ninvalid topology");
  }
}

TEST_F(VtpTopologyFitTest, InitScalesTheModelAndThePoseLosesItsScale) {
  const vtp_Topology topology = model();
  // Moves each node to (3x + 5, 3y - 2, 0), a pure scale of 3 plus an offset, with depth dropped.
  egp_SpatialGraph tripled = topology.graph();
  for (int32 i = 0; i < kNodes; ++i) {
    ets_Float3DVec pos = tripled.position(i);
    tripled.position(i, ets_Float3DVec(3 * pos.xE + 5, 3 * pos.yE - 2, 0));
  }
  vtp_TopologyFit fit;
  fit.init(topology, tripled);
  const vtp_Topology& scaled = dynamic_cast<const vtp_Topology&>(*fit.topology().ptr());
  // All 18 coordinates, z included, come out three times the model's, so the offsets 5 and -2 do
  // not enter the scale, and z is scaled even though the graph's z is 0.
  for (int32 k = 0; k < 3 * kNodes; ++k) {
    EXPECT_NEAR(scaled.posVec()[k], 3.0f * topology.posVec()[k], 1e-3f);
  }
  // Entry 3 is node 1's x and is still -30: init scales the copy it holds, not the topology passed
  // in.
  EXPECT_EQ(topology.posVec()[3], -30.0f);

  // A graph at twice the model's x/y: the pose estimate has determinant 1.
  vtp_TopologyFit unit = fitObject();
  egp_SpatialGraph doubled = topology.graph();
  for (int32 i = 0; i < kNodes; ++i) {
    ets_Float3DVec pos = doubled.position(i);
    doubled.position(i, ets_Float3DVec(2 * pos.xE, 2 * pos.yE, 0));
  }
  // rigidMat keeps the fitted scale: 2 times a rotation has determinant 2^3 = 8.
  EXPECT_NEAR(determinant(unit.rigidMat(doubled)), 8.0f, 1e-2f);
  ets_Float3DMat pose;
  // process gives the pose with the scale divided out, hence determinant 1.
  unit.process(doubled, pose);
  EXPECT_NEAR(determinant(pose), 1.0f, 1e-4f);
}

TEST_F(VtpTopologyFitTest, RecordsAndRegistry) {
  vtp_TopologyFit fresh;
  // The defaults of a fresh object: no model, standard deviation 1, ten rigid iterations,
  // isotropic fit off.
  EXPECT_EQ(ebs_textOf(fresh),
            "vtp_TopologyFit 1.00\n{\n\ttopology =         ebs_ObjectRef to NULL \n"
            "\tdefault std dev =  1\n\trigid iterations = 10\n\tisotropic fit =    false\n}\n");
  vtp_TopologyFit fit = fitObject();
  fit.defaultStdDev(2.5f);
  fit.rigidIterations(4);
  fit.isotropicFit(true);
  ebs_ObjectPtr back = ebs_expectRoundTrip(fit);
  const vtp_TopologyFit& read = dynamic_cast<const vtp_TopologyFit&>(*back);
  EXPECT_EQ(read.defaultStdDev(), 2.5f);
  EXPECT_EQ(read.rigidIterations(), 4);
  EXPECT_TRUE(read.isotropicFit());
  // The keys may come in any order; a copy shares no model.
  vtp_TopologyFit typed;
  // Two keys, given in the reverse of the order they are written in, are enough for a read.
  ebs_readText(typed,
               "vtp_TopologyFit 1.00\n{\n isotropic fit = true\n rigid iterations = 3\n}\n");
  EXPECT_EQ(typed.rigidIterations(), 3);
  EXPECT_TRUE(typed.isotropicFit());
  vtp_TopologyFit copy(fit);
  // The copy holds its model object at a different address from the source's.
  EXPECT_NE(copy.topology().ptr(), fit.topology().ptr());
  const std::string read100 = "ert_Error esm_InStream& vtp_TopologyFit::read( esm_InStream& inA ):\n";
  // Two billion is above the limit of 10000 rigid iterations named in the message, so the read
  // fails.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(typed, "vtp_TopologyFit 1.00\n{\n rigid iterations = 2000000000\n}\n");
            }),
            read100 + "2000000000 rigid iterations are more than 10000");
  // A topology reference that holds another class is refused, and the message names that class.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(typed,
                           "vtp_TopologyFit 1.00\n{\n topology = ebs_ObjectRef to vtp_Detection "
                           "1.00\n{\n}\n}\n");
            }),
            read100 + "the topology reference holds 'vtp_Detection', not a vtp_Topology");
  ebs_ObjectPtr created;
  created.adopt(vtp_create(0x42F003));
  EXPECT_EQ(created->pid().name(), std::string("vtp_TopologyFit"));
}

}  // namespace
