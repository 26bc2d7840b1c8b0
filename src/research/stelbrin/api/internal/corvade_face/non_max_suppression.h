// Non-maximum suppression of the CorvadeFace candidates of one frame.
//
// Candidates at or above a score threshold are taken in descending order of
// score. In weighted mode a candidate that overlaps a kept face enough is
// blended into it (each face ends as the score-weighted mean of the
// candidates that joined it); in hard mode it is dropped.
#ifndef RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_NON_MAX_SUPPRESSION_H_
#define RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_NON_MAX_SUPPRESSION_H_

#include <cstdint>
#include <vector>

#include "research/stelbrin/api/face_detector.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {

// The candidates that suppression reads.
class BoxesSource {
 public:
  virtual ~BoxesSource() = default;
  virtual int32_t num_boxes() const = 0;
  virtual bool GetScore(int i, float* score) const = 0;
  virtual bool GetBound(int i, Bound* bound) const = 0;
  virtual bool AppendLandmarks(int i, std::vector<Landmark>* landmarks) const = 0;
};

// Appends candidate i to `result` as a face with id -1 and its keypoints.
bool AppendBox(const Bound& bound, int i, const BoxesSource& source,
               LandmarksDetectionResult* result);

// Replaces `result` by at most `max_faces` faces (no limit when negative).
// Weighted mode blends a candidate into the kept face it overlaps most when
// that overlap is at least `iou_threshold`; hard mode drops a candidate that
// overlaps a kept face by more than `iou_threshold`. False, with `result`
// partly filled, when the source refuses a score, a bound or keypoints, a
// candidate's score is negative, or a blended candidate's keypoint count
// differs from its face's.
bool RunNonMaxSuppression(const BoxesSource& source, float score_threshold, float iou_threshold,
                          bool weighted, int max_faces, LandmarksDetectionResult* result);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_NON_MAX_SUPPRESSION_H_
