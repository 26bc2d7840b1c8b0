// The working core of the CorvadeFace detector. For each frame geometry it
// chooses the model's input size among the metadata's recommended sizes,
// places the input rectangle over the frame and keeps the matrix back to the
// frame; for each frame it runs the model, decodes and suppresses the raw
// outputs, maps the faces back to normalised frame coordinates and, with
// tracking, gives them ids and smooths each tracked face's keypoints.
#ifndef RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_PIPELINE_H_
#define RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_PIPELINE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "absl/time/time.h"
#include "absl/types/span.h"
#include "research/stelbrin/api/corvade_face_options.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/face_detector_metadata_generated.h"
#include "research/stelbrin/api/landmarks_filter.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {

// Runs the model on a rectangle of the current frame.
class CorvadeFaceInferenceRunner {
 public:
  virtual ~CorvadeFaceInferenceRunner() = default;
  // Gives the model input the shape [1, height, width, 3].
  virtual bool ResizeInputTensor(int width, int height) = 0;
  // Floats in the box and score outputs.
  virtual int32_t GetBoxesSize() const = 0;
  virtual int32_t GetScoresSize() const = 0;
  // Runs the model on `rect` of the frame; the spans point into the model's
  // outputs until the next run or resize.
  virtual bool Run(const utils::RotatedRect& rect, absl::Span<const float>* boxes,
                   absl::Span<const float>* scores) = 0;
};

class CorvadeFacePipeline {
 public:
  // Takes `runner` and `filter_factory`; `metadata` must outlive the
  // pipeline and list a usable input size (HasUsableInputSize). Tracks faces
  // when the options ask for tracking or for the relative-velocity filter.
  static std::unique_ptr<CorvadeFacePipeline> Make(
      const CorvadeFaceOptions& options, std::unique_ptr<CorvadeFaceInferenceRunner> runner,
      const fb::FaceDetectorMetadata& metadata,
      std::unique_ptr<LandmarksFilterFactory> filter_factory);

  virtual ~CorvadeFacePipeline() = default;

  // The faces of the frame the runner reads, normalised to it. False on any
  // failure, and before a successful ResizeInput.
  virtual bool Run(std::optional<absl::Duration> timestamp, LandmarksDetectionResult* result) = 0;

  // Sizes the pipeline for frames of this size and rotation (degrees, a
  // multiple of 90). False when the model cannot take the chosen input size
  // or its outputs do not fit the metadata's layout; the pipeline is then
  // unsized.
  virtual bool ResizeInput(int width, int height, int rotation) = 0;

  // Forgets tracks, ids and filters.
  virtual void StartNewSequence() = 0;
};

// Maps every face's box corners and every landmark through `matrix`; each box
// becomes the box of its two mapped corners.
void TransformResult(const std::array<float, 16>& matrix, LandmarksDetectionResult* result);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_PIPELINE_H_
