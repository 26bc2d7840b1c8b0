// The triangle mesh: record, searches and measures, transforms, the warp
// onto a face graph, and the topology edits.
#include "vision/zendrik_legacy/vtp/Mesh.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/TestMeshes.h"

namespace vtp_mesh_test {

using Node = vtp_TestNode;

// Nodes are given as (x, y, z, id) and triangles as corner indices.
vtp_Mesh meshOf(const std::vector<Node>& nodesA, const std::vector<ets_Int3DVec>& trianglesA) {
  return vtp_testMesh(nodesA, trianglesA);
}

// The unit square scaled by 10 in two front-facing triangles sharing the
// diagonal (0, 2); ids 100 .. 103.
vtp_Mesh square() {
  return meshOf({{0, 0, 0, 100}, {10, 0, 0, 101}, {10, 10, 0, 102}, {0, 10, 0, 103}},
                {ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 2, 3)});
}

// Corner lists in triangle order, so EXPECT_EQ compares and prints a mesh's whole topology.
std::vector<std::vector<int32>> trianglesOf(const vtp_Mesh& meshA) {
  std::vector<std::vector<int32>> result;
  for (int32 t = 0; t < meshA.numberOfTriangles(); ++t) {
    const ets_Int3DVec& c = meshA.triagArr()[t];
    result.push_back({c.xE, c.yE, c.zE});
  }
  return result;
}

std::vector<int32> valuesOf(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

void expectNear(const ets_Float3DVec& aA, const ets_Float3DVec& bA, float toleranceA) {
  EXPECT_NEAR(aA.xE, bA.xE, toleranceA);
  EXPECT_NEAR(aA.yE, bA.yE, toleranceA);
  EXPECT_NEAR(aA.zE, bA.zE, toleranceA);
}

// Every surface vector needs a positive z; the negated comparison also fails on NaN, and an empty
// mesh passes.
bool allFrontFacing(const vtp_Mesh& meshA) {
  for (int32 t = 0; t < meshA.numberOfTriangles(); ++t) {
    if (!(meshA.triangle(t).surfaceVec().zE > 0)) return false;
  }
  return true;
}

class VtpMeshTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtp_init(); }
};

TEST_F(VtpMeshTest, RecordsRoundTripAndKeepTheirLayout) {
  vtp_Mesh mesh = square();
  // A pair and a move make the symmetry map and the principal transform non-default, so the round
  // trip covers them too.
  mesh.setSymmetric(1, 3);
  mesh.move(ets_Float3DVec(1, 2, 3));
  ebs_expectRoundTrip(mesh);
  ebs_ObjectPtr created;
  // The same class number heads the binary record below.
  created.adopt(vtp_create(0x42F004));
  EXPECT_EQ(created->pid().name(), std::string("vtp_Mesh"));

  // Text typed from the layout: keys padded to 16 characters in a block.
  vtp_Mesh tiny = meshOf({{1, 2, 3, 7}}, {});
  // One node at (1, 2, 3) with id 7 and no triangles; the fields follow in the order pos, id, sym,
  // triag, principal, with an identity principal matrix.
  const std::string text =
      "vtp_Mesh 1.00\n{\n"
      "\tpos arr =       ets_Float3DVecArr size = 1 ( ( 1, 2, 3 ) )\n\n"
      "\tid arr =        ebs_IntArr size = 1 ( 7 )\n"
      "\tsym map =       ebs_IntArr size = 1 ( -1 )\n"
      "\ttriag arr =     ets_Int3DVecArr size = 0 (  )\n"
      "\tprincipal alt = ets_Float3DAlt mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), "
      "( 0, 0, 1 ) )\n\tvec = ( 0, 0, 0 )\n\n"
      "}\n";
  EXPECT_EQ(ebs_recordOf(tiny, esm_IO_ASCII), text);
  // Binary: the header, version 100 and the five fields in order.
  std::string binary = ebs_binaryHeader(0x42F004, 100);
  binary += ebs_recordOf(mesh.posArr(), esm_IO_BINARY);
  binary += ebs_recordOf(mesh.idArr(), esm_IO_BINARY);
  binary += ebs_recordOf(mesh.symMap(), esm_IO_BINARY);
  binary += ebs_recordOf(mesh.triagArr(), esm_IO_BINARY);
  binary += ebs_recordOf(mesh.principalAlt(), esm_IO_BINARY);
  EXPECT_EQ(ebs_recordOf(mesh, esm_IO_BINARY), binary);

  // One key alone replaces its field; the others keep their values.
  vtp_Mesh target = square();
  ebs_readText(target,
               "vtp_Mesh 1.00 {\n triag arr = ets_Int3DVecArr size = 1 ( ( 0, 2, 3 ) ) }");
  EXPECT_EQ(trianglesOf(target), (std::vector<std::vector<int32>>{{0, 2, 3}}));
  EXPECT_EQ(target.numberOfNodes(), 4);
  EXPECT_EQ(target.idArr()[3], 103);
  // An unknown key is refused, and a version above 1.00 is reported as newer.
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(target, "vtp_Mesh 1.00 { texture = NULL }"); })
                .find("'}' expected"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(target, "vtp_Mesh 1.01 { }"); }).find("newer"),
            std::string::npos);
  // After the failed reads target compares equal to a default mesh.
  EXPECT_TRUE(vtp_Mesh() == target);
}

