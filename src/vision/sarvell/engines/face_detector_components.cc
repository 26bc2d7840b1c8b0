#include "vision/sarvell/engines/face_detector_components.h"

#include <mutex>
#include <utility>

#include "research/stelbrin/api/contours.h"
#include "research/stelbrin/api/corvade_face.h"

namespace sarvell {
namespace {

struct FactoryState {
  std::mutex mutex;
  FaceDetectorComponentFactories factories = DefaultFaceDetectorComponentFactories();
};

FactoryState& State() {
  static FactoryState* const state = new FactoryState();
  return *state;
}

}  // namespace

FaceDetectorComponentFactories DefaultFaceDetectorComponentFactories() {
  FaceDetectorComponentFactories factories;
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
  return factories;
}

FaceDetectorComponentFactories GetFaceDetectorComponentFactories() {
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.factories;
}

FaceDetectorComponentFactories SetFaceDetectorComponentFactories(
    FaceDetectorComponentFactories factories) {
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::swap(state.factories, factories);
  return factories;
}

}  // namespace sarvell
