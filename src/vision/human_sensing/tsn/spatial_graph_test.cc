/*
 * Tests SpatialGraph's similarity, reference distance, centroid, geometric operations and
 * initialisation, along with ValidateModelGraph and TrackInfo's box, face output, record pool and
 * ordering. Graphs are built straight from node lists by MakeGraph, and most expectations are
 * derived by hand from the Square fixture.
 */
#include "vision/human_sensing/tsn/spatial_graph.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/track_info.h"
#include "vision/human_sensing/tsn/tracker_context.h"

namespace human_sensing {
namespace tsn {
namespace spatial_graph_test {
namespace {

using ::testing::HasSubstr;

// Only the nodes are set; the pose keeps its default value.
SpatialGraph MakeGraph(std::initializer_list<Vector3D<float>> nodes) {
  SpatialGraph graph;
  graph.nodes.assign(nodes.begin(), nodes.end());
  return graph;
}

// A square of side 2 around (5, 5): every node is sqrt(2) from the centre.
SpatialGraph Square() { return MakeGraph({{4, 4, 0}, {6, 4, 0}, {6, 6, 1}, {4, 6, -1}}); }

TEST(SpatialGraphTest, Similarity) {
  const SpatialGraph a = Square();
  // Identical nodes give d = 0, hence m / m = 1.
  EXPECT_FLOAT_EQ(a.Similarity(a), 1.0f);

  // Shifted by its own spread radius: the RMS node distance equals the
  // spread, so the similarity is one half. z does not count.
  SpatialGraph b = a;
  // Every node moves sqrt(2) in x, so d = sqrt(2) = m, and the result is sqrt(2) / (2 sqrt(2)) =
  // 0.5. The z shift of 3 is ignored.
  b.Move({std::sqrt(2.0f), 0, 3});
  EXPECT_FLOAT_EQ(a.Similarity(b), 0.5f);
  // Larger spread of b: the smaller one (a's) counts.
  SpatialGraph big = a;
  // Scaling by 3 about the centre raises big's spread to 3 sqrt(2), so a's sqrt(2) is the smaller
  // spread. Each node moves radially from sqrt(2) to 3 sqrt(2), an offset of 2 sqrt(2).
  big.Scale(3, a.Center());
  const float d = std::sqrt(8.0f);  // RMS of the node offsets (2 sqrt 2)
  EXPECT_FLOAT_EQ(a.Similarity(big), std::sqrt(2.0f) / (d + std::sqrt(2.0f)));

  // All nodes share x and y, so the planar spread is 0 even though z differs; the result is 0 in
  // either direction.
  const SpatialGraph coincident = MakeGraph({{1, 1, 0}, {1, 1, 5}, {1, 1, 2}, {1, 1, 0}});
  EXPECT_EQ(coincident.Similarity(a), 0.0f);
  EXPECT_EQ(a.Similarity(coincident), 0.0f);
  // Too few nodes in either graph.
  EXPECT_EQ(MakeGraph({{0, 0, 0}}).Similarity(a), 0.0f);
  // `other` has 2 nodes, fewer than a's 4.
  EXPECT_EQ(a.Similarity(MakeGraph({{0, 0, 0}, {1, 0, 0}})), 0.0f);
}

TEST(SpatialGraphTest, ReferenceDistanceAndCenter) {
  EXPECT_EQ(MakeGraph({{3, 4, 0}}).ReferenceDistance(), -1.0f);
  EXPECT_EQ(SpatialGraph().ReferenceDistance(), -1.0f);
  // sqrt(4 + 9 + 36) = 7.
  EXPECT_FLOAT_EQ(MakeGraph({{0, 0, 0}, {2, 3, 6}}).ReferenceDistance(), 7.0f);
  // z of the centroid: (0 + 0 + 1 - 1) / 4 = 0.
  const Vector3D<float> c = Square().Center();
  EXPECT_FLOAT_EQ(c.x, 5);
  EXPECT_FLOAT_EQ(c.y, 5);
  EXPECT_FLOAT_EQ(c.z, 0);
  EXPECT_EQ(SpatialGraph().Center().x, 0);
}

TEST(SpatialGraphTest, GeometricOperationsMoveNodesAndPose) {
  SpatialGraph g = MakeGraph({{1, 0, 0}, {0, 2, 0}});
  // Node 1, (0,2,0), becomes (-1,3,-1), as traced in Scale.
  g.Scale(2, {1, 1, 1});
  EXPECT_FLOAT_EQ(g.nodes[1].y, 3);
  EXPECT_FLOAT_EQ(g.nodes[1].z, -1);
  // The default pose scaled by 2 has 2 on the diagonal and 0 elsewhere.
  EXPECT_FLOAT_EQ(g.pose[0], 2);
  EXPECT_FLOAT_EQ(g.pose[1], 0);

  // A quarter turn about z (roll 90) about (1, 0, 0) keeps node 0 in place.
  SpatialGraph r = MakeGraph({{1, 0, 0}, {2, 0, 0}});
  const PoseMatrix roll(0, 0, 90, kRollTiltPan);
  // Node 0 is the centre, so it stays put. Node 1's offset (1,0,0) turns a quarter turn to x 1,
  // |y| 1; the sign of y is left open, hence fabs. The pose becomes roll times the default pose.
  r.Rotate(roll, {1, 0, 0});
  EXPECT_NEAR(r.nodes[0].x, 1, 1e-6);
  EXPECT_NEAR(r.nodes[1].x, 1, 1e-6);
  EXPECT_NEAR(std::fabs(r.nodes[1].y), 1, 1e-6);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(r.pose[i], roll[i]);

  SpatialGraph t = MakeGraph({{1, 2, 3}});
  AffineTransform3D transform;
  // Scaling m by 2 makes the expected pose[8] equal 2. Node (1,2,3) maps to (3,5,7).
  transform.m.Scale(2);
  transform.t = {1, 1, 1};
  t.Transform(transform);
  EXPECT_EQ(t.nodes[0].x, 3);
  EXPECT_EQ(t.nodes[0].z, 7);
  EXPECT_EQ(t.pose[8], 2);
}

// Every landmark has the same type, which shows that InitFromFace keeps the order and ignores the
// types.
TEST(SpatialGraphTest, InitFromFaceTakesPoseAndLandmarksInOrder) {
  Face face;
  face.set_tilt(10);
  face.set_pan(-20);
  face.set_roll(30);
  for (int i = 0; i < 3; ++i) {
    Face::Landmark* l = face.add_landmark();
    l->set_type(Face::Landmark::NOSE_TIP);
    l->set_x(i);
    l->set_y(10 + i);
    l->set_z(-i);
  }
  SpatialGraph g;
  g.InitFromFace(face);
  ASSERT_EQ(g.Size(), 3);
  EXPECT_EQ(g.nodes[2].y, 12);
  EXPECT_EQ(g.nodes[2].z, -2);
  // ToPoseVector returns tilt, pan and roll in x, y and z.
  const Vector3D<float> angles = g.pose.ToPoseVector(kRollTiltPan);
  EXPECT_NEAR(angles.x, 10, 1e-4);
  EXPECT_NEAR(angles.y, -20, 1e-4);
  EXPECT_NEAR(angles.z, 30, 1e-4);
}

// Matrix rows are identity rows, truncated or padded to `row_values`. Value j of node i is i*10 +
// j; for example, node 1 with three values is (10, 11, 12).
GraphProto MakeGraphProto(int rows, int row_values, int nodes, int node_values) {
  GraphProto proto;
  for (int i = 0; i < rows; ++i) {
    FloatVectorProto* row = proto.add_principal_matrix();
    for (int j = 0; j < row_values; ++j) row->add_value(i == j ? 1.0f : 0.0f);
  }
  for (int i = 0; i < nodes; ++i) {
    FloatVectorProto* node = proto.add_node();
    for (int j = 0; j < node_values; ++j) node->add_value(static_cast<float>(i * 10 + j));
  }
  return proto;
}

TEST(SpatialGraphTest, InitFromProtoChecksItsShape) {
  SpatialGraph g;
  ASSERT_TRUE(g.InitFromProto(MakeGraphProto(3, 3, 2, 3)).ok());
  ASSERT_EQ(g.Size(), 2);
  EXPECT_EQ(g.nodes[1].x, 10);
  EXPECT_EQ(g.nodes[1].z, 12);
  EXPECT_EQ(g.pose[4], 1);

  struct Case {
    GraphProto proto;
    std::string message;
  };
  // One NaN inside an otherwise well-formed proto.
  GraphProto not_finite = MakeGraphProto(3, 3, 1, 3);
  not_finite.mutable_node(0)->set_value(1, NAN);
  const Case cases[] = {
      {MakeGraphProto(0, 3, 6, 3), "proto.principal_matrix_size() == 3"},
      {MakeGraphProto(2, 3, 6, 3), "proto.principal_matrix_size() == 3"},
      {MakeGraphProto(3, 2, 6, 3), "proto.principal_matrix(i).value_size() == 3"},
      {MakeGraphProto(3, 3, 6, 2), "node.value_size() == 3"},
      {not_finite, "not finite"},
  };
  // Each case starts from the four-node Square, so a size of 4 afterwards proves that a failed
  // init changed nothing.
  for (const Case& c : cases) {
    SpatialGraph unchanged = Square();
    const util::Status status = unchanged.InitFromProto(c.proto);
    EXPECT_TRUE(util::IsInvalidArgument(status)) << status;
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.message));
    EXPECT_EQ(unchanged.Size(), 4);
  }
}

TEST(SpatialGraphTest, ModelGraphsNeedSixNodesWithEyesApart) {
  SpatialGraph g;
  // Nodes 0 and 1 are (0,1,2) and (10,11,12), so the eyes are sqrt(300) apart.
  ASSERT_TRUE(g.InitFromProto(MakeGraphProto(3, 3, 6, 3)).ok());
  EXPECT_TRUE(ValidateModelGraph(g, "graph").ok());
  // Coincident eyes give reference distance 0.
  g.nodes[1] = g.nodes[0];
  EXPECT_THAT(std::string(ValidateModelGraph(g, "model").message()),
              HasSubstr("no distance between its eye nodes"));
  // With five nodes, the size check fails before the distance check is reached.
  g.nodes.pop_back();
  EXPECT_THAT(std::string(ValidateModelGraph(g, "model").message()), HasSubstr("has 5 nodes"));
}

TEST(TrackInfoTest, BoundingBoxIsASquareOfThreeRmsRadii) {
  TrackInfo track;
  track.graph = Square();
  Face_BoundingBox box;
  // The centre is (5,5,0), and the squared 3-D radii are 2, 2, 3 and 3, which sum to 10; the mean
  // is 2.5.
  track.ComputeBoundingBox(3.0f, &box);
  // Squared 3-D radii 2, 2, 3, 3: RMS radius sqrt(2.5).
  const float side = 3 * std::sqrt(2.5f);
  EXPECT_FLOAT_EQ(box.x2() - box.x1(), side);
  EXPECT_FLOAT_EQ(box.y2() - box.y1(), side);
  EXPECT_FLOAT_EQ((box.x1() + box.x2()) / 2, 5);
  EXPECT_FLOAT_EQ((box.y1() + box.y2()) / 2, 5);
}

TEST(TrackInfoTest, ComputeFace) {
  TrackInfo track;
  track.id = 7;
  track.confidence = 0.75f;
  for (int i = 0; i < kNumLandmarks; ++i) {
    track.graph.nodes.push_back({static_cast<float>(i), static_cast<float>(2 * i), 1});
  }
  Face face;
  // A leftover attribute shows that ComputeFace clears the face first.
  face.add_attribute()->set_name("stale");
  ASSERT_TRUE(track.ComputeFace(3.0f, &face));
  EXPECT_EQ(face.attribute_size(), 0);
  EXPECT_EQ(face.tracking_id(), 7u);
  EXPECT_EQ(face.confidence(), 0.75f);
  EXPECT_TRUE(face.has_bounding_box());
  ASSERT_EQ(face.landmark_size(), kNumLandmarks);
  const int types[kNumLandmarks] = {0, 1, 9, 45, 240, 241};
  for (int i = 0; i < kNumLandmarks; ++i) {
    EXPECT_EQ(face.landmark(i).type(), types[i]);
    EXPECT_EQ(face.landmark(i).y(), 2 * i);
    EXPECT_EQ(face.landmark(i).z(), 1);
  }
  // The identity pose reads tilt, pan and roll 0.
  EXPECT_TRUE(face.has_tilt() && face.has_pan() && face.has_roll());
  EXPECT_EQ(face.tilt(), 0);
  EXPECT_EQ(face.pan(), 0);
  EXPECT_EQ(face.roll(), 0);

  // Tilt, pan and roll go to their own fields.
  track.graph.pose = PoseMatrix(5, -15, 25, kRollTiltPan);
  ASSERT_TRUE(track.ComputeFace(3.0f, &face));
  EXPECT_NEAR(face.tilt(), 5, 1e-4);
  EXPECT_NEAR(face.pan(), -15, 1e-4);
  EXPECT_NEAR(face.roll(), 25, 1e-4);

  // A graph of another size gives no face.
  track.graph.nodes.pop_back();
  EXPECT_FALSE(track.ComputeFace(3.0f, &face));
  EXPECT_EQ(face.ByteSizeLong(), 0u);
}

TEST(TrackInfoTest, RecordsComeFromAndReturnToThePool) {
  TrackerContext context;
  EXPECT_EQ(context.candidate_lists.size(), 1u);
  EXPECT_EQ(context.candidate_lists[0], &context.candidates);
  TrackInfo* a = AllocTrackInfo(&context);
  a->id = 3;
  // The record goes into the pool and is the next one handed out.
  DeallocTrackInfo(&context, a);
  ASSERT_EQ(context.free_tracks.size(), 1u);
  EXPECT_EQ(AllocTrackInfo(&context), a);
  EXPECT_TRUE(context.free_tracks.empty());
  // A null context deletes the record instead of pooling it.
  DeallocTrackInfo(nullptr, a);  // deleted
  TrackInfo* b = AllocTrackInfo(nullptr);
  DeallocTrackInfo(&context, b);  // owned by the context from now on

  TrackInfo live, dormant;
  live.confidence = 0.1f;
  // live has confidence 0.1 and dormant has the default 0. Two tracks in the same state compare
  // false both ways.
  EXPECT_TRUE(CompareTrackByState(&live, &dormant));
  EXPECT_FALSE(CompareTrackByState(&dormant, &live));
  EXPECT_FALSE(CompareTrackByState(&live, &live));
}

}  // namespace
}  // namespace spatial_graph_test
}  // namespace tsn
}  // namespace human_sensing
