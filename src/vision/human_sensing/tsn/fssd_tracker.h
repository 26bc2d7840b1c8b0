// FssdTracker: builds a face tracker around the SSD face detector from a
// serialized tracker configuration ("MFT_fssd_fastgray.pb",
// "MFT_fssd_accgray.pb" of the model bundle, or any TrackerProto whose
// detector configuration carries fssd_options).
//
// Given the engine's SSD client, the tracker detects through it instead of
// loading a model of its own; the client keeps the engine's detection
// settings (score threshold, face count and size limits, overlap, roll
// tolerance) and must outlive the tracker.
#ifndef VISION_HUMAN_SENSING_TSN_FSSD_TRACKER_H_
#define VISION_HUMAN_SENSING_TSN_FSSD_TRACKER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/human_sensing/tsn/tracker.h"

namespace human_sensing {
namespace tsn {

// The largest tracker configuration read from a file: the kit's own take
// under a kilobyte.
inline constexpr int64_t kMaxTrackerConfigFileBytes = int64_t{1} << 20;

class FssdTracker {
 public:
  // The tracker of the configuration `model_bytes` detecting through
  // `client` (may be null: the configuration's own model is loaded then).
  // INVALID_ARGUMENT when the bytes are not a TrackerProto, its detector has
  // no fssd_options or they are not client options; otherwise the tracker's
  // own creation error.
  static util::StatusOr<std::unique_ptr<Tracker>> Create(
      absl::string_view model_bytes, regular_tflite::FaceDetectorTfliteClient* client);
  // The same, or null on any failure.
  static std::unique_ptr<Tracker> CreateFromBuffer(
      absl::string_view model_bytes, regular_tflite::FaceDetectorTfliteClient* client);
  // The same with the configuration read from the file `path`, a regular
  // file of at most kMaxTrackerConfigFileBytes (a FIFO is refused without
  // blocking on it); INTERNAL naming the file and the cause when it cannot
  // be read. Every other failure is Create's, its message preceded by the
  // path and ": ".
  static util::StatusOr<std::unique_ptr<Tracker>> CreateFromConfigFile(
      const std::string& path, regular_tflite::FaceDetectorTfliteClient* client);
  // The same, or null on any failure (also for a null path).
  static std::unique_ptr<Tracker> CreateFromFile(
      const char* path, regular_tflite::FaceDetectorTfliteClient* client);
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_FSSD_TRACKER_H_
