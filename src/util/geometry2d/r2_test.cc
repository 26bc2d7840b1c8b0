/*
 * Runs gtest cases over the planar geometry library: orientation and segment predicates, polyline
 * sampling, editing and matching, polygon area and containment, loop decomposition, both clippers
 * and the affine transformer. Most results are compared as text from the stream operators and
 * PrintTo, so the expected strings follow the stream's default precision of six significant digits
 * unless a test raises it. Pointers the library returns are owned by unique_ptr or deleted by
 * Texts after printing. The clipper tests reuse one output vector across calls, and the
 * expectations assume each call replaces its contents.
 */
#include "util/geometry2d/r2.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace r2_test {

using V = Vector2<double>;

R2Polyline Line(std::vector<V> points) { return R2Polyline(std::move(points)); }

std::string Text(const R2Polyline& line) {
  std::ostringstream os;
  os << line;
  return os.str();
}

std::string Text(const R2Polygon& polygon) {
  std::ostringstream os;
  os << polygon;
  return os.str();
}

// Boxes print through PrintTo, the only printer declared for them.
std::string Text(const R2BoundingBox& box) {
  std::ostringstream os;
  PrintTo(box, &os);
  return os.str();
}

// Takes ownership of clipped pieces and prints them.
std::vector<std::string> Texts(const std::vector<R2Polyline*>& pieces) {
  // The pointers left in `pieces` are deleted here, so the caller must not read them before the
  // next clip call refills the vector.
  std::vector<std::string> texts;
  for (R2Polyline* piece : pieces) {
    texts.push_back(Text(*piece));
    delete piece;
  }
  return texts;
}

TEST(R2PredicatesTest, OrientationAndSegments) {
  // (0,0), (1,0), (0,1) is a counter-clockwise turn, so the result is +1; swapping the last two
  // points gives -1; collinear points or a repeated point give 0.
  EXPECT_EQ(R2::ExactSign(V(0, 0), V(1, 0), V(0, 1)), 1);
  EXPECT_EQ(R2::ExactSign(V(0, 0), V(0, 1), V(1, 0)), -1);
  EXPECT_EQ(R2::ExactSign(V(0, 0), V(1, 1), V(2, 2)), 0);
  EXPECT_EQ(R2::ExactSign(V(1, 1), V(1, 1), V(5, 0)), 0);
  // Exact where double is not: the double cross product is 0.
  const V a(0.5 + std::ldexp(1.0, -53), 0.5), b(12, 12), c(24, 24);
  // 24 - (0.5 + 2^-53) rounds to 23.5, so both products are 23.5 * 12 and cancel. The true cross
  // product is -12 * 2^-53, because a lies just below the line y = x, so the exact sign is -1.
  EXPECT_EQ((c - a).CrossProd(c - b), 0);
  EXPECT_EQ(R2::ExactSign(a, b, c), -1);
  EXPECT_EQ(R2::ExactSign(V(NAN, 0), b, c), 0);

  EXPECT_TRUE(R2::SegmentsCross(V(0, 0), V(2, 2), V(0, 2), V(2, 0)));
  // The segments meet only at (1, 0), which is an end point of cd, so they touch but do not cross.
  EXPECT_FALSE(R2::SegmentsCross(V(0, 0), V(2, 0), V(1, 0), V(1, 5)));
  struct Case {
    V a, b, c, d;
    bool intersect;
    V point;
  };
  // `point` starts at (9, 9) and the false cases expect it unchanged, so the output is written
  // only on success. Two equal point segments do not intersect.
  const Case cases[] = {
      {V(0, 0), V(2, 0), V(1, 0), V(1, 5), true, V(1, 0)},   // T junction
      {V(0, 0), V(2, 2), V(0, 2), V(2, 0), true, V(1, 1)},   // crossing
      {V(0, 0), V(2, 0), V(1, 0), V(3, 0), true, V(1, 0)},   // collinear overlap
      {V(0, 0), V(1, 0), V(2, 0), V(3, 0), false, V(9, 9)},  // collinear apart
      {V(1, 0), V(1, 0), V(0, 0), V(2, 0), true, V(1, 0)},   // point on segment
      {V(1, 1), V(1, 1), V(1, 1), V(1, 1), false, V(9, 9)},  // two points
  };
  for (const Case& k : cases) {
    V point(9, 9);
    EXPECT_EQ(R2::SegmentsIntersect(k.a, k.b, k.c, k.d, &point), k.intersect);
    EXPECT_EQ(point, k.point) << point;
  }
  EXPECT_EQ(R2::SegmentPointDistance(V(0, 0), V(2, 0), V(1, 1)), 1);
  // Past the end of the segment, the distance is measured to b: from (3, 0) to (2, 0) is 1.
  EXPECT_EQ(R2::SegmentPointDistance(V(0, 0), V(2, 0), V(3, 0)), 1);
  // A segment 1e-8 long is below the 1.5e-8 limit, so it counts as the point a.
  EXPECT_EQ(R2::SegmentPointDistance(V(0, 0), V(1e-8, 0), V(0, 2)), 2);
  // The projection of (-1, 1) falls before a, so it clamps to a.
  EXPECT_EQ(R2::SegmentPointProject(V(0, 0), V(2, 0), V(-1, 1)), V(0, 0));
  EXPECT_EQ(R2::SegmentPointProject(V(0, 0), V(2, 0), V(1, 5)), V(1, 0));
}

