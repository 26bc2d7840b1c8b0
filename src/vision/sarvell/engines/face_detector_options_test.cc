/*
 * Pins down the behaviour of the generated option messages that the face detector reads. Every
 * option has a default readable without presence. Set fields serialize in field-number order, even
 * when set to their default. Enum numbers that no enumerator declares are kept through a round
 * trip without filling the field. Strings in ModelDescriptor are taken as raw bytes. The enum name
 * and parse helpers are exact-match lookups.
 */
#include "vision/sarvell/engines/face_detector_options.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace sarvell {
namespace {

using namespace std::string_literals;

// Shared by the tests below: each getter gives its declared default while every has_ bit,
// including the three sub-config messages, stays false.
void ExpectDefaultsWithoutPresence(const FaceDetectorOptions& options) {
  EXPECT_EQ(options.min_face_width_proportion(), 0.1f);
  EXPECT_EQ(options.landmark_type(), NO_LANDMARK);
  EXPECT_EQ(options.classification_type(), NO_CLASSIFICATION);
  EXPECT_EQ(options.mode_type(), FAST);
  EXPECT_FALSE(options.prominent_face_only());
  EXPECT_FALSE(options.tracking_enabled());
  EXPECT_EQ(options.roll_tolerance(), 45.0f);
  EXPECT_EQ(options.min_confidence(), 0.5f);
  EXPECT_FALSE(options.skip_coordinate_transform());

  EXPECT_FALSE(options.has_min_face_width_proportion());
  EXPECT_FALSE(options.has_landmark_type());
  EXPECT_FALSE(options.has_classification_type());
  EXPECT_FALSE(options.has_mode_type());
  EXPECT_FALSE(options.has_prominent_face_only());
  EXPECT_FALSE(options.has_tracking_enabled());
  EXPECT_FALSE(options.has_roll_tolerance());
  EXPECT_FALSE(options.has_min_confidence());
  EXPECT_FALSE(options.has_skip_coordinate_transform());
  EXPECT_FALSE(options.has_face_ssd_config());
  EXPECT_FALSE(options.has_corvade_face_config());
  EXPECT_FALSE(options.has_landmarker_config());
}

// A default message serializes to nothing readable as a field, so parsing its bytes gives a
// message that still has no presence bits set.
TEST(FaceDetectorOptionsTest, DefaultsReadWithoutPresenceAfterRoundTrip) {
  FaceDetectorOptions options;
  ExpectDefaultsWithoutPresence(options);
  FaceDetectorOptions parsed;
  ASSERT_TRUE(parsed.ParseFromString(options.SerializeAsString()));
  ExpectDefaultsWithoutPresence(parsed);
}

// Fields are emitted in field-number order, not in the order the setters ran. NO_LANDMARK is
// written although it equals the default, because setting it marks the field present.
TEST(FaceDetectorOptionsTest, WireBytes) {
  FaceDetectorOptions options;
  options.set_mode_type(SELFIE);
  options.set_landmark_type(NO_LANDMARK);
  options.set_min_face_width_proportion(0.5f);
  options.set_skip_coordinate_transform(true);
  options.mutable_face_ssd_config()->mutable_anchor_model()->set_model_dir("d");
  // Only asking for the mutable sub-message makes selfie_model present, so it serializes as an
  // empty message.
  options.mutable_corvade_face_config()->mutable_selfie_model();
  options.mutable_landmarker_config()->mutable_joy_module()->set_model_file_name("j");
  const std::string expected =
      "\x0D\x00\x00\x00\x3F"           // 1: 0.5
      "\x10\x01"                       // 2: NO_LANDMARK
      "\x20\x03"                       // 4: SELFIE
      "\x48\x01"                       // 9: true
      "\x52\x05\x22\x03\x12\x01" "d"   // 10: {anchor_model {model_dir}}
      "\x5A\x02\x12\x00"               // 11: {selfie_model {}}
      "\x62\x05\x22\x03\x1A\x01j"s;    // 12: {joy_module {model_file_name}}
  EXPECT_EQ(options.SerializeAsString(), expected);

  FaceDetectorOptions parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  EXPECT_TRUE(parsed.corvade_face_config().has_selfie_model());
  EXPECT_FALSE(parsed.corvade_face_config().has_contour_model());
  EXPECT_EQ(parsed.face_ssd_config().anchor_model().model_dir(), "d");
}

// Each input holds an enum number that no enumerator declares. Parsing succeeds, the field reads
// as its default with no presence, and serializing gives back the very same bytes, so the number
// is kept outside the field.
TEST(FaceDetectorOptionsTest, UndeclaredEnumNumbersSurviveRoundTrip) {
  for (const std::string& bytes : {"\x10\x04"s, "\x18\x03"s, "\x20\x04"s, "\x20\x7F"s}) {
    FaceDetectorOptions options;
    ASSERT_TRUE(options.ParseFromString(bytes));
    ExpectDefaultsWithoutPresence(options);
    EXPECT_EQ(options.SerializeAsString(), bytes);
  }
}

// An explicitly set empty string keeps its presence and is written as a zero-length field, unlike
// an unset one.
TEST(ModelDescriptorTest, EmptyBytesArePresent) {
  ModelDescriptor descriptor;
  descriptor.set_model_bytes("");
  descriptor.set_model_dir("/models");
  const std::string bytes = descriptor.SerializeAsString();
  EXPECT_EQ(bytes, "\x0A\x00\x12\x07/models"s);

  ModelDescriptor parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_TRUE(parsed.has_model_bytes());
  EXPECT_TRUE(parsed.model_bytes().empty());
  EXPECT_FALSE(parsed.has_model_file_name());

  // Directory and file name are not checked as UTF-8.
  ASSERT_TRUE(parsed.ParseFromString("\x12\x02\xFF\xFE\x1A\x01\x80"s));
  // The invalid bytes are stored unchanged and written back unchanged.
  EXPECT_EQ(parsed.model_dir(), "\xFF\xFE");
  EXPECT_EQ(parsed.SerializeAsString(), "\x12\x02\xFF\xFE\x1A\x01\x80"s);
}

TEST(FaceDetectorOptionsTest, EnumNames) {
  EXPECT_EQ(ModeType_Name(2), "ACCURATE");
  // A number without an enumerator has no name, so the helper returns an empty string rather than
  // failing.
  EXPECT_EQ(ModeType_Name(4), "");
  EXPECT_EQ(LandmarkType_Name(3), "CONTOUR_LANDMARKS");
  EXPECT_EQ(ClassificationType_Name(3), "");

  ModeType mode = FAST;
  EXPECT_TRUE(ModeType_Parse("SELFIE", &mode));
  EXPECT_EQ(mode, 3);
  // Parsing matches names case-sensitively, and a failed parse leaves the output value as it was,
  // here SELFIE from the line above.
  EXPECT_FALSE(ModeType_Parse("selfie", &mode));
  EXPECT_EQ(mode, SELFIE);

  LandmarkType landmarks = NO_LANDMARK;
  EXPECT_TRUE(LandmarkType_Parse("ALL_LANDMARKS", &landmarks));
  EXPECT_EQ(landmarks, ALL_LANDMARKS);
  ClassificationType classification = NO_CLASSIFICATION;
  // An empty name matches nothing, and the output keeps its starting value.
  EXPECT_FALSE(ClassificationType_Parse("", &classification));
  EXPECT_EQ(classification, NO_CLASSIFICATION);
}

}  // namespace
}  // namespace sarvell
