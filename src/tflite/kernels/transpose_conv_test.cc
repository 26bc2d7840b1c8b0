// TRANSPOSE_CONV against a case worked out by hand, and against sums that
// scatter each input value through the filter, on a table of shapes,
// strides, paddings and activations for every type.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/conv_test_util.h"

namespace tflite {
namespace transpose_conv_test {
namespace {

using ::testing::ElementsAre;
using testing::Float;
using testing::OpTensor;

// Brace initialisation follows field order, so {Padding::VALID, 1, 2} means stride height 1,
// stride width 2.
struct Options {
  Padding padding = Padding::VALID;
  int stride_h = 1;
  int stride_w = 1;
  TfLiteFusedActivation activation = kTfLiteActNone;
};

// Builds the int32 output-shape vector; the refusal test passes constant = false to check that the
// kernel requires a constant shape.
OpTensor Shape(std::vector<int> shape, bool constant = true) {
  OpTensor t;
  t.type = TensorType::INT32;
  t.shape = {static_cast<int>(shape.size())};
  t.values.assign(shape.begin(), shape.end());
  t.constant = constant;
  return t;
}

testing::OpResult RunTransposeConv(const std::vector<OpTensor>& inputs,
                                   const OpTensor& output, const Options& o) {
  return testing::RunOp(
      BuiltinOperator::TRANSPOSE_CONV, inputs, output,
      BuiltinOptions::TransposeConvOptions,
      [o](flatbuffers::FlatBufferBuilder& fbb) {
        // The schema takes stride width before stride height, the reverse of the Options fields.
        return CreateTransposeConvOptions(
                   fbb, o.padding, o.stride_w, o.stride_h,
                   testing::SchemaActivation(o.activation))
            .Union();
      },
      3);
}

TEST(TransposeConvTest, MatchesAHandWorkedCase) {
  // Input 1x2 (values 1, 2), filter 1x3 (1, 10, 100), stride 2, VALID:
  // output width (2 - 1) * 2 + 3 = 5; value 1 lands on columns 0..2 and
  // value 2 on columns 2..4, overlapping on column 2: 100 + 2.
  const auto result = RunTransposeConv(
      {Shape({1, 1, 5, 1}), Float({1, 1, 3, 1}, {1, 10, 100}, true),
       Float({1, 1, 2, 1}, {1, 2}), Float({1}, {0.5}, true)},
      OpTensor{}, {Padding::VALID, 1, 2});
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.shape, ElementsAre(1, 1, 5, 1));
  // Each value is a scattered sum plus the bias 0.5: column 2 gets 1 * 100 + 2 * 1 = 102.
  EXPECT_THAT(result.values, ElementsAre(1.5, 10.5, 102.5, 20.5, 200.5));
}

struct SweepCase {
  const char* name;
  std::vector<int> input_shape;   // NHWC
  std::vector<int> filter_shape;  // OHWI
  std::vector<int> output_shape;
  Options options;
  bool bias;
};

TEST(TransposeConvTest, MatchesScatteredSumsForEveryType) {
  // Each output shape must map back onto the input through the forward convolution: "4x4 same
  // stride 2, odd output" has ceil(5 / 2) = 3, and "3x2 valid stride 3x2" has (6 - 3) / 3 + 1 = 2
  // rows and (6 - 2) / 2 + 1 = 3 columns.
  const SweepCase cases[] = {
      {"3x3 same stride 2",
       {1, 3, 4, 2},
       {3, 3, 3, 2},
       {1, 6, 8, 3},
       {Padding::SAME, 2, 2},
       true},
      {"2x2 valid stride 2 relu6",
       {1, 3, 3, 2},
       {2, 2, 2, 2},
       {1, 6, 6, 2},
       {Padding::VALID, 2, 2, kTfLiteActRelu6},
       true},
      {"3x3 valid stride 1, two batches, no bias",
       {2, 3, 3, 1},
       {2, 3, 3, 1},
       {2, 5, 5, 2},
       {Padding::VALID},
       false},
      {"4x4 same stride 2, odd output",
       {1, 3, 3, 2},
       {2, 4, 4, 2},
       {1, 5, 5, 2},
       {Padding::SAME, 2, 2, kTfLiteActRelu},
       true},
      {"3x2 valid stride 3x2",
       {1, 2, 3, 2},
       {2, 3, 2, 2},
       {1, 6, 6, 2},
       {Padding::VALID, 3, 2},
       true},
  };
  // The seed increases on every run, so each case and arithmetic gets different tensors, yet
  // reruns repeat them.
  unsigned seed = 200;
  for (const SweepCase& c : cases) {
    for (const testing::Arithmetic arithmetic : testing::kAllArithmetic) {
      SCOPED_TRACE(std::string(c.name) + " " +
                   testing::ArithmeticName(arithmetic));
      testing::ConvTensors t =
          testing::MakeConvTensors(arithmetic, c.input_shape, c.filter_shape, 0,
                                   c.bias, c.options.activation, seed++);
      const int batches = c.input_shape[0];
      const int in_h = c.input_shape[1];
      const int in_w = c.input_shape[2];
      const int in_c = c.input_shape[3];
      const int out_c = c.filter_shape[0];
      const int f_h = c.filter_shape[1];
      const int f_w = c.filter_shape[2];
      const int out_h = c.output_shape[1];
      const int out_w = c.output_shape[2];
      const Options& o = c.options;
      // The padding comes from the forward convolution, with the output playing its input and
      // dilation 1, as the kernel derives it.
      const int pad_h = testing::PadBefore(out_h, in_h, f_h, o.stride_h, 1);
      const int pad_w = testing::PadBefore(out_w, in_w, f_w, o.stride_w, 1);
      std::vector<double> sums(testing::Count(c.output_shape), 0.0);
      // Absolute sums go to the comparison helper together with the sums.
      std::vector<double> abs_sums(sums.size(), 0.0);
      // Reference scatter: input position (iy, ix) adds value times filter tap (ky, kx) to output
      // row iy * stride_h - pad_h + ky and the matching column; taps landing outside the output
      // are dropped.
      for (int b = 0; b < batches; ++b) {
        for (int iy = 0; iy < in_h; ++iy) {
          for (int ix = 0; ix < in_w; ++ix) {
            for (int ic = 0; ic < in_c; ++ic) {
              const double value =
                  t.centred_input[((b * in_h + iy) * in_w + ix) * in_c + ic];
              for (int oc = 0; oc < out_c; ++oc) {
                for (int ky = 0; ky < f_h; ++ky) {
                  for (int kx = 0; kx < f_w; ++kx) {
                    const int oy = iy * o.stride_h - pad_h + ky;
                    const int ox = ix * o.stride_w - pad_w + kx;
                    if (oy < 0 || oy >= out_h || ox < 0 || ox >= out_w) {
                      continue;
                    }
                    const double product =
                        value *
                        t.centred_filter[((oc * f_h + ky) * f_w + kx) * in_c +
                                         ic];
                    // NHWC output layout.
                    const size_t index =
                        ((b * out_h + oy) * out_w + ox) * out_c + oc;
                    sums[index] += product;
                    abs_sums[index] += std::fabs(product);
                  }
                }
              }
            }
          }
        }
      }
      // Inputs go in the kernel's order: output shape, filter, input, then the bias only when the
      // case has one.
      std::vector<OpTensor> inputs = {Shape(c.output_shape), t.filter, t.input};
      if (c.bias) inputs.push_back(t.bias);
      // The operator has only the builtin kernel.
      testing::ExpectOutputsOnKernels(
          &t, sums, abs_sums, c.output_shape, {{"builtin", nullptr}},
          [&](const OpResolver*) {
            return RunTransposeConv(inputs, t.output, o);
          });
    }
  }
}

TEST(TransposeConvTest, RefusesInconsistentTensorsAndOptions) {
  // All-ones filter with 2 output channels, a 3x3 window and 1 input channel, matching the input's
  // single channel.
  const OpTensor filter = Float({2, 3, 3, 1}, std::vector<double>(18, 1), true);
  const OpTensor input = Float({1, 3, 3, 1}, std::vector<double>(9, 1));
  // "output too large": SAME with stride 2 maps 7 rows to ceil(7 / 2) = 4, not the input's 3;
  // "channels" asks for 3 channels where the filter has 2; "bias size" gives one bias value for 2
  // output channels.
  const testing::RefusalCase<Options> cases[] = {
      {"shape not constant",
       {Shape({1, 6, 6, 2}, false), filter, input},
       {Padding::SAME, 2, 2},
       "the output shape must be a constant int32 tensor of 4 values"},
      {"shape of 3 values",
       {Shape({6, 6, 2}), filter, input},
       {Padding::SAME, 2, 2},
       "the output shape must be a constant int32 tensor of 4 values"},
      {"channels",
       {Shape({1, 6, 6, 3}), filter, input},
       {Padding::SAME, 2, 2},
       "output shape [1, 6, 6, 3], filter [2, 3, 3, 1] and input [1, 3, 3, "
       "1] do not agree"},
      {"output too large",
       {Shape({1, 7, 6, 2}), filter, input},
       {Padding::SAME, 2, 2},
       "a 7x6 output does not give the 3x3 input"},
      {"zero stride",
       {Shape({1, 6, 6, 2}), filter, input},
       {Padding::SAME, 0, 2},
       "strides must be at least 1 (got 0x2)"},
      {"bias size",
       {Shape({1, 6, 6, 2}), filter, input, Float({1}, {0}, true)},
       {Padding::SAME, 2, 2},
       "one value for each of the 2 output channels"},
  };
  testing::ExpectRefusals(
      cases, [](const std::vector<OpTensor>& inputs, const Options& options) {
        return RunTransposeConv(inputs, OpTensor{}, options);
      });
}

}  // namespace
}  // namespace transpose_conv_test
}  // namespace tflite
