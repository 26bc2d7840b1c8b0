/*
 * Implements the exponential smoothing declared in the header, keeping the last input and last
 * output for the accessors.
 */
#include "research/stelbrin/api/low_pass_filter.h"

namespace research {
namespace stelbrin {

LowPassFilter::LowPassFilter(float alpha) { SetAlpha(alpha); }

void LowPassFilter::SetAlpha(float alpha) {
  if (alpha >= 0.0f && alpha <= 1.0f) alpha_ = alpha;
}

float LowPassFilter::Apply(float value) {
  float result = value;
  if (initialized_) {
    // Blended in double: alpha 0.25, previous 10 and value 20 give 10 * 0.75 + 5 = 12.5. value *
    // alpha is still rounded in float first.
    result = static_cast<float>(static_cast<double>(stored_value_) *
                                    (1.0 - static_cast<double>(alpha_)) +
                                static_cast<double>(value * alpha_));
  }
  initialized_ = true;
  raw_value_ = value;
  stored_value_ = result;
  return result;
}

float LowPassFilter::ApplyWithAlpha(float value, float alpha) {
  SetAlpha(alpha);
  return Apply(value);
}

}  // namespace stelbrin
}  // namespace research
