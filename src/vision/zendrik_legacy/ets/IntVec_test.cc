// Integer 2D and 3D vectors and their arrays.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

namespace int_vec_test {
namespace {

using ::testing::HasSubstr;

// Used for the angle checks below.
constexpr double kPi = 3.141592653589793;

class IntVecTest : public testing::Test {
 protected:
  // Runs once before the suite, since pid() and record reading look up ets_classIdArrG.
  static void SetUpTestSuite() { ets_init(); }
};

TEST_F(IntVecTest, ConversionsTruncateAndImportRounds) {
  // Truncation is toward zero on both signs: 2.7 gives 2 and -2.7 gives -2.
  EXPECT_EQ(ets_Int2DVec(ets_Float2DVec(2.7f, -2.7f)), ets_Int2DVec(2, -2));
  // 1e12 saturates at the int32 maximum, while -3.9 truncates to -3.
  EXPECT_EQ(ets_Int2DVec(ets_Double2DVec(1e12, -3.9)), ets_Int2DVec(2147483647, -3));
  struct Case {
    int32 type;
    ets_Int2DVec expected;
  };
  // For (2.5, -2.5), rounding halves up gives (3, -2), floor gives (2, -3) and ceiling gives (3,
  // -2).
  const Case cases[] = {{1, {3, -2}}, {2, {2, -3}}, {3, {3, -2}}};
  for (const Case& c : cases) {
    ets_Int2DVec v;
    EXPECT_EQ(v.import(ets_Float2DVec(2.5f, -2.5f), static_cast<ebs_FloatConvType>(c.type)),
              c.expected)
        << c.type;
    EXPECT_EQ(v.import(ets_Double2DVec(2.5, -2.5), static_cast<ebs_FloatConvType>(c.type)),
              c.expected)
        << c.type;
  }
  ets_Int2DVec kept(7, 8);
  // 4 lies outside the handled rules; the message starts with the error class name.
  EXPECT_EQ(ebs_errorOf([&] { kept.import(ets_Float2DVec(1, 1), static_cast<ebs_FloatConvType>(4)); }),
            "ert_Error ets_Int2DVec& ets_Int2DVec::import( const ets_Float2DVec& float2DVecA, "
            "ebs_FloatConvType convTypeA ): unhandled conversion type");
  // 0 is refused as well, through the double overload.
  EXPECT_THAT(ebs_errorOf([&] { kept.import(ets_Double2DVec(1, 1), static_cast<ebs_FloatConvType>(0)); }),
              HasSubstr("import( const ets_Double2DVec& double2DVecA"));
  // Both refused imports left the vector untouched because validation precedes assignment.
  EXPECT_EQ(kept, ets_Int2DVec(7, 8));
  // 0.5 truncates to 0.
  EXPECT_EQ(ets_Int3DVec(ets_Float3DVec(1.9f, -1.9f, 0.5f)), ets_Int3DVec(1, -1, 0));
}

TEST_F(IntVecTest, GeometryTruncatesAsDocumented) {
  struct NormalizeCase {
    ets_Int2DVec in;
    ets_Int2DVec out;
  };
  // (3, 4) has length 5 and scales to (0.6, 0.8), hence (0, 0); (49, 0) scales just below 1 in
  // double and also truncates to 0.
  const NormalizeCase normalized[] = {
      {{3, 4}, {0, 0}}, {{5, 0}, {1, 0}}, {{0, -7}, {0, -1}}, {{0, 0}, {0, 0}}, {{49, 0}, {0, 0}}};
  for (const NormalizeCase& c : normalized) {
    EXPECT_EQ(normalize(c.in), c.out) << c.in.xE << ", " << c.in.yE;
  }
  EXPECT_EQ(ets_Int2DVec(3, -3) *= 0.5, ets_Int2DVec(1, -1));
  // cos(pi/2) is not exactly zero, but 10 times it truncates to 0.
  EXPECT_EQ(ets_Int2DVec(10, 0).rotate(kPi / 2), ets_Int2DVec(0, 10));
  EXPECT_EQ(ets_Int2DVec(1, 2).rotQuartLeft(), ets_Int2DVec(-2, 1));
  EXPECT_EQ(ets_Int2DVec(1, 2).rotQuartRight(), ets_Int2DVec(2, -1));
  EXPECT_EQ(ets_Int2DVec(3, 1).mirror(ets_Int2DVec(1, 0)), ets_Int2DVec(3, -1));
  // The truncated projection (1, 1) makes the result (1, 0) instead of the exact reflection (2,
  // 1).
  EXPECT_EQ(ets_Int2DVec(1, 2).mirror(ets_Int2DVec(1, 1)), ets_Int2DVec(1, 0));
  ets_Int2DVec unchanged(1, 2);
  EXPECT_THAT(ebs_errorOf([&] { unchanged.mirror(ets_Int2DVec()); }),
              HasSubstr("ert_RangeError ets_Int2DVec& ets_Int2DVec::mirror("));
  // The refused zero axis changed nothing.
  EXPECT_EQ(unchanged, ets_Int2DVec(1, 2));

  EXPECT_EQ(ets_Int2DVec(0, 0).angle(), 0.0);
  // y is not negative, so the left-pointing vector gets +pi.
  EXPECT_DOUBLE_EQ(ets_Int2DVec(-1, 0).angle(), kPi);
  EXPECT_DOUBLE_EQ(ets_Int2DVec(0, -5).angle(), -kPi / 2);
  EXPECT_DOUBLE_EQ(ets_Int2DVec(1, 0).angle(ets_Int2DVec(0, 1)), kPi / 2);
  EXPECT_DOUBLE_EQ(ets_Int2DVec(1, 0).angle(ets_Int2DVec(0, -1)), -kPi / 2);
  EXPECT_EQ(ets_Int2DVec(0, 0).angle(ets_Int2DVec(3, 1)), 0.0);

  // Squares, dot and cross products beyond int32 are exact.
  ets_Int2DVec big(100000, 100000);
  // 2 times 100000 squared is 2e10, kept exact in int64.
  EXPECT_EQ(big * big, 20000000000LL);
  EXPECT_DOUBLE_EQ(big.norm2(), 2e10);
  // The squared lengths multiply to about 7.8e18, which is formed in double; the positive cross
  // product gives +pi/2.
  EXPECT_DOUBLE_EQ(ets_Int2DVec(70000, 0).angle(ets_Int2DVec(0, 40000)), kPi / 2);
  EXPECT_EQ(ets_Int3DVec(1, 0, 0) % ets_Int3DVec(0, 1, 0), ets_Int3DVec(0, 0, 1));
  // z would be 1e10 and is clamped to the int32 maximum.
  EXPECT_EQ(ets_Int3DVec(100000, 0, 0) % ets_Int3DVec(0, 100000, 0),
            ets_Int3DVec(0, 0, 2147483647));
  // 1e10 + 3 + 8 = 10000000011, exact in int64.
  EXPECT_EQ(ets_Int3DVec(100000, 1, 2) * ets_Int3DVec(100000, 3, 4), 10000000011LL);
  EXPECT_EQ(ets_Int3DVec(0, 3, 4).normalize(), ets_Int3DVec(0, 0, 0));
  EXPECT_EQ(ets_Int3DVec().pid().id(), 0x1017u);
  EXPECT_EQ(ets_Int2DVec().pid().id(), 0x1015u);
}

TEST_F(IntVecTest, ArraysRoundTripAndReadTheOlderForms) {
  ets_Int2DVecArr arr;
  // An empty array survives a write and read in each mode.
  ebs_expectRoundTrip(arr);
  arr.size(2, false);
  arr[0] = ets_Int2DVec(1, 2);
  arr[1] = ets_Int2DVec(3, -4);
  // The text record begins with the class name and then the size and the element tuples.
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII), "ets_Int2DVecArr size = 2 ( ( 1, 2 ), ( 3, -4 ) )");
  ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  EXPECT_TRUE(static_cast<ets_Int2DVecArr&>(*back) == arr);

