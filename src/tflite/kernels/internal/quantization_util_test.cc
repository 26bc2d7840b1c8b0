// The fixed-point rescaling and the quantisation checks against values
// worked out by hand.

#include "tflite/kernels/internal/quantization_util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;

// kMin and kMax are the int32 ends, where the fixed-point helpers' doubling, products and shifts
// would overflow if they did not saturate.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(QuantizeMultiplierTest, SplitsIntoFixedPointAndShift) {
  const struct {
    double real;
    int32_t multiplier;
    int shift;
  } cases[] = {
      {0.0, 0, 0},
      {0.5, 1 << 30, 0},
      {1.0, 1 << 30, 1},
      {0.75, 1610612736, 0},            // 0.75 * 2^31
      {0.1, 1717986918, -3},            // 0.8 * 2^31 = 1717986918.4
      {0.3, 1288490189, -1},            // 0.6 * 2^31 = 1288490188.8
      {1.0 - 1e-12, 1 << 30, 1},        // the fraction rounds up to 2^31
      {std::ldexp(1.0, -33), 0, 0},     // too small: rescales to 0
      {std::ldexp(1.0, 40), kMax, 30},  // too large: saturates
  };
  for (const auto& c : cases) {
    // The outputs start at values that no case expects, so a call that leaves them unwritten fails
    // instead of passing by chance.
    int32_t multiplier = -1;
    int shift = -100;
    QuantizeMultiplier(c.real, &multiplier, &shift);
    EXPECT_EQ(multiplier, c.multiplier) << c.real;
    EXPECT_EQ(shift, c.shift) << c.real;
  }
}

// The cases expect a * b / 2^31 rounded to the nearest integer, with halves going toward positive
// infinity. So 0.5 becomes 1, -0.5 becomes 0 and -1.5 becomes -1. kMin * kMin = 2^62, and 2^62 /
// 2^31 = 2^31 does not fit, so it becomes kMax.
TEST(FixedPointTest, DoublingHighMulRoundsToNearestTiesUp) {
  const struct {
    int32_t a, b, expected;
  } cases[] = {
      {1 << 30, 1 << 30, 1 << 29},  // 2^60 / 2^31
      {1, 1 << 30, 1},              // 0.5 -> 1
      {-1, 1 << 30, 0},             // -0.5 -> 0
      {-3, 1 << 30, -1},            // -1.5 -> -1
      {3, 1 << 29, 1},              // 0.75 -> 1
      {-3, 1 << 29, -1},            // -0.75 -> -1
      {kMin, kMin, kMax},           // the one overflow saturates
      {kMin, kMax, -kMax},          // -2^31 * (2^31 - 1) / 2^31
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SaturatingRoundingDoublingHighMul(c.a, c.b), c.expected)
        << c.a << " * " << c.b;
  }
}

// The cases expect x / 2^exponent rounded to the nearest integer, with halves going away from
// zero: 5 / 2 = 2.5 becomes 3, -5 / 2 becomes -3, and 7 / 4 = 1.75 becomes 2. Exponent 31 reaches
// the int32 ends: kMax / 2^31 is just under 1 and gives 1, kMin gives exactly -1, and -1 / 2^31
// gives 0.
TEST(FixedPointTest, RoundingDivideByPOTRoundsTiesAwayFromZero) {
  const struct {
    int32_t x;
    int exponent;
    int32_t expected;
  } cases[] = {
      {5, 1, 3},     {-5, 1, -3},    {4, 1, 2},   {7, 2, 2},   {-7, 2, -2},
      {6, 2, 2},     {-6, 2, -2},    {5, 2, 1},   {-5, 2, -1}, {9, 0, 9},
      {kMax, 31, 1}, {kMin, 31, -1}, {-1, 31, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundingDivideByPOT(c.x, c.exponent), c.expected)
        << c.x << " >> " << c.exponent;
  }
}

