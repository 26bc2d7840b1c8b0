// ADD, SUB and MUL: broadcasting, fused activations, quantised arithmetic
// against the scheme's integer pipeline, and refused inputs.

#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/float_op_runner.h"
#include "tflite/testing/op_runner.h"
#include "tflite/testing/quantization_reference.h"

namespace tflite {
namespace binary_op_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::FloatTensor;
using testing::OpResult;
using testing::OpTensor;
using testing::Quantized;
using testing::ReferenceMultiplier;
using testing::ReferenceQuantize;
using testing::ReferenceQuantizeMultiplier;
using testing::ReferenceRescale;
using testing::RunFloatOp;
using testing::RunOp;

// Returns a writer that puts ADD options with the given fused activation into the model being
// built; the same writer shape serves every run below.
testing::OptionsWriter AddOptions(ActivationFunctionType activation) {
  return [activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateAddOptions(fbb, activation).Union();
  };
}

// Same as AddOptions, for MUL's options table.
testing::OptionsWriter MulOptions(ActivationFunctionType activation) {
  return [activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateMulOptions(fbb, activation).Union();
  };
}

// One float ADD run: two inputs, then the expected output shape and its values in row-major order.
struct BroadcastCase {
  const char* name;
  FloatTensor a;
  FloatTensor b;
  std::vector<int> shape;
  std::vector<float> sum;
};

TEST(AddTest, BroadcastsLikeNumpy) {
  // "both sides" broadcasts each input along the other's unit dimension: row 0 is 1 + {10, 20, 30}
  // = {11, 21, 31}, row 1 is 2 + {10, 20, 30}. "scalar" is a rank-0 input that broadcasts across
  // all four dimensions. In "empty", the leading 0 makes the flat size 0, so
  // ForEachBroadcastElement returns before it builds strides; only the shape must come out.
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
      // Empty, with dimensions whose product does not fit 64 bits.
      {"empty", {{0, 1 << 30, 1 << 30, 1 << 30}, {}}, {{1}, {1}},
       {0, 1 << 30, 1 << 30, 1 << 30}, {}},
  };
  // SCOPED_TRACE tags any failure with the case name. An ASSERT failure returns from the whole
  // test, so the cases after it are not run.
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

// Adding zeros leaves `a` as it is, so the output shows only the clamp: RELU6 gives [0, 6] (-5 →
// 0, 10 → 6), RELU_N1_TO_1 gives [-1, 1].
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

// Same as AddOptions, for SUB's options table.
testing::OptionsWriter SubOptions(ActivationFunctionType activation) {
  return [activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateSubOptions(fbb, activation).Union();
  };
}

// The options of `op` with `activation`.
struct BinaryOp {
  BuiltinOperator op;
  BuiltinOptions options_type;
  // Builds this operator's options for an activation, so one table of cases can drive ADD, SUB and
  // MUL.
  testing::OptionsWriter (*options)(ActivationFunctionType);
};
const BinaryOp kAdd{BuiltinOperator::ADD, BuiltinOptions::AddOptions,
                    AddOptions};
const BinaryOp kSub{BuiltinOperator::SUB, BuiltinOptions::SubOptions,
                    SubOptions};
const BinaryOp kMul{BuiltinOperator::MUL, BuiltinOptions::MulOptions,
                    MulOptions};

// Row-vector broadcast: 1 - 10 = -9 and 4 - 10 = -6. In the RELU run, a [2, 1] against b [1, 2]
// gives 100 - 1 = 99, 100 - 0.25 = 99.75, 0.5 - 1 = -0.5 → 0 and 0.5 - 0.25 = 0.25.
TEST(SubTest, SubtractsWithBroadcastAndActivation) {
  const auto plain = RunFloatOp(
      BuiltinOperator::SUB, {{{2, 3}, {1, 2, 3, 4, 5, 6}}, {{3}, {10, 20, 30}}},
      BuiltinOptions::SubOptions, SubOptions(ActivationFunctionType::NONE));
  ASSERT_EQ(plain.status, kTfLiteOk) << plain.errors;
  EXPECT_EQ(plain.shape, (std::vector<int>{2, 3}));
  EXPECT_THAT(plain.values, ElementsAre(-9, -18, -27, -6, -15, -24));
  const auto relu = RunFloatOp(
      BuiltinOperator::SUB, {{{2, 1}, {100, 0.5f}}, {{1, 2}, {1, 0.25f}}},
      BuiltinOptions::SubOptions, SubOptions(ActivationFunctionType::RELU));
  EXPECT_THAT(relu.values, ElementsAre(99, 99.75f, 0, 0.25f));
}

// Hand-worked quantised results, rounding included: ADD and SUB round the
// last step half away from zero, MUL's single rescaling rounds half upward.
TEST(QuantizedBinaryTest, HandWorkedRounding) {
  // `expected` is the output's stored value, not its real value.
  struct Case {
    const char* name;
    BinaryOp op;
    OpTensor a, b, output;
    double expected;
  };
  // Each case lands on a half step, so the rounding rule decides the result. add: 3.5 steps → 4.
  // sub: -0.5 steps → -1, plus zero point 10 gives 9. mul up: 7.5 → 8, but mul down: -7.5 → -7.
  // offsets: 28 / 0.5 = 56 steps, plus zero point 3 gives 59.
  const Case cases[] = {
      // 1.5 + 2 = 3.5 at scale 1.
      {"add", kAdd, Quantized(TensorType::UINT8, {1}, {3}, 0.5f, 0),
       Quantized(TensorType::UINT8, {1}, {4}, 0.5f, 0),
       Quantized(TensorType::UINT8, {}, {}, 1.0f, 0), 4},
      // 1.5 - 2 = -0.5 at scale 1, zero point 10.
      {"sub", kSub, Quantized(TensorType::UINT8, {1}, {3}, 0.5f, 0),
       Quantized(TensorType::UINT8, {1}, {4}, 0.5f, 0),
       Quantized(TensorType::UINT8, {}, {}, 1.0f, 10), 9},
      // 1.5 * 2.5 = 3.75 = 7.5 steps of 0.5.
      {"mul up", kMul, Quantized(TensorType::INT8, {1}, {3}, 0.5f, 0),
       Quantized(TensorType::INT8, {1}, {5}, 0.5f, 0),
       Quantized(TensorType::INT8, {}, {}, 0.5f, 0), 8},
      // -1.5 * 2.5 = -7.5 steps of 0.5.
      {"mul down", kMul, Quantized(TensorType::INT8, {1}, {-3}, 0.5f, 0),
       Quantized(TensorType::INT8, {1}, {5}, 0.5f, 0),
       Quantized(TensorType::INT8, {}, {}, 0.5f, 0), -7},
      // Zero points: (200 - 128) * 0.25 + (10 - 5) * 2 = 28 at scale 0.5.
      {"offsets", kAdd, Quantized(TensorType::UINT8, {1}, {200}, 0.25f, 128),
       Quantized(TensorType::UINT8, {1}, {10}, 2.0f, 5),
       Quantized(TensorType::UINT8, {}, {}, 0.5f, 3), 59},
  };
  // No activation here, so the clamp cannot hide a rounding difference.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpResult result =
        RunOp(c.op.op, {c.a, c.b}, c.output, c.op.options_type,
              c.op.options(ActivationFunctionType::NONE));
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_THAT(result.values, ElementsAre(c.expected));
  }
}

