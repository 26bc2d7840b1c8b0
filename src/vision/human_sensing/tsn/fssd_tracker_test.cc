/*
 * Exercises FssdTracker's four factories against a synthetic gray SSD model. It covers refused
 * configurations, a tracker that detects through a caller's client, configurations and models read
 * from a temporary models directory, the built-in configuration, and files refused before they are
 * read. Detection checks feed 320 x 240 frames holding one white 16 x 16 cell and expect exactly
 * one face there.
 */
#include "vision/human_sensing/tsn/fssd_tracker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "file/base/path.h"
#include "file/base/testing/temporary_directory.h"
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
  // Built once and never freed, so every test shares the same model bytes without rebuilding them.
  static const std::string* model = new std::string(sarvell::engine_testing::BuildSsdTestModel(1, 0));
  return *model;
}

std::unique_ptr<FaceDetectorTfliteClient> Client(float score_threshold, int max_detections) {
  FaceDetectorClientOptions options;
  options.set_model_bytes(GrayModel());
  options.set_score_threshold(score_threshold);
  options.set_max_detections(max_detections);
  auto client = FaceDetectorTfliteClient::CreateFromOptions(options);
  // A failed client fails the test but still returns null, so callers cannot assume they got a
  // client.
  EXPECT_TRUE(client.ok()) << client.status();
  return client.ok() ? *std::move(client) : nullptr;
}

// A 320 x 240 black frame with a white 16 x 16 cell at (x, y).
std::vector<unsigned char> Frame(int x, int y) {
  std::vector<unsigned char> pixels(320 * 240, 0);
  for (int r = y; r < y + 16; ++r) {
    // Row-major with 320 bytes per row; the cell must fit, so x + 16 <= 320 and y + 16 <= 240.
    for (int c = x; c < x + 16; ++c) pixels[r * 320 + c] = 255;
  }
  return pixels;
}

TEST(FssdTrackerTest, ConfigurationsThatCannotServeGiveNoTracker) {
  // Bytes that are no TrackerProto fail at the first check in Create.
  EXPECT_EQ(FssdTracker::CreateFromBuffer("\xff\xff\xff", nullptr), nullptr);
  EXPECT_THAT(std::string(FssdTracker::Create("\xff\xff\xff", nullptr).status().message()),
              HasSubstr("does not parse: it is not a TrackerProto"));

  TrackerProto no_ssd = DefaultFssdTrackerConfig("x");
  no_ssd.mutable_detector()->clear_fssd_options();
  // Both the null-returning and the status-returning entry point are checked with the same input.
  EXPECT_EQ(FssdTracker::CreateFromBuffer(no_ssd.SerializeAsString(), nullptr), nullptr);
  EXPECT_THAT(
      std::string(FssdTracker::Create(no_ssd.SerializeAsString(), nullptr).status().message()),
      HasSubstr("has no SSD detector: its detector has no fssd_options"));

  auto client = Client(0.5f, 100);
  TrackerProto bad_options = DefaultFssdTrackerConfig("x");
  // The options bytes are parsed only when a client is given, which is why this case passes one.
  bad_options.mutable_detector()->set_fssd_options("\xff\xff");
  EXPECT_EQ(FssdTracker::CreateFromBuffer(bad_options.SerializeAsString(), client.get()),
            nullptr);

  // Without a client the tracker loads the named model, which is missing.
  EXPECT_EQ(FssdTracker::CreateFromBuffer(
                DefaultFssdTrackerConfig("/nonexistent/fssd.tflite").SerializeAsString(), nullptr),
            nullptr);
  // A missing file fails in the reader and gives null.
  EXPECT_EQ(FssdTracker::CreateFromFile("/nonexistent/MFT_fssd_fastgray.pb", nullptr), nullptr);
  EXPECT_EQ(FssdTracker::CreateFromFile(nullptr, nullptr), nullptr);
}

TEST(FssdTrackerTest, WithAClientTheDetectorLoadsNoModelAndKeepsTheClientSettings) {
  // These settings differ from the configuration's, a threshold of 0.7 and one detection, so the
  // checks below show whether the client's values survive.
  auto client = Client(0.7f, 1);
  // The named model path does not exist, so success shows that no model was loaded.
  auto tracker = FssdTracker::Create(
      DefaultFssdTrackerConfig("/nonexistent/fssd.tflite").SerializeAsString(), client.get());
  ASSERT_TRUE(tracker.ok()) << tracker.status();
  auto* detector = dynamic_cast<FssdDetector*>((*tracker)->detector());
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->client(), client.get());
  // The model file was cleared from the detector's options before the tracker was built.
  EXPECT_TRUE(detector->options().model_file().empty());
  EXPECT_FLOAT_EQ(client->options().score_threshold(), 0.7f);
  EXPECT_EQ(client->options().max_detections(), 1u);

  // It tracks through the client.
  Faces faces;
  // The cell at (64, 96) spans columns 64 to 79 and rows 96 to 111, so the box centre should lie
  // near (72, 104).
  const std::vector<unsigned char> frame = Frame(64, 96);
  (*tracker)->Track(frame.data(), 320, 240, 320, 0.0, &faces);
  ASSERT_EQ(faces.face_size(), 1);
  // The first face seen gets tracking id 0.
  EXPECT_EQ(faces.face(0).tracking_id(), 0u);
  EXPECT_NEAR((faces.face(0).bounding_box().x1() + faces.face(0).bounding_box().x2()) / 2, 72, 2);
  EXPECT_NEAR((faces.face(0).bounding_box().y1() + faces.face(0).bounding_box().y2()) / 2, 104, 3);
}