TEST_F(VtpMeshTest, RecordsThatBreakTheInvariantsAreRefused) {
  vtp_Mesh mesh = meshOf({{0, 0, 0, 5}, {1, 0, 0, 6}, {0, 1, 0, -1}}, {ets_Int3DVec(0, 1, 2)});
  mesh.setSymmetric(0, 1);
  const std::string function = "esm_InStream& vtp_Mesh::read( esm_InStream& inA ):\n";
  // Each entry names a piece of the record text, its broken replacement and the expected error:
  // corners outside 0 .. n-1, id or symmetry arrays of the wrong size, and a partner outside -1 ..
  // n-1.
  ebs_expectEditsRefused(
      mesh, {{"( ( 0, 1, 2 ) )", "( ( 0, 1, 3 ) )", function + "triangle 0 names node 3 outside 0 .. 2"},
             {"( ( 0, 1, 2 ) )", "( ( -1, 1, 2 ) )", "triangle 0 names node -1"},
             {"size = 3 ( 5, 6, -1 )", "size = 2 ( 5, 6 )", "the id array holds 2 entries for 3 nodes"},
             {"size = 3 ( 1, 0, -1 )", "size = 4 ( 1, 0, -1, -1 )",
              "the symmetry map holds 4 entries for 3 nodes"},
             {"size = 3 ( 1, 0, -1 )", "size = 3 ( 7, 0, -1 )",
              "node 0 has the partner 7 outside -1 .. 2"}});
}

