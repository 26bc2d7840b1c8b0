// PAD: shapes, element types, quantised padding and refused parameters.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace pad_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::OpResult;
using testing::OpTensor;
using testing::Quantized;
using testing::RunOp;
using testing::Typed;

// The padded tensor, element by element: each output index either maps back
// into the input or is padding.
std::vector<double> PadReference(const std::vector<int>& shape,
                                 const std::vector<double>& values,
                                 const std::vector<int>& paddings,
                                 double pad_value,
                                 std::vector<int>* out_shape) {
  // Builds the expected output from `paddings` given as before/after pairs per dimension. Each
  // flat output index is split into coordinates from the innermost dimension outwards, and the
  // before padding is subtracted from each; any coordinate outside the input makes that element
  // `pad_value`. For shape {3} and paddings {2, 1}, out_shape is {6}: indices 0 and 1 give
  // coordinates -2 and -1, indices 2 to 4 give values[0..2], and index 5 gives 3, so the result is
  // pad, pad, v0, v1, v2, pad.
  const size_t rank = shape.size();
  out_shape->clear();
  size_t count = 1;
  for (size_t d = 0; d < rank; ++d) {
    out_shape->push_back(shape[d] + paddings[2 * d] + paddings[2 * d + 1]);
    // A zero-sized dimension makes count 0. Shape {0, 2} padded {0, 0, 1, 0} gives out_shape {0,
    // 3} and no elements, while padding that dimension, {1, 1, 0, 1}, gives out_shape {2, 3} and
    // six padding elements.
    count *= out_shape->back();
  }
  std::vector<double> result;
  for (size_t i = 0; i < count; ++i) {
    size_t rest = i;
    size_t in_index = 0;
    size_t in_stride = 1;
    bool inside = true;
    // Counts d down from rank - 1 to 0 without the unsigned index wrapping below zero; the
    // innermost coordinate comes first because in row-major order it is the remainder by the last
    // size.
    for (size_t d = rank; d-- > 0;) {
      // The remainder is cast to int before the subtraction, so positions in the before padding
      // come out negative instead of wrapping.
      const int coordinate =
          static_cast<int>(rest % (*out_shape)[d]) - paddings[2 * d];
      rest /= (*out_shape)[d];
      if (coordinate < 0 || coordinate >= shape[d]) inside = false;
      // in_index is read only when every coordinate is inside, so its value at padding positions
      // does not matter.
      in_index += coordinate * in_stride;
      in_stride *= shape[d];
    }
    result.push_back(inside ? values[in_index] : pad_value);
  }
  return result;
}

std::vector<double> Iota(int count, double first) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(first + i);
  return values;
}

// Builds the [n / 2, 2] paddings tensor from flat before/after pairs, marked constant because
// Prepare refuses paddings that are not.
OpTensor Paddings(std::vector<double> values, TensorType type =
                                                  TensorType::INT32) {
  OpTensor paddings;
  paddings.type = type;
  paddings.shape = {static_cast<int>(values.size() / 2), 2};
  paddings.values = std::move(values);
  paddings.constant = true;
  return paddings;
}

struct PadCase {
  const char* name;
  std::vector<int> shape;
  std::vector<int> paddings;
};

TEST(PadTest, MatchesReferenceForEveryType) {
  const PadCase cases[] = {
      {"vector", {3}, {2, 1}},
      {"matrix", {2, 3}, {1, 0, 0, 2}},
      {"image spatial", {1, 2, 2, 3}, {0, 0, 1, 1, 2, 1, 0, 0}},
      {"batch and channels", {2, 1, 2, 2}, {1, 0, 0, 0, 0, 0, 1, 2}},
      {"nothing to pad", {2, 2}, {0, 0, 0, 0}},
      {"empty input", {0, 2}, {1, 1, 0, 1}},
      {"empty output", {0, 2}, {0, 0, 1, 0}},
      {"rank 5", {1, 2, 1, 2, 1}, {0, 1, 1, 0, 0, 0, 1, 0, 0, 1}},
  };
  struct TypeCase {
    TensorType type;
    float scale;
    int zero_point;
    double first;
  };
  // A zero scale marks an unquantised type. The reference pads with zero_point, so those types
  // expect 0 and the quantised ones their zero point, 7 for uint8 and -3 for int8. Each start
  // keeps the largest case, 12 elements, in range, and 1e12 puts the int64 values beyond 32 bits.
  const TypeCase types[] = {{TensorType::FLOAT32, 0, 0, -2.5},
                            {TensorType::INT32, 0, 0, -100},
                            {TensorType::INT64, 0, 0, 1e12},
                            {TensorType::UINT8, 0.5f, 7, 1},
                            {TensorType::INT8, 0.25f, -3, -20}};
  for (const PadCase& c : cases) {
    for (const TypeCase& t : types) {
      SCOPED_TRACE(std::string(c.name) + " " + EnumNameTensorType(t.type));
      int count = 1;
      for (const int dim : c.shape) count *= dim;
      OpTensor input;
      input.type = t.type;
      input.shape = c.shape;
      input.values = Iota(count, t.first);
      OpTensor output;
      output.type = t.type;
      // Input and output share one scale and zero point, because PAD refuses an output that is
      // quantised differently.
      if (t.scale > 0) {
        input.scales = output.scales = {t.scale};
        input.zero_points = output.zero_points = {t.zero_point};
      }
      const std::vector<double> padding_values(c.paddings.begin(),
                                               c.paddings.end());
      const OpResult result =
          RunOp(BuiltinOperator::PAD, {input, Paddings(padding_values)},
                output);
      ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
      std::vector<int> expected_shape;
      const std::vector<double> expected =
          PadReference(c.shape, input.values, c.paddings, t.zero_point,
                       &expected_shape);
      EXPECT_EQ(result.shape, expected_shape);
      EXPECT_THAT(result.values, ElementsAreArray(expected));
    }
  }
}

