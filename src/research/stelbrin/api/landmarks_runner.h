// Landmarks runners turn one region of interest of the current frame into
// landmarks: they cut the region out into a model's input, run the model,
// decode its outputs into one numbered landmark list with the depth rules of
// the model's metadata, and map the landmarks back to the frame. This header
// holds the runner interface and the decoding and merging steps that every
// runner shares.
#ifndef RESEARCH_STELBRIN_API_LANDMARKS_RUNNER_H_
#define RESEARCH_STELBRIN_API_LANDMARKS_RUNNER_H_

#include <cstdint>
#include <vector>

#include "absl/types/span.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/metadata_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {

class LandmarksRunner {
 public:
  virtual ~LandmarksRunner() = default;

  // The landmarks of the face in `roi` (frame pixels), normalised to the
  // frame, and whether the model still sees a face (landmarks come either
  // way). False when the crop or the model fails.
  virtual bool Run(utils::RotatedRect roi, std::vector<Landmark>* landmarks, bool* present) = 0;

  // The box of `landmarks` and the region of interest they give for the next
  // frame. False when the landmarks do not reach the ones that set the
  // region's rotation.
  virtual bool GetBound(const std::vector<Landmark>& landmarks, Bound* bound,
                        utils::RotatedRect* roi) const = 0;

  // How many landmarks Run returns.
  virtual int32_t landmark_count() const = 0;
  // How many landmarks GetBound needs: one past the greater of the two that
  // set the rotation.
  virtual int32_t bound_landmark_count() const = 0;
};

// Decodes `count` landmarks of `n_dimensions` (2 or 3) values each from
// `values` into `landmarks`; z is 0 for two values. False for other
// dimensions or too few values.
bool LandmarksFromRawOutput(absl::Span<const float> values, int32_t count, int32_t n_dimensions,
                            std::vector<Landmark>* landmarks);

// Writes x and y of raw[i] to out[landmark_indices[i]], growing `out` with
// (0, 0, 0) as needed, then applies the depth rules in order: copy raw z,
// raw z minus the mean z of out at the rule's ids, or that mean (a
// compensated sum; NaN over no ids). Indices and ids must lie within `raw`
// and `out` as checked when the runner was made.
void MergeLandmarks(const std::vector<Landmark>& raw, const std::vector<int32_t>& landmark_indices,
                    absl::Span<const RefinementSpec::ZRefinement> z_refinements,
                    std::vector<Landmark>* out);

// Number of landmarks MergeLandmarks leaves for these specs applied in
// order to an empty list: one past the greatest landmark index. -1 when an
// index is negative or not below the landmarks the specs carry in total, or
// a z refinement reads an id at or beyond the list it reads.
int32_t MergedLandmarkCount(absl::Span<const LandmarksSpec> specs);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_LANDMARKS_RUNNER_H_
