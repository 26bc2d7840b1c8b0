// CONV_2D against convolutions worked out by hand, and against direct sums
// on a table of shapes, strides, paddings, dilations and activations for
// every type and both kernels.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/conv_test_util.h"
#include "tflite/testing/float_op_runner.h"

namespace tflite {
namespace conv_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using testing::FloatTensor;
using ::testing::HasSubstr;
using ::testing::NanSensitiveFloatEq;
using testing::RunFloatOp;

// Aggregate order matters. {Padding::SAME, 2, 2} sets both strides, while {Padding::VALID, 0, 1}
// sets stride_w 0 and stride_h 1.
struct ConvOptions {
  Padding padding = Padding::VALID;
  int stride_w = 1;
  int stride_h = 1;
  ActivationFunctionType activation = ActivationFunctionType::NONE;
  int dilation_w = 1;
  int dilation_h = 1;
};

// Builds Conv2DOptions from o, with widths before heights as CreateConv2DOptions expects, and runs
// CONV_2D on float tensors.
testing::FloatOpResult RunConv(const std::vector<FloatTensor>& inputs,
                               const ConvOptions& o) {
  return RunFloatOp(
      BuiltinOperator::CONV_2D, inputs, BuiltinOptions::Conv2DOptions,
      [o](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateConv2DOptions(fbb, o.padding, o.stride_w, o.stride_h,
                                   o.activation, o.dilation_w, o.dilation_h)
            .Union();
      });
}

// NHWC 1x3x3x1 image whose rows are 1 2 3, 4 5 6 and 7 8 9.
const FloatTensor kImage3x3{{1, 3, 3, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};

struct ConvCase {
  const char* name;
  std::vector<FloatTensor> inputs;
  ConvOptions options;
  std::vector<int> shape;
  std::vector<float> values;
};

TEST(ConvTest, MatchesHandWorkedResults) {
  // Worked values: in "valid with bias", output (0,0) is 1 + 5 + 0.5 = 6.5. In "same stride 2",
  // output (0,0) covers rows and columns -1..1 and sums 1 + 2 + 4 + 5 = 12. In "dilation", output
  // 0 is 1 + 3 = 4.
  const ConvCase cases[] = {
      // Diagonal 2x2 filter: each output is x(y, x) + x(y + 1, x + 1), + 0.5.
      {"valid with bias",
       {kImage3x3, {{1, 2, 2, 1}, {1, 0, 0, 1}, true}, {{1}, {0.5f}, true}},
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
  // Results are small integers or halves, so exact float equality is expected.
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunConv(c.inputs, c.options);
    // ASSERT leaves the whole test, so one failing case hides the later ones.
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_EQ(result.shape, c.shape);
    EXPECT_THAT(result.values, ElementsAreArray(c.values));
  }
}

// A NaN or infinite weight reaches only the outputs whose windows read it
// from the input: taps over the padding contribute nothing (0 x NaN and
// 0 x inf would be NaN). The filter has NaN at its top left, inf at its
// bottom right and 1 elsewhere; SAME padding over the 3x3 image 1..9.
TEST(ConvTest, NonFiniteWeightsLeaveThePaddingOut) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kMax = std::numeric_limits<float>::max();
  // With one channel and OHWI layout, index 0 is the top-left tap and 8 the bottom-right.
  std::vector<float> filter(9, 1.0f);
  filter[0] = kNaN;
  filter[8] = std::numeric_limits<float>::infinity();
  // SAME with stride 1 keeps the 3x3 size and pads one row and column on each side, so the corner
  // taps of border outputs fall on padding.
  const auto result =
      RunConv({kImage3x3, {{1, 3, 3, 1}, filter, true}}, {Padding::SAME});
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  // Output (0, 2) reads 2 + 3 + 5 + 6 and (2, 0) reads 4 + 5 + 7 + 8,
  // neither tap; (0, 0), (0, 1) and (1, 0) read the infinite tap only (inf,
  // clamped to the largest float), the others the NaN one.
  EXPECT_THAT(result.values,
              ElementsAre(FloatEq(kMax), FloatEq(kMax), FloatEq(16),
                          FloatEq(kMax), NanSensitiveFloatEq(kNaN),
                          NanSensitiveFloatEq(kNaN), FloatEq(24),
                          NanSensitiveFloatEq(kNaN), NanSensitiveFloatEq(kNaN)));
}

TEST(ConvTest, RefusesInconsistentTensorsAndOptions) {
  // 2x2 single-channel filter of ones, shared by most refusal cases.
  const FloatTensor filter{{1, 2, 2, 1}, {1, 1, 1, 1}, true};
  // In "zero stride" the message reads height x width, so stride_w 0 appears as 1x0. "filter too
  // large" gives a 2x2 VALID window over a 1x1 input.
  const testing::RefusalCase<ConvOptions, FloatTensor> cases[] = {
      {"channels",
       {kImage3x3, {{1, 2, 2, 2}, std::vector<float>(8, 1), true}},
       {},
       "CONV_2D: the input has 1 channels, the filter 2."},
      {"bias size",
       {kImage3x3, filter, {{2}, {0, 0}, true}},
       {},
       "CONV_2D: the bias must be 1-D with one value for each of the 1 output"},
      {"filter too large",
       {{{1, 1, 1, 1}, {1}}, filter},
       {},
       "CONV_2D: a 2x2 filter with dilation 1x1 does not fit the 1x1 input."},
      {"zero stride",
       {kImage3x3, filter},
       {Padding::VALID, 0, 1},
       "CONV_2D: strides must be at least 1 (got 1x0)."},
      {"rank",
       {{{3, 3}, std::vector<float>(9, 1)}, filter},
       {},
       "CONV_2D: the input must have 4 dimensions, not 2."},
  };
  testing::ExpectRefusals(cases, RunConv);
}

// Strides and dilations are listed height first here; the options call below passes width first.
struct SweepCase {
  const char* name;
  std::vector<int> input_shape;   // NHWC
  std::vector<int> filter_shape;  // OHWI
  Padding padding;
  int stride_h, stride_w;
  int dilation_h, dilation_w;
  TfLiteFusedActivation activation;
  bool bias;
};

// For each case and each of the four arithmetics, this builds pseudo-random tensors and sums the
// window products with plain loops. Both kernels are then checked against outputs derived from
// those sums.
TEST(ConvTest, MatchesDirectSumsForEveryTypeAndKernel) {
  const SweepCase cases[] = {
      {"pointwise",
       {1, 5, 4, 8},
       {6, 1, 1, 8},
       Padding::VALID,
       1,
       1,
       1,
       1,
       kTfLiteActNone,
       true},
      {"3x3 same relu6",
       {1, 6, 7, 3},
       {4, 3, 3, 3},
       Padding::SAME,
       1,
       1,
       1,
       1,
       kTfLiteActRelu6,
       true},
      {"3x3 same stride 2, two batches",
       {2, 7, 5, 2},
       {3, 3, 3, 2},
       Padding::SAME,
       2,
       2,
       1,
       1,
       kTfLiteActRelu,
       true},
      {"valid 2x3 stride 2x1 no bias",
       {1, 8, 6, 3},
       {5, 2, 3, 3},
       Padding::VALID,
       2,
       1,
       1,
       1,
       kTfLiteActNone,
       false},
      {"same dilated 2x3",
       {1, 9, 9, 2},
       {3, 3, 3, 2},
       Padding::SAME,
       1,
       1,
       2,
       3,
       kTfLiteActReluN1To1,
       true},
      {"valid dilated stride 3",
       {1, 10, 11, 4},
       {2, 2, 2, 4},
       Padding::VALID,
       3,
       3,
       2,
       2,
       kTfLiteActNone,
       true},
      {"1x1 stride 2",
       {1, 6, 6, 5},
       {3, 1, 1, 5},
       Padding::VALID,
       2,
       2,
       1,
       1,
       kTfLiteActNone,
       true},
      {"same filter larger than input",
       {1, 2, 3, 2},
       {2, 5, 5, 2},
       Padding::SAME,
       1,
       1,
       1,
       1,
       kTfLiteActNone,
       true},
  };
  // The seed rises once per case and arithmetic, so every run has different values yet the same
  // ones on each test run.
  unsigned seed = 1;
  for (const SweepCase& c : cases) {
    for (const testing::Arithmetic arithmetic : testing::kAllArithmetic) {
      SCOPED_TRACE(std::string(c.name) + " " +
                   testing::ArithmeticName(arithmetic));
      // Channel dimension 0 places per-channel int8 filter scales on the OHWI output-channel axis.
      testing::ConvTensors t =
          testing::MakeConvTensors(arithmetic, c.input_shape, c.filter_shape, 0,
                                   c.bias, c.activation, seed++);
      const int batches = c.input_shape[0];
      const int in_h = c.input_shape[1];
      const int in_w = c.input_shape[2];
      const int in_c = c.input_shape[3];
      const int out_c = c.filter_shape[0];
      const int f_h = c.filter_shape[1];
      const int f_w = c.filter_shape[2];
      // Examples: "3x3 same stride 2" has in_h 7, giving (7 + 1) / 2 = 4 rows. "valid dilated
      // stride 3" has extent (2 - 1) * 2 + 1 = 3, giving ceil((10 - 3 + 1) / 3) = 3 rows.
      const int out_h =
          testing::OutSize(c.padding, in_h, f_h, c.stride_h, c.dilation_h);
      const int out_w =
          testing::OutSize(c.padding, in_w, f_w, c.stride_w, c.dilation_w);
      // In "same dilated 2x3" along h, (9 - 1) * 1 + 2 * 2 + 1 - 9 = 4 gives 2 rows before. VALID
      // totals come out at most zero, so the padding there is 0.
      const int pad_h =
          testing::PadBefore(in_h, out_h, f_h, c.stride_h, c.dilation_h);
      const int pad_w =
          testing::PadBefore(in_w, out_w, f_w, c.stride_w, c.dilation_w);
      // Centred 8-bit values are integers, so these double sums are exact. abs_sums scale the
      // float tolerance.
      std::vector<double> sums;
      std::vector<double> abs_sums;
      for (int b = 0; b < batches; ++b) {
        for (int oy = 0; oy < out_h; ++oy) {
          for (int ox = 0; ox < out_w; ++ox) {
            // Channels are innermost, matching the NHWC output order that ExpectOutputs indexes by
            // i % channels.
            for (int oc = 0; oc < out_c; ++oc) {
              double sum = 0;
              double abs_sum = 0;
              for (int ky = 0; ky < f_h; ++ky) {
                for (int kx = 0; kx < f_w; ++kx) {
                  // Window start is the output position times the stride, less the leading
                  // padding, then the tap offset times the dilation.
                  const int iy = oy * c.stride_h - pad_h + ky * c.dilation_h;
                  const int ix = ox * c.stride_w - pad_w + kx * c.dilation_w;
                  // Taps over padding are skipped, which treats padding as zero.
                  if (iy < 0 || iy >= in_h || ix < 0 || ix >= in_w) continue;
                  for (int ic = 0; ic < in_c; ++ic) {
                    // Flat NHWC offset for the input and OHWI offset for the filter.
                    const double product =
                        t.centred_input[((b * in_h + iy) * in_w + ix) * in_c +
                                        ic] *
                        t.centred_filter[((oc * f_h + ky) * f_w + kx) * in_c +
                                         ic];
                    sum += product;
                    abs_sum += std::fabs(product);
                  }
                }
              }
              sums.push_back(sum);
              abs_sums.push_back(abs_sum);
            }
          }
        }
      }
      // The output quantisation is chosen from these sums before either kernel runs, so both
      // kernels see the same tensors.
      testing::ExpectOutputsOnKernels(
          &t, sums, abs_sums, {batches, out_h, out_w, out_c},
          testing::AllKernels(), [&](const OpResolver* resolver) {
            return testing::RunOp(
                BuiltinOperator::CONV_2D, testing::Inputs(t), t.output,
                BuiltinOptions::Conv2DOptions,
                [&](flatbuffers::FlatBufferBuilder& fbb) {
                  return CreateConv2DOptions(
                             fbb, c.padding, c.stride_w, c.stride_h,
                             testing::SchemaActivation(c.activation),
                             c.dilation_w, c.dilation_h)
                      .Union();
                },
                3, resolver);
          });
    }
  }
}

// Each case starts from tensors built with the same seed and changes one quantisation or type
// detail. It expects failure with a message fragment.
TEST(ConvTest, RefusesQuantizationItCannotUse) {
  const auto run = [](testing::ConvTensors t) {
    return testing::RunOp(
        BuiltinOperator::CONV_2D, testing::Inputs(t), t.output,
        BuiltinOptions::Conv2DOptions, [](flatbuffers::FlatBufferBuilder& fbb) {
          return CreateConv2DOptions(fbb, Padding::VALID, 1, 1).Union();
        });
  };
  // The output is given a fixed scale of 0.1, with zero point 128 for uint8 and 0 otherwise, in
  // place of the value the sweep would derive.
  const auto make = [](testing::Arithmetic a) {
    testing::ConvTensors t = testing::MakeConvTensors(
        a, {1, 2, 2, 2}, {3, 1, 1, 2}, 0, true, kTfLiteActNone, 7);
    t.output.scales = {0.1f};
    t.output.zero_points = {a == testing::Arithmetic::kUint8 ? 128 : 0};
    return t;
  };
  struct Case {
    const char* name;
    testing::ConvTensors tensors;
    const char* message;
  };
  std::vector<Case> cases;
  {
    auto t = make(testing::Arithmetic::kInt8);
    // Three output channels with two scales on dimension 3 contradict the
    // one-or-three-along-dimension-0 rule.
    t.filter.quantized_dimension = 3;
    t.filter.scales.resize(2);
    t.filter.zero_points.resize(2);
    cases.push_back({"per-channel scales on the wrong dimension", t,
                     "expected 1, or 3 along dimension 0"});
  }
  {
    auto t = make(testing::Arithmetic::kUint8);
    // The matching bias scale would be input 0.03 times filter 0.011, far from 0.5.
    t.bias.scales = {0.5f};
    cases.push_back({"bias scale", t, "is not input scale times filter scale"});
  }
  {
    auto t = make(testing::Arithmetic::kUint8);
    // A uint8 input and filter with an int8 output.
    t.output.type = TensorType::INT8;
    t.output.zero_points = {0};
    cases.push_back({"mixed types", t, "must have the same type"});
  }
  {
    auto t = make(testing::Arithmetic::kInt8);
    // With no scale or zero point the int8 input is no longer quantised.
    t.input.scales.clear();
    t.input.zero_points.clear();
    cases.push_back(
        {"unquantized input", t, "the input needs one quantization"});
  }
  {
    auto t = make(testing::Arithmetic::kFloat32);
    // A float32 convolution given an int32 bias.
    t.bias.type = TensorType::INT32;
    cases.push_back(
        {"float with int32 bias", t, "needs a float32 filter, bias"});
  }
  // EXPECT rather than ASSERT, so every case runs even after one fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.tensors);
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace conv_test
}  // namespace tflite
