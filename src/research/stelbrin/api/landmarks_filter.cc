/*
 * Per-face landmark smoothing behind one interface. A factory settles the filter type once, then
 * gives each tracked face its own filter: one that leaves landmarks untouched, or one holding a
 * RelativeVelocityFilter per landmark coordinate. Apply runs once per frame with the face's
 * current bound. The relative-velocity filter keeps its per-coordinate state across calls and
 * rebuilds it when the landmark count changes.
 */
#include "research/stelbrin/api/landmarks_filter.h"

#include <memory>
#include <vector>

#include "research/stelbrin/api/relative_velocity_filter.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// Returns true and leaves the landmarks as they are, whatever the dimension count, so a factory
// with 1 or 4 dimensions still gives working frames here.
class NoOpLandmarksFilter : public LandmarksFilter {
 public:
  bool Apply(const Bound&, std::optional<absl::Duration>, absl::Span<Landmark>) override {
    return true;
  }
};

class RelativeVelocityLandmarksFilter : public LandmarksFilter {
 public:
  RelativeVelocityLandmarksFilter(int32_t dimensions, int32_t window_size, float velocity_scale)
      : dimensions_(dimensions), window_size_(window_size), velocity_scale_(velocity_scale) {}

  bool Apply(const Bound& bound, std::optional<absl::Duration> timestamp,
             absl::Span<Landmark> landmarks) override {
    // Checked before the dimension count, so a frame without a timestamp succeeds untouched even
    // with a bad count.
    if (!timestamp.has_value()) return true;
    if (dimensions_ != 2 && dimensions_ != 3) return false;

    const size_t n = landmarks.size();
    // A change in the landmark count starts the smoothing afresh.
    if (filters_.size() != dimensions_ * n) {
      filters_.clear();
      filters_.reserve(dimensions_ * n);
      for (size_t i = 0; i < dimensions_ * n; ++i) {
        filters_.emplace_back(window_size_, velocity_scale_,
                              RelativeVelocityFilter::DistanceEstimationMode::kScaleEachValue);
      }
    }

    // Width plus height of the bound; 2 over it makes speeds relative to face size. A 0.5 by 0.5
    // bound gives size 1 and value scale 2. A degenerate bound returns unchanged landmarks, but
    // only after any rebuild above.
    const float size = (bound.xmax - bound.xmin) + (bound.ymax - bound.ymin);
    if (size < 1e-6f) return true;
    const float value_scale = 2.0f / size;
    // Landmark i uses filters i, n + i and 2n + i; with 2 dimensions z passes through unfiltered.
    for (size_t i = 0; i < n; ++i) {
      Landmark& landmark = landmarks[i];
      landmark.x = filters_[i].Apply(*timestamp, value_scale, landmark.x);
      landmark.y = filters_[n + i].Apply(*timestamp, value_scale, landmark.y);
      if (dimensions_ == 3) landmark.z = filters_[2 * n + i].Apply(*timestamp, value_scale, landmark.z);
    }
    return true;
  }

 private:
  int32_t dimensions_;
  int32_t window_size_;
  float velocity_scale_;
  // All x filters, then all y filters, then all z filters.
  std::vector<RelativeVelocityFilter> filters_;
};

class LandmarksFilterFactoryImpl : public LandmarksFilterFactory {
 public:
  LandmarksFilterFactoryImpl(LandmarksFilterType type, int32_t dimensions)
      : type_(type), dimensions_(dimensions) {}

  std::unique_ptr<LandmarksFilter> MakeFilter() const override {
    if (type_ == LandmarksFilterType::kRelativeVelocity) {
      return MakeRelativeVelocityFilter(5, 40.0f);
    }
    return std::make_unique<NoOpLandmarksFilter>();
  }

  std::unique_ptr<LandmarksFilter> MakeRelativeVelocityFilter(int32_t window_size,
                                                              float velocity_scale) const override {
    return std::make_unique<RelativeVelocityLandmarksFilter>(dimensions_, window_size,
                                                             velocity_scale);
  }

 private:
  LandmarksFilterType type_;
  int32_t dimensions_;
};

}  // namespace

// The options type wins unless it is kUnspecified; when both are kUnspecified the factory builds
// no-op filters.
std::unique_ptr<LandmarksFilterFactory> MakeFilterFactory(LandmarksFilterType options_type,
                                                          LandmarksFilterType metadata_type,
                                                          int32_t dimensions) {
  return std::make_unique<LandmarksFilterFactoryImpl>(
      options_type != LandmarksFilterType::kUnspecified ? options_type : metadata_type,
      dimensions);
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
