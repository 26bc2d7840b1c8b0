/*
 * Tests the generated face message classes. An untouched record reads defaults, reports nothing
 * present and writes nothing. Serialisation follows field numbers. Undeclared enum numbers and
 * unknown fields survive a parse and write-back unchanged, and malformed input fails. The enum
 * name and parse helpers are exact. Copy, merge and swap act field by field.
 */
#include "vision/human_sensing/face_detector/face.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace human_sensing {
namespace {

using namespace std::string_literals;

// An untouched record reports no field present, reads every scalar and submessage as its default,
// and serialises to an empty string, because only present fields are written.
TEST(FaceTest, FreshRecordReadsDefaultsWithoutPresence) {
  Face face;
  EXPECT_FALSE(face.has_bounding_box());
  EXPECT_EQ(face.bounding_box().x1(), 0.0f);
  EXPECT_FALSE(face.has_confidence());
  EXPECT_EQ(face.confidence(), 0.0f);
  EXPECT_EQ(face.roll(), 0.0f);
  EXPECT_EQ(face.pan(), 0.0f);
  EXPECT_EQ(face.tilt(), 0.0f);
  EXPECT_FALSE(face.has_tracking_id());
  EXPECT_EQ(face.tracking_id(), 0u);
  EXPECT_EQ(face.face_scale(), 0.0f);
  EXPECT_EQ(face.SerializeAsString(), "");

  // A landmark's type defaults to LANDMARK_UNKNOWN, which the cast shows is numbered 15000 rather
  // than 0, so a zero check cannot stand in for has_type.
  Face::Landmark landmark;
  EXPECT_FALSE(landmark.has_type());
  EXPECT_EQ(landmark.type(), Face::Landmark::LANDMARK_UNKNOWN);
  EXPECT_EQ(static_cast<int>(landmark.type()), 15000);
  EXPECT_EQ(landmark.visibility(), Face::Landmark::VISIBILITY_UNKNOWN);

  // A landmark that was typed and then cleared falls back to the default too.
  landmark.set_type(Face::Landmark::NOSE_TIP);
  // Clear drops the presence along with the value, so the type reads the default again.
  landmark.Clear();
  EXPECT_EQ(landmark.type(), Face::Landmark::LANDMARK_UNKNOWN);

  // The options read nonzero schema defaults, yet none of them is set, so none is written and the
  // record still serialises to nothing.
  FaceDetectionOptions options;
  EXPECT_EQ(options.number_1(), 25u);
  EXPECT_EQ(options.number_2(), 1000u);
  EXPECT_EQ(options.value_3(), 45.0f);
  EXPECT_EQ(options.value_4(), 0.1f);
  EXPECT_EQ(options.value_5(), 0.5f);
  EXPECT_EQ(options.value_6(), 0.1f);
  EXPECT_EQ(options.SerializeAsString(), "");

  // The wrapper writes nothing while unset, but once set it writes its type even when that type is
  // TYPE_UNKNOWN: presence, not the value, decides what is written.
  FaceAttributeTypeProto3Wrapper wrapper;
  EXPECT_EQ(wrapper.SerializeAsString(), "");
  wrapper.set_type(Face::Attribute::TYPE_UNKNOWN);
  EXPECT_EQ(wrapper.SerializeAsString(), "\x08\x00"s);
}

// Setting the tracking id to its default 0 still makes it present. It is written, differs from the
// untouched record, and comes back present after a parse.
TEST(FaceTest, PresenceDecidesWhatIsWritten) {
  Face with_id;
  with_id.set_tracking_id(0);
  Face without_id;
  EXPECT_EQ(with_id.SerializeAsString(), "\x48\x00"s);
  EXPECT_NE(with_id.SerializeAsString(), without_id.SerializeAsString());

  Face parsed;
  ASSERT_TRUE(parsed.ParseFromString(with_id.SerializeAsString()));
  EXPECT_TRUE(parsed.has_tracking_id());
}

TEST(FaceTest, SerialisesInFieldOrder) {
  Face face;
  // Set in reverse order; the wire order is by field number.
  face.set_face_scale(1.0f);
  face.set_tracking_id(300);
  // Repeated submessages are added through the pointer that add_ returns, which the record owns.
  Face::Attribute* attribute = face.add_attribute();
  attribute->set_type(Face::Attribute::FREE_FORM);
  attribute->set_name("a");
  face.set_confidence(0.5f);
  Face::Landmark* landmark = face.add_landmark();
  landmark->set_type(Face::Landmark::RIGHT_EAR_TRAGION);
  face.mutable_bounding_box()->set_x1(1.0f);

  const std::string expected =
      "\x0A\x05\x0D\x00\x00\x80\x3F"   // 1: box {x1: 1.0}
      "\x12\x03\x20\xF1\x01"           // 2: landmark {type: 241}
      "\x1D\x00\x00\x00\x3F"           // 3: confidence 0.5
      "\x42\x05\x08\x01\x12\x01\x61"   // 8: attribute {FREE_FORM, "a"}
      "\x48\xAC\x02"                   // 9: tracking id 300
      "\x6D\x00\x00\x80\x3F"s;         // 13: face scale 1.0
  // The output follows field numbers 1, 2, 3, 8, 9 and 13 whatever the order of the setters, and
  // parsing the same bytes gives every value back.
  EXPECT_EQ(face.SerializeAsString(), expected);

  Face parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  EXPECT_EQ(parsed.landmark(0).type(), Face::Landmark::RIGHT_EAR_TRAGION);
  EXPECT_EQ(parsed.attribute(0).name(), "a");
  EXPECT_EQ(parsed.tracking_id(), 300u);
}

// Wire data that the schema does not know (undeclared enum numbers, unknown
// field numbers) must survive a parse and be written back unchanged.
TEST(FaceTest, UnknownDataSurvivesRoundTrip) {
  // Each case pairs a label for the failure trace with wire bytes that the schema does not
  // declare.
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"landmark type 8", "\x12\x02\x20\x08"s},
      {"visibility 5", "\x12\x02\x28\x05"s},
      {"attribute type 4", "\x42\x02\x08\x04"s},
      {"field 15 without an extension", "\x78\x07"s},
      {"field 5000 after field 9", "\x48\x01\xC0\xB8\x02\x02"s},
  };
  // Each case must parse and then serialise back to identical bytes, so unknown data is kept as it
  // came, including its position after known fields.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Face face;
    ASSERT_TRUE(face.ParseFromString(c.bytes));
    EXPECT_EQ(face.SerializeAsString(), c.bytes);
  }

  // An undeclared enum number still creates the landmark, but leaves its type absent and reading
  // the default.
  Face face;
  ASSERT_TRUE(face.ParseFromString("\x12\x02\x20\x08"s));
  ASSERT_EQ(face.landmark_size(), 1);
  EXPECT_FALSE(face.landmark(0).has_type());
  EXPECT_EQ(face.landmark(0).type(), Face::Landmark::LANDMARK_UNKNOWN);
}

