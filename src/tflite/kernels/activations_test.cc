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
namespace activations_test {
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
  // Values are returned as doubles because the tests build tensors from doubles. Any type other
  // than UINT8 starts at -128, so the 256 codes span exactly one 8-bit range.
  std::vector<double> values;
  const int low = type == TensorType::UINT8 ? 0 : -128;
  for (int q = low; q < low + 256; ++q) values.push_back(q);
  return values;
}

// Any type other than UINT8 gets the INT8 range. These bounds are passed on to ReferenceQuantize
// and std::clamp to saturate expected codes.
int TypeMin(TensorType type) { return type == TensorType::UINT8 ? 0 : -128; }
int TypeMax(TensorType type) { return type == TensorType::UINT8 ? 255 : 127; }

// Quantisation of an 8-bit input and output.
struct QuantCase {
  TensorType type;
  // A code q stands for in_scale * (q - in_zero_point), which is how the TANH and SOFTMAX tests
  // dequantise their inputs.
  float in_scale;
  int in_zero_point;
  float out_scale;
  int out_zero_point;
};

// The ratio in_scale / out_scale is 1, 0.5, 2 and about 1.5855 in turn. In the halved case, input
// code 101 is x = 1, which rescales to 0.5, a tie. In the doubled case, code 127 is x = 132, which
// becomes 264 - 128 = 136, above 127.
const QuantCase kRescalings[] = {
    {TensorType::UINT8, 0.1f, 128, 0.1f, 128},    // unchanged
    {TensorType::UINT8, 0.05f, 100, 0.1f, 0},     // halved: ties round
    {TensorType::INT8, 0.1f, -5, 0.05f, -128},    // doubled: saturates
    {TensorType::INT8, 0.0371f, 3, 0.0234f, -60}, // a ratio with no short form
};

// One input feeds both ops. Only 7.75 tells them apart: RELU keeps it and RELU6 caps it at 6,
// while -3, -0.5 and 0 all become 0.
TEST(ReluTest, FloatClampsToZeroAndSix) {
  const std::vector<double> in = {-3, -0.5, 0, 0.25, 5.5, 6, 7.75};
  const OpTensor input = Typed(TensorType::FLOAT32, {7}, in);
  const OpResult relu = RunOp(BuiltinOperator::RELU, {input}, OpTensor());
  EXPECT_THAT(relu.values, ElementsAre(0, 0, 0, 0.25, 5.5, 6, 7.75));
  const OpResult relu6 = RunOp(BuiltinOperator::RELU6, {input}, OpTensor());
  EXPECT_THAT(relu6.values, ElementsAre(0, 0, 0, 0.25, 5.5, 6, 6));
  EXPECT_EQ(relu6.shape, std::vector<int>{7});
}

TEST(ReluTest, QuantizedRescalesThenClampsToTheBit) {
  // Each of the two ops runs with each of the four rescalings, which makes eight runs with all 256
  // codes each.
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
      // The scale ratio is formed in double, so float division does not round it before it becomes
      // a fixed-point multiplier.
      const auto multiplier = ReferenceQuantizeMultiplier(
          static_cast<double>(c.in_scale) / c.out_scale);
      // The lower bound is the output code for real 0. With zero point 128 and scale 0.1 that is
      // 128; with zero point -128 it is -128.
      const int64_t low = ReferenceQuantize(0, c.out_scale, c.out_zero_point,
                                            TypeMin(c.type), TypeMax(c.type));
      // For RELU6 the upper bound is the code for real 6, for example 6 / 0.1 + 128 = 188 in the
      // unchanged case. For RELU it is the type's maximum.
      const int64_t high =
          six ? ReferenceQuantize(6, c.out_scale, c.out_zero_point,
                                  TypeMin(c.type), TypeMax(c.type))
              : TypeMax(c.type);
      std::vector<double> expected;
      // Both low and high come out of ReferenceQuantize within the type's range, so this single
      // clamp applies both the ReLU floor and the type's saturation. In the doubled case, 136 is
      // clamped to 127.
      for (const double q : in) {
        const int64_t rescaled =
            c.out_zero_point +
            ReferenceRescale(static_cast<int64_t>(q) - c.in_zero_point,
                             multiplier);
        expected.push_back(std::clamp(rescaled, low, high));
      }
      // Exact equality is required: the kernel must reproduce the integer rescale bit for bit, not
      // just come close to it.
      EXPECT_THAT(result.values, ElementsAreArray(expected));
    }
  }
}

