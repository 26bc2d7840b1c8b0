/*
 * Tests "KeepIfMax2D" end to end by running one-node models with the kit's resolver. The tests
 * cover window maxima clipped at the borders, even and 1-wide windows, separate channels, plateaus
 * and near ties, NaN inputs and a NaN replacement, an empty tensor with huge dimensions, and the
 * preparation failures. The failures include missing, unknown or unreadable options, a wrong rank,
 * and a wrong input count, each matched by its message text.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace keep_if_max_test {
namespace {

using op_testing::FlexMap;
using op_testing::Floats;
using op_testing::RunKitOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsNan;
using tflite::testing::CustomOpResult;

// Writes all three keys. The replacement is stored as a float, so the kernel reads the value after
// rounding to float.
std::vector<uint8_t> Options(int width, int height, double replace) {
  return FlexMap([&](flexbuffers::Builder& b) {
    b.Int("kernel_width", width);
    b.Int("kernel_height", height);
    b.Float("replace_value", static_cast<float>(replace));
  });
}

// The output is declared as [1]. Prepare resizes it to the input's shape, which the first case
// checks through the reported shape.
CustomOpResult Keep(std::vector<uint8_t> options, const std::vector<int>& shape,
                    const std::vector<double>& values) {
  return RunKitOp("KeepIfMax2D", 1, std::move(options), {Floats(shape, values)},
                  {Floats({1})});
}

TEST(KeepIfMax2DTest, KeepsWindowMaximaClippedAtTheBorder) {
  // An empty map: a 3 x 3 window, replacement 0. The corner 5 only competes
  // with its three neighbours inside the tensor.
  const CustomOpResult peaks =
      Keep(FlexMap([](flexbuffers::Builder&) {}), {1, 3, 3, 1},
           {5, 1, 0,  //
            1, 4, 6,  //
            0, 2, 3});
  ASSERT_EQ(peaks.status, kTfLiteOk) << peaks.errors;
  EXPECT_THAT(peaks.shapes[0], ElementsAre(1, 3, 3, 1));
  EXPECT_THAT(peaks.values[0], ElementsAreArray({5, 0, 0,  //
                                                 0, 0, 6,  //
                                                 0, 0, 0}));

  // A 2-wide window spans the element and its left neighbour only.
  const CustomOpResult left = Keep(Options(2, 1, -1), {1, 1, 3, 1}, {3, 2, 4});
  ASSERT_EQ(left.status, kTfLiteOk) << left.errors;
  EXPECT_THAT(left.values[0], ElementsAre(3, -1, 4));

  // Channels compete apart; a 1 x 1 window keeps everything.
  const std::vector<double> two_channels = {1, 8, 2, 7, 3, 6};
  const CustomOpResult apart =
      Keep(Options(3, 3, -1), {1, 1, 3, 2}, two_channels);
  ASSERT_EQ(apart.status, kTfLiteOk) << apart.errors;
  // Channel 0 holds 1, 2, 3, so only the 3 at x = 2 is a maximum in its window. Channel 1 holds 8,
  // 7, 6, so only the 8 at x = 0 survives.
  EXPECT_THAT(apart.values[0], ElementsAre(-1, 8, -1, -1, 3, -1));
  const CustomOpResult single =
      Keep(Options(1, 1, -1), {1, 1, 3, 2}, two_channels);
  ASSERT_EQ(single.status, kTfLiteOk) << single.errors;
  EXPECT_THAT(single.values[0], ElementsAreArray(two_channels));
}

TEST(KeepIfMax2DTest, PlateausNearTiesAndNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A plateau keeps every element of it; 1 and 1 + 2^-20 are within the
  // tolerance of 2^-18 of each other, 1 and 1.001 are not.
  const double near_one = 1 + std::ldexp(1.0, -20);
  const float a_bit_more = 1.001f;
  const CustomOpResult result =
      Keep(Options(3, 1, -1), {1, 1, 10, 1},
           {1, 5, 5, 2, 0, 1, near_one, 0, a_bit_more, 1});
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  EXPECT_THAT(result.values[0],
              ElementsAre(-1, 5, 5, -1, -1, 1, near_one, -1, a_bit_more, -1));

  // NaN never is the maximum and is always replaced.
  const CustomOpResult with_nan =
      Keep(Options(3, 3, -1), {1, 1, 3, 1}, {nan, 1, 0});
  ASSERT_EQ(with_nan.status, kTfLiteOk) << with_nan.errors;
  // The NaN's window holds NaN and 1, so the maximum is 1 and the NaN is replaced. The 0's window
  // has a maximum of 1, so the 0 is replaced too.
  EXPECT_THAT(with_nan.values[0], ElementsAre(-1, 1, -1));
  // No channels: nothing to compare, however many rows and columns.
  EXPECT_EQ(Keep(Options(3, 3, 0), {1, 1 << 20, 1 << 20, 0}, {}).status,
            kTfLiteOk);
  // A 1 x 1 window around a lone NaN leaves the maximum at the lowest float. The NaN is then
  // replaced by 2.
  const CustomOpResult lone_nan = Keep(Options(1, 1, 2), {1, 1, 1, 1}, {nan});
  EXPECT_THAT(lone_nan.values[0], ElementsAre(2));
  // With NaN as the replacement, the replaced element itself reads back as NaN.
  EXPECT_THAT(Keep(Options(1, 1, nan), {1, 1, 1, 1}, {nan}).values[0],
              ElementsAre(IsNan()));
}

// Each case must fail before allocation and report its message. The rank message carries the fixed
// line constant from the kernel's check, not a real source line.
TEST(KeepIfMax2DTest, BadOptionsAndShapesFailPreparation) {
  const std::string file = "research/stelbrin/tflite/operations/keep_if_max.cc";
  struct Case {
    std::vector<uint8_t> options;
    std::vector<int> shape;
    std::string message;
  } cases[] = {
      {{}, {1, 2, 2, 1}, "KeepIfMax2D: the node has no options."},
      {FlexMap([](flexbuffers::Builder& b) { b.Int("kernel_size", 3); }),
       {1, 2, 2, 1},
       "Unrecognised options key in KeepIfMax op kernel_size"},
      {{0x01, 0x02, 0x03, 0x04},
       {1, 2, 2, 1},
       "KeepIfMax2D: The custom options are not a valid FlexBuffers map."},
      {Options(3, 3, 0),
       {2, 2, 1},
       file + ":129 ::tflite::NumDimensions(input) != 4 (3 != 4)"},
  };
  for (const Case& c : cases) {
    const CustomOpResult result = Keep(c.options, c.shape, {1, 2, 3, 4});
    EXPECT_FALSE(result.allocated) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
  // Two inputs fail the input-count check, which comes before any shape check.
  const CustomOpResult two_inputs =
      RunKitOp("KeepIfMax2D", 1, Options(3, 3, 0),
               {Floats({1, 1, 1, 1}), Floats({1, 1, 1, 1})}, {Floats({1})});
  EXPECT_FALSE(two_inputs.allocated);
  EXPECT_THAT(two_inputs.errors,
              HasSubstr(file + ":122 tflite::NumInputs(node) != 1 (2 != 1)"));
}

}  // namespace
}  // namespace keep_if_max_test
}  // namespace stelbrin
}  // namespace research
