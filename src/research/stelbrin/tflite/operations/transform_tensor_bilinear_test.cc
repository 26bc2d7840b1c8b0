/*
 * Tests the bilinear tensor transform through a harness that runs a custom operator. Resample
 * builds the input, a flat matrix tensor and an output prefilled with 7, so untouched outputs stay
 * visible. The tests cover exact copies under the identity, hand-computed interpolations for
 * positions and centres, out-of-range samples, empty inputs, the version-1 "mode" rule and
 * preparation failures.
 */
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace transform_tensor_test {
namespace {

using op_testing::FlexMap;
using op_testing::Floats;
using op_testing::Prefilled;
using op_testing::RunKitOp;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tflite::testing::CustomOpResult;

const char* Name(int version) {
  return version == 1 ? "TransformTensor" : "TransformTensorBilinear";
}

// A row-major 4 x 4 matrix with rows 0 and 1 given; rows 2 and 3 and column
// 2 hold values that must not matter.
std::vector<double> Matrix(double m0, double m1, double m3, double m4,
                           double m5, double m7) {
  // Places the six read values at indices 0, 1, 3, 4, 5 and 7 of a row-major 4 x 4 matrix.
  return {m0, m1, 99, m3, m4, m5, 99, m7, 9, 9, 9, 9, 9, 9, 9, 9};
}

const std::vector<double> kIdentity = Matrix(1, 0, 0, 0, 1, 0);

CustomOpResult Resample(int version, std::vector<uint8_t> options,
                        const std::vector<int>& in_shape,
                        const std::vector<double>& in,
                        const std::vector<double>& matrix,
                        const std::vector<int>& out_shape) {
  // The product of the output shape gives the number of prefilled 7s.
  int out_elements = 1;
  for (const int d : out_shape) out_elements *= d;
  return RunKitOp(
      Name(version), version, std::move(options),
      {Floats(in_shape, in), Floats({static_cast<int>(matrix.size())}, matrix)},
      {Prefilled(out_shape, out_elements, 7)});
}

// value(row, column) = 10 row + column on a 4 x 4 grid.
std::vector<double> Grid() {
  std::vector<double> grid;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) grid.push_back(10 * r + c);
  }
  return grid;
}

TEST(TransformTensorBilinearTest, IdentityCopiesInBothVersions) {
  std::vector<double> picture(3 * 4 * 2);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0.25 * i - 3;
  // With the identity, version 2's folded translation is 0 + 0.5 + 0 - 0.5 = 0, so both versions
  // sample whole pixels with weight 1 and copy exactly.
  for (const int version : {1, 2}) {
    const CustomOpResult copy =
        Resample(version, {}, {1, 3, 4, 2}, picture, kIdentity, {1, 3, 4, 2});
    ASSERT_EQ(copy.status, kTfLiteOk) << copy.errors;
    EXPECT_THAT(copy.values[0], ElementsAreArray(picture)) << version;
  }
}

