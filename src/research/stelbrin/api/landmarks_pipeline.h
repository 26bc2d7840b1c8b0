// The landmarks pipeline turns a stream of frames into per-face landmark sets
// with stable track ids. Each tracked face keeps a region of interest; every
// frame runs the landmarks runner on each region, smooths the landmarks with
// the face's filter and derives the next region from them. A face detector,
// reached through a region source, runs only when the tracked set needs
// renewing; its detections are matched to the tracked regions by overlap.
// One caller at a time.
#ifndef RESEARCH_STELBRIN_API_LANDMARKS_PIPELINE_H_
#define RESEARCH_STELBRIN_API_LANDMARKS_PIPELINE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "absl/time/time.h"
#include "absl/types/span.h"
#include "research/stelbrin/api/bound_predictor.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/landmarks_filter.h"
#include "research/stelbrin/api/landmarks_runner.h"
#include "research/stelbrin/api/landmarks_utils.h"

namespace research {
namespace stelbrin {
namespace api {

// When the face detector runs.
enum class FaceDetectionStrategy : int32_t {
  // When no face is tracked, when the tracked set changed on the previous
  // frame, on every sixth frame while fewer faces than the maximum are
  // tracked, and after more than 100 ms since the previous frame.
  kDetectOnDemand = 0,
  kDetectEveryFrame = 1,
  // As kDetectOnDemand without the 100 ms rule.
  kDetectOnDemandIgnoringTimeGaps = 2,
};

namespace internal {

// The face detections of the current frame.
class LandmarksROISource {
 public:
  virtual ~LandmarksROISource() = default;
  // Fills `rois` with the detections, each with its rectangle, bound and the
  // frame's timestamp; false when the detector fails.
  virtual bool GetROIs(std::vector<utils::RectAndBound>* rois) const = 0;
};

class LandmarksPipeline {
 public:
  struct Result {
    std::vector<Landmark> landmarks;  // normalised to the frame
    Bound bound;                      // normalised
    utils::RotatedRect rect;          // frame pixels
    int32_t id = 0;                   // track id, from 1
  };

  // Null for a strategy outside 0 to 2.
  static std::unique_ptr<LandmarksPipeline> Make(
      int32_t max_faces, FaceDetectionStrategy strategy, int32_t roi_refinement_steps,
      std::unique_ptr<LandmarksRunner> runner, std::unique_ptr<LandmarksROISource> roi_source,
      std::unique_ptr<LandmarksFilterFactory> filter_factory);

  virtual ~LandmarksPipeline() = default;

  // The faces of the current frame, in track order. False when the region
  // source, the runner, a filter or a bound computation fails; the tracked
  // faces then stay as they were before the failing step.
  virtual bool Run(std::optional<absl::Duration> timestamp, std::vector<Result>* results) = 0;

  // Forgets the tracked faces, the last timestamp and the id counter.
  virtual void Reset() = 0;
};

// One tracked face.
struct FaceROI {
  utils::RectAndBound region;
  int32_t id = 0;
  std::unique_ptr<LandmarksFilter> filter;
  std::unique_ptr<utils::BoundPredictor> predictor;
};

// Renews the tracked faces from `detections`: clear matches carry a face's
// track over to its detection (its region predicted from its landmarks and
// the detector's motion), unmatched detections start tracks with new ids
// (from `*next_id` + 1), and unmatched faces stay, up to `max_faces` in all.
// Ambiguous or poor matches drop the tracked face.
void UpdateROIFromFaceDetector(int32_t max_faces, const LandmarksFilterFactory& filter_factory,
                               absl::Span<const utils::RectAndBound> detections,
                               std::vector<FaceROI>* rois, int32_t* next_id);

// Intersection of `a` and `b` over the area of `b`; 0 when `b` has none.
float CalculateIntersectionOverSecondBound(const Bound& a, const Bound& b);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_LANDMARKS_PIPELINE_H_
