// Tracker configurations from outside bytes: a serialized TrackerProto. Every
// configuration is either refused when the tracker is made or tracks a few
// frames without fault. The tracker detects through an SSD client of a test
// model (a bright 16 x 16 cell on a 16-pixel grid is a face), so that flow,
// revisor, filter, matching and schedule all run on fuzzed settings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/human_sensing/tsn/fssd_tracker.h"
#include "vision/sarvell/engines/testing/ssd_test_models.h"

namespace human_sensing {
namespace tsn {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

regular_tflite::FaceDetectorTfliteClient* Client() {
  static regular_tflite::FaceDetectorTfliteClient* client = [] {
    FaceDetectorClientOptions options;
    options.set_model_bytes(sarvell::engine_testing::BuildSsdTestModel(1, 0));
    return std::move(regular_tflite::FaceDetectorTfliteClient::CreateFromOptions(options))
        .value()
        .release();
  }();
  return client;
}

// A black frame with a white cell at (x, y).
std::vector<unsigned char> Frame(int x, int y) {
  std::vector<unsigned char> pixels(kWidth * kHeight, 0);
  for (int r = y; r < y + 16; ++r) {
    for (int c = x; c < x + 16; ++c) pixels[r * kWidth + c] = 255;
  }
  return pixels;
}

void Run(const uint8_t* data, size_t size) {
  TrackerProto config;
  if (!config.ParseFromArray(data, static_cast<int>(size))) return;
  // Flow rounds are the caller's to bound (each costs a jet per point).
  if (config.gabor_flow().iterations() > 8) return;
  if (!config.detector().has_fssd_options()) config.mutable_detector()->set_fssd_options("");
  auto tracker = FssdTracker::Create(config.SerializeAsString(), Client());
  if (!tracker.ok()) return;
  const std::vector<unsigned char> frames[] = {Frame(32, 16), Frame(32, 16), Frame(48, 16),
                                               Frame(48, 32)};
  const double times[] = {0.0, 0.04, -1, 0.02};  // no time stamp, then backwards
  Faces faces;
  for (int i = 0; i < 4; ++i) {
    (*tracker)->Track(frames[i].data(), kWidth, kHeight, kWidth, times[i], &faces);
    for (const Face& face : faces.face()) {
      if (face.landmark_size() != 6) __builtin_trap();
    }
  }
}

}  // namespace
}  // namespace tsn
}  // namespace human_sensing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  human_sensing::tsn::Run(data, size);
  return 0;
}
