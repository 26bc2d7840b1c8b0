// Rectangles and polygons.
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

namespace rect_test {
namespace {

using ::testing::HasSubstr;

// Fixture whose SetUpTestSuite calls ets_init once, before the first test of the suite runs.
class RectTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ets_init(); }
};

// The polygon built from this rectangle lists (0, 0), (10, 0), (10, 10), (0, 10), as the ASCII
// record further down shows, so its signed area comes out positive.
ets_FloatPolygon square() { return ets_FloatPolygon(ets_FloatRect(0, 0, 10, 10)); }

// Builds an integer polygon whose vertices follow the braced list in the order given.
ets_IntPolygon intPolygon(std::initializer_list<ets_Int2DVec> verticesA) {
  ets_IntPolygon result;
  result.size(static_cast<int32>(verticesA.size()), false);
  int32 i = 0;
  for (const ets_Int2DVec& v : verticesA) result[i++] = v;
  return result;
}

TEST_F(RectTest, ContainmentIntersectionAndBoundary) {
  ets_FloatRect box(0, 0, 10, 10);
  // Rectangles are half-open: the min corner is inside, but a point on the max x or max y side is
  // not.
  EXPECT_TRUE(box.contains(0, 0));
  EXPECT_TRUE(box.contains(9.99f, 9.99f));
  EXPECT_FALSE(box.contains(10, 5));
  EXPECT_FALSE(box.contains(5, 10));
  EXPECT_TRUE(ets_IntRect(0, 0, 10, 10).contains(9, 9));
  EXPECT_FALSE(ets_IntRect(0, 0, 10, 10).contains(10, 9));
  // This four-argument form tests a whole rectangle, and it accepts (2, 2, 10, 10) even though its
  // max corner lies on the box's excluded sides.
  EXPECT_TRUE(ets_IntRect(0, 0, 10, 10).contains(2, 2, 10, 10));

  // ets_zero is true here because the width is 0 (3 to 3). A rectangle whose max lies below its
  // min, as in (5, 5, 1, 1), is not zero.
  EXPECT_TRUE(ets_zero(ets_FloatRect(3, 3, 3, 8)));
  EXPECT_TRUE(ets_zero(ets_IntRect()));
  EXPECT_FALSE(ets_zero(ets_FloatRect(0, 0, 1, 1)));
  EXPECT_FALSE(ets_zero(ets_FloatRect(5, 5, 1, 1)));

  // The overlap is clipped on each axis: x runs over [5, 10] and y over [0, 5].
  EXPECT_EQ(ets_IntRect(0, 0, 10, 10).intersection(ets_IntRect(5, -5, 15, 5)),
            ets_IntRect(5, 0, 10, 5));
  EXPECT_EQ(box.intersection(ets_FloatRect(5, -5, 15, 5)), ets_FloatRect(5, 0, 10, 5));
  // For disjoint rectangles the result is an empty rectangle at (20, 20), not an exception.
  EXPECT_EQ(ets_IntRect(0, 0, 10, 10).intersection(ets_IntRect(20, 20, 30, 30)),
            ets_IntRect(20, 20, 20, 20));
  // Sharing the edge x = 10 does not count as intersecting, because max sides are excluded. A
  // one-unit overlap at (9, 9) does count.
  EXPECT_FALSE(ets_IntRect(0, 0, 10, 10).intersects(ets_IntRect(10, 0, 20, 10)));
  EXPECT_TRUE(ets_IntRect(0, 0, 10, 10).intersects(ets_IntRect(9, 9, 20, 20)));
  // boundary is called on a temporary and returns the enclosing box of its two arguments, here (0,
  // 0) to (6, 6).
  EXPECT_EQ(ets_IntRect().boundary(ets_IntRect(0, 0, 1, 1), ets_IntRect(5, 5, 6, 6)),
            ets_IntRect(0, 0, 6, 6));
  ets_IntRect points;
  // With two points, the coordinates are sorted into min (0, 1) and max (3, 4). The max point
  // itself is then outside the rectangle.
  points.boundary(ets_Int2DVec(3, 1), ets_Int2DVec(0, 4));
  EXPECT_EQ(points, ets_IntRect(0, 1, 3, 4));
  EXPECT_FALSE(points.contains(3, 4));
  // A rectangle and a point can be combined as well: (-1, 9) stretches the min x and the max y.
  EXPECT_EQ(points.boundary(points, ets_Int2DVec(-1, 9)), ets_IntRect(-1, 1, 3, 9));
}

