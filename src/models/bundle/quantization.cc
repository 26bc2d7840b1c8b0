/*
 * Turns measured ranges and float filters into int8 parameters. ParseActivationRanges and
 * FormatActivationRanges read and write the range table, and QuantizeActivationRange turns one
 * range into a per-tensor scale and zero point. QuantizeConvolution groups a filter's weights by
 * output channel and picks each channel's scale: a floor set by the bias, or else EvenScale's
 * search over the candidate step counts. It then rounds the bias and the weights to those scales.
 */
#include "models/bundle/quantization.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"

namespace models {
namespace {

// The largest bias, in steps of its scale: the runtime's exact 8-bit
// kernels take a layer only while every channel's bias and its largest sum
// of products stay below 2^29 together (products of up to 1024 weights
// reach 2^25).
constexpr double kMaxBiasSteps = 1 << 26;

// The candidate numbers of steps for a channel's largest weight: 127, 126.5,
// ... 111.5.
constexpr int kScaleCandidates = 32;
constexpr double kMostSteps = 127;
constexpr double kStepsApart = 0.5;

// False for NaN and both infinities; float arguments widen to double exactly.
bool Finite(double v) { return std::isfinite(v); }

// The scale of one channel, whose largest weight is `largest` (> 0): of
// the candidates, the one whose rounding errors e_k give the least
// (sum e_k)^2 + sum e_k^2, the error of the channel's response to an even
// input plus that to a varying one (the first candidate on a tie).
double EvenScale(const std::vector<double>& channel, double largest) {
  double best_scale = 0;
  double best_cost = 0;
  for (int j = 0; j < kScaleCandidates; ++j) {
    const double steps = kMostSteps - j * kStepsApart;
    // For largest 0.5, j = 0 gives 0.5 / 127 ≈ 0.003937 and j = 31 gives 0.5 / 111.5 ≈ 0.004484,
    // so the candidates grow coarser as j rises.
    const double scale = largest / steps;
    const double inverse = steps / largest;
    // Rounded half away from zero, as the weights are; |w / scale| <= 127.
    const auto error = [scale, inverse](double w) {
      // |w| <= largest keeps |x| near or below 127, well within int32. Truncating x ± 0.5 rounds
      // 2.5 to 3 and -2.5 to -3.
      const double x = w * inverse;
      return static_cast<double>(
                 static_cast<int32_t>(x + (x < 0 ? -0.5 : 0.5))) *
                 scale -
             w;
    };
    // Two partial sums, whose additions do not wait on each other.
    double sum[2] = {0, 0};
    double squares[2] = {0, 0};
    size_t k = 0;
    for (; k + 2 <= channel.size(); k += 2) {
      const double e0 = error(channel[k]);
      const double e1 = error(channel[k + 1]);
      sum[0] += e0;
      sum[1] += e1;
      squares[0] += e0 * e0;
      squares[1] += e1 * e1;
    }
    if (k < channel.size()) {
      const double e = error(channel[k]);
      sum[0] += e;
      squares[0] += e * e;
    }
    const double total = sum[0] + sum[1];
    const double cost = total * total + squares[0] + squares[1];
    // The strict < keeps the earlier, finer candidate on equal cost; the zero placeholders are
    // replaced at j == 0.
    if (j == 0 || cost < best_cost) {
      best_cost = cost;
      best_scale = scale;
    }
  }
  return best_scale;
}

}  // namespace

util::StatusOr<ActivationRangeTable> ParseActivationRanges(
    absl::string_view text) {
  ActivationRangeTable table;
  int number = 0;
  // Lines are counted from 1, blank and comment lines included, so errors point at the file's own
  // lines.
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    ++number;
    line = line.substr(0, line.find('#'));
    const std::vector<absl::string_view> fields =
        absl::StrSplit(line, absl::ByAnyChar(" \t\r"), absl::SkipEmpty());
    if (fields.empty()) continue;
    ValueRange range;
    if (fields.size() != 4 || !absl::SimpleAtod(fields[2], &range.min) ||
        !absl::SimpleAtod(fields[3], &range.max) || !Finite(range.min) ||
        !Finite(range.max) || range.min > range.max) {
      return util::InvalidArgumentError(absl::StrCat(
          "Activation ranges, line ", number,
          ": expected \"network layer min max\" with finite min <= max."));
    }
    // table[...] creates the network's map on first use, and emplace returns false for a layer
    // already present under that network.
    if (!table[std::string(fields[0])]
             .emplace(std::string(fields[1]), range)
             .second) {
      return util::InvalidArgumentError(
          absl::StrCat("Activation ranges, line ", number, ": ", fields[0], " ",
                       fields[1], " is given twice."));
    }
  }
  return table;
}

std::string FormatActivationRanges(const ActivationRangeTable& table,
                                   absl::string_view header) {
  std::string text(header);
  // Both maps are ordered, so the output is sorted by network, then by layer.
  for (const auto& [network, ranges] : table) {
    for (const auto& [layer, range] : ranges) {
      absl::StrAppendFormat(&text, "%s %s %.8g %.8g\n", network, layer,
                            range.min, range.max);
    }
  }
  return text;
}

