// Fixed-size float 2D geometry: points, 2x2 matrices, affine transforms and
// point arrays.
#include <cmath>
#include <limits>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"

namespace geometry_2d_test {
namespace {

using ::testing::HasSubstr;

// The float closest to pi, so angle results can be compared with EXPECT_FLOAT_EQ.
constexpr float kPi = 3.14159274f;

class Geometry2DTest : public testing::Test {
 protected:
  // ets_init comes from the class registry header and runs once, before any test in this suite.
  static void SetUpTestSuite() { ets_init(); }
};

// Float comparison treats -0 and 0 alike, so the signs of the off-diagonal entries are checked
// separately; the diagonal signs are not checked.
void expectBits(const ets_Float2DMat& matA, float a11A, float a12A, float a21A, float a22A) {
  EXPECT_EQ(matA, ets_Float2DMat(a11A, a12A, a21A, a22A));
  EXPECT_EQ(std::signbit(matA.a12E), std::signbit(a12A));
  EXPECT_EQ(std::signbit(matA.a21E), std::signbit(a21A));
}

TEST_F(Geometry2DTest, PointsCompareWithinTheRelativeTolerance) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ets_Float2DVec a;
    ets_Float2DVec b;
    bool equal;
  };
  // At magnitude 1, 1.00005 is inside the tolerance and 1.0002 is outside. 0 against 1e-30 shows
  // there is no absolute floor near zero, and NaN never equals NaN.
  const Case cases[] = {
      {{1, 0}, {1.00005f, 0}, true},   {{1, 0}, {1.0002f, 0}, false},
      {{0, 0}, {-0.0f, -0.0f}, true},  {{0, 0}, {1e-30f, 0}, false},
      {{nan, 0}, {nan, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.xE << " " << c.b.xE;
  }
}

TEST_F(Geometry2DTest, AnglesNormsAndRotations) {
  struct Case {
    ets_Float2DVec v;
    float angle;
  };
  // The zero vector has angle 0, and (-1, 0) gives +pi rather than -pi, so the range includes pi.
  const Case cases[] = {{{0, 0}, 0}, {{-1, 0}, kPi}, {{0, -1}, -kPi / 2}, {{1, 1}, kPi / 4}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.v.angle(), c.angle) << c.v.xE << ", " << c.v.yE;
  // The two-argument angle is signed: swapping the operands negates it, and a zero operand gives
  // 0.
  EXPECT_FLOAT_EQ(ets_Float2DVec(1, 0).angle(ets_Float2DVec(0, 1)), kPi / 2);
  EXPECT_FLOAT_EQ(ets_Float2DVec(0, 1).angle(ets_Float2DVec(1, 0)), -kPi / 2);
  EXPECT_EQ(ets_Float2DVec(0, 0).angle(ets_Float2DVec(1, 0)), 0.0f);

  EXPECT_DOUBLE_EQ(ets_Float2DVec(3, 4).norm(), 5.0);
  EXPECT_DOUBLE_EQ(ets_Float2DVec(3, 4).norm2(), 25.0);
  ets_Float2DVec unit(3, 4);
  unit.normalize();
  EXPECT_FLOAT_EQ(unit.xE, 0.6f);
  // Normalising the zero vector leaves it zero instead of producing NaN.
  EXPECT_EQ(normalize(ets_Float2DVec(0, 0)), ets_Float2DVec(0, 0));
  ets_Float2DVec quarter(1, 2);
  // rotQuartLeft changes quarter in place to (-2, 1). Two chained right turns, each taking (x, y)
  // to (y, -x), then give (1, 2) and finally (2, -1).
  EXPECT_EQ(quarter.rotQuartLeft(), ets_Float2DVec(-2, 1));
  EXPECT_EQ(quarter.rotQuartRight().rotQuartRight(), ets_Float2DVec(2, -1));
  ets_Float2DVec turned(1, 0);
  turned.rotate(kPi / 2);
  // cos(pi/2) is not exactly zero in float, so x gets an absolute bound.
  EXPECT_NEAR(turned.xE, 0, 1e-7);
  EXPECT_FLOAT_EQ(turned.yE, 1);
  // Mirror of (1, 2) across the x axis.
  EXPECT_EQ(ets_Float2DVec(1, 2).mirror(ets_Float2DVec(3, 0)), ets_Float2DVec(1, -2));
  // * of two points is the dot product: 1*3 + 2*4 = 11.
  EXPECT_FLOAT_EQ(ets_Float2DVec(1, 2) * ets_Float2DVec(3, 4), 11);
}

TEST_F(Geometry2DTest, MatrixInverseNormalisationAngleAndSingularValues) {
  // Inverting diag(2, 4) gives diag(0.5, 0.25), and its off-diagonal zeros come out negative.
  expectBits(ets_Float2DMat(2, 0, 0, 4).inverted(), 0.5f, -0.0f, -0.0f, 0.25f);
  // det is 1*4 - 2*2 = 0, so the result is the zero matrix with positive zeros.
  expectBits(invert(ets_Float2DMat(1, 2, 2, 4)), 0, 0, 0, 0);
  // Scaling to determinant 1: det 16, factor 1/sqrt(16) = 1/4, giving diag(0.5, 2).
  EXPECT_EQ(normalize(ets_Float2DMat(2, 0, 0, 8)), ets_Float2DMat(0.5f, 0, 0, 2));
  // A singular matrix cannot be scaled to determinant 1 and comes back unchanged.
  EXPECT_EQ(ets_Float2DMat(1, 2, 2, 4).normalize(), ets_Float2DMat(1, 2, 2, 4));
  // 1*4 - 2*3 = -2.
  EXPECT_FLOAT_EQ(ets_Float2DMat(1, 2, 3, 4).det(), -2);

  // A default-constructed matrix has no angle and yields NaN.
  EXPECT_TRUE(std::isnan(ets_Float2DMat().angle()));
  // A half turn gives -pi here, while the point (-1, 0) gives +pi.
  EXPECT_FLOAT_EQ(ets_Float2DMat(-1, 0, 0, -1).angle(), static_cast<float>(-3.141592654));
  for (float a : {0.3f, 2.5f, -1.2f, -2.9f}) {
    // Angles from all four quadrants survive setRotation followed by angle.
    EXPECT_NEAR(ets_Float2DMat().setRotation(a).angle(), a, 1e-6) << a;
  }
  EXPECT_EQ(ets_Float2DMat(3, 0, 0, 1).eigenValues(), ets_Float2DVec(3, 1));
  // The quarter-turn rotation yields (1, 1), the values the test name calls singular values.
  EXPECT_EQ(ets_Float2DMat(0, -1, 1, 0).eigenValues(), ets_Float2DVec(1, 1));
  // Exact comparison: one unit in the last place makes matrices unequal.
  EXPECT_FALSE(ets_Float2DMat(1, 0, 0, 1) == ets_Float2DMat(std::nextafter(1.0f, 2.0f), 0, 0, 1));
  // Row one: (1*0 + 2*1, 1*1 + 2*0) = (2, 1).
  EXPECT_EQ(ets_Float2DMat(1, 2, 3, 4) * ets_Float2DMat(0, 1, 1, 0), ets_Float2DMat(2, 1, 4, 3));
  EXPECT_EQ(ets_Float2DMat(1, 2, 3, 4) * ets_Float2DVec(1, 1), ets_Float2DVec(3, 7));
}

TEST_F(Geometry2DTest, AffineTransformsScaleRotateComposeAndInvert) {
  ets_Float2DAlt alt;
  // A default transform sends every point to the origin, so both its matrix and its translation
  // start at zero.
  EXPECT_EQ(alt * ets_Float2DVec(5, 7), ets_Float2DVec(0, 0));
  // The centre (1, 1) stays fixed, and (2, 1) maps to x = 1 + 2*(2 - 1) = 3.
  alt.setScale(2, ets_Float2DVec(1, 1));
  EXPECT_EQ(alt * ets_Float2DVec(1, 1), ets_Float2DVec(1, 1));
  EXPECT_EQ(alt * ets_Float2DVec(2, 1), ets_Float2DVec(3, 1));
  EXPECT_EQ(alt.map(ets_Float2DVec(2, 1)), ets_Float2DVec(3, 1));

  ets_Float2DAlt rotation;
  rotation.setRotation(kPi / 2, ets_Float2DVec(0, 0));
  ets_Float2DVec turned = rotation * ets_Float2DVec(1, 0);
  EXPECT_NEAR(turned.xE, 0, 1e-7);
  EXPECT_FLOAT_EQ(turned.yE, 1);

  ets_Float2DAlt rigid;
  rigid.setRigid(1.5f, 0.7f, ets_Float2DVec(3, -2));
  // Composition applies the right-hand operand first.
  ets_Float2DAlt both = rigid * alt;
  for (const ets_Float2DVec& p : {ets_Float2DVec(1, 2), ets_Float2DVec(4, -9)}) {
    EXPECT_EQ(both * p, rigid * (alt * p));
    EXPECT_EQ(rigid.inverted() * (rigid * p), p);
  }

  ets_Float2DAlt singular(ets_Float2DVec(3, 4), ets_Float2DMat(1, 2, 2, 4));
  // A singular matrix inverts to zero, and the translation's components come out as negative
  // zeros.
  singular.invert();
  expectBits(singular.matE, 0, 0, 0, 0);
  EXPECT_TRUE(std::signbit(singular.vecE.xE) && std::signbit(singular.vecE.yE));

  // Matrices exactly, translations within the tolerance.
  ets_Float2DAlt a(ets_Float2DVec(0, 1), ets_Float2DMat(1, 0, 0, 1));
  // A translation differing by 5e-5 is still equal, while a matrix entry differing by 1e-4 is not,
  // and a bare matrix never equals a transform.
  EXPECT_TRUE(a == ets_Float2DAlt(ets_Float2DVec(0, 1.00005f), ets_Float2DMat(1, 0, 0, 1)));
  EXPECT_FALSE(a == ets_Float2DAlt(ets_Float2DVec(0, 1), ets_Float2DMat(1, 0, 0, 1.0001f)));
  EXPECT_FALSE(a == ets_Float2DMat(1, 0, 0, 1));
}

TEST_F(Geometry2DTest, RecordsRoundTripAndReadHandTypedText) {
  ets_Float2DMat mat(1, -2.5f, 3, 4);
  EXPECT_EQ(ebs_recordOf(mat, esm_IO_ASCII), "ets_Float2DMat ( ( 1, -2.5 ), ( 3, 4 ) )");
  ebs_expectRoundTrip(mat);
  ets_Float2DAlt alt(ets_Float2DVec(7, 8), mat);
  EXPECT_EQ(ebs_recordOf(alt, esm_IO_ASCII),
            "ets_Float2DAlt mat = ets_Float2DMat ( ( 1, -2.5 ), ( 3, 4 ) )\nvec = ( 7, 8 )\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(alt);
  EXPECT_TRUE(*back == alt);
  // Binary: header, the matrix's own header and entries, then the translation.
  std::string binary = ebs_recordOf(alt, esm_IO_BINARY);
  ASSERT_EQ(binary.size(), 6u + 6u + 16u + 8u);
  EXPECT_EQ(binary.substr(6, 6), std::string("\0\3\x0A\x10\0\0", 6));

  ets_Float2DAlt typed;
  // The reader accepts line breaks and missing spaces. The matrix swaps coordinates and the
  // translation adds (-1, 2), so (3, 4) becomes (4, 3) and then (3, 5).
  ebs_readRecord(typed, "ets_Float2DAlt mat =\n ets_Float2DMat ((0,1),(1,0))\nvec = ( -1 , 2 )",
                 esm_IO_ASCII);
  EXPECT_EQ(typed * ets_Float2DVec(3, 4), ets_Float2DVec(3, 5));

  EXPECT_EQ(ebs_textOf(ets_Float2DVec(0.5f, -3)), "( 0.5, -3 )");
  ets_Float2DVec point;
  // Exponent notation and missing spaces are accepted.
  ebs_readText(point, "(1e2,-4)");
  EXPECT_EQ(point, ets_Float2DVec(100, -4));
}

TEST_F(Geometry2DTest, PointArraysRoundTripAndCheckCountsAndIndices) {
  ets_Float2DVecArr arr;
  // The empty record keeps two spaces between its parentheses.
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII), "ets_Float2DVecArr size = 0 (  )");
  ebs_expectRoundTrip(arr);
  arr.size(1, false);
  arr[0] = ets_Float2DVec(1, 2);
  ebs_expectRoundTrip(arr);
  // Passing true keeps the existing first element, as the record below shows.
  arr.size(3, true);
  arr[1] = ets_Float2DVec(3, 4);
  arr[2] = ets_Float2DVec(-5, 6.25f);
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII),
            "ets_Float2DVecArr size = 3 ( ( 1, 2 ), ( 3, 4 ), ( -5, 6.25 ) )");
  ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  EXPECT_TRUE(static_cast<ets_Float2DVecArr&>(*back) == arr);
  // A 6-byte header, a 4-byte count, and 8 bytes for each of the three points.
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_BINARY).size(), 6u + 4u + 3u * 8u);

  ebs_IntArr order;
  order.size(2, false);
  // Duplicate indices are allowed; both picked entries are copies of element 2.
  order[0] = 2;
  order[1] = 2;
  ets_Float2DVecArr picked;
  picked.subArr(arr, order);
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked[1], ets_Float2DVec(-5, 6.25f));
  // The source may be the destination itself.
  arr.subArr(arr, order);
  EXPECT_TRUE(arr == picked);
  // After the self-selection arr holds two points, so indices 2 and 3 are both out of range, and
  // the failed call leaves picked at two.
  order[1] = 3;
  EXPECT_THAT(ebs_errorOf([&] { picked.subArr(arr, order); }),
              HasSubstr("ert_RangeError ets_Float2DVecArr& ets_Float2DVecArr::subArr("));
  EXPECT_EQ(picked.size(), 2);

  // Negative and oversized counts are read errors, nothing is allocated.
  for (const char* text : {"ets_Float2DVecArr size = -1 ( )",
                           "ets_Float2DVecArr size = 2000000000 ( ( 1, 2 ) )"}) {
    // A negative count and an oversized count both fail as read errors naming the array size.
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(picked, text, esm_IO_ASCII); }),
                HasSubstr("array size")) << text;
  }
  EXPECT_THROW(ebs_readRecord(picked, std::string("\0\3\x0C\x10\0\0\x02\0\0\0\0\0\x80\x3F", 14),
                              esm_IO_BINARY),
               ert_Error);

  // Only point arrays convert.
  ets_Float2DVecArr target;
  // Only the exact message is checked, which includes both class names.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(target) = ets_Float2DMat(); }),
            "ert_Error ebs_Object& ets_Float2DVecArr::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ets_Float2DMat&' into 'ets_Float2DVecArr&'");
}

}  // namespace
}  // namespace geometry_2d_test