TEST_F(RectTest, GrowingScalingAndCentres) {
  // Adding -6 on every side of a 10-wide box would make the sides cross (6 against 4). The result
  // collapses to the point (4, 4), for float and int rectangles alike.
  EXPECT_EQ(ets_FloatRect(0, 0, 10, 10) + -6.0f, ets_FloatRect(4, 4, 4, 4));
  ets_FloatRect shrunk(0, 0, 10, 10);
  shrunk -= 2;
  EXPECT_EQ(shrunk, ets_FloatRect(2, 2, 8, 8));
  ets_IntRect collapsed(0, 0, 10, 10);
  collapsed += -6;
  EXPECT_EQ(collapsed, ets_IntRect(4, 4, 4, 4));
  // Scaling works about the centre (5, 5): the half-size of 5 becomes 10, which gives (-5, -5, 15,
  // 15).
  EXPECT_EQ(ets_FloatRect(0, 0, 10, 10) * 2.0f, ets_FloatRect(-5, -5, 15, 15));
  // The centre is 1.5 and the half-size becomes 0.75, so the exact sides would be 0.75 and 2.25;
  // the int result stores them as 1 and 2.
  EXPECT_EQ(ets_IntRect(0, 0, 3, 3) * 0.5f, ets_IntRect(1, 1, 2, 2));
  // Built from a centre, a width and a height: with centre (5, 5), width 3 and height 4, x runs
  // over 4..7 and y over 3..7 for ints, and 3.5..6.5 by 3..7 for floats.
  EXPECT_EQ(ets_IntRect(ets_Int2DVec(5, 5), 3, 4), ets_IntRect(4, 3, 7, 7));
  EXPECT_EQ(ets_FloatRect(ets_Float2DVec(5, 5), 3, 4), ets_FloatRect(3.5f, 3, 6.5f, 7));
  // Converting through the constructor truncates toward zero: -1.5 gives -1, 0.5 gives 0, 2.7
  // gives 2 and 3.9 gives 3.
  EXPECT_EQ(ets_IntRect(ets_FloatRect(-1.5f, 0.5f, 2.7f, 3.9f)), ets_IntRect(-1, 0, 2, 3));
  ets_IntRect rounded;
  // With ebs_ROUND, -1.5 gives -1 while 0.5, 2.7 and 3.9 give 1, 3 and 4, which matches adding one
  // half and then flooring.
  EXPECT_EQ(rounded.import(ets_FloatRect(-1.5f, 0.5f, 2.7f, 3.9f), ebs_ROUND),
            ets_IntRect(-1, 1, 3, 4));
  EXPECT_THROW(rounded.import(ets_FloatRect(), static_cast<ebs_FloatConvType>(9)), ert_Error);
  EXPECT_EQ(rounded, ets_IntRect(-1, 1, 3, 4));
  // Centre sums beyond int32 are formed in 64 bits.
  ets_IntRect wide(2000000000, 0, 2100000000, 10);
  // The two x values sum to 4100000000, which is above the int32 maximum of 2147483647. A factor
  // of 1 must still return the rectangle unchanged.
  EXPECT_EQ(wide * 1.0f, wide);
}