TEST(R2PolylineTest, ArcLengthSamplingAndSublines) {
  // The segment lengths are 5 (a 3-4-5 triangle) and 6, so the total length is 11.
  const R2Polyline path = Line({V(0, 0), V(3, 4), V(3, 10)});
  EXPECT_EQ(path.GetLength(), 11);
  struct Case {
    double distance;
    V point;
    int next;
  };
  // Distance 5 lands exactly on vertex 1, so next is 2. Distance 8 is 3 into the second segment.
  // Distance 20 clamps to the end with next = 3. Distance -5 extends back along (0.6, 0.8).
  const Case cases[] = {{5, V(3, 4), 2}, {8, V(3, 7), 2}, {20, V(3, 10), 3}, {-5, V(-3, -4), 1}};
  for (const Case& c : cases) {
    int next = -1;
    EXPECT_EQ(path.GetPoint(c.distance, next), c.point) << c.distance;
    EXPECT_EQ(next, c.next) << c.distance;
  }
  // Half of 11 is 5.5, which is 0.5 past vertex 1. UnInterpolate maps that point back to 0.5, and
  // it caps the far point (3, 20) at 1.
  EXPECT_EQ(path.Interpolate(0.5), V(3, 4.5));
  EXPECT_EQ(path.UnInterpolate(V(3, 4.5), 2), 0.5);
  EXPECT_EQ(path.UnInterpolate(V(3, 20), 3), 1);
  // Arc lengths 2 to 7 give (1.2, 1.6) on segment 0 and (3, 6) on segment 1, with vertex (3, 4) in
  // between. A start past the end collapses to the last point.
  std::unique_ptr<R2Polyline> sub(path.GetSubline(2, 5));
  EXPECT_EQ(Text(*sub), "{[1.2, 1.6], [3, 4], [3, 6]}");
  sub.reset(path.GetSubline(20, 1));
  EXPECT_EQ(Text(*sub), "{[3, 10]}");
  // The first point moves back 1 along (0.6, 0.8), and the last point moves forward 2 along (0,
  // 1).
  std::unique_ptr<R2Polyline> extended(path.GetExtended(1, 2));
  EXPECT_EQ(Text(*extended), "{[-0.6, -0.8], [3, 4], [3, 12]}");
  EXPECT_EQ(Line({V(1, 1)}).GetExtended(1, 1), nullptr);
  // Both points lie on the vertical segment, so the angle is atan2(1, 0).
  EXPECT_EQ(path.GetRotationAngle(6, 8), std::atan2(1.0, 0.0));
  EXPECT_EQ(Text(path.GetBoundingBox()), "[[0, 0], [3, 10]]");
  // An empty polyline yields the default all-zero box.
  EXPECT_EQ(Text(R2Polyline().GetBoundingBox()), "[[0, 0], [0, 0]]");
}