// The multiplier and shift act as a rounded product x * multiplier / 2^31 followed by a rounded
// shift. From the second check on, the result of the one-argument QuantizeMultiplier is passed in
// place of the two values.
TEST(FixedPointTest, MultiplyByQuantizedMultiplier) {
  // 100 * 0.1: 100 * 1717986918 / 2^31 = 80.49999998 -> 80; 80 / 8 = 10.
  EXPECT_EQ(MultiplyByQuantizedMultiplier(100, 1717986918, -3), 10);
  // -100 * 1717986918 / 2^31 = -80.49999998, which rounds to -80 with no tie involved, and -80 / 8
  // = -10 is exact. So the negative case mirrors the positive one.
  EXPECT_EQ(MultiplyByQuantizedMultiplier(-100, QuantizeMultiplier(0.1)), -10);
  // 3 * 2.0: left shift by 1, then times 0.5 * 2.
  EXPECT_EQ(MultiplyByQuantizedMultiplier(3, QuantizeMultiplier(2.0)), 6);
  // 7 * 0.25 = 1.75 -> 2, -7 * 0.25 -> -2.
  EXPECT_EQ(MultiplyByQuantizedMultiplier(7, QuantizeMultiplier(0.25)), 2);
  // -7 * 0.25 = -1.75 is not a tie, so -2 follows from rounding to the nearest integer alone.
  EXPECT_EQ(MultiplyByQuantizedMultiplier(-7, QuantizeMultiplier(0.25)), -2);
  // 4.0 is 0.5 * 2^3: a left shift past 32 bits saturates at 2^31 - 1
  // instead of wrapping, and is then halved (rounded up).
  EXPECT_EQ(MultiplyByQuantizedMultiplier(1 << 30, QuantizeMultiplier(4.0)),
            1 << 30);
  // -(2^30) shifted left by 3 saturates at kMin = -2^31 instead of wrapping, and halving that
  // gives exactly -(2^30).
  EXPECT_EQ(MultiplyByQuantizedMultiplier(-(1 << 30), QuantizeMultiplier(4.0)),
            -(1 << 30));
}

// A tensor with its own quantisation arrays, released at the end of the
// test, and a context that records what kernels report.
class QuantizationTest : public ::testing::Test {
 protected:
  // Report is static and receives only the context, so impl_ points at errors_ to tell it which
  // string to append to.
  QuantizationTest() {
    context_.ReportError = &QuantizationTest::Report;
    context_.impl_ = &errors_;
  }
  // Frees the quantization arrays that Tensor allocated, once the test no longer uses any of its
  // tensors.
  ~QuantizationTest() override {
    for (TfLiteTensor& t : tensors_) TfLiteQuantizationFree(&t.quantization);
  }

  // Builds a tensor of the given type. With no scales it stays unquantized. Otherwise it gets
  // affine quantization with exactly the given scales, zero points and dimension. The two lists
  // may differ in length, so tests can build mismatched parameters on purpose.
  TfLiteTensor* Tensor(TfLiteType type, const std::vector<float>& scales,
                       const std::vector<int>& zero_points,
                       int quantized_dimension = 0) {
    // Appending to a deque leaves earlier elements where they are, so every pointer this returns
    // stays valid until the fixture is destroyed.
    tensors_.emplace_back();
    TfLiteTensor* t = &tensors_.back();
    *t = TfLiteTensor{};
    t->type = type;
    // An empty scale list returns a tensor whose quantization is still the zero value from
    // TfLiteTensor{}.
    if (scales.empty()) return t;
    // calloc zeroes the struct, so any field not set below starts at zero.
    auto* affine = static_cast<TfLiteAffineQuantization*>(
        calloc(1, sizeof(TfLiteAffineQuantization)));
    affine->scale = TfLiteFloatArrayCreate(static_cast<int>(scales.size()));
    affine->zero_point =
        TfLiteIntArrayCreate(static_cast<int>(zero_points.size()));
    for (size_t i = 0; i < scales.size(); ++i)
      affine->scale->data[i] = scales[i];
    for (size_t i = 0; i < zero_points.size(); ++i) {
      affine->zero_point->data[i] = zero_points[i];
    }
    affine->quantized_dimension = quantized_dimension;
    t->quantization = {kTfLiteAffineQuantization, affine};
    // Only tensors with exactly one scale and one zero point get per-tensor params; every other
    // tensor keeps params at zero.
    if (scales.size() == 1 && zero_points.size() == 1) {
      t->params = {scales[0], zero_points[0]};
    }
    return t;
  }