// Only a substring of each error is matched, so the message may carry more text around it.
TEST(ReluTest, RefusesWhatItCannotCompute) {
  const OpResult int32 = RunOp(BuiltinOperator::RELU,
                               {Typed(TensorType::INT32, {1}, {1})},
                               Typed(TensorType::INT32));
  EXPECT_THAT(int32.errors, HasSubstr("RELU: the input has type INT32; "
                                      "supported are FLOAT32, UINT8, INT8."));
  // The input is UINT8 and the output is INT8, so the message names the output as the side at
  // fault.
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
  // 128 is one past INT8's maximum of 127.
  const OpResult bad_zero_point =
      RunOp(BuiltinOperator::RELU,
            {Quantized(TensorType::INT8, {1}, {1}, 1.0f, 0)},
            Quantized(TensorType::INT8, {}, {}, 1.0f, 128));
  EXPECT_THAT(bad_zero_point.errors,
              HasSubstr("RELU: the output has zero point 128, outside the "
                        "range of INT8."));
}

TEST(PreluTest, FloatMatchesReference) {
  struct Case {
    const char* name;
    std::vector<int> input_shape;
    std::vector<int> alpha_shape;
  };
  const Case cases[] = {
      {"alpha per channel", {1, 2, 2, 3}, {3}},
      {"alpha [1, 1, C]", {2, 2, 1, 3}, {1, 1, 3}},
      {"alpha everywhere", {1, 2, 3}, {1, 2, 3}},
      {"one alpha", {5}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The element counts are the products of the dimensions. For example, {1, 2, 2, 3} has 12
    // elements, and an alpha of shape {3} has 3.
    int count = 1, alphas = 1;
    for (const int dim : c.input_shape) count *= dim;
    for (const int dim : c.alpha_shape) alphas *= dim;
    std::vector<double> in, alpha;
    // (i * 7 % 11) runs over 0..10, so the inputs are -5.5 to 4.5 in whole steps. Both signs
    // occur, and 0 itself does not.
    for (int i = 0; i < count; ++i) in.push_back((i * 7 % 11) - 5.5);
    // Each alpha is distinct (0.25, 0.5, ...), so picking the wrong one shows up in the result.
    for (int i = 0; i < alphas; ++i) alpha.push_back(0.25 * (i + 1));
    const OpResult result = RunOp(
        BuiltinOperator::PRELU,
        {Typed(TensorType::FLOAT32, c.input_shape, in),
         Typed(TensorType::FLOAT32, c.alpha_shape, alpha, true)},
        OpTensor());
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_EQ(result.shape, c.input_shape);
    // The alpha of element i: its trailing coordinates modulo alpha's size.
    std::vector<double> expected;
    for (int i = 0; i < count; ++i) {
      // i % alphas works because in every case alpha's dimensions match the input's trailing ones.
      // For example, input {1, 2, 2, 3} at i = 7 uses alpha[1] = 0.5.
      const double slope = alpha[i % alphas];
      expected.push_back(in[i] >= 0 ? in[i] : slope * in[i]);
    }
    EXPECT_THAT(result.values, Pointwise(DoubleNear(1e-6), expected));
  }
}

TEST(PreluTest, QuantizedMatchesTheIntegerPipelineToTheBit) {
  struct Case {
    TensorType type;
    float in_scale;
    int in_zero_point;
    float alpha_scale;
    int alpha_zero_point;
    float out_scale;
    int out_zero_point;
  };
  const Case cases[] = {
      {TensorType::UINT8, 0.1f, 128, 0.01f, 0, 0.1f, 128},
      {TensorType::UINT8, 0.05f, 30, 0.0039f, 120, 0.07f, 200},
      {TensorType::INT8, 0.02f, 0, 0.004f, -128, 0.01f, -20},
      {TensorType::INT8, 0.0317f, -100, 0.0213f, 17, 0.0051f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumNameTensorType(c.type)) + " case " +
                 std::to_string(&c - cases));
    const std::vector<double> in = AllValues(c.type);
    std::vector<double> alpha;
    // The codes are TypeMin + 17 * i for i = 0..15, which reaches TypeMin + 255. This spans the
    // whole range, for example 0..255 for UINT8.
    for (int i = 0; i < 16; ++i) alpha.push_back(TypeMin(c.type) + i * 17);
    const OpResult result = RunOp(
        BuiltinOperator::PRELU,
        {Quantized(c.type, {16, 16}, in, c.in_scale, c.in_zero_point),
         Quantized(c.type, {16}, alpha, c.alpha_scale, c.alpha_zero_point,
                   true)},
        Quantized(c.type, {}, {}, c.out_scale, c.out_zero_point));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    // Positive inputs only change scale, from in_scale to out_scale. Negative inputs are
    // multiplied by alpha first, and that product carries scale in_scale * alpha_scale, hence the
    // second multiplier.
    const auto identity = ReferenceQuantizeMultiplier(
        static_cast<double>(c.in_scale) / c.out_scale);
    const auto slope = ReferenceQuantizeMultiplier(
        static_cast<double>(c.in_scale) * c.alpha_scale / c.out_scale);
    std::vector<double> expected;
    for (int i = 0; i < 256; ++i) {
      // Zero points are removed in int64, so the product x * a, at most 255 * 255 in magnitude,
      // cannot overflow.
      const int64_t x = static_cast<int64_t>(in[i]) - c.in_zero_point;
      const int64_t a =
          static_cast<int64_t>(alpha[i % 16]) - c.alpha_zero_point;
      const int64_t value =
          c.out_zero_point + (x >= 0 ? ReferenceRescale(x, identity)
                                     : ReferenceRescale(x * a, slope));
      // The template argument is given explicitly because TypeMin and TypeMax return int while
      // value is int64_t.
      expected.push_back(std::clamp<int64_t>(value, TypeMin(c.type),
                                             TypeMax(c.type)));
    }
    EXPECT_THAT(result.values, ElementsAreArray(expected));
  }
}