// Configuration files and the model they name, in a directory of their own
// that is the detector's models directory.
class FssdTrackerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory must not exist yet, or mkdir fails and the test stops; the flag then points
    // the detector at it.
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    absl::SetFlag(&FLAGS_fssd_models_path, dir_);
  }
  void TearDown() override {
    // Resetting the flag keeps later tests from resolving models in a directory that is removed.
    absl::SetFlag(&FLAGS_fssd_models_path, "");
  }

  std::string Write(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Declared first so that it exists before root_ and dir_ are initialized from its path; members
  // initialize in declaration order.
  const file_testing::TemporaryDirectory temporary_{"fssd_tracker_test"};
  const std::string root_ = temporary_.path();
  const std::string dir_ = file::JoinPath(root_, "models");
};

TEST_F(FssdTrackerFileTest, ReadsItsConfigurationFromAFile) {
  // The configuration names the model relative to the models directory.
  Write(file::JoinPath(dir_, "model.tflite"), GrayModel());
  const std::string config = Write(file::JoinPath(dir_, "config.pb"),
                                   DefaultFssdTrackerConfig("model.tflite").SerializeAsString());
  std::unique_ptr<Tracker> tracker = FssdTracker::CreateFromFile(config.c_str(), nullptr);
  ASSERT_NE(tracker, nullptr);
  Faces faces;
  const std::vector<unsigned char> frame = Frame(160, 64);
  tracker->Track(frame.data(), 320, 240, 320, 0.0, &faces);
  EXPECT_EQ(faces.face_size(), 1);
}

// A tracker made without a configuration takes the kit's own, which loads
// the fast gray model from the models directory.
TEST_F(FssdTrackerFileTest, TheBuiltInConfigurationLoadsTheFastGrayModel) {
  // Before the model file exists, the built-in configuration cannot load it.
  EXPECT_FALSE(Tracker::Create("").ok()) << "no model yet";
  Write(file::JoinPath(dir_, "fssd_25_8bit_gray_v1.tflite"), GrayModel());
  // Both names are expected to give a working tracker with a flow component.
  for (const char* name : {"", "MFTspeed_204"}) {
    auto tracker = Tracker::Create(name);
    ASSERT_TRUE(tracker.ok()) << tracker.status();
    EXPECT_NE((*tracker)->flow(), nullptr);
    Faces faces;
    for (int frame = 0; frame < 3; ++frame) {
      // Timestamps step by 1/30 s (0, 0.033, 0.067), and the face must keep id 0 across all three
      // frames.
      const std::vector<unsigned char> pixels = Frame(160, 64);
      (*tracker)->Track(pixels.data(), 320, 240, 320, frame / 30.0, &faces);
      ASSERT_EQ(faces.face_size(), 1) << name << " " << frame;
      EXPECT_EQ(faces.face(0).tracking_id(), 0u);
    }
  }
}

TEST_F(FssdTrackerFileTest, RefusesFilesThatAreNoConfigurationsWithoutReadingThem) {
  // A FIFO nobody writes to (opening it must not wait for a writer) and a
  // sparse file far above the limit, which must not be read.
  const std::string fifo = file::JoinPath(dir_, "fifo.pb");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = Write(file::JoinPath(dir_, "huge.pb"), "");
  // int64_t{3} << 30 is 3 GiB, reported as 3072 MiB against the 1 MiB limit; truncate extends the
  // file without writing data.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);
  const std::string missing = file::JoinPath(dir_, "missing.pb");
  // Read but no configuration: the fault is reported with the file.
  const std::string garbage = Write(file::JoinPath(dir_, "garbage.pb"), "garbage\n");
  const struct {
    std::string path;
    absl::StatusCode code;
    std::string reason;
  } refused[] = {
      {missing, absl::StatusCode::kInternal, "cannot read " + missing + ": no such file"},
      {fifo, absl::StatusCode::kInternal, "cannot read " + fifo + ": not a regular file"},
      {huge, absl::StatusCode::kInternal,
       huge + " is 3072 MiB, above the limit of 1 MiB for tracker configurations"},
      {garbage, absl::StatusCode::kInvalidArgument,
       garbage + ": The tracker configuration does not parse: it is not a TrackerProto in "
                 "the binary protocol buffer format"},
  };
  auto client = Client(0.5f, 100);
  // Each file must also fail through CreateFromFile, which gives null.
  for (const auto& [path, code, reason] : refused) {
    const auto tracker = FssdTracker::CreateFromConfigFile(path, client.get());
    EXPECT_EQ(tracker.status().code(), code) << path;
    EXPECT_EQ(tracker.status().message(), reason);
    EXPECT_EQ(FssdTracker::CreateFromFile(path.c_str(), client.get()), nullptr);
  }

  // A configuration that names a model outside the models directory, which
  // is there to be loaded.
  Write(file::JoinPath(root_, "model.tflite"), GrayModel());
  // The model sits one level above the models directory, so only the path check can refuse it.
  const std::string outside =
      Write(file::JoinPath(dir_, "outside.pb"),
            DefaultFssdTrackerConfig("../model.tflite").SerializeAsString());
  // Without a client the configuration's model path is resolved, and the refusal is
  // INVALID_ARGUMENT.
  const auto tracker = FssdTracker::CreateFromConfigFile(outside, nullptr);
  EXPECT_EQ(tracker.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(tracker.status().message()),
              HasSubstr("'../model.tflite' leaves the models directory"));
}

}  // namespace
}  // namespace fssd_tracker_test
}  // namespace tsn
}  // namespace human_sensing
