// The vtp registry and mirror functions, detections and the detector
// interface, and the 3D shape model.
#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/Mirror.h"
#include "vision/zendrik_legacy/vtp/Topology.h"

namespace {

using ets_test::vec;

// Tests the vtp module's class registry, the left/right symmetry map and the mirroring of spatial
// graphs, the detection container, the detector base interface, and the 3D shape model with its
// matrices, energy, scaling and sub-models. Each test builds small inputs with ids and graphOf, or
// takes twoNodes, and checks the results against hand-computed numbers. The suite calls vtp_init
// once before any test. Detections and topologies are also written to text and read back, and
// edited records are checked for the refusals they must cause.
ebs_IntArr ids(std::initializer_list<int32> valuesA) {
  ebs_IntArr arr;
  for (int32 value : valuesA) arr.add(value);
  return arr;
}

// Node i gets the id and position of the i-th pair, so node indices follow the list order.
egp_SpatialGraph graphOf(std::initializer_list<std::pair<int32, ets_Float3DVec>> nodesA) {
  egp_SpatialGraph graph;
  int32 i = 0;
  for (const auto& node : nodesA) {
    graph.addNode();
    graph.id(i, node.first);
    graph.position(i++, node.second);
  }
  return graph;
}

// Two nodes at (0, 0, 0) and (10, 0, 0) with the identity as precision.
vtp_Topology twoNodes() {
  vtp_Topology topology;
  topology.init(ids({0, 1}), vec({0, 0, 0, 10, 0, 0}), vec({1, 0, 0, 1, 0, 1}));
  return topology;
}

class VtpTopologyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtp_init(); }
};

// vtp_create builds only the classes it implements: vtp_Detector and the placeholder vtp_NoClass
// are refused as disabled, and 0x42F00B, one past the 11 rows, is refused as unregistered.
TEST_F(VtpTopologyTest, RegistryCreatesTheBuiltClassesAndRefusesTheRest) {
  EXPECT_EQ(vtp_numberOfClasses(), 11);
  ebs_ObjectPtr created;
  created.adopt(vtp_create(0x42F001));
  EXPECT_EQ(created->pid().name(), std::string("vtp_Topology"));
  created.adopt(vtp_create(0x42F002));
  EXPECT_EQ(created->pid().name(), std::string("vtp_Detection"));
  const std::string prefix = "ert_Error ebs_Object* vtp_create( uint32 classIdA ): ";
  EXPECT_EQ(ebs_errorOf([] { vtp_create(0x42F009); }),
            prefix + "creation of class 'vtp_Detector' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vtp_create(0x42F000); }),
            prefix + "creation of class 'vtp_NoClass' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vtp_create(0x42F00B); }),
            prefix + "cannot create class of type number '4386827' class is not registred");
  // An id of another library is read by its low 12 bits.
  EXPECT_EQ(ebs_errorOf([] { vtp_create(0x401002); }),
            prefix + "creation of class 'vtp_Detection' is disabled or not implemented");
}

// Each name containing Left or Right is paired both ways with the name that has those words
// swapped; 'LeftRightLeft' and 'RightLeftRight' swap every occurrence, 'noseTip' has no partner,
// and 'Right####' alone finds none, so four entries result.
TEST_F(VtpTopologyTest, SymmetryMapPairsLeftAndRightNames) {
  ebs_IntAssoc registry;
  registry.add("eyeLeftOuter", 3);
  registry.add("eyeRightOuter", 7);
  registry.add("noseTip", 5);
  registry.add("LeftRightLeft", 11);
  registry.add("RightLeftRight", 12);
  registry.add("Right####", 13);
  ebs_ObjectISet map = vtp_symmetryMap(registry);
  EXPECT_EQ(map.size(), 4);
  EXPECT_EQ(map.toInt32(3), 7);
  EXPECT_EQ(map.toInt32(7), 3);
  EXPECT_EQ(map.toInt32(11), 12);
  EXPECT_EQ(map.toInt32(12), 11);
  EXPECT_EQ(map.index(5), -1);
  // Once 'Left####' exists as a partner for 'Right####', the call fails with the message about
  // '####'.
  registry.add("Left####", 14);
  EXPECT_EQ(ebs_errorOf([&] { vtp_symmetryMap(registry); }),
            "ert_Error ebs_ObjectISet vtp_symmetryMap( const ebs_IntAssoc& nodeRegistryA ):\n"
            "partial string '####' is used as indentifyer in node registry");
}