  // Formats into a 512-byte buffer, where vsnprintf cuts off longer text. The message is then
  // appended, so reports pile up in errors_ until a test clears it.
  static void Report(TfLiteContext* context, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    *static_cast<std::string*>(context->impl_) += buffer;
  }

  TfLiteContext context_{};
  std::string errors_;
  // Owns every tensor the test builds; see Tensor for why this is a deque.
  std::deque<TfLiteTensor> tensors_;
};

// The cases expect the activation's float bounds to be divided by the scale, rounded, offset by
// the zero point and clamped to the type. For int8 with scale 0.1 and zero point -128, Relu6 gives
// -128 + 60 = -68. With scale 1e-6, 6e6 is clamped to 127.
TEST_F(QuantizationTest, ActivationRangesAreQuantizedAndClampedToTheType) {
  const struct {
    TfLiteType type;
    float scale;
    int zero_point;
    TfLiteFusedActivation activation;
    int32_t min, max;
  } cases[] = {
      {kTfLiteUInt8, 0.05f, 10, kTfLiteActNone, 0, 255},
      {kTfLiteUInt8, 0.05f, 10, kTfLiteActRelu, 10, 255},
      {kTfLiteUInt8, 0.05f, 10, kTfLiteActRelu6, 10, 130},    // 10 + 6 / 0.05
      {kTfLiteUInt8, 0.05f, 10, kTfLiteActReluN1To1, 0, 30},  // -10 -> 0
      {kTfLiteInt8, 0.1f, -128, kTfLiteActRelu6, -128, -68},
      {kTfLiteInt8, 1e-6f, 0, kTfLiteActRelu6, 0, 127},
      // Ties round away from zero: 6 / 4 = 1.5 -> 2, -1 / 2 -> -1.
      {kTfLiteInt8, 4.0f, 0, kTfLiteActRelu6, 0, 2},
      {kTfLiteInt8, 2.0f, 0, kTfLiteActReluN1To1, -1, 1},
  };
  for (const auto& c : cases) {
    const TfLiteTensor* output = Tensor(c.type, {c.scale}, {c.zero_point});
    // Both outputs start outside every expected range, so a bound the call never writes is caught.
    int32_t min = 1000;
    int32_t max = -1000;
    // ASSERT stops at the first failing status and prints what was reported, since later checks
    // would only repeat the failure.
    ASSERT_EQ(CalculateActivationRangeQuantized(&context_, c.activation, output,
                                                &min, &max),
              kTfLiteOk)
        << errors_;
    EXPECT_EQ(min, c.min) << c.scale << " " << c.activation;
    EXPECT_EQ(max, c.max) << c.scale << " " << c.activation;
  }
  int32_t min = 0;
  int32_t max = 0;
  // Sigmoid has no quantized range here, so the call must fail and report why.
  EXPECT_EQ(CalculateActivationRangeQuantized(&context_, kTfLiteActSigmoid,
                                              Tensor(kTfLiteUInt8, {1.0f}, {0}),
                                              &min, &max),
            kTfLiteError);
  EXPECT_THAT(errors_, HasSubstr("not supported"));
}