// The scheme's result for one pair of stored values, before clamping.
int64_t ReferenceBinary(BuiltinOperator op, int64_t a, int64_t b,
                        const OpTensor& ta, const OpTensor& tb,
                        const OpTensor& out) {
  // Only the first scale and zero point are read, which matches the per-tensor quantisation
  // PrepareBinary requires.
  const double sa = ta.scales[0], sb = tb.scales[0], so = out.scales[0];
  const int64_t za = ta.zero_points[0], zb = tb.zero_points[0],
                zo = out.zero_points[0];
  // MUL rescales the product of the offset stored values once, by sa * sb / so.
  if (op == BuiltinOperator::MUL) {
    return zo + ReferenceRescale((a - za) * (b - zb),
                                 ReferenceQuantizeMultiplier(sa * sb / so));
  }
  // ADD and SUB repeat PrepareAdditiveRescaling step by step. Here 1 << 20 stands for
  // kAdditiveLeftShift, so a change to that constant must be made here too, or the bit-exact test
  // fails.
  const double twice_max = 2 * std::max(sa, sb);
  const int64_t scaled_a = ReferenceRescale(
      (a - za) * (1 << 20), ReferenceQuantizeMultiplier(sa / twice_max));
  const int64_t scaled_b = ReferenceRescale(
      (b - zb) * (1 << 20), ReferenceQuantizeMultiplier(sb / twice_max));
  const int64_t sum =
      op == BuiltinOperator::ADD ? scaled_a + scaled_b : scaled_a - scaled_b;
  // The common-scale sum is rescaled by twice_max / (2^20 * so) and moved by the output zero
  // point, as AdditiveResult does.
  return zo + ReferenceRescale(
                  sum, ReferenceQuantizeMultiplier(twice_max /
                                                   ((1 << 20) * so)));
}

