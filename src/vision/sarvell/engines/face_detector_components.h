// The engines that the engine face detector drives but that live in other
// components: the frame-to-frame face tracker of the SSD family, the legacy
// landmarker and attribute classifier, and the selfie-mode detectors. The detector reaches them
// through the small interfaces below and builds them through process-wide
// factories, so that a build without one of them still validates its
// options, and tests can plant scripted engines.
//
// A factory left empty means the component is not available in this build:
// the detector then refuses what needs it with UNIMPLEMENTED.
#ifndef VISION_SARVELL_ENGINES_FACE_DETECTOR_COMPONENTS_H_
#define VISION_SARVELL_ENGINES_FACE_DETECTOR_COMPONENTS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/types/span.h"
#include "research/stelbrin/api/face_detector.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/human_sensing/face_detector/face_sdk_landmarker_options.pb.h"

namespace sarvell {

// Follows faces over the frames of a stream and gives them tracking ids.
// Used by one thread at a time.
class FaceTracker {
 public:
  virtual ~FaceTracker() = default;

  // The eye-distance range, in pixels, of the faces the tracker's detector
  // looks for.
  virtual void SetMinEyeDistance(float distance) = 0;
  virtual void SetMaxEyeDistance(float distance) = 0;

  // Tracks the faces of one frame of `height` rows of `width` 8-bit gray
  // pixels, rows `stride` bytes apart, taken at `time` (seconds since the
  // Unix epoch), and replaces `faces` with the faces of this frame.
  virtual void Track(const uint8_t* pixels, int width, int height, int stride, double time,
                     human_sensing::Faces* faces) = 0;
};

// Refines detected faces with landmarks and attribute values.
class FaceLandmarker {
 public:
  virtual ~FaceLandmarker() = default;

  // Works on `height` packed rows of `width` 8-bit gray pixels, in which
  // `faces` were found; adds to the faces in place.
  virtual util::Status Process(const uint8_t* gray, int width, int height,
                               human_sensing::Faces* faces) = 0;
};

struct FaceDetectorComponentFactories {
  // A tracker from its configuration, given as bytes (when not empty) or
  // else as a file path; it detects with `detector`, which it does not own
  // and which outlives it. The reason when the tracker cannot be made (or
  // null).
  std::function<util::StatusOr<std::unique_ptr<FaceTracker>>(
      const std::string& config_bytes, const std::string& config_path,
      human_sensing::regular_tflite::FaceDetectorTfliteClient* detector)>
      tracker;

  // A landmarker from its modules, or the reason there is none.
  std::function<util::StatusOr<std::unique_ptr<FaceLandmarker>>(
      const human_sensing::FaceSdkLandmarkerOptions& options)>
      landmarker;

  // The CorvadeFace selfie detector over `selfie_model`, giving its faces
  // tracking ids when `track_faces`; null when it cannot be made. The model
  // bytes outlive the detector.
  std::function<std::unique_ptr<research::stelbrin::api::FaceDetector>(
      bool track_faces, absl::Span<const char> selfie_model)>
      corvade_face;

  // The contour detector over its model and the selfie model, keeping at
  // most `max_faces` faces; null when it cannot be made.
  std::function<std::unique_ptr<research::stelbrin::api::FaceDetector>(
      absl::Span<const char> contour_model, absl::Span<const char> selfie_model,
      int max_faces)>
      contours;
};

// The factories of the components linked into this build: the selfie and
// contour detectors (at most five faces; the CorvadeFace detector smooths
// and tracks faces when asked to), the SSD tracker, and the landmarker over
// the legacy library's landmark and attribute modules.
FaceDetectorComponentFactories DefaultFaceDetectorComponentFactories();

// The factories detectors created from now on use (a copy).
FaceDetectorComponentFactories GetFaceDetectorComponentFactories();

// Replaces the factories; returns the previous ones. Detectors already
// created keep their engines.
FaceDetectorComponentFactories SetFaceDetectorComponentFactories(
    FaceDetectorComponentFactories factories);

// Installs factories for its lifetime and puts the previous ones back.
class ScopedFaceDetectorComponentFactories {
 public:
  explicit ScopedFaceDetectorComponentFactories(FaceDetectorComponentFactories factories)
      : previous_(SetFaceDetectorComponentFactories(std::move(factories))) {}
  ~ScopedFaceDetectorComponentFactories() {
    SetFaceDetectorComponentFactories(std::move(previous_));
  }
  ScopedFaceDetectorComponentFactories(const ScopedFaceDetectorComponentFactories&) = delete;
  ScopedFaceDetectorComponentFactories& operator=(const ScopedFaceDetectorComponentFactories&) =
      delete;

 private:
  FaceDetectorComponentFactories previous_;
};

}  // namespace sarvell

#endif  // VISION_SARVELL_ENGINES_FACE_DETECTOR_COMPONENTS_H_
