// Adaptive quantisation of the baseline JPEG encoder: retunes a quantisation
// table from a histogram of the image's DCT coefficient magnitudes, moving
// each quantiser by -12..+limit to the value with the lowest
// distortion + lambda * rate, with one lambda per table from a weighted
// regression of distortion and rate on the quantiser change.
#ifndef UTIL_JPEG_ADAPTIVE_QUANTIZATION_H_
#define UTIL_JPEG_ADAPTIVE_QUANTIZATION_H_

#include <cstdint>

// Tunables, read by every analysis.
// A position whose highest magnitude bin times this exceeds its coefficient
// count has too little data and keeps its quantiser.
extern double FLAGS_density_threshold;  // 0.5
// A position whose distortion follows the quantiser change with a squared
// correlation below this keeps its quantiser.
extern double FLAGS_correlation_threshold;  // 0.5
// Bit i set: natural position i is never changed (default: DC and the two
// lowest AC positions, 0, 1 and 8).
extern uint64_t FLAGS_jpeg_omit;  // 259

namespace jpeg_internal {

// Magnitude bins per natural position: bin k counts coefficients (in the
// encoder's DCT scale, 16 times the standard coefficient) of magnitude 4k to
// 4k + 3; the last of kHistogramSize bins is not used.
constexpr int kHistogramBins = 128;
constexpr int kHistogramSize = 129;
// Quantiser changes -12..+12.
constexpr int kMaxDelta = 12;
constexpr int kCandidates = 2 * kMaxDelta + 1;

// Distortion and bit cost of one position's coefficients (`counts`, 128 bins
// used) for each quantiser q + d, d = -12..12, at index d + 12. A quantiser
// outside 1..255 gets the largest float as distortion and rate 0.
void EvaluateQuantizers(const int* counts, int q, float* distortion,
                        float* rate);

// Retunes the 64 quantisers of one table (natural order) from its
// histogram; the largest upward change is `limit` (12 when larger).
void RetuneQuantizers(const int (*histogram)[kHistogramSize],
                      unsigned char* quantizers, int limit);

}  // namespace jpeg_internal

#endif  // UTIL_JPEG_ADAPTIVE_QUANTIZATION_H_
