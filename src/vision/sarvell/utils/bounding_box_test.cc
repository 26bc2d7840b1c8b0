/*
 * Checks that the generated BoundingBox, BoundingBoxF, BoundingPolygonF and recognition rect
 * messages serialize to fixed byte literals, and checks how their copy, swap and merge behave.
 * Because the expected bytes are literals, any change to a field's number or type in the message
 * definitions makes these comparisons fail.
 */
#include "vision/sarvell/utils/bounding_box.pb.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/sarvell/utils/recognition_rect.pb.h"

namespace sarvell {
namespace bounding_box_test {
namespace {

using namespace std::string_literals;

TEST(BoundingBoxTest, WireBytes) {
  BoundingBox box;
  EXPECT_EQ(box.SerializeAsString(), "");
  box.set_origin_x(1);
  box.set_origin_y(2);
  box.set_width(3);
  box.set_height(4);
  EXPECT_EQ(box.SerializeAsString(), "\x08\x01\x10\x02\x18\x03\x20\x04"s);

  // int32 encoding: a negative value takes ten bytes.
  BoundingBox negative;
  negative.set_origin_x(-1);
  const std::string bytes = "\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"s;
  EXPECT_EQ(negative.SerializeAsString(), bytes);
  BoundingBox parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.origin_x(), -1);
  // Parsing sets only the fields present in the bytes, so width still reports as unset.
  EXPECT_FALSE(parsed.has_width());

  BoundingBoxF box_f;
  box_f.set_origin_x(1.0f);
  EXPECT_EQ(box_f.SerializeAsString(), "\x0D\x00\x00\x80\x3F"s);
}

TEST(BoundingBoxTest, CopyAndSwap) {
  BoundingBox a;
  a.set_origin_x(5);
  BoundingBox b(a);
  b.set_height(9);
  // After the swap, a holds origin_x 5 and height 9 (b's copy), and b holds only origin_x 5.
  a.Swap(&b);
  EXPECT_EQ(a.height(), 9);
  EXPECT_FALSE(b.has_height());
  // MergeFrom copies only the fields set in b. Its origin_x (5) overwrites the same value, and a's
  // height of 9 survives because b has no height.
  a.MergeFrom(b);
  EXPECT_EQ(a.height(), 9);
  EXPECT_EQ(a.origin_x(), 5);
}

TEST(BoundingPolygonFTest, MergeAppendsPoints) {
  BoundingPolygonF polygon;
  polygon.add_point()->set_x(1.0f);
  BoundingPolygonF other;
  other.add_point()->set_y(1.0f);
  // Repeated fields are appended on merge rather than replaced, so the polygon's point comes first
  // and the other's second.
  polygon.MergeFrom(other);
  ASSERT_EQ(polygon.point_size(), 2);
  EXPECT_EQ(polygon.SerializeAsString(),
            "\x0A\x05\x0D\x00\x00\x80\x3F\x0A\x05\x15\x00\x00\x80\x3F"s);
}

TEST(RecognitionRectTest, WireBytes) {
  recognition::Rect rect;
  rect.set_number_4(-2);
  EXPECT_EQ(rect.SerializeAsString(), "\x20\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"s);
  recognition::RectF rect_f;
  rect_f.set_value_2(1.0f);
  EXPECT_EQ(rect_f.SerializeAsString(), "\x15\x00\x00\x80\x3F"s);
}

}  // namespace
}  // namespace bounding_box_test
}  // namespace sarvell
