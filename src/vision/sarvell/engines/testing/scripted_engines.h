// Scripted stand-ins for the engines the engine face detector reaches
// through its component factories: a tracker, a landmarker and a selfie
// detector that record what they are given and answer what their script
// says. Each factory function returns factories with only its own
// component set; combine them field by field.
#ifndef VISION_SARVELL_ENGINES_TESTING_SCRIPTED_ENGINES_H_
#define VISION_SARVELL_ENGINES_TESTING_SCRIPTED_ENGINES_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "research/stelbrin/api/face_detector.h"
#include "util/task/status.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/sarvell/engines/face_detector_components.h"

namespace sarvell {
namespace engine_testing {

struct TrackerScript {
  // Creation.
  std::string config_bytes, config_path;
  const void* detector = nullptr;
  // Frames.
  std::vector<float> min_eye, max_eye;
  std::vector<double> times;
  std::vector<std::array<int, 3>> frames;  // width, height, stride
  human_sensing::Faces faces;              // what every frame reports
};

// A tracker that records every frame and reports script->faces.
FaceDetectorComponentFactories TrackerFactories(TrackerScript* script);

// A landmarker that records the image sizes and gives every face the
// attribute "joy" 0.75.
class ScriptedLandmarker : public FaceLandmarker {
 public:
  explicit ScriptedLandmarker(std::vector<std::array<int, 2>>* sizes) : sizes_(sizes) {}
  util::Status Process(const uint8_t* gray, int width, int height,
                       human_sensing::Faces* faces) override;

 private:
  std::vector<std::array<int, 2>>* sizes_;
};

struct SelfieScript {
  // Creation.
  std::vector<std::string> selfie_models, contour_models;
  std::vector<bool> track_faces;
  std::vector<int> max_faces;
  // Requests.
  bool succeed = true;
  research::stelbrin::api::LandmarksDetectionResult result;
  std::vector<research::stelbrin::api::ContourSet> sets;
  int new_sequences = 0;
  std::vector<research::stelbrin::api::CpuRGBFrame> frames;
  std::vector<std::array<uint8_t, 3>> first_pixels;
};

// Selfie and contour detectors that record their models and frames and
// report script->result (or fail when !script->succeed).
FaceDetectorComponentFactories SelfieFactories(SelfieScript* script);

}  // namespace engine_testing
}  // namespace sarvell

#endif  // VISION_SARVELL_ENGINES_TESTING_SCRIPTED_ENGINES_H_