TEST_F(RectTest, RelativeRectanglesAndTransformsBetweenRectangles) {
  // The left operand is read as fractions of the right one. The right rectangle is 20 wide and 40
  // high, so x = 10 + 0.5 * 20 = 20 and y = 20 + 0.5 * 40 = 40.
  EXPECT_EQ(ets_FloatRect(0.5f, 0.5f, 1, 1) * ets_FloatRect(10, 20, 30, 60),
            ets_FloatRect(20, 40, 30, 60));
  // invert yields the frame in which this rectangle would be the unit square. The width is 0.5, so
  // min = -0.25 / 0.5 = -0.5 and max = 0.75 / 0.5 = 1.5.
  EXPECT_EQ(ets_FloatRect(0.25f, 0.25f, 0.75f, 0.75f).invert(),
            ets_FloatRect(-0.5f, -0.5f, 1.5f, 1.5f));
  ets_FloatRect region(3, -2, 7, 9);
  // Inverting a region and then mapping it back onto itself should give the unit square. The min
  // corner is compared with a tolerance because of float rounding.
  ets_FloatRect unit = ets_FloatRect(region).invert() * region;
  EXPECT_NEAR(unit.vecMinE.xE, 0, 1e-6);
  EXPECT_NEAR(unit.vecMinE.yE, 0, 1e-6);
  EXPECT_EQ(unit.vecMaxE, ets_Float2DVec(1, 1));
  // On the zero-width x axis, invert gives 0..1 instead of dividing by zero. The y axis has height
  // 3, so min = -2/3 and max = (1 - 2)/3 = -1/3.
  EXPECT_EQ(ets_FloatRect(2, 2, 2, 5).invert(), ets_FloatRect(0, -2.0f / 3, 1, -1.0f / 3));

  ets_FloatRect from(0, 0, 2, 2);
  ets_FloatRect to(10, 10, 14, 14);
  // ets_TRANS_SCALE maps from onto to: the width grows from 2 to 4, giving a scale of 2, and the
  // min corner (0, 0) lands on (10, 10).
  ets_Float2DAlt scaled = from.alt(to, ets_TRANS_SCALE);
  EXPECT_EQ(scaled.matE, ets_Float2DMat(2, 0, 0, 2));
  EXPECT_EQ(scaled.vecE, ets_Float2DVec(10, 10));
  EXPECT_TRUE(from.alt(to, ets_RIGID) == scaled);
  // ets_TRANS keeps the identity matrix and moves from's centre (1, 1) onto to's centre (12, 12),
  // which gives the offset (11, 11).
  ets_Float2DAlt moved = from.alt(to, ets_TRANS);
  EXPECT_EQ(moved.matE, ets_Float2DMat(1, 0, 0, 1));
  EXPECT_EQ(moved.vecE, ets_Float2DVec(11, 11));
  // ets_RIGID_L2 is a named type that alt rejects. A type number of 0 is rejected with a different
  // message.
  EXPECT_EQ(ebs_errorOf([&] { from.alt(to, ets_RIGID_L2); }),
            "ert_Error ets_Float2DAlt ets_FloatRect::alt( const ets_FloatRect& rectA, ets_AltType "
            "altTypeA ) const: altType 'ets_RIGID_L2' is not handled");
  EXPECT_THAT(ebs_errorOf([&] { from.alt(to, static_cast<ets_AltType>(0)); }),
              HasSubstr("invalid type number '0'"));
  EXPECT_EQ(ets_FloatRect(from).transform(scaled), to);
}

TEST_F(RectTest, SectionConversionsRoundTripAndRefuseEmptyFrames) {
  ets_IntRect frame(0, 0, 100, 50);
  ets_IntRect grid;
  // Maps the rectangle from the 100 by 50 frame into a 200 by 100 grid, a factor of 2 on both
  // axes: (10, 10, 20, 20) becomes (20, 20, 40, 40).
  grid.rescale(ets_IntRect(10, 10, 20, 20), frame, 200, 100);
  EXPECT_EQ(grid, ets_IntRect(20, 20, 40, 40));
  EXPECT_EQ(ets_IntRect().invRescale(grid, frame, 200, 100), ets_IntRect(10, 10, 20, 20));
  ets_FloatRect floatGrid;
  floatGrid.rescale(ets_FloatRect(10, 10, 20, 20), frame, 200, 100);
  EXPECT_EQ(floatGrid, ets_FloatRect(20, 20, 40, 40));
  // invRescale may take the rectangle it writes to as its own input.
  EXPECT_EQ(floatGrid.invRescale(floatGrid, frame, 200, 100), ets_FloatRect(10, 10, 20, 20));

  ets_IntRect kept(1, 2, 3, 4);
  for (const ets_IntRect& empty : {ets_IntRect(5, 0, 5, 10), ets_IntRect(0, 5, 10, 5)}) {
    EXPECT_THAT(ebs_errorOf([&] { kept.rescale(kept, empty, 10, 10); }),
                HasSubstr("ert_RangeError ets_IntRect& ets_IntRect::rescale("));
    EXPECT_THROW(kept.invRescale(kept, empty, 10, 10), ert_RangeError);
  }
  EXPECT_THROW(kept.invRescale(kept, frame, 0, 10), ert_RangeError);
  EXPECT_THROW(kept.rescale(kept, frame, 10, 0), ert_RangeError);
  EXPECT_EQ(kept, ets_IntRect(1, 2, 3, 4));
  ets_IntPolygon polygon = intPolygon({{10, 10}, {30, 40}});
  // Polygons rescale each vertex with the same factors, so (10, 10) becomes (20, 20). Their
  // failing calls, too, leave the vertices as they were.
  EXPECT_EQ(ets_IntPolygon().rescale(polygon, frame, 200, 100)[0], ets_Int2DVec(20, 20));
  EXPECT_THROW(polygon.rescale(polygon, ets_IntRect(), 2, 2), ert_RangeError);
  EXPECT_THROW(polygon.invRescale(polygon, frame, 0, 2), ert_RangeError);
  EXPECT_EQ(polygon[1], ets_Int2DVec(30, 40));
}

