// LinearInterpolation: a piecewise-linear function given by sample points.
//
// The detectors turn a user-facing sensitivity into a confidence offset with
// it, and the pruners turn quality and maximum-detection settings into
// counts. The function is constant beyond the first and the last key; where
// two keys are equal, the later one's value holds from that key on.
#ifndef VISION_HUMAN_SENSING_TSN_LINEAR_INTERPOLATION_H_
#define VISION_HUMAN_SENSING_TSN_LINEAR_INTERPOLATION_H_

#include <vector>

#include "util/task/statusor.h"
#include "vision/human_sensing/tsn/detector_config.pb.h"

namespace human_sensing {
namespace tsn {

class LinearInterpolation {
 public:
  // The function of `config`'s keys and values. Fails with INVALID_ARGUMENT
  // when their counts differ. Keys are expected in ascending order; nothing
  // sorts or checks them.
  static util::StatusOr<LinearInterpolation> Create(
      const LinearInterpolationProto& config);

  // The function at `x`: 0 without keys, the only value with one key, else
  // linear between the two keys around `x` and constant outside them. NaN
  // maps as a value below the first key would, except with two or more keys,
  // where it yields NaN.
  float Map(float x) const;

 private:
  LinearInterpolation(std::vector<float> keys, std::vector<float> values)
      : keys_(std::move(keys)), values_(std::move(values)) {}

  std::vector<float> keys_;
  std::vector<float> values_;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_LINEAR_INTERPOLATION_H_
