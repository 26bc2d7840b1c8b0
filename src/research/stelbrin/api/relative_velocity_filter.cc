/*
 * Smooths one coordinate by how fast it moves. Each Apply measures the scaled distance since the
 * previous sample and adds window elements, newest first, while the summed time stays within one
 * assumed frame more than the window's size. It turns that sum into a speed per second and sets
 * the low-pass alpha from it. The new element enters the window only after the sum, so it is not
 * counted twice.
 */
#include "research/stelbrin/api/relative_velocity_filter.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace research {
namespace stelbrin {
namespace {

constexpr int64_t kAssumedFrameDuration = 33333333;  // nanoseconds, 1/30 s

// a - b for a > b, saturated at the largest int64 instead of overflowing.
int64_t Elapsed(int64_t a, int64_t b) {
  // Unsigned subtraction wraps instead of overflowing, and for a > b it gives the true difference.
  // For example, 2^62 - (-2^62) = 2^63, which is then capped at 2^63 - 1.
  const uint64_t difference = static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(difference > kMax ? kMax : difference);
}

}  // namespace

RelativeVelocityFilter::RelativeVelocityFilter(int32_t window_size, float velocity_scale,
                                               DistanceEstimationMode distance_mode)
    : window_(window_size > 0 ? window_size : 0),
      velocity_scale_(velocity_scale),
      distance_mode_(distance_mode) {}

float RelativeVelocityFilter::Apply(absl::Duration timestamp, float value_scale, float value) {
  const int64_t t = absl::ToInt64Nanoseconds(timestamp);
  // This check also passes through a first timestamp of -1 ns or earlier.
  if (t <= last_timestamp_) return value;

  float alpha = 1.0f;
  if (last_timestamp_ != -1) {
    const float distance = distance_mode_ == DistanceEstimationMode::kScaleEachValue
                               ? value * value_scale - last_value_ * last_value_scale_
                               : (value - last_value_) * value_scale;
    const int64_t duration = Elapsed(t, last_timestamp_);

    float summed_distance = distance;
    int64_t summed_duration = duration;
    const int64_t max_duration =
        (1 + static_cast<int64_t>(window_.size())) * kAssumedFrameDuration;
    for (const WindowElement& element : window_) {
      // The limit is compared by subtraction so the sum cannot overflow. A current duration that
      // alone exceeds the limit stops the loop before any element is added.
      if (summed_duration > max_duration ||
          element.duration > max_duration - summed_duration) {
        break;
      }
      summed_distance += element.distance;
      summed_duration += element.duration;
    }
    const float velocity = static_cast<float>(static_cast<double>(summed_distance) /
                                              (static_cast<double>(summed_duration) * 1e-9));
    // For example, 0.1 units over 33333333 ns is 3 units/s; with velocity_scale 10, alpha = 1 -
    // 1/31 ≈ 0.968.
    alpha = 1.0f - 1.0f / (1.0f + velocity_scale_ * std::fabs(velocity));
    window_.push_front({distance, duration});
  }

  last_value_ = value;
  last_value_scale_ = value_scale;
  last_timestamp_ = t;
  return low_pass_filter_.ApplyWithAlpha(value, alpha);
}

}  // namespace stelbrin
}  // namespace research