TEST(QuantizedBinaryTest, MatchesTheIntegerPipelineToTheBit) {
  struct QuantCase {
    TensorType type;
    float scale_a;
    int zero_a;
    float scale_b;
    int zero_b;
    float scale_out;
    int zero_out;
  };
  // The first case has equal input scales. The others have unequal scales and zero points, some at
  // the very end of the type's range.
  const QuantCase quantizations[] = {
      {TensorType::UINT8, 0.5f, 128, 0.5f, 128, 1.0f, 128},
      {TensorType::UINT8, 0.0235f, 3, 0.0711f, 200, 0.0429f, 90},
      {TensorType::INT8, 0.1f, -128, 0.013f, 5, 0.25f, 0},
      {TensorType::INT8, 0.004f, 0, 0.5f, -20, 0.0079f, -128},
  };
  const ActivationFunctionType activations[] = {
      ActivationFunctionType::NONE, ActivationFunctionType::RELU,
      ActivationFunctionType::RELU6, ActivationFunctionType::RELU_N1_TO_1};
  // 3 operators × 4 quantisations × 4 activations gives 48 runs, each checked on all 256 outputs.
  for (const BinaryOp& op : {kAdd, kSub, kMul}) {
    for (const QuantCase& q : quantizations) {
      for (const ActivationFunctionType activation : activations) {
        // `&q - quantizations` is the index of the current quantisation case.
        SCOPED_TRACE(std::string(EnumNameBuiltinOperator(op.op)) + " " +
                     EnumNameActivationFunctionType(activation) + " case " +
                     std::to_string(&q - quantizations));
        // `low` is the type's smallest stored value; low + 255 is its largest.
        const int low = q.type == TensorType::UINT8 ? 0 : -128;
        // a: [16, 16], every stored value; b: [16], broadcast along rows.
        std::vector<double> a_values, b_values;
        // The 256 values of `a` cover every stored value of the type exactly once.
        for (int i = 0; i < 256; ++i) a_values.push_back(low + i);
        // i * 97 % 256 for i from 0 to 15 gives 16 distinct values spread over the range (0, 97,
        // 194, 35, ...).
        for (int i = 0; i < 16; ++i) b_values.push_back(low + (i * 97) % 256);
        const OpTensor a =
            Quantized(q.type, {16, 16}, a_values, q.scale_a, q.zero_a);
        const OpTensor b =
            Quantized(q.type, {16}, b_values, q.scale_b, q.zero_b, true);
        // The output gets an empty shape; the kernel's Prepare sets the real shape by
        // broadcasting.
        const OpTensor out =
            Quantized(q.type, {}, {}, q.scale_out, q.zero_out);
        const OpResult result = RunOp(op.op, {a, b}, out, op.options_type,
                                      op.options(activation));
        ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
        EXPECT_EQ(result.shape, (std::vector<int>{16, 16}));
        // With NONE, ±1e9 stands for no bound: once quantised and clamped to [low, low + 255], it
        // becomes the type's limit.
        const double real_low =
            activation == ActivationFunctionType::NONE   ? -1e9
            : activation == ActivationFunctionType::RELU_N1_TO_1 ? -1
                                                                 : 0;
        const double real_high =
            activation == ActivationFunctionType::RELU6          ? 6
            : activation == ActivationFunctionType::RELU_N1_TO_1 ? 1
                                                                 : 1e9;
        // The real bounds are quantised with the output's scale and zero point, which gives the
        // clamp range that the kernel takes from CalculateActivationRangeQuantized.
        const int64_t act_min = ReferenceQuantize(
            real_low, q.scale_out, q.zero_out, low, low + 255);
        const int64_t act_max = ReferenceQuantize(
            real_high, q.scale_out, q.zero_out, low, low + 255);
        std::vector<double> expected;
        // `b` broadcasts along the last dimension, so output i pairs a[i] with b[i % 16].
        for (int i = 0; i < 256; ++i) {
          const int64_t value =
              ReferenceBinary(op.op, static_cast<int64_t>(a_values[i]),
                              static_cast<int64_t>(b_values[i % 16]), a, b,
                              out);
          expected.push_back(std::clamp(value, act_min, act_max));
        }
        EXPECT_THAT(result.values, ElementsAreArray(expected));
      }
    }
  }
}

// [1.5, -2, 3, -4] × [2, 3] by rows gives 3, -6, 6, -12; RELU turns both negatives to 0.
TEST(MulTest, MultipliesWithBroadcastAndActivation) {
  const auto result = RunFloatOp(
      BuiltinOperator::MUL,
      {{{2, 2}, {1.5f, -2, 3, -4}}, {{2}, {2, 3}, true}},
      BuiltinOptions::MulOptions, MulOptions(ActivationFunctionType::RELU));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.values, ElementsAre(3, 0, 6, 0));
}