TEST_F(RectTest, RecordsRoundTripAndObjectsConvert) {
  ets_FloatRect rect(1, 2.5f, 3, 4);
  // The ASCII record gives the class name, then the min and max vectors, each followed by a
  // trailing space.
  EXPECT_EQ(ebs_recordOf(rect, esm_IO_ASCII),
            "ets_FloatRect vecMin = ( 1, 2.5 ) vecMax = ( 3, 4 ) ");
  ebs_expectRoundTrip(rect);
  ets_IntRect intRect(-1, 2, 3, 4);
  EXPECT_EQ(ebs_recordOf(intRect, esm_IO_ASCII),
            "ets_IntRect vecMin = ( -1, 2 ) vecMax = ( 3, 4 ) ");
  // The binary record is 22 bytes: four 4-byte int32 coordinates (16 bytes) plus 6 bytes ahead of
  // them.
  EXPECT_EQ(ebs_recordOf(intRect, esm_IO_BINARY).size(), 6u + 16u);
  ebs_expectRoundTrip(intRect);
  // The wrapper object's record consists of its own class name followed by the full record of the
  // rectangle it holds.
  ets_FloatRectObj obj(rect);
  EXPECT_EQ(ebs_recordOf(obj, esm_IO_ASCII),
            "ets_FloatRectObj ets_FloatRect vecMin = ( 1, 2.5 ) vecMax = ( 3, 4 ) ");
  ebs_ObjectPtr back = ebs_expectRoundTrip(obj);
  EXPECT_EQ(static_cast<ets_FloatRectObj&>(*back).rectE, rect);

  ets_FloatRect fromObj;
  // Assigning through an ebs_Object reference unwraps an ets_FloatRectObj into an ets_FloatRect.
  // An ets_IntRect refuses the wrapper, and the wrapper refuses a bare rectangle.
  static_cast<ebs_Object&>(fromObj) = obj;
  EXPECT_EQ(fromObj, rect);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(intRect) = obj; }),
            "ert_Error ebs_Object& ets_IntRect::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_FloatRectObj&' into 'ets_IntRect&'");
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(obj) = rect; }),
              HasSubstr("cannot convert class 'ets_FloatRect&' into 'ets_FloatRectObj&'"));

  ets_IntRectSize size(640, 480);
  // The text form has two spaces after "width =" and ends with a space.
  EXPECT_EQ(ebs_textOf(size), "width =  640 height = 480 ");
  ets_IntRectSize read;
  ebs_readText(read, ebs_textOf(size));
  EXPECT_EQ(read.heightE, 480);
  ets_IntRectSize left(10, 20);
  // The sum is discarded; the checks below show that operator+ changed left itself, to (11, 22).
  left + ets_IntRectSize(1, 2);
  EXPECT_EQ(left.widthE, 11);
  EXPECT_EQ(left.heightE, 22);

  ets_FloatRectObjPtr ptr;
  const std::string text = "ets_FloatRectObj ets_FloatRect vecMin = ( 0, 0 ) vecMax = ( 1, 1 )";
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  // Loading the pointer from ASCII text creates an ets_FloatRectObj, the object type that the text
  // names first.
  ptr.load(in);
  EXPECT_EQ(ptr->rectE, ets_FloatRect(0, 0, 1, 1));
}