// Padding {1, 2} puts one zero before the two values and two zeros after them, read through the
// int64 branch.
TEST(PadTest, TakesInt64Paddings) {
  const OpResult result = RunOp(
      BuiltinOperator::PAD,
      {Typed(TensorType::FLOAT32, {2}, {1, 2}),
       Paddings({1, 2}, TensorType::INT64)},
      OpTensor());
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.values, ElementsAreArray({0.0, 1.0, 2.0, 0.0, 0.0}));
}

// Each case fails one check of Prepare. The checks run in order: input type, output type,
// quantisation, paddings type, constancy, shape, then each dimension's range and size. So every
// case is valid up to the check it targets.
TEST(PadTest, RefusesWhatItCannotCompute) {
  const OpTensor input = Typed(TensorType::FLOAT32, {2, 2}, {1, 2, 3, 4});
  struct ErrorCase {
    const char* name;
    std::vector<OpTensor> inputs;
    OpTensor output;
    const char* message;
  };
  // These are int32 paddings of the right shape, so only the constancy check fails.
  OpTensor variable_paddings = Paddings({0, 0, 0, 0});
  variable_paddings.constant = false;
  // In "too large" each padding alone is within 2^31 - 1, but 2 + 0 + 2147483647 = 2147483649 is
  // not, so the size check fires instead of the range check.
  const ErrorCase cases[] = {
      {"negative", {input, Paddings({0, 0, -1, 0})}, OpTensor(),
       "PAD: the padding of dimension 1 (-1 before, 0 after) must be between "
       "0 and 2^31 - 1."},
      {"too large", {input, Paddings({0, 0, 0, 2147483647})}, OpTensor(),
       "PAD: dimension 1 would grow to 2147483649."},
      {"rank mismatch", {input, Paddings({0, 0})}, OpTensor(),
       "PAD: the paddings must have shape [2, 2] for an input of rank 2."},
      {"not constant", {input, variable_paddings}, OpTensor(),
       "PAD: the paddings must be a constant tensor of the model."},
      {"float paddings",
       {input, Typed(TensorType::FLOAT32, {2, 2}, {0, 0, 0, 0}, true)},
       OpTensor(),
       "PAD: the paddings has type FLOAT32; supported are INT32, INT64."},
      {"int16 input",
       {Typed(TensorType::INT16, {2}, {1, 2}), Paddings({1, 1})},
       Typed(TensorType::INT16),
       "PAD: the input has type INT16; supported are FLOAT32, INT32, INT64, "
       "UINT8, INT8."},
      {"output type", {input, Paddings({0, 0, 0, 0})},
       Typed(TensorType::INT32),
       "PAD: the output has type INT32; it must be FLOAT32."},
      {"requantising",
       {Quantized(TensorType::UINT8, {2}, {1, 2}, 0.5f, 3), Paddings({1, 1})},
       Quantized(TensorType::UINT8, {}, {}, 0.5f, 4),
       "PAD: the output must be quantized like the input (scale 0.5, zero "
       "point 3), not with scale 0.5, zero point 4."},
      {"no quantisation",
       {Typed(TensorType::INT8, {2}, {1, 2}), Paddings({1, 1})},
       Typed(TensorType::INT8),
       "PAD: the input needs one quantization scale and zero point for the "
       "whole tensor."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpResult result = RunOp(BuiltinOperator::PAD, c.inputs, c.output);
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace pad_test
}  // namespace tflite