// With width 100, a node at x moves to 100 - x and keeps y and z; each node keeps its index but
// takes its partner's id, and id 5, which has no partner, stays.
TEST_F(VtpTopologyTest, MirroringSwapsPartnersAndTwiceRestoresTheGraph) {
  ebs_ObjectISet map;
  map.set(3, ebs_IntObj(7));
  map.set(7, ebs_IntObj(3));
  egp_SpatialGraph graph = graphOf({{3, ets_Float3DVec(30, 40, 5)},
                                    {7, ets_Float3DVec(60, 40, 6)},
                                    {5, ets_Float3DVec(45, 60, 9)}});
  graph.principalMat(ets_Float3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9));
  const egp_SpatialGraph original = graph;
  vtp_mirrorX(graph, 100, map);
  EXPECT_EQ(graph.id(0), 7);
  EXPECT_EQ(graph.id(1), 3);
  EXPECT_EQ(graph.id(2), 5);
  EXPECT_EQ(graph.position(0).xE, 70.0f);
  EXPECT_EQ(graph.position(0).yE, 40.0f);
  EXPECT_EQ(graph.position(0).zE, 5.0f);
  EXPECT_EQ(graph.position(2).xE, 55.0f);
  // The first row and column are negated except a11, which is S M S with S = diag(-1, 1, 1) and
  // matches flipping x.
  const ets_Float3DMat& m = graph.principalMat();
  EXPECT_EQ(m.a11E, 1.0f);
  EXPECT_EQ(m.a12E, -2.0f);
  EXPECT_EQ(m.a13E, -3.0f);
  EXPECT_EQ(m.a21E, -4.0f);
  EXPECT_EQ(m.a22E, 5.0f);
  EXPECT_EQ(m.a31E, -7.0f);
  EXPECT_EQ(m.a33E, 9.0f);
  // Mirroring twice restores ids, positions and the matrix, so the graph equals the saved copy.
  vtp_mirrorX(graph, 100, map);
  EXPECT_TRUE(graph == original);
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(graph.id(i), original.id(i));
}

// Ids 5, 7 and 9 are node indices 0, 1 and 2; detections counts every added measurement, and
// positions counts the nodes with at least one.
TEST_F(VtpTopologyTest, DetectionsCountAndConvertCovariances) {
  vtp_Detection detection(ids({5, 7, 9}));
  detection.addPrec(1, 1, 2, 1, 0, 1);
  EXPECT_EQ(detection.positions(), 1);
  EXPECT_EQ(detection.detections(), 1);
  detection.addPrec(1, 3, 4, 1, 0, 1);
  EXPECT_EQ(detection.positions(), 1);
  EXPECT_EQ(detection.detections(), 2);
  // Covariance diag(4, 1) becomes precision diag(0.25, 1), read back as (pxx, pxy, pyy) in the x,
  // y and z fields.
  detection.addCov(2, 5, 6, 4, 0, 1);
  ets_Float3DVec p = detection.prec(2);
  EXPECT_EQ(p.xE, 0.25f);
  EXPECT_EQ(p.yE, 0.0f);
  EXPECT_EQ(p.zE, 1.0f);
  detection.addCov(2, 5, 6, 1, 1, 1);  // determinant 0: nothing
  EXPECT_EQ(detection.detections(), 3);
  detection.addPrec(1, 5, 6, 1, 0, 1);
  detection.resetId(7);  // three detections on node 1
  // Before the reset there are four detections, three on node 1 and one on node 2; clearing id 7
  // leaves node 2's one.
  EXPECT_EQ(detection.detections(), 1);
  EXPECT_EQ(detection.positions(), 1);
  // An id that is not in the array changes nothing.
  detection.resetId(42);
  EXPECT_EQ(detection.detections(), 1);
  // Unchecked indices of the original are refused: an id lookup's -1 too.
  const std::string addPrec =
      "ert_RangeError void vtp_Detection::addPrec( int32 nodeA, float xA, float yA, float pxxA, "
      "float pxyA, float pyyA ):\nnode index -1 is outside 0 .. 2";
  EXPECT_EQ(ebs_errorOf([&] { detection.addPrec(-1, 0, 0, 1, 0, 1); }), addPrec);
  // Index 3 is refused before the covariance is looked at, even the singular one, and neither call
  // adds a detection.
  EXPECT_THROW(detection.addCov(3, 0, 0, 1, 0, 1), ert_RangeError);
  EXPECT_THROW(detection.addCov(3, 0, 0, 1, 1, 1), ert_RangeError);
  EXPECT_EQ(detection.detections(), 1);
}

