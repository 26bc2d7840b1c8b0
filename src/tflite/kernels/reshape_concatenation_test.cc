// RESHAPE and CONCATENATION: shapes and the order of the elements.

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/float_op_runner.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FloatTensor;
using testing::RunFloatOp;

// NewShape wraps a shape in an options writer whose lambda holds its own copy of the vector, so
// the vector outlives the call until the options are written into the builder; a -1 entry stands
// for a dimension the kernel infers.
testing::OptionsWriter NewShape(std::vector<int> shape) {
  return [shape](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateReshapeOptions(fbb, fbb.CreateVector(shape)).Union();
  };
}

// A 2x3 float input holding 1 to 6 in row-major order, shared by the reshape tests.
const FloatTensor k2x3{{2, 3}, {1, 2, 3, 4, 5, 6}};

TEST(ReshapeTest, TakesTheShapeFromTheOptions) {
  // With {3, -1} the unknown dimension becomes 6 elements / 3 = 2, so the shape is 3x2 and the
  // flat order of the elements is kept.
  const auto result = RunFloatOp(BuiltinOperator::RESHAPE, {k2x3},
                                 BuiltinOptions::ReshapeOptions,
                                 NewShape({3, -1}));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.shape, ElementsAre(3, 2));
  EXPECT_THAT(result.values, ElementsAre(1, 2, 3, 4, 5, 6));
}

// Here the new shape comes from a constant INT32 second input rather than from the options, and
// the check happens right after AllocateTensors, with no Invoke.
TEST(ReshapeTest, TakesTheShapeFromAConstantTensor) {
  testing::ModelBuilder builder;
  const int input = builder.AddTensor(TensorType::FLOAT32, {2, 3});
  const int shape = builder.AddConstTensor(TensorType::INT32, {3},
                                           std::vector<int32_t>{1, 6, 1});
  // The output is declared without dimensions, so the 1x6x1 expected below can only come from the
  // shape tensor's values (6 elements, as in 2x3).
  const int output = builder.AddTensor(TensorType::FLOAT32, {});
  builder.AddOperator(builder.AddOperatorCode(BuiltinOperator::RESHAPE),
                      {input, shape}, {output});
  builder.SetInputs({input});
  builder.SetOutputs({output});
  const ops::builtin::BuiltinOpResolver resolver;
  testing::LoadedModel loaded(builder.Build(), resolver);
  Interpreter* interpreter = loaded.interpreter();
  // A null interpreter means the model did not load; the reporter's text says why.
  ASSERT_NE(interpreter, nullptr) << loaded.reporter().Text();
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  const TfLiteTensor* out = interpreter->output_tensor(0);
  // The pointer range reads exactly three dimensions, so the expected rank 3 is built into the
  // check.
  EXPECT_THAT(std::vector<int>(out->dims->data, out->dims->data + 3),
              ElementsAre(1, 6, 1));
}

TEST(ReshapeTest, RefusesShapesThatDoNotFit) {
  // The new shape {4} holds 4 elements against the input's 6, and the message gives both counts.
  const auto count = RunFloatOp(BuiltinOperator::RESHAPE, {k2x3},
                                BuiltinOptions::ReshapeOptions, NewShape({4}));
  EXPECT_EQ(count.status, kTfLiteError);
  EXPECT_THAT(count.errors,
              HasSubstr("RESHAPE: the new shape has 4 elements, the input 6."));
  // Two -1 entries are refused: the 6 elements could be split between them in more than one way.
  const auto two_unknown =
      RunFloatOp(BuiltinOperator::RESHAPE, {k2x3},
                 BuiltinOptions::ReshapeOptions, NewShape({-1, -1}));
  EXPECT_EQ(two_unknown.status, kTfLiteError);
  // A shape given as a float second input {3, 2} is refused, even though 3x2 holds 6 elements.
  const auto computed = RunFloatOp(BuiltinOperator::RESHAPE,
                                   {k2x3, {{2}, {3, 2}}});
  EXPECT_EQ(computed.status, kTfLiteError);
}

