/*
 * Tests the Convolution2DTransposeBias kernel through RunKitOp. They cover the output shapes and
 * values with SAME and with other padding, the bias left in positions no input reaches, channel
 * mixing with a 1 x 1 kernel, and preparation failures with their error messages.
 * TransposeTwoByTwo runs a fixed 2 x 2 single-channel input, so its cases differ only in padding,
 * stride, kernel and bias. Option records are three int32 values: padding, then the height stride,
 * then the width stride.
 */
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace transpose_conv_bias_test {
namespace {

using op_testing::Floats;
using op_testing::Int32Record;
using op_testing::RunKitOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tflite::testing::CustomOpResult;

// Input [[1, 2], [3, 4]] through a 1 x K x K x 1 kernel with `stride` and a
// bias.
CustomOpResult TransposeTwoByTwo(int padding, int stride,
                                 const std::vector<int>& kernel_shape,
                                 const std::vector<double>& kernel,
                                 double bias) {
  // The same stride is used for both axes. The output is declared as [1]; Prepare's resize
  // replaces that shape, which is what result.shapes reports.
  return RunKitOp(
      "Convolution2DTransposeBias", 1, Int32Record({padding, stride, stride}),
      {Floats({1, 2, 2, 1}, {1, 2, 3, 4}), Floats(kernel_shape, kernel, true),
       Floats({1}, {bias}, true)},
      {Floats({1})});
}

// A 3 x 3 kernel in row-major order, so kernel (ky, kx) is 3 * ky + kx + 1.
const std::vector<double> kNine = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Corner check: out(0, 0) = 1 * 1 + 0.5 = 1.5. out(0, 2) = 1 * 3 (input 1 at kx 2) + 2 * 1 (input
// 2 at kx 0) + 0.5 = 5.5.
TEST(TransposeConvBiasTest, SamePaddingCutsTheFullResult) {
  // The full result of stride 2 and a 3 x 3 kernel is 5 x 5 (worked out by
  // hand: each input scales the kernel at (2 iy, 2 ix), overlaps add up);
  // SAME keeps its first four rows and columns.
  const CustomOpResult same = TransposeTwoByTwo(1, 2, {1, 3, 3, 1}, kNine, 0.5);
  ASSERT_EQ(same.status, kTfLiteOk) << same.errors;
  // The SAME height is (2 - 1) * 2 + 3 - 1 = 4.
  EXPECT_THAT(same.shapes[0], ElementsAre(1, 4, 4, 1));
  EXPECT_THAT(same.values[0], ElementsAreArray({1.5, 2.5, 5.5, 4.5,      //
                                                4.5, 5.5, 14.5, 10.5,    //
                                                10.5, 14.5, 36.5, 24.5,  //
                                                12.5, 15.5, 34.5, 20.5}));

  // Padding value 2 is not SAME, so nothing is cut: (2 - 1) * 2 + 3 = 5 per side, and the last row
  // and column appear.
  const CustomOpResult full = TransposeTwoByTwo(2, 2, {1, 3, 3, 1}, kNine, 0.5);
  ASSERT_EQ(full.status, kTfLiteOk) << full.errors;
  EXPECT_THAT(full.shapes[0], ElementsAre(1, 5, 5, 1));
  EXPECT_THAT(full.values[0],
              ElementsAreArray({1.5,  2.5,  5.5,  4.5,  6.5,   //
                                4.5,  5.5,  14.5, 10.5, 12.5,  //
                                10.5, 14.5, 36.5, 24.5, 30.5,  //
                                12.5, 15.5, 34.5, 20.5, 24.5,  //
                                21.5, 24.5, 55.5, 32.5, 36.5}));
}

// The extent is (2 - 1) * 3 + 2 = 5. Input row 0 covers output rows 0 and 1, input row 1 covers
// rows 3 and 4, and row 2 keeps the bias -1. out(0, 0) = 1 * 1 - 1 = 0.
TEST(TransposeConvBiasTest, UnreachedOutputsHoldTheBiasAndChannelsMix) {
  // Stride 3 with a 2 x 2 kernel leaves row 2 and column 2 unreached.
  const CustomOpResult gaps =
      TransposeTwoByTwo(0, 3, {1, 2, 2, 1}, {1, 2, 3, 4}, -1);
  ASSERT_EQ(gaps.status, kTfLiteOk) << gaps.errors;
  EXPECT_THAT(gaps.values[0], ElementsAreArray({0,  1,  -1, 1,  3,   //
                                                2,  3,  -1, 5,  7,   //
                                                -1, -1, -1, -1, -1,  //
                                                2,  5,  -1, 3,  7,   //
                                                8,  11, -1, 11, 15}));

  // Stride 1 and a 1 x 1 kernel: per pixel, weights times input plus bias.
  const CustomOpResult mixed =
      RunKitOp("Convolution2DTransposeBias", 1, Int32Record({1, 1, 1}),
               {Floats({1, 1, 2, 2}, {1, 2, 3, 4}),
                Floats({2, 1, 1, 2}, {1, 10, 100, 1000}, true),
                Floats({2}, {0.5, -0.5}, true)},
               {Floats({1})});
  // For pixel (1, 2): channel 0 is 1 * 1 + 2 * 10 + 0.5 = 21.5, and channel 1 is 1 * 100 + 2 *
  // 1000 - 0.5 = 2099.5. With stride 1 and a 1 x 1 kernel, SAME pads nothing, so the shape stays 1
  // x 2.
  ASSERT_EQ(mixed.status, kTfLiteOk) << mixed.errors;
  EXPECT_THAT(mixed.shapes[0], ElementsAre(1, 1, 2, 2));
  EXPECT_THAT(mixed.values[0], ElementsAre(21.5, 2099.5, 43.5, 4299.5));
}

// Each case breaks one condition that Prepare checks, and must fail with its message before the
// run allocates.
TEST(TransposeConvBiasTest, BadOptionsAndShapesFailPreparation) {
  const std::string file =
      "research/stelbrin/tflite/operations/transpose_conv_bias.cc";
  // One failing setup: the options bytes, the weights shape, the bias length and a substring
  // expected in the errors.
  struct Case {
    std::vector<uint8_t> options;
    std::vector<int> weights_shape;
    int bias_size;
    std::string message;
  } cases[] = {
      {Int32Record({1, 2}),
       {1, 3, 3, 1},
       1,
       "Convolution2DTransposeBias: the options hold 8 bytes, fewer than the "
       "12"},
      {{}, {1, 3, 3, 1}, 1, "the options hold 0 bytes"},
      {Int32Record({1, 0, 2}),
       {1, 3, 3, 1},
       1,
       "Convolution2DTransposeBias: strides must be at least 1 (stride 0 x "
       "2)."},
      {Int32Record({1, 2, 2}),
       {8, 3, 3, 1},
       4,
       file + ":119: TfLiteOpaqueTensorDim(weights, 0) != "
              "TfLiteOpaqueTensorDim(bias, 0) (8 != 4)"},
      {Int32Record({1, 2, 2}),
       {1, 3, 3, 2},
       1,
       file + ":131: TfLiteOpaqueTensorDim(input, 3) != "
              "TfLiteOpaqueTensorDim(weights, 3) (1 != 2)"},
  };
  // In the fourth case, the weights/bias mismatch is reported by the first of Prepare's two equal
  // checks, at 119.
  for (const Case& c : cases) {
    // Counts the weight elements, so a buffer of that many ones matches any weights shape in the
    // table.
    int weights = 1;
    for (const int d : c.weights_shape) weights *= d;
    const CustomOpResult result = RunKitOp(
        "Convolution2DTransposeBias", 1, c.options,
        {Floats({1, 2, 2, 1}),
         Floats(c.weights_shape, std::vector<double>(weights, 1), true),
         Floats({c.bias_size}, std::vector<double>(c.bias_size, 0), true)},
        {Floats({1})});
    EXPECT_EQ(result.status, kTfLiteError) << c.message;
    EXPECT_FALSE(result.allocated) << c.message;
    // The message is matched as a substring, so text before or after it in the log does not
    // matter.
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace transpose_conv_bias_test
}  // namespace stelbrin
}  // namespace research