TEST_F(VtpTopologyTest, DetectionsMoveWithTheirFrames) {
  vtp_Detection detection(ids({1}));
  detection.addPrec(0, 30, 40, 2, 0.5f, 3);
  // Mirroring at width 100 moves x from 30 to 70, keeps y, pxx and pyy, and negates pxy; each list
  // holds x, y, pxx, pxy, pyy.
  detection.mirrorX(100);
  const ets_FloatVec& list = detection.detArr()[0];
  EXPECT_EQ(list[0], 70.0f);
  EXPECT_EQ(list[1], 40.0f);
  EXPECT_EQ(list[2], 2.0f);
  EXPECT_EQ(list[3], -0.5f);
  EXPECT_EQ(list[4], 3.0f);
  // Uniform scale 2: positions double, precisions quarter.
  vtp_Detection scaled(ids({1}));
  scaled.addPrec(0, 3, 4, 4, 2, 8);
  // (3, 4) becomes (6, 8), and the precision (4, 2, 8) divided by 2^2 becomes (1, 0.5, 2).
  scaled.transform(ets_Float2DAlt(ets_Float2DVec(0, 0), ets_Float2DMat(2, 0, 0, 2)));
  const ets_FloatVec& s = scaled.detArr()[0];
  EXPECT_EQ(s[0], 6.0f);
  EXPECT_EQ(s[1], 8.0f);
  EXPECT_EQ(s[2], 1.0f);
  EXPECT_EQ(s[3], 0.5f);
  EXPECT_EQ(s[4], 2.0f);
  // Weighted mean: weight 1 at (0, 0), weight 3 at (10, 0).
  vtp_Detection weighted(ids({1}));
  weighted.addPrec(0, 0, 0, 1, 0, 1);
  weighted.addPrec(0, 10, 0, 3, 0, 3);
  // The precisions act as weights: (1 * 0 + 3 * 10) / (1 + 3) = 7.5.
  EXPECT_EQ(weighted.pos(0).xE, 7.5f);
  EXPECT_EQ(weighted.pos(0).yE, 0.0f);
  // From a graph: nodes with known ids at precision 1 / 2^2.
  egp_SpatialGraph graph = graphOf({{7, ets_Float3DVec(1, 2, 3)}, {4, ets_Float3DVec(5, 6, 7)}});
  // Only id 4 is both in the array and in the graph, so there is one detection at that node's x of
  // 5 with precision 1 / 2^2 = 0.25, and id 9 stays empty.
  vtp_Detection fromGraph(ids({4, 9}), graph, 2.0f);
  EXPECT_EQ(fromGraph.detections(), 1);
  EXPECT_EQ(fromGraph.prec(0).xE, 0.25f);
  EXPECT_EQ(fromGraph.pos(0).xE, 5.0f);
  // A standard deviation of 0 gives precision 0.
  vtp_Detection zero(ids({4}), graph, 0.0f);
  EXPECT_EQ(zero.prec(0).xE, 0.0f);
  // Merging by id; symmetric ids.
  fromGraph.add(weighted);  // no shared id
  EXPECT_EQ(fromGraph.detections(), 1);
  vtp_Detection other(ids({9}));
  other.addPrec(0, 1, 1, 1, 0, 1);
  // Id 9 matches node 1, so its detection joins there: two detections on two nodes.
  fromGraph.add(other);
  EXPECT_EQ(fromGraph.detections(), 2);
  EXPECT_EQ(fromGraph.positions(), 2);
  // Adding the detection to itself doubles every list, from 2 to 4.
  fromGraph.add(fromGraph);
  EXPECT_EQ(fromGraph.detections(), 4);
  ebs_ObjectISet map;
  map.set(4, ebs_IntObj(9));
  // The map renames id 4 to 9 in the id array.
  fromGraph.mapNodeIds(map);
  EXPECT_EQ(fromGraph.idArr()[0], 9);
}

