/*
 * Checks the generated options messages: each field's default with no presence, Clear restoring
 * them, exact serialized bytes for chosen settings and their round trip through parsing, unknown
 * data kept on reserialization, MergeFrom rules, enum name lookup, and the anchor layer messages.
 * The table-driven tests run every case under SCOPED_TRACE, so a failure names the case that
 * broke.
 */
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace human_sensing {
namespace {

using namespace std::string_literals;

// Checks each getter's value on an unset field and, where the field has presence, that has_
// reports it absent; the empty serialization at the end confirms that no field counts as set,
// repeated and nested ones included.
void ExpectDefaults(const FaceDetectorClientOptions& options) {
  EXPECT_EQ(options.model_file(), "");
  EXPECT_EQ(options.max_detections(), 100u);
  EXPECT_EQ(options.score_threshold(), 0.5f);
  EXPECT_EQ(options.iou_threshold(), 0.5f);
  EXPECT_EQ(options.min_eye_distance(), 10u);
  EXPECT_EQ(options.max_eye_distance(), 10000u);
  EXPECT_EQ(options.roll_tolerance(), 45.0f);
  EXPECT_EQ(options.model_bytes(), "");
  EXPECT_EQ(options.bounding_box_type(), FaceDetectorClientOptions::DEFAULT);
  EXPECT_EQ(options.anchors_file(), "");
  EXPECT_FALSE(options.flag_12());
  EXPECT_EQ(options.class_name_size(), 0);
  EXPECT_EQ(options.keypoint_type_size(), 0);
  EXPECT_EQ(options.number_17(), 1);
  EXPECT_EQ(options.min_visible_fraction(), 0.0f);
  EXPECT_EQ(options.max_abs_roll(), 180.0f);
  EXPECT_EQ(options.max_abs_pan(), 180.0f);
  EXPECT_EQ(options.max_abs_tilt(), 180.0f);
  EXPECT_EQ(options.input_height(), 0);
  EXPECT_EQ(options.input_width(), 0);

  EXPECT_FALSE(options.has_model_file());
  EXPECT_FALSE(options.has_max_detections());
  EXPECT_FALSE(options.has_score_threshold());
  EXPECT_FALSE(options.has_iou_threshold());
  EXPECT_FALSE(options.has_min_eye_distance());
  EXPECT_FALSE(options.has_max_eye_distance());
  EXPECT_FALSE(options.has_roll_tolerance());
  EXPECT_FALSE(options.has_model_bytes());
  EXPECT_FALSE(options.has_bounding_box_type());
  EXPECT_FALSE(options.has_anchor_layers());
  EXPECT_FALSE(options.has_anchors_file());
  EXPECT_FALSE(options.has_compute_settings());
  EXPECT_FALSE(options.has_number_17());
  EXPECT_FALSE(options.has_max_abs_roll());
  EXPECT_FALSE(options.has_input_height());
  EXPECT_FALSE(options.has_input_width());
  EXPECT_EQ(options.SerializeAsString(), "");
}

TEST(FaceDetectorClientOptionsTest, DefaultsReadWithoutPresenceAndClearRestoresThem) {
  FaceDetectorClientOptions options;
  ExpectDefaults(options);
  // An absent sub-message reads as its defaults without being created.
  EXPECT_EQ(options.compute_settings().tflite_settings().cpu_settings().num_threads(), -1);
  EXPECT_FALSE(options.has_compute_settings());

  // Every field, lists and nested messages included, is moved off its default, so the second
  // ExpectDefaults shows that Clear resets each kind of field and not only scalars.
  options.set_model_file("m.tflite");
  options.set_max_detections(1);
  options.set_score_threshold(0.9f);
  options.set_iou_threshold(0.1f);
  options.set_min_eye_distance(3);
  options.set_max_eye_distance(4);
  options.set_roll_tolerance(180.0f);
  options.set_model_bytes("xyz");
  options.set_bounding_box_type(FaceDetectorClientOptions::V7_THUMBNAIL);
  options.mutable_anchor_layers()->add_anchor_layer()->set_stride_x(8);
  options.set_anchors_file("a.pb");
  options.add_class_name("face");
  options.add_keypoint_type(Face::Landmark::NOSE_TIP);
  options.mutable_compute_settings()->mutable_tflite_settings()->set_delegate(
      acceleration::XNNPACK);
  options.set_number_17(0);
  options.set_min_visible_fraction(0.5f);
  options.set_max_abs_roll(10.0f);
  options.set_max_abs_pan(10.0f);
  options.set_max_abs_tilt(10.0f);
  options.set_input_height(240);
  options.set_input_width(320);
  // Clear must empty the repeated fields and drop the sub-messages' presence as well as reset the
  // scalars.
  options.Clear();
  ExpectDefaults(options);
}

TEST(FaceDetectorClientOptionsTest, WireBytes) {
  // Each case fills a fresh message and compares its bytes, then parses those bytes and serializes
  // again, so the encoding must hold in both directions. The last case shows that
  // mutable_compute_settings alone makes the sub-message present, so it is written even when
  // empty.
  struct Case {
    const char* what;
    void (*fill)(FaceDetectorClientOptions*);
    std::string bytes;
  };
  const Case cases[] = {
      {"max_detections at its default value",
       [](FaceDetectorClientOptions* o) { o->set_max_detections(100); }, "\x10\x64"s},
      {"input height is field 22, input width field 23",
       [](FaceDetectorClientOptions* o) {
         // Width is set before height; protobuf writes fields in field-number order, not in the
         // order of the setter calls.
         o->set_input_width(2);
         o->set_input_height(1);
       },
       "\xB0\x01\x01\xB8\x01\x02"s},
      {"keypoint types unpacked, in order",
       [](FaceDetectorClientOptions* o) {
         // Elements keep the order they were added in, whatever their enum values.
         o->add_keypoint_type(Face::Landmark::MOUTH_CENTER);
         o->add_keypoint_type(Face::Landmark::LEFT_EYE);
       },
       "\x70\x2D\x70\x00"s},
      {"cleared sub-message loses its presence",
       [](FaceDetectorClientOptions* o) {
         // Both sub-messages are made present and then cleared, so the expected output is empty
         // only if clearing drops presence.
         o->mutable_compute_settings()->set_preference(acceleration::LOW_LATENCY);
         o->mutable_anchor_layers()->add_anchor_layer();
         o->clear_compute_settings();
         o->clear_anchor_layers();
       },
       ""s},
      {"empty compute settings still present",
       [](FaceDetectorClientOptions* o) { o->mutable_compute_settings(); }, "\x82\x01\x00"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceDetectorClientOptions options;
    c.fill(&options);
    EXPECT_EQ(options.SerializeAsString(), c.bytes);
    FaceDetectorClientOptions parsed;
    // ASSERT ends the test on a parse failure, so the reserialization is never compared against a
    // half-parsed message.
    ASSERT_TRUE(parsed.ParseFromString(c.bytes));
    EXPECT_EQ(parsed.SerializeAsString(), c.bytes);
  }
}

// Each byte string holds data the schema does not declare, named by its case; parsing must keep
// that data and serializing must reproduce the input unchanged.
TEST(FaceDetectorClientOptionsTest, UnknownDataSurvivesRoundTrip) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"bounding box type 2", "\x48\x02"s},
      {"keypoint type 7 after declared types", "\x70\x00\x70\x01\x70\x07"s},
      {"field 24 after field 23", "\xB8\x01\x05\xC0\x01\x09"s},
      {"field 15", "\x78\x03"s},
      {"field 2000 in the extension range", "\x80\x7D\x01"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceDetectorClientOptions options;
    ASSERT_TRUE(options.ParseFromString(c.bytes));
    EXPECT_EQ(options.SerializeAsString(), c.bytes);
  }

  // An undeclared value of a singular enum field goes to the unknown fields, so the field reads as
  // absent and gives its default.
  FaceDetectorClientOptions options;
  ASSERT_TRUE(options.ParseFromString("\x48\x02"s));
  EXPECT_FALSE(options.has_bounding_box_type());
  EXPECT_EQ(options.bounding_box_type(), FaceDetectorClientOptions::DEFAULT);

  // An undeclared keypoint type is not an element of the list; it is kept
  // with the unknown fields, which are written after the declared fields.
  ASSERT_TRUE(options.ParseFromString("\x70\x00\x70\x07\x70\x01"s));
  ASSERT_EQ(options.keypoint_type_size(), 2);
  EXPECT_EQ(options.keypoint_type(0), Face::Landmark::LEFT_EYE);
  EXPECT_EQ(options.keypoint_type(1), Face::Landmark::RIGHT_EYE);
  EXPECT_EQ(options.SerializeAsString(), "\x70\x00\x70\x01\x70\x07"s);
}

// MergeFrom appends repeated fields (class names, anchor layers), merges nested messages field by
// field, so base's delegate and update's max_delegated_partitions both remain, and takes update's
// value for each scalar that update sets.
TEST(FaceDetectorClientOptionsTest, MergeAppendsListsAndMergesSubMessages) {
  FaceDetectorClientOptions base;
  base.add_class_name("face");
  base.mutable_anchor_layers()->add_anchor_layer()->set_stride_y(16);
  base.mutable_compute_settings()->mutable_tflite_settings()->set_delegate(acceleration::GPU);
  base.set_score_threshold(0.7f);

  FaceDetectorClientOptions update;
  update.add_class_name("cat");
  update.mutable_anchor_layers()->add_anchor_layer()->set_stride_y(32);
  update.mutable_compute_settings()->mutable_tflite_settings()->set_max_delegated_partitions(3);
  update.set_score_threshold(0.2f);

  base.MergeFrom(update);
  ASSERT_EQ(base.class_name_size(), 2);
  EXPECT_EQ(base.class_name(1), "cat");
  ASSERT_EQ(base.anchor_layers().anchor_layer_size(), 2);
  EXPECT_EQ(base.anchor_layers().anchor_layer(1).stride_y(), 32u);
  EXPECT_EQ(base.compute_settings().tflite_settings().delegate(), acceleration::GPU);
  EXPECT_EQ(base.compute_settings().tflite_settings().max_delegated_partitions(), 3);
  EXPECT_EQ(base.score_threshold(), 0.2f);
}

// Name gives an empty string for an undeclared value. Parse is case-sensitive and leaves its
// output unchanged when it fails, so `type` still holds DEFAULT after the lowercase attempt.
TEST(FaceDetectorClientOptionsTest, EnumNames) {
  EXPECT_EQ(FaceDetectorClientOptions_BoundingBoxType_Name(1), "V7_THUMBNAIL");
  EXPECT_EQ(FaceDetectorClientOptions_BoundingBoxType_Name(2), "");
  FaceDetectorClientOptions::BoundingBoxType type = FaceDetectorClientOptions::DEFAULT;
  EXPECT_FALSE(FaceDetectorClientOptions_BoundingBoxType_Parse("v7_thumbnail", &type));
  EXPECT_EQ(type, FaceDetectorClientOptions::DEFAULT);
  EXPECT_TRUE(FaceDetectorClientOptions_BoundingBoxType_Parse("V7_THUMBNAIL", &type));
  EXPECT_EQ(type, 1);
}

TEST(AnchorLayerTest, WireBytes) {
  // Fixes the exact wire form of the repeated base sizes first, then of all the layer's fields, so
  // a schema change that alters the encoding fails here.
  AnchorLayer layer;
  layer.add_base_size(32.0f);
  layer.add_base_size(64.0f);
  EXPECT_EQ(layer.SerializeAsString(), "\x0D\x00\x00\x00\x42\x0D\x00\x00\x80\x42"s);

  layer.add_aspect_ratio(1.0f);
  layer.set_stride_y(16);
  layer.set_stride_x(8);
  // Set explicitly to zero. Because the field has presence it is still written, so the expected
  // bytes include it.
  layer.set_offset_y(0);
  layer.set_offset_x(4);
  EXPECT_EQ(layer.SerializeAsString(),
            "\x0D\x00\x00\x00\x42\x0D\x00\x00\x80\x42"
            "\x15\x00\x00\x80\x3F\x18\x10\x20\x08\x28\x00\x30\x04"s);

  // The packed form is accepted as well and read into the same list.
  AnchorLayer packed;
  ASSERT_TRUE(packed.ParseFromString("\x0A\x08\x00\x00\x00\x42\x00\x00\x80\x42"s));
  ASSERT_EQ(packed.base_size_size(), 2);
  EXPECT_EQ(packed.base_size(0), 32.0f);
  EXPECT_EQ(packed.base_size(1), 64.0f);
  // Reserializing the packed input gives the same bytes as the first check, so both input forms
  // end up in one output form.
  EXPECT_EQ(packed.SerializeAsString(), "\x0D\x00\x00\x00\x42\x0D\x00\x00\x80\x42"s);

  // Three sizes and two ratios is a valid message; its user refuses it.
  AnchorLayer uneven;
  ASSERT_TRUE(uneven.ParseFromString(
      "\x0D\x00\x00\x00\x42\x0D\x00\x00\x80\x42\x0D\x00\x00\x80\x42"
      "\x15\x00\x00\x80\x3F\x15\x00\x00\x00\x40"s));
  EXPECT_EQ(uneven.base_size_size(), 3);
  EXPECT_EQ(uneven.aspect_ratio_size(), 2);

  // VariableInputLayer holds only its two strides, and their bytes are checked the same way.
  VariableInputLayer variable;
  variable.set_stride_y(2);
  variable.set_stride_x(4);
  EXPECT_EQ(variable.SerializeAsString(), "\x08\x02\x10\x04"s);
}

// Empty input parses to a message with no layers of either kind. A malformed input must make
// ParseFromString return false.
TEST(AnchorLayersTest, EmptyInputIsAnEmptyMessage) {
  AnchorLayers layers;
  ASSERT_TRUE(layers.ParseFromString(""));
  EXPECT_EQ(layers.anchor_layer_size(), 0);
  EXPECT_EQ(layers.variable_input_layer_size(), 0);
  EXPECT_FALSE(layers.ParseFromString("\x0A\x05\x0D\x00"s));
}

}  // namespace
}  // namespace human_sensing
