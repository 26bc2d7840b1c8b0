/*
 * Builds a small, seeded float32 model shaped like a detector. DetectorWriter owns a ModelBuilder
 * and a random generator and registers the four operator codes it uses when constructed. Each of
 * its methods appends the weights, output tensor and operator for one step and returns that output
 * tensor's index. BuildDetectorModel chains two stride-2 convolutions, a residual block and two
 * deeper convolutions, puts a head on two of the feature maps and concatenates them into one [1,
 * anchors, 5] output. Weights are drawn in call order, so the same options always give the same
 * model.
 */
#include "tflite/testing/detector_model.h"

#include <cmath>
#include <random>
#include <vector>

#include "tflite/testing/model_builder.h"

namespace tflite {
namespace testing {
namespace {

constexpr int kAnchorsPerCell = 2;
constexpr int kValuesPerAnchor = 5;  // four box values and a score

class DetectorWriter {
 public:
  // Initialisers run in field order, and b_ is declared before the operator code fields, so the
  // builder exists by the time the codes are added.
  explicit DetectorWriter(uint32_t seed)
      : random_(seed),
        conv_(b_.AddOperatorCode(BuiltinOperator::CONV_2D)),
        add_(b_.AddOperatorCode(BuiltinOperator::ADD)),
        reshape_(b_.AddOperatorCode(BuiltinOperator::RESHAPE)),
        concat_(b_.AddOperatorCode(BuiltinOperator::CONCATENATION)) {}

  ModelBuilder& builder() { return b_; }

  // A convolution of `input` ([1, h, w, in]) with a k x k filter, a bias
  // and a fused activation; returns the output tensor.
  int Conv(int input, const std::vector<int>& in_shape, int out_channels,
           int kernel, int stride, ActivationFunctionType activation,
           std::vector<int>* out_shape) {
    const int in_channels = in_shape[3];
    // Uniform bound 1/sqrt(fan-in): a 3x3 filter over 3 channels gives 1/sqrt(27), about 0.19. The
    // filter is drawn before the bias.
    const float scale = 1.0f / std::sqrt(float(kernel * kernel * in_channels));
    const int filter = b_.AddConstTensor(
        TensorType::FLOAT32, {out_channels, kernel, kernel, in_channels},
        Random(out_channels * kernel * kernel * in_channels, scale));
    const int bias = b_.AddConstTensor(TensorType::FLOAT32, {out_channels},
                                       Random(out_channels, 0.1f));
    *out_shape = {1, (in_shape[1] + stride - 1) / stride,
                  (in_shape[2] + stride - 1) / stride, out_channels};
    // The shape set just above is ceil(size / stride), which is what SAME padding gives: 65 rows
    // at stride 2 become 33.
    const int output = b_.AddTensor(TensorType::FLOAT32, *out_shape);
    b_.AddOperator(conv_, {input, filter, bias}, {output},
                   BuiltinOptions::Conv2DOptions,
                   CreateConv2DOptions(b_.fbb(), Padding::SAME, stride, stride,
                                       activation)
                       .Union());
    return output;
  }

  int Add(int a, int b, const std::vector<int>& shape) {
    const int output = b_.AddTensor(TensorType::FLOAT32, shape);
    // Both inputs must have `shape`; the sum goes through a fused RELU.
    b_.AddOperator(add_, {a, b}, {output}, BuiltinOptions::AddOptions,
                   CreateAddOptions(b_.fbb(), ActivationFunctionType::RELU)
                       .Union());
    return output;
  }

  // A head on a feature map: [1, anchors, 5].
  int Head(int features, const std::vector<int>& shape) {
    std::vector<int> head_shape;
    const int head =
        Conv(features, shape, kAnchorsPerCell * kValuesPerAnchor, 1, 1,
             ActivationFunctionType::NONE, &head_shape);
    // Two anchors per cell, so an 8x8 map gives 128 anchors.
    const int anchors = shape[1] * shape[2] * kAnchorsPerCell;
    // The anchors follow the input size.
    const int target = b_.AddConstTensor(
        TensorType::INT32, {3}, std::vector<int32_t>{1, -1, kValuesPerAnchor});
    const int output =
        b_.AddTensor(TensorType::FLOAT32, {1, anchors, kValuesPerAnchor});
    // The reshape has no options; its target tensor supplies the new shape.
    b_.AddOperator(reshape_, {head, target}, {output});
    return output;
  }

  int Concat(const std::vector<int>& inputs, const std::vector<int>& shape) {
    const int output = b_.AddTensor(TensorType::FLOAT32, shape);
    // Joins along axis 1, the anchor axis, so the output's anchor count must equal the sum of the
    // inputs' counts.
    b_.AddOperator(concat_, inputs, {output},
                   BuiltinOptions::ConcatenationOptions,
                   CreateConcatenationOptions(b_.fbb(), 1).Union());
    return output;
  }

 private:
  std::vector<float> Random(int count, float scale) {
    std::uniform_real_distribution<float> uniform(-scale, scale);
    std::vector<float> values(count);
    for (float& value : values) value = uniform(random_);
    return values;
  }

  std::mt19937 random_;
  ModelBuilder b_;
  int conv_, add_, reshape_, concat_;
};

}  // namespace

std::string BuildDetectorModel(const DetectorModelOptions& options) {
  DetectorWriter w(options.seed);
  const std::vector<int> input_shape = {1, options.height, options.width, 3};
  const int input = w.builder().AddTensor(TensorType::FLOAT32, input_shape,
                                          "input");
  const int c = options.channels;
  std::vector<int> shape1, shape2, shape3, shape4, shape5;
  const int stem = w.Conv(input, input_shape, c, 3, 2,
                          ActivationFunctionType::RELU6, &shape1);
  const int down = w.Conv(stem, shape1, c, 3, 2,
                          ActivationFunctionType::RELU6, &shape2);
  const int block =
      w.Conv(down, shape2, c, 3, 1, ActivationFunctionType::RELU, &shape3);
  // block runs at stride 1 with c channels, so it has the same shape as down and the two can be
  // added.
  const int residual = w.Add(down, block, shape3);
  const int deep = w.Conv(residual, shape3, 2 * c, 3, 2,
                          ActivationFunctionType::RELU6, &shape4);
  const int deeper =
      w.Conv(deep, shape4, 2 * c, 1, 1, ActivationFunctionType::RELU, &shape5);
  const int head1 = w.Head(residual, shape3);
  const int head2 = w.Head(deeper, shape5);
  // For a 96x96 input the two maps are 24x24 and 12x12, so there are 2 * (576 + 144) = 1440
  // anchors.
  const int anchors = kAnchorsPerCell * (shape3[1] * shape3[2] +
                                         shape5[1] * shape5[2]);
  const int output = w.Concat({head1, head2}, {1, anchors, kValuesPerAnchor});
  w.builder().SetInputs({input});
  w.builder().SetOutputs({output});
  return w.builder().Build();
}

}  // namespace testing
}  // namespace tflite