TEST(R2PolylineTest, ExtrudeResampleShiftAndProject) {
  const R2Polyline segment = Line({V(0, 0), V(2, 0)});
  std::unique_ptr<R2Polygon> band(segment.Extrude(1));
  EXPECT_EQ(Text(*band), "[{[0, -1], [2, -1], [2, 1], [0, 1]}]");
  band.reset(segment.ExtendAndExtrude(1, 1));
  EXPECT_EQ(Text(*band), "[{[-1, -1], [3, -1], [3, 1], [-1, 1]}]");
  band.reset(segment.Extrude(0));
  // A zero width returns a polygon with no loops, not null.
  EXPECT_EQ(band->num_loops(), 0);

  const R2Polyline corner = Line({V(0, 0), V(4, 0), V(4, 4)});
  std::vector<V> samples;
  // Samples fall at arc lengths 0, 3 and 6. The end at 8 is not reached by a further step of 3, so
  // it is not appended.
  corner.ResamplePoints(3, &samples);
  EXPECT_EQ(Text(R2Polyline(samples)), "{[0, 0], [3, 0], [4, 2]}");
  samples.clear();
  // Vertex (4, 0) at arc length 4 restarts the spacing, so the next sample is at 7, which is (4,
  // 3), and then the end vertex follows.
  corner.ResamplePointsPreserveOriginals(3, &samples);
  EXPECT_EQ(Text(R2Polyline(samples)), "{[0, 0], [3, 0], [4, 0], [4, 3], [4, 4]}");

  const R2Polyline turn = Line({V(0, 0), V(2, 0), V(2, 2)});
  R2Polyline shifted;
  // The left normals are (0, 1) and then (-1, 0). The turn is to the left, so the offset lines
  // meet at the mitred inner corner (1, 1).
  turn.OrthogonalShift(1, &shifted);
  EXPECT_EQ(Text(shifted), "{[0, 1], [1, 1], [1, 2]}");
  shifted = R2Polyline();
  // Shifting to the right makes the corner an outer one. The bevel adds the point at distance 1
  // from (2, 0) along the bisector, and precision 17 is needed to compare it exactly.
  turn.OrthogonalShift(-1, &shifted);
  std::ostringstream exact;
  exact.precision(17);
  exact << shifted;
  EXPECT_EQ(exact.str(),
            "{[0, -1], [2, -1], [2.7071067811865475, -0.70710678118654746], [3, 0], [3, 2]}");

  int next = -1;
  // The nearest point is the last vertex, so next equals num_points(), which is 3.
  EXPECT_EQ(turn.Project(V(1, 5), next), V(2, 2));
  EXPECT_EQ(next, 3);
  EXPECT_EQ(turn.Project(V(1, -3), next), V(1, 0));
  EXPECT_EQ(next, 1);
}

TEST(R2PolylineTest, EditingMatchingAndIntersection) {
  R2Polyline line = Line({V(1, 0), V(2, 0)});
  // (2, 0) equals the last point and (1, 0) equals the neighbour at index 0, so both are refused.
  EXPECT_FALSE(line.AddPointDropDuplicates(V(2, 0)));
  EXPECT_TRUE(line.AddPointDropDuplicates(V(3, 0)));
  EXPECT_FALSE(line.InsertPointDropDuplicates(1, V(1, 0)));
  EXPECT_TRUE(line.InsertPointDropDuplicates(0, V(0, 0)));
  line.RemovePoint(3);
  line.Reverse();
  EXPECT_EQ(Text(line), "{[2, 0], [1, 0], [0, 0]}");

  auto points = [](std::vector<double> xs) {
    std::vector<V> p;
    for (double x : xs) p.emplace_back(x, 0);
    return R2Polyline(p);
  };
  const R2Polyline run = points({1, 2, 3, 4});
  EXPECT_TRUE(run.HasSubRange(points({2, 3})));
  EXPECT_TRUE(run.HasSubRange(R2Polyline()));
  EXPECT_FALSE(run.HasSubRange(points({4, 1})));
  EXPECT_TRUE(run.HasLoopedSubRange(points({4, 1})));
  EXPECT_TRUE(run.HasLoopedSubRange(points({3, 4, 1, 2})));
  // {4, 2} fails even though 2 follows 4 after wrapping, so a match needs consecutive points. An
  // empty other always matches.
  EXPECT_FALSE(run.HasLoopedSubRange(points({4, 2})));

  EXPECT_TRUE(Line({V(0, 0), V(2, 2)}).Intersects(Line({V(0, 2), V(2, 0)}), false));
  const R2Polyline square = Line({V(0, 0), V(4, 0), V(4, 4), V(0, 4)});
  EXPECT_FALSE(square.Intersects(Line({V(1, 1), V(3, 3)}), true, false));
  // Only the closing edge meets the path.
  EXPECT_TRUE(square.Intersects(Line({V(-1, 2), V(1, 2)}), true, false));
  // Without the closed flag, the segment from (0, 4) back to (0, 0) is not tested.
  EXPECT_FALSE(square.Intersects(Line({V(-1, 2), V(1, 2)}), false, false));
}

