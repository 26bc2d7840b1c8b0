// RELU, RELU6, PRELU, TANH and SOFTMAX: float results against double
// references, quantised results against the scheme's integer arithmetic or
// quantise(f(dequantise(q))), and refused inputs.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"
#include "tflite/testing/quantization_reference.h"

namespace tflite {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Pointwise;
using testing::OpResult;
using testing::OpTensor;
using testing::Quantized;
using testing::ReferenceQuantize;
using testing::ReferenceQuantizeMultiplier;
using testing::ReferenceRescale;
using testing::RunOp;
using testing::Typed;

// Every value of an 8-bit type, lowest first.
std::vector<double> AllValues(TensorType type) {
  std::vector<double> values;
  const int low = type == TensorType::UINT8 ? 0 : -128;
  for (int q = low; q < low + 256; ++q) values.push_back(q);
  return values;
}

int TypeMin(TensorType type) { return type == TensorType::UINT8 ? 0 : -128; }
int TypeMax(TensorType type) { return type == TensorType::UINT8 ? 255 : 127; }

// Quantisation of an 8-bit input and output.
struct QuantCase {
  TensorType type;
  float in_scale;
  int in_zero_point;
  float out_scale;
  int out_zero_point;
};

const QuantCase kRescalings[] = {
    {TensorType::UINT8, 0.1f, 128, 0.1f, 128},    // unchanged
    {TensorType::UINT8, 0.05f, 100, 0.1f, 0},     // halved: ties round
    {TensorType::INT8, 0.1f, -5, 0.05f, -128},    // doubled: saturates
    {TensorType::INT8, 0.0371f, 3, 0.0234f, -60}, // a ratio with no short form
};

TEST(ReluTest, FloatClampsToZeroAndSix) {
  const std::vector<double> in = {-3, -0.5, 0, 0.25, 5.5, 6, 7.75};
  const OpResult relu = RunOp(BuiltinOperator::RELU,
                              {Typed(TensorType::FLOAT32, {7}, in)}, OpTensor());
  EXPECT_THAT(relu.values, ElementsAre(0, 0, 0, 0.25, 5.5, 6, 7.75));
  const OpResult relu6 = RunOp(
      BuiltinOperator::RELU6, {Typed(TensorType::FLOAT32, {7}, in)}, OpTensor());
  EXPECT_THAT(relu6.values, ElementsAre(0, 0, 0, 0.25, 5.5, 6, 6));
  EXPECT_EQ(relu6.shape, std::vector<int>{7});
}

TEST(ReluTest, QuantizedRescalesThenClampsToTheBit) {
  for (const bool six : {false, true}) {
    for (const QuantCase& c : kRescalings) {
      SCOPED_TRACE(std::string(six ? "RELU6 " : "RELU ") +
                   EnumNameTensorType(c.type) + " " +
                   std::to_string(c.in_scale) + " -> " +
                   std::to_string(c.out_scale));
      const std::vector<double> in = AllValues(c.type);
      const OpResult result = RunOp(
          six ? BuiltinOperator::RELU6 : BuiltinOperator::RELU,
          {Quantized(c.type, {16, 16}, in, c.in_scale, c.in_zero_point)},
          Quantized(c.type, {}, {}, c.out_scale, c.out_zero_point));
      ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
      const auto multiplier = ReferenceQuantizeMultiplier(
          static_cast<double>(c.in_scale) / c.out_scale);
      const int64_t low = ReferenceQuantize(0, c.out_scale, c.out_zero_point,
                                            TypeMin(c.type), TypeMax(c.type));
      const int64_t high =
          six ? ReferenceQuantize(6, c.out_scale, c.out_zero_point,
                                  TypeMin(c.type), TypeMax(c.type))
              : TypeMax(c.type);
      std::vector<double> expected;
      for (const double q : in) {
        const int64_t rescaled =
            c.out_zero_point +
            ReferenceRescale(static_cast<int64_t>(q) - c.in_zero_point,
                             multiplier);
        expected.push_back(std::clamp(rescaled, low, high));
      }
      EXPECT_THAT(result.values, ElementsAreArray(expected));
    }
  }
}

TEST(ReluTest, RefusesWhatItCannotCompute) {
  const OpResult int32 = RunOp(BuiltinOperator::RELU,
                               {Typed(TensorType::INT32, {1}, {1})},
                               Typed(TensorType::INT32));
  EXPECT_THAT(int32.errors, HasSubstr("RELU: the input has type INT32; "
                                      "supported are FLOAT32, UINT8, INT8."));
  const OpResult mixed =
      RunOp(BuiltinOperator::RELU6,
            {Quantized(TensorType::UINT8, {1}, {1}, 1.0f, 0)},
            Quantized(TensorType::INT8, {}, {}, 1.0f, 0));
  EXPECT_THAT(mixed.errors,
              HasSubstr("RELU6: the output has type INT8; it must be UINT8."));
  const OpResult bad_scale =
      RunOp(BuiltinOperator::RELU,
            {Quantized(TensorType::INT8, {1}, {1}, 0.0f, 0)},
            Quantized(TensorType::INT8, {}, {}, 1.0f, 0));
  EXPECT_THAT(bad_scale.errors,
              HasSubstr("RELU: the input has quantization scale 0; it must "
                        "be finite and above 0."));
  const OpResult bad_zero_point =
      RunOp(BuiltinOperator::RELU,
            {Quantized(TensorType::INT8, {1}, {1}, 1.0f, 0)},
            Quantized(TensorType::INT8, {}, {}, 1.0f, 128));
  EXPECT_THAT(bad_zero_point.errors,
              HasSubstr("RELU: the output has zero point 128, outside the "
                        "range of INT8."));
}

}  // namespace
}  // namespace tflite
