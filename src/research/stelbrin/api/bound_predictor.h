// Predicts where a tracked face's region lies in the current frame from the
// region its landmarks gave on the previous frame and the face detector's
// displacement between its last two detections.
#ifndef RESEARCH_STELBRIN_API_BOUND_PREDICTOR_H_
#define RESEARCH_STELBRIN_API_BOUND_PREDICTOR_H_

#include <memory>
#include <optional>

#include "absl/time/time.h"
#include "research/stelbrin/api/landmarks_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace utils {

class BoundPredictor {
 public:
  virtual ~BoundPredictor() = default;
  // A region the face detector found for the face.
  virtual void AddFaceDetectorBound(const RectAndBound& region) = 0;
  // A region the face's landmarks gave.
  virtual void AddLandmarksDetectorBound(const RectAndBound& region) = 0;
  // The face's region at `timestamp`; false without a landmarks region or
  // output.
  virtual bool Predict(std::optional<absl::Duration> timestamp, RectAndBound* region) = 0;
};

// The last landmarks region, moved by the detector's displacement when the
// detector also ran on the frame of that landmarks region.
std::unique_ptr<BoundPredictor> MakeBoundTranslationPredictor();

}  // namespace utils
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_BOUND_PREDICTOR_H_
