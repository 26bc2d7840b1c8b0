// Lines, 3D triangles and the normaliser.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/Line.h"
#include "vision/zendrik_legacy/ets/Normalizer.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"

namespace shapes_test {
namespace {

using ::testing::HasSubstr;

// Fixture whose SetUpTestSuite calls ets_init once, before the first test of the suite runs.
class ShapesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ets_init(); }
};

// Builds a triangle by setting its three vertices directly.
ets_Triangle3D triangle(const ets_Float3DVec& p1A, const ets_Float3DVec& p2A,
                        const ets_Float3DVec& p3A) {
  ets_Triangle3D result;
  result.p1E = p1A;
  result.p2E = p2A;
  result.p3E = p3A;
  return result;
}

void expectVertices(const ets_Triangle3D& triangleA, const ets_Float3DVec& p1A,
                    const ets_Float3DVec& p2A, const ets_Float3DVec& p3A) {
  EXPECT_EQ(triangleA.p1E, p1A);
  EXPECT_EQ(triangleA.p2E, p2A);
  EXPECT_EQ(triangleA.p3E, p3A);
}

TEST_F(ShapesTest, LinesMeetAtTheParameterOfTheirCrossing) {
  const ets_Line horizontal(ets_Double2DVec(0, 0), ets_Double2DVec(1, 0));
  const ets_Line vertical(ets_Double2DVec(5, -1), ets_Double2DVec(0, 2));
  // intersection returns the parameter along this line where the other line crosses it. The
  // horizontal line meets x = 5 at t = 5, and point(t) gives start + t * direction.
  double t = horizontal.intersection(vertical);
  EXPECT_DOUBLE_EQ(t, 5.0);
  EXPECT_EQ(horizontal.point(t), ets_Double2DVec(5, 0));
  // Seen from the other line, the crossing is half a direction up.
  EXPECT_DOUBLE_EQ(vertical.intersection(horizontal), 0.5);
  // A slanted line: (1, 1) + s (2, 1) meets y = 3 at s = 2, in (5, 3).
  const ets_Line slanted(ets_Double2DVec(1, 1), ets_Double2DVec(2, 1));
  const ets_Line row(ets_Double2DVec(-7, 3), ets_Double2DVec(4, 0));
  EXPECT_DOUBLE_EQ(slanted.intersection(row), 2.0);
  EXPECT_EQ(slanted.point(2), ets_Double2DVec(5, 3));

  const ets_Line parallel(ets_Double2DVec(0, 3), ets_Double2DVec(-2, 0));
  const ets_Line still(ets_Double2DVec(2, 2), ets_Double2DVec(0, 0));
  // Parallel lines, and lines with a zero direction on either side, give 3.4028234663852886e+38,
  // the largest float, widened to double.
  EXPECT_EQ(horizontal.intersection(parallel), 3.4028234663852886e+38);
  EXPECT_EQ(still.intersection(vertical), 3.4028234663852886e+38);
  EXPECT_EQ(vertical.intersection(still), 3.4028234663852886e+38);
  EXPECT_EQ(horizontal.pid().id(), 0x101Cu);
}

TEST_F(ShapesTest, LineRecordsHaveNoHeader) {
  const ets_Line line(ets_Double2DVec(1, 2.5), ets_Double2DVec(-3, 4));
  // The text form has no class header: just the start line and the direction line.
  EXPECT_EQ(ebs_textOf(line), "start = ( 1, 2.5 )\ndirection = ( -3, 4 )\n");
  ets_Line back;
  // Reading tolerates extra or missing spaces around "=". A wrong key produces an error that
  // mentions the expected "start =".
  ebs_readText(back, "start =( 1, 2.5 ) direction =   ( -3, 4 )");
  EXPECT_EQ(back.startE, line.startE);
  EXPECT_EQ(back.directionE, line.directionE);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(back, "begin = ( 1, 2 )"); }), HasSubstr("start ="));

  esm_OutMemStream out(esm_IO_BINARY);
  line.write(out);
  // The binary form is four raw doubles with no header: start x, start y, direction x, direction
  // y.
  const std::string bytes =
      ebs_rawBytes(1.0) + ebs_rawBytes(2.5) + ebs_rawBytes(-3.0) + ebs_rawBytes(4.0);
  EXPECT_EQ(ebs_bytesOf(out), bytes);
  esm_InMemStream in(bytes.data(), static_cast<int64>(bytes.size()), esm_IO_BINARY);
  ets_Line fromBinary;
  fromBinary.read(in);
  EXPECT_EQ(fromBinary.directionE, ets_Double2DVec(-3, 4));

  ets_LineArr lines;
  lines.size(2, false);
  lines[1] = line;
  EXPECT_EQ(lines[1].startE, ets_Double2DVec(1, 2.5));
}

