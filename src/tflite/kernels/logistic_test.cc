// LOGISTIC against the sigmoid computed in double: float32 within float
// rounding, uint8 and int8 on every input value, rounded to the 1/256 step.

#include <algorithm>
#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace logistic_test {
namespace {

using ::testing::HasSubstr;
using testing::OpTensor;

// The reference, computed in double, against which both float and quantised results are judged.
double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

TEST(LogisticTest, FloatFollowsTheSigmoid) {
  // Includes ±100, where the float sigmoid saturates to 0 and 1, and 0, where it is exactly 0.5.
  const std::vector<double> in = {-100, -8, -2, -0.5, 0, 0.25, 3, 16, 100};
  OpTensor input;
  input.shape = {3, 3};
  input.values = in;
  const auto result =
      testing::RunOp(BuiltinOperator::LOGISTIC, {input}, OpTensor{});
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_EQ(result.shape, (std::vector<int>{3, 3}));
  for (size_t i = 0; i < in.size(); ++i) {
    // The tolerance is absolute, so results near 0 are compared as loosely as those near 1.
    EXPECT_NEAR(result.values[i], Sigmoid(in[i]), 1e-7) << in[i];
  }
}

TEST(LogisticTest, QuantizedGivesTheRoundedSigmoidOfEveryValue) {
  const struct {
    TensorType type;
    float input_scale;
    int input_zero_point;
    int output_zero_point;
  } cases[] = {
      {TensorType::UINT8, 1.0f / 16, 128, 0},
      {TensorType::UINT8, 0.1f, 3, 0},
      {TensorType::INT8, 0.05f, -5, -128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_scale);
    const int lo = c.type == TensorType::UINT8 ? 0 : -128;
    std::vector<double> values;
    // Covers all 256 stored values of the type, so every entry of the table built in Prepare is
    // checked.
    for (int q = lo; q < lo + 256; ++q) values.push_back(q);
    const auto result = testing::RunOp(
        BuiltinOperator::LOGISTIC,
        {testing::Quantized(c.type, {256}, values, c.input_scale,
                            c.input_zero_point)},
        testing::Quantized(c.type, {}, {}, 1.0f / 256, c.output_zero_point));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    for (int i = 0; i < 256; ++i) {
      // The real input is scale times (q minus zero point). With scale 1/16 and zero point 128, q
      // = 255 gives 7.9375.
      const double real = double{c.input_scale} * (lo + i - c.input_zero_point);
      // The sigmoid of 7.9375 is about 0.99964; times 256 it rounds to 256, one past the top of
      // uint8. The expectation is therefore capped at 255, or 127 for int8.
      const double expected = std::min<double>(
          lo + 255, std::round(Sigmoid(real) * 256) + c.output_zero_point);
      ASSERT_EQ(result.values[i], expected) << "input " << lo + i;
    }
  }
}

// Each case breaks one rule of Prepare and checks that the run fails with that rule's message. The
// type-mismatch case also has a wrong uint8 zero point, yet expects the type message, since the
// type is checked first.
TEST(LogisticTest, RefusesWhatItCannotCompute) {
  const OpTensor u8 =
      testing::Quantized(TensorType::UINT8, {2}, {1, 2}, 0.1f, 0);
  const struct {
    const char* name;
    OpTensor input;
    OpTensor output;
    const char* message;
  } cases[] = {
      {"output scale", u8,
       testing::Quantized(TensorType::UINT8, {}, {}, 1.0f / 255, 0),
       "LOGISTIC: a UINT8 output must have scale 1/256 and zero point 0"},
      {"int8 zero point",
       testing::Quantized(TensorType::INT8, {2}, {1, 2}, 0.1f, 0),
       testing::Quantized(TensorType::INT8, {}, {}, 1.0f / 256, 0),
       "zero point -128"},
      {"type mismatch", u8,
       testing::Quantized(TensorType::INT8, {}, {}, 1.0f / 256, -128),
       "the output type INT8 is not the input's UINT8"},
      {"int32", testing::Quantized(TensorType::INT32, {2}, {1, 2}, 1, 0),
       testing::Quantized(TensorType::INT32, {}, {}, 1, 0),
       "input type INT32 is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result =
        testing::RunOp(BuiltinOperator::LOGISTIC, {c.input}, c.output);
    EXPECT_EQ(result.status, kTfLiteError);
    // HasSubstr is used, so only the distinctive part of each message has to match.
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace logistic_test
}  // namespace tflite