// Besides the round trip, the text must show the expected layout and counters, and edited texts
// must be refused.
TEST_F(VtpTopologyTest, DetectionRecordsAndTheirConsistency) {
  vtp_Detection detection(ids({5, 7}));
  detection.addPrec(1, 1.5f, 2, 1, 0, 1);
  ebs_expectRoundTrip(detection);
  std::string text = ebs_textOf(detection);
  EXPECT_NE(text.find("{\n\tid arr =     ebs_IntArr"), std::string::npos) << text;
  EXPECT_NE(text.find("\tdetections = 1\n\tpositions =  1\n}\n"), std::string::npos) << text;
  // Keys in any order: the four fields reversed.
  std::vector<size_t> at;
  for (const char* key : {"\tid arr", "\tdet arr", "\tdetections", "\tpositions", "}"}) {
    at.push_back(text.find(key));
  }
  std::string reversed = text.substr(0, at[0]);
  // The segments from each key to the next are appended from the last key to the first, between
  // the unchanged header and tail.
  for (int32 k = 3; k >= 0; --k) reversed += text.substr(at[k], at[k + 1] - at[k]);
  reversed += text.substr(at[4]);
  vtp_Detection read;
  ebs_readText(read, reversed);
  EXPECT_EQ(read.idArr(), ids({5, 7}));
  EXPECT_EQ(read.detections(), 1);
  const std::string function = "ert_Error esm_InStream& vtp_Detection::read( esm_InStream& inA ):\n";
  std::string threeIds = text;
  // 17 is the length of "size = 2 ( 5, 7 )"; three ids against two detection lists must fail.
  threeIds.replace(threeIds.find("size = 2 ( 5, 7 )"), 17, "size = 3 ( 5, 7, 8 )");
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(read, threeIds); }),
            function + "the detection lists do not match the ids");
  // After the failed read the object is left with no ids.
  EXPECT_EQ(read.idArr().size(), 0);
  std::string wrongCount = text;
  // 14 is the length of "detections = 1"; a count of 2 against one stored measurement must fail.
  wrongCount.replace(wrongCount.find("detections = 1"), 14, "detections = 2");
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(read, wrongCount); }),
            function + "the counters do not match the detection lists");
  // A block without its end.
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readText(read, "vtp_Detection 1.00\n{ id arr = ebs_IntArr size = 0 ( ) ");
            }).find("'}' expected"),
            std::string::npos);
}

// A subclass that overrides nothing: mirroring is off by default, an object equals itself but not
// an object of another class, and assigning from another class fails with a conversion message.
TEST_F(VtpTopologyTest, DetectorInterface) {
  struct Plain : vtp_Detector {} plain;
  EXPECT_FALSE(plain.allowMirroring());
  vtp_Detection detection;
  EXPECT_TRUE(plain == plain);
  EXPECT_FALSE(plain == detection);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(plain) = detection; }),
            "ert_Error ebs_Object& vtp_Detector::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vtp_Detection&' into 'vtp_Detector&'");
}

