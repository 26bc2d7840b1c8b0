// Spatial graph warps, depth import, grid and outline construction, drawing.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"

namespace graph_shape_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const ebs_BitField kEvery(0xFFFFFFFFu);

class GraphShapeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egp_init(); }
};

// Each coordinate is checked separately, and the node index is streamed into any failure message.
void expectPosition(const egp_SpatialGraph& graphA, int32 indexA, float xA, float yA, float zA,
                    float toleranceA = 1e-4f) {
  EXPECT_NEAR(graphA.position(indexA).xE, xA, toleranceA) << indexA;
  EXPECT_NEAR(graphA.position(indexA).yE, yA, toleranceA) << indexA;
  EXPECT_NEAR(graphA.position(indexA).zE, zA, toleranceA) << indexA;
}

// Lists edges as "first,second" in edge order, so whole lists can be compared.
std::vector<std::string> edgesOf(const egp_SpatialGraph& graphA) {
  std::vector<std::string> edges;
  for (int32 j = 0; j < graphA.numberOfEdges(); ++j) {
    edges.push_back(std::to_string(graphA.edge(j)->firstE) + "," +
                    std::to_string(graphA.edge(j)->secondE));
  }
  return edges;
}

TEST_F(GraphShapeTest, WarpsFollowTheReferenceDeformation) {
  const egp_SpatialGraph ref =
      egp_testGraph({{1, 0, 0, 0}, {2, 10, 0, 0}, {3, 0, 10, 0}, {4, 10, 10, 0}});
  const egp_SpatialGraph g = egp_testGraph({{5, 3, 4, 7}, {6, 20, -5, 9}, {7, 10, 0, 1}});
  egp_SpatialGraph out;

  // Identical reference and warped graphs map each node onto its own x and y, and the XY form sets
  // z to 0.
  out.warpSimilarXY(g, ref, ref, kEvery);
  for (int32 i = 0; i < 3; ++i) {
    expectPosition(out, i, g.position(i).xE, g.position(i).yE, 0);
  }

  // An affine map (x, y) -> (2x + y + 1, -x + 3y - 2) is fitted exactly.
  egp_SpatialGraph warped = ref;
  for (int32 i = 0; i < 4; ++i) {
    const ets_Float3DVec p = ref.position(i);
    warped.position(i, ets_Float3DVec(2 * p.xE + p.yE + 1, -p.xE + 3 * p.yE - 2, 5));
  }
  out.warpSimilarXY(g, ref, warped, kEvery);
  // For node (3, 4), x is 6 + 4 + 1 = 11 and y is -3 + 12 - 2 = 7.
  expectPosition(out, 0, 2 * 3 + 4 + 1, -3 + 12 - 2, 0);
  expectPosition(out, 1, 40 - 5 + 1, -20 - 15 - 2, 0);
  expectPosition(out, 2, 21, -12, 0);  // on reference node 1

  // Two nodes: a similarity, here a quarter turn scaled by 2 about (0, 0).
  egp_SpatialGraph pair = ref;
  pair.groupBF(0, ebs_BitField(4));
  pair.groupBF(1, ebs_BitField(4));
  egp_SpatialGraph turned = pair;
  turned.position(1, ets_Float3DVec(0, 20, 0));
  // Mask 4 selects only the two nodes put in group 4, at (0, 0) and (10, 0). Moving (10, 0) to (0,
  // 20) fixes a quarter turn with scale 2, so (3, 4) turns to (-4, 3) and then doubles.
  out.warpSimilarXY(g, pair, turned, ebs_BitField(4));
  expectPosition(out, 0, -8 * 1.0f, 6, 0, 1e-3f);  // (3, 4) -> (-8, 6)
  EXPECT_EQ(out.numberOfNodes(), 3);

  // One node: a translation that keeps z; none: a copy.
  egp_SpatialGraph one = ref;
  one.groupBF(0, ebs_BitField(1));
  egp_SpatialGraph moved = one;
  moved.position(0, ets_Float3DVec(2, -1, 4));
  // Node (0, 0) moves to (2, -1), so (3, 4, 7) becomes (5, 3, 7); the warped node's z of 4 is not
  // used.
  out.warpSimilarXY(g, one, moved, ebs_BitField(1));
  expectPosition(out, 0, 5, 3, 7);
  // Mask 4 selects no node of this reference, so the output equals g.
  out.warpSimilarXY(g, one, moved, ebs_BitField(4));
  EXPECT_TRUE(out == g);

  // The 3D form keeps the computed z.
  const egp_SpatialGraph ref3 =
      egp_testGraph({{1, 0, 0, 0}, {2, 10, 0, 0}, {3, 0, 10, 0}, {4, 0, 0, 10}, {5, 10, 10, 10}});
  egp_SpatialGraph warped3 = ref3;
  for (int32 i = 0; i < 5; ++i) {
    const ets_Float3DVec p = ref3.position(i);
    warped3.position(i, ets_Float3DVec(p.xE + 1, p.yE - 2, 2 * p.zE + 3));
  }
  // The warp is (x, y, z) to (x + 1, y - 2, 2z + 3), so (3, 4, 7) gives (4, 2, 17) and (20, -5, 9)
  // gives (21, -7, 21).
  out.warpSimilar(g, ref3, warped3, kEvery);
  expectPosition(out, 0, 4, 2, 17, 1e-3f);
  expectPosition(out, 1, 21, -7, 21, 1e-3f);

  // g has three nodes against the reference's four, which counts as a different topology.
  EXPECT_EQ(ebs_errorOf([&] { out.warpSimilarXY(g, ref, g, kEvery); }),
            "ert_Error egp_SpatialGraph::warpSimilarXY(): refGraph and warpedRefGraph have "
            "different topologies");
  EXPECT_THAT(ebs_errorOf([&] { out.warpSimilar(g, ref3, ref, kEvery); }),
              HasSubstr("different topologies"));
  const egp_SpatialGraph empty;
  EXPECT_THAT(ebs_errorOf([&] { out.warpSimilarXY(g, empty, empty, kEvery); }),
              HasSubstr("the reference graph has no nodes"));
  // Here the empty graph is the first argument, the graph to be warped.
  EXPECT_THAT(ebs_errorOf([&] { out.warpSimilar(empty, ref3, ref3, kEvery); }),
              HasSubstr("the warped graph has no nodes"));
  // None of the failing calls changed out, which still holds the 3D result.
  expectPosition(out, 1, 21, -7, 21, 1e-3f);
}