TEST(TransformTensorBilinearTest, SamplesPositionsAndCentres) {
  // Half steps from the top-left pixel: the samples (0, 0), (0.5, 0),
  // (0, 0.5) and (0.5, 0.5) interpolate the grid by hand.
  const CustomOpResult halves = Resample(
      1, {}, {1, 4, 4, 1}, Grid(), Matrix(0.5, 0, 0, 0, 0.5, 0), {1, 2, 2, 1});
  // For example, output (1, 1) samples (0.5, 0.5), giving (0 + 1 + 10 + 11) / 4 = 5.5.
  ASSERT_EQ(halves.status, kTfLiteOk) << halves.errors;
  EXPECT_THAT(halves.values[0], ElementsAre(0, 0.5, 5, 5.5));

  // Version 2 maps pixel centres: halving the size averages 2 x 2 blocks.
  const CustomOpResult blocks = Resample(
      2, {}, {1, 4, 4, 1}, Grid(), Matrix(2, 0, 0, 0, 2, 0), {1, 2, 2, 1});
  // The translation becomes 2 / 2 - 0.5 = 0.5, so output (1, 0) samples (2.5, 0.5), the mean of 2,
  // 3, 12 and 13, which is 7.5.
  ASSERT_EQ(blocks.status, kTfLiteOk) << blocks.errors;
  EXPECT_THAT(blocks.values[0], ElementsAre(5.5, 7.5, 25.5, 27.5));

  // Shifted by 0.001: the last column samples past W - 1 and is 0 in every
  // channel; the first blends in a thousandth of its neighbour. Fewer
  // output channels than input channels take the first ones.
  const CustomOpResult shifted =
      Resample(1, {}, {1, 1, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
               Matrix(1, 0, 0.001, 0, 1, 0), {1, 1, 3, 2});
  // With a height of 1, max_y is 0 and sy = 0 stays inside. Output x = 0 gives 1 * 0.999 + 4 *
  // 0.001 = 1.003, while x = 2 samples 2.001 > 2 and gives zeros.
  ASSERT_EQ(shifted.status, kTfLiteOk) << shifted.errors;
  EXPECT_THAT(
      shifted.values[0],
      ElementsAre(DoubleNear(1.003, 1e-5), DoubleNear(2.003, 1e-5),
                  DoubleNear(4.003, 1e-5), DoubleNear(5.003, 1e-5), 0, 0));
}

TEST(TransformTensorBilinearTest, AnEmptyInputGivesZeros) {
  // No rows or columns, however many channels: every sample lies outside.
  const CustomOpResult empty = Resample(2, {}, {1, 0, 0, 1 << 30}, {},
                                        kIdentity, {1, 2, 1, 1});
  ASSERT_EQ(empty.status, kTfLiteOk) << empty.errors;
  EXPECT_THAT(empty.values[0], ElementsAre(0, 0));
}

TEST(TransformTensorBilinearTest, Version1AcceptsOnlyBilinearMode) {
  // The extra "other" key checks that unknown keys are ignored.
  const auto mode = [](const char* value) {
    return FlexMap([value](flexbuffers::Builder& b) {
      b.String("mode", value);
      b.Int("other", 1);
    });
  };
  const std::vector<double> one = {4};
  EXPECT_EQ(
      Resample(1, mode("bilinear"), {1, 1, 1, 1}, one, kIdentity, {1, 1, 1, 1})
          .status,
      kTfLiteOk);
  // Version 2 never reads "mode", so "nearest" passes there.
  EXPECT_EQ(
      Resample(2, mode("nearest"), {1, 1, 1, 1}, one, kIdentity, {1, 1, 1, 1})
          .status,
      kTfLiteOk);
  for (const std::vector<uint8_t>& options :
       {mode("nearest"),
        FlexMap([](flexbuffers::Builder& b) { b.Int("mode", 1); })}) {
    // The refusal comes from the parser at evaluation, after allocation, so the output keeps its
    // prefilled 7.
    const CustomOpResult refused =
        Resample(1, options, {1, 1, 1, 1}, one, kIdentity, {1, 1, 1, 1});
    EXPECT_TRUE(refused.allocated);
    EXPECT_EQ(refused.status, kTfLiteError);
    EXPECT_THAT(refused.errors,
                HasSubstr("TransformTensor operation supports only bilinear "
                          "interpolation."));
    EXPECT_THAT(refused.values[0], ElementsAre(7));
  }
}

TEST(TransformTensorBilinearTest, BadShapesFailPreparation) {
  struct Case {
    int version;
    std::vector<int> in_shape, out_shape;
    std::vector<double> matrix;
    std::string message;
  } cases[] = {
      {1,
       {1, 2, 2, 3},
       {1, 2, 2, 3},
       std::vector<double>(7, 1),
       "TransformTensor: the matrix must be a float32 tensor of at least 8 "
       "values."},
      {2,
       {1, 2, 2, 1},
       {1, 2, 2, 3},
       kIdentity,
       "TransformTensorBilinear: the output has 3 channels, more than the 1 of "
       "the input."},
      {2,
       {1, 2, 2, 1},
       {2, 2, 1},
       kIdentity,
       "TransformTensorBilinear: the output must be 4-D, not 3-D."},
      {1,
       {0, 2, 2, 1},
       {1, 2, 2, 1},
       kIdentity,
       "TransformTensor: the input and the output need a batch."},
      {1,
       {2, 2, 1},
       {1, 2, 2, 1},
       kIdentity,
       "tflite::NumDimensions(input) != 4 (3 != 4)"},
  };
  // Every case fails in Prepare, before anything is allocated. The batch-0 input builds a tensor
  // with 0 elements.
  for (const Case& c : cases) {
    int in_elements = 1;
    for (const int d : c.in_shape) in_elements *= d;
    const CustomOpResult result =
        Resample(c.version, {}, c.in_shape, std::vector<double>(in_elements, 1),
                 c.matrix, c.out_shape);
    EXPECT_FALSE(result.allocated) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace transform_tensor_test
}  // namespace stelbrin
}  // namespace research
