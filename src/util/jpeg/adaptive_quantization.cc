/*
 * Retunes the 64 entries of a JPEG quantizer table from per-coefficient histograms of coefficient
 * magnitudes. EvaluateQuantizers prices every quantizer within kMaxDelta of the current one as
 * squared error and bits spent. RetuneQuantizers first drops coefficients that are too sparse or
 * whose distortion barely tracks the change. On the rest it fits weighted slopes of distortion and
 * rate against the change and derives one lambda from them. It then moves each remaining entry to
 * the change with the lowest distortion + lambda * rate; the FLAGS_ globals are read on each call.
 */
#include "util/jpeg/adaptive_quantization.h"

#include <algorithm>
#include <cfloat>

double FLAGS_density_threshold = 0.5;
double FLAGS_correlation_threshold = 0.5;
// Bit i set skips coefficient i throughout. RetuneQuantizers adds bits to a local copy of this
// mask, never to the mask itself.
uint64_t FLAGS_jpeg_omit = 259;

namespace jpeg_internal {
namespace {

// Regression weights of the changes -7..7.
constexpr int kHistoWeight[15] = {1,   5,   16, 43, 94, 164, 228, 255,
                                  228, 164, 94, 43, 16, 5,   1};
constexpr int kRegressionDelta = 7;

int BitLength(int v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

}  // namespace

void EvaluateQuantizers(const int* counts, int q, float* distortion,
                        float* rate) {
  int used = 0;  // highest non-empty bin + 1
  for (int k = 0; k < kHistogramBins; ++k) {
    if (counts[k] != 0) used = k + 1;
  }
  for (int d = -kMaxDelta; d <= kMaxDelta; ++d) {
    const int w = q + d;
    float dist = 0;
    float bits = 0;
    if (w < 1 || w > 255) {
      dist = FLT_MAX;
    } else {
      // reciprocal is 1 + floor(65535 / w), a 16.16 fixed-point 1/w, and z < 32768 tests centre/w
      // below one half. Example, w = 10 gives reciprocal 6554. Bin 0 (centre 2) gives z = 13108,
      // which costs 4 squared error and no bits. Bin 2 (centre 10) gives z = 65540 and level
      // (65540 + 32768) >> 16 = 1, so error 0 and one bit.
      const int reciprocal = (65535 + w) / w;
      for (int k = 0; k < used; ++k) {
        const double count = counts[k];
        // Every count in bin k is priced at the single value 4k + 2.
        const int centre = 4 * k + 2;
        const int z = centre * reciprocal;
        if (z < 32768) {
          dist += count * centre * centre;
        } else {
          const int level = (z + 32768) >> 16;
          const double error = centre - w * level;
          dist += count * error * error;
          bits += count * BitLength(level);
        }
      }
    }
    distortion[d + kMaxDelta] = dist;
    rate[d + kMaxDelta] = bits;
  }
}

void RetuneQuantizers(const int (*histogram)[kHistogramSize],
                      unsigned char* quantizers, int limit) {
  limit = std::min(limit, kMaxDelta);
  uint64_t mask = FLAGS_jpeg_omit;
  float distortion[64][kCandidates];
  float rate[64][kCandidates];
  double s1 = 0;
  double s2 = 0;
  for (int i = 0; i < 64; ++i) {
    if (mask & (uint64_t{1} << i)) continue;
    const int* counts = histogram[i];
    int total = 0;
    int used = 0;
    for (int k = 0; k < kHistogramBins; ++k) {
      total += counts[k];
      if (counts[k] != 0) used = k + 1;
    }
    // A coefficient is too sparse when it has few entries per used bin. With threshold 0.5, ten
    // used bins need a total of at least 5.
    if (used * FLAGS_density_threshold > total) {
      mask |= uint64_t{1} << i;
      continue;
    }
    EvaluateQuantizers(counts, quantizers[i], distortion[i], rate[i]);

    double sw = 0, swd = 0, swdd = 0, swD = 0, swDD = 0, swDd = 0, swT = 0,
           swTd = 0;
    // The weights are symmetric, so swd sums to 0 and var_delta reduces to sw * swdd.
    for (int d = -kRegressionDelta; d <= kRegressionDelta; ++d) {
      const double w = kHistoWeight[d + kRegressionDelta];
      const double dist = distortion[i][d + kMaxDelta];
      const double bits = rate[i][d + kMaxDelta];
      sw += w;
      swd += w * d;
      swdd += w * d * d;
      swD += w * dist;
      swDD += w * dist * dist;
      swDd += w * dist * d;
      swT += w * bits;
      swTd += w * bits * d;
    }
    const double cov_dist = sw * swDd - swD * swd;
    const double var_dist = sw * swDD - swD * swD;
    const double var_delta = sw * swdd - swd * swd;
    const double cov_rate = sw * swTd - swT * swd;
    // This compares the squared correlation, cov_dist^2 / (var_delta * var_dist), with the
    // threshold, written without division.
    if (var_delta * FLAGS_correlation_threshold * var_dist >
        cov_dist * cov_dist) {
      mask |= uint64_t{1} << i;
    } else {
      s1 += cov_dist;
      s2 += cov_rate;
    }
  }

  double lambda = 128;
  // var_delta is the same for every coefficient, so -s1 / s2 is minus the ratio of the summed
  // distortion slope to the summed rate slope. It is used only when distortion clearly rises and
  // rate clearly falls with the change, and never drops below 1; otherwise lambda stays 128.
  if (s1 > 1000 && s2 < -10) lambda = std::max(-s1 / s2, 1.0);

  for (int i = 0; i < 64; ++i) {
    if (mask & (uint64_t{1} << i)) continue;
    const int q = quantizers[i];
    int best = 0;
    bool found = false;
    float best_cost = 0;
    // Candidates run only from -kMaxDelta up to limit, so limit caps how far a quantizer may grow.
    // The strict < keeps the smallest change among equal costs.
    for (int d = -kMaxDelta; d <= limit; ++d) {
      if (q + d < 1 || q + d > 255) continue;
      const float cost = static_cast<float>(distortion[i][d + kMaxDelta] +
                                            lambda * rate[i][d + kMaxDelta]);
      if (!found || cost < best_cost) {
        found = true;
        best = d;
        best_cost = cost;
      }
    }
    // found stays false only when no candidate lies in 1..255, and then the entry is left as it
    // was.
    if (found) quantizers[i] = static_cast<unsigned char>(q + best);
  }
}

}  // namespace jpeg_internal