TEST_F(RectTest, FloatPolygonGeometry) {
  ets_FloatPolygon sq = square();
  // The area is signed: it is +100 for the vertex order of square() and -100 when that order is
  // reversed.
  EXPECT_FLOAT_EQ(sq.area(), 100);
  ets_FloatPolygon reversed;
  reversed.size(4, false);
  for (int32 i = 0; i < 4; ++i) reversed[i] = sq[3 - i];
  EXPECT_FLOAT_EQ(reversed.area(), -100);
  EXPECT_FLOAT_EQ(sq.circumference(), 40);
  EXPECT_EQ(sq.center(), ets_Float2DVec(5, 5));
  EXPECT_EQ(sq.boundingBox(), ets_FloatRect(0, 0, 10, 10));
  // A polygon without vertices has an inverted bounding box, with min at FLT_MAX and max at
  // -FLT_MAX. Its centre is (0, 0).
  ets_FloatRect none = ets_FloatPolygon().boundingBox();
  EXPECT_EQ(none.vecMinE.xE, FLT_MAX);
  EXPECT_EQ(none.vecMaxE.yE, -FLT_MAX);
  EXPECT_EQ(ets_FloatPolygon().center(), ets_Float2DVec(0, 0));

  struct Inside {
    float x, y;
    bool inside;
  };
  // Points on the right edge (x = 10) and the bottom edge (y = 0) count as inside, while points on
  // the left and top edges do not. The integer polygon converted from the same square gives the
  // same answers.
  const Inside points[] = {{5, 5, true},   {10, 5, true},  {5, 0, true},
                           {0, 5, false},  {5, 10, false}, {15, 5, false}};
  ets_IntPolygon intSquare(sq);
  for (const Inside& p : points) {
    EXPECT_EQ(sq.contains(p.x, p.y), p.inside) << p.x << ", " << p.y;
    EXPECT_EQ(intSquare.contains(static_cast<int32>(p.x), static_cast<int32>(p.y)), p.inside)
        << p.x << ", " << p.y;
  }

  struct Along {
    float s;
    ets_Float2DVec point;
  };
  // position walks the outline by arc length from the first vertex. At 15 it has covered the
  // 10-unit bottom edge and 5 units up the right edge, giving (10, 5). At 40 it is back at the
  // start, 45 wraps round to (5, 0), and -5 continues the first edge backwards to (-5, 0).
  const Along positions[] = {{0, {0, 0}}, {15, {10, 5}}, {40, {0, 0}}, {45, {5, 0}}, {-5, {-5, 0}}};
  for (const Along& a : positions) {
    ets_Float2DVec p = sq.position(a.s);
    EXPECT_NEAR(p.xE, a.point.xE, 1e-5) << a.s;
    EXPECT_NEAR(p.yE, a.point.yE, 1e-5) << a.s;
  }

  EXPECT_TRUE(ets_FloatPolygon(ets_FloatRect(1, 2, 3, 4)) ==
              ets_FloatPolygon(ets_IntPolygon(ets_IntRect(1, 2, 3, 4))));
  // Like the rectangle constructor, this truncates toward zero: -1.5 gives -1, 0.5 gives 0, 2.7
  // gives 2 and 3.9 gives 3.
  ets_IntPolygon truncated(ets_FloatRect(-1.5f, 0.5f, 2.7f, 3.9f));
  EXPECT_TRUE(truncated == intPolygon({{-1, 0}, {2, 0}, {2, 3}, {-1, 3}}));
  ets_FloatPolygon scaled;
  // Scales sq by 2 about (5, 5), giving the 20-unit square from (-5, -5) to (15, 15).
  scaled.scale(2, ets_Float2DVec(5, 5), sq);
  EXPECT_TRUE(scaled == ets_FloatPolygon(ets_FloatRect(-5, -5, 15, 15)));
  ets_FloatPolygon one;
  one.size(1, false);
  one[0] = ets_Float2DVec(1, 0);
  // Rotates by roughly pi/2 about the origin, which takes (1, 0) to (0, 1). The x result is only
  // near 0 because the float angle is not exactly pi/2.
  one.rotate(1.57079637f, ets_Float2DVec(0, 0), one);
  EXPECT_NEAR(one[0].xE, 0, 1e-7);
  EXPECT_FLOAT_EQ(one[0].yE, 1);
  // Moving by (5, 5) shifts the first vertex from (-5, -5) to (0, 0).
  scaled.move(ets_Float2DVec(5, 5), scaled);
  EXPECT_EQ(scaled[0], ets_Float2DVec(0, 0));
}

