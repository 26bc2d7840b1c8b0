/*
 * Tests the MaxPoolingWithArgmax2D and MaxUnpooling2D kernels through RunKitOp, with their options
 * built as records of int32 values. The tests check that unpooling a pooling's output puts each
 * maximum back in its place. They cover how pooling treats ties, channels, activation clamps, SAME
 * padding and an unknown padding code. They also check how unpooling sizes its output and drops
 * indices that name no place in it, and that empty tensors with huge rows and columns return at
 * once. Short records, zero strides or filters, and wrong ranks or shapes must fail in preparation
 * with their messages.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace max_pooling_test {
namespace {

using op_testing::Floats;
using op_testing::Int32Record;
using op_testing::Prefilled;
using op_testing::RunKitOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tflite::testing::CustomOpResult;

// padding, stride w, stride h, filter w, filter h, activation.
std::vector<uint8_t> PoolRecord(int padding, int stride, int filter,
                                int activation = 0) {
  // Six int32 values, 24 bytes: padding, stride width and height, filter width and height, then
  // activation. In TFLite's codes, padding 1 is SAME, 2 is VALID and activation 3 is ReLU6.
  return Int32Record({padding, stride, stride, filter, filter, activation});
}

CustomOpResult Pool(const std::vector<int>& shape,
                    const std::vector<double>& values,
                    std::vector<uint8_t> options) {
  // Both outputs are passed in with the input's shape, and Prepare resizes them to the pooled
  // shape.
  return RunKitOp("MaxPoolingWithArgmax2D", 1, std::move(options),
                  {Floats(shape, values)}, {Floats(shape), Floats(shape)});
}

CustomOpResult Unpool(const std::vector<int>& shape,
                      const std::vector<double>& values,
                      const std::vector<double>& indices,
                      std::vector<uint8_t> options) {
  // The output starts with the input's shape, and Prepare resizes it to the unpooled one.
  return RunKitOp("MaxUnpooling2D", 1, std::move(options),
                  {Floats(shape, values), Floats(shape, indices)},
                  {Floats(shape)});
}

// A 4 x 4 single-channel picture with one maximum per 2 x 2 block, each in
// another corner of its block.
const std::vector<double> kPicture = {9, 1, 2, 3,  //
                                      0, 0, 4, 8,  //
                                      1, 2, 0, 6,  //
                                      7, 3, 1, 2};

// How a window position k is stored: k + 0.1 as a float.
float StoredPosition(int k) { return static_cast<float>(k + 0.1); }

TEST(MaxPoolingTest, PoolThenUnpoolPutsEachMaximumBack) {
  const CustomOpResult pooled =
      Pool({1, 4, 4, 1}, kPicture, PoolRecord(1, 2, 2));
  ASSERT_EQ(pooled.status, kTfLiteOk) << pooled.errors;
  EXPECT_THAT(pooled.shapes[0], ElementsAre(1, 2, 2, 1));
  // The block maxima in row-major block order. 9 is at the top-left of its block (position 0), 8
  // at the bottom-right (3), 7 at the bottom-left (2) and 6 at the top-right (1).
  EXPECT_THAT(pooled.values[0], ElementsAre(9, 8, 7, 6));
  // Window positions fy * 2 + fx.
  EXPECT_THAT(pooled.values[1],
              ElementsAre(StoredPosition(0), StoredPosition(3),
                          StoredPosition(2), StoredPosition(1)));

  // The same record gives padding 0 and a 4 x 4 output. Position 3 of window (0, 1) lands at row 0
  // * 2 + 3 / 2 = 1, column 1 * 2 + 3 % 2 = 3, which is where 8 was.
  const CustomOpResult unpooled = Unpool({1, 2, 2, 1}, pooled.values[0],
                                         pooled.values[1], PoolRecord(1, 2, 2));
  ASSERT_EQ(unpooled.status, kTfLiteOk) << unpooled.errors;
  EXPECT_THAT(unpooled.shapes[0], ElementsAre(1, 4, 4, 1));
  EXPECT_THAT(unpooled.values[0], ElementsAreArray({9, 0, 0, 0,  //
                                                    0, 0, 0, 8,  //
                                                    0, 0, 0, 6,  //
                                                    7, 0, 0, 0}));
}

TEST(MaxPoolingTest, PoolingWindowsTiesPaddingAndActivation) {
  // Equal maxima: the first in row-major order is recorded.
  const CustomOpResult ties =
      Pool({1, 2, 2, 1}, {5, 5, 5, 5}, PoolRecord(2, 2, 2));
  ASSERT_EQ(ties.status, kTfLiteOk) << ties.errors;
  EXPECT_THAT(ties.values[1], ElementsAre(StoredPosition(0)));

  // Two channels pooled apart; ReLU6 clamps the values, not the positions.
  const CustomOpResult clamped =
      Pool({1, 2, 2, 2}, {-3, 1, -2, 9, -5, 2, -4, 7}, PoolRecord(2, 2, 2, 3));
  ASSERT_EQ(clamped.status, kTfLiteOk) << clamped.errors;
  // In channel 0 the maximum -2 is clamped up to 0, and in channel 1 the 9 is clamped down to 6.
  // Both maxima sit at window position 1.
  EXPECT_THAT(clamped.values[0], ElementsAre(0, 6));
  EXPECT_THAT(clamped.values[1],
              ElementsAre(StoredPosition(1), StoredPosition(1)));

  // A 3 x 3 window, stride 2, SAME over 5 x 5: 3 x 3 outputs, one row and
  // column of padding; the first window reaches over the corner.
  std::vector<double> ramp(25);
  for (int i = 0; i < 25; ++i) ramp[i] = i;
  const CustomOpResult padded = Pool({1, 5, 5, 1}, ramp, PoolRecord(1, 2, 3));
  ASSERT_EQ(padded.status, kTfLiteOk) << padded.errors;
  EXPECT_THAT(padded.shapes[0], ElementsAre(1, 3, 3, 1));
  // The ramp grows to the right and downward, so each maximum is the bottom-right cell of its
  // window that lies inside the input. The last column of windows starts at column 3 and is cut to
  // two columns.
  EXPECT_THAT(padded.values[0], ElementsAre(6, 8, 9, 16, 18, 19, 21, 23, 24));
  EXPECT_EQ(static_cast<int>(padded.values[1][0]), 8);  // (2, 2) of its window

  // An unknown padding code pools to nothing.
  const CustomOpResult unknown =
      Pool({1, 4, 4, 1}, kPicture, PoolRecord(0, 2, 2));
  ASSERT_EQ(unknown.status, kTfLiteOk) << unknown.errors;
  EXPECT_THAT(unknown.shapes[0], ElementsAre(1, 0, 0, 1));
}

TEST(MaxPoolingTest, UnpoolingSizesAndSkipsPositionsOutsideTheOutput) {
  // A 3 x 3 input with a 2 x 2 filter unpools to 6 x 6.
  const CustomOpResult sized =
      Unpool({1, 3, 3, 1}, std::vector<double>(9, 1),
             std::vector<double>(9, 3.1), PoolRecord(1, 2, 2));
  ASSERT_EQ(sized.status, kTfLiteOk) << sized.errors;
  EXPECT_THAT(sized.shapes[0], ElementsAre(1, 6, 6, 1));
  EXPECT_EQ(sized.values[0][7], 1);  // (1, 1): position 3 of window (0, 0)

  // Positions that name no place in the output are skipped; the others land.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // On the 4 x 4 output with no padding, index 100 gives row 50, out of range. Index -7 gives row
  // -3, and the NaN names nothing. Index 2 at input (1, 1) gives row 3, column 2, the only place
  // set, to 4.
  const CustomOpResult skipped = Unpool(
      {1, 2, 2, 1}, {1, 2, 3, 4}, {100.1, -7.1, nan, 2.1}, PoolRecord(1, 2, 2));
  ASSERT_EQ(skipped.status, kTfLiteOk) << skipped.errors;
  EXPECT_THAT(skipped.values[0], ElementsAreArray({0, 0, 0, 0,  //
                                                   0, 0, 0, 0,  //
                                                   0, 0, 0, 0,  //
                                                   0, 0, 4, 0}));
}

TEST(MaxPoolingTest, EmptyTensorsWithHugeDimensionsRunAtOnce) {
  // No channels: nothing to pool or put back, however many rows and columns.
  const std::vector<int> empty = {1, 1 << 20, 1 << 20, 0};
  // Stride 1, filter 1 and SAME keep every extent, so the output shape equals the input's. With no
  // elements, Eval returns before its loops.
  const CustomOpResult pooled = Pool(empty, {}, PoolRecord(1, 1, 1));
  ASSERT_EQ(pooled.status, kTfLiteOk) << pooled.errors;
  EXPECT_THAT(pooled.shapes[0], ElementsAreArray(empty));
  EXPECT_EQ(Unpool(empty, {}, {}, PoolRecord(1, 1, 1)).status, kTfLiteOk);
}

TEST(MaxPoolingTest, BadOptionsAndShapesFailPreparation) {
  const std::string pool_file =
      "research/stelbrin/tflite/operations/max_pool_argmax.cc";
  struct Case {
    const char* op;
    std::vector<uint8_t> options;
    std::vector<int> input_shape;
    std::vector<int> indices_shape;
    std::string message;
  } cases[] = {
      {"MaxPoolingWithArgmax2D",
       {},
       {1, 4, 4, 1},
       {},
       "MaxPoolingWithArgmax2D: the options hold 0 bytes, fewer than the 24"},
      {"MaxPoolingWithArgmax2D",
       Int32Record({1, 2, 2, 2, 2}),
       {1, 4, 4, 1},
       {},
       "the options hold 20 bytes, fewer than the 24"},
      {"MaxPoolingWithArgmax2D",
       PoolRecord(1, 0, 2),
       {1, 4, 4, 1},
       {},
       "strides and filter sizes must be at least 1 (stride 0 x 0, filter 2 x "
       "2)"},
      {"MaxPoolingWithArgmax2D",
       PoolRecord(1, 2, 0),
       {1, 4, 4, 1},
       {},
       "(stride 2 x 2, filter 0 x 0)"},
      {"MaxPoolingWithArgmax2D",
       PoolRecord(1, 2, 2),
       {4, 4, 1},
       {},
       pool_file + ":117: TfLiteOpaqueTensorNumDims(input) != 4 (3 != 4)"},
      {"MaxUnpooling2D",
       Int32Record({1, 2, 2, 2}),
       {1, 2, 2, 1},
       {1, 2, 2, 1},
       "MaxUnpooling2D: the options hold 16 bytes, fewer than the 24"},
      {"MaxUnpooling2D",
       PoolRecord(1, 2, 0),
       {1, 2, 2, 1},
       {1, 2, 2, 1},
       "filter 0 x 0"},
      {"MaxUnpooling2D",
       PoolRecord(1, 2, 2),
       {1, 2, 2, 1},
       {1, 2, 1, 1},
       "MaxUnpooling2D: the indices must have the shape of the input."},
      {"MaxUnpooling2D",
       PoolRecord(1, 2, 2),
       {1, 2, 2, 1},
       {2, 2, 1},
       "research/stelbrin/tflite/operations/max_unpooling.cc:81: "
       "TfLiteOpaqueTensorNumDims(indices) != 4 (3 != 4)"},
  };
  for (const Case& c : cases) {
    // A case without an indices shape runs pooling on 16 ones with two outputs of shape [1]; the
    // others run unpooling with two inputs. Unpooling checks the rank of the indices before that
    // of the input.
    const bool pooling = c.indices_shape.empty();
    const CustomOpResult result =
        pooling ? RunKitOp(c.op, 1, c.options,
                           {Floats(c.input_shape, std::vector<double>(16, 1))},
                           {Floats({1}), Floats({1})})
                : RunKitOp(c.op, 1, c.options,
                           {Floats(c.input_shape), Floats(c.indices_shape)},
                           {Floats({1})});
    EXPECT_EQ(result.status, kTfLiteError) << c.message;
    EXPECT_FALSE(result.allocated) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace max_pooling_test
}  // namespace stelbrin
}  // namespace research
