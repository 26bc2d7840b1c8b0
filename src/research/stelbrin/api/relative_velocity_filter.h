// A low-pass filter of one coordinate whose smoothing follows the
// coordinate's recent speed: fast motion passes through, slow motion is
// smoothed. Speed is measured in scaled units (the caller's value scale, for
// example the inverse of a face's size) per second, over the last samples
// that fit in one assumed 1/30 s frame more than the window holds.
#ifndef RESEARCH_STELBRIN_API_RELATIVE_VELOCITY_FILTER_H_
#define RESEARCH_STELBRIN_API_RELATIVE_VELOCITY_FILTER_H_

#include <cstdint>

#include "absl/time/time.h"
#include "research/stelbrin/api/low_pass_filter.h"
#include "util/kvtl/circularbuffer.h"

namespace research {
namespace stelbrin {

class RelativeVelocityFilter {
 public:
  enum class DistanceEstimationMode : int32_t {
    kScaleEachValue = 0,   // value * scale - last value * last scale
    kScaleDifference = 1,  // (value - last value) * scale
  };

  struct WindowElement {
    float distance = 0;    // scaled units
    int64_t duration = 0;  // nanoseconds
  };

  // `window_size` must be at least 1.
  RelativeVelocityFilter(int32_t window_size, float velocity_scale,
                         DistanceEstimationMode distance_mode);

  // The filtered value of a sample at `timestamp`. A timestamp that is not
  // later than the previous sample's passes the value through and changes
  // nothing.
  float Apply(absl::Duration timestamp, float value_scale, float value);

 private:
  float last_value_ = 0;
  float last_value_scale_ = 1;
  int64_t last_timestamp_ = -1;  // nanoseconds; -1 before the first sample
  kvtl::CircularBuffer<WindowElement> window_;
  LowPassFilter low_pass_filter_{1.0f};
  float velocity_scale_;
  DistanceEstimationMode distance_mode_;
};

}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_RELATIVE_VELOCITY_FILTER_H_
