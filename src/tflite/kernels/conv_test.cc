// CONV_2D against convolutions worked out by hand.

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/float_op_runner.h"

namespace tflite {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::FloatTensor;
using testing::RunFloatOp;

struct ConvOptions {
  Padding padding = Padding::VALID;
  int stride_w = 1;
  int stride_h = 1;
  ActivationFunctionType activation = ActivationFunctionType::NONE;
  int dilation_w = 1;
  int dilation_h = 1;
};

testing::FloatOpResult RunConv(const std::vector<FloatTensor>& inputs,
                               const ConvOptions& o) {
  return RunFloatOp(BuiltinOperator::CONV_2D, inputs,
                    BuiltinOptions::Conv2DOptions,
                    [o](flatbuffers::FlatBufferBuilder& fbb) {
                      return CreateConv2DOptions(fbb, o.padding, o.stride_w,
                                                 o.stride_h, o.activation,
                                                 o.dilation_w, o.dilation_h)
                          .Union();
                    });
}

const FloatTensor kImage3x3{{1, 3, 3, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};

struct ConvCase {
  const char* name;
  std::vector<FloatTensor> inputs;
  ConvOptions options;
  std::vector<int> shape;
  std::vector<float> values;
};

TEST(ConvTest, MatchesHandWorkedResults) {
  const ConvCase cases[] = {
      // Diagonal 2x2 filter: each output is x(y, x) + x(y + 1, x + 1), + 0.5.
      {"valid with bias",
       {kImage3x3,
        {{1, 2, 2, 1}, {1, 0, 0, 1}, true},
        {{1}, {0.5f}, true}},
       {},
       {1, 2, 2, 1},
       {6.5f, 8.5f, 12.5f, 14.5f}},
      // SAME, stride 2, 3x3 ones: two windows per axis, one padding row and
      // column on each side; each output sums a 2x2 corner of the image.
      {"same stride 2",
       {kImage3x3, {{1, 3, 3, 1}, std::vector<float>(9, 1.0f), true}},
       {Padding::SAME, 2, 2},
       {1, 2, 2, 1},
       {12, 16, 24, 28}},
      // Two input channels, two filters: (1, 2)·(1, 1) = 3 and
      // (1, 2)·(-2, 0.5) = -1, which RELU clamps to 0.
      {"channels and relu",
       {{{1, 1, 1, 2}, {1, 2}},
        {{2, 1, 1, 2}, {1, 1, -2, 0.5f}, true},
        {{2}, {0, 0}, true}},
       {Padding::VALID, 1, 1, ActivationFunctionType::RELU},
       {1, 1, 1, 2},
       {3, 0}},
      // Dilation 2 spreads the two taps over three columns.
      {"dilation",
       {{{1, 1, 5, 1}, {1, 2, 3, 4, 5}}, {{1, 1, 2, 1}, {1, 1}, true}},
       {Padding::VALID, 1, 1, ActivationFunctionType::NONE, 2, 1},
       {1, 1, 3, 1},
       {4, 6, 8}},
  };
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunConv(c.inputs, c.options);
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_EQ(result.shape, c.shape);
    EXPECT_THAT(result.values, ElementsAreArray(c.values));
  }
}

TEST(ConvTest, RefusesInconsistentTensorsAndOptions) {
  const FloatTensor filter{{1, 2, 2, 1}, {1, 1, 1, 1}, true};
  struct Case {
    const char* name;
    std::vector<FloatTensor> inputs;
    ConvOptions options;
    const char* message;
  };
  const Case cases[] = {
      {"channels", {kImage3x3, {{1, 2, 2, 2}, std::vector<float>(8, 1), true}},
       {}, "CONV_2D: the input has 1 channels, the filter 2."},
      {"bias size", {kImage3x3, filter, {{2}, {0, 0}, true}}, {},
       "CONV_2D: the bias must be 1-D with one value for each of the 1 output"},
      {"filter too large",
       {{{1, 1, 1, 1}, {1}}, filter}, {},
       "CONV_2D: a 2x2 filter with dilation 1x1 does not fit the 1x1 input."},
      {"zero stride", {kImage3x3, filter}, {Padding::VALID, 0, 1},
       "CONV_2D: strides must be at least 1 (got 1x0)."},
      {"rank", {{{3, 3}, std::vector<float>(9, 1)}, filter}, {},
       "CONV_2D: the input must have 4 dimensions, not 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunConv(c.inputs, c.options);
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace tflite