// There are three refusals: a float alpha for an INT8 input, shapes that cannot broadcast, and a
// UINT8 alpha given without quantisation.
TEST(PreluTest, RefusesWhatItCannotCompute) {
  const OpResult mixed = RunOp(
      BuiltinOperator::PRELU,
      {Quantized(TensorType::INT8, {2}, {1, 2}, 1.0f, 0),
       Typed(TensorType::FLOAT32, {1}, {0.5}, true)},
      Quantized(TensorType::INT8, {}, {}, 1.0f, 0));
  EXPECT_THAT(mixed.errors,
              HasSubstr("PRELU: the alpha has type FLOAT32; it must be INT8."));
  // The trailing dimensions 3 and 2 differ and neither is 1, so [2, 3] and [2] cannot be
  // broadcast.
  const OpResult shapes = RunOp(
      BuiltinOperator::PRELU,
      {Typed(TensorType::FLOAT32, {2, 3}, {1, 2, 3, 4, 5, 6}),
       Typed(TensorType::FLOAT32, {2}, {0.5, 0.5}, true)},
      OpTensor());
  EXPECT_THAT(shapes.errors,
              HasSubstr("Shapes [2, 3] and [2] cannot be broadcast."));
  const OpResult no_alpha_quantization = RunOp(
      BuiltinOperator::PRELU,
      {Quantized(TensorType::UINT8, {2}, {1, 2}, 1.0f, 0),
       Typed(TensorType::UINT8, {1}, {3}, true)},
      Quantized(TensorType::UINT8, {}, {}, 1.0f, 0));
  EXPECT_THAT(no_alpha_quantization.errors,
              HasSubstr("PRELU: the alpha needs one quantization scale"));
}

TEST(TanhTest, FloatMatchesReference) {
  std::vector<double> in;
  // The 81 inputs run from -6.92 to 6.92, far enough for tanh to flatten towards ±1.
  for (int i = -40; i <= 40; ++i) in.push_back(i * 0.173);
  const OpResult result =
      RunOp(BuiltinOperator::TANH, {Typed(TensorType::FLOAT32, {81}, in)},
            OpTensor());
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  std::vector<double> expected;
  for (const double x : in) expected.push_back(std::tanh(x));
  EXPECT_THAT(result.values, Pointwise(DoubleNear(1e-6), expected));
}