TEST_F(VtpMeshTest, SearchesConsiderFrontFacingTriangles) {
  vtp_Mesh mesh = square();
  EXPECT_EQ(mesh.nearestPosIndex(ets_Float2DVec(9, 1)), 1);
  EXPECT_EQ(mesh.insideTriagIndex(ets_Float2DVec(8, 2)), 0);
  EXPECT_EQ(mesh.insideTriagIndex(ets_Float2DVec(2, 8)), 1);
  EXPECT_EQ(mesh.insideTriagIndex(ets_Float2DVec(12, 2)), -1);
  EXPECT_EQ(mesh.nearestTriagIndex(ets_Float2DVec(2, 8)), 1);
  // Equal distances: the first triangle.
  EXPECT_EQ(mesh.nearestTriagIndex(ets_Float2DVec(5, 5)), 0);
  // true finds triangle 0, which runs 2 → 0, and false triangle 1, which runs 0 → 2; no triangle
  // holds (1, 3).
  EXPECT_EQ(mesh.triagIdx(ets_Int2DVec(2, 0), true), 0);
  EXPECT_EQ(mesh.triagIdx(ets_Int2DVec(2, 0), false), 1);
  EXPECT_EQ(mesh.triagIdx(ets_Int2DVec(1, 3), true), -1);
  // The diagonal (0, 2) lies in both triangles and (0, 1) in one; (1, 3) lies in none and still
  // counts as outside.
  EXPECT_FALSE(mesh.outside(ets_Int2DVec(0, 2)));
  EXPECT_TRUE(mesh.outside(ets_Int2DVec(0, 1)));
  EXPECT_TRUE(mesh.outside(ets_Int2DVec(1, 3)));
  // The diagonal (2, 0) of the first triangle; (0, 2) later is not longer.
  EXPECT_EQ(mesh.longestEdge().xE, 2);
  EXPECT_EQ(mesh.longestEdge().yE, 0);

  // Turned away from the viewer: nothing is found.
  vtp_Mesh away = meshOf({{0, 0, 0, -1}, {10, 0, 0, -1}, {10, 10, 0, -1}},
                         {ets_Int3DVec(0, 2, 1)});
  EXPECT_EQ(away.nearestPosIndex(ets_Float2DVec(1, 1)), -1);
  EXPECT_EQ(away.insideTriagIndex(ets_Float2DVec(8, 2)), -1);
  EXPECT_EQ(away.nearestTriagIndex(ets_Float2DVec(8, 2)), -1);
  // With no triangle found addNode returns false and the node count stays 3.
  EXPECT_FALSE(away.addNode(ets_Float2DVec(8, 2)));
  EXPECT_EQ(away.numberOfNodes(), 3);
}

TEST_F(VtpMeshTest, MeasuresOfFullAndEmptyMeshes) {
  vtp_Mesh mesh = square();
  expectNear(mesh.center(), ets_Float3DVec(5, 5, 0), 0);
  // sqrt(50) is the distance from the centre (5, 5, 0) to each corner.
  EXPECT_FLOAT_EQ(mesh.expansion(), std::sqrt(50.0f));
  ets_FloatRect box = mesh.boundingBoxXY();
  EXPECT_EQ(box.vecMinE.xE, 0.0f);
  EXPECT_EQ(box.vecMaxE.yE, 10.0f);
  // Distances go by id: 100 and 102 are opposite corners, sqrt(10² + 10²) apart. The first missing
  // id is the one reported.
  EXPECT_FLOAT_EQ(mesh.distance(100, 102), std::sqrt(200.0f));
  EXPECT_EQ(ebs_errorOf([&] { mesh.distance(100, 7); }),
            "ert_Error float vtp_Mesh::distance( int32 id1A, int32 id2A ) const:\nid2 (7) not in "
            "mesh");
  EXPECT_EQ(ebs_errorOf([&] { mesh.distance(8, 7); }),
            "ert_Error float vtp_Mesh::distance( int32 id1A, int32 id2A ) const:\nid1 (8) not in "
            "mesh");

  vtp_Mesh empty;
  expectNear(empty.center(), ets_Float3DVec(0, 0, 0), 0);
  EXPECT_EQ(empty.expansion(), 0.0f);
  // With no nodes the box keeps its start values: the largest float as minimum, its negation as
  // maximum.
  ets_FloatRect inverted = empty.boundingBoxXY();
  EXPECT_EQ(inverted.vecMinE.xE, 3.4028235e38f);
  EXPECT_EQ(inverted.vecMinE.yE, 3.4028235e38f);
  EXPECT_EQ(inverted.vecMaxE.xE, -3.4028235e38f);
  EXPECT_EQ(inverted.vecMaxE.yE, -3.4028235e38f);
  EXPECT_EQ(empty.longestEdge().xE, 0);
  EXPECT_EQ(empty.longestEdge().yE, 1);
  expectNear(empty.projectiveCenter(), ets_Float3DVec(0, 0, 0), 0);

  // A triangle in z = 0 centred at the origin and one in x = 10 centred at
  // (10, 0, 5): their normal lines meet at (0, 0, 5).
  vtp_Mesh crossing = meshOf({{-3, -3, 0, -1},
                              {3, -3, 0, -1},
                              {0, 6, 0, -1},
                              {10, -3, 2, -1},
                              {10, 3, 2, -1},
                              {10, 0, 11, -1}},
                             {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 4, 5)});
  // The second triangle's corner heights 2, 2 and 11 average to the centroid height 5.
  expectNear(crossing.projectiveCenter(), ets_Float3DVec(0, 0, 5), 1e-4f);
}

