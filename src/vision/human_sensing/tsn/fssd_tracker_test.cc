#include "vision/human_sensing/tsn/fssd_tracker.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "file/base/path.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/tsn/fssd_detector.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"
#include "vision/sarvell/engines/testing/ssd_test_models.h"

namespace human_sensing {
namespace tsn {
namespace fssd_tracker_test {
namespace {

using ::testing::HasSubstr;
using regular_tflite::FaceDetectorTfliteClient;

// A gray test model: a bright 16 x 16 cell aligned to 16 pixels is a face
// with eyes 16 pixels apart.
const std::string& GrayModel() {
  static const std::string* model = new std::string(sarvell::engine_testing::BuildSsdTestModel(1, 0));
  return *model;
}

std::unique_ptr<FaceDetectorTfliteClient> Client(float score_threshold, int max_detections) {
  FaceDetectorClientOptions options;
  options.set_model_bytes(GrayModel());
  options.set_score_threshold(score_threshold);
  options.set_max_detections(max_detections);
  auto client = FaceDetectorTfliteClient::CreateFromOptions(options);
  EXPECT_TRUE(client.ok()) << client.status();
  return client.ok() ? *std::move(client) : nullptr;
}

// A 320 x 240 black frame with a white 16 x 16 cell at (x, y).
std::vector<unsigned char> Frame(int x, int y) {
  std::vector<unsigned char> pixels(320 * 240, 0);
  for (int r = y; r < y + 16; ++r) {
    for (int c = x; c < x + 16; ++c) pixels[r * 320 + c] = 255;
  }
  return pixels;
}

TEST(FssdTrackerTest, ConfigurationsThatCannotServeGiveNoTracker) {
  EXPECT_EQ(FssdTracker::CreateFromBuffer("\xff\xff\xff", nullptr), nullptr);
  EXPECT_THAT(std::string(FssdTracker::Create("\xff\xff\xff", nullptr).status().message()),
              HasSubstr("model_config.ParseFromString(model_bytes)"));

  TrackerProto no_ssd = DefaultFssdTrackerConfig("x");
  no_ssd.mutable_detector()->clear_fssd_options();
  EXPECT_EQ(FssdTracker::CreateFromBuffer(no_ssd.SerializeAsString(), nullptr), nullptr);
  EXPECT_THAT(
      std::string(FssdTracker::Create(no_ssd.SerializeAsString(), nullptr).status().message()),
      HasSubstr("model_config.detector().has_fssd_options()"));

  auto client = Client(0.5f, 100);
  TrackerProto bad_options = DefaultFssdTrackerConfig("x");
  bad_options.mutable_detector()->set_fssd_options("\xff\xff");
  EXPECT_EQ(FssdTracker::CreateFromBuffer(bad_options.SerializeAsString(), client.get()),
            nullptr);

  // Without a client the tracker loads the named model, which is missing.
  EXPECT_EQ(FssdTracker::CreateFromBuffer(
                DefaultFssdTrackerConfig("/nonexistent/fssd.tflite").SerializeAsString(), nullptr),
            nullptr);
  EXPECT_EQ(FssdTracker::CreateFromFile("/nonexistent/MFT_fssd_fastgray.pb", nullptr), nullptr);
  EXPECT_EQ(FssdTracker::CreateFromFile(nullptr, nullptr), nullptr);
}

TEST(FssdTrackerTest, WithAClientTheDetectorLoadsNoModelAndKeepsTheClientSettings) {
  auto client = Client(0.7f, 1);
  auto tracker = FssdTracker::Create(
      DefaultFssdTrackerConfig("/nonexistent/fssd.tflite").SerializeAsString(), client.get());
  ASSERT_TRUE(tracker.ok()) << tracker.status();
  auto* detector = dynamic_cast<FssdDetector*>((*tracker)->detector());
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->client(), client.get());
  EXPECT_TRUE(detector->options().model_file().empty());
  EXPECT_FLOAT_EQ(client->options().score_threshold(), 0.7f);
  EXPECT_EQ(client->options().max_detections(), 1u);

  // It tracks through the client.
  Faces faces;
  const std::vector<unsigned char> frame = Frame(64, 96);
  (*tracker)->Track(frame.data(), 320, 240, 320, 0.0, &faces);
  ASSERT_EQ(faces.face_size(), 1);
  EXPECT_EQ(faces.face(0).tracking_id(), 0u);
  EXPECT_NEAR((faces.face(0).bounding_box().x1() + faces.face(0).bounding_box().x2()) / 2, 72, 2);
  EXPECT_NEAR((faces.face(0).bounding_box().y1() + faces.face(0).bounding_box().y2()) / 2, 104, 3);
}

TEST(FssdTrackerTest, ReadsItsConfigurationFromAFile) {
  const std::string model_path =
      file::JoinPath(::testing::TempDir(), "fssd_tracker_test_model.tflite");
  const std::string config_path =
      file::JoinPath(::testing::TempDir(), "fssd_tracker_test_config.pb");
  {
    std::ofstream model(model_path, std::ios::binary);
    model << GrayModel();
    std::ofstream config(config_path, std::ios::binary);
    config << DefaultFssdTrackerConfig(model_path).SerializeAsString();
  }
  std::unique_ptr<Tracker> tracker = FssdTracker::CreateFromFile(config_path.c_str(), nullptr);
  std::remove(model_path.c_str());
  std::remove(config_path.c_str());
  ASSERT_NE(tracker, nullptr);
  Faces faces;
  const std::vector<unsigned char> frame = Frame(160, 64);
  tracker->Track(frame.data(), 320, 240, 320, 0.0, &faces);
  EXPECT_EQ(faces.face_size(), 1);
}

}  // namespace
}  // namespace fssd_tracker_test
}  // namespace tsn
}  // namespace human_sensing