// A valid case must pass. A failing case must report both its own problem and the op and tensor
// names passed in. The valid zero points sit at the type ends, 255 for uint8 and -128 for int8,
// and the refused ones are one past them.
TEST_F(QuantizationTest, PerTensorQuantizationChecks) {
  const struct {
    TfLiteType type;
    std::vector<float> scales;
    std::vector<int> zero_points;
    const char* error;  // null when valid
  } cases[] = {
      {kTfLiteUInt8, {0.5f}, {255}, nullptr},
      {kTfLiteInt8, {0.5f}, {-128}, nullptr},
      {kTfLiteUInt8, {}, {}, "one quantization scale"},
      {kTfLiteUInt8, {0.5f, 0.5f}, {0, 0}, "one quantization scale"},
      {kTfLiteUInt8, {0.0f}, {0}, "finite and above 0"},
      {kTfLiteUInt8, {-1.0f}, {0}, "finite and above 0"},
      {kTfLiteUInt8,
       {std::numeric_limits<float>::quiet_NaN()},
       {0},
       "finite and above 0"},
      {kTfLiteUInt8, {0.5f}, {256}, "zero point 256"},
      {kTfLiteInt8, {0.5f}, {128}, "zero point 128"},
      {kTfLiteFloat32, {0.5f}, {0}, "not a quantized type"},
  };
  for (const auto& c : cases) {
    // Clearing errors_ for each case means HasSubstr matches only this case's report.
    errors_.clear();
    const TfLiteStatus status = CheckPerTensorQuantization(
        &context_, "OP", "input", Tensor(c.type, c.scales, c.zero_points));
    if (c.error == nullptr) {
      EXPECT_EQ(status, kTfLiteOk) << errors_;
    } else {
      EXPECT_EQ(status, kTfLiteError);
      EXPECT_THAT(errors_, HasSubstr(c.error));
      EXPECT_THAT(errors_, HasSubstr("OP: the input"));
    }
  }
}

TEST_F(QuantizationTest, ConvolutionMultipliersPerTensorAndPerChannel) {
  std::vector<QuantizedMultiplier> m;
  // uint8: 0.5 * 0.25 / 1.0 = 0.125 = 0.5 * 2^-2.
  ASSERT_EQ(PopulateConvolutionQuantizationParams(
                &context_, "CONV_2D", Tensor(kTfLiteUInt8, {0.5f}, {128}),
                Tensor(kTfLiteUInt8, {0.25f}, {100}),
                Tensor(kTfLiteInt32, {0.125f}, {0}),
                Tensor(kTfLiteUInt8, {1.0f}, {5}), 0, 3, &m),
            kTfLiteOk)
      << errors_;
  ASSERT_EQ(m.size(), 3u);
  for (const QuantizedMultiplier& q : m) {
    EXPECT_EQ(q.multiplier, 1 << 30);
    EXPECT_EQ(q.shift, -2);
  }
  // int8 per channel along dimension 3: 0.5 * {0.5, 0.25} / 0.25.
  ASSERT_EQ(
      PopulateConvolutionQuantizationParams(
          &context_, "DEPTHWISE_CONV_2D", Tensor(kTfLiteInt8, {0.5f}, {-1}),
          Tensor(kTfLiteInt8, {0.5f, 0.25f}, {0, 0}, 3),
          Tensor(kTfLiteInt32, {0.25f, 0.125f}, {0, 0}),
          Tensor(kTfLiteInt8, {0.25f}, {3}), 3, 2, &m),
      kTfLiteOk)
      << errors_;
  // m held 3 entries from the first call and now holds 2, so the call replaces the vector's
  // contents rather than appending.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].multiplier, 1 << 30);
  EXPECT_EQ(m[0].shift, 1);
  EXPECT_EQ(m[1].multiplier, 1 << 30);
  EXPECT_EQ(m[1].shift, 0);
  // No bias, and a bias scale off by float rounding only.
  EXPECT_EQ(PopulateConvolutionQuantizationParams(
                &context_, "CONV_2D", Tensor(kTfLiteInt8, {0.1f}, {0}),
                Tensor(kTfLiteInt8, {0.3f}, {0}),
                Tensor(kTfLiteInt32, {0.1f * 0.3f}, {0}),
                Tensor(kTfLiteInt8, {0.7f}, {0}), 0, 1, &m),
            kTfLiteOk)
      << errors_;
  // A null bias is accepted.
  EXPECT_EQ(PopulateConvolutionQuantizationParams(
                &context_, "CONV_2D", Tensor(kTfLiteInt8, {0.1f}, {0}),
                Tensor(kTfLiteInt8, {0.3f}, {0}), nullptr,
                Tensor(kTfLiteInt8, {0.7f}, {0}), 0, 1, &m),
            kTfLiteOk)
      << errors_;
}