TEST_F(VtpMeshTest, GraphsClustersAndMirrorTriangles) {
  vtp_Mesh mesh = meshOf({{0, 0, 0, 100}, {10, 0, 0, -1}, {10, 10, 0, 102}, {0, 10, 0, -1}},
                         {ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 2, 3)});
  mesh.principalAlt(ets_Float3DAlt(ets_Float3DVec(1, 1, 1), ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2)));
  // With false only the two nodes with ids enter, 100 and 102, and no edges; the mesh's principal
  // matrix is carried over.
  egp_SpatialGraph ids = mesh.spatialGraph(false);
  ASSERT_EQ(ids.numberOfNodes(), 2);
  EXPECT_EQ(ids.id(1), 102);
  EXPECT_EQ(ids.position(1).xE, 10.0f);
  EXPECT_EQ(ids.numberOfEdges(), 0);
  EXPECT_EQ(ids.principalMat().a11E, 2.0f);
  egp_SpatialGraph all = mesh.spatialGraph(true);
  EXPECT_EQ(all.numberOfNodes(), 4);
  EXPECT_EQ(all.id(1), -1);
  // The five distinct mesh edges: four sides and the shared diagonal.
  EXPECT_EQ(all.numberOfEdges(), 5);
  ege_Cluster3D cluster;
  mesh.getCluster(cluster);
  ASSERT_EQ(cluster.size(), 4);
  EXPECT_EQ(cluster[2].yE, 10.0f);

  ets_Int3DVec opposite(9, 9, 9);
  // Without partners there is no opposite triangle, and the output keeps its old value.
  EXPECT_FALSE(mesh.getOppositeTriag(0, opposite));
  EXPECT_EQ(opposite.xE, 9);
  mesh.setSymmetric(0, 1);
  mesh.setSymmetric(2, 3);
  // Each corner of (0, 1, 2) maps to its partner, giving (1, 0, 3); the mesh has only two
  // triangles, so index 2 is out of range.
  EXPECT_TRUE(mesh.getOppositeTriag(0, opposite));
  EXPECT_EQ(opposite.xE, 1);
  EXPECT_EQ(opposite.yE, 0);
  EXPECT_EQ(opposite.zE, 3);
  EXPECT_THROW(mesh.getOppositeTriag(2, opposite), ert_RangeError);
}

TEST_F(VtpMeshTest, TransformsComposeThePrincipalTransform) {
  vtp_Mesh mesh = square();
  mesh.move(ets_Float3DVec(1, 2, 3));
  // Nodes and principal translation move by the same vector: (10, 10, 0) → (11, 12, 3).
  expectNear(mesh.posArr()[2], ets_Float3DVec(11, 12, 3), 0);
  expectNear(mesh.principalAlt().vecE, ets_Float3DVec(1, 2, 3), 0);
  // A plain point map moves the nodes only.
  const ets_Float3DMat doubling(2, 0, 0, 0, 2, 0, 0, 0, 2);
  mesh.transform(static_cast<const ets_VectorMap3D&>(doubling), nullptr);
  expectNear(mesh.posArr()[2], ets_Float3DVec(22, 24, 6), 0);
  expectNear(mesh.principalAlt().vecE, ets_Float3DVec(1, 2, 3), 0);
  EXPECT_EQ(mesh.principalAlt().matE.a11E, 1.0f);
  const ets_Float3DVec centre(2, 2, 2);
  // With a centre the map acts about it: 2 · (22 - 2) + 2 = 42, and likewise 46 and 10.
  mesh.transform(static_cast<const ets_VectorMap3D&>(doubling), &centre);
  expectNear(mesh.posArr()[2], ets_Float3DVec(42, 46, 10), 0);
  // Affine transforms compose: M = a.M M, t = a.M t + a.t.
  mesh.scale(0.5f, &centre);
  expectNear(mesh.posArr()[2], ets_Float3DVec(22, 24, 6), 0);
  EXPECT_EQ(mesh.principalAlt().matE.a22E, 0.5f);
  expectNear(mesh.principalAlt().vecE, ets_Float3DVec(1.5f, 2, 2.5f), 0);
  // Rotated by 90 degrees about z, then back about the centre.
  vtp_Mesh turned = square();
  turned.transform(ets_Float3DMat(0, -1, 0, 1, 0, 0, 0, 0, 1), nullptr);
  // The matrix takes node 1 at (10, 0, 0) to (0, 10, 0).
  expectNear(turned.posArr()[1], ets_Float3DVec(0, 10, 0), 0);
  turned.principalReset();
  expectNear(turned.posArr()[1], ets_Float3DVec(0, 0, 0), 1e-5f);
  EXPECT_NEAR(turned.principalAlt().matE.a11E, 1.0f, 1e-6f);
  EXPECT_NEAR(turned.principalAlt().matE.a12E, 0.0f, 1e-6f);
}