TEST(BinaryOpTest, RefusesWhatItCannotCompute) {
  // The last dimensions 3 and 2 differ and neither is 1, so CalculateShapeForBroadcast fails in
  // Prepare.
  const auto shapes = RunFloatOp(
      BuiltinOperator::ADD, {{{2, 3}, {}}, {{2}, {}}},
      BuiltinOptions::AddOptions, AddOptions(ActivationFunctionType::NONE));
  EXPECT_EQ(shapes.status, kTfLiteError);
  EXPECT_THAT(shapes.errors,
              HasSubstr("Shapes [2, 3] and [2] cannot be broadcast."));
  // A failed Prepare also reports the node's index and operator name.
  EXPECT_THAT(shapes.errors, HasSubstr("Node number 0 (ADD) failed to prepare"));

  // PrepareBinary passes the activation to CalculateActivationRange, which refuses this one and
  // names it by its numeric value.
  const auto tanh = RunFloatOp(
      BuiltinOperator::MUL, {{{1}, {1}}, {{1}, {1}}},
      BuiltinOptions::MulOptions, MulOptions(ActivationFunctionType::TANH));
  EXPECT_EQ(tanh.status, kTfLiteError);
  EXPECT_THAT(tanh.errors, HasSubstr("Fused activation 4 is not supported."));

  // The header path and the failed check are matched separately, so the text between them in the
  // message need not be fixed.
  const auto one_input =
      RunFloatOp(BuiltinOperator::ADD, {{{1}, {1}}}, BuiltinOptions::AddOptions,
                 AddOptions(ActivationFunctionType::NONE));
  EXPECT_EQ(one_input.status, kTfLiteError);
  EXPECT_THAT(one_input.errors,
              HasSubstr("tflite/kernels/binary_op.h:"));
  EXPECT_THAT(one_input.errors, HasSubstr(" NumInputs(node) != 2 (1 != 2)"));

  struct ErrorCase {
    const char* name;
    BinaryOp op;
    OpTensor a, b, output;
    const char* message;
  };
  // Each case fails a different check in PrepareBinary. INT32 fails the type list, and a second
  // input of another type fails EnsureSameType. Two scales fail CheckPerTensorQuantization. In the
  // last case, MUL's output factor is 1e5 × 1e5 / 1e-5 = 1e15.
  const ErrorCase cases[] = {
      {"int32", kSub, testing::Typed(TensorType::INT32, {1}, {1}),
       testing::Typed(TensorType::INT32, {1}, {1}),
       testing::Typed(TensorType::INT32),
       "SUB: the first input has type INT32; supported are FLOAT32, UINT8, "
       "INT8."},
      {"mixed types", kAdd, Quantized(TensorType::UINT8, {1}, {1}, 1.0f, 0),
       Quantized(TensorType::INT8, {1}, {1}, 1.0f, 0),
       Quantized(TensorType::UINT8, {}, {}, 1.0f, 0),
       "ADD: the second input has type INT8; it must be UINT8."},
      {"per-channel", kMul, Quantized(TensorType::INT8, {2}, {1, 2}, 1.0f, 0),
       [] {
         // Giving the second input two scales and zero points makes its quantisation per-channel.
         OpTensor t = Quantized(TensorType::INT8, {2}, {1, 2}, 1.0f, 0);
         t.scales = {1.0f, 2.0f};
         t.zero_points = {0, 0};
         return t;
       }(),
       Quantized(TensorType::INT8, {}, {}, 1.0f, 0),
       "MUL: the second input needs one quantization scale and zero point "
       "for the whole tensor."},
      {"negative scale", kAdd,
       Quantized(TensorType::INT8, {1}, {1}, -1.0f, 0),
       Quantized(TensorType::INT8, {1}, {1}, 1.0f, 0),
       Quantized(TensorType::INT8, {}, {}, 1.0f, 0),
       "ADD: the first input has quantization scale -1; it must be finite "
       "and above 0."},
      {"unrepresentable", kMul,
       Quantized(TensorType::UINT8, {1}, {1}, 1e5f, 0),
       Quantized(TensorType::UINT8, {1}, {1}, 1e5f, 0),
       Quantized(TensorType::UINT8, {}, {}, 1e-5f, 0),
       "MUL: the output rescaling factor 1e+15 cannot be represented"},
  };
  // Only a substring is matched, so each message may carry more text around it.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpResult result =
        RunOp(c.op.op, {c.a, c.b}, c.output, c.op.options_type,
              c.op.options(ActivationFunctionType::NONE));
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace binary_op_test
}  // namespace tflite
