/*
 * Keeps the two most recent face-detector regions and the latest landmarks region, and predicts
 * the current region from them. Predict returns the landmarks region stamped with the requested
 * time. When the detector's older region shares the landmarks region's timestamp and its newer one
 * has the requested time, the region is also shifted by how far the detector's region moved
 * between those two frames.
 */
#include "research/stelbrin/api/bound_predictor.h"

#include <memory>

namespace research {
namespace stelbrin {
namespace api {
namespace utils {
namespace {

class BoundTranslationPredictor : public BoundPredictor {
 public:
  void AddFaceDetectorBound(const RectAndBound& region) override {
    // The older detection is only ever copied from the newer one, so whenever previous_detection_
    // holds a value, latest_detection_ does too; the dereferences in Predict depend on this.
    if (latest_detection_.has_value()) previous_detection_ = latest_detection_;
    latest_detection_ = region;
  }

  void AddLandmarksDetectorBound(const RectAndBound& region) override {
    latest_landmarks_ = region;
  }

  bool Predict(std::optional<absl::Duration> timestamp, RectAndBound* region) override {
    if (region == nullptr || !latest_landmarks_.has_value()) return false;
    *region = *latest_landmarks_;
    region->timestamp = timestamp;
    // Shifting only when the detector saw both the landmarks frame and the requested frame keeps
    // the translation measured between exactly those two frames.
    if (previous_detection_.has_value() && previous_detection_->timestamp.has_value() &&
        latest_detection_->timestamp.has_value() && latest_landmarks_->timestamp.has_value() &&
        timestamp.has_value() && previous_detection_->timestamp == latest_landmarks_->timestamp &&
        latest_detection_->timestamp == timestamp) {
      const Bound& from = previous_detection_->bound;
      const Bound& to = latest_detection_->bound;
      // The shift is measured between bound centres: from x 0.2..0.4 (centre 0.3) to 0.3..0.5
      // (centre 0.4) gives dx 0.1, and both edges of the predicted bound move by 0.1.
      const float dx = (to.xmin + to.xmax) * 0.5f - (from.xmin + from.xmax) * 0.5f;
      const float dy = (to.ymin + to.ymax) * 0.5f - (from.ymin + from.ymax) * 0.5f;
      region->bound.xmin += dx;
      region->bound.xmax += dx;
      region->bound.ymin += dy;
      region->bound.ymax += dy;
      region->rect.center_x += latest_detection_->rect.center_x - previous_detection_->rect.center_x;
      region->rect.center_y += latest_detection_->rect.center_y - previous_detection_->rect.center_y;
    }
    return true;
  }

 private:
  std::optional<RectAndBound> previous_detection_;
  std::optional<RectAndBound> latest_detection_;
  std::optional<RectAndBound> latest_landmarks_;
};

}  // namespace

std::unique_ptr<BoundPredictor> MakeBoundTranslationPredictor() {
  return std::make_unique<BoundTranslationPredictor>();
}

}  // namespace utils
}  // namespace api
}  // namespace stelbrin
}  // namespace research
