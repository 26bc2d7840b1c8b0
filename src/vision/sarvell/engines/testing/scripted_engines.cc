/*
 * Implements test doubles for the face tracker, the landmarker and the selfie and contour
 * detectors. Each double appends every argument it receives to a caller-owned script struct and
 * answers with whatever that struct holds. The factory lambdas capture the raw script pointer, so
 * the script must outlive every factory and every component built from it. All components built
 * from one script share its vectors.
 */
#include "vision/sarvell/engines/testing/scripted_engines.h"

#include <memory>

namespace sarvell {
namespace engine_testing {
namespace {

using ::human_sensing::Faces;

class ScriptedTracker : public FaceTracker {
 public:
  explicit ScriptedTracker(TrackerScript* script) : script_(script) {}
  // Each call is appended rather than stored over the last, so a test sees every limit that was
  // set and in what order.
  void SetMinEyeDistance(float distance) override { script_->min_eye.push_back(distance); }
  void SetMaxEyeDistance(float distance) override { script_->max_eye.push_back(distance); }
  // The pixels are ignored and only the geometry and timestamp are kept. The output is replaced by
  // a copy of script_->faces on every frame, so editing the script between frames changes what
  // later frames report.
  void Track(const uint8_t*, int width, int height, int stride, double time,
             Faces* faces) override {
    script_->frames.push_back({width, height, stride});
    script_->times.push_back(time);
    *faces = script_->faces;
  }

 private:
  TrackerScript* script_;
};

class ScriptedSelfieDetector : public research::stelbrin::api::FaceDetector {
 public:
  explicit ScriptedSelfieDetector(SelfieScript* script) : script_(script) {}
  bool Detect(const research::stelbrin::api::CpuRGBFrame& frame,
              research::stelbrin::api::LandmarksDetectionResult* result) override {
    script_->frames.push_back(frame);
    // The first three bytes are read at call time, so every frame must carry at least three bytes
    // of data.
    script_->first_pixels.push_back({frame.data[0], frame.data[1], frame.data[2]});
    *result = script_->result;
    // The result is written to the caller even when succeed is false.
    return script_->succeed;
  }
  std::vector<research::stelbrin::api::ContourSet> GetContoursSets() const override {
    return script_->sets;
  }
  int32_t GetNDimensions() const override { return 2; }
  // Counts calls, so a test can check how many times a new sequence was started.
  void StartNewSequence() override { ++script_->new_sequences; }

 private:
  SelfieScript* script_;
};

}  // namespace

FaceDetectorComponentFactories TrackerFactories(TrackerScript* script) {
  FaceDetectorComponentFactories factories;
  factories.tracker = [script](const std::string& bytes, const std::string& path,
                               human_sensing::regular_tflite::FaceDetectorTfliteClient* detector)
      -> std::unique_ptr<FaceTracker> {
    // These fields are overwritten on each creation, so only the latest tracker's arguments
    // remain.
    script->config_bytes = bytes;
    script->config_path = path;
    script->detector = detector;
    return std::make_unique<ScriptedTracker>(script);
  };
  return factories;
}

// The pixels are ignored. One "joy" attribute is appended to each face, so processing the same
// Faces twice gives every face two attributes. An empty Faces only records the size. The result is
// always OK.
util::Status ScriptedLandmarker::Process(const uint8_t*, int width, int height, Faces* faces) {
  sizes_->push_back({width, height});
  for (human_sensing::Face& face : *faces->mutable_face()) {
    human_sensing::Face::Attribute* joy = face.add_attribute();
    joy->set_name("joy");
    joy->set_value(0.75f);
  }
  return util::OkStatus();
}

FaceDetectorComponentFactories SelfieFactories(SelfieScript* script) {
  FaceDetectorComponentFactories factories;
  factories.corvade_face = [script](bool track_faces, absl::Span<const char> selfie_model)
      -> std::unique_ptr<research::stelbrin::api::FaceDetector> {
    script->track_faces.push_back(track_faces);
    // The span is copied into a string so the model bytes outlive the caller's buffer.
    script->selfie_models.emplace_back(selfie_model.data(), selfie_model.size());
    return std::make_unique<ScriptedSelfieDetector>(script);
  };
  factories.contours = [script](absl::Span<const char> contour_model,
                                absl::Span<const char> selfie_model, int max_faces)
      -> std::unique_ptr<research::stelbrin::api::FaceDetector> {
    script->contour_models.emplace_back(contour_model.data(), contour_model.size());
    // Both factories append to the same selfie_models vector, so its entries follow creation order
    // across the two detector kinds.
    script->selfie_models.emplace_back(selfie_model.data(), selfie_model.size());
    script->max_faces.push_back(max_faces);
    return std::make_unique<ScriptedSelfieDetector>(script);
  };
  return factories;
}

}  // namespace engine_testing
}  // namespace sarvell