// The expected code is the exact quantisation of tanh of the dequantised input, so the kernel's
// approximation must land on the same code for all 256 inputs.
TEST(TanhTest, QuantizedIsTanhOfEveryDequantizedValue) {
  const QuantCase cases[] = {
      {TensorType::UINT8, 0.03125f, 128, 1.0f / 128, 128},
      {TensorType::INT8, 0.02f, -10, 1.0f / 128, 0},
      {TensorType::INT8, 0.1f, 0, 0.01f, 0},  // the output saturates
  };
  for (const QuantCase& c : cases) {
    SCOPED_TRACE(std::string(EnumNameTensorType(c.type)) + " case " +
                 std::to_string(&c - cases));
    const std::vector<double> in = AllValues(c.type);
    const OpResult result = RunOp(
        BuiltinOperator::TANH,
        {Quantized(c.type, {256}, in, c.in_scale, c.in_zero_point)},
        Quantized(c.type, {}, {}, c.out_scale, c.out_zero_point));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    std::vector<double> expected;
    for (const double q : in) {
      expected.push_back(ReferenceQuantize(
          std::tanh(double{c.in_scale} * (q - c.in_zero_point)), c.out_scale,
          c.out_zero_point, TypeMin(c.type), TypeMax(c.type)));
    }
    EXPECT_THAT(result.values, ElementsAreArray(expected));
  }
}

// The returned callable writes a SoftmaxOptions table holding beta into the builder. RunOp is
// given the matching BuiltinOptions::SoftmaxOptions tag beside it.
testing::OptionsWriter SoftmaxOptions(float beta) {
  return [beta](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateSoftmaxOptions(fbb, beta).Union();
  };
}

// Softmax of each row of `depth` values, in double.
std::vector<double> SoftmaxReference(const std::vector<double>& x, int depth,
                                     double beta) {
  // Rows are consecutive runs of depth values, so x.size() must be a multiple of depth.
  // Subtracting the row maximum keeps exp from overflowing, and the factor it removes cancels in
  // the division.
  std::vector<double> out(x.size());
  for (size_t row = 0; row < x.size(); row += depth) {
    const double max = *std::max_element(x.begin() + row,
                                         x.begin() + row + depth);
    double sum = 0;
    for (int i = 0; i < depth; ++i) sum += std::exp(beta * (x[row + i] - max));
    for (int i = 0; i < depth; ++i) {
      out[row + i] = std::exp(beta * (x[row + i] - max)) / sum;
    }
  }
  return out;
}