TEST_F(VtpMeshTest, WarpToMovesEveryNodeByTheSharedIds) {
  // Nodes 100, 101, 102 and 105 shared with the graph (moved by
  // (5, -3, 0)); node 3 has no id and node 4 an id the graph lacks.
  vtp_Mesh mesh = meshOf({{0, 0, 0, 100},
                          {10, 0, 0, 101},
                          {10, 10, 0, 102},
                          {0, 10, 0, -1},
                          {5, 5, 1, 104},
                          {0, 0, 8, 105}},
                         {ets_Int3DVec(0, 1, 2)});
  egp_SpatialGraph graph = egp_testGraph({{102, 15, 7, 0},
                                          {100, 5, -3, 0},
                                          {101, 15, -3, 0},
                                          {-1, 100, 100, 0},
                                          {7, 50, 50, 0},
                                          {105, 5, -3, 8}});
  graph.principalMat(ets_Float3DMat(1, 0, 0, 0, 0, -1, 0, 1, 0));
  // Ids 100, 101, 102 and 105 give the four sources. All of them move by (5, -3, 0), so nodes 3
  // and 4 shift alike: (0, 10, 0) → (5, 7, 0) and (5, 5, 1) → (10, 2, 1).
  ege_RBFMap3D map = mesh.warpTo(graph);
  EXPECT_EQ(map.srcE.size(), 4);
  EXPECT_EQ(map.typeE, ege_RBF_LINEAR);
  EXPECT_EQ(map.altTypeE, ets_RIGID);
  expectNear(mesh.posArr()[0], ets_Float3DVec(5, -3, 0), 1e-3f);
  expectNear(mesh.posArr()[3], ets_Float3DVec(5, 7, 0), 1e-3f);
  expectNear(mesh.posArr()[4], ets_Float3DVec(10, 2, 1), 1e-3f);
  EXPECT_EQ(mesh.principalAlt().matE.a23E, -1.0f);
  // The expected translation is the mean of all six graph positions, shared or not: x sums to 190,
  // y to 148 and z to 8.
  expectNear(mesh.principalAlt().vecE, ets_Float3DVec(190.0f / 6, 148.0f / 6, 8.0f / 6), 1e-4f);

  vtp_Mesh stranger = meshOf({{0, 0, 0, 1}, {1, 0, 0, 2}}, {});
  EXPECT_EQ(ebs_errorOf([&] { stranger.warpTo(graph); }),
            "ert_Error ege_RBFMap3D vtp_Mesh::warpTo( const egp_SpatialGraph& graphA ):\nthe mesh "
            "shares no node id with the graph");
  // The failed warp leaves positions and principal transform as they were.
  EXPECT_EQ(stranger.posArr()[1].xE, 1.0f);
  EXPECT_EQ(stranger.principalAlt().vecE.xE, 0.0f);
}

