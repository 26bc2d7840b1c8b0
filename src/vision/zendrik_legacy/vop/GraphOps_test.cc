// The operator module's graph operators: node insertion by weighted sums and
// the eigen-shape fit, with their refusals and records.
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/GraphOp.h"

namespace vop_graph_ops_test {

using ets_test::vec;

class GraphOpsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    egp_init();
    vop_init();
  }
};

// ASSERT_GE returns only from this helper, so the calling test goes on. The default tolerance of 0
// demands exact equality.
void expectPosition(const egp_SpatialGraph& graphA, int32 idA, float xA, float yA, float zA,
                    float toleranceA = 0.0f) {
  int32 index = graphA.index(idA);
  ASSERT_GE(index, 0) << idA;
  EXPECT_NEAR(graphA.position(index).xE, xA, toleranceA) << idA;
  EXPECT_NEAR(graphA.position(index).yE, yA, toleranceA) << idA;
  EXPECT_NEAR(graphA.position(index).zE, zA, toleranceA) << idA;
}

// "node param" entry idA -> {source: weight, ...}.
void insert(vop_InsertNodesGraphOp& opA, int64 idA,
            std::initializer_list<std::pair<int64, double>> weightsA) {
  ebs_ObjectISet weights;
  // Each pair becomes an ebs_DoubleObj keyed by its source id.
  for (const auto& w : weightsA) weights.set(w.first, ebs_DoubleObj(w.second));
  opA.nodeParam().set(idA, weights);
}

TEST_F(GraphOpsTest, InsertNodesPlacesWeightedSums) {
  vop_InsertNodesGraphOp midpoint;
  insert(midpoint, 100, {{1, 0.5}, {2, 0.5}});
  // Each node is given as {id, x, y, z}.
  egp_SpatialGraph graph = egp_testGraph({{1, 0, 0, 0}, {2, 2, 4, 6}});
  midpoint.modify(graph);
  EXPECT_EQ(graph.numberOfNodes(), 3);
  expectPosition(graph, 100, 1, 2, 3);
  // Node 100 already exists, so the count stays 3.
  midpoint.modify(graph);  // overwrites node 100 in place
  EXPECT_EQ(graph.numberOfNodes(), 3);
  expectPosition(graph, 100, 1, 2, 3);

  // A node set by an earlier entry serves as a source of a later one.
  vop_InsertNodesGraphOp chained;
  insert(chained, 100, {{1, 1}});
  insert(chained, 101, {{100, 2}});
  egp_SpatialGraph second = egp_testGraph({{1, 1.5f, -2, 4}});
  egp_SpatialGraph out;
  chained.map(second, out);
  // Node 100 = 1 * (1.5, -2, 4), and node 101 is twice that: (3, -4, 8).
  expectPosition(out, 101, 3, -4, 8);
  EXPECT_EQ(second.numberOfNodes(), 1);  // map leaves its input alone

  // A weight given as text.
  vop_InsertNodesGraphOp text;
  ebs_ObjectISet weights;
  weights.set(1, ebs_StringObj(ebs_String("0.25")));
  text.nodeParam().set(7, weights);
  text.modify(second);
  // 0.25 * (1.5, -2, 4) gives (0.375, -0.5, 1).
  expectPosition(second, 7, 0.375f, -0.5f, 1);
}

TEST_F(GraphOpsTest, InsertNodesRefusesMissingSourcesAndForeignValues) {
  vop_InsertNodesGraphOp missing;
  insert(missing, 100, {{1, 0.5}, {3, 0.5}});
  egp_SpatialGraph graph = egp_testGraph({{1, 0, 0, 0}, {2, 2, 4, 6}});
  EXPECT_EQ(ebs_errorOf([&] { missing.modify(graph); }),
            "ert_Error void vop_InsertNodesGraphOp::modify( egp_SpatialGraph& graphA ) const:\n"
            "source node 3 of node 100 is not in the graph");
  vop_InsertNodesGraphOp foreign;
  foreign.nodeParam().set(100, ebs_IntObj(3));
  // An ebs_IntObj value is not an ebs_ObjectISet, so fetching it fails with a cast error.
  EXPECT_NE(ebs_errorOf([&] { foreign.modify(graph); }).find("cannot cast"), std::string::npos);
}

TEST_F(GraphOpsTest, InsertNodesRecords) {
  vop_InsertNodesGraphOp op;
  insert(op, 100, {{1, 0.5}, {2, 0.5}});
  op.nodeParam().mergeBlocks();  // as every read leaves it
  ebs_expectRoundTrip(op);
  std::string text = ebs_recordOf(op, esm_IO_ASCII);
  // Version 100 is written as "1.00", followed by the block holding the set's own record.
  const std::string start = "vop_InsertNodesGraphOp 1.00\n{\n\tnode param = ebs_ObjectISet 1.00\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // The binary layout is the class header followed by the set's record, which is what read's
  // binary branch expects.
  EXPECT_EQ(ebs_recordOf(op, esm_IO_BINARY),
            ebs_binaryHeader(0x42C016) + ebs_recordOf(op.nodeParam(), esm_IO_BINARY));
  vop_InsertNodesGraphOp empty;
  // An empty block gives an empty set, so modify adds nothing.
  ebs_readText(empty, "vop_InsertNodesGraphOp 1.00 { }");
  egp_SpatialGraph graph = egp_testGraph({{1, 0, 0, 0}});
  empty.modify(graph);
  EXPECT_EQ(graph.numberOfNodes(), 1);
  // Any token other than a field inside the block is refused.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(empty, "vop_InsertNodesGraphOp 1.00 { x }");
            }).find("'}' expected") != std::string::npos,
            true);
}

