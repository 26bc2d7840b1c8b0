/*
 * Checks the wire form of the landmarker options message: an untouched message serializes to
 * nothing, set fields come out in field-number order whatever order they were set in, a bytes
 * field set to the empty string survives a round trip as present, and a merge changes only the
 * fields the update sets.
 */
#include "vision/human_sensing/face_detector/face_sdk_landmarker_options.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace human_sensing {
namespace {

using namespace std::string_literals;

TEST(FaceSdkLandmarkerOptionsTest, FreshMessageWritesNothing) {
  FaceSdkLandmarkerOptions options;
  EXPECT_EQ(options.SerializeAsString(), "");
  EXPECT_FALSE(options.has_landmarker_module_bytes());
  EXPECT_EQ(options.joy_module_file(), "");
}

TEST(FaceSdkLandmarkerOptionsTest, FieldsAreWrittenInNumberOrder) {
  FaceSdkLandmarkerOptions options;
  options.set_non_human_module_bytes("n");
  // Setting the empty string still marks the field present, so it is written and parses back with
  // its has_ accessor true.
  options.set_landmarker_module_bytes("");
  options.set_frontal_gaze_module_file("f");
  options.set_under_exposed_module_file("u");
  options.set_landmarker_module_file("l");

  // The trailing s makes this a std::string, which keeps the embedded zero byte instead of ending
  // the literal there.
  const std::string expected =
      "\x0A\x01l"        // 1: landmark module path
      "\x7A\x01" "f"     // 15: last one-byte tag
      "\x82\x01\x01u"    // 16: first two-byte tag
      "\xB2\x01\x00"     // 22: landmark module contents, present but empty
      "\xD2\x02\x01n"s;  // 42: non-human module contents
  EXPECT_EQ(options.SerializeAsString(), expected);

  FaceSdkLandmarkerOptions parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  EXPECT_TRUE(parsed.has_landmarker_module_bytes());
  EXPECT_EQ(parsed.landmarker_module_bytes(), "");
  EXPECT_EQ(parsed.non_human_module_bytes(), "n");
  EXPECT_EQ(parsed.under_exposed_module_file(), "u");
}

TEST(FaceSdkLandmarkerOptionsTest, MergeOverwritesSetFieldsOnly) {
  FaceSdkLandmarkerOptions options;
  options.set_joy_module_file("joy.emd");
  options.set_joy_module_bytes("old");

  FaceSdkLandmarkerOptions update;
  update.set_joy_module_bytes("new");
  // joy_module_file is unset in update, so the merge keeps the value set on options.
  options.MergeFrom(update);
  EXPECT_EQ(options.joy_module_file(), "joy.emd");
  EXPECT_EQ(options.joy_module_bytes(), "new");
}

}  // namespace
}  // namespace human_sensing