TEST(SoftmaxTest, FloatMatchesReference) {
  struct Case {
    std::vector<int> shape;
    float beta;
  };
  // Shape {3, 1} gives rows of one value, each with probability 1. Beta 0 makes each row uniform,
  // which is 0.5 for {2, 2}.
  const Case cases[] = {{{2, 3, 4}, 1.0f}, {{1, 7}, 0.5f}, {{5}, 2.0f},
                        {{3, 1}, 1.0f}, {{2, 2}, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    int count = 1;
    for (const int dim : c.shape) count *= dim;
    std::vector<double> in;
    // (i * 13) % 17 gives 0..16, so the inputs lie between -5 and 6.2.
    for (int i = 0; i < count; ++i) in.push_back(((i * 13) % 17) * 0.7 - 5);
    const OpResult result =
        RunOp(BuiltinOperator::SOFTMAX,
              {Typed(TensorType::FLOAT32, c.shape, in)}, OpTensor(),
              BuiltinOptions::SoftmaxOptions, SoftmaxOptions(c.beta));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_EQ(result.shape, c.shape);
    EXPECT_THAT(result.values,
                Pointwise(DoubleNear(1e-6),
                          SoftmaxReference(in, c.shape.back(), c.beta)));
  }
}

TEST(SoftmaxTest, QuantizedHandWorked) {
  // Equal values share 1/4 = 64/256; values one step of ln 4 apart split
  // 1 : 4, that is 0.2 and 0.8, stored as round(51.2) and round(204.8).
  const OpResult result = RunOp(
      BuiltinOperator::SOFTMAX,
      {Quantized(TensorType::UINT8, {2, 4}, {9, 9, 9, 9, 7, 8, 0, 0},
                 static_cast<float>(std::log(4.0)), 0)},
      Quantized(TensorType::UINT8, {}, {}, 1.0f / 256, 0),
      BuiltinOptions::SoftmaxOptions, SoftmaxOptions(1.0f));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  // The two 0 codes sit 7 and 8 steps of ln 4 below the others. Their share, about 4^-8 / 1.25, is
  // far under half of 1/256, so it rounds to 0.
  EXPECT_THAT(result.values, ElementsAre(64, 64, 64, 64, 51, 205, 0, 0));
}

TEST(SoftmaxTest, QuantizedIsSoftmaxOfTheDequantizedRow) {
  const QuantCase cases[] = {
      {TensorType::UINT8, 0.1f, 0, 1.0f / 256, 0},
      {TensorType::INT8, 0.05f, 3, 1.0f / 256, -128},
      {TensorType::INT8, 0.37f, -7, 0.003f, -100},
  };
  for (const float beta : {1.0f, 0.7f}) {
    for (const QuantCase& c : cases) {
      SCOPED_TRACE(std::string(EnumNameTensorType(c.type)) + " case " +
                   std::to_string(&c - cases) + " beta " +
                   std::to_string(beta));
      // Rows of 16 values from the whole range of the type.
      std::vector<double> in;
      // 73 is odd, so i * 73 hits distinct residues mod 256. Within a row, i / 16 * 29 is
      // constant, so each row holds 16 distinct codes, and the offset changes from row to row.
      for (int i = 0; i < 128; ++i) {
        in.push_back(TypeMin(c.type) + (i * 73 + i / 16 * 29) % 256);
      }
      const OpResult result = RunOp(
          BuiltinOperator::SOFTMAX,
          {Quantized(c.type, {8, 16}, in, c.in_scale, c.in_zero_point)},
          Quantized(c.type, {}, {}, c.out_scale, c.out_zero_point),
          BuiltinOptions::SoftmaxOptions, SoftmaxOptions(beta));
      ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
      // The expected results dequantise, take the double softmax over rows of 16, then quantise.
      // The kernel must match that exactly, including clamping. With scale 0.003 and zero point
      // -100, any probability above (127 + 100) * 0.003 = 0.681 becomes 127.
      std::vector<double> real;
      for (const double q : in) {
        real.push_back(double{c.in_scale} * (q - c.in_zero_point));
      }
      std::vector<double> expected;
      for (const double p : SoftmaxReference(real, 16, beta)) {
        expected.push_back(ReferenceQuantize(p, c.out_scale, c.out_zero_point,
                                             TypeMin(c.type),
                                             TypeMax(c.type)));
      }
      EXPECT_THAT(result.values, ElementsAreArray(expected));
    }
  }
}

TEST(SoftmaxTest, RefusesWhatItCannotCompute) {
  // A negative beta is refused when the options are checked, even though the float input itself is
  // valid.
  const OpResult negative =
      RunOp(BuiltinOperator::SOFTMAX,
            {Typed(TensorType::FLOAT32, {2}, {1, 2})}, OpTensor(),
            BuiltinOptions::SoftmaxOptions, SoftmaxOptions(-1.0f));
  EXPECT_THAT(negative.errors,
              HasSubstr("SOFTMAX: beta (-1) must be finite and not negative."));
  // An empty shape holding one value has no last dimension to form rows from, so it is refused.
  const OpResult scalar =
      RunOp(BuiltinOperator::SOFTMAX, {Typed(TensorType::FLOAT32, {}, {1})},
            OpTensor(), BuiltinOptions::SoftmaxOptions, SoftmaxOptions(1.0f));
  EXPECT_THAT(scalar.errors, HasSubstr("SOFTMAX: the input must have at least "
                                       "one dimension."));
  // TANH refuses INT32 with the same wording of supported types as RELU.
  const OpResult tanh_int32 =
      RunOp(BuiltinOperator::TANH, {Typed(TensorType::INT32, {1}, {1})},
            Typed(TensorType::INT32));
  EXPECT_THAT(tanh_int32.errors,
              HasSubstr("TANH: the input has type INT32; supported are "
                        "FLOAT32, UINT8, INT8."));
}

}  // namespace
}  // namespace activations_test
}  // namespace tflite