TEST_F(ShapesTest, InsideTestDependsOnTheWindingOnlyOnTheEdges) {
  const ets_Float3DVec a(0, 0, 0);
  const ets_Float3DVec b(10, 0, 0);
  const ets_Float3DVec c(0, 10, 0);
  struct Case {
    ets_Float2DVec point;
    bool counterClockwise;
    bool clockwise;
  };
  // Columns: the point, then the expected result for counterclockwise winding, then the expected
  // result for clockwise winding. Strictly inner points pass both and outer points fail both.
  // Points on an edge or a vertex pass only under clockwise winding.
  const Case cases[] = {
      {ets_Float2DVec(1, 1), true, true},   {ets_Float2DVec(5, 0), false, true},
      {ets_Float2DVec(0, 5), false, true},  {ets_Float2DVec(5, 5), false, true},
      {ets_Float2DVec(6, 6), false, false}, {ets_Float2DVec(-1, 1), false, false},
      {ets_Float2DVec(0, 0), false, true},
  };
  const ets_Triangle3D ccw = triangle(a, b, c);
  const ets_Triangle3D cw = triangle(a, c, b);
  for (const Case& k : cases) {
    EXPECT_EQ(ccw.insideXY(k.point), k.counterClockwise) << k.point.xE << "," << k.point.yE;
    EXPECT_EQ(cw.insideXY(k.point), k.clockwise) << k.point.xE << "," << k.point.yE;
  }
  // Every point of a degenerate triangle's line is inside.
  const ets_Triangle3D flat = triangle(a, b, ets_Float3DVec(20, 0, 0));
  // For the collinear triangle, (-3, 0) counts as inside even though it lies beyond the segment
  // from 0 to 20. (3, 1) lies off the line and does not.
  EXPECT_TRUE(flat.insideXY(ets_Float2DVec(-3, 0)));
  EXPECT_FALSE(flat.insideXY(ets_Float2DVec(3, 1)));
}

