// FULLY_CONNECTED against a case worked out by hand, and against direct sums
// on a table of shapes and activations for every type and both kernels.

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/conv_test_util.h"

namespace tflite {
namespace fully_connected_test {
namespace {

using ::testing::ElementsAre;
using testing::Float;
using testing::OpTensor;

// The initialisers are positional: activation, keep_num_dims, then format.
struct Options {
  TfLiteFusedActivation activation = kTfLiteActNone;
  bool keep_num_dims = false;
  FullyConnectedOptionsWeightsFormat format =
      FullyConnectedOptionsWeightsFormat::DEFAULT;
};

testing::OpResult RunFullyConnected(const std::vector<OpTensor>& inputs,
                                    const OpTensor& output, const Options& o,
                                    const OpResolver* resolver = nullptr) {
  return testing::RunOp(
      BuiltinOperator::FULLY_CONNECTED, inputs, output,
      BuiltinOptions::FullyConnectedOptions,
      [o](flatbuffers::FlatBufferBuilder& fbb) {
        // The builder takes the format before keep_num_dims, which is the reverse of the field
        // order in Options.
        return CreateFullyConnectedOptions(
                   fbb, testing::SchemaActivation(o.activation), o.format,
                   o.keep_num_dims)
            .Union();
      },
      5, resolver);
}

// The output is row by row: 1+2+3+1 = 7, 0+4-3 = 1, -1+0+1+1 = 1, 0+0-1 = -1.
TEST(FullyConnectedTest, MatchesAHandWorkedCase) {
  // Rows (1, 2, 3) and (-1, 0, 1); units (1, 1, 1) + 1 and (0, 2, -1) + 0.
  const auto result = RunFullyConnected(
      {Float({2, 3}, {1, 2, 3, -1, 0, 1}),
       Float({2, 3}, {1, 1, 1, 0, 2, -1}, true), Float({2}, {1, 0}, true)},
      OpTensor{}, {});
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.shape, ElementsAre(2, 2));
  EXPECT_THAT(result.values, ElementsAre(7, 1, 1, -1));
}

struct SweepCase {
  const char* name;
  std::vector<int> input_shape;
  int depth;
  int units;
  Options options;
  bool bias;
  // output_shape is what the op must produce. In the 4-D case 24 elements / 6 give 4 rows, so [4,
  // 3]; keep_num_dims turns [2, 3, 5] into [2, 3, 4].
  std::vector<int> output_shape;
};

TEST(FullyConnectedTest, MatchesDirectSumsForEveryTypeAndKernel) {
  const SweepCase cases[] = {
      {"one row", {1, 8}, 8, 5, {}, true, {1, 5}},
      {"three rows relu", {3, 6}, 6, 4, {kTfLiteActRelu}, true, {3, 4}},
      {"4-D input read as rows of 6, relu6",
       {2, 2, 2, 3},
       6,
       3,
       {kTfLiteActRelu6},
       true,
       {4, 3}},
      {"keep_num_dims, no bias",
       {2, 3, 5},
       5,
       4,
       {kTfLiteActNone, true},
       false,
       {2, 3, 4}},
      {"deep rows relu_n1_to_1",
       {2, 300},
       300,
       7,
       {kTfLiteActReluN1To1},
       true,
       {2, 7}},
  };
  unsigned seed = 300;
  for (const SweepCase& c : cases) {
    for (const testing::Arithmetic arithmetic : testing::kAllArithmetic) {
      SCOPED_TRACE(std::string(c.name) + " " +
                   testing::ArithmeticName(arithmetic));
      const int depth = c.depth;
      testing::ConvTensors t =
          testing::MakeConvTensors(arithmetic, c.input_shape, {c.units, depth},
                                   0, c.bias, c.options.activation, seed++);
      // The rows are the input's elements in groups of depth, whatever its rank.
      const int64_t rows = testing::Count(c.input_shape) / depth;
      std::vector<double> sums;
      std::vector<double> abs_sums;
      for (int64_t r = 0; r < rows; ++r) {
        for (int u = 0; u < c.units; ++u) {
          double sum = 0;
          double abs_sum = 0;
          for (int k = 0; k < depth; ++k) {
            // Input rows and weight rows are both depth values long and contiguous, so the same k
            // indexes both.
            const double product = t.centred_input[r * depth + k] *
                                   t.centred_filter[u * depth + k];
            sum += product;
            abs_sum += std::fabs(product);
          }
          sums.push_back(sum);
          abs_sums.push_back(abs_sum);
        }
      }
      testing::ExpectOutputsOnKernels(
          &t, sums, abs_sums, c.output_shape, testing::AllKernels(),
          [&](const OpResolver* resolver) {
            return RunFullyConnected(testing::Inputs(t), t.output, c.options,
                                     resolver);
          });
    }
  }
}

// The weights give 2 units of depth 3. Every case breaks exactly one rule: the keep_num_dims input
// has 6 elements, which divide into rows of 3, but its last dimension is 2; the shuffled format is
// refused even though the shapes fit; the bias has 3 values for 2 units.
TEST(FullyConnectedTest, RefusesInconsistentTensorsAndOptions) {
  const OpTensor weights = Float({2, 3}, std::vector<double>(6, 1), true);
  const testing::RefusalCase<Options> cases[] = {
      {"weights rank",
       {Float({1, 6}, std::vector<double>(6, 1)),
        Float({1, 2, 3}, std::vector<double>(6, 1), true)},
       {},
       "FULLY_CONNECTED: the weights must have 2 dimensions, not 3."},
      {"rows",
       {Float({1, 7}, std::vector<double>(7, 1)), weights},
       {},
       "an input of 7 elements in 2 dimensions does not make rows of the "
       "weights' depth 3"},
      {"keep_num_dims depth",
       {Float({3, 2}, std::vector<double>(6, 1)), weights},
       {kTfLiteActNone, true},
       "does not make rows of the weights' depth 3"},
      {"shuffled weights",
       {Float({1, 3}, {1, 2, 3}), weights},
       {kTfLiteActNone, false,
        FullyConnectedOptionsWeightsFormat::SHUFFLED4x16INT8},
       "only the default weights format is supported"},
      {"bias size",
       {Float({1, 3}, {1, 2, 3}), weights, Float({3}, {0, 0, 0}, true)},
       {},
       "one value for each of the 2 output channels"},
  };
  // Each case runs with an unspecified output tensor, and its expected message is checked against
  // the log.
  testing::ExpectRefusals(
      cases, [](const std::vector<OpTensor>& inputs, const Options& options) {
        return RunFullyConnected(inputs, OpTensor{}, options);
      });
}

}  // namespace
}  // namespace fully_connected_test
}  // namespace tflite