TEST_F(VtpTopologyTest, ShapeMatricesVectorsAndEnergy) {
  vtp_Topology topology = twoNodes();
  ets_FloatVec tension;
  // With identity precision the vector is node 0's reference minus node 1's for node 0, and the
  // reverse for node 1: (0, 0, 0) and (10, 0, 0) give -10 and 10 in x.
  topology.createTensionVec(tension);
  EXPECT_EQ(tension, vec({-10, 0, 0, 10, 0, 0}));
  ets_FloatMat matrix;
  // The pair's precision P sits as +P on both diagonal blocks and -P on the off-diagonal blocks,
  // so [0][3] and [4][1] are -1.
  topology.createTensionMat(matrix);
  ASSERT_EQ(matrix.height(), 6);
  EXPECT_EQ(matrix[0][0], 1.0f);
  EXPECT_EQ(matrix[0][3], -1.0f);
  EXPECT_EQ(matrix[4][1], -1.0f);
  EXPECT_EQ(matrix[5][5], 1.0f);
  EXPECT_EQ(matrix[0][1], 0.0f);
  // The vector is the matrix times the reference positions.
  EXPECT_EQ(matrix * topology.posVec(), tension);
  // The energy is Δᵀ P Δ for Δ = (p1 - p0) - (r1 - r0): stretching x by 2 gives 2² = 4, and
  // shifting both nodes by (5, 1, 2) on top of that still gives 4.
  EXPECT_FLOAT_EQ(topology.error(vec({0, 0, 0, 12, 0, 0})), 4.0f);
  EXPECT_FLOAT_EQ(topology.error(vec({5, 1, 2, 17, 1, 2})), 4.0f);
  EXPECT_EQ(ebs_errorOf([&] { topology.error(vec({0, 0, 0})); }),
            "ert_Error float vtp_Topology::error( const ets_FloatVec& pA ) const:\npA has "
            "incorrect size");
  ets_FloatMat laplacian;
  // One row and column per node, 2×2 here, with [0][0] equal to 1 and [0][1] equal to -1 for the
  // single pair.
  topology.createIsotropicMat(laplacian);
  EXPECT_FLOAT_EQ(laplacian[0][0], 1.0f);
  EXPECT_FLOAT_EQ(laplacian[0][1], -1.0f);
  ets_FloatVec xs, ys, zs;
  topology.createIsotropicVec(xs, ys, zs);
  EXPECT_FLOAT_EQ(xs[0], -10.0f);
  EXPECT_FLOAT_EQ(xs[1], 10.0f);
  EXPECT_EQ(ys[1], 0.0f);
  // ln det over pairs: a diagonal (2, 3, 4) gives ln 24.
  vtp_Topology diagonal;
  // (2, 0, 0, 3, 0, 4) is the block diag(2, 3, 4), whose determinant 24 gives a precision of ln
  // 24.
  diagonal.init(ids({0, 1}), vec({0, 0, 0, 1, 1, 1}), vec({2, 0, 0, 3, 0, 4}));
  EXPECT_FLOAT_EQ(diagonal.precision(), std::log(24.0f));
  vtp_Topology one;
  one.init(ids({8}), vec({1, 2, 3}), ets_FloatVec());
  // One node has no pairs: the 3×3 matrix is zero, and both the energy and the precision are 0.
  one.createTensionMat(matrix);
  EXPECT_EQ(matrix.height(), 3);
  EXPECT_EQ(matrix[2][2], 0.0f);
  EXPECT_EQ(one.error(vec({4, 5, 6})), 0.0f);
  EXPECT_EQ(one.precision(), 0.0f);
}