TEST_F(RectTest, IntPolygonSimplification) {
  ets_IntPolygon withMidpoint = intPolygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  ert_TmplList<ets_Int2DVec> outline;
  for (int32 i = 0; i < withMidpoint.size(); ++i) outline.add(withMidpoint[i]);
  // omissionArcError rates the cost of dropping vertex i from the list. The midpoint (5, 0) lies
  // on a straight edge and costs 0; the corner (10, 10) costs about 15.708.
  EXPECT_EQ(withMidpoint.omissionArcError(outline, 1), 0.0f);
  EXPECT_NEAR(withMidpoint.omissionArcError(outline, 3), 15.708f, 1e-3);
  ert_TmplList<ets_Int2DVec> spike;
  spike.add(ets_Int2DVec(0, 0));
  spike.add(ets_Int2DVec(5, 0));
  spike.add(ets_Int2DVec(0, 0));
  EXPECT_EQ(withMidpoint.omissionArcError(spike, 1), 6.2831854820251465f);
  // Index 3 lies outside the three-entry list, so the call throws.
  EXPECT_THROW(withMidpoint.omissionArcError(spike, 3), ert_RangeError);

  ets_IntPolygon simplified(withMidpoint);
  // A threshold of 0 drops only vertices whose error is 0, here the midpoint (5, 0). A threshold
  // of -1 drops nothing at all.
  simplified.simplify(0);
  EXPECT_TRUE(simplified == intPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  ets_IntPolygon kept(withMidpoint);
  kept.simplify(-1);
  EXPECT_TRUE(kept == withMidpoint);
  ets_IntPolygon square10 = intPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Even a large threshold leaves two vertices; simplify never goes below two.
  square10.simplify(100);
  EXPECT_EQ(square10.size(), 2);
  // The repeated (10, 0) costs nothing to drop, so only the four corners remain.
  ets_IntPolygon repeated = intPolygon({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}});
  repeated.simplify(0);
  EXPECT_EQ(repeated.size(), 4);

  ert_TmplList<float> errors;
  // An empty list is rejected. When values tie, the first smallest wins: for 3, 1, 1 the answer is
  // index 1.
  EXPECT_EQ(ebs_errorOf([&] { kept.indexSmallest(errors); }),
            "ert_RangeError int32 ets_IntPolygon::indexSmallest( const ert_TmplList<float>& "
            "floatListA ) const: float list is empty");
  errors.add(3);
  errors.add(1);
  errors.add(1);
  EXPECT_EQ(kept.indexSmallest(errors), 1);
}

using Outline = std::vector<std::pair<int32, int32>>;

// Converts the polygon to plain pairs so that gtest can compare and print the outlines.
Outline outlineOf(const ets_IntPolygon& polygonA) {
  Outline outline;
  for (int32 i = 0; i < polygonA.size(); ++i) outline.emplace_back(polygonA[i].xE, polygonA[i].yE);
  return outline;
}

ets_IntPolygon polygonOf(const Outline& outlineA) {
  ets_IntPolygon polygon;
  polygon.size(static_cast<int32>(outlineA.size()), false);
  for (int32 i = 0; i < polygon.size(); ++i) {
    polygon[i] = ets_Int2DVec(outlineA[i].first, outlineA[i].second);
  }
  return polygon;
}