util::StatusOr<TensorQuantization> QuantizeActivationRange(
    const ValueRange& range) {
  if (!Finite(range.min) || !Finite(range.max) || range.min > range.max) {
    return util::InvalidArgumentError(
        absl::StrCat("The activation range [", range.min, ", ", range.max,
                     "] is not a finite interval."));
  }
  const double low = std::min(range.min, 0.0);
  const double high = std::max(range.max, 0.0);
  TensorQuantization q;
  // Only [0, 0] leaves high == low. The float cast can still underflow to 0 or overflow to
  // infinity, which the next check rejects.
  q.scale = high > low ? static_cast<float>((high - low) / 255) : 1.0f / 255;
  if (!(q.scale > 0) || !Finite(q.scale)) {
    return util::InvalidArgumentError(
        absl::StrCat("The activation range [", range.min, ", ", range.max,
                     "] has no usable 8-bit step."));
  }
  // Real 0 maps to -128 - low / scale. For [-1, 3]: scale 4/255 ≈ 0.01569, -low / scale = 63.75,
  // and round(-64.25) gives a zero point of -64.
  const double zero_point = std::round(-128 - low / q.scale);
  q.zero_point = static_cast<int32_t>(std::clamp(zero_point, -128.0, 127.0));
  return q;
}

util::StatusOr<QuantizedConvolution> QuantizeConvolution(
    const std::vector<float>& weights, const std::vector<float>& bias,
    int channels, int inner, float input_scale) {
  // One bias per channel, and a whole number of channels-by-inner blocks of weights.
  if (channels <= 0 || inner <= 0 ||
      bias.size() != static_cast<size_t>(channels) ||
      weights.size() % (static_cast<size_t>(channels) * inner) != 0) {
    return util::InvalidArgumentError(
        absl::StrCat("A filter of ", weights.size(), " weights and ",
                     bias.size(), " biases does not have ", channels,
                     " channels of stride ", inner, "."));
  }
  if (!(input_scale > 0) || !Finite(input_scale)) {
    return util::InvalidArgumentError(
        absl::StrCat("The input scale ", input_scale, " is not positive."));
  }
  // Each channel's weights, in filter order.
  std::vector<std::vector<double>> by_channel(static_cast<size_t>(channels));
  // With channels 3 and inner 2, indices 0–1 go to channel 0, 2–3 to channel 1 and 4–5 to channel
  // 2, and 6 starts channel 0 again.
  const auto channel_of = [&](size_t i) {
    return (i / static_cast<size_t>(inner)) % static_cast<size_t>(channels);
  };
  for (size_t i = 0; i < weights.size(); ++i) {
    if (!Finite(weights[i])) {
      return util::InvalidArgumentError(
          absl::StrCat("Weight ", i, " is not finite."));
    }
    by_channel[channel_of(i)].push_back(weights[i]);
  }

  QuantizedConvolution q;
  q.weight_scales.resize(static_cast<size_t>(channels));
  q.bias_scales.resize(static_cast<size_t>(channels));
  q.bias.resize(static_cast<size_t>(channels));
  for (size_t c = 0; c < by_channel.size(); ++c) {
    if (!Finite(bias[c])) {
      return util::InvalidArgumentError(
          absl::StrCat("The bias of channel ", c, " is not finite."));
    }
    double largest = 0;
    for (double w : by_channel[c]) largest = std::max(largest, std::fabs(w));
    // The smallest scale at which the bias fits in 2^26 steps. Bias 10 with input_scale 1e-6 gives
    // about 0.149, far above 1 / 127 ≈ 0.00787 for a largest weight of 1, so that channel takes
    // 0.149.
    const double bias_floor =
        std::fabs(double{bias[c]}) / (double{input_scale} * kMaxBiasSteps);
    double scale = largest / kMostSteps;
    // Every EvenScale candidate is at least largest / 127. When the floor is below that, the
    // chosen scale still keeps the bias in range.
    if (bias_floor > scale) {
      scale = bias_floor;
    } else if (largest > 0) {
      scale = EvenScale(by_channel[c], largest);
    } else {
      // Reached only when the weights and bias are all zero; a nonzero bias with zero weights
      // takes the floor branch.
      scale = 1;
    }
    q.weight_scales[c] = static_cast<float>(scale);
    // Built from the stored float weight scale, so the bias steps match the kernels' product
    // scale.
    q.bias_scales[c] =
        static_cast<float>(double{input_scale} * double{q.weight_scales[c]});
    if (!(q.weight_scales[c] > 0) || !(q.bias_scales[c] > 0) ||
        !Finite(q.bias_scales[c])) {
      return util::InvalidArgumentError(
          absl::StrCat("Channel ", c, " has no usable 8-bit scale."));
    }
    q.bias[c] = static_cast<int32_t>(
        std::lround(double{bias[c]} / double{q.bias_scales[c]}));
  }
  q.weights.resize(weights.size());
  for (size_t i = 0; i < weights.size(); ++i) {
    const double steps = weights[i] / double{q.weight_scales[channel_of(i)]};
    // The clamp keeps weights symmetric in [-127, 127] and never uses -128.
    q.weights[i] =
        static_cast<int8_t>(std::clamp(std::round(steps), -127.0, 127.0));
  }
  return q;
}

}  // namespace models