  ets_Int2DVecArr old;
  // The older text key stands in for the class header.
  ebs_readRecord(old, "Int2DVec array size = 1 ( ( 5, 6 ) )", esm_IO_ASCII);
  ASSERT_EQ(old.size(), 1);
  EXPECT_EQ(old[0], ets_Int2DVec(5, 6));
  // The older binary form is read as well.
  ebs_readRecord(old, std::string("\0\0\0\0\1\0\0\0\7\0\0\0\x08\0\0\0", 16), esm_IO_BINARY);
  EXPECT_EQ(old[0], ets_Int2DVec(7, 8));
  ets_Int3DVecArr triangles;
  ebs_readRecord(triangles, "Int3DVec array size = 1 ( ( 0, 1, 2 ) )", esm_IO_ASCII);
  EXPECT_EQ(triangles[0], ets_Int3DVec(0, 1, 2));
  triangles.size(2, true);
  triangles[1] = ets_Int3DVec(2, 3, 0);
  ebs_expectRoundTrip(triangles);

  // Counts that the data cannot hold are read errors.
  for (const char* text : {"ets_Int2DVecArr size = -1 ( )", "Int2DVec array size = 70000 ( )"}) {
    // A negative count and a count far beyond the data both fail with a message mentioning the
    // array size.
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(old, text, esm_IO_ASCII); }),
                HasSubstr("array size")) << text;
  }
  // A binary count the remaining bytes cannot hold is refused too.
  EXPECT_THROW(ebs_readRecord(old, std::string("\0\0\0\0\xFF\xFF\xFF\x7F", 8), esm_IO_BINARY),
               ert_Error);

  ets_IntPolygon polygon(ets_IntRect(0, 0, 2, 3));
  ets_Int2DVecArr fromPolygon;
  // Assigning through the base goes to the checked operator=, which accepts the polygon as a
  // derived class; its four corners are copied.
  static_cast<ebs_Object&>(fromPolygon) = polygon;
  EXPECT_EQ(fromPolygon.size(), 4);
  // A float array is refused on this path even though a typed float conversion exists.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(fromPolygon) = ets_Float2DVecArr(); }),
            "ert_Error ebs_Object& ets_Int2DVecArr::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'ets_Float2DVecArr&' into 'ets_Int2DVecArr&'");
  ets_Float2DVecArr floats(polygon);
  // The third corner of the 2 by 3 rectangle.
  EXPECT_EQ(floats[2], ets_Float2DVec(2, 3));

  ebs_IntArr order;
  order.add(3);
  order.add(-1);
  // Index -1 is out of range and throws.
  EXPECT_THROW(fromPolygon.subArr(polygon, order), ert_RangeError);
  order[1] = 0;
  fromPolygon.subArr(polygon, order);
  // Index 3 picks the fourth corner, (0, 3).
  EXPECT_EQ(fromPolygon[0], ets_Int2DVec(0, 3));
}

}  // namespace
}  // namespace int_vec_test
