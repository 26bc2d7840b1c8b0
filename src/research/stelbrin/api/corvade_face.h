// The CorvadeFace selfie face detector: one model with face detector
// metadata turns an RGB frame into face boxes with keypoints, optionally with
// tracking ids and smoothed keypoints over the frames of a sequence.
//
//   std::unique_ptr<FaceDetector> detector =
//       MakeCorvadeFaceDetector({.track_faces = true, .max_faces = 5}, model_bytes);
//   LandmarksDetectionResult result;
//   if (detector != nullptr && detector->Detect(frame, &result)) { ... }
//
// The model bytes must outlive the detector. One thread at a time.
#ifndef RESEARCH_STELBRIN_API_CORVADE_FACE_H_
#define RESEARCH_STELBRIN_API_CORVADE_FACE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/types/span.h"
#include "research/stelbrin/api/corvade_face_options.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/frame_to_tensor_converter.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_pipeline.h"
#include "research/stelbrin/api/tflite_interpreter.h"

namespace research {
namespace stelbrin {
namespace api {

// Null when the model is not a valid model, its metadata is missing or
// broken, it lists no usable input size, a contour set names a keypoint
// outside num_keypoints, or its input is not one float32 [1, H, W, 3] tensor
// with two float32 outputs.
std::unique_ptr<FaceDetector> MakeCorvadeFaceDetector(const CorvadeFaceOptions& options,
                                                      const InferenceOptions& inference_options,
                                                      absl::Span<const char> model);
std::unique_ptr<FaceDetector> MakeCorvadeFaceDetector(const CorvadeFaceOptions& options,
                                                      absl::Span<const char> model);

namespace internal {

// Runs the model on a rectangle of the frame in `*frame`, its values mapped
// to [-1, 1]. Null when the model does not have one float32 input of shape
// [1, H, W, 3] and two float32 outputs.
std::unique_ptr<CorvadeFaceInferenceRunner> MakeCPUCorvadeFaceInferenceRunner(
    const CpuRGBFrame* frame, std::unique_ptr<TFLiteInterpreter> interpreter,
    std::unique_ptr<utils::FrameToTensorConverter> converter);

// Checks frames, sizes the pipeline when the frame geometry changes and runs
// it on the frame.
class CorvadeFaceDetector : public FaceDetector {
 public:
  // The pipeline's runner reads the frame in `*frame_slot`.
  CorvadeFaceDetector(std::unique_ptr<CorvadeFacePipeline> pipeline,
                      std::unique_ptr<CpuRGBFrame> frame_slot,
                      std::vector<ContourSet> contour_sets);

  // False, with `result` untouched, for a rotation that is not a multiple of
  // 90, a size that is not positive or a geometry the pipeline refuses;
  // false also when the model or the decoding fails.
  bool Detect(const CpuRGBFrame& frame, LandmarksDetectionResult* result) override;
  std::vector<ContourSet> GetContoursSets() const override { return contour_sets_; }
  int32_t GetNDimensions() const override { return 2; }
  void StartNewSequence() override { pipeline_->StartNewSequence(); }

 private:
  int32_t last_height_ = -1;
  int32_t last_width_ = -1;
  int32_t last_rotation_ = 0;
  std::unique_ptr<CorvadeFacePipeline> pipeline_;
  std::unique_ptr<CpuRGBFrame> frame_slot_;
  std::vector<ContourSet> contour_sets_;
};

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_CORVADE_FACE_H_