// Both inputs must make ParseFromString return false rather than report a partial success.
TEST(FaceTest, MalformedInputFailsToParse) {
  Face face;
  EXPECT_FALSE(face.ParseFromString("\x0A\x05\x0D\x00"s));  // box cut short
  EXPECT_FALSE(face.ParseFromString("\x0F"s));              // wire type 7
}

// Name gives an empty string for a number the enum does not declare, and IsValid answers the same
// question as a bool. Parse takes only the exact, case-sensitive name with no extra spaces, and on
// failure it leaves its output unchanged.
TEST(FaceTest, EnumNames) {
  EXPECT_EQ(Face_Attribute_Type_Name(4), "");
  EXPECT_EQ(Face_Attribute_Type_Name(55), "SKIN_TONE_MONK_SCALE_CLASS10");
  EXPECT_EQ(Face_Landmark_Type_Name(7), "");
  EXPECT_EQ(Face_Landmark_Type_Name(15000), "LANDMARK_UNKNOWN");
  EXPECT_EQ(Face_Landmark_Visibility_Name(4), "OCCLUDED_UNKNOWN");
  EXPECT_FALSE(Face_Landmark_Type_IsValid(7));
  EXPECT_TRUE(Face_Landmark_Type_IsValid(316));

  Face::Landmark::Type type = Face::Landmark::NOSE_TIP;
  EXPECT_FALSE(Face_Landmark_Type_Parse("left_eye", &type));
  EXPECT_EQ(type, Face::Landmark::NOSE_TIP);
  EXPECT_TRUE(Face_Landmark_Type_Parse("LEFT_EYE", &type));
  EXPECT_EQ(type, 0);

  Face::Attribute::Type attribute = Face::Attribute::AGE;
  EXPECT_FALSE(Face_Attribute_Type_Parse("SMILING ", &attribute));
  EXPECT_EQ(attribute, Face::Attribute::AGE);
  EXPECT_TRUE(Face_Attribute_Type_Parse("SKIN_TONE_MONK_SCALE_CLASS1", &attribute));
  EXPECT_EQ(attribute, 46);

  Face::Landmark::Visibility visibility = Face::Landmark::VISIBLE;
  EXPECT_TRUE(Face_Landmark_Visibility_Parse("OCCLUDED_SELF", &visibility));
  EXPECT_EQ(visibility, 2);
}

// MergeFrom copies only the fields present in its source, so face 0 gains the tracking id and
// keeps its confidence. Swap exchanges every field, presence included.
TEST(FaceTest, CopyMergeAndSwap) {
  Faces faces;
  Face* first = faces.add_face();
  first->set_confidence(0.25f);
  first->add_landmark()->set_x(1.0f);
  Face* second = faces.add_face();
  second->set_tracking_id(7);

  // The copy is taken before the swap, so its face 0 is still the first face when the merge is
  // applied to it.
  Faces copy(faces);
  copy.mutable_face(0)->MergeFrom(*second);
  EXPECT_EQ(copy.face(0).tracking_id(), 7u);
  EXPECT_EQ(copy.face(0).confidence(), 0.25f);

  faces.mutable_face(0)->Swap(faces.mutable_face(1));
  EXPECT_EQ(faces.face(0).tracking_id(), 7u);
  EXPECT_EQ(faces.face(1).landmark_size(), 1);
  EXPECT_FALSE(faces.face(0).has_confidence());
}

}  // namespace
}  // namespace human_sensing
