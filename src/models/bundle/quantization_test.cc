/*
 * Tests the int8 quantisation helpers and the activation range table. QuantizeActivationRange
 * turns a float range into a scale and zero point. QuantizeConvolution turns float weights and
 * biases into int8 weights and int32 biases, with one scale per output channel.
 * ParseActivationRanges and FormatActivationRanges read and write a text table, keyed first by
 * each line's first word and then by its second. Each test either checks the quantised values
 * against the float ones, or checks that bad input gives an invalid-argument status whose message
 * names the problem.
 */
#include "models/bundle/quantization.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace models {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The cases expect the range first widened to take in 0. The scale is its width over 255, with a
// zero width taken as 1, and the zero point is -128 - min / scale, rounded to nearest.
TEST(QuantizeActivationRangeTest, CoversTheRangeWithZeroInIt) {
  const struct {
    ValueRange range;
    float scale;
    int zero_point;
  } cases[] = {
      {{0, 6}, 6 / 255.0f, -128},   // ReLU6
      {{-1, 3}, 4 / 255.0f, -64},   // -128 + 1 / (4 / 255) = -64.25
      {{2, 5}, 5 / 255.0f, -128},   // widened down to 0
      {{-5, -1}, 5 / 255.0f, 127},  // widened up to 0
      {{0, 0}, 1 / 255.0f, -128},   // no values but 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.min << ", " << c.range.max);
    const auto q = QuantizeActivationRange(c.range);
    ASSERT_TRUE(q.ok()) << q.status();
    EXPECT_FLOAT_EQ(q->scale, c.scale);
    EXPECT_EQ(q->zero_point, c.zero_point);
  }
  // Inverted, NaN and infinite bounds are all refused.
  for (const ValueRange bad :
       {ValueRange{1, 0}, ValueRange{0, NAN}, ValueRange{-INFINITY, 1}}) {
    EXPECT_TRUE(util::IsInvalidArgument(QuantizeActivationRange(bad).status()));
  }
}

// Every weight within half a step of its stored value at its channel's
// scale, the channel's largest weight at 112 to 127 steps; biases in steps
// of input scale x weight scale. Channels of a [2, 4] filter (each channel
// contiguous) and of a [4, 2] one (channels interleaved, as depthwise
// filters have them).
TEST(QuantizeConvolutionTest, WeightsWithinHalfAStepPerChannel) {
  const std::vector<float> bias = {0.25f, -3.0f};
  const float input_scale = 6 / 255.0f;
  const std::vector<float> weights = {0.5f, -1.27f, 0.01f, 0.3f,
                                      2.0f, 0.0f,   -0.7f, 1.1f};
  // Channel of weight i is (i / inner) % 2. With inner 4, weight 2.0 at index 4 is in channel 1;
  // with inner 1 it is in channel 0.
  for (const int inner : {4, 1}) {
    SCOPED_TRACE(testing::Message() << "inner " << inner);
    const auto q = QuantizeConvolution(weights, bias, 2, inner, input_scale);
    ASSERT_TRUE(q.ok()) << q.status();
    ASSERT_EQ(q->weights.size(), weights.size());
    ASSERT_EQ(q->weight_scales.size(), 2u);
    // With inner 4 these end as 1.27 and 2.0; with inner 1, as 2.0 and 1.27.
    double largest[2] = {0, 0};
    for (size_t i = 0; i < weights.size(); ++i) {
      const size_t c = (i / inner) % 2;
      largest[c] = std::max(largest[c], std::fabs(double{weights[i]}));
      const double scale = q->weight_scales[c];
      EXPECT_LE(std::fabs(q->weights[i] * scale - weights[i]), scale / 2 + 1e-9)
          << "weight " << i;
    }
    for (size_t c = 0; c < 2; ++c) {
      const double steps = largest[c] / q->weight_scales[c];
      // A largest weight stored at 112 steps may still sit half a step below, hence 111.5.
      EXPECT_GE(steps, 111.5 - 1e-4) << c;
      EXPECT_LE(steps, 127 + 1e-4) << c;
      EXPECT_FLOAT_EQ(q->bias_scales[c], input_scale * q->weight_scales[c]);
      // The stored bias is the float bias over its scale, rounded to nearest.
      EXPECT_EQ(q->bias[c],
                std::lround(double{bias[c]} / double{q->bias_scales[c]}))
          << c;
    }
  }
}

// A lone weight is exact at 127 steps; 1 and 0.5 are exact only at 126
// (at 127 the half would be 63.5 steps), where the sum of the rounding
// errors vanishes.
TEST(QuantizeConvolutionTest, ScaleKeepsTheRoundingErrorsFromAddingUp) {
  const struct {
    std::vector<float> weights;
    float scale;
    std::vector<int8_t> stored;
  } cases[] = {
      {{1.0f}, 1 / 127.0f, {127}},
      {{1.0f, 0.5f}, 1 / 126.0f, {126, 63}},
      {{-0.5f, -1.0f}, 1 / 126.0f, {-63, -126}},
  };
  for (const auto& c : cases) {
    const auto q = QuantizeConvolution(
        c.weights, {0.0f}, 1, static_cast<int>(c.weights.size()), 0.1f);
    ASSERT_TRUE(q.ok()) << q.status();
    EXPECT_FLOAT_EQ(q->weight_scales[0], c.scale);
    EXPECT_EQ(q->weights, c.stored);
  }
}