// Every case uses quantized dimension 0 and 2 output channels. So a filter with 3 scales, or with
// 2 scales along dimension 3, is refused, and bias scale 2 on channel 1 fails against 1 * 1 = 1.
// Each report must name the op.
TEST_F(QuantizationTest, ConvolutionParametersThatCannotWorkAreRefused) {
  struct Case {
    const char* error;
    TfLiteTensor* input;
    TfLiteTensor* filter;
    TfLiteTensor* bias;
    TfLiteTensor* output;
  };
  const auto u8 = [&](float scale, int zp) {
    return Tensor(kTfLiteUInt8, {scale}, {zp});
  };
  const auto i8 = [&](float scale, int zp) {
    return Tensor(kTfLiteInt8, {scale}, {zp});
  };
  // The bias tensors get one zero point of 0 per scale, so only their scales vary from case to
  // case.
  const auto bias = [&](std::vector<float> scales) {
    return Tensor(kTfLiteInt32, scales, std::vector<int>(scales.size(), 0));
  };
  // All tensors are built before the loop and live in tensors_ until teardown, so the raw pointers
  // in each Case stay valid.
  const Case cases[] = {
      {"same type", u8(1, 0), i8(1, 0), nullptr, u8(1, 0)},
      {"same type", i8(1, 0), i8(1, 0), nullptr, u8(1, 0)},
      {"not supported", Tensor(kTfLiteInt16, {1}, {0}),
       Tensor(kTfLiteInt16, {1}, {0}), nullptr, Tensor(kTfLiteInt16, {1}, {0})},
      {"the filter is not quantized", i8(1, 0), Tensor(kTfLiteInt8, {}, {}),
       nullptr, i8(1, 0)},
      {"zero points of 0", i8(1, 0), i8(1, 3), nullptr, i8(1, 0)},
      {"expected 1, or 2 along dimension 0", i8(1, 0),
       Tensor(kTfLiteInt8, {1, 1, 1}, {0, 0, 0}), nullptr, i8(1, 0)},
      {"expected 1, or 2 along dimension 0", i8(1, 0),
       Tensor(kTfLiteInt8, {1, 1}, {0, 0}, 3), nullptr, i8(1, 0)},
      {"filter quantization scale 1", i8(1, 0),
       Tensor(kTfLiteInt8, {1, 0}, {0, 0}), nullptr, i8(1, 0)},
      {"the filter has zero point 300", u8(1, 0), u8(1, 300), nullptr,
       u8(1, 0)},
      {"the output has quantization scale 0", u8(1, 0), u8(1, 0), nullptr,
       u8(0, 0)},
      {"int32 bias", u8(1, 0), u8(1, 0), Tensor(kTfLiteFloat32, {}, {}),
       u8(1, 0)},
      {"one per output channel", u8(1, 0), u8(1, 0), bias({1, 1, 1}), u8(1, 0)},
      {"bias must have zero points of 0", u8(1, 0), u8(1, 0),
       Tensor(kTfLiteInt32, {1}, {4}), u8(1, 0)},
      {"bias scale 0.5 of channel 0", u8(1, 0), u8(1, 0), bias({0.5f}),
       u8(1, 0)},
      {"bias scale 2 of channel 1", i8(1, 0),
       Tensor(kTfLiteInt8, {1, 1}, {0, 0}), bias({1, 2}), i8(1, 0)},
      {"cannot be represented", u8(1e10f, 0), u8(1e10f, 0), nullptr,
       u8(1e-10f, 0)},
  };
  for (const Case& c : cases) {
    errors_.clear();
    // A fresh vector for each case keeps earlier results from mixing in.
    std::vector<QuantizedMultiplier> m;
    EXPECT_EQ(PopulateConvolutionQuantizationParams(&context_, "CONV_2D",
                                                    c.input, c.filter, c.bias,
                                                    c.output, 0, 2, &m),
              kTfLiteError)
        << c.error;
    EXPECT_THAT(errors_, HasSubstr(c.error));
    EXPECT_THAT(errors_, HasSubstr("CONV_2D"));
  }
}

