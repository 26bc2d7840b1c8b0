#ifndef TFLITE_TESTING_CONV_STACK_H_
#define TFLITE_TESTING_CONV_STACK_H_

// A stack of convolutions shaped like the kit's SSD face network, for
// delegate tests and benchmarks of float32 against int8: a 3x3 stride-2
// convolution, thirteen depthwise-separable blocks (3x3 depthwise, 1x1
// convolution; stride 2 in blocks 2, 4, 6 and 12), four extra layers (1x1,
// 3x3 stride 2, twice) and eight 1x1 head convolutions without activation
// (boxes and scores of four feature maps), 26 CONV_2D and 13
// DEPTHWISE_CONV_2D in all, with fused RELU6 elsewhere. A stride-2 layer
// reads its input padded by two rows and columns at the bottom and right
// (a PAD) with VALID padding, as the kit's converted face network does.
//
// It comes as a float32 model with pseudo-random weights and as the int8
// model that post-training quantisation makes of it: weights symmetric per
// output channel, activations asymmetric per tensor over the ranges the
// float model's run on the input gives, int32 biases. The int8 model takes
// and gives uint8 tensors, as the kit's 8-bit networks do, with a QUANTIZE
// to int8 after its input and one back to uint8 before each output. Both
// give the eight head outputs.

#include <cstdint>
#include <string>
#include <vector>

namespace tflite {
namespace testing {

struct ConvStack {
  std::string float_model;
  std::string int8_model;
  // The same input for both: uint8 values, and the float values they stand
  // for (scale 2/255, zero point 128, so roughly [-1, 1]).
  std::vector<float> float_input;
  std::vector<uint8_t> uint8_input;
  std::vector<int> input_shape;  // NHWC
};

// The stack for a `height` x `width` RGB input, with the face network's
// channel counts (32 to 1024) divided by `channel_divisor`; weights and
// input from `seed`. Returns an empty float_model when the float
// calibration run fails.
ConvStack BuildConvStack(int height, int width, int channel_divisor,
                         unsigned seed);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_CONV_STACK_H_
