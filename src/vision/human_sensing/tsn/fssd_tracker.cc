/*
 * Turns a serialized TrackerProto into a Tracker whose detector is the SSD face detector,
 * optionally bound to a face detector client the caller already owns. Create does the work. The
 * buffer and file entry points wrap it: the file ones first read the bytes under
 * kMaxTrackerConfigFileBytes, and the null-returning variants drop the status. With a client, the
 * configuration's detector options are rewritten before the tracker is built and the client is
 * attached right after, so the detector loads no model of its own.
 */
#include "vision/human_sensing/tsn/fssd_tracker.h"

#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "file/base/regular_file.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/tsn/fssd_detector.h"

namespace human_sensing {
namespace tsn {

util::StatusOr<std::unique_ptr<Tracker>> FssdTracker::Create(
    absl::string_view model_bytes, regular_tflite::FaceDetectorTfliteClient* client) {
  TrackerProto model_config;
  // ParseFromString is given a std::string here, so the view is copied once.
  if (!model_config.ParseFromString(std::string(model_bytes))) {
    return util::InvalidArgumentError(
        "The tracker configuration does not parse: it is not a TrackerProto in the binary "
        "protocol buffer format");
  }
  if (!model_config.detector().has_fssd_options()) {
    return util::InvalidArgumentError(
        "The tracker configuration has no SSD detector: its detector has no fssd_options");
  }
  if (client != nullptr) {
    FaceDetectorClientOptions options;
    // fssd_options is itself a serialized FaceDetectorClientOptions, and it is parsed only when a
    // client is given; without one the bytes reach Tracker::Create untouched.
    if (!options.ParseFromString(model_config.detector().fssd_options())) {
      return util::InvalidArgumentError(
          "The tracker configuration's fssd_options are not SSD client options.");
    }
    // The tracker must not load a model of its own, and attaching it must
    // not change the settings the engine gave its client.
    options.clear_model_file();
    options.clear_model_bytes();
    // Copying the client's six detection settings over the configuration's keeps the detector's
    // options equal to what the client itself applies.
    const FaceDetectorClientOptions& engine = client->options();
    options.set_max_detections(engine.max_detections());
    options.set_score_threshold(engine.score_threshold());
    options.set_iou_threshold(engine.iou_threshold());
    options.set_min_eye_distance(engine.min_eye_distance());
    options.set_max_eye_distance(engine.max_eye_distance());
    options.set_roll_tolerance(engine.roll_tolerance());
    model_config.mutable_detector()->set_fssd_options(options.SerializeAsString());
  }
  ASSIGN_OR_RETURN(std::unique_ptr<Tracker> tracker, Tracker::Create(model_config, ""));
  if (client != nullptr) {
    // fssd_options was required above, so the built detector is expected to be an FssdDetector;
    // anything else is an internal error, not a bad configuration.
    auto* detector = dynamic_cast<FssdDetector*>(tracker->detector());
    if (detector == nullptr) {
      return util::InternalError("The detector registered as FssdDetector is no FssdDetector.");
    }
    detector->AttachClient(client);
  }
  return tracker;
}

std::unique_ptr<Tracker> FssdTracker::CreateFromBuffer(
    absl::string_view model_bytes, regular_tflite::FaceDetectorTfliteClient* client) {
  auto tracker = Create(model_bytes, client);
  return tracker.ok() ? *std::move(tracker) : nullptr;
}

util::StatusOr<std::unique_ptr<Tracker>> FssdTracker::CreateFromConfigFile(
    const std::string& path, regular_tflite::FaceDetectorTfliteClient* client) {
  std::string bytes, error;
  if (!file::ReadRegularFile(path, kMaxTrackerConfigFileBytes, &bytes, &error,
                             " for tracker configurations")) {
    // The reader's message is returned without the path prefix that Create's errors get below.
    return util::InternalError(error);
  }
  util::StatusOr<std::unique_ptr<Tracker>> tracker = Create(bytes, client);
  if (tracker.ok()) return tracker;
  // The configuration's faults are reported with the file that holds them.
  return util::Status(tracker.status().code(),
                      absl::StrCat(path, ": ", tracker.status().message()));
}

std::unique_ptr<Tracker> FssdTracker::CreateFromFile(
    const char* path, regular_tflite::FaceDetectorTfliteClient* client) {
  // A null path gives null before a std::string would be built from it.
  if (path == nullptr) return nullptr;
  auto tracker = CreateFromConfigFile(path, client);
  return tracker.ok() ? *std::move(tracker) : nullptr;
}

}  // namespace tsn
}  // namespace human_sensing