TEST_F(ShapesTest, TriangleMeasures) {
  const ets_Triangle3D t =
      triangle(ets_Float3DVec(0, 0, 0), ets_Float3DVec(10, 0, 0), ets_Float3DVec(0, 10, 0));
  // (10, 0, 0) crossed with (0, 10, 0) gives (0, 0, 100). Swapping p2 and p3 flips the sign.
  EXPECT_EQ(t.surfaceVec(), ets_Float3DVec(0, 0, 100));
  EXPECT_EQ(triangle(t.p1E, t.p3E, t.p2E).surfaceVec(), ets_Float3DVec(0, 0, -100));
  // The centre uses the float 0.333333, not a third.
  EXPECT_EQ(t.center().xE, 10.0f * 0.333333f);
  EXPECT_EQ(t.center().zE, 0.0f);
  EXPECT_TRUE(t.boundingBoxXY() == ets_FloatRect(0, 0, 10, 10));
  // In each permutation, baseIndex names the slot that holds (0, 0, 0): 0, then 1, then 2.
  EXPECT_EQ(t.baseIndex(), 0);
  EXPECT_EQ(triangle(t.p2E, t.p1E, t.p3E).baseIndex(), 1);
  EXPECT_EQ(triangle(t.p2E, t.p3E, t.p1E).baseIndex(), 2);

  const ets_Triangle3D unit =
      triangle(ets_Float3DVec(0, 0, 0), ets_Float3DVec(1, 0, 0), ets_Float3DVec(0, 1, 0));
  const ets_Triangle3D target =
      triangle(ets_Float3DVec(2, 3, 5), ets_Float3DVec(4, 3, 5), ets_Float3DVec(2, 5, 5));
  // prjAlt maps the unit triangle's XY onto the target: a scale of 2, with (0, 0) landing on (2,
  // 3).
  ets_Float2DAlt alt = unit.prjAlt(target);
  EXPECT_TRUE(alt.matE == ets_Float2DMat(2, 0, 0, 2));
  EXPECT_EQ(alt.vecE, ets_Float2DVec(2, 3));
  // A general pair: every vertex lands on its partner.
  const ets_Triangle3D from =
      triangle(ets_Float3DVec(1, 2, 0), ets_Float3DVec(4, 3, 0), ets_Float3DVec(2, 6, 0));
  const ets_Triangle3D onto =
      triangle(ets_Float3DVec(-1, 0, 0), ets_Float3DVec(3, -2, 0), ets_Float3DVec(5, 7, 0));
  ets_Float2DAlt general = from.prjAlt(onto);
  EXPECT_EQ(general * ets_Float2DVec(from.p2E), ets_Float2DVec(onto.p2E));
  EXPECT_EQ(general * ets_Float2DVec(from.p3E), ets_Float2DVec(onto.p3E));
  // A source with two equal vertices yields a default-constructed matrix.
  EXPECT_TRUE(triangle(t.p1E, t.p2E, t.p2E).prjAlt(t).matE == ets_Float2DMat());
}

TEST_F(ShapesTest, CreateTakesAnIndexTripleAndRefusesOutsideIndices) {
  ets_Float3DVecArr points;
  points.size(3, false);
  points[0] = ets_Float3DVec(1, 2, 3);
  points[1] = ets_Float3DVec(4, 5, 6);
  points[2] = ets_Float3DVec(7, 8, 9);
  // The index triple picks points in order: 2, 0, 1.
  ets_Triangle3D t(ets_Int3DVec(2, 0, 1), points);
  expectVertices(t, points[2], points[0], points[1]);
  ets_Float2DVecArr flat(points);
  // Taking the points from a 2D array sets every z to 0. Repeated indices are accepted.
  expectVertices(ets_Triangle3D(ets_Int3DVec(1, 1, 2), flat), ets_Float3DVec(4, 5, 0),
                 ets_Float3DVec(4, 5, 0), ets_Float3DVec(7, 8, 0));

  // Indices 3, -1 and 1 << 30 fall outside the three points. Both array forms throw ert_RangeError
  // and leave the triangle unchanged.
  for (const ets_Int3DVec& index :
       {ets_Int3DVec(3, 0, 1), ets_Int3DVec(0, -1, 1), ets_Int3DVec(0, 1, 1 << 30)}) {
    ets_Triangle3D kept(t);
    EXPECT_THAT(ebs_errorOf([&] { kept.create(index, points); }),
                HasSubstr("ert_RangeError ets_Triangle3D& ets_Triangle3D::create( const "
                          "ets_Int3DVec& indexA, const ets_Float3DVecArr& arrA ): index"));
    EXPECT_THAT(ebs_errorOf([&] { kept.create(index, flat); }), HasSubstr("outside the 3 points"));
    expectVertices(kept, points[2], points[0], points[1]);
  }
}