TEST_F(VtpMeshTest, CommonSurfaceComparesTheOrientationOfASharedEdge) {
  // Edge 0 → 1 against 1 → 0, and 1 → 2 against 2 → 1: opposite directions, so true.
  EXPECT_TRUE(vtp_Mesh::commonSurface(ets_Int3DVec(0, 1, 2), ets_Int3DVec(1, 0, 3)));
  EXPECT_TRUE(vtp_Mesh::commonSurface(ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 2, 1)));
  // (0, 1, 3) runs 0 → 1 and (3, 1, 2) runs 1 → 2, the same ways as (0, 1, 2), so false.
  EXPECT_FALSE(vtp_Mesh::commonSurface(ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 1, 3)));
  EXPECT_FALSE(vtp_Mesh::commonSurface(ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 1, 2)));
  const std::string signature =
      "ert_Error bool vtp_Mesh::commonSurface( const ets_Int3DVec& t1A, const ets_Int3DVec& t2A "
      "):\n";
  EXPECT_EQ(ebs_errorOf([] {
              vtp_Mesh::commonSurface(ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 4, 5));
            }),
            signature + "triangles (0,1,2) and (3,4,5) have no common edge");
  // One shared node is no shared edge.
  EXPECT_EQ(ebs_errorOf([] {
              vtp_Mesh::commonSurface(ets_Int3DVec(0, 1, 2), ets_Int3DVec(4, 0, 5));
            }),
            signature + "triangles (0,1,2) and (4,0,5) have no common edge");
}

TEST_F(VtpMeshTest, AddNodeSplitsATriangleOrAnEdge) {
  // At the centroid of the first triangle: three triangles around node 4.
  vtp_Mesh mesh = square();
  // The point is the centroid of (0, 1, 2), so d0 = 0 and splitTriag runs: triangle 0 becomes (4,
  // 1, 2), and (0, 4, 2) and (0, 1, 4) are appended after (0, 2, 3).
  ASSERT_TRUE(mesh.addNode(ets_Float2DVec(20.0f / 3.0f, 10.0f / 3.0f)));
  EXPECT_EQ(mesh.numberOfNodes(), 5);
  expectNear(mesh.posArr()[4], ets_Float3DVec(20.0f / 3.0f, 10.0f / 3.0f, 0), 1e-5f);
  EXPECT_EQ(trianglesOf(mesh),
            (std::vector<std::vector<int32>>{{4, 1, 2}, {0, 2, 3}, {0, 4, 2}, {0, 1, 4}}));
  // Inserted nodes have no id and no partner.
  EXPECT_EQ(mesh.idArr()[4], -1);
  EXPECT_EQ(mesh.symMap()[4], -1);
  EXPECT_TRUE(allFrontFacing(mesh));

  // At the midpoint of the shared diagonal (edge (c, a) of the first
  // triangle): both neighbours split.
  vtp_Mesh split = square();
  ASSERT_TRUE(split.addNode(ets_Float2DVec(5, 5)));
  expectNear(split.posArr()[4], ets_Float3DVec(5, 5, 0), 0);
  // Both triangles hold edge (2, 0). Each keeps its index with 2 → 4 and gets an appended copy
  // with 0 → 4.
  EXPECT_EQ(trianglesOf(split),
            (std::vector<std::vector<int32>>{{0, 1, 4}, {0, 4, 3}, {4, 1, 2}, {4, 2, 3}}));
  EXPECT_TRUE(allFrontFacing(split));
}

