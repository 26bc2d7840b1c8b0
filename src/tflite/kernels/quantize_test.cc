// QUANTIZE and DEQUANTIZE: rounding, saturation, requantising, per-channel
// scales and half-precision values, against independently worked values.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"
#include "tflite/testing/quantization_reference.h"

namespace tflite {
namespace quantize_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::OpResult;
using testing::OpTensor;
using testing::Quantized;
using testing::ReferenceQuantize;
using testing::ReferenceQuantizeMultiplier;
using testing::ReferenceRescale;
using testing::RunOp;
using testing::Typed;

// Worked with scale 0.5 and zero point 10: 0.25 is 0.5 steps and rounds away to 1, giving 11. Then
// -0.25 gives 9, 0.75 (1.5 steps) gives 12, 1.0 gives 12, and -5 (-10 steps) gives 0. The values
// 1000 and infinity clamp to 255, -1000 clamps to 0, and NaN becomes the zero point 10.
TEST(QuantizeTest, RoundsHalfAwayFromZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  const OpResult result = RunOp(
      BuiltinOperator::QUANTIZE,
      {Typed(TensorType::FLOAT32, {9},
             {0.25, -0.25, 0.75, 1.0, -5.0, 1000, -1000, inf, std::nan("")})},
      Quantized(TensorType::UINT8, {}, {}, 0.5f, 10));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.values, ElementsAre(11, 9, 12, 12, 0, 255, 0, 255, 10));
}

TEST(QuantizeTest, FloatMatchesReference) {
  struct Case {
    TensorType type;
    float scale;
    int zero_point;
  };
  // The last case puts the zero point at the top of int8, so every positive input that rounds to
  // at least one step clamps to 127.
  const Case cases[] = {{TensorType::UINT8, 0.05f, 128},
                        {TensorType::INT8, 0.0173f, -7},
                        {TensorType::INT8, 2.5f, 127}};
  for (const Case& c : cases) {
    // The index of the case, from pointer difference, labels failures.
    SCOPED_TRACE(std::to_string(&c - cases));
    std::vector<double> in;
    // 301 evenly spaced inputs from -5.565 to 5.565 in steps of 0.0371, covering ties and both
    // signs.
    for (int i = -150; i <= 150; ++i) in.push_back(i * 0.0371);
    const OpResult result =
        RunOp(BuiltinOperator::QUANTIZE,
              {Typed(TensorType::FLOAT32, {301}, in)},
              Quantized(c.type, {}, {}, c.scale, c.zero_point));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    const int low = c.type == TensorType::UINT8 ? 0 : -128;
    std::vector<double> expected;
    for (const double x : in) {
      // Each input is narrowed to float first, because the kernel receives float32 values.
      expected.push_back(ReferenceQuantize(static_cast<float>(x), c.scale,
                                           c.zero_point, low, low + 255));
    }
    EXPECT_THAT(result.values, ElementsAreArray(expected));
  }
}

