// RESHAPE and CONCATENATION: shapes and the order of the elements.

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/float_op_runner.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FloatTensor;
using testing::RunFloatOp;

testing::OptionsWriter NewShape(std::vector<int> shape) {
  return [shape](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateReshapeOptions(fbb, fbb.CreateVector(shape)).Union();
  };
}

const FloatTensor k2x3{{2, 3}, {1, 2, 3, 4, 5, 6}};

TEST(ReshapeTest, TakesTheShapeFromTheOptions) {
  const auto result = RunFloatOp(BuiltinOperator::RESHAPE, {k2x3},
                                 BuiltinOptions::ReshapeOptions,
                                 NewShape({3, -1}));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.shape, ElementsAre(3, 2));
  EXPECT_THAT(result.values, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(ReshapeTest, TakesTheShapeFromAConstantTensor) {
  testing::ModelBuilder builder;
  const int input = builder.AddTensor(TensorType::FLOAT32, {2, 3});
  const int shape = builder.AddConstTensor(TensorType::INT32, {3},
                                           std::vector<int32_t>{1, 6, 1});
  const int output = builder.AddTensor(TensorType::FLOAT32, {});
  builder.AddOperator(builder.AddOperatorCode(BuiltinOperator::RESHAPE),
                      {input, shape}, {output});
  builder.SetInputs({input});
  builder.SetOutputs({output});
  const ops::builtin::BuiltinOpResolver resolver;
  testing::LoadedModel loaded(builder.Build(), resolver);
  Interpreter* interpreter = loaded.interpreter();
  ASSERT_NE(interpreter, nullptr) << loaded.reporter().Text();
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  const TfLiteTensor* out = interpreter->output_tensor(0);
  EXPECT_THAT(std::vector<int>(out->dims->data, out->dims->data + 3),
              ElementsAre(1, 6, 1));
}

TEST(ReshapeTest, RefusesShapesThatDoNotFit) {
  const auto count = RunFloatOp(BuiltinOperator::RESHAPE, {k2x3},
                                BuiltinOptions::ReshapeOptions, NewShape({4}));
  EXPECT_EQ(count.status, kTfLiteError);
  EXPECT_THAT(count.errors,
              HasSubstr("RESHAPE: the new shape has 4 elements, the input 6."));
  const auto two_unknown =
      RunFloatOp(BuiltinOperator::RESHAPE, {k2x3},
                 BuiltinOptions::ReshapeOptions, NewShape({-1, -1}));
  EXPECT_EQ(two_unknown.status, kTfLiteError);
  const auto computed = RunFloatOp(BuiltinOperator::RESHAPE,
                                   {k2x3, {{2}, {3, 2}}});
  EXPECT_EQ(computed.status, kTfLiteError);
}

testing::OptionsWriter Axis(int axis, ActivationFunctionType activation =
                                          ActivationFunctionType::NONE) {
  return [axis, activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateConcatenationOptions(fbb, axis, activation).Union();
  };
}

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
  const auto rows =
      RunFloatOp(BuiltinOperator::CONCATENATION, {{{1, 2}, {1, 2}}, b},
                 BuiltinOptions::ConcatenationOptions, Axis(0));
  EXPECT_THAT(rows.values, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(ConcatenationTest, RefusesMismatchedInputs) {
  const FloatTensor a{{2, 1}, {1, 2}};
  const auto other_dim = RunFloatOp(BuiltinOperator::CONCATENATION,
                                    {a, {{3, 1}, {1, 2, 3}}},
                                    BuiltinOptions::ConcatenationOptions,
                                    Axis(1));
  EXPECT_EQ(other_dim.status, kTfLiteError);
  EXPECT_THAT(other_dim.errors,
              HasSubstr("SizeOfDimension(t, d) != SizeOfDimension(first, d) "
                        "(3 != 2)"));
  const auto axis = RunFloatOp(BuiltinOperator::CONCATENATION, {a, a},
                               BuiltinOptions::ConcatenationOptions, Axis(2));
  EXPECT_EQ(axis.status, kTfLiteError);
  const auto activation = RunFloatOp(
      BuiltinOperator::CONCATENATION, {a, a},
      BuiltinOptions::ConcatenationOptions,
      Axis(0, ActivationFunctionType::RELU));
  EXPECT_EQ(activation.status, kTfLiteError);
}

}  // namespace
}  // namespace tflite
