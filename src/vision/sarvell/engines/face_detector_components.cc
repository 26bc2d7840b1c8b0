#include "vision/sarvell/engines/face_detector_components.h"

#include <mutex>
#include <utility>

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
  return FaceDetectorComponentFactories();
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
