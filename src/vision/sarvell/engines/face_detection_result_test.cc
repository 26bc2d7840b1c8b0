/*
 * Checks how Face messages carry contours as a repeated extension and how the result messages
 * serialize. The tests cover a round trip of fifteen contours, the exact wire layout of extension
 * records next to regular fields, the handling of an enum value the schema does not declare, the
 * enum name helpers, and when the faces submessage starts to count as present.
 */
#include "vision/sarvell/engines/face_detection_result.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace sarvell {
namespace {

using namespace std::string_literals;

// Each contour type from 1 to 15 gets as many markers as its type number, so a swap of order or of
// marker lists would show up in the checks below.
TEST(ContourExtensionTest, FifteenContoursKeepTheirOrder) {
  human_sensing::Face face;
  face.set_confidence(1.0f);
  for (int type = 1; type <= 15; ++type) {
    Contour* added = face.AddExtension(contour);
    added->set_type(static_cast<Contour::Type>(type));
    for (int point = 0; point < type; ++point) {
      Contour::Marker* marker = added->add_marker();
      marker->set_x(type * 100.0f + point);
      marker->set_y(-point);
    }
  }
  // Counting happens before serialization, so a lost or extra extension is caught both before and
  // after the round trip.
  EXPECT_EQ(face.ExtensionSize(contour), 15);

  human_sensing::Face parsed;
  ASSERT_TRUE(parsed.ParseFromString(face.SerializeAsString()));
  ASSERT_EQ(parsed.ExtensionSize(contour), 15);
  for (int type = 1; type <= 15; ++type) {
    SCOPED_TRACE(type);
    // Extensions are read back by index, so this relies on parsing keeping the order in which they
    // were added.
    const Contour& read = parsed.GetExtension(contour, type - 1);
    EXPECT_EQ(read.type(), type);
    ASSERT_EQ(read.marker_size(), type);
    for (int point = 0; point < type; ++point) {
      EXPECT_EQ(read.marker(point).x(), type * 100.0f + point);
      EXPECT_EQ(read.marker(point).y(), -point);
      // z is never set, so its absence after the round trip shows that unset marker fields are not
      // written.
      EXPECT_FALSE(read.marker(point).has_z());
    }
  }
}

TEST(ContourExtensionTest, ContoursFollowTheRecordFields) {
  human_sensing::Face face;
  face.AddExtension(contour)->set_type(Contour::FACE_OVAL);
  face.AddExtension(contour)->add_marker()->set_x(1.0f);
  face.set_face_scale(1.0f);
  face.mutable_bounding_box()->set_y2(1.0f);

  // 202056002 << 3 | 2 as a varint.
  const std::string tag = "\x92\x94\xE4\x82\x06"s;
  // The regular fields come first, in field-number order, whatever order they were set in. Each
  // contour then follows as a separate extension record, in the order it was added.
  const std::string expected = "\x0A\x05\x25\x00\x00\x80\x3F"s +  // 1: box {y2}
                               "\x6D\x00\x00\x80\x3F"s +          // 13: face scale
                               tag + "\x02\x08\x01"s +            // {FACE_OVAL}
                               tag + "\x07\x12\x05\x0D\x00\x00\x80\x3F"s;
  EXPECT_EQ(face.SerializeAsString(), expected);

  human_sensing::Face parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  ASSERT_EQ(parsed.ExtensionSize(contour), 2);
  EXPECT_EQ(parsed.GetExtension(contour, 0).type(), Contour::FACE_OVAL);
  // The second contour only got a marker and no type, so its type must stay absent after parsing.
  EXPECT_FALSE(parsed.GetExtension(contour, 1).has_type());
  EXPECT_EQ(parsed.GetExtension(contour, 1).marker(0).x(), 1.0f);
}

TEST(ContourTest, UndeclaredTypeSurvivesRoundTrip) {
  Contour contour;
  // The type value in these bytes is one the schema does not declare, so the parser keeps it apart
  // from the typed field.
  ASSERT_TRUE(contour.ParseFromString("\x08\x10"s));
  EXPECT_FALSE(contour.has_type());
  EXPECT_EQ(contour.type(), Contour::CONTOUR_UNKNOWN);
  // The kept bytes are written back unchanged, so the value is not lost even though type() reports
  // the default.
  EXPECT_EQ(contour.SerializeAsString(), "\x08\x10"s);
}

TEST(ContourTest, EnumNames) {
  // Values past the last declared type have no name and give an empty string.
  EXPECT_EQ(Contour_Type_Name(16), "");
  EXPECT_EQ(Contour_Type_Name(15), "RIGHT_CHEEK_CENTER");
  Contour::Type type = Contour::CONTOUR_UNKNOWN;
  EXPECT_TRUE(Contour_Type_Parse("NOSE_BRIDGE", &type));
  EXPECT_EQ(type, 12);
  // When parsing fails, the output stays at its previous value, which here is the NOSE_BRIDGE from
  // the earlier successful parse.
  EXPECT_FALSE(Contour_Type_Parse("NOSE", &type));
  EXPECT_EQ(type, Contour::NOSE_BRIDGE);
}

TEST(FaceDetectionResultTest, FacesCreatedOnFirstMutableAccess) {
  FaceDetectionResult result;
  EXPECT_FALSE(result.has_faces());
  EXPECT_EQ(result.faces().face_size(), 0);
  // A mutable access alone marks faces as present, so an empty faces submessage is serialized.
  result.mutable_faces();
  EXPECT_EQ(result.SerializeAsString(), "\x0A\x00"s);
  result.mutable_faces()->add_face()->set_tracking_id(1);
  EXPECT_EQ(result.SerializeAsString(), "\x0A\x04\x0A\x02\x48\x01"s);
}

}  // namespace
}  // namespace sarvell