TEST_F(VtpMeshTest, AddTriangleBridgesOrGrowsAtBoundaryEdges) {
  vtp_Mesh mesh = square();
  // Both points in one triangle, or in two sharing an edge: nothing.
  EXPECT_FALSE(mesh.addTriangle(ets_Float2DVec(8, 2), ets_Float2DVec(9, 1), 7));
  EXPECT_FALSE(mesh.addTriangle(ets_Float2DVec(8, 2), ets_Float2DVec(2, 8), 7));
  EXPECT_FALSE(mesh.addTriangle(ets_Float2DVec(20, 2), ets_Float2DVec(2, 8), 7));
  EXPECT_EQ(mesh.numberOfTriangles(), 2);

  // Two triangles meeting at node 0 get the triangle over the gap between
  // their boundary edges (0, 2) and (0, 4).
  vtp_Mesh fan = meshOf({{0, 0, 0, -1}, {10, -5, 0, -1}, {10, 5, 0, -1}, {-5, 10, 0, -1},
                         {5, 10, 0, -1}},
                        {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 0, 4)});
  // p1 is the centroid of (0, 1, 2) and p2 that of (3, 0, 4); the bridge adds no node, and id 7
  // goes unused.
  ASSERT_TRUE(fan.addTriangle(ets_Float2DVec(20.0f / 3, 0), ets_Float2DVec(0, 20.0f / 3), 7));
  EXPECT_EQ(fan.numberOfNodes(), 5);
  EXPECT_EQ(trianglesOf(fan).back(), (std::vector<int32>{0, 2, 4}));
  EXPECT_TRUE(allFrontFacing(fan));

  // Growing over the boundary edge (0, 1) that the line down from (7, 3)
  // crosses: the new node lies on the plane z = x.
  vtp_Mesh slope = meshOf({{0, 0, 0, -1}, {10, 0, 10, -1}, {10, 10, 10, -1}},
                          {ets_Int3DVec(0, 1, 2)});
  // The line x = 7 crosses edge (0, 1) first, so grown[0] = (1, 0, 3) is appended and node 3 lands
  // at (7, -5) on the plane z = x.
  ASSERT_TRUE(slope.addTriangle(ets_Float2DVec(7, 3), ets_Float2DVec(7, -5), 9));
  EXPECT_EQ(trianglesOf(slope).back(), (std::vector<int32>{1, 0, 3}));
  expectNear(slope.posArr()[3], ets_Float3DVec(7, -5, 7), 1e-5f);
  EXPECT_EQ(slope.idArr()[3], 9);
  EXPECT_EQ(slope.symMap()[3], -1);
  EXPECT_TRUE(allFrontFacing(slope));

  // A line that crosses only the two inner edges of a split triangle.
  vtp_Mesh inner = meshOf({{0, 0, 0, -1}, {30, 0, 0, -1}, {30, 30, 0, -1}}, {ets_Int3DVec(0, 1, 2)});
  // The split leaves (3, 1, 2), (0, 3, 2) and (0, 1, 3) around node 3 at (20, 10).
  inner.splitTriag(0, ets_Float3DVec(20, 10, 0), -1);
  const std::string before = ebs_recordOf(inner, esm_IO_ASCII);
  EXPECT_FALSE(inner.addTriangle(ets_Float2DVec(22, 10), ets_Float2DVec(22, 40), 9));
  EXPECT_EQ(ebs_recordOf(inner, esm_IO_ASCII), before);
}

TEST_F(VtpMeshTest, RemoveNodeRenumbersAndReleasesPartners) {
  vtp_Mesh mesh = square();
  // The symmetry map now reads {2, 3, 0, 1}.
  mesh.setSymmetric(1, 3);
  mesh.setSymmetric(0, 2);
  // Node 1 goes: triangle (0, 1, 2) with it; node 3 takes index 1.
  ASSERT_TRUE(mesh.removeNode(1));
  EXPECT_EQ(mesh.numberOfNodes(), 3);
  // (0, 1, 2) is overwritten by (0, 2, 3), whose corner 3 is renamed 1. Node 3's entry was cleared
  // for pointing at node 1, and that entry moves to index 1.
  EXPECT_EQ(trianglesOf(mesh), (std::vector<std::vector<int32>>{{0, 2, 1}}));
  EXPECT_EQ(valuesOf(mesh.idArr()), (std::vector<int32>{100, 103, 102}));
  EXPECT_EQ(valuesOf(mesh.symMap()), (std::vector<int32>{2, -1, 0}));
  expectNear(mesh.posArr()[1], ets_Float3DVec(0, 10, 0), 0);
  // The last node: only its triangles go, and its partner is released.
  ASSERT_TRUE(mesh.removeNode(2));
  EXPECT_EQ(mesh.numberOfTriangles(), 0);
  EXPECT_EQ(valuesOf(mesh.symMap()), (std::vector<int32>{-1, -1}));
  EXPECT_FALSE(mesh.removeNode(2));
  EXPECT_FALSE(mesh.removeNode(-1));
  EXPECT_EQ(mesh.numberOfNodes(), 2);
  ebs_expectRoundTrip(mesh, false);
}

