// DEPTHWISE_CONV_2D against a convolution worked out by hand, and against
// direct sums on a table of shapes, multipliers, strides, paddings,
// dilations and activations for every type and both kernels.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/conv_test_util.h"

namespace tflite {
namespace depthwise_conv_test {
namespace {

using ::testing::ElementsAre;
using testing::Float;
using testing::OpTensor;

struct Options {
  Padding padding = Padding::VALID;
  int stride_h = 1;
  int stride_w = 1;
  int multiplier = 1;
  TfLiteFusedActivation activation = kTfLiteActNone;
  int dilation_h = 1;
  int dilation_w = 1;
};

testing::OpResult RunDepthwise(const std::vector<OpTensor>& inputs,
                               const OpTensor& output, const Options& o,
                               const OpResolver* resolver = nullptr) {
  return testing::RunOp(
      BuiltinOperator::DEPTHWISE_CONV_2D, inputs, output,
      BuiltinOptions::DepthwiseConv2DOptions,
      [o](flatbuffers::FlatBufferBuilder& fbb) {
        // The schema builder takes width before height for both the strides and the dilation
        // factors, so the order here is the reverse of the order in Options.
        return CreateDepthwiseConv2DOptions(
                   fbb, o.padding, o.stride_w, o.stride_h, o.multiplier,
                   testing::SchemaActivation(o.activation), o.dilation_w,
                   o.dilation_h)
            .Union();
      },
      2, resolver);
}

// The filter's innermost dimension is the output channel, so its first four values are the taps of
// filter row 0 for outputs 0 to 3, and the next four are the taps of row 1.
TEST(DepthwiseConvTest, MatchesAHandWorkedConvolution) {
  // Two channels, multiplier 2: channel 0 feeds outputs 0 and 1, channel 1
  // outputs 2 and 3. The 2x1 filter sums rows (x 1, x -1) and (x 2, x 0.5).
  // Input rows: channel 0 = (1, 2), channel 1 = (3, 4), one column.
  const auto result =
      RunDepthwise({Float({1, 2, 1, 2}, {1, 3, 2, 4}),
                    Float({1, 2, 1, 4}, {1, -1, 2, 0.5, 1, 1, 2, 0.5}, true),
                    Float({4}, {0, 0, 0, 100}, true)},
                   OpTensor{}, {Padding::VALID, 1, 1, 2});
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  // A 2x1 filter with VALID padding over a 2x1 input has exactly one position, so the output holds
  // a single pixel with all four channels.
  EXPECT_THAT(result.shape, ElementsAre(1, 1, 1, 4));
  // out0 = 1*1 + 2*1 = 3; out1 = 1*-1 + 2*1 = 1;
  // out2 = 3*2 + 4*2 = 14; out3 = 3*0.5 + 4*0.5 + 100 = 103.5.
  EXPECT_THAT(result.values, ElementsAre(3, 1, 14, 103.5));
}

// The filter shape is built as [1, filter_h, filter_w, input channels * multiplier].
// options.multiplier is sent to the op separately, and every case sets it to the same multiplier
// so that Prepare accepts it.
struct SweepCase {
  const char* name;
  std::vector<int> input_shape;  // NHWC
  int filter_h, filter_w, multiplier;
  Options options;
  bool bias;
};

TEST(DepthwiseConvTest, MatchesDirectSumsForEveryTypeAndKernel) {
  // Each Options initialiser is positional: padding, stride_h, stride_w, multiplier, activation,
  // dilation_h, dilation_w. In the last case a 5x5 SAME filter over a 2x2 input leaves most taps
  // outside the input.
  const SweepCase cases[] = {
      {"3x3 same", {1, 6, 7, 8}, 3, 3, 1, {Padding::SAME}, true},
      {"3x3 same stride 2 relu6, two batches",
       {2, 7, 6, 5},
       3,
       3,
       1,
       {Padding::SAME, 2, 2, 1, kTfLiteActRelu6},
       true},
      {"multiplier 3 relu",
       {1, 5, 5, 2},
       3,
       3,
       3,
       {Padding::VALID, 1, 1, 3, kTfLiteActRelu},
       true},
      {"5x5 dilated 2 valid, no bias",
       {1, 11, 10, 3},
       5,
       5,
       1,
       {Padding::VALID, 1, 1, 1, kTfLiteActNone, 2, 2},
       false},
      {"2x3 stride 1x2 same dilated 3x1",
       {1, 7, 9, 4},
       2,
       3,
       2,
       {Padding::SAME, 1, 2, 2, kTfLiteActReluN1To1, 3, 1},
       true},
      {"filter larger than input",
       {1, 2, 2, 6},
       5,
       5,
       1,
       {Padding::SAME},
       true},
  };
  // The seed goes up once per case and arithmetic, so each run gets its own data and reruns repeat
  // it exactly.
  unsigned seed = 100;
  for (const SweepCase& c : cases) {
    for (const testing::Arithmetic arithmetic : testing::kAllArithmetic) {
      SCOPED_TRACE(std::string(c.name) + " " +
                   testing::ArithmeticName(arithmetic));
      const int batches = c.input_shape[0];
      const int in_h = c.input_shape[1];
      const int in_w = c.input_shape[2];
      const int in_c = c.input_shape[3];
      const int out_c = in_c * c.multiplier;
      const Options& o = c.options;
      testing::ConvTensors t = testing::MakeConvTensors(
          arithmetic, c.input_shape, {1, c.filter_h, c.filter_w, out_c}, 3,
          c.bias, o.activation, seed++);
      // The sums below index the input with pad_h and pad_w subtracted, so these values must match
      // the window placement the kernel chooses for the results to agree.
      const int out_h = testing::OutSize(o.padding, in_h, c.filter_h,
                                         o.stride_h, o.dilation_h);
      const int out_w = testing::OutSize(o.padding, in_w, c.filter_w,
                                         o.stride_w, o.dilation_w);
      const int pad_h =
          testing::PadBefore(in_h, out_h, c.filter_h, o.stride_h, o.dilation_h);
      const int pad_w =
          testing::PadBefore(in_w, out_w, c.filter_w, o.stride_w, o.dilation_w);
      // The loops push one sum per output element in NHWC order, with the output channel
      // innermost, matching the shape passed to the checker.
      std::vector<double> sums;
      std::vector<double> abs_sums;
      for (int b = 0; b < batches; ++b) {
        for (int oy = 0; oy < out_h; ++oy) {
          for (int ox = 0; ox < out_w; ++ox) {
            for (int oc = 0; oc < out_c; ++oc) {
              // Output channel oc reads input channel oc / multiplier; with multiplier 3, outputs
              // 3, 4 and 5 all read input channel 1.
              const int ic = oc / c.multiplier;
              double sum = 0;
              double abs_sum = 0;
              for (int ky = 0; ky < c.filter_h; ++ky) {
                for (int kx = 0; kx < c.filter_w; ++kx) {
                  // For the 2x3 case (stride 1x2, dilation 3x1), output (oy 2, ox 1) with tap (ky
                  // 1, kx 2) reads row 2 + 3 - pad_h and column 2 + 2 - pad_w.
                  const int iy = oy * o.stride_h - pad_h + ky * o.dilation_h;
                  const int ix = ox * o.stride_w - pad_w + kx * o.dilation_w;
                  // Taps that land in the padding are skipped, which gives them the value zero.
                  if (iy < 0 || iy >= in_h || ix < 0 || ix >= in_w) continue;
                  // The input is NHWC flattened; the filter [1, h, w, out_c] is flattened with the
                  // output channel fastest.
                  const double product =
                      t.centred_input[((b * in_h + iy) * in_w + ix) * in_c +
                                      ic] *
                      t.centred_filter[(ky * c.filter_w + kx) * out_c + oc];
                  sum += product;
                  abs_sum += std::fabs(product);
                }
              }
              sums.push_back(sum);
              abs_sums.push_back(abs_sum);
            }
          }
        }
      }
      // The lambda builds and runs a fresh model for each resolver, so every kernel is compared
      // against the same sums.
      testing::ExpectOutputsOnKernels(
          &t, sums, abs_sums, {batches, out_h, out_w, out_c},
          testing::AllKernels(), [&](const OpResolver* resolver) {
            return RunDepthwise(testing::Inputs(t), t.output, o, resolver);
          });
    }
  }
}

// A 2-channel input with a 4-channel filter allows only multiplier 2 (or 0, which leaves the
// shapes to decide). Each case below breaks exactly one rule: the "filter batch" case uses default
// options with multiplier 1, which 2 / 2 satisfies, so only the filter's first dimension fails;
// "channels not a multiple" uses multiplier 0, so only the divisibility test fires.
TEST(DepthwiseConvTest, RefusesInconsistentTensorsAndOptions) {
  const OpTensor input = Float({1, 4, 4, 2}, std::vector<double>(32, 1));
  const OpTensor filter = Float({1, 2, 2, 4}, std::vector<double>(16, 1), true);
  const testing::RefusalCase<Options> cases[] = {
      {"multiplier disagrees",
       {input, filter},
       {Padding::VALID, 1, 1, 3},
       "with depth multiplier 3 does not fit an input of 2 channels"},
      {"channels not a multiple",
       {input, Float({1, 2, 2, 3}, std::vector<double>(12, 1), true)},
       {Padding::VALID, 1, 1, 0},
       "does not fit an input of 2 channels"},
      {"filter batch",
       {input, Float({2, 2, 2, 2}, std::vector<double>(16, 1), true)},
       {},
       "a filter of shape [2, 2, 2, 2]"},
      {"zero stride",
       {input, filter},
       {Padding::SAME, 0, 1, 2},
       "DEPTHWISE_CONV_2D: strides must be at least 1 (got 0x1)."},
      {"zero dilation",
       {input, filter},
       {Padding::SAME, 1, 1, 2, kTfLiteActNone, 0, 1},
       "DEPTHWISE_CONV_2D: dilation factors must be at least 1 (got 0x1)."},
      {"bias size",
       {input, filter, Float({3}, {0, 0, 0}, true)},
       {Padding::VALID, 1, 1, 2},
       "the bias must be 1-D with one value for each of the 4 output"},
      {"rank",
       {Float({4, 4, 2}, std::vector<double>(32, 1)), filter},
       {Padding::VALID, 1, 1, 2},
       "DEPTHWISE_CONV_2D: the input must have 4 dimensions, not 3."},
      {"does not fit",
       {input, Float({1, 5, 1, 4}, std::vector<double>(20, 1), true)},
       {Padding::VALID, 1, 1, 2},
       "a 5x1 filter with dilation 1x1 does not fit the 4x4 input"},
  };
  testing::ExpectRefusals(
      cases, [](const std::vector<OpTensor>& inputs, const Options& options) {
        return RunDepthwise(inputs, OpTensor{}, options);
      });
}

}  // namespace
}  // namespace depthwise_conv_test
}  // namespace tflite
