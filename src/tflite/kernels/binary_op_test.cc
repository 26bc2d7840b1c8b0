// ADD and MUL: broadcasting, fused activations and refused inputs.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/float_op_runner.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::FloatTensor;
using testing::RunFloatOp;

testing::OptionsWriter AddOptions(ActivationFunctionType activation) {
  return [activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateAddOptions(fbb, activation).Union();
  };
}

testing::OptionsWriter MulOptions(ActivationFunctionType activation) {
  return [activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateMulOptions(fbb, activation).Union();
  };
}

struct BroadcastCase {
  const char* name;
  FloatTensor a;
  FloatTensor b;
  std::vector<int> shape;
  std::vector<float> sum;
};

TEST(AddTest, BroadcastsLikeNumpy) {
  const BroadcastCase cases[] = {
      {"same shape", {{2, 2}, {1, 2, 3, 4}}, {{2, 2}, {10, 20, 30, 40}},
       {2, 2}, {11, 22, 33, 44}},
      {"row vector", {{2, 3}, {1, 2, 3, 4, 5, 6}}, {{3}, {10, 20, 30}},
       {2, 3}, {11, 22, 33, 14, 25, 36}},
      {"column", {{2, 1}, {100, 200}}, {{2, 3}, {1, 2, 3, 4, 5, 6}},
       {2, 3}, {101, 102, 103, 204, 205, 206}},
      {"both sides", {{2, 1}, {1, 2}}, {{1, 3}, {10, 20, 30}},
       {2, 3}, {11, 21, 31, 12, 22, 32}},
      {"scalar", {{}, {0.5f}}, {{1, 2, 1, 2}, {1, 2, 3, 4}, true},
       {1, 2, 1, 2}, {1.5f, 2.5f, 3.5f, 4.5f}},
  };
  for (const BroadcastCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunFloatOp(BuiltinOperator::ADD, {c.a, c.b},
                                   BuiltinOptions::AddOptions,
                                   AddOptions(ActivationFunctionType::NONE));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_EQ(result.shape, c.shape);
    EXPECT_THAT(result.values, ElementsAreArray(c.sum));
  }
}

TEST(AddTest, FusedActivationsClamp) {
  const FloatTensor a{{4}, {-5, -0.5f, 3, 10}};
  const FloatTensor zero{{4}, {0, 0, 0, 0}, true};
  const auto relu6 =
      RunFloatOp(BuiltinOperator::ADD, {a, zero}, BuiltinOptions::AddOptions,
                 AddOptions(ActivationFunctionType::RELU6));
  EXPECT_THAT(relu6.values, ElementsAre(0, 0, 3, 6));
  const auto relu1 =
      RunFloatOp(BuiltinOperator::ADD, {a, zero}, BuiltinOptions::AddOptions,
                 AddOptions(ActivationFunctionType::RELU_N1_TO_1));
  EXPECT_THAT(relu1.values, ElementsAre(-1, -0.5f, 1, 1));
}

TEST(MulTest, MultipliesWithBroadcastAndActivation) {
  const auto result = RunFloatOp(
      BuiltinOperator::MUL,
      {{{2, 2}, {1.5f, -2, 3, -4}}, {{2}, {2, 3}, true}},
      BuiltinOptions::MulOptions, MulOptions(ActivationFunctionType::RELU));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.values, ElementsAre(3, 0, 6, 0));
}

TEST(BinaryOpTest, RefusesWhatItCannotCompute) {
  const auto shapes = RunFloatOp(
      BuiltinOperator::ADD, {{{2, 3}, {}}, {{2}, {}}},
      BuiltinOptions::AddOptions, AddOptions(ActivationFunctionType::NONE));
  EXPECT_EQ(shapes.status, kTfLiteError);
  EXPECT_THAT(shapes.errors,
              HasSubstr("Shapes [2, 3] and [2] cannot be broadcast."));
  EXPECT_THAT(shapes.errors, HasSubstr("Node number 0 (ADD) failed to prepare"));

  const auto tanh = RunFloatOp(
      BuiltinOperator::MUL, {{{1}, {1}}, {{1}, {1}}},
      BuiltinOptions::MulOptions, MulOptions(ActivationFunctionType::TANH));
  EXPECT_EQ(tanh.status, kTfLiteError);
  EXPECT_THAT(tanh.errors, HasSubstr("Fused activation 4 is not supported."));

  const auto one_input =
      RunFloatOp(BuiltinOperator::ADD, {{{1}, {1}}}, BuiltinOptions::AddOptions,
                 AddOptions(ActivationFunctionType::NONE));
  EXPECT_EQ(one_input.status, kTfLiteError);
  EXPECT_THAT(one_input.errors,
              HasSubstr("tflite/kernels/binary_op.h:"));
  EXPECT_THAT(one_input.errors, HasSubstr(" NumInputs(node) != 2 (1 != 2)"));
}

}  // namespace
}  // namespace tflite
