/*
 * Checks FaceBox.h against hand-computed values: face boxes traced from a graph's spread, offset
 * and pose offset, reference distances, and the confidence-weighted merge. It also round-trips the
 * box rule, reference distance and track records, reads their shortened text and binary forms, and
 * checks which class ids vde_create builds. Error texts are matched as substrings or in full.
 */
#include "vision/zendrik_legacy/vde/FaceBox.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vde/TrackInfo.h"

namespace face_box_test {
namespace {

class FaceBoxTest : public ::testing::Test {
 protected:
  // vde_init runs once for the whole suite, before any of its tests.
  static void SetUpTestSuite() { vde_init(); }
};

struct Node {
  int32 id;
  float x, y, z;
};

// Each node is appended and then given its id and position through the index numberOfNodes() - 1.
// Nodes keep the order of the list, and duplicate or negative ids stay as given.
egp_SpatialGraph graphOf(std::initializer_list<Node> nodesA) {
  egp_SpatialGraph graph;
  for (const Node& node : nodesA) {
    graph.addNode();
    graph.id(graph.numberOfNodes() - 1, node.id);
    graph.position(graph.numberOfNodes() - 1, ets_Float3DVec(node.x, node.y, node.z));
  }
  return graph;
}

// Corners are compared to within 1e-5, which allows for the rounding of the square-root values the
// box tests use.
void expectRect(const ets_FloatRect& rA, float x0A, float y0A, float x1A, float y1A) {
  EXPECT_NEAR(rA.vecMinE.xE, x0A, 1e-5f);
  EXPECT_NEAR(rA.vecMinE.yE, y0A, 1e-5f);
  EXPECT_NEAR(rA.vecMaxE.xE, x1A, 1e-5f);
  EXPECT_NEAR(rA.vecMaxE.yE, y1A, 1e-5f);
}

TEST_F(FaceBoxTest, BoxesFollowTheSpreadOffsetsAndPose) {
  // The four nodes at (±1, ±1) lie sqrt(2) from their mean (0, 0), so the spread is sqrt(2). With
  // scale 1 and aspect ratio 1 that is also the box side; h is half the side.
  const float h = std::sqrt(2.0f) / 2;
  egp_SpatialGraph square = graphOf({{0, -1, -1, 0}, {1, 1, -1, 0}, {2, -1, 1, 0}, {3, 1, 1, 0}});
  vde_BoxParam rule;
  expectRect(rule.box(square), -h, -h, h, h);
  expectRect(rule.box(egp_SpatialGraph()), 0, 0, 0, 0);

  vde_BoxParam shifted;
  shifted.offsetE = ets_Float2DVec(0, 0.5f);
  // The offset (0, 0.5) is in units of the size sqrt(2), so the centre moves by h in y, to (0, h).
  expectRect(shifted.box(square), -h, 0, h, 2 * h);

  vde_BoxParam posed;
  posed.poseOffsetE = ets_Float3DVec(0, 1, 0);
  const float s = 2 * h;
  // For the square as built, the pose offset (0, 1, 0) moves the centre by one whole size, s =
  // sqrt(2), in y.
  expectRect(posed.box(square), -h, -h + s, h, h + s);
  egp_SpatialGraph rolled = square;
  // A 90-degree roll as the principal matrix turns that shift from +y to -x, so the box moves left
  // by s.
  rolled.principalMat(vde_poseMat(ets_Float3DVec(0, 0, 90), vde_EULER_CONVENTION_0));
  expectRect(posed.box(rolled), -h - s, -h, h - s, h);

  // Spread 1 (two nodes at distance 2), scale 10, aspect ratio 2: 20 x 5.
  egp_SpatialGraph pair = graphOf({{0, -1, 0, 0}, {1, 1, 0, 0}});
  vde_BoxParam wide;
  wide.scaleE = 10;
  wide.aspectRatioE = 2;
  expectRect(wide.box(pair), -10, -2.5f, 10, 2.5f);
}

TEST_F(FaceBoxTest, RulesAndDistancesRoundTripAndReadTheirShortForms) {
  vde_BoxParam rule;
  rule.aspectRatioE = 0.8f;
  rule.scaleE = 2.5f;
  rule.offsetE = ets_Float2DVec(0.1f, -0.2f);
  rule.poseOffsetE = ets_Float3DVec(0, 0.3f, 0);
  // Each text line has a padded label, and floats print in their short form.
  EXPECT_EQ(ebs_recordOf(rule, esm_IO_ASCII),
            "vde_BoxParam 1.01 \naspect ratio = 0.8\nscale =        2.5\noffset =       ( 0.1, "
            "-0.2 )\npose offset =  ( 0, 0.3, 0 )\n");
  ebs_expectRoundTrip(rule);
  vde_BoxParam block;
  // A 1.00 text record inside braces, with no pose offset line.
  ebs_readRecord(block, "vde_BoxParam 1.00 { aspect ratio = 2 scale = 3 offset = ( 1, 2 ) }",
                 esm_IO_ASCII);
  EXPECT_EQ(block.scaleE, 3);
  EXPECT_EQ(block.offsetE.yE, 2);
  // Without the closing brace the read fails.
  EXPECT_THAT(ebs_errorOf([] {
                vde_BoxParam open;
                ebs_readRecord(open,
                               "vde_BoxParam 1.01 { aspect ratio = 2 scale = 3 offset = ( 1, 2 )",
                               esm_IO_ASCII);
              }),
              ::testing::HasSubstr("expected '}'"));
  // A 1.00 binary record has no pose offset.
  std::string binary = ebs_recordOf(rule, esm_IO_BINARY);
  // Cutting the last 12 bytes drops the three floats of the pose offset, the last field of the
  // binary form.
  std::string old = binary.substr(0, binary.size() - 12);
  // The byte at index 6 is changed so the shortened record reads as the 1.00 form named above.
  old[6] = 100;
  vde_BoxParam oldRule;
  // The read consumes exactly the shortened record and leaves the pose offset at 0.
  EXPECT_EQ(ebs_readRecord(oldRule, old, esm_IO_BINARY), static_cast<int64>(old.size()));
  EXPECT_EQ(oldRule.poseOffsetE.yE, 0);
  EXPECT_EQ(oldRule.offsetE.xE, 0.1f);

  vde_RefDistance eyes(4, 5, 60);
  EXPECT_EQ(ebs_recordOf(eyes, esm_IO_ASCII),
            "vde_RefDistance 1.00 \nid1 =  4\nid2 =  5\nvalue = 60\n");
  ebs_expectRoundTrip(eyes);
  // Id 4 appears twice, and the expected distances come from the first node with that id, at the
  // origin. Against (3, 4, 12) that gives 5 in the plane and 13 in 3D.
  egp_SpatialGraph graph = graphOf({{5, 3, 4, 12}, {4, 0, 0, 0}, {4, 100, 100, 100}});
  EXPECT_FLOAT_EQ(eyes.distanceXY(graph), 5);
  EXPECT_FLOAT_EQ(eyes.distance3D(graph), 13);
  // The result is -1 for an id the graph lacks (9) and also for two equal ids.
  EXPECT_EQ(vde_refDistance(graph, 4, 9), -1);
  EXPECT_EQ(vde_refDistance(graph, 4, 4), -1);
}

TEST_F(FaceBoxTest, MergedGraphsAreConfidenceWeighted) {
  ebs_ObjectList graphs;
  graphs.Elements::add() = graphOf({{0, 0, 0, 0}, {1, 10, 0, 0}});
  graphs.Elements::add() = graphOf({{1, 20, 0, 0}, {2, 5, 5, 5}, {-1, 9, 9, 9}});
  graphs.Elements::add() = graphOf({{0, 100, 100, 0}});
  ebs_FloatArr confs;
  // With margin 0.1 the best confidence 0.9 admits 0.85 but not 0.2. The third graph is left out,
  // and the result is (0.9 + 0.85) / 2 = 0.875.
  for (float conf : {0.9f, 0.85f, 0.2f}) confs.add(conf);
  // merged starts with a node of id 7 to show that old nodes do not survive the merge.
  egp_SpatialGraph merged = graphOf({{7, 1, 1, 1}});
  EXPECT_FLOAT_EQ(vde_mergeGraphs(graphs, confs, 0.1f, merged), 0.875f);
  // Three nodes, in id order: 0 comes from the first graph only, 1 from both, 2 from the second.
  // The node with id -1 is dropped.
  ASSERT_EQ(merged.numberOfNodes(), 3);
  EXPECT_EQ(merged.id(0), 0);
  EXPECT_EQ(merged.position(0).xE, 0);
  EXPECT_EQ(merged.id(1), 1);
  EXPECT_FLOAT_EQ(merged.position(1).xE, (0.9f * 10 + 0.85f * 20) / 1.75f);
  EXPECT_EQ(merged.id(2), 2);
  EXPECT_FLOAT_EQ(merged.position(2).zE, 5);

  ebs_ObjectList mixed;
  mixed.Elements::add() = ebs_IntObj(1);
  // The count is checked before any element: one element against three confidences.
  EXPECT_THAT(ebs_errorOf([&] { vde_mergeGraphs(mixed, confs, 0.1f, merged); }),
              ::testing::HasSubstr("1 graphs for 3 confidences"));
  ebs_FloatArr one;
  one.add(1);
  // Once the counts agree, the element type is checked and its class is named.
  EXPECT_THAT(ebs_errorOf([&] { vde_mergeGraphs(mixed, one, 0.1f, merged); }),
              ::testing::HasSubstr("element 0 is 'ebs_IntObj', not a spatial graph"));
}

TEST_F(FaceBoxTest, TrackRecordsRoundTripAndTheRegistryCreatesTheRecords) {
  vde_TrackInfo track;
  track.graphE = graphOf({{0, 1, 2, 3}});
  track.idE = 7;
  track.confE = 0.25f;
  // The registry makes no track records: read into a new one directly.
  ebs_ObjectPtr back = ebs_expectRoundTripWith(track, [] { return new vde_TrackInfo(); });
  EXPECT_EQ(static_cast<const vde_TrackInfo&>(*back).graphE.numberOfNodes(), 1);
  vde_TrackInfoArr tracks;
  // Two elements, of which only element 1 is filled, so the round trip covers a default record and
  // a filled one.
  tracks.size(2, false);
  tracks[1] = track;
  ebs_ObjectPtr backArr = ebs_expectRoundTrip(tracks);
  EXPECT_EQ(static_cast<const vde_TrackInfoArr&>(*backArr)[1].idE, 7);

  // Each id in this list is created by vde_create and reports the same id through pid().
  for (uint32 id : {0x41F002u, 0x41F003u, 0x41F00Cu, 0x41F010u, 0x41F012u}) {
    ebs_ObjectPtr created;
    created.adopt(vde_create(id));
    EXPECT_EQ(created->pid().id(), id);
  }
  // A class that is known but not creatable, like vde_TrackInfo or vde_NoClass, gives "disabled or
  // not implemented". An id with no class gives the "not registred" text.
  EXPECT_EQ(ebs_errorOf([] { vde_create(0x41F00F); }),
            "ert_Error ebs_Object* vde_create( uint32 classIdA ): creation of class "
            "'vde_TrackInfo' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vde_create(0x41F019); }),
            "ert_Error ebs_Object* vde_create( uint32 classIdA ): cannot create class of type "
            "number '4321305' class is not registred");
  EXPECT_EQ(ebs_errorOf([] { vde_create(0x41F000); }),
            "ert_Error ebs_Object* vde_create( uint32 classIdA ): creation of class "
            "'vde_NoClass' is disabled or not implemented");
}

}  // namespace
}  // namespace face_box_test