TEST(QuantizeTest, RequantizesToTheBit) {
  struct Case {
    TensorType in_type;
    float in_scale;
    int in_zero_point;
    TensorType out_type;
    float out_scale;
    int out_zero_point;
  };
  const Case cases[] = {
      {TensorType::UINT8, 0.5f, 128, TensorType::INT8, 0.5f, 0},
      {TensorType::INT8, 0.5f, 0, TensorType::UINT8, 0.5f, 128},
      {TensorType::INT8, 0.1f, -3, TensorType::INT8, 0.3f, 10},
      {TensorType::UINT8, 0.02f, 7, TensorType::UINT8, 0.011f, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    const int in_low = c.in_type == TensorType::UINT8 ? 0 : -128;
    const int out_low = c.out_type == TensorType::UINT8 ? 0 : -128;
    std::vector<double> in;
    // All 256 stored values of the input type, so every byte the kernel can see is checked.
    for (int q = in_low; q < in_low + 256; ++q) in.push_back(q);
    const OpResult result = RunOp(
        BuiltinOperator::QUANTIZE,
        {Quantized(c.in_type, {256}, in, c.in_scale, c.in_zero_point)},
        Quantized(c.out_type, {}, {}, c.out_scale, c.out_zero_point));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    // Expected values use the same real multiplier, quantised by the reference. They are computed
    // in 64-bit integers and then clamped to the output type.
    const auto multiplier = ReferenceQuantizeMultiplier(
        static_cast<double>(c.in_scale) / c.out_scale);
    std::vector<double> expected;
    for (const double q : in) {
      const int64_t value =
          c.out_zero_point +
          ReferenceRescale(static_cast<int64_t>(q) - c.in_zero_point,
                           multiplier);
      expected.push_back(
          std::clamp<int64_t>(value, out_low, out_low + 255));
    }
    EXPECT_THAT(result.values, ElementsAreArray(expected));
  }
}

// Expected values are scale * (q - zero_point) in double, narrowed to float. For the uint8 case, 0
// gives -64 and 255 gives 63.5.
TEST(DequantizeTest, PerTensorValues) {
  struct Case {
    TensorType type;
    float scale;
    int zero_point;
    std::vector<double> in;
  };
  const Case cases[] = {
      {TensorType::UINT8, 0.5f, 128, {0, 127, 128, 255}},
      {TensorType::INT8, 0.0173f, -5, {-128, -5, 0, 127}},
      {TensorType::INT16, 0.001f, 0, {-32768, -1, 0, 32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumNameTensorType(c.type));
    const OpResult result = RunOp(
        BuiltinOperator::DEQUANTIZE,
        {Quantized(c.type, {4}, c.in, c.scale, c.zero_point)}, OpTensor());
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    std::vector<double> expected;
    for (const double q : c.in) {
      expected.push_back(
          static_cast<float>(double{c.scale} * (q - c.zero_point)));
    }
    EXPECT_THAT(result.values, ElementsAreArray(expected));
  }
}

TEST(DequantizeTest, PerChannelWeights) {
  // A [2, 3] int8 tensor with one scale and zero point per column, then per
  // row.
  OpTensor columns = Quantized(TensorType::INT8, {2, 3},
                               {4, 4, 4, -8, -8, -8}, 0, 0, true);
  columns.scales = {0.5f, 0.25f, 2.0f};
  columns.zero_points = {0, 1, -1};
  columns.quantized_dimension = 1;
  const OpResult by_column =
      RunOp(BuiltinOperator::DEQUANTIZE, {columns}, OpTensor());
  ASSERT_EQ(by_column.status, kTfLiteOk) << by_column.errors;
  // Per column: 4 and -8 give 2 and -4 at scale 0.5, zero point 0; 0.75 and -2.25 at scale 0.25,
  // zero point 1; 10 and -14 at scale 2, zero point -1.
  EXPECT_THAT(by_column.values, ElementsAre(2, 0.75, 10, -4, -2.25, -14));

  OpTensor rows = columns;
  // Only two entries, one per row, since the quantised dimension becomes 0.
  rows.scales = {0.5f, 0.125f};
  rows.zero_points = {2, -8};
  rows.quantized_dimension = 0;
  const OpResult by_row =
      RunOp(BuiltinOperator::DEQUANTIZE, {rows}, OpTensor());
  ASSERT_EQ(by_row.status, kTfLiteOk) << by_row.errors;
  // Row 0 is (4 - 2) * 0.5 = 1; row 1 is (-8 + 8) * 0.125 = 0.
  EXPECT_THAT(by_row.values, ElementsAre(1, 1, 1, 0, 0, 0));
}

// The expected values cover ordinary numbers, the smallest and largest subnormals, the smallest
// normal, the largest finite value, negative zero, both infinities and NaN.
TEST(DequantizeTest, HalfPrecisionBitPatterns) {
  const OpResult result = RunOp(
      BuiltinOperator::DEQUANTIZE,
      {Typed(TensorType::FLOAT16, {11},
             {0x3C00, 0xC000, 0x3555, 0x0001, 0x03FF, 0x0400, 0x7BFF, 0x8000,
              0x7C00, 0xFC00, 0x7E00},
             true)},
      OpTensor());
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  ASSERT_EQ(result.values.size(), 11u);
  const double inf = std::numeric_limits<double>::infinity();
  // Only the first ten are compared by value. Negative zero equals 0, so its sign is checked
  // separately below, and NaN equals nothing, so it is checked with isnan.
  EXPECT_THAT(std::vector<double>(result.values.begin(),
                                  result.values.begin() + 10),
              ElementsAre(1, -2, 0.333251953125, std::ldexp(1.0, -24),
                          1023 * std::ldexp(1.0, -24), std::ldexp(1.0, -14),
                          65504, 0, inf, -inf));
  EXPECT_TRUE(std::signbit(result.values[7]));
  EXPECT_TRUE(std::isnan(result.values[10]));
}

TEST(QuantizeTest, RefusesWhatItCannotCompute) {
  // Starts as per-tensor and is then given two scales along dimension 1, which QUANTIZE refuses
  // for its output.
  OpTensor per_channel_output =
      Quantized(TensorType::INT8, {1, 2}, {}, 1.0f, 0);
  per_channel_output.scales = {1.0f, 2.0f};
  per_channel_output.zero_points = {0, 0};
  per_channel_output.quantized_dimension = 1;
  struct ErrorCase {
    const char* name;
    BuiltinOperator op;
    OpTensor input, output;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"float output", BuiltinOperator::QUANTIZE,
       Typed(TensorType::FLOAT32, {2}, {1, 2}), OpTensor(),
       "QUANTIZE: the output has type FLOAT32; supported are UINT8, INT8."},
      {"no output quantisation", BuiltinOperator::QUANTIZE,
       Typed(TensorType::FLOAT32, {2}, {1, 2}), Typed(TensorType::INT8),
       "QUANTIZE: the output needs one quantization scale and zero point"},
      {"per-channel output", BuiltinOperator::QUANTIZE,
       Typed(TensorType::FLOAT32, {1, 2}, {1, 2}), per_channel_output,
       "QUANTIZE: the output needs one quantization scale and zero point"},
      {"float input", BuiltinOperator::DEQUANTIZE,
       Typed(TensorType::FLOAT32, {2}, {1, 2}), OpTensor(),
       "DEQUANTIZE: the input has type FLOAT32; supported are UINT8, INT8, "
       "INT16, FLOAT16."},
      {"no input quantisation", BuiltinOperator::DEQUANTIZE,
       Typed(TensorType::UINT8, {2}, {1, 2}), OpTensor(),
       "DEQUANTIZE: the input has no quantization parameters."},
      {"integer output", BuiltinOperator::DEQUANTIZE,
       Quantized(TensorType::UINT8, {2}, {1, 2}, 1.0f, 0),
       Typed(TensorType::INT32),
       "DEQUANTIZE: the output has type INT32; supported are FLOAT32."},
  };
  // Every case must fail, and its log must contain the expected message as a substring.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpResult result = RunOp(c.op, {c.input}, c.output);
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace quantize_test
}  // namespace tflite
