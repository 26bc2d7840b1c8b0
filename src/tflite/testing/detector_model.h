#ifndef TFLITE_TESTING_DETECTOR_MODEL_H_
#define TFLITE_TESTING_DETECTOR_MODEL_H_

// A float network shaped like the kit's single-shot face detectors, with
// pseudo-random weights, for tests and benchmarks that compare ways of
// running one model: a strided convolution stem, a residual block, two
// feature scales each with a box-and-score head convolution, the heads
// reshaped to [1, anchors, 5] and concatenated along the anchors.

#include <cstdint>
#include <string>

namespace tflite {
namespace testing {

struct DetectorModelOptions {
  // Input [1, height, width, 3]; both multiples of 8.
  int height = 64;
  int width = 64;
  // Channels of the first feature map; the second has twice as many.
  int channels = 16;
  uint32_t seed = 1;
};

// The model file. Output 0: [1, anchors, 5] with anchors =
// 2 * (height / 4) * (width / 4) + 2 * (height / 8) * (width / 8).
std::string BuildDetectorModel(const DetectorModelOptions& options);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_DETECTOR_MODEL_H_