// A channel of zero weights keeps its bias within 2^26 steps (a larger
// scale); one of zero weights and bias gets the scale 1.
TEST(QuantizeConvolutionTest, BiasOfAChannelWithoutWeightsFits) {
  // Bias 1 at input scale 1e-3 over zero weights: a bias scale of about 2^-26 keeps it near 2^26
  // steps.
  const auto q =
      QuantizeConvolution({0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, 2, 2, 1e-3f);
  ASSERT_TRUE(q.ok()) << q.status();
  EXPECT_THAT(q->weights, ElementsAre(0, 0, 0, 0));
  // A few steps of slack, since the exact scale chosen is not pinned down.
  EXPECT_NEAR(q->bias[0], 1 << 26, 4);
  EXPECT_EQ(q->bias[1], 0);
  EXPECT_FLOAT_EQ(q->weight_scales[1], 1.0f);
}

TEST(QuantizeConvolutionTest, RefusesWhatItCannotQuantise) {
  const struct {
    std::vector<float> weights;
    std::vector<float> bias;
    int channels;
    int inner;
    float input_scale;
    const char* message;
  } cases[] = {
      {{1, 2, 3}, {0, 0}, 2, 1, 0.1f, "does not have 2 channels"},
      {{1, 2}, {0}, 2, 1, 0.1f, "does not have 2 channels"},
      {{1, NAN}, {0, 0}, 2, 1, 0.1f, "Weight 1 is not finite"},
      {{1, 2}, {0, INFINITY}, 2, 1, 0.1f, "bias of channel 1"},
      {{1, 2}, {0, 0}, 2, 1, 0.0f, "input scale"},
  };
  for (const auto& c : cases) {
    const auto q = QuantizeConvolution(c.weights, c.bias, c.channels, c.inner,
                                       c.input_scale);
    ASSERT_FALSE(q.ok()) << c.message;
    EXPECT_TRUE(util::IsInvalidArgument(q.status()));
    // Only a substring is matched, so the rest of the wording may change.
    EXPECT_THAT(std::string(q.status().message()), HasSubstr(c.message));
  }
}

TEST(ActivationRangeTableTest, ReadsWhatItWrites) {
  // Comments, blank lines, tabs and CRLF endings are all accepted.
  const auto table = ParseActivationRanges(
      "# header\n"
      "\n"
      "rgb conv/a 0 6   # a comment\n"
      "gray head -17.5 23.25\n"
      "rgb head\t-1e-3 2.5\r\n");
  ASSERT_TRUE(table.ok()) << table.status();
  ASSERT_EQ(table->size(), 2u);
  // Exact equality: the text must parse to the same double as the literal.
  EXPECT_EQ(table->at("rgb").at("head").min, -1e-3);
  EXPECT_EQ(table->at("gray").at("head").max, 23.25);
  // Output is sorted by network and then layer, drops comments, prints -1e-3 as -0.001 and starts
  // with the given header.
  const std::string text = FormatActivationRanges(*table, "# ranges\n");
  EXPECT_EQ(text,
            "# ranges\n"
            "gray head -17.5 23.25\n"
            "rgb conv/a 0 6\n"
            "rgb head -0.001 2.5\n");
  // Formatting the reparsed table gives the same text, so the round trip is stable.
  const auto again = ParseActivationRanges(text);
  ASSERT_TRUE(again.ok()) << again.status();
  EXPECT_EQ(FormatActivationRanges(*again, "# ranges\n"), text);
}

TEST(ActivationRangeTableTest, NamesTheBadLine) {
  for (const char* text : {"rgb a 0\n", "rgb a 0 6 7\n", "rgb a zero 6\n",
                           "rgb a 6 0\n", "rgb a 0 inf\n", "rgb a 0 nan\n"}) {
    const auto table = ParseActivationRanges(std::string("# x\n") + text);
    ASSERT_FALSE(table.ok()) << text;
    EXPECT_THAT(std::string(table.status().message()), HasSubstr("line 2"))
        << text;
  }
  // The same layer under another network is allowed; only the repeat within rgb fails.
  const auto twice =
      ParseActivationRanges("rgb a 0 6\ngray a 0 6\nrgb a 0 5\n");
  ASSERT_FALSE(twice.ok());
  EXPECT_THAT(std::string(twice.status().message()),
              HasSubstr("line 3: rgb a is given twice"));
}

}  // namespace
}  // namespace models