TEST(R2PolylineDeathTest, PathsWithoutPointsAreRefused) {
  const R2Polyline empty;
  // The regex matches the message of the failed check.
  EXPECT_DEATH(empty.GetPoint(1), "points_.empty");
  EXPECT_DEATH(empty.Interpolate(0.5), "points_.empty");
  // The delete wrapper keeps the call leak-free if it ever returned.
  EXPECT_DEATH(delete empty.GetSubline(0, 1), "points_.empty");
  EXPECT_DEATH(empty.Project(V(0, 0)), "points_.empty");
}

TEST(R2PolygonTest, AreaCentroidAndContainment) {
  // The repeated closing point (0, 0) is dropped, which leaves 4 points.
  const R2Polygon unit(Line({V(0, 0), V(1, 0), V(1, 1), V(0, 1), V(0, 0)}));
  EXPECT_EQ(unit.outer().num_points(), 4);
  EXPECT_EQ(Text(unit.bounding_box()), "[[0, 0], [1, 1]]");
  EXPECT_EQ(unit.SignedArea(), 1);
  // The same square traversed clockwise has negative area.
  EXPECT_EQ(R2Polygon(Line({V(0, 0), V(0, 1), V(1, 1), V(1, 0)})).SignedArea(), -1);
  EXPECT_EQ(unit.GetCentroid(), V(0.5, 0.5));
  // Under the upward-ray rule, a point on the bottom edge is inside. The top edge, both side edges
  // and an outside point are not inside.
  EXPECT_TRUE(unit.Contains(V(0.5, 0)));
  for (const V& p : {V(0.5, 1), V(0, 0.5), V(1, 0.5), V(2, 0.5)}) {
    EXPECT_FALSE(unit.Contains(p)) << p;
  }
  EXPECT_TRUE(R2Polygon(Line({V(0, 0), V(2, 0), V(1, 2)})).Contains(V(1, 1)));
  // The empty polygon is contained in any polygon yet contains no point.
  EXPECT_TRUE(unit.Contains(R2Polygon()));
  EXPECT_FALSE(R2Polygon().Contains(V(0, 0)));

  R2Polygon framed(R2BoundingBox{0, 0, 4, 4});
  framed.AddHole(Line({V(1, 1), V(3, 1), V(3, 3), V(1, 3)}));
  // The hole runs in the same direction as the outer loop and is subtracted: 16 - 4 = 12.
  EXPECT_EQ(framed.SignedArea(), 12);
  EXPECT_FALSE(framed.Contains(V(2, 2)));
  EXPECT_TRUE(framed.Contains(V(0.5, 2)));
  EXPECT_FALSE(framed.Contains(R2BoundingBox{1.5, 1.5, 2.5, 2.5}));
  EXPECT_TRUE(framed.Contains(R2BoundingBox{0.2, 0.2, 0.8, 0.8}));
  // The diagonal passes through the hole, so the line is not contained.
  EXPECT_FALSE(framed.Contains(Line({V(0.5, 0.5), V(3.5, 3.5)})));
  EXPECT_TRUE(framed.Contains(Line({V(0.5, 0.5), V(3.5, 0.5)})));
  EXPECT_EQ(Text(framed), "[{[0, 0], [4, 0], [4, 4], [0, 4]}, {[1, 1], [3, 1], [3, 3], [1, 3]}]");

  const R2Polygon left(R2BoundingBox{0, 0, 1, 1}), right(R2BoundingBox{1, 0, 2, 1}),
      far(R2BoundingBox{5, 5, 6, 6});
  // Sharing only the edge x = 1 counts as intersecting.
  EXPECT_TRUE(left.Intersects(right));
  EXPECT_FALSE(left.Intersects(far));
  EXPECT_TRUE(left.Intersects(Line({V(-1, 0.5), V(0.5, 0.5)})));
  EXPECT_FALSE(left.Intersects(Line({V(-1, 0.5), V(-0.5, 0.5)})));
}

