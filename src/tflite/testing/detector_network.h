#ifndef TFLITE_TESTING_DETECTOR_NETWORK_H_
#define TFLITE_TESTING_DETECTOR_NETWORK_H_

// A small network shaped like the kit's single-shot face detectors, for the
// end-to-end test and the benchmarks: a strided 3x3 convolution, two
// depthwise-separable blocks (3x3 depthwise + 1x1 convolution, the second
// strided), a score head on each of the two feature maps (1x1 and 3x3
// convolutions with two anchors per position), each reshaped to
// [1, anchors, 1], concatenated and passed through LOGISTIC. Fused RELU6
// after every block.
//
// It comes as a float32 model with pseudo-random weights and as the uint8
// model that post-training quantisation makes of it: one scale and zero
// point per tensor, activation ranges calibrated by running the float model
// on the input, weights quantised over their own ranges, int32 biases.

#include <cstdint>
#include <string>
#include <vector>

namespace tflite {
namespace testing {

struct DetectorNetwork {
  std::string float_model;
  std::string uint8_model;
  // The same input for both: uint8 values, and the float values they stand
  // for (scale 2/255 around 128, so roughly [-1, 1]).
  std::vector<float> float_input;
  std::vector<uint8_t> uint8_input;
  std::vector<int> input_shape;  // NHWC
  // The output's quantisation (LOGISTIC's fixed 1/256 steps from 0).
  float output_scale = 0.0f;
  int output_zero_point = 0;
};

// The network for a `height` x `width` RGB input; weights and input from
// `seed`. Returns an empty float_model when the float calibration run fails.
DetectorNetwork BuildDetectorNetwork(int height, int width, unsigned seed);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_DETECTOR_NETWORK_H_