TEST_F(VtpTopologyTest, ScalingTransformsPositionsAndPrecisions) {
  vtp_Topology topology = twoNodes();
  // Nodes 0 and 1 are 10 apart, so a reference distance of 40 scales by 4: positions are
  // multiplied by 4 and precisions divided by 4² = 16.
  topology.scale(vde_RefDistance(0, 1, 40));
  EXPECT_EQ(topology.posVec(), vec({0, 0, 0, 40, 0, 0}));
  EXPECT_FLOAT_EQ(topology.precVec()[0], 1.0f / 16);
  EXPECT_FLOAT_EQ(topology.precVec()[5], 1.0f / 16);
  EXPECT_EQ(ebs_errorOf([&] { topology.scale(vde_RefDistance(0, 3, 40)); }),
            "ert_Error void vtp_Topology::scale( const vde_RefDistance& refDistanceA ):\n"
            "refernce nodes (0,3) not found");
  vtp_Topology same;
  same.init(ids({0, 1}), vec({1, 1, 1, 1, 1, 1}), vec({1, 0, 0, 1, 0, 1}));
  // Both nodes at (1, 1, 1) leave no distance to scale by.
  EXPECT_EQ(ebs_errorOf([&] { same.scale(vde_RefDistance(0, 1, 40)); }),
            "ert_Error void vtp_Topology::scale( const vde_RefDistance& refDistanceA ):\n"
            "refernce nodes (0,1) coincide");
  // A rotation keeps the energy of the rotated configuration.
  vtp_Topology rotated;
  rotated.init(ids({0, 1, 2}), vec({0, 0, 0, 10, 0, 0, 0, 5, 2}),
               vec({1, 0.2f, 0, 2, 0, 3, 1, 0, 0, 1, 0, 1, 4, 1, 0, 2, 0.5f, 1}));
  ets_FloatVec p = vec({0.5f, -1, 0, 11, 0.5f, 1, -1, 6, 2});
  float before = rotated.error(p);
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  ets_Float3DMat rotation(c, -s, 0, s, c, 0, 0, 0, 1);
  // The transform turns the reference positions and the precision blocks together, so the energy
  // of q, the rotated p, matches that of p within a relative 1e-4.
  rotated.transform(rotation);
  ets_FloatVec q = p;
  for (int32 i = 0; i < 3; ++i) {
    ets_Float3DVec r = rotation * ets_Float3DVec(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    q[3 * i] = r.xE;
    q[3 * i + 1] = r.yE;
    q[3 * i + 2] = r.zE;
  }
  EXPECT_NEAR(rotated.error(q), before, 1e-4f * before);
}

TEST_F(VtpTopologyTest, InvariantsAreCheckedAndSubTopologiesRecentre) {
  vtp_Topology topology;
  const std::string init =
      "ert_Error void vtp_Topology::init( const ebs_IntArr& idArrA, const ets_FloatVec& "
      "posVecA, const ets_FloatVec& precVecA ):\n";
  // init requires 3 floats per node, 6 precision entries per pair and unique ids, and each failure
  // has its own message.
  EXPECT_EQ(ebs_errorOf([&] { topology.init(ids({0, 1}), vec({0, 0, 0}), ets_FloatVec()); }),
            init + "3 positions for 2 nodes");
  EXPECT_EQ(ebs_errorOf([&] {
              topology.init(ids({0, 1}), vec({0, 0, 0, 1, 1, 1}), vec({1, 0, 0}));
            }),
            init + "3 precision entries for 2 nodes");
  EXPECT_EQ(ebs_errorOf([&] {
              topology.init(ids({4, 4}), vec({0, 0, 0, 1, 1, 1}), vec({1, 0, 0, 1, 0, 1}));
            }),
            init + "node id 4 occurs more than once");
  vtp_Topology three;
  three.init(ids({10, 20, 30}), vec({0, 0, 0, 6, 0, 0, 0, 3, 3}),
             vec({1, 0, 0, 1, 0, 1, 2, 0, 0, 2, 0, 2, 3, 0, 0, 3, 0, 3}));
  ebs_expectRoundTrip(three);
  std::string text = ebs_textOf(three);
  EXPECT_NE(text.find("\tid arr =   ebs_IntArr size = 3 ( 10, 20, 30 )\n"), std::string::npos)
      << text;
  // 14 is the length of "( 10, 20, 30 )"; a repeated id in a record fails the same check as in
  // init.
  text.replace(text.find("( 10, 20, 30 )"), 14, "( 10, 20, 10 )");
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(topology, text); }),
            "ert_Error esm_InStream& vtp_Topology::read( esm_InStream& inA ):\nnode id 10 occurs "
            "more than once");
  // The sub-model on ids 30 and 10 keeps the source order and the pair
  // (30, 10) = pair (2, 0) of the source.
  vtp_Topology sub;
  // Id 99 is not in the source and is skipped; the others keep the source order 10, 30.
  sub.subTopology(three, ids({30, 10, 99}));
  EXPECT_EQ(sub.idArr(), ids({10, 30}));
  // The positions (0, 0, 0) and (0, 3, 3) are recentred on their mean (0, 1.5, 1.5).
  EXPECT_EQ(sub.posVec(), vec({0, -1.5f, -1.5f, 0, 1.5f, 1.5f}));
  EXPECT_EQ(sub.precVec(), vec({2, 0, 0, 2, 0, 2}));
  // A sub-model of one node is recentred to the origin, and sub serves as its own source here.
  sub.subTopology(sub, ids({30}));
  EXPECT_EQ(sub.posVec(), vec({0, 0, 0}));
  // graph() keeps the node order, the ids and the depth.
  egp_SpatialGraph graph = three.graph();
  ASSERT_EQ(graph.numberOfNodes(), 3);
  EXPECT_EQ(graph.id(2), 30);
  EXPECT_EQ(graph.position(2).zE, 3.0f);
}

}  // namespace