TEST_F(VtpMeshTest, SetSymmetricPairsAndReleases) {
  vtp_Mesh mesh = meshOf({{0, 0, 0, -1}, {1, 0, 0, -1}, {2, 0, 0, -1}, {3, 0, 0, -1},
                          {4, 0, 0, -1}, {5, 0, 0, -1}},
                         {});
  mesh.setSymmetric(2, 5);
  EXPECT_EQ(valuesOf(mesh.symMap()), (std::vector<int32>{-1, -1, 5, -1, -1, 2}));
  // Entry 2 is cleared, and release clears entry 5, which pointed at 2.
  mesh.setSymmetric(2, -1);
  EXPECT_EQ(valuesOf(mesh.symMap()), (std::vector<int32>{-1, -1, -1, -1, -1, -1}));
  mesh.setSymmetric(1, 4);
  mesh.setSymmetric(-1, 4);
  EXPECT_EQ(valuesOf(mesh.symMap()), (std::vector<int32>{-1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(ebs_errorOf([&] { mesh.setSymmetric(2, 6); }),
            "ert_RangeError void vtp_Mesh::setSymmetric( int32 iA, int32 jA ):\npartners 2 and 6 "
            "are outside -1 .. 5");
  // The range check precedes every write, so the failed calls leave the map unchanged.
  EXPECT_THROW(mesh.setSymmetric(-2, 1), ert_RangeError);
  EXPECT_EQ(valuesOf(mesh.symMap()), (std::vector<int32>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(VtpMeshTest, SortedEdgeArrays) {
  ets_Int2DVecArr edges;
  edges.size(6, false);
  const int32 values[6][2] = {{9, 9}, {3, 1}, {1, 5}, {3, 1}, {1, 2}, {0, 0}};
  for (int32 i = 0; i < 6; ++i) edges[i] = ets_Int2DVec(values[i][0], values[i][1]);
  // Only indices 1 .. 4 are sorted; with the half-open end at 5, {9, 9} and {0, 0} stay where they
  // are.
  vtp_Mesh::quickSort(edges, 1, 5);
  std::vector<std::vector<int32>> sorted;
  for (int32 i = 0; i < 6; ++i) sorted.push_back({edges[i].xE, edges[i].yE});
  EXPECT_EQ(sorted, (std::vector<std::vector<int32>>{{9, 9}, {1, 2}, {1, 5}, {3, 1}, {3, 1},
                                                     {0, 0}}));
  EXPECT_THROW(vtp_Mesh::quickSort(edges, 2, 7), ert_RangeError);
  ets_Int2DVecArr part;
  part.subArr(edges, ebs_IntArr().create(1, 4));
  // part starts at {1, 2}; for the duplicated (3, 1) the last index of its run is returned.
  EXPECT_EQ(vtp_Mesh::getIndex(part, ets_Int2DVec(3, 1)), 3);
  EXPECT_EQ(vtp_Mesh::getIndex(part, ets_Int2DVec(1, 2)), 0);
  const std::string signature =
      "ert_Error int32 vtp_Mesh::getIndex( const ets_Int2DVecArr& edgeArrA, const ets_Int2DVec& "
      "edgeA ):\n";
  EXPECT_EQ(ebs_errorOf([&] { vtp_Mesh::getIndex(part, ets_Int2DVec(2, 2)); }),
            signature + "edge (2, 2) not found.");
  EXPECT_EQ(ebs_errorOf([] { vtp_Mesh::getIndex(ets_Int2DVecArr(), ets_Int2DVec(2, 2)); }),
            signature + "edge array is empty.");
  ets_Int3DVec t(4, 7, 4);
  // Both 4s change, not only the first.
  vtp_Mesh::replace(t, 4, 1);
  EXPECT_EQ(t.xE, 1);
  EXPECT_EQ(t.yE, 7);
  EXPECT_EQ(t.zE, 1);
}

}  // namespace vtp_mesh_test
