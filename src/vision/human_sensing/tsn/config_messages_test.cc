// The wire schema of the detector and tracker configuration messages: field
// numbers, defaults, unpacked floats and unknown fields.
#include <string>

#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/detector_config.pb.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"

namespace human_sensing {
namespace tsn {
namespace config_messages_test {
namespace {

using namespace std::string_literals;

// Default values an unset field reads back in each message.
TEST(DetectorConfigTest, EmptyMessagesReadTheirDefaults) {
  const DetectorProto detector;
  // Detector::Initialize rejects a staged configuration whose ref_eye_distance is not positive, so
  // a staged model must set it.
  EXPECT_EQ(detector.ref_eye_distance(), 0);
  EXPECT_EQ(detector.min_eye_distance(), 10);
  EXPECT_EQ(detector.max_eye_distance(), 1000000);
  EXPECT_EQ(detector.scales_per_octave(), 2);
  // -1 switches off the accept-stage step in Detector::RunStages.
  EXPECT_EQ(detector.accept_stage(), -1);
  EXPECT_EQ(detector.quality(), 0.5f);
  EXPECT_EQ(detector.max_detections(), 100);
  EXPECT_EQ(detector.fssd_options(), "");
  // Detector::Initialize fails for a staged configuration without this calibration.
  EXPECT_FALSE(detector.has_sensitivity_calibration());

  const PrunerProto pruner;
  EXPECT_EQ(pruner.type(), PrunerProto::UNSPECIFIED);
  EXPECT_EQ(pruner.stage_index(), 0);
  // Pruners merge unless told otherwise.
  EXPECT_TRUE(pruner.merge());
  EXPECT_EQ(pruner.cluster_distance(), 144);
  EXPECT_EQ(pruner.member_distance(), 0);
  EXPECT_EQ(pruner.max_clusters(), 0);
  EXPECT_EQ(pruner.max_cluster_size(), 0);
  EXPECT_EQ(pruner.quality(), 0.5f);

  const TracerProto tracer;
  EXPECT_EQ(tracer.param_6(), 1.0f);
  EXPECT_EQ(tracer.param_8(), 0.1f);
  EXPECT_EQ(tracer.param_9(), 1.0f);
  EXPECT_EQ(tracer.param_14(), 0.5f);
  // A zero tile size on the first tracer is replaced in Detector::Initialize by twice the net's
  // input size.
  EXPECT_EQ(tracer.tile_width(), 0);
  EXPECT_EQ(tracer.hms_net().param_13(), 32);
  EXPECT_EQ(OutputProto().param_2(), 2);
  EXPECT_EQ(OutputProto().param_3(), 1);
}

TEST(DetectorConfigTest, HandMadeBytesParseAndSerializeInFieldOrder) {
  // ref_eye_distance 24 (field 2, fixed32), scales_per_octave 3 (field 5,
  // varint), sensitivity_calibration with keys 1, 2 as two unpacked floats,
  // fssd_options "ab" (field 12), pruner {type GLOBAL_XYS, stage_index 1}.
  const std::string bytes =
      "\x15\x00\x00\xc0\x41"s            // 2: 24.0f
      "\x28\x03"s                        // 5: 3
      "\x32\x0a\x0d\x00\x00\x80\x3f\x0d\x00\x00\x00\x40"s  // 6: keys 1, 2
      "\x4a\x04\x08\x02\x10\x01"s        // 9: pruner
      "\x62\x02" "ab"s;                  // 12: "ab"
  DetectorProto detector;
  // The bytes follow the layout in the comment above.
  ASSERT_TRUE(detector.ParseFromString(bytes));
  EXPECT_EQ(detector.ref_eye_distance(), 24.0f);
  EXPECT_EQ(detector.scales_per_octave(), 3);
  ASSERT_EQ(detector.sensitivity_calibration().key_size(), 2);
  // key(1) is the second calibration key, 2.0f.
  EXPECT_EQ(detector.sensitivity_calibration().key(1), 2.0f);
  ASSERT_EQ(detector.pruner_size(), 1);
  EXPECT_EQ(detector.pruner(0).type(), PrunerProto::GLOBAL_XYS);
  EXPECT_EQ(detector.pruner(0).stage_index(), 1);
  EXPECT_EQ(detector.fssd_options(), "ab");
  // A byte-identical round trip shows the fields are written in field-number order and the
  // repeated floats unpacked.
  EXPECT_EQ(detector.SerializeAsString(), bytes);

  // Packed floats are accepted too; they are written back unpacked.
  LinearInterpolationProto packed;
  // The same two floats as a packed, length-delimited run.
  ASSERT_TRUE(packed.ParseFromString("\x0a\x08\x00\x00\x80\x3f\x00\x00\x00\x40"s));
  EXPECT_EQ(packed.SerializeAsString(), "\x0d\x00\x00\x80\x3f\x0d\x00\x00\x00\x40"s);
}

TEST(DetectorConfigTest, UnknownFieldsAndEnumValuesSurviveARoundTrip) {
  // TracerProto field 2 {input_width 12}, an unknown field 99 (varint 7) and
  // an output of undeclared type 9.
  const std::string bytes = "\x12\x02\x20\x0c"s "\x6a\x02\x08\x09"s "\x98\x06\x07"s;
  TracerProto tracer;
  ASSERT_TRUE(tracer.ParseFromString(bytes));
  EXPECT_EQ(tracer.hms_net().input_width(), 12);
  ASSERT_EQ(tracer.output_size(), 1);
  // An undeclared enum value reads as the default, yet its raw value is kept and written back.
  EXPECT_EQ(tracer.output(0).type(), OutputProto::UNSPECIFIED);
  // Both the unknown field and the unknown enum value come back unchanged.
  EXPECT_EQ(tracer.SerializeAsString(), bytes);

  EXPECT_EQ(OutputProto_Type_Name(OutputProto::LOG_SCALE), "LOG_SCALE");
  EXPECT_EQ(PrunerProto_Type_Name(PrunerProto::LOCAL_XYSR), "LOCAL_XYSR");
  PrunerProto_Type type;
  ASSERT_TRUE(PrunerProto_Type_Parse("GLOBAL_XYS", &type));
  EXPECT_EQ(type, 2);
  // Parsing needs the exact enumerator name; a prefix fails.
  EXPECT_FALSE(PrunerProto_Type_Parse("GLOBAL", &type));
  OutputProto_Type output_type;
  ASSERT_TRUE(OutputProto_Type_Parse("TILT", &output_type));
  EXPECT_EQ(output_type, 6);
}

TEST(TrackerConfigTest, EmptyMessagesReadTheirDefaults) {
  const TrackerProto tracker;
  EXPECT_EQ(tracker.quality(), 0.5f);
  EXPECT_EQ(tracker.smoothness(), 0.1f);
  // max_detection_interval and min_revision_interval default to 1.0f and 0.1f.
  EXPECT_EQ(tracker.max_detection_interval(), 1.0f);
  EXPECT_EQ(tracker.min_revision_interval(), 0.1f);
  EXPECT_EQ(tracker.min_association_similarity(), 0.33f);
  EXPECT_EQ(tracker.revision_similarity_sharp(), 0.9f);
  EXPECT_EQ(tracker.min_eye_distance(), 10);
  EXPECT_EQ(tracker.max_detection_interval_3(), 2.0f);
  EXPECT_EQ(tracker.max_image_side(), 720);
  EXPECT_EQ(tracker.redetect_region_factor(), 8.0f);
  EXPECT_EQ(tracker.dormant_count_threshold(), 4);
  EXPECT_EQ(tracker.empty_detection_interval(), 0.15f);
  EXPECT_EQ(tracker.detection_sensitivity_offset(), 3.0f);
  // Zero is the default track count.
  EXPECT_EQ(tracker.max_tracks(), 0);
  EXPECT_FALSE(tracker.has_gabor_flow());

  const RevisorProto revisor;
  EXPECT_EQ(revisor.patch_width(), 72);
  EXPECT_EQ(revisor.patch_height(), 72);
  // -1.0f is the default scale change.
  EXPECT_EQ(revisor.max_scale_change(), -1.0f);
  EXPECT_EQ(revisor.settle_distance(), 0);

  const GaborFlowProto flow;
  EXPECT_EQ(flow.iterations(), 3);
  EXPECT_EQ(flow.min_node_similarity(), 0.6f);
  EXPECT_EQ(flow.flow_confidence_offset(), -0.5f);
  EXPECT_EQ(flow.patch_size(), 64);
  EXPECT_EQ(flow.vertical_offset(), 4);
  EXPECT_EQ(flow.ref_distance(), 20.0f);
  EXPECT_EQ(flow.feature_extractor().directions(), 8);
  EXPECT_EQ(flow.feature_extractor().kernel_size_factor(), 10.0f);

  const KalmanFilterProto kalman;
  EXPECT_EQ(kalman.initial_position_variance(), 1.0f);
  // Only the covariance terms default to zero; the variances and noises default to 1.0f.
  EXPECT_EQ(kalman.initial_covariance(), 0);
  EXPECT_EQ(kalman.initial_velocity_variance(), 1.0f);
  EXPECT_EQ(kalman.position_noise(), 1.0f);
  EXPECT_EQ(kalman.covariance_noise(), 0);
  EXPECT_EQ(kalman.velocity_noise(), 1.0f);
  EXPECT_EQ(kalman.measurement_noise_scale(), 1.0f);
}

TEST(TrackerConfigTest, HandMadeBytesReachTheirFields) {
  // detector (12) {fssd_options "x"}, max_tracks (30) 2, reset_track_count
  // (32) 5, gabor_flow (14) {position {value 1, 2}}.
  const std::string bytes =
      "\x62\x03\x62\x01x"s
      "\x72\x0c\x42\x0a\x0d\x00\x00\x80\x3f\x0d\x00\x00\x00\x40"s
      "\xf0\x01\x02"s
      "\x80\x02\x05"s;
  TrackerProto tracker;
  // The bytes follow the layout in the comment above.
  ASSERT_TRUE(tracker.ParseFromString(bytes));
  EXPECT_EQ(tracker.detector().fssd_options(), "x");
  ASSERT_TRUE(tracker.has_gabor_flow());
  ASSERT_EQ(tracker.gabor_flow().position_size(), 1);
  EXPECT_EQ(tracker.gabor_flow().position(0).value(1), 2.0f);
  EXPECT_EQ(tracker.max_tracks(), 2);
  EXPECT_EQ(tracker.reset_track_count(), 5);
  // Fields above 15 take two-byte tags, and the round trip still reproduces the input exactly.
  EXPECT_EQ(tracker.SerializeAsString(), bytes);
  // Clearing a message field also clears its presence bit.
  tracker.clear_detector();
  EXPECT_FALSE(tracker.has_detector());
}

}  // namespace
}  // namespace config_messages_test
}  // namespace tsn
}  // namespace human_sensing