TEST_F(GraphShapeTest, DegenerateReferencesOnlyWarn) {
  const egp_SpatialGraph ref = egp_testGraph({{1, 5, 5, 0}, {2, 5, 5, 0}});
  egp_SpatialGraph warped = ref;
  warped.position(0, ets_Float3DVec(6, 5, 0));
  warped.position(1, ets_Float3DVec(8, 5, 0));
  const egp_SpatialGraph g = egp_testGraph({{1, 5, 5, 3}, {2, 0, 5, 3}});
  egp_SpatialGraph out;
  ebs_WarningLog warnings;
  // Both reference nodes coincide, so only a warning is issued, and the result is the fallback
  // traced below.
  out.warpSimilarXY(g, ref, warped, kEvery);
  ASSERT_EQ(warnings.lines().size(), 1u);
  EXPECT_THAT(warnings.lines()[0], HasSubstr("degenerate"));
  // Identity about the means (5, 5) -> (7, 5), plus the residuals' mean
  // (the residuals -1 and +1 in x have equal weights everywhere).
  expectPosition(out, 0, 7, 5, 0);
  expectPosition(out, 1, 2, 5, 0);
}

TEST_F(GraphShapeTest, DepthComesFromRingsOfNonZeroPixels) {
  eim_ByteImage bytes(5, 5, true);
  bytes.init(0);
  bytes.pixels()[2 * 5 + 2] = 7;
  bytes.pixels()[4 * 5 + 4] = 8;
  egp_SpatialGraph graph = egp_testGraph({{1, 2.6f, 2.2f, 9}, {2, 0.5f, 0.5f, 9}, {3, 100, 2, 9}});
  // With scale 0.5 and at least one non-zero pixel required, node 0 reaches the pixel 7 and gets
  // 3.5; rings grow until enough non-zero pixels have been seen.
  graph.zPositionsFromZMap(bytes, 0.5f, 1);
  expectPosition(graph, 0, 2.6f, 2.2f, 3.5f);
  expectPosition(graph, 1, 0.5f, 0.5f, 3.5f);  // ring 2 reaches (2, 2)
  expectPosition(graph, 2, 100, 2, 0);         // outside the image
  // Asking for two pixels makes node 1 go out to ring 4 and average 7 and 8, times scale 1.
  graph.zPositionsFromZMap(bytes, 1, 2);
  EXPECT_EQ(graph.position(1).zE, 7.5f);  // rings 2 and 4

  eim_FloatImage depths(3, 3, true);
  depths.init(0);
  depths.pixels()[4] = 1;
  depths.pixels()[0] = 2;
  depths.pixels()[8] = 3;
  graph.import(depths, 2, 3);
  EXPECT_EQ(graph.position(0).zE, 4.0f);  // (2, 2): rings 0, 1 and 2 give 3, 1 and 2
  egp_SpatialGraph centre = egp_testGraph({{1, 1, 1, 0}});
  centre.import(depths, 2, 3);
  EXPECT_EQ(centre.position(0).zE, 4.0f);  // (1 + 2 + 3) / 3 x 2
  depths.init(0);
  // When no pixel anywhere is non-zero, the depth becomes 0 rather than an error.
  centre.import(depths, 2, 1);
  EXPECT_EQ(centre.position(0).zE, 0.0f);

  // The byte-map form reports its error under import(), which it runs.
  EXPECT_EQ(ebs_errorOf([&] { graph.zPositionsFromZMap(bytes, 1, 0); }),
            "ert_RangeError egp_SpatialGraph::import( const eim_Image&, float, int32 ): "
            "minAveragePixelsA < 1");
  EXPECT_EQ(ebs_errorOf([&] { graph.import(eim_IntImage(2, 2, true), 1, 1); }),
            "ert_Error egp_SpatialGraph::import( const eim_Image&, float, int32 ): unhandled image "
            "type: IntImage");
  // Neither failure changed the depths set earlier.
  EXPECT_EQ(graph.position(0).zE, 4.0f);
}

