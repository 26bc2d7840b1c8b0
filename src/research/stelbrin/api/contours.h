// The contour detector: finds faces in an RGB frame and returns, for each, the
// dense landmarks of a contour (face-mesh) model, from which the facial
// contours are drawn. The CorvadeFace detector supplies regions of interest;
// the contour model, optionally followed by refinement models that re-place
// some landmarks from a tighter crop, turns a region into landmarks; each
// face's landmarks are smoothed by a filter of its own, and each face's
// region is carried from frame to frame by its landmarks, so that the face
// detector runs only when needed.
//
// Model bytes must outlive the detector. One thread at a time.
#ifndef RESEARCH_STELBRIN_API_CONTOURS_H_
#define RESEARCH_STELBRIN_API_CONTOURS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "absl/types/span.h"
#include "research/stelbrin/api/contours_metadata_generated.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/landmarks_filter.h"
#include "research/stelbrin/api/landmarks_pipeline.h"
#include "research/stelbrin/api/landmarks_runner.h"
#include "research/stelbrin/api/landmarks_utils.h"
#include "research/stelbrin/api/tflite_interpreter.h"

namespace research {
namespace stelbrin {
namespace api {

struct LandmarksOptions {
  // Most faces tracked and returned; also the face detector's maximum.
  int32_t max_faces = 0;
  // Landmark smoothing; kUnspecified lets the contour model's metadata decide.
  LandmarksFilterType filter_type = LandmarksFilterType::kUnspecified;
  // When the face detector runs; other values make creation fail.
  FaceDetectionStrategy detection_strategy = FaceDetectionStrategy::kDetectOnDemand;
  // Faces carry their track id (from 1); otherwise -1.
  bool output_tracking_ids = false;
  // Extra landmark passes per face and frame; 0 means one pass, a negative
  // value none.
  int32_t roi_refinement_steps = 0;
};

// Finds the regions of interest of faces in a frame.
template <typename Frame>
class ObjectDetector {
 public:
  virtual ~ObjectDetector() = default;
  // The regions of `frame` (rectangles in pixels, normalised bounds, the
  // frame's timestamp); false on failure.
  virtual bool Detect(const Frame& frame, std::vector<utils::RectAndBound>* rois) = 0;
};

// The CorvadeFace detector (no tracking, at most `max_faces` faces) as a
// region source; null when it cannot be made from `model`.
std::unique_ptr<ObjectDetector<CpuRGBFrame>> MakeObjectDetectorFromCorvadeFaceModelData(
    absl::Span<const char> model, int max_faces, const InferenceOptions& inference_options);

// The contour detector over `contour_model` and the face-detector model
// `face_model`. Null when either model or its metadata cannot be used (see
// the core overload), or the strategy is not one of the three.
std::unique_ptr<FaceDetector> MakeContoursDetector(absl::Span<const char> contour_model,
                                                   absl::Span<const char> face_model,
                                                   const LandmarksOptions& options);
std::unique_ptr<FaceDetector> MakeContoursDetector(absl::Span<const char> contour_model,
                                                   absl::Span<const char> face_model,
                                                   const LandmarksOptions& options,
                                                   const InferenceOptions& inference_options);
std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model, absl::Span<const char> face_model,
    const LandmarksOptions& options, const InferenceOptions& contour_inference_options,
    const InferenceOptions& face_inference_options);
std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model,
    std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector, const LandmarksOptions& options,
    const InferenceOptions& inference_options);
std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model,
    std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector, const LandmarksOptions& options);

// The core overload. Null when the contour model is not a valid model, its
// "COMD" metadata is missing or broken, its input is not one float32 [1, H,
// W, 3] tensor, its outputs do not match the metadata, an index of the
// metadata (landmark, rotation, contour set, average) falls outside the
// landmarks it indexes, a refinement model cannot be used with the contour
// model, or the strategy is not one of the three.
std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model,
    absl::Span<const absl::Span<const char>> refinement_models,
    std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector, const LandmarksOptions& options,
    const InferenceOptions& inference_options);

std::unique_ptr<FaceDetector> MakeContoursDetectorWithRefinement(
    absl::Span<const char> contour_model, absl::Span<const char> face_model,
    absl::Span<const absl::Span<const char>> refinement_models, const LandmarksOptions& options,
    const InferenceOptions& inference_options);
std::unique_ptr<FaceDetector> MakeContoursDetectorWithRefinement(
    absl::Span<const char> contour_model, absl::Span<const char> face_model,
    absl::Span<const absl::Span<const char>> refinement_models, const LandmarksOptions& options);

namespace internal {

// A landmarks runner over `model` (verified) with its contour metadata,
// reading the frame in `*frame`; with `flip` the crop is mirrored before the
// model sees it and the landmarks are mirrored back. Null when the model
// cannot be used (see MakeContoursDetector).
std::unique_ptr<LandmarksRunner> MakeRunnerFromFb(const tflite::Model* model,
                                                  const fb::ContoursMetadata& metadata, bool flip,
                                                  const InferenceOptions& inference_options,
                                                  const CpuRGBFrame* frame);

// A runner over `interpreter`, reading the frame in `*frame`, that does not
// mirror the crop; `rotation_start` and `rotation_end` name the landmarks
// that turn the next region. Null when the interpreter is null, its input is
// not one float32 [1, H, W, 3] tensor, or its outputs do not match
// `output_spec` (see MakeContoursDetector).
std::unique_ptr<LandmarksRunner> MakeCPULandmarksRunner(
    std::unique_ptr<TFLiteInterpreter> interpreter, int32_t landmark_count,
    const LandmarksInputSpec& input_spec, const LandmarksOutputSpec& output_spec,
    int32_t rotation_start, int32_t rotation_end, const CpuRGBFrame* frame);

using LandmarksRunnerMaker = std::function<std::unique_ptr<LandmarksRunner>(
    const tflite::Model* model, const fb::ContoursMetadata& metadata, bool flip)>;

// `main` followed by one runner per refinement spec of each refinement
// model, each re-placing its landmarks from a crop around some of the main
// landmarks. Null when a model fails verification or metadata reading, the
// maker makes no runner, or a spec's indices fall outside the main runner's
// landmarks or its runner's outputs.
std::unique_ptr<LandmarksRunner> MakeRefineLandmarksRunner(
    std::unique_ptr<LandmarksRunner> main,
    absl::Span<const absl::Span<const char>> refinement_models, const LandmarksRunnerMaker& maker);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_CONTOURS_H_