// For each quantized input, the table holds the function of the dequantized value (q - zero point)
// * scale, requantized with the output scale and zero point, rounded and clamped. For uint8, index
// 144 is (144 - 128) / 16 = 1.0, and sigmoid(1) * 256 = 187.15 gives 187.
TEST_F(QuantizationTest, LookupTableAppliesTheFunctionToEveryValue) {
  // Input steps of 1/16 around 128, output in 1/256 from 0: the logistic.
  const TfLiteTensor* input = Tensor(kTfLiteUInt8, {1.0f / 16}, {128});
  const TfLiteTensor* output = Tensor(kTfLiteUInt8, {1.0f / 256}, {0});
  int32_t table[256];
  PopulateLookupTable(
      input, output, [](double x) { return 1.0 / (1.0 + std::exp(-x)); },
      table);
  EXPECT_EQ(table[128], 128);  // 0.5 * 256
  EXPECT_EQ(table[144], 187);  // sigmoid(1) * 256 = 187.15
  EXPECT_EQ(table[112], 69);   // sigmoid(-1) * 256 = 68.85
  EXPECT_EQ(table[0], 0);      // sigmoid(-8) * 256 = 0.086
  EXPECT_EQ(table[255], 255);  // 255.91 rounds to 256, clamped
  // int8 tables are indexed from -128.
  const TfLiteTensor* input8 = Tensor(kTfLiteInt8, {0.5f}, {0});
  const TfLiteTensor* output8 = Tensor(kTfLiteInt8, {0.25f}, {-10});
  PopulateLookupTable(
      input8, output8, [](double x) { return -x; }, table);
  EXPECT_EQ(table[0], 127);    // -(-64) / 0.25 - 10 = 246, clamped
  EXPECT_EQ(table[128], -10);  // q = 0
  EXPECT_EQ(table[129], -12);  // -0.5 / 0.25 - 10
  // q = 127: -63.5 / 0.25 - 10 = -264, clamped to -128.
  EXPECT_EQ(table[255], -128);
}

// Every int8 value becomes the uint8 value 128 above it and back, in
// whole words and in the bytes after them, apart and in place.
TEST(FlipTopBitsTest, MovesValuesBetweenInt8AndUint8) {
  // Size 0 checks empty input, while 5, 8 and 19 split differently into whole words and trailing
  // bytes.
  for (const size_t size : {0, 5, 8, 19}) {
    SCOPED_TRACE(size);
    std::vector<int8_t> values(size);
    std::vector<uint8_t> expected(size);
    for (size_t i = 0; i < size; ++i) {
      // 37 is odd, so the byte values i * 37 % 256 are distinct across the sizes used. Subtracting
      // 128 moves them into the int8 range.
      values[i] = static_cast<int8_t>(static_cast<int>(i * 37 % 256) - 128);
      // The sum is formed in int, so -128 maps to 0 and 127 maps to 255 before the cast.
      expected[i] = static_cast<uint8_t>(values[i] + 128);
    }
    std::vector<uint8_t> flipped(size);
    FlipTopBits(values.data(), flipped.data(), size);
    EXPECT_EQ(flipped, expected);
    // Passing the same buffer as source and destination checks the in-place path, and flipping a
    // second time must restore the original int8 bytes.
    FlipTopBits(flipped.data(), flipped.data(), size);
    EXPECT_EQ(std::vector<int8_t>(flipped.begin(), flipped.end()), values);
  }
}

}  // namespace
}  // namespace tflite
