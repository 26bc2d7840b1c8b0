// The 8-bit quantisation of the converted networks: activations per tensor
// (asymmetric int8, from a measured range of real values), convolution
// weights per output channel (symmetric int8) with their int32 biases.
//
// The activation ranges come from a table measured on real photos (see
// ssd_face_activation_ranges.txt): a line "network layer min max" per
// activation, '#' starting a comment.
//
// A quantised value q stands for scale * (q - zero_point). Weights have a
// zero point of 0 and are rounded to the nearest step of their channel's
// scale, so that every weight lies within half a step of its stored value.
// A channel's scale is one of max|w| / 127, max|w| / 126.5, ... max|w| /
// 111.5: the one whose rounding errors e_k give the least (sum e_k)^2 +
// sum e_k^2. Plain max|w| / 127 leaves the rounding errors of a channel to
// add up in its response to an even input, and this network, whose early
// depthwise filters sum nine weights of both signs at a high gain, passes
// that shift on and grows it layer by layer: its face scores then fall by
// a quarter of a logit on average near the threshold and faces are lost.
// A bias is stored in steps of input_scale * weight_scale[c], the scale at
// which the kernels add it to their integer sums.
#ifndef MODELS_BUNDLE_QUANTIZATION_H_
#define MODELS_BUNDLE_QUANTIZATION_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/task/statusor.h"

namespace models {

// Real values an activation tensor takes: min <= max.
struct ValueRange {
  double min = 0;
  double max = 0;
};

// Ranges by layer name (the name of the layer whose output it is), and
// those by network name.
using ActivationRanges = std::map<std::string, ValueRange>;
using ActivationRangeTable = std::map<std::string, ActivationRanges>;

// The largest table file read (the bundle's is a few kilobytes).
inline constexpr int64_t kMaxActivationRangesBytes = int64_t{1} << 20;

// The table in `text`. INVALID_ARGUMENT, naming the line, for a line that
// is not four fields, a bound that is not a finite number, min > max, or a
// layer given twice for one network.
util::StatusOr<ActivationRangeTable> ParseActivationRanges(
    absl::string_view text);

// The table as text, `header` (comment lines) first; ParseActivationRanges
// reads it back, bounds rounded to 8 significant digits.
std::string FormatActivationRanges(const ActivationRangeTable& table,
                                   absl::string_view header);

struct TensorQuantization {
  float scale = 1;
  int32_t zero_point = 0;
};

// Asymmetric int8 parameters covering `range` widened to hold 0 (which the
// padding of convolutions must represent exactly): 256 steps of (max - min)
// / 255, the zero point rounded to the step. INVALID_ARGUMENT for a range
// that is not finite or has min > max; an empty range (all values 0) gets
// a small positive scale.
util::StatusOr<TensorQuantization> QuantizeActivationRange(
    const ValueRange& range);

// A convolution's filter and bias, quantised.
struct QuantizedConvolution {
  std::vector<int8_t> weights;       // in the filter's own order
  std::vector<float> weight_scales;  // one per output channel
  std::vector<int32_t> bias;
  std::vector<float> bias_scales;  // input_scale * weight_scales[c]
};

// Quantises `weights`, whose element i belongs to output channel
// (i / inner) % channels (inner = the product of the dimensions after the
// channel dimension), and `bias` (one value per channel) for an input of
// scale `input_scale`. A channel whose bias would not fit 2^26 steps at its
// weights' scale gets a scale just large enough for it, and a channel of
// zero weights and bias the scale 1. INVALID_ARGUMENT when the
// sizes do not agree or a value or scale is not finite and positive where
// it must be.
util::StatusOr<QuantizedConvolution> QuantizeConvolution(
    const std::vector<float>& weights, const std::vector<float>& bias,
    int channels, int inner, float input_scale);

}  // namespace models

#endif  // MODELS_BUNDLE_QUANTIZATION_H_