TEST_F(ShapesTest, TriangleRecordsTakeKeysInAnyOrder) {
  const ets_Triangle3D t =
      triangle(ets_Float3DVec(1, 2, 3), ets_Float3DVec(4, 5, 6), ets_Float3DVec(7, 8, -9.5f));
  EXPECT_EQ(
      ebs_recordOf(t, esm_IO_ASCII),
      "ets_Triangle3D 1.00\n{\n\tp1 = ( 1, 2, 3 )\n\tp2 = ( 4, 5, 6 )\n\tp3 = ( 7, 8, -9.5 )\n}\n");
  // The binary record is the header followed by nine raw floats, p1 to p3 in order.
  std::string binary = ebs_binaryHeader(0x1033);
  for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, -9.5f}) {
    binary += ebs_rawBytes(value);
  }
  EXPECT_EQ(ebs_recordOf(t, esm_IO_BINARY), binary);
  ebs_ObjectPtr back = ebs_expectRoundTrip(t);
  EXPECT_TRUE(*back == t);

  ets_Triangle3D partial = triangle(ets_Float3DVec(), ets_Float3DVec(0, 1, 0), ets_Float3DVec());
  // Keys may come in any order. A repeated p3 overwrites the earlier one, and a missing p2 keeps
  // its old value of (0, 1, 0).
  ebs_readText(partial,
               "ets_Triangle3D 1.00 { p3 = ( 7, 8, 9 ) p1 = ( 1, 2, 3 ) p3 = ( 0, 0, 1 ) }");
  expectVertices(partial, ets_Float3DVec(1, 2, 3), ets_Float3DVec(0, 1, 0),
                 ets_Float3DVec(0, 0, 1));
  // Both a missing closing brace and an unknown key, p4, produce "'}' expected".
  for (const char* text :
       {"ets_Triangle3D 1.00 { p1 = ( 1, 2, 3 )", "ets_Triangle3D 1.00 { p4 = ( 1, 2, 3 ) }"}) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(partial, text); }), HasSubstr("'}' expected"))
        << text;
  }
  // Version 1.01 is rejected as newer than the version the reader handles.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(partial, "ets_Triangle3D 1.01 { }"); }),
              HasSubstr("is newer than version"));

  EXPECT_EQ(ebs_errorOf([&] { partial = ets_Float3DVecArr(); }),
            "ert_Error ebs_Object& ets_Triangle3D::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ets_Float3DVecArr&' into 'ets_Triangle3D&'");
  // Assigning through an ebs_Object reference copies all three vertices. Changing only p3's z by
  // 0.1 is enough to make the triangles compare unequal.
  partial = static_cast<const ebs_Object&>(t);
  EXPECT_TRUE(partial == t);
  EXPECT_FALSE(partial == triangle(t.p1E, t.p2E, ets_Float3DVec(7, 8, -9.6f)));
}

TEST_F(ShapesTest, NormaliserScalesToUnitLength) {
  ebs_ObjectPtr created;
  created.adopt(ets_create(0x102A));
  // The created object is used through the ets_VectorMap interface.
  const ets_VectorMap& normaliser = static_cast<const ets_VectorMap&>(*created);
  ets_FloatVec v;
  v.size(2, false);
  v[0] = 3;
  v[1] = 4;
  // The vector is divided by its length, 5, which gives (0.6, 0.8).
  ets_FloatVec unit = normaliser.map(v);
  ASSERT_EQ(unit.size(), 2);
  EXPECT_FLOAT_EQ(unit[0], 0.6f);
  EXPECT_FLOAT_EQ(unit[1], 0.8f);
  v.init(0);
  // A zero vector keeps its size and comes back as zeros instead of being divided by zero.
  unit = normaliser.map(v);
  ASSERT_EQ(unit.size(), 2);
  EXPECT_EQ(unit[0], 0.0f);
  EXPECT_EQ(unit[1], 0.0f);

  // The normaliser has no fields, so its ASCII record is the name and version, and its binary
  // record is the header alone.
  EXPECT_EQ(ebs_recordOf(normaliser, esm_IO_ASCII), "ets_Normalizer 1.00\n");
  EXPECT_EQ(ebs_recordOf(normaliser, esm_IO_BINARY), ebs_binaryHeader(0x102A));
  ebs_expectRoundTrip(normaliser);
  ebs_ObjectPtr triangleObject;
  triangleObject.adopt(ets_create(0x1033));
  EXPECT_EQ(triangleObject->pid().id(), 0x1033u);
  ets_Normalizer other;
  // Assigning a triangle object to a normaliser fails with a conversion error that names both
  // classes.
  EXPECT_EQ(ebs_errorOf([&] { other = *triangleObject; }),
            "ert_Error ebs_Object& ets_Normalizer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ets_Triangle3D&' into 'ets_Normalizer&'");
}

}  // namespace
}  // namespace shapes_test