// The removal rule restated plainly: rate every vertex on the whole outline;
// then, while more than two remain, scan for the first smallest error, stop
// unless the threshold is at least that error, else drop that vertex and
// rate its two new neighbours again.
Outline simplifiedByScan(const Outline& outlineA, float thresholdA) {
  // With fewer than three vertices nothing can be removed, so empty, one- and two-vertex outlines
  // come back as they are.
  if (outlineA.size() < 3) return outlineA;
  // An empty polygon serves only to call omissionArcError, which rates the vertices of the list
  // passed to it.
  const ets_IntPolygon rater;
  ert_TmplList<ets_Int2DVec> vertices;
  for (const auto& v : outlineA) vertices.add(ets_Int2DVec(v.first, v.second));
  std::vector<float> errors;
  for (int32 i = 0; i < vertices.size(); ++i) errors.push_back(rater.omissionArcError(vertices, i));
  while (vertices.size() > 2) {
    int32 f = 0;
    // The strict comparison keeps the earliest of tied minima. If errors[0] is NaN, no comparison
    // succeeds and f stays 0.
    for (int32 i = 1; i < static_cast<int32>(errors.size()); ++i) {
      if (errors[i] < errors[f]) f = i;
    }
    // The negated test stops on a NaN threshold or a NaN error as well as on an error above the
    // threshold.
    if (!(thresholdA >= errors[f])) break;
    vertices.remove(f);
    // The errors vector has to keep step with vertices so that each index still names the same
    // vertex.
    errors.erase(errors.begin() + f);
    const int32 n = vertices.size();
    // After removing f, the old neighbours sit at (f - 1) mod n and f mod n. For example, if the
    // last of 4 vertices goes (f = 3, n = 3), the neighbours are at 2 and 0. Only these two are
    // rated again.
    errors[(f + n - 1) % n] = rater.omissionArcError(vertices, (f + n - 1) % n);
    errors[f % n] = rater.omissionArcError(vertices, f % n);
  }
  Outline result;
  for (int32 i = 0; i < vertices.size(); ++i) result.emplace_back(vertices[i].xE, vertices[i].yE);
  return result;
}

// Requires simplify to produce exactly the outline that the reference scan above produces.
void expectSimplifiedAsByScan(const Outline& outlineA, float thresholdA) {
  ets_IntPolygon polygon = polygonOf(outlineA);
  polygon.simplify(thresholdA);
  EXPECT_EQ(outlineOf(polygon), simplifiedByScan(outlineA, thresholdA))
      << "threshold " << thresholdA << ", " << ::testing::PrintToString(outlineA);
}

