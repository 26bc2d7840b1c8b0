/*
 * Tests the Prediction, Keypoint and InstancePrediction protobuf messages by checking
 * serialization against hand-written wire bytes and parsing those bytes back. The cases cover
 * unset submessages, an enum value outside the declared set and a map of tensorflow Features.
 */
#include "research/vision/pose/prediction.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace research {
namespace vision {
namespace pose {
namespace {

using namespace std::string_literals;

TEST(PredictionTest, InstancesAloneAreWrittenAsFieldThree) {
  Prediction prediction;
  prediction.add_instance_predictions()->set_confidence(0.5f);
  // Field 3, 5 bytes: field 1 as fixed32 0.5f.
  const std::string bytes = "\x1a\x05\x0d\x00\x00\x00\x3f"s;
  // Only fields that were set are written, so a single instance with only a confidence gives these
  // seven bytes exactly.
  EXPECT_EQ(prediction.SerializeAsString(), bytes);

  Prediction parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  ASSERT_EQ(parsed.instance_predictions_size(), 1);
  EXPECT_EQ(parsed.instance_predictions(0).confidence(), 0.5f);
  // No box: its corners read as zeros.
  EXPECT_FALSE(parsed.instance_predictions(0).has_bounding_box());
  // Reading an unset submessage gives its default instance, whose fields read as zero.
  EXPECT_EQ(parsed.instance_predictions(0).bounding_box().x_max(), 0.0f);
  EXPECT_FALSE(parsed.has_image_mask());
  EXPECT_FALSE(parsed.has_int_value_1());
}

TEST(PredictionTest, VisibilityOutsideTheEnumIsKeptAsAnUnknownField) {
  Keypoint keypoint;
  // The value is outside the declared enum, so it is not stored in visibility. has_visibility
  // stays false and the getter gives the default, UNKNOWN, yet reserializing reproduces the bytes.
  ASSERT_TRUE(keypoint.ParseFromString("\x30\x07"s));
  EXPECT_FALSE(keypoint.has_visibility());
  EXPECT_EQ(keypoint.visibility(), Keypoint::UNKNOWN);
  EXPECT_EQ(keypoint.SerializeAsString(), "\x30\x07"s);

  // ParseFromString clears the message first, so the unknown field from the previous parse does
  // not survive.
  ASSERT_TRUE(keypoint.ParseFromString("\x30\x03"s));
  EXPECT_EQ(keypoint.visibility(), Keypoint::VISIBLE);
  EXPECT_EQ(Keypoint_Visibility_Name(Keypoint::OCCLUDED), "OCCLUDED");
  // An undeclared value has no name, so the empty string comes back.
  EXPECT_EQ(Keypoint_Visibility_Name(static_cast<Keypoint_Visibility>(7)), "");
  Keypoint_Visibility value = Keypoint::UNKNOWN;
  ASSERT_TRUE(Keypoint_Visibility_Parse("OUT_OF_FRAME", &value));
  EXPECT_EQ(value, Keypoint::OUT_OF_FRAME);
  // An unknown name makes Parse return false.
  EXPECT_FALSE(Keypoint_Visibility_Parse("HIDDEN", &value));
}

TEST(PredictionTest, FeaturesInTheWireFormOfExamples) {
  // Field 10 holding the features {"a": float list [1.0]}: the map entry
  // (key 1, value 2) holds a Feature whose float list (field 2) is packed.
  const std::string bytes =
      "\x52\x0f"
      "\x0a\x0d"
      "\x0a\x01" "a"
      "\x12\x08"
      "\x12\x06"
      "\x0a\x04\x00\x00\x80\x3f"s;
  InstancePrediction instance;
  ASSERT_TRUE(instance.ParseFromString(bytes));
  ASSERT_EQ(instance.features().feature().count("a"), 1u);
  const tensorflow::Feature& feature = instance.features().feature().at("a");
  ASSERT_EQ(feature.kind_case(), tensorflow::Feature::kFloatList);
  ASSERT_EQ(feature.float_list().value_size(), 1);
  EXPECT_EQ(feature.float_list().value(0), 1.0f);
  // The map has a single entry, so entry order cannot change the bytes and the round trip is
  // exact.
  EXPECT_EQ(instance.SerializeAsString(), bytes);

  instance.clear_features();
  // With the features cleared and no other field set, serialization emits nothing.
  EXPECT_EQ(instance.SerializeAsString(), "");
}

}  // namespace
}  // namespace pose
}  // namespace vision
}  // namespace research
