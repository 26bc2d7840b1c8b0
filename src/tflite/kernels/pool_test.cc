// MAX_POOL_2D and AVERAGE_POOL_2D: windows, strides, paddings, activations
// and element types against a direct reference; refused options.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"
#include "tflite/testing/quantization_reference.h"

namespace tflite {
namespace pool_test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Pointwise;
using testing::OpResult;
using testing::OpTensor;
using testing::Quantized;
using testing::RunOp;
using testing::Typed;

// Aggregate initialisation fills these fields in declared order, height before width, so {{}, 1,
// 1, 0, 1, SAME} is a 1x1 filter with stride height 0.
struct PoolShape {
  std::vector<int> input;  // NHWC
  int filter_height, filter_width;
  int stride_height, stride_width;
  Padding padding;
};

// The writer copies the shape by value, so it stays usable after the PoolShape is gone, and it
// never reads the input shape. Width comes before height in each pair passed to
// CreatePool2DOptions, the reverse of PoolShape.
testing::OptionsWriter PoolOptions(const PoolShape& s,
                                   ActivationFunctionType activation) {
  return [s, activation](flatbuffers::FlatBufferBuilder& fbb) {
    return CreatePool2DOptions(fbb, s.padding, s.stride_width, s.stride_height,
                               s.filter_width, s.filter_height, activation)
        .Union();
  };
}

// Pools the stored values directly, window by window: the largest, or the
// mean as a double (rounded half away from zero when `round`), over the
// input elements each window covers.
std::vector<double> PoolReference(const PoolShape& s,
                                  const std::vector<double>& in, bool max,
                                  bool round, std::vector<int>* out_shape) {
  const int batches = s.input[0], height = s.input[1], width = s.input[2],
            depth = s.input[3];
  // Matches ComputeOutSize with dilation 1. For {1, 5, 5, 2} with a 3x3 filter and stride 2 under
  // SAME, each side gives (5 + 1) / 2 = 3.
  const auto out_size = [&](int size, int filter, int stride) {
    return s.padding == Padding::SAME ? (size + stride - 1) / stride
                                      : (size - filter) / stride + 1;
  };
  const int out_height = out_size(height, s.filter_height, s.stride_height);
  const int out_width = out_size(width, s.filter_width, s.stride_width);
  // The padding before the first row and column is the lower half of the total, as in
  // ComputePaddingWithOffset; for the 5x5 case, (3 - 1) * 2 + 3 - 5 = 2 gives 1. Under VALID the
  // total is never positive, so this is 0. For the 2x2 input with stride 3, (1 - 1) * 3 + 1 - 2 =
  // -1 is clamped to 0.
  const int pad_top = std::max(
      0, ((out_height - 1) * s.stride_height + s.filter_height - height) / 2);
  const int pad_left = std::max(
      0, ((out_width - 1) * s.stride_width + s.filter_width - width) / 2);
  *out_shape = {batches, out_height, out_width, depth};
  std::vector<double> out;
  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      for (int ox = 0; ox < out_width; ++ox) {
        for (int c = 0; c < depth; ++c) {
          double best = -std::numeric_limits<double>::infinity();
          double sum = 0;
          int count = 0;
          for (int fy = 0; fy < s.filter_height; ++fy) {
            for (int fx = 0; fx < s.filter_width; ++fx) {
              const int y = oy * s.stride_height - pad_top + fy;
              const int x = ox * s.stride_width - pad_left + fx;
              // Taps in the padding are skipped and not counted, so the mean divides by the
              // covered elements only. In the 3x3 SAME case with a 3x3 filter, a corner window
              // averages 4 elements, not 9.
              if (y < 0 || y >= height || x < 0 || x >= width) continue;
              const double v = in[((b * height + y) * width + x) * depth + c];
              best = std::max(best, v);
              sum += v;
              ++count;
            }
          }
          const double mean = sum / count;
          // std::round takes halves away from zero, the rounding the quantised average is checked
          // against; the max needs no rounding.
          out.push_back(max ? best : round ? std::round(mean) : mean);
        }
      }
    }
  }
  return out;
}

// Spread, repeatable values in [low, high].
std::vector<double> TestValues(int count, int low, int high) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    // Values step by 37 modulo the range size, starting 11 above low; for -50 to 50 they begin
    // -39, -2, 35. 37 shares no factor with 101 or 256, so up to that many values in a row are
    // distinct, more than the 72 elements of the largest shape.
    values.push_back(low + (i * 37 + 11) % (high - low + 1));
  }
  return values;
}

const PoolShape kShapes[] = {
    {{1, 4, 4, 1}, 2, 2, 2, 2, Padding::VALID},
    {{1, 5, 5, 2}, 3, 3, 2, 2, Padding::SAME},
    {{2, 3, 4, 3}, 2, 3, 1, 1, Padding::SAME},
    {{1, 6, 5, 1}, 3, 2, 3, 1, Padding::VALID},
    {{1, 3, 3, 2}, 3, 3, 1, 1, Padding::SAME},  // windows over padding
    {{1, 2, 2, 1}, 1, 1, 3, 3, Padding::SAME},  // stride beyond the input
};