TEST_F(RectTest, IntPolygonSimplificationOrderAndTies) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Outline square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // A unit bump on the bottom edge: its two upper corners tie at pi/2;
  // dropping the first leaves the other (2.68) and the lower left corner
  // (1.62) above the threshold.
  const Outline bump = {{0, 0}, {4, 0}, {4, 1}, {5, 1}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  // (1, 1) lies on the chord from (0, 0) to (5, 5), but the rounded cosine
  // of its angle exceeds 1: its error is not a number, so it is never
  // dropped, and as the first vertex it stops the removals.
  const Outline diagonalFirst = {{1, 1}, {5, 5}, {5, 8}, {5, 10}, {0, 10}, {0, 0}};
  // With (1, 1) at the end of the outline, its NaN error never wins the strict comparison. The
  // collinear (5, 8), with error 0, is dropped instead.
  const Outline diagonalLast = {{5, 5}, {5, 8}, {5, 10}, {0, 10}, {0, 0}, {1, 1}};
  struct Case {
    Outline outline;
    float threshold;
    Outline expected;
  };
  // Covers the edge cases: an empty outline, two vertices, three identical points, a threshold
  // just under the corner cost of about 15.708, NaN, and infinity.
  const Case cases[] = {
      {{}, 100, {}},
      {{{0, 0}, {5, 5}}, 100, {{0, 0}, {5, 5}}},
      {{{3, 3}, {3, 3}, {3, 3}}, 0, {{3, 3}, {3, 3}}},
      {square, 15, square},
      {square, nan, square},
      // All four corners tie: the first goes, then (10, 10), whose
      // neighbours did not change, is the smallest.
      {square, 100, {{10, 0}, {0, 10}}},
      {square, inf, {{10, 0}, {0, 10}}},
      {{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, square},
      {bump, 1.6f, {{0, 0}, {4, 0}, {5, 1}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {diagonalFirst, 2, diagonalFirst},
      {diagonalLast, 2, {{5, 5}, {5, 10}, {0, 10}, {0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    ets_IntPolygon polygon = polygonOf(c.outline);
    polygon.simplify(c.threshold);
    EXPECT_EQ(outlineOf(polygon), c.expected) << ::testing::PrintToString(c.outline);
    expectSimplifiedAsByScan(c.outline, c.threshold);
  }

  // The pixel staircase around a disc of radius 60, as a boundary trace
  // gives it.
  Outline staircase;
  // Walks the boundary counterclockwise from (60, 0). At each step it moves either x or y by one,
  // choosing the move whose x^2 + y^2 stays closer to 3600, and it stops on returning to the
  // start.
  int32 x = 60;
  int32 y = 0;
  do {
    staircase.emplace_back(x, y);
    const int32 stepX = y >= 0 ? -1 : 1;
    const int32 stepY = x >= 0 ? 1 : -1;
    const int32 missX = std::abs((x + stepX) * (x + stepX) + y * y - 3600);
    const int32 missY = std::abs(x * x + (y + stepY) * (y + stepY) - 3600);
    if (missX < missY) x += stepX;
    else y += stepY;
  } while (x != 60 || y != 0);
  // A closed trace of this disc takes more than 400 unit steps. The assertion also catches a walk
  // that ended too early.
  ASSERT_GT(staircase.size(), 400u);
  for (float threshold : {0.5f, 2.0f, 20.0f}) expectSimplifiedAsByScan(staircase, threshold);
}

TEST_F(RectTest, IntPolygonSimplificationOfRandomOutlines) {
  // A fixed seed makes every round repeatable.
  std::mt19937 random(20261215);
  const auto pick = [&](int32 lowA, int32 highA) {
    return std::uniform_int_distribution<int32>(lowA, highA)(random);
  };
  // Round r uses thresholds[r % 8], which cycles through a negative value, zero, NaN-free finite
  // values and infinity.
  const float thresholds[] = {-1.0f, 0.0f, 0.5f, 1.6f, 2.0f, 5.0f, 30.0f,
                              std::numeric_limits<float>::infinity()};
  for (int32 round = 0; round < 300; ++round) {
    Outline outline;
    const int32 count = pick(0, 40);
    if (round % 3 == 0) {
      // Points of a small grid: many repeats and collinear triples.
      while (static_cast<int32>(outline.size()) < count) outline.emplace_back(pick(0, 4), pick(0, 4));
    } else {
      // Straight runs in the eight directions and beyond, with steps that
      // stand still now and then.
      int32 x = 0;
      int32 y = 0;
      while (static_cast<int32>(outline.size()) < count) {
        // Each run repeats one step (dx, dy), with each part in -2..2, so a zero step gives
        // repeated points. Every third round, counted from 2, multiplies each step by a random
        // 0..3.
        const int32 dx = pick(-2, 2);
        const int32 dy = pick(-2, 2);
        for (int32 run = pick(1, 6); run > 0 && static_cast<int32>(outline.size()) < count; --run) {
          outline.emplace_back(x, y);
          x += round % 3 == 1 ? dx : dx * pick(0, 3);
          y += round % 3 == 1 ? dy : dy * pick(0, 3);
        }
      }
    }
    expectSimplifiedAsByScan(outline, thresholds[round % 8]);
  }
}

TEST_F(RectTest, PolygonRecordsNameTheirClass) {
  ets_FloatPolygon sq = square();
  // The ASCII polygon record gives the class name, the vertex count and the bracketed list of
  // vertices.
  EXPECT_EQ(ebs_recordOf(sq, esm_IO_ASCII),
            "ets_FloatPolygon size = 4 ( ( 0, 0 ), ( 10, 0 ), ( 10, 10 ), ( 0, 10 ) )");
  ets_FloatPolygon read;
  // A binary record must read back equal to the source polygon.
  ebs_readRecord(read, ebs_recordOf(sq, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_TRUE(read == sq);
  ets_IntPolygon intSquare(sq);
  EXPECT_THAT(ebs_recordOf(intSquare, esm_IO_ASCII), ::testing::StartsWith("ets_IntPolygon size = 4"));
  ets_IntPolygonPtr ptr;
  std::string record = ebs_recordOf(intSquare, esm_IO_BINARY);
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  // Loading the pointer from the binary record creates an ets_IntPolygon, since the record names
  // that class.
  ptr.load(in);
  EXPECT_TRUE(*ptr == intSquare);
  // ets_create is expected to throw ert_Error for this id.
  EXPECT_THROW(ets_create(0x1012), ert_Error);
}

}  // namespace
}  // namespace rect_test
