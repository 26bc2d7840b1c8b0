/*
 * Checks the ImageMetadata protobuf record. A fresh record reads default values and reports no
 * field presence. A fully set record serializes to fixed bytes, and those bytes parse back to the
 * same values. Enum numbers the record does not take as fields are kept through a parse and
 * reserialize. The generated enum name and parse helpers are also checked.
 */
#include "vision/sarvell/utils/image_metadata.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace sarvell {
namespace image_metadata_test {
namespace {

using namespace std::string_literals;

// Every field reads its default while none reports presence; the defaults of color_space and
// rotation are RGBA and ROTATION_0.
TEST(ImageMetadataTest, FreshRecordReadsDefaultsWithoutPresence) {
  ImageMetadata metadata;
  EXPECT_EQ(metadata.width(), 0);
  EXPECT_EQ(metadata.height(), 0);
  EXPECT_EQ(metadata.color_space(), RGBA);
  EXPECT_EQ(metadata.rotation(), ROTATION_0);
  EXPECT_FALSE(metadata.horizontal_flip());
  EXPECT_EQ(metadata.timestamp_us(), 0);
  EXPECT_FALSE(metadata.has_width());
  EXPECT_FALSE(metadata.has_color_space());
  EXPECT_FALSE(metadata.has_rotation());
  EXPECT_FALSE(metadata.has_horizontal_flip());
  EXPECT_FALSE(metadata.has_timestamp_us());
  EXPECT_EQ(metadata.SerializeAsString(), "");
}

TEST(ImageMetadataTest, WireBytes) {
  ImageMetadata metadata;
  // The zero timestamp is set explicitly, so unlike a fresh record's unset fields it is present
  // and is written out.
  metadata.set_timestamp_us(0);
  metadata.set_horizontal_flip(true);
  metadata.set_rotation(ROTATION_270);
  metadata.set_color_space(NV21);
  metadata.set_height(480);
  metadata.set_width(640);
  const std::string expected = "\x08\x80\x05\x10\xE0\x03\x18\x01\x20\x03\x28\x01\x30\x00"s;
  EXPECT_EQ(metadata.SerializeAsString(), expected);

  ImageMetadata parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  // A timestamp of 0 that is present is a frame at the epoch, not "no time".
  EXPECT_TRUE(parsed.has_timestamp_us());
  EXPECT_EQ(parsed.timestamp_us(), 0);
  EXPECT_EQ(parsed.rotation(), ROTATION_270);
}

TEST(ImageMetadataTest, UndeclaredEnumNumbersSurviveRoundTrip) {
  // Each string parses without a rotation being present, yet reserializes to exactly the same
  // bytes, so values the record does not take as fields are kept and written back.
  for (const std::string& bytes : {"\x18\x08"s, "\x20\x04"s, "\x18\x03\x3A\x01\x7A\x20\x09"s}) {
    ImageMetadata metadata;
    ASSERT_TRUE(metadata.ParseFromString(bytes));
    EXPECT_FALSE(metadata.has_rotation());
    EXPECT_EQ(metadata.SerializeAsString(), bytes);
  }
  ImageMetadata metadata;
  // The same bytes leave color_space absent too, so it reads its RGBA default.
  ASSERT_TRUE(metadata.ParseFromString("\x18\x08"s));
  EXPECT_FALSE(metadata.has_color_space());
  EXPECT_EQ(metadata.color_space(), RGBA);
}

// Name gives an empty string for numbers no enumerator has; Parse matches names case-sensitively
// and leaves its output untouched when it fails.
TEST(ImageMetadataTest, EnumNames) {
  EXPECT_EQ(ColorSpace_Name(4), "GRAY16");
  EXPECT_EQ(ColorSpace_Name(8), "");
  EXPECT_EQ(Rotation_Name(4), "");
  Rotation rotation = ROTATION_0;
  EXPECT_TRUE(Rotation_Parse("ROTATION_90", &rotation));
  EXPECT_EQ(rotation, 1);
  ColorSpace color_space = GRAY;
  EXPECT_FALSE(ColorSpace_Parse("Gray", &color_space));
  EXPECT_EQ(color_space, GRAY);
}

}  // namespace
}  // namespace image_metadata_test
}  // namespace sarvell