// A four-node reference square with an identity eigen model of its 8 values.
vop_EigenShapeMap squareModel(int32 subDimA, const ets_FloatMat& eigenA) {
  // A square with side 10 in the z = 0 plane.
  egp_SpatialGraph ref =
      egp_testGraph({{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 10, 10, 0}, {3, 0, 10, 0}});
  // avg is exactly the reference positions, interleaved.
  return vop_EigenShapeMap(ref, vec({0, 0, 10, 0, 10, 10, 0, 10}), eigenA, subDimA);
}

ets_FloatMat identity8() {
  ets_FloatMat eigen;
  eigen.identity(8);
  return eigen;
}

TEST_F(GraphOpsTest, EigenShapeMapFitsTheModel) {
  // The reference itself through an identity model: its own positions, z = 0.
  egp_SpatialGraph ref =
      egp_testGraph({{0, 0, 0, 5}, {1, 10, 0, 5}, {2, 10, 10, 5}, {3, 0, 10, 5}});
  egp_SpatialGraph out;
  // The input's z = 5 is not kept; the output has the reference's four nodes.
  squareModel(-1, identity8()).map(ref, out);
  EXPECT_EQ(out.numberOfNodes(), 4);
  expectPosition(out, 0, 0, 0, 0, 1e-3f);
  expectPosition(out, 2, 10, 10, 0, 1e-3f);
  // A shifted, rotated input keeps its pose; the model's shape comes back.
  egp_SpatialGraph moved =
      egp_testGraph({{0, 5, 5, 0}, {1, 5, 15, 0}, {2, -5, 15, 0}, {3, -5, 5, 0}});
  // moved is the square turned by 90 degrees and shifted by (5, 5): node 1 (10, 0) goes to (5,
  // 15). With all coefficients kept, the inverse alignment restores that pose.
  squareModel(-1, identity8()).map(moved, out);
  expectPosition(out, 1, 5, 15, 0, 1e-3f);
  expectPosition(out, 3, -5, 5, 0, 1e-3f);
  // Without eigen shapes (or with sub dim 1 on a model whose first shape
  // moves node 0 only) the mean shape comes back: a partial input is
  // completed.
  egp_SpatialGraph partial = egp_testGraph({{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 10, 10, 0}});
  // The input lacks node 3, and the empty eigen matrix returns avg, which supplies node 3 at (0,
  // 10).
  squareModel(-1, ets_FloatMat()).map(partial, out);
  EXPECT_EQ(out.numberOfNodes(), 4);
  expectPosition(out, 3, 0, 10, 0, 1e-3f);
}

TEST_F(GraphOpsTest, EigenShapeMapRefusesModelsWhoseSizesDisagree) {
  egp_SpatialGraph ref = egp_testGraph({{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 10, 10, 0}});
  egp_SpatialGraph out;
  const std::string function =
      "ert_Error void vop_EigenShapeMap::map( const egp_SpatialGraph& inGraphA, egp_SpatialGraph& "
      "outGraphA ) const:\n";
  EXPECT_EQ(ebs_errorOf([&] {
              // Three reference nodes need 6 values, but avg has 2.
              vop_EigenShapeMap(ref, vec({0, 0}), ets_FloatMat(), -1).map(ref, out);
            }),
            function + "'avg' has 2 values, the reference graph 3 nodes");
  ets_FloatMat shortRow = identity8();
  // squareModel's reference has 4 nodes, which is why the message names 4 even though ref has 3.
  shortRow[2] = vec({1});
  EXPECT_EQ(ebs_errorOf([&] { squareModel(-1, shortRow).map(ref, out); }),
            function + "row 2 of 'eigen mat' has 1 values, the reference graph 4 nodes");
  // The default map's reference is empty, so the node check fails first.
  EXPECT_EQ(ebs_errorOf([&] { vop_EigenShapeMap().map(ref, out); }),
            function + "the reference graph has no nodes");
}

TEST_F(GraphOpsTest, EigenShapeMapRecords) {
  vop_EigenShapeMap map = squareModel(2, identity8());
  ebs_expectRoundTrip(map);
  std::string text = ebs_recordOf(map, esm_IO_ASCII);
  // 34 characters is the header line (23) followed by "ref graph =" (11).
  EXPECT_EQ(text.substr(0, 34), "vop_EigenShapeMap 1.00\nref graph =");
  EXPECT_NE(text.find("\nsub dim =   2\n"), std::string::npos);
}

}  // namespace vop_graph_ops_test