TEST(R2PolygonTest, DecomposeNestedLoops) {
  auto square = [](double half) {
    return Line({V(-half, -half), V(half, -half), V(half, half), V(-half, half)});
  };
  const std::vector<R2Polyline> loops = {square(2), square(1), square(3)};
  // Square 1 lies inside square 2, which becomes the hole of square 3, so square 1 is returned as
  // a polygon of its own. The test fixes the output order.
  const std::vector<R2Polygon> polygons = R2Polygon::DecomposeLoops(loops);
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(Text(polygons[0]), "[{[-1, -1], [1, -1], [1, 1], [-1, 1]}]");
  EXPECT_EQ(Text(polygons[1]),
            "[{[-3, -3], [3, -3], [3, 3], [-3, 3]}, {[-2, -2], [2, -2], [2, 2], [-2, 2]}]");
}

TEST(R2ClipperTest, PolylinesAndPolygons) {
  const R2BoundingBox box{0, 0, 10, 10};
  R2Clipper clipper;
  std::vector<R2Polyline*> pieces;
  std::vector<double> starts;
  clipper.ClipPolylineAndGetStartCoordinates(Line({V(-5, 5), V(5, 5), V(15, 5)}), box,
                                             &pieces, &starts);
  EXPECT_EQ(Texts(pieces), std::vector<std::string>{"{[0, 5], [5, 5], [10, 5]}"});
  // Segment 0 runs from x = -5 to 5 and reaches x = 0 halfway, so the start is 0.5.
  EXPECT_EQ(starts, std::vector<double>{0.5});
  clipper.ClipPolylineAndGetStartCoordinates(
      Line({V(-5, 5), V(5, 5), V(5, 15), V(5, 5), V(-5, 5)}), box, &pieces, &starts);
  EXPECT_EQ(Texts(pieces),
            (std::vector<std::string>{"{[0, 5], [5, 5], [5, 10]}", "{[5, 10], [5, 5], [0, 5]}"}));
  // The path leaves through the top at (5, 10) and re-enters halfway along segment 2, which gives
  // 2.5. The two pieces share that point but stay separate.
  EXPECT_EQ(starts, (std::vector<double>{0.5, 2.5}));
  clipper.ClipPolylineAndGetStartCoordinates(Line({V(1, 1), V(2, 2)}), box, &pieces, &starts);
  EXPECT_EQ(Texts(pieces), std::vector<std::string>{"{[1, 1], [2, 2]}"});
  EXPECT_EQ(starts, std::vector<double>{0});
  clipper.ClipPolyline(Line({V(20, 20), V(30, 30)}), box, &pieces);
  EXPECT_TRUE(pieces.empty());

  std::vector<int> edges;
  std::unique_ptr<R2Polygon> clipped(clipper.ClipPolygonAndGetClippedEdges(
      R2Polygon(R2BoundingBox{-5, -5, 5, 5}), box, &edges));
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(Text(*clipped), "[{[0, 0], [5, 0], [5, 5], [0, 5]}]");
  // The outgoing edges of points 0 and 3 lie on the box edges y = 0 and x = 0.
  EXPECT_EQ(edges, (std::vector<int>{0, 3}));
  edges.clear();
  clipped.reset(clipper.ClipPolygonAndGetClippedEdges(R2Polygon(R2BoundingBox{2, 2, 4, 4}),
                                                      box, &edges));
  EXPECT_EQ(Text(*clipped), "[{[2, 2], [4, 2], [4, 4], [2, 4]}]");
  EXPECT_TRUE(edges.empty());
  // A loop of two points yields null, and so does a polygon entirely outside the box.
  EXPECT_EQ(clipper.ClipPolygon(R2Polygon(Line({V(1, 1), V(2, 2)})), box), nullptr);
  EXPECT_EQ(clipper.ClipPolygon(R2Polygon(R2BoundingBox{20, 20, 30, 30}), box), nullptr);
}

