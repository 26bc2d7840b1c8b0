/*
 * Builds the default engines behind the component interfaces and keeps the process-wide factory
 * table that detectors read when they are created. The tracker and landmarker factories wrap the
 * SSD tracker and the legacy landmarker in thin adapters that pass each call on unchanged. The
 * selfie detector gets a fixed face limit and the contour detector a limit from its caller. Get
 * and Set both take the table's mutex, so a detector being created sees either the old table or
 * the new one whole, never a mix of the two.
 */
#include "vision/human_sensing/face_detector/face_sdk_landmarker.h"
#include "vision/sarvell/engines/face_detector_components.h"

#include <mutex>
#include <utility>

#include "research/stelbrin/api/contours.h"
#include "research/stelbrin/api/corvade_face.h"
#include "vision/human_sensing/tsn/fssd_tracker.h"

namespace sarvell {
namespace {

// The factory table and the mutex that guards it; the table starts out as the default factories.
struct FactoryState {
  std::mutex mutex;
  FaceDetectorComponentFactories factories = DefaultFaceDetectorComponentFactories();
};

// Built on first use and never deleted, so the table stays valid even for calls made during static
// destruction at exit.
FactoryState& State() {
  static FactoryState* const state = new FactoryState();
  return *state;
}

// The SSD-backed face tracker behind the engine's tracker interface.
class SsdFaceTracker : public FaceTracker {
 public:
  explicit SsdFaceTracker(std::unique_ptr<human_sensing::tsn::Tracker> tracker)
      : tracker_(std::move(tracker)) {}

  // Each override calls the wrapped tracker with the same arguments, with no change of units.
  void SetMinEyeDistance(float distance) override { tracker_->SetMinEyeDistance(distance); }
  void SetMaxEyeDistance(float distance) override { tracker_->SetMaxEyeDistance(distance); }
  void Track(const uint8_t* pixels, int width, int height, int stride, double time,
             human_sensing::Faces* faces) override {
    tracker_->Track(pixels, width, height, stride, time, faces);
  }

 private:
  std::unique_ptr<human_sensing::tsn::Tracker> tracker_;
};

util::StatusOr<std::unique_ptr<FaceTracker>> MakeSsdFaceTracker(
    const std::string& config_bytes, const std::string& config_path,
    human_sensing::regular_tflite::FaceDetectorTfliteClient* detector) {
  using human_sensing::tsn::FssdTracker;
  // Non-empty bytes win; with empty bytes the configuration is read from config_path. The tracker
  // receives the detector pointer without taking ownership of it.
  util::StatusOr<std::unique_ptr<human_sensing::tsn::Tracker>> tracker =
      config_bytes.empty() ? FssdTracker::CreateFromConfigFile(config_path, detector)
                           : FssdTracker::Create(config_bytes, detector);
  if (!tracker.ok()) return tracker.status();
  return std::unique_ptr<FaceTracker>(new SsdFaceTracker(std::move(tracker).value()));
}

}  // namespace

// The landmarker bridge to the legacy library behind the engine's
// landmarker interface.
class SdkFaceLandmarker : public FaceLandmarker {
 public:
  explicit SdkFaceLandmarker(std::unique_ptr<human_sensing::FaceSdkLandmarker> landmarker)
      : landmarker_(std::move(landmarker)) {}

  util::Status Process(const uint8_t* gray, int width, int height,
                       human_sensing::Faces* faces) override {
    return landmarker_->Process(gray, width, height, faces);
  }

 private:
  std::unique_ptr<human_sensing::FaceSdkLandmarker> landmarker_;
};

util::StatusOr<std::unique_ptr<FaceLandmarker>> MakeSdkFaceLandmarker(
    const human_sensing::FaceSdkLandmarkerOptions& options) {
  util::StatusOr<std::unique_ptr<human_sensing::FaceSdkLandmarker>> landmarker =
      human_sensing::FaceSdkLandmarker::CreateFromOptions(options);
  if (!landmarker.ok()) return landmarker.status();
  return std::unique_ptr<FaceLandmarker>(
      new SdkFaceLandmarker(std::move(landmarker).value()));
}

FaceDetectorComponentFactories DefaultFaceDetectorComponentFactories() {
  FaceDetectorComponentFactories factories;
  // The selfie detector keeps at most five faces, while the contour detector's limit comes from
  // its caller.
  factories.corvade_face = [](bool track_faces, absl::Span<const char> selfie_model) {
    research::stelbrin::api::CorvadeFaceOptions options;
    options.track_faces = track_faces;
    options.max_faces = 5;
    return research::stelbrin::api::MakeCorvadeFaceDetector(options, selfie_model);
  };
  factories.contours = [](absl::Span<const char> contour_model,
                          absl::Span<const char> selfie_model, int max_faces) {
    research::stelbrin::api::LandmarksOptions options;
    options.max_faces = max_faces;
    return research::stelbrin::api::MakeContoursDetector(contour_model, selfie_model, options);
  };
  factories.tracker = MakeSsdFaceTracker;
  factories.landmarker = MakeSdkFaceLandmarker;
  return factories;
}

FaceDetectorComponentFactories GetFaceDetectorComponentFactories() {
  FactoryState& state = State();
  // Returns a copy, so later Set calls never change factories that a caller already holds.
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.factories;
}

FaceDetectorComponentFactories SetFaceDetectorComponentFactories(
    FaceDetectorComponentFactories factories) {
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // After the swap, `factories` holds the previous table, and that table is returned.
  std::swap(state.factories, factories);
  return factories;
}

}  // namespace sarvell
