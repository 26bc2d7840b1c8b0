// The vector int8 convolutions against the reference kernels, bit for bit,
// on every instruction set this processor runs; and a few small cases
// worked out by hand and by an integer reference of the test's own.

#include "tflite/kernels/internal/int8_conv.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/reference_conv.h"
#include "tflite/kernels/internal/reference_depthwise_conv.h"

namespace tflite {
namespace optimized {
namespace {

// The instruction sets the kernels can run here, each forced in turn.
std::vector<Int8Isa> IsasHere() {
  std::vector<Int8Isa> isas;
  for (const Int8Isa isa : {Int8Isa::kAvx2, Int8Isa::kAvx512Vnni}) {
    if (Int8IsaRunsHere(isa)) isas.push_back(isa);
  }
  return isas;
}

const char* IsaName(Int8Isa isa) {
  return isa == Int8Isa::kAvx512Vnni ? "avx512-vnni" : "avx2";
}

// How the channels' rescaling factors are spread.
enum class Factors { kTypical, kLarge, kTiny, kPowersOfTwo, kMixed };

double FactorOf(Factors factors, int channel, std::mt19937* rng) {
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(*rng);
  };
  switch (factors) {
    case Factors::kTypical:
      return uniform(0.0005, 0.02);
    case Factors::kLarge:  // left shifts of 1 to 6
      return uniform(1.0, 50.0);
    case Factors::kTiny:  // right shifts up to the largest, 31
      return std::ldexp(uniform(0.5, 1.0), -20 - channel % 20);
    case Factors::kPowersOfTwo:  // sums on half steps are frequent
      return std::ldexp(1.0, -1 - channel % 9);
    case Factors::kMixed:
      return FactorOf(static_cast<Factors>(channel % 4), channel, rng);
  }
  return 1.0;
}

// The window, quantisation and clamp of one node.
struct Node {
  // DEPTHWISE_CONV_2D (out_channels equal to in_channels), or CONV_2D.
  bool depthwise;
  int batches, height, width, in_channels, out_channels;
  int filter_height, filter_width, stride, dilation;
  // Padding before and after the input (a PAD folded in, or SAME).
  int top, left, bottom, right;
  Factors factors;
  int input_zero_point, output_zero_point;
  int act_min, act_max;
  bool with_bias;
};

int OutSize(int in, int before, int after, int filter, int stride,
            int dilation) {
  return (in + before + after - (filter - 1) * dilation - 1) / stride + 1;
}

// A node's tensors and parameters with pseudo-random values.
struct Operands {
  ConvParams params;
  std::vector<QuantizedMultiplier> multipliers;
  RuntimeShape input_shape, filter_shape, output_shape;
  std::vector<int8_t> input, filter;
  std::vector<int32_t> bias;