struct OpCase {
  BuiltinOperator op;
  bool max;
};
const OpCase kOps[] = {{BuiltinOperator::MAX_POOL_2D, true},
                       {BuiltinOperator::AVERAGE_POOL_2D, false}};

TEST(PoolTest, FloatMatchesReference) {
  for (const OpCase& op : kOps) {
    for (const PoolShape& s : kShapes) {
      // &s - kShapes is the shape's index, which names the failing shape in the trace.
      SCOPED_TRACE(std::string(EnumNameBuiltinOperator(op.op)) + " shape " +
                   std::to_string(&s - kShapes));
      int count = 1;
      for (const int dim : s.input) count *= dim;
      std::vector<double> values = TestValues(count, -50, 50);
      // Scaling by 0.125 gives fractions that float holds exactly. Means over 9 or 6 elements are
      // still inexact, hence the 1e-6 tolerance.
      for (double& v : values) v *= 0.125;
      const OpResult result =
          RunOp(op.op, {Typed(TensorType::FLOAT32, s.input, values)},
                OpTensor(), BuiltinOptions::Pool2DOptions,
                PoolOptions(s, ActivationFunctionType::NONE));
      ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
      std::vector<int> shape;
      const std::vector<double> expected =
          PoolReference(s, values, op.max, false, &shape);
      EXPECT_EQ(result.shape, shape);
      EXPECT_THAT(result.values, Pointwise(DoubleNear(1e-6), expected));
    }
  }
}

TEST(PoolTest, QuantizedMatchesReferenceToTheBit) {
  struct TypeCase {
    TensorType type;
    int low, high, zero_point;
  };
  const TypeCase types[] = {{TensorType::UINT8, 0, 255, 100},
                            {TensorType::INT8, -128, 127, -10}};
  for (const OpCase& op : kOps) {
    for (const TypeCase& t : types) {
      for (const PoolShape& s : kShapes) {
        SCOPED_TRACE(std::string(EnumNameBuiltinOperator(op.op)) + " " +
                     EnumNameTensorType(t.type) + " shape " +
                     std::to_string(&s - kShapes));
        int count = 1;
        for (const int dim : s.input) count *= dim;
        const std::vector<double> values = TestValues(count, t.low, t.high);
        // Input and output share scale and zero point. So the largest stored value is the stored
        // form of the largest real one, and the stored mean is the zero point plus the real mean
        // divided by the scale. The reference can therefore pool stored values directly and must
        // match exactly.
        const OpResult result = RunOp(
            op.op, {Quantized(t.type, s.input, values, 0.5f, t.zero_point)},
            Quantized(t.type, {}, {}, 0.5f, t.zero_point),
            BuiltinOptions::Pool2DOptions,
            PoolOptions(s, ActivationFunctionType::NONE));
        ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
        std::vector<int> shape;
        EXPECT_THAT(result.values,
                    ElementsAreArray(
                        PoolReference(s, values, op.max, true, &shape)));
      }
    }
  }
}

TEST(PoolTest, FusedActivationsClampInTheOutputDomain) {
  // One 2x2 window per output over values chosen around the clamp bounds.
  const PoolShape s{{1, 2, 8, 1}, 2, 2, 2, 2, Padding::VALID};
  // The 2x2 filter and stride on this 2x8 input give four windows side by side. Their real maxima
  // are -4, 3, 7 and 11, and their means are -6.5, 1.75, 5.75 and 9.75. Each activation then
  // clamps these, as RELU6 takes 7 and 11 to 6.
  const std::vector<double> real = {-8, -4, 1, 3, 5, 7, 9, 10,
                                    -8, -6, 1, 2, 5, 6, 9, 11};
  struct ActivationCase {
    ActivationFunctionType activation;
    std::vector<double> max_pool;
    std::vector<double> average_pool;
  };
  const ActivationCase cases[] = {
      {ActivationFunctionType::RELU, {0, 3, 7, 11}, {0, 1.75, 5.75, 9.75}},
      {ActivationFunctionType::RELU6, {0, 3, 6, 6}, {0, 1.75, 5.75, 6}},
      {ActivationFunctionType::RELU_N1_TO_1, {-1, 1, 1, 1}, {-1, 1, 1, 1}},
  };
  for (const ActivationCase& c : cases) {
    SCOPED_TRACE(EnumNameActivationFunctionType(c.activation));
    const auto run = [&](BuiltinOperator op, const OpTensor& input,
                         const OpTensor& output) {
      return RunOp(op, {input}, output, BuiltinOptions::Pool2DOptions,
                   PoolOptions(s, c.activation));
    };
    const OpTensor input = Typed(TensorType::FLOAT32, s.input, real);
    EXPECT_THAT(run(BuiltinOperator::MAX_POOL_2D, input, OpTensor()).values,
                ElementsAreArray(c.max_pool));
    EXPECT_THAT(
        run(BuiltinOperator::AVERAGE_POOL_2D, input, OpTensor()).values,
        ElementsAreArray(c.average_pool));
    // Scale 0.25 and zero point 40: real r is stored as 40 + 4r.
    std::vector<double> stored;
    // Stored values run from 8 to 84, inside uint8, and every window's real mean is a multiple of
    // 0.25. So the stored means are whole numbers (14, 47, 63, 79) and need no rounding. The
    // clamped quantised results then convert back to exactly the float expectations.
    for (const double r : real) stored.push_back(40 + 4 * r);
    const OpTensor q_input =
        Quantized(TensorType::UINT8, s.input, stored, 0.25f, 40);
    const OpTensor q_output = Quantized(TensorType::UINT8, {}, {}, 0.25f, 40);
    const auto to_real = [](const std::vector<double>& q) {
      std::vector<double> r;
      for (const double v : q) r.push_back((v - 40) / 4);
      return r;
    };
    EXPECT_THAT(
        to_real(run(BuiltinOperator::MAX_POOL_2D, q_input, q_output).values),
        ElementsAreArray(c.max_pool));
    EXPECT_THAT(to_real(run(BuiltinOperator::AVERAGE_POOL_2D, q_input,
                            q_output).values),
                ElementsAreArray(c.average_pool));
  }
}