// Axis builds the concatenation options; the activation defaults to NONE, the only one these tests
// expect to succeed.
testing::OptionsWriter Axis(int axis, ActivationFunctionType activation =
                                          ActivationFunctionType::NONE) {
  return [axis, activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateConcatenationOptions(fbb, axis, activation).Union();
  };
}

// a is 2x1 [1; 2] and b is 2x2 [3 4; 5 6], so joining along axis 1 gives the rows 1,3,4 and 2,5,6;
// axis -1 counts from the end and names the same axis for rank 2.
TEST(ConcatenationTest, JoinsAlongTheAxis) {
  const FloatTensor a{{2, 1}, {1, 2}};
  const FloatTensor b{{2, 2}, {3, 4, 5, 6}, true};
  for (const int axis : {1, -1}) {
    const auto result =
        RunFloatOp(BuiltinOperator::CONCATENATION, {a, b},
                   BuiltinOptions::ConcatenationOptions, Axis(axis));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_THAT(result.shape, ElementsAre(2, 3));
    EXPECT_THAT(result.values, ElementsAre(1, 3, 4, 2, 5, 6));
  }
  // Along axis 0 the 1x2 [1, 2] goes on top of b's two rows, so the flat output is a's elements
  // followed by b's.
  const auto rows =
      RunFloatOp(BuiltinOperator::CONCATENATION, {{{1, 2}, {1, 2}}, b},
                 BuiltinOptions::ConcatenationOptions, Axis(0));
  EXPECT_THAT(rows.values, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(ConcatenationTest, RefusesMismatchedInputs) {
  const FloatTensor a{{2, 1}, {1, 2}};
  // Against a 2x1 input, a 3x1 input differs in dimension 0 (3 vs 2); every dimension other than
  // the axis must match the first input's.
  const auto other_dim = RunFloatOp(BuiltinOperator::CONCATENATION,
                                    {a, {{3, 1}, {1, 2, 3}}},
                                    BuiltinOptions::ConcatenationOptions,
                                    Axis(1));
  EXPECT_EQ(other_dim.status, kTfLiteError);
  EXPECT_THAT(other_dim.errors,
              HasSubstr("SizeOfDimension(t, d) != SizeOfDimension(first, d) "
                        "(3 != 2)"));
  // Axis 2 does not exist for inputs of rank 2.
  const auto axis = RunFloatOp(BuiltinOperator::CONCATENATION, {a, a},
                               BuiltinOptions::ConcatenationOptions, Axis(2));
  EXPECT_EQ(axis.status, kTfLiteError);
  // A fused RELU activation is refused even though the shapes fit.
  const auto activation = RunFloatOp(
      BuiltinOperator::CONCATENATION, {a, a},
      BuiltinOptions::ConcatenationOptions,
      Axis(0, ActivationFunctionType::RELU));
  EXPECT_EQ(activation.status, kTfLiteError);
}

TEST(ReshapeTest, QuantizedKeepsTheBytesOfTheSameQuantization) {
  // Stored values -128, -1, 0 and 127 with scale 0.5 and zero point 3; when the output has the
  // same quantisation the reshape leaves the bytes unchanged.
  const auto input =
      testing::Quantized(TensorType::INT8, {2, 2}, {-128, -1, 0, 127}, 0.5f, 3);
  const auto same = testing::RunOp(
      BuiltinOperator::RESHAPE, {input},
      testing::Quantized(TensorType::INT8, {}, {}, 0.5f, 3),
      BuiltinOptions::ReshapeOptions, NewShape({4}));
  ASSERT_EQ(same.status, kTfLiteOk) << same.errors;
  EXPECT_THAT(same.values, ElementsAre(-128, -1, 0, 127));
  // An output scale of 0.25 is refused rather than requantised, and the message gives both scale
  // and zero-point pairs.
  const auto other = testing::RunOp(
      BuiltinOperator::RESHAPE, {input},
      testing::Quantized(TensorType::INT8, {}, {}, 0.25f, 3),
      BuiltinOptions::ReshapeOptions, NewShape({4}));
  EXPECT_EQ(other.status, kTfLiteError);
  EXPECT_THAT(other.errors,
              HasSubstr("RESHAPE: the output's quantization (scale 0.25, "
                        "zero point 3) differs from the input's (0.5, 3)."));
}

TEST(ConcatenationTest, QuantizedInputsAreRescaledToTheOutput) {
  const struct {
    TensorType type;
    // lo is the type's lowest stored value, so the stored range is lo to lo + 255 for both uint8
    // and int8.
    int lo;
  } types[] = {{TensorType::UINT8, 0}, {TensorType::INT8, -128}};
  for (const auto& type : types) {
    SCOPED_TRACE(type.lo);
    const float out_scale = 0.1f;
    // The output's zero point sits 10 steps above the bottom of the type.
    const int out_zero_point = type.lo + 10;
    // The first input shares the output's quantisation; the second has
    // another scale and zero point and covers the whole type.
    std::vector<double> first = {double(type.lo), double(type.lo + 255)};
    std::vector<double> second;
    // Every 15th stored value starting at lo, which gives 18 values, the last one being lo + 255.
    for (int q = type.lo; q < type.lo + 256; q += 15) second.push_back(q);
    const float in_scale = 0.07f;
    const int in_zero_point = type.lo + 100;
    const auto result = testing::RunOp(
        BuiltinOperator::CONCATENATION,
        {testing::Quantized(type.type, {1, 2}, first, out_scale,
                            out_zero_point),
         testing::Quantized(type.type, {1, int(second.size())}, second,
                            in_scale, in_zero_point, true)},
        testing::Quantized(type.type, {}, {}, out_scale, out_zero_point),
        BuiltinOptions::ConcatenationOptions, Axis(1));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    ASSERT_EQ(result.values.size(), 2 + second.size());
    EXPECT_EQ(result.values[0], first[0]);
    EXPECT_EQ(result.values[1], first[1]);
    // The expected value rescales q - in_zero_point by 0.07 / 0.1 = 0.7 as a fixed-point
    // multiplier, adds the output's zero point and clamps to the type; e.g. for uint8, q = 150
    // gives 50 * 0.7 + 10 = 45, and q = 0 gives -70 + 10 = -60, clamped to 0.
    const QuantizedMultiplier m =
        QuantizeMultiplier(static_cast<double>(in_scale) / out_scale);
    for (size_t i = 0; i < second.size(); ++i) {
      const int centred = static_cast<int>(second[i]) - in_zero_point;
      const double expected = std::min(
          std::max(MultiplyByQuantizedMultiplier(centred, m) + out_zero_point,
                   type.lo),
          type.lo + 255);
      EXPECT_EQ(result.values[2 + i], expected) << second[i];
      // The same value as the real one, up to rounding.
      const double real = in_scale * centred / out_scale + out_zero_point;
      // Only values that are not clamped are compared with the real-valued rescaling, within half
      // a step plus some slack for the fixed-point rounding.
      if (real > type.lo && real < type.lo + 255) {
        EXPECT_NEAR(result.values[2 + i], real, 0.5 + 1e-6);
      }
    }
  }
  // plain is a uint8 tensor that carries no quantisation parameters, so it has no scale or zero
  // point to rescale from.
  testing::OpTensor plain;
  plain.type = TensorType::UINT8;
  plain.shape = {1};
  plain.values = {2};
  const auto unquantized = testing::RunOp(
      BuiltinOperator::CONCATENATION,
      {testing::Quantized(TensorType::UINT8, {1}, {1}, 0.1f, 0), plain},
      testing::Quantized(TensorType::UINT8, {}, {}, 0.1f, 0),
      BuiltinOptions::ConcatenationOptions, Axis(0));
  EXPECT_EQ(unquantized.status, kTfLiteError);
  EXPECT_THAT(unquantized.errors,
              HasSubstr("CONCATENATION: the input needs one quantization "
                        "scale and zero point"));
}

}  // namespace
}  // namespace tflite
