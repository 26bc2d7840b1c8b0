// Smoothing of a tracked face's landmarks from frame to frame.
//
// Each tracked face gets its own filter from a factory chosen when the
// detector is made. The relative-velocity filter runs one
// RelativeVelocityFilter per landmark coordinate, with speeds measured
// relative to the face's size so that near and far faces behave alike.
#ifndef RESEARCH_STELBRIN_API_LANDMARKS_FILTER_H_
#define RESEARCH_STELBRIN_API_LANDMARKS_FILTER_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "absl/time/time.h"
#include "absl/types/span.h"
#include "research/stelbrin/api/face_detector.h"

namespace research {
namespace stelbrin {
namespace api {

enum class LandmarksFilterType : int32_t {
  kUnspecified = 0,  // take the model metadata's choice
  kNoFilter = 1,
  kRelativeVelocity = 2,
  // Any other value behaves as kNoFilter.
};

namespace internal {

class LandmarksFilter {
 public:
  virtual ~LandmarksFilter() = default;

  // Smooths `landmarks` of a face whose current box is `bound`, in place.
  // Without a timestamp the landmarks stay as they are. False when the
  // filter cannot run (then the frame fails).
  virtual bool Apply(const Bound& bound, std::optional<absl::Duration> timestamp,
                     absl::Span<Landmark> landmarks) = 0;
};

class LandmarksFilterFactory {
 public:
  virtual ~LandmarksFilterFactory() = default;

  // The filter of the factory's type: relative velocity (window 5, velocity
  // scale 40) for kRelativeVelocity, none for every other type.
  virtual std::unique_ptr<LandmarksFilter> MakeFilter() const = 0;

  // A relative-velocity filter with these settings, whatever the type.
  // `window_size` must be at least 1.
  virtual std::unique_ptr<LandmarksFilter> MakeRelativeVelocityFilter(
      int32_t window_size, float velocity_scale) const = 0;
};

// A factory of `options_type`, or of `metadata_type` when the options leave
// it unspecified; its filters smooth `dimensions` coordinates per landmark,
// which must be 2 or 3 for a relative-velocity filter to run.
std::unique_ptr<LandmarksFilterFactory> MakeFilterFactory(LandmarksFilterType options_type,
                                                          LandmarksFilterType metadata_type,
                                                          int32_t dimensions);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_LANDMARKS_FILTER_H_