TEST(PoolTest, AverageOfQuantizedValuesRoundsHalfAwayFromZero) {
  // Means 1.5, -1.5, 2.5 and -2.5 of stored int8 values.
  const PoolShape s{{1, 1, 8, 1}, 1, 2, 1, 2, Padding::VALID};
  // Scale 1 and zero point 0 make stored and real values equal. 2.5 going to 3 and -2.5 to -3
  // rules out rounding halves to even.
  const OpResult result =
      RunOp(BuiltinOperator::AVERAGE_POOL_2D,
            {Quantized(TensorType::INT8, s.input, {1, 2, -1, -2, 2, 3, -3, -2},
                       1.0f, 0)},
            Quantized(TensorType::INT8, {}, {}, 1.0f, 0),
            BuiltinOptions::Pool2DOptions,
            PoolOptions(s, ActivationFunctionType::NONE));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.values, ElementsAre(2, -2, 3, -3));
}

// Every case runs MAX_POOL_2D and fails one check of PreparePool. The checks run in order: types,
// rank, strides and filter, padding kind, activation and quantisation, then fit. Each case is
// valid up to the check it targets, and PoolShape's input stays empty because the tensor comes
// from `input`.
TEST(PoolTest, RefusesWhatItCannotCompute) {
  const OpTensor image = Typed(TensorType::FLOAT32, {1, 2, 2, 1}, {1, 2, 3, 4});
  struct ErrorCase {
    const char* name;
    OpTensor input;
    OpTensor output;
    PoolShape shape;
    ActivationFunctionType activation;
    const char* message;
  };
  // "zero stride" sets stride height 0 and "zero filter" sets filter width 0, each reported height
  // by width. A 3-high VALID filter on the 2-high image makes ComputeOutSize return 0, which fails
  // the fit check.
  const ErrorCase cases[] = {
      {"zero stride", image, OpTensor(), {{}, 1, 1, 0, 1, Padding::SAME},
       ActivationFunctionType::NONE,
       "MAX_POOL_2D: strides (0x1) and filter size (1x1) must be positive."},
      {"zero filter", image, OpTensor(), {{}, 1, 0, 1, 1, Padding::SAME},
       ActivationFunctionType::NONE,
       "MAX_POOL_2D: strides (1x1) and filter size (1x0) must be positive."},
      {"filter larger than input", image, OpTensor(),
       {{}, 3, 1, 1, 1, Padding::VALID}, ActivationFunctionType::NONE,
       "MAX_POOL_2D: a 3x1 filter does not fit the 2x2 input."},
      {"rank 3", Typed(TensorType::FLOAT32, {2, 2, 1}, {1, 2, 3, 4}),
       OpTensor(), {{}, 1, 1, 1, 1, Padding::SAME},
       ActivationFunctionType::NONE,
       "MAX_POOL_2D: the input must have rank 4, not 3."},
      {"int32", Typed(TensorType::INT32, {1, 1, 1, 1}, {1}),
       Typed(TensorType::INT32), {{}, 1, 1, 1, 1, Padding::SAME},
       ActivationFunctionType::NONE,
       "MAX_POOL_2D: the input has type INT32; supported are FLOAT32, UINT8, "
       "INT8."},
      {"tanh", image, OpTensor(), {{}, 1, 1, 1, 1, Padding::SAME},
       ActivationFunctionType::TANH, "Fused activation 4 is not supported."},
      {"requantising",
       Quantized(TensorType::INT8, {1, 1, 1, 1}, {1}, 1.0f, 0),
       Quantized(TensorType::INT8, {}, {}, 2.0f, 0),
       {{}, 1, 1, 1, 1, Padding::SAME}, ActivationFunctionType::NONE,
       "MAX_POOL_2D: the output must be quantized like the input"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpResult result =
        RunOp(BuiltinOperator::MAX_POOL_2D, {c.input}, c.output,
              BuiltinOptions::Pool2DOptions,
              PoolOptions(c.shape, c.activation));
    EXPECT_EQ(result.status, kTfLiteError);
    // For requantising, only the message prefix is matched, not the scales it names.
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace pool_test
}  // namespace tflite