TEST_F(GraphShapeTest, GridsAndOutlines) {
  egp_SpatialGraph graph;
  // Three columns by two rows over 0..10 and 0..5 give steps of 5; each node links first to its
  // left neighbour, then to the one above.
  graph.create(3, 2, ets_FloatRect(0, 0, 10, 5), true);
  ASSERT_EQ(graph.numberOfNodes(), 6);
  const float expected[6][2] = {{0, 0}, {5, 0}, {10, 0}, {0, 5}, {5, 5}, {10, 5}};
  for (int32 i = 0; i < 6; ++i) expectPosition(graph, i, expected[i][0], expected[i][1], 0);
  EXPECT_THAT(edgesOf(graph), ElementsAre("1,0", "2,1", "3,0", "4,3", "4,1", "5,4", "5,2"));
  graph.create(1, 1, ets_FloatRect(2, 3, 9, 9), false);
  expectPosition(graph, 0, 2, 3, 0);
  // Negative arguments raise ert_RangeError.
  EXPECT_THROW(graph.create(0.0f, 0.0f, -2, -3, 1.0f, 1.0f, false), ert_RangeError);

  ets_FloatPolygon square;
  square.size(4, false);
  square[0] = ets_Float2DVec(0, 0);
  square[1] = ets_Float2DVec(10, 0);
  square[2] = ets_Float2DVec(10, 10);
  square[3] = ets_Float2DVec(0, 10);
  graph.principalMat(ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
  // A perimeter of 40 at spacing 4 gives 10 nodes in vertex order from (0, 0). Node 3 lies 12
  // along, at (10, 2), and node 9 lies 36 along, at (0, 4); the outline closes with edge 9,0.
  graph.create(square, 4, egp_OUTLINE_STRUCTURE, true);
  ASSERT_EQ(graph.numberOfNodes(), 10);
  expectPosition(graph, 1, 4, 0, 0);
  expectPosition(graph, 3, 10, 2, 0);
  expectPosition(graph, 9, 0, 4, 0);
  EXPECT_EQ(graph.numberOfEdges(), 10);
  EXPECT_EQ(edgesOf(graph).back(), "9,0");
  // create() reset a11 of the principal matrix from 2 to 1.
  EXPECT_EQ(graph.principalMat().a11E, 1.0f);

  ets_FloatPolygon triangle;
  triangle.size(3, false);
  triangle[0] = ets_Float2DVec(0, 0);
  triangle[1] = ets_Float2DVec(10, 0);
  triangle[2] = ets_Float2DVec(0, 10);
  graph.create(triangle, 4, egp_GRID_STRUCTURE, true);
  // A 3 x 3 grid at 0, 4, 8 moved onto the vertex mean (10/3, 10/3): only
  // its centre lies inside.
  ASSERT_EQ(graph.numberOfNodes(), 1);
  expectPosition(graph, 0, 10.0f / 3, 10.0f / 3, 0);
  EXPECT_EQ(graph.numberOfEdges(), 0);

  for (float distance : {0.0f, -1.0f, NAN}) {
    EXPECT_THAT(ebs_errorOf([&] { graph.create(square, distance, egp_OUTLINE_STRUCTURE, true); }),
                HasSubstr("is not positive"));
  }
  // The failed calls left the one-node triangle grid in place.
  EXPECT_EQ(graph.numberOfNodes(), 1);
  EXPECT_EQ(ebs_errorOf([&] { graph.create(square, 4, static_cast<egp_StructureType>(3), true); }),
            "ert_Error egp_SpatialGraph::selected structuire type is not handeled");
  ets_FloatPolygon line;
  line.size(2, false);
  // A two-vertex polygon gives an empty graph without an error.
  graph.create(line, 4, egp_OUTLINE_STRUCTURE, true);
  EXPECT_EQ(graph.numberOfNodes(), 0);
}

TEST_F(GraphShapeTest, PaintingDrawsEdgesThenColouredNodes) {
  egp_SpatialGraph graph = egp_testGraph({{1, 0.4f, 0.6f, 0}, {2, 40, 30, 0}, {3, 20, 10, 0}});
  graph.groupBF(0, ebs_BitField(1));
  graph.groupBF(1, ebs_BitField(0x40000002u));
  graph.groupBF(2, ebs_BitField(0x40000000u));
  graph.connect(0, 1);
  egr_TestGraphics target;
  // With offset (100, 200) and rounding, node 0 at (0.4, 0.6) lands on (100, 201). Edges are drawn
  // first in one colour, then each node as a size-2 mark in a colour that follows from its group
  // bits.
  graph.paint(target, 100, 200);
  EXPECT_THAT(target.log(), ElementsAre("color 0 64 192", "line 100 201 140 230", "color 255 0 0",
                                        "mark 100 201 2", "color 255 255 0", "mark 140 230 2",
                                        "color 255 0 255", "mark 120 210 2"));
  target.clear();
  graph.paint(target);
  EXPECT_EQ(target.log()[1], "line 0 1 40 30");

  // Fitted into 79 x 59 pixels: the integer extent 40 x 30 at 2 pixels a
  // unit.
  target.clear();
  graph.paint(target, 10, 20, 79, 59);
  EXPECT_EQ(target.log()[1], "line 11 21 90 80");
  EXPECT_EQ(target.log()[3], "mark 11 21 2");

  egp_SpatialGraph flat = egp_testGraph({{1, 3, 0, 0}, {2, 3, 9, 0}});
  target.clear();
  ebs_WarningLog warnings;
  // A zero width cannot be scaled into the box, so the call only warns and draws nothing.
  flat.paint(target, 0, 0, 50, 50);
  EXPECT_TRUE(target.log().empty());
  ASSERT_EQ(warnings.lines().size(), 1u);
  EXPECT_THAT(warnings.lines()[0], HasSubstr("width (0) or height (9) of bounding box illegal"));

  target.clear();
  graph.principalMat(ets_Float3DMat(1, 0, 0, 0, 0.5f, 0, 0, 0, 1));
  // The axes start at the node mean (20.13, 13.53), rounded to (20, 14). An a22 of 0.5 makes the y
  // axis half as long as x (16 against 32), and the z axis projects to a point; the ordinary paint
  // follows.
  graph.displayDetailed(target, 0, 0);
  EXPECT_THAT(std::vector<std::string>(target.log().begin(), target.log().begin() + 6),
              ElementsAre("color 255 0 0", "line 20 14 52 14", "color 0 255 0", "line 20 14 20 30",
                          "color 0 255 255", "line 20 14 20 14"));
  EXPECT_EQ(target.log()[7], "line 0 1 40 30");

  egp_SpatialGraph none;
  target.clear();
  // An empty graph still sets the edge colour, then draws nothing.
  none.paint(target, 0, 0);
  EXPECT_THAT(target.log(), ElementsAre("color 0 64 192"));
}

}  // namespace
}  // namespace graph_shape_test