  const int32_t* bias_data() const {
    return bias.empty() ? nullptr : bias.data();
  }
};

Operands MakeOperands(const Node& n, unsigned seed) {
  const bool depthwise = n.depthwise;
  std::mt19937 rng(seed);
  Operands o;
  const int out_height =
      OutSize(n.height, n.top, n.bottom, n.filter_height, n.stride, n.dilation);
  const int out_width =
      OutSize(n.width, n.left, n.right, n.filter_width, n.stride, n.dilation);
  const int channels = depthwise ? n.in_channels : n.out_channels;
  o.input_shape = RuntimeShape({n.batches, n.height, n.width, n.in_channels});
  o.filter_shape =
      depthwise ? RuntimeShape({1, n.filter_height, n.filter_width, channels})
                : RuntimeShape({channels, n.filter_height, n.filter_width,
                                n.in_channels});
  o.output_shape = RuntimeShape({n.batches, out_height, out_width, channels});
  std::uniform_int_distribution<int> byte(-128, 127);
  o.input.resize(o.input_shape.FlatSize());
  for (int8_t& v : o.input) v = static_cast<int8_t>(byte(rng));
  o.filter.resize(o.filter_shape.FlatSize());
  for (int8_t& v : o.filter) v = static_cast<int8_t>(byte(rng));
  if (n.with_bias) {
    std::uniform_int_distribution<int32_t> bias(-60000, 60000);
    for (int c = 0; c < channels; ++c) o.bias.push_back(bias(rng));
  }
  for (int c = 0; c < channels; ++c) {
    o.multipliers.push_back(QuantizeMultiplier(FactorOf(n.factors, c, &rng)));
  }
  ConvParams& p = o.params;
  p.stride_height = p.stride_width = n.stride;
  p.dilation_height = p.dilation_width = n.dilation;
  p.padding_height = n.top;
  p.padding_width = n.left;
  p.input_offset = -n.input_zero_point;
  p.output_offset = n.output_zero_point;
  p.quantized_activation_min = n.act_min;
  p.quantized_activation_max = n.act_max;
  p.output_multipliers = o.multipliers.data();
  return o;
}

std::string Describe(const Node& n, Int8Isa isa) {
  return std::string(IsaName(isa)) + (n.depthwise ? " depthwise " : " ") +
         std::to_string(n.height) + "x" +
         std::to_string(n.width) + "x" + std::to_string(n.in_channels) +
         " -> " + std::to_string(n.out_channels) + ", " +
         std::to_string(n.filter_height) + "x" +
         std::to_string(n.filter_width) + " stride " + std::to_string(n.stride);
}

// Every case: odd sizes and channel counts that leave vector tails, 1x1
// and larger windows, strides 1 and 2, dilation, SAME padding and a PAD of
// two rows and columns after the input, batches, clamps, and rescaling
// factors above 1, below 2^-20 and exactly on powers of two; and a dilation
// of 2^24 with SAME padding, whose windows reach some 10^8 columns beyond a
// 3-pixel-wide input (a model may say so), where every tap but one a window
// reads padding. Columns as in Node.
constexpr Node kNodes[] = {
    {false, 1, 7, 9, 16, 64, 1, 1, 1, 1, 0, 0, 0, 0, Factors::kTypical, -3, 5, -128, 127, true},
    {false, 1, 5, 11, 13, 37, 1, 1, 1, 1, 0, 0, 0, 0, Factors::kMixed, 100, -20, -20, 127, true},
    {false, 2, 6, 5, 8, 1, 1, 1, 1, 1, 0, 0, 0, 0, Factors::kPowersOfTwo, 0, 0, -128, 127, true},
    {false, 1, 17, 23, 3, 32, 3, 3, 2, 1, 0, 0, 2, 2, Factors::kTypical, -128, -128, -128, 30, true},
    {false, 1, 9, 12, 24, 20, 3, 3, 1, 1, 1, 1, 1, 1, Factors::kLarge, 127, 3, -7, 11, true},
    {false, 1, 15, 10, 19, 48, 3, 3, 2, 1, 0, 0, 1, 1, Factors::kTiny, -9, 0, -128, 127, false},
    {false, 1, 12, 14, 6, 70, 3, 5, 1, 2, 2, 4, 2, 4, Factors::kMixed, 17, -100, -128, 127, true},
    {false, 2, 9, 9, 10, 16, 1, 1, 2, 1, 0, 0, 0, 0, Factors::kPowersOfTwo, -60, 60, 60, 127, true},
    {false, 1, 5, 7, 1024, 80, 1, 1, 1, 1, 0, 0, 0, 0, Factors::kTypical, -1, 2, -128, 127, true},
    {false, 1, 4, 3, 256, 130, 3, 3, 2, 1, 0, 0, 2, 2, Factors::kTiny, 40, -40, -128, 127, true},
    {true, 1, 9, 11, 32, 32, 3, 3, 1, 1, 1, 1, 1, 1, Factors::kTypical, -5, 7, -128, 127, true},
    {true, 1, 14, 13, 24, 24, 3, 3, 2, 1, 0, 0, 2, 2, Factors::kMixed, 120, -128, -128, 0, true},
    {true, 1, 10, 9, 19, 19, 3, 3, 2, 1, 0, 0, 1, 1, Factors::kPowersOfTwo, 0, 0, -128, 127, true},
    {true, 2, 6, 8, 5, 5, 3, 3, 1, 1, 1, 1, 1, 1, Factors::kLarge, -128, 10, 10, 40, false},
    {true, 1, 11, 12, 40, 40, 5, 5, 1, 2, 4, 4, 4, 4, Factors::kTiny, 33, -3, -128, 127, true},
    {true, 1, 7, 6, 67, 67, 3, 3, 1, 1, 1, 1, 1, 1, Factors::kMixed, -77, 77, -128, 127, true},
    {true, 1, 3, 3, 200, 200, 3, 3, 2, 1, 0, 0, 2, 2, Factors::kTypical, 1, -1, -50, 50, true},
    {false, 1, 2, 3, 64, 5, 8, 8, 1, 1 << 24, 7 << 23, 7 << 23, 7 << 23, 7 << 23,
     Factors::kTypical, -3, 5, -128, 127, true},
    {true, 1, 2, 3, 64, 64, 8, 8, 1, 1 << 24, 7 << 23, 7 << 23, 7 << 23, 7 << 23,
     Factors::kTypical, -3, 5, -128, 127, true},
};

// Packs the filter of `o` for `isa`.
bool Pack(const Operands& o, bool depthwise, Int8Isa isa,
          PackedInt8Conv* packed) {
  return depthwise ? PackInt8DepthwiseConv(o.params, o.filter_shape,
                                           o.filter.data(), o.bias_data(), isa,
                                           packed)
                   : PackInt8Conv(o.params, o.filter_shape, o.filter.data(),
                                  o.bias_data(), isa, packed);
}

// The output of the vector kernels.
void RunKernels(const PackedInt8Conv& packed, const Operands& o,
                bool depthwise, std::vector<int8_t>* output) {
  if (depthwise) {
    Int8DepthwiseConv(packed, o.params, o.input_shape, o.input.data(),
                      o.output_shape, output->data());
  } else {
    Int8Conv(packed, o.params, o.input_shape, o.input.data(), o.output_shape,
             output->data());
  }
}

// The output of the reference kernels.
std::vector<int8_t> Reference(const Operands& o, bool depthwise) {
  std::vector<int8_t> output(o.output_shape.FlatSize());
  if (depthwise) {
    reference::DepthwiseConv(o.params, o.input_shape, o.input.data(),
                             o.filter_shape, o.filter.data(), o.bias_data(),
                             o.output_shape, output.data());
  } else {
    reference::Conv(o.params, o.input_shape, o.input.data(), o.filter_shape,
                    o.filter.data(), o.bias_data(), o.output_shape,
                    output.data());
  }
  return output;
}

TEST(Int8ConvTest, MatchesTheReferenceKernelsBitForBit) {
  const std::vector<Int8Isa> isas = IsasHere();
  if (isas.empty()) GTEST_SKIP() << "no AVX2 here";
  unsigned seed = 1;
  for (const Node& n : kNodes) {
    const Operands o = MakeOperands(n, seed++);
    const std::vector<int8_t> expected = Reference(o, n.depthwise);
    for (const Int8Isa isa : isas) {
      SCOPED_TRACE(Describe(n, isa));
      PackedInt8Conv packed;
      ASSERT_TRUE(Pack(o, n.depthwise, isa, &packed));
      std::vector<int8_t> actual(expected.size(), 0x55);
      // Twice: the second run starts from the buffers the first left.
      for (int run = 0; run < 2; ++run) {
        RunKernels(packed, o, n.depthwise, &actual);
        ASSERT_EQ(actual, expected);
      }
    }
  }
}

// Sums whose left-shifted magnitude may reach 2^29, and depthwise
// multipliers above 1, stay with the other kernels.
TEST(Int8ConvTest, RefusesWhatItDoesNotCover) {
  const std::vector<Int8Isa> isas = IsasHere();
  if (isas.empty()) GTEST_SKIP() << "no AVX2 here";
  const struct {
    const char* name;
    double factor;
    int32_t bias;
    bool packs;
  } cases[] = {
      // 255 * 127 * 1024 = 33,162,240 < 2^29 = 536,870,912
      {"no left shift", 0.01, 0, true},
      {"times 16 fits", 15.9, 0, true},           // 2^4: 530,595,840
      {"times 32 does not", 31.9, 0, false},      // 2^5
      {"nor with a bias", 15.9, 400'000, false},  // 2^4 * 33,562,240
  };
  const std::vector<int8_t> filter(1024, 127);
  const RuntimeShape shape({1, 1, 1, 1024});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QuantizedMultiplier> multipliers = {
        QuantizeMultiplier(c.factor)};
    ConvParams params;
    params.output_multipliers = multipliers.data();
    params.quantized_activation_min = -128;
    params.quantized_activation_max = 127;
    for (const Int8Isa isa : isas) {
      PackedInt8Conv packed;
      EXPECT_EQ(
          PackInt8Conv(params, shape, filter.data(), &c.bias, isa, &packed),
          c.packs);
      EXPECT_EQ(packed.isa, c.packs ? isa : Int8Isa::kNone);
    }
  }
  ConvParams params;
  const std::vector<QuantizedMultiplier> multipliers(2,
                                                     QuantizeMultiplier(0.01));
  params.output_multipliers = multipliers.data();
  params.depth_multiplier = 2;
  const std::vector<int8_t> depthwise(18, 1);
  PackedInt8Conv packed;
  EXPECT_FALSE(PackInt8DepthwiseConv(params, RuntimeShape({1, 3, 3, 2}),
                                     depthwise.data(), nullptr, isas[0],
                                     &packed));
  EXPECT_FALSE(PackInt8Conv(params, RuntimeShape({2, 3, 3, 1}),
                            depthwise.data(), nullptr, Int8Isa::kNone,
                            &packed));
}

// The test's own rescaling: the sum times the multiplier's fixed-point
// value rounded to the nearest integer, ties up, then divided by the power
// of two of the right shift rounding ties away from zero, in exact long
// double arithmetic (64-bit mantissa).
int32_t IndependentRescale(int64_t sum, const QuantizedMultiplier& m,
                           int32_t zero_point, int32_t lo, int32_t hi) {
  const long double shifted =
      std::ldexp(static_cast<long double>(sum), std::max(m.shift, 0));
  const long double high =
      std::floor(shifted * m.multiplier / 2147483648.0L + 0.5L);
  const long double divisor = std::ldexp(1.0L, std::max(-m.shift, 0));
  const long double magnitude = std::floor(std::fabs(high) / divisor + 0.5L);
  const int64_t value =
      static_cast<int64_t>(high < 0 ? -magnitude : magnitude) + zero_point;
  return static_cast<int32_t>(
      std::min<int64_t>(std::max<int64_t>(value, lo), hi));
}

// A direct convolution of the test's own: (input - zero point) * weight
// over the taps inside the input, plus the bias, rescaled as above.
std::vector<int8_t> IndependentConv(const Operands& o, bool depthwise) {
  const ConvParams& p = o.params;
  const int height = o.input_shape.Dims(1), width = o.input_shape.Dims(2);
  const int depth = o.input_shape.Dims(3);
  const int fh = o.filter_shape.Dims(1), fw = o.filter_shape.Dims(2);
  std::vector<int8_t> out;
  for (int b = 0; b < o.output_shape.Dims(0); ++b) {
    for (int oy = 0; oy < o.output_shape.Dims(1); ++oy) {
      for (int ox = 0; ox < o.output_shape.Dims(2); ++ox) {
        for (int oc = 0; oc < o.output_shape.Dims(3); ++oc) {
          int64_t sum = o.bias.empty() ? 0 : o.bias[oc];
          for (int ky = 0; ky < fh; ++ky) {
            for (int kx = 0; kx < fw; ++kx) {
              const int y = oy * p.stride_height - p.padding_height +
                            ky * p.dilation_height;
              const int x =
                  ox * p.stride_width - p.padding_width + kx * p.dilation_width;
              if (y < 0 || y >= height || x < 0 || x >= width) continue;
              const int8_t* pixel =
                  &o.input[((int64_t{b} * height + y) * width + x) * depth];
              for (int ic = 0; ic < depth; ++ic) {
                if (depthwise && ic != oc) continue;
                const int weight =
                    depthwise
                        ? o.filter[(ky * fw + kx) * depth + oc]
                        : o.filter[((oc * fh + ky) * fw + kx) * depth + ic];
                sum += (pixel[ic] + p.input_offset) * weight;
              }
            }
          }
          out.push_back(static_cast<int8_t>(IndependentRescale(
              sum, o.multipliers[oc], p.output_offset,
              p.quantized_activation_min, p.quantized_activation_max)));
        }
      }
    }
  }
  return out;
}

// A node with the given values, one multiplier per channel.
Operands HandNode(std::vector<int> input_shape, std::vector<int8_t> input,
                  std::vector<int> filter_shape, std::vector<int8_t> filter,
                  std::vector<int32_t> bias, std::vector<double> factors,
                  int padding, int input_zero_point, int output_zero_point,
                  int act_min) {
  Operands o;
  o.input_shape =
      RuntimeShape(static_cast<int>(input_shape.size()), input_shape.data());
  o.filter_shape =
      RuntimeShape(static_cast<int>(filter_shape.size()), filter_shape.data());
  const int channels = static_cast<int>(factors.size());
  const int out_height = input_shape[1] + 2 * padding - filter_shape[1] + 1;
  const int out_width = input_shape[2] + 2 * padding - filter_shape[2] + 1;
  o.output_shape =
      RuntimeShape({input_shape[0], out_height, out_width, channels});
  o.input = std::move(input);
  o.filter = std::move(filter);
  o.bias = std::move(bias);
  for (const double f : factors) o.multipliers.push_back(QuantizeMultiplier(f));
  o.params.padding_height = o.params.padding_width = padding;
  o.params.input_offset = -input_zero_point;
  o.params.output_offset = output_zero_point;
  o.params.quantized_activation_min = act_min;
  o.params.quantized_activation_max = 127;
  o.params.output_multipliers = o.multipliers.data();
  return o;
}

TEST(Int8ConvTest, MatchesHandWorkedCases) {
  const std::vector<Int8Isa> isas = IsasHere();
  const struct {
    const char* name;
    Operands node;
    bool depthwise;
    std::vector<int8_t> expected;
  } cases[] = {
      // Input zero point 2: centred pixels (8, -5, 5) and (-130, 125, -2);
      // filters (1, 2, 3) and (-4, 0, 5), biases 10 and -20: sums 23, -27,
      // 124 and 490. Factor 0.25: 23 -> 5.75 -> 6, 124 -> 31. Factor
      // 0.375: -27 -> -10.125 -> -10, 490 -> 183.75 -> 184. Plus the
      // output zero point -5, clamped to [-5, 127].
      {"1x1, two channels",
       HandNode({1, 1, 2, 3}, {10, -3, 7, -128, 127, 0}, {2, 1, 1, 3},
                {1, 2, 3, -4, 0, 5}, {10, -20}, {0.25, 0.375}, 0, 2, -5, -5),
       false,
       {1, -5, 26, 127}},
      // Factor 0.375 held as 0.75 * 2^-1 rounds twice: 6 * 0.75 = 4.5 ->
      // 5, then 5 / 2 = 2.5 -> 3 (6 * 0.375 = 2.25 once rounded is 2);
      // -10 -> -7.5 -> -7 -> -3.5 -> -4; 2 -> 1.5 -> 2 -> 1; -6 -> -4.5 ->
      // -4 -> -2.
      {"twice rounded",
       HandNode({1, 1, 4, 1}, {6, -10, 2, -6}, {1, 1, 1, 1}, {1}, {}, {0.375},
                0, 0, 0, -128),
       false,
       {3, -4, 1, -2}},
      // Channel 0: input 1 2 / 3 4 less zero point 1, an all-ones 3x3
      // filter, bias 1: every window holds all four pixels, 0+1+2+3+1 = 7.
      // Channel 1: -1 5 / 0 2 less 1 is -2 4 / -1 1; taps 1 at the top
      // left, 2 at the centre, -3 at the bottom right: -4-3 = -7, 8, -2,
      // -2+2 = 0. Factor 1 (a left shift of 1), output zero point 0.
      {"3x3 depthwise, SAME",
       HandNode({1, 2, 2, 2}, {1, -1, 2, 5, 3, 0, 4, 2}, {1, 3, 3, 2},
                {1, 1, 1, 0, 1, 0, 1, 0, 1, 2, 1, 0, 1, 0, 1, 0, 1, -3}, {1, 0},
                {1.0, 1.0}, 1, 1, 0, -128),
       true,
       {7, -7, 7, 8, 7, -2, 7, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndependentConv(c.node, c.depthwise), c.expected);
    for (const Int8Isa isa : isas) {
      SCOPED_TRACE(IsaName(isa));
      PackedInt8Conv packed;
      ASSERT_TRUE(Pack(c.node, c.depthwise, isa, &packed));
      std::vector<int8_t> actual(c.expected.size());
      RunKernels(packed, c.node, c.depthwise, &actual);
      EXPECT_EQ(actual, c.expected);
    }
  }
}

}  // namespace
}  // namespace optimized
}  // namespace tflite