TEST(R2PolylineClipperTest, InsideAndOutside) {
  const R2BoundingBox box{0, 0, 10, 10};
  std::vector<R2Polyline*> pieces;
  const R2PolylineClipper inside(R2PolylineClipper::kInside);
  const R2PolylineClipper outside(R2PolylineClipper::kOutside);
  const R2Polyline across = Line({V(-5, 5), V(15, 5)});
  inside.ClipPolyline(across, box, &pieces);
  EXPECT_EQ(Texts(pieces), std::vector<std::string>{"{[0, 5], [10, 5]}"});
  outside.ClipPolyline(across, box, &pieces);
  EXPECT_EQ(Texts(pieces), (std::vector<std::string>{"{[-5, 5], [0, 5]}", "{[10, 5], [15, 5]}"}));
  const R2Polyline edge = Line({V(0, 0), V(10, 0)});
  inside.ClipPolyline(edge, box, &pieces);
  // A line lying on the box boundary counts as inside and is kept as one piece.
  EXPECT_EQ(Texts(pieces).size(), 1u);
  outside.ClipPolyline(Line({V(-2, 0), V(0, 0), V(10, 0), V(12, 0)}), box, &pieces);
  // The outside clipper drops the segment lying along the boundary and keeps the pieces up to the
  // boundary points.
  EXPECT_EQ(Texts(pieces), (std::vector<std::string>{"{[-2, 0], [0, 0]}", "{[10, 0], [12, 0]}"}));
  // x < lo_x sets kLeftCode 1 and y > hi_y sets kTopCode 8, so the code is 1 | 8 = 9.
  EXPECT_EQ(R2PolylineClipper::ComputeCode(V(-1, 11), box), 9);
}

TEST(R2TransformerTest, BoxesAndPolygons) {
  // This maps (x, y) to (-y, x), a quarter turn counter-clockwise. The unit box becomes x in [-1,
  // 0], y in [0, 1].
  const R2Transformer rotate(0, -1, 1, 0, 0, 0);
  const R2Transformer scale(2, 0, 0, 2, 1, 1);
  EXPECT_EQ(Text(rotate.TransformBoundingBox(R2BoundingBox{0, 0, 1, 1})), "[[-1, 0], [0, 1]]");
  EXPECT_EQ(Text(scale.TransformBoundingBox(R2BoundingBox{0, 0, 1, 1})), "[[1, 1], [3, 3]]");
  R2Polygon polygon(R2BoundingBox{0, 0, 1, 1});
  polygon.AddHole(Line({V(0.25, 0.25), V(0.5, 0.25), V(0.5, 0.5)}));
  R2Polygon rotated;
  rotate.TransformPolygon(polygon, &rotated);
  // Point order is kept, and the output's box is recomputed from the mapped loops.
  EXPECT_EQ(Text(rotated), "[{[0, 0], [0, 1], [-1, 1], [-1, 0]}, {[-0.25, 0.25], [-0.25, 0.5], [-0.5, 0.5]}]");
  EXPECT_EQ(Text(rotated.bounding_box()), "[[-1, 0], [0, 1]]");
  polygon.Transform(scale);
  EXPECT_EQ(Text(polygon.outer()), "{[1, 1], [3, 1], [3, 3], [1, 3]}");
  EXPECT_EQ(Text(polygon.bounding_box()), "[[1, 1], [3, 3]]");
  R2Polyline line = Line({V(1, 2)});
  // (1, 2) maps to (2 * 1 + 1, 2 * 2 + 1) = (3, 5).
  scale.TransformPolyline(&line);
  EXPECT_EQ(Text(line), "{[3, 5]}");
}

}  // namespace r2_test
