/*
 * Maps a float through a piecewise linear function given by parallel lists of keys and values. Map
 * finds the segment by a binary search that assumes ascending keys. It holds the first or last
 * value outside the key range and returns 0 when there are no keys.
 */
#include "vision/human_sensing/tsn/linear_interpolation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "util/task/status.h"

namespace human_sensing {
namespace tsn {

util::StatusOr<LinearInterpolation> LinearInterpolation::Create(
    const LinearInterpolationProto& config) {
  // Unequal key and value counts are refused; an empty configuration is accepted, and its Map
  // returns 0.
  if (config.key_size() != config.value_size()) {
    return util::InvalidArgumentError(absl::StrCat(
        "config.key_size() == config.value_size() (", config.key_size(),
        " vs. ", config.value_size(), "): an interpolation needs one value per key"));
  }
  return LinearInterpolation(
      std::vector<float>(config.key().begin(), config.key().end()),
      std::vector<float>(config.value().begin(), config.value().end()));
}

float LinearInterpolation::Map(float x) const {
  if (keys_.empty()) return 0.0f;
  const int n = static_cast<int>(keys_.size()) - 1;
  if (n == 0) return values_[0];

  // The largest index whose key is at most x (0 when none is), by binary
  // lifting over the bits of the index.
  int step = 1;
  while (step * 2 <= n) step *= 2;
  int i = 0;
  for (; step > 0; step >>= 1) {
    const int candidate = std::min(i | step, n);
    if (keys_[candidate] <= x) i = candidate;
  }
  // When x is below the first key, i stays 0 and the first value is held; when x is at or past the
  // last key, i is n and the last value is held.
  if (i == n || keys_[i] >= x) return values_[i];

  // Worked example: with keys 0 to 4, x = 2.5 gives i = 2 and t = 0.5. A repeated key gives span 0
  // and t 0, so the lower value is used.
  const float span = keys_[i + 1] - keys_[i];
  const float t = span > 0.0f ? (x - keys_[i]) / span : 0.0f;
  const float upper_part = t * values_[i + 1];
  // The blend is computed in double, so t = 1 gives exactly the upper value.
  return static_cast<float>((1.0 - static_cast<double>(t)) * values_[i] +
                            static_cast<double>(upper_part));
}

}  // namespace tsn
}  // namespace human_sensing
