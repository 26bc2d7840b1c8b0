/*
 * Tests "TransformLandmarks" through a test harness that runs a custom operator on given tensors.
 * The Transform helper builds the landmarks tensor, a 1-D matrix tensor and an output prefilled
 * with 7, so values the kernel never writes stay visible. The tests check the affine mapping for
 * both versions, that version 2 ignores its options, and which bad inputs fail at preparation and
 * which at evaluation.
 */
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace transform_landmarks_test {
namespace {

using op_testing::FlexMap;
using op_testing::Floats;
using op_testing::Prefilled;
using op_testing::RunKitOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tflite::testing::CustomOpResult;

// The identity's rotation part with translation (5, -1); rows 2 and 3 and
// column 2 hold values that must not matter.
const std::vector<double> kShift = {1, 0, 99, 5,   //
                                    0, 1, 99, -1,  //
                                    9, 9, 9,  9,   //
                                    9, 9, 9,  9};

// The matrix goes in as a flat tensor of its own length, so a 7-value matrix can exercise the
// eight-float check.
CustomOpResult Transform(int version, std::vector<uint8_t> options,
                         const std::vector<int>& shape,
                         const std::vector<double>& landmarks,
                         const std::vector<double>& matrix = kShift) {
  return RunKitOp("TransformLandmarks", version, std::move(options),
                  {Floats(shape, landmarks),
                   Floats({static_cast<int>(matrix.size())}, matrix)},
                  {Prefilled(shape, static_cast<int>(landmarks.size()), 7)});
}

// With kShift and scale 2, x' = 1 + 5 * 2 = 11 and y' = 1 + (-1) * 2 = -1, and z = 7 is copied
// unchanged.
TEST(TransformLandmarksTest, Version1ScalesTheTranslation) {
  const CustomOpResult scaled = Transform(
      1, FlexMap([](flexbuffers::Builder& b) { b.Float("scale", 2); }),
      {1, 1, 1, 3}, {1, 1, 7});
  ASSERT_EQ(scaled.status, kTfLiteOk) << scaled.errors;
  EXPECT_THAT(scaled.values[0], ElementsAre(11, -1, 7));

  // Two components per landmark: three landmarks in the last dimension, at
  // each of two positions; a turn by a quarter, x' = -y, y' = x.
  const CustomOpResult flat = Transform(
      1, FlexMap([](flexbuffers::Builder& b) { b.Int("dimensions", 2); }),
      {1, 1, 2, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
      {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // The shape [1, 1, 2, 6] gives two positions of three landmarks each. For example, (1, 2)
  // becomes (-2, 1).
  ASSERT_EQ(flat.status, kTfLiteOk) << flat.errors;
  EXPECT_THAT(flat.values[0],
              ElementsAreArray({-2, 1, -4, 3, -6, 5, -8, 7, -10, 9, -12, 11}));
}

// A "scale" of 0 would fail version 1, but version 2 ignores it and uses 1. Landmark (i, 2i, 0.5)
// becomes (i + 5, 2i - 1, 0.5).
TEST(TransformLandmarksTest, Version2TakesTheShapeAndIgnoresOptions) {
  std::vector<double> five;
  for (int i = 0; i < 5; ++i) five.insert(five.end(), {1.0 * i, 2.0 * i, 0.5});
  const CustomOpResult result = Transform(
      2, FlexMap([](flexbuffers::Builder& b) { b.Float("scale", 0); }),
      {1, 5, 3}, five);
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  std::vector<double> expected;
  for (int i = 0; i < 5; ++i)
    expected.insert(expected.end(), {i + 5.0, 2.0 * i - 1, 0.5});
  EXPECT_THAT(result.values[0], ElementsAreArray(expected));
}

// Cases that pass preparation allocate the output and then fail at evaluation, so their output
// must still hold the prefilled 7s. The other cases fail before any allocation.
TEST(TransformLandmarksTest, BadShapesFailPreparationBadOptionsEvaluation) {
  const auto dims = [](int d) {
    return FlexMap([d](flexbuffers::Builder& b) { b.Int("dimensions", d); });
  };
  struct Case {
    int version;
    std::vector<uint8_t> options;
    std::vector<int> shape;
    std::vector<double> matrix;
    bool prepares;
    std::string message;
  } cases[] = {
      {1,
       {},
       {1, 1, 1, 3},
       std::vector<double>(7, 1),
       false,
       "TransformLandmarks: the matrix must be a float32 tensor of at least 8 "
       "values."},
      {2,
       {},
       {1, 2, 3},
       std::vector<double>(7, 1),
       false,
       "the matrix must be a float32 tensor"},
      {1,
       {},
       {1, 1, 1, 4},
       kShift,
       false,
       "TransformLandmarks: the last dimension 4 is not a multiple of "
       "dimensions 3."},
      {1,
       {},
       {1, 4, 3},
       kShift,
       false,
       "tflite::NumDimensions(input) != 4 (3 != 4)"},
      {1, dims(4), {1, 1, 1, 6}, kShift, true, "Incorrect dimensions size: 4"},
      {1,
       FlexMap([](flexbuffers::Builder& b) { b.Float("scale", 0); }),
       {1, 1, 1, 3},
       kShift,
       true,
       "Incorrect scale value: 0"},
      {2, {}, {1, 2, 4}, kShift, true, "Incorrect dimensions size: 4"},
  };
  for (const Case& c : cases) {
    // The product of the shape gives the number of landmark floats to fill with 1.
    int elements = 1;
    for (const int d : c.shape) elements *= d;
    const CustomOpResult result =
        Transform(c.version, c.options, c.shape,
                  std::vector<double>(elements, 1), c.matrix);
    EXPECT_EQ(result.status, kTfLiteError) << c.message;
    EXPECT_EQ(result.allocated, c.prepares) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
    if (c.prepares) {
      EXPECT_THAT(result.values[0],
                  ElementsAreArray(std::vector<double>(elements, 7)));
    }
  }
}

}  // namespace
}  // namespace transform_landmarks_test
}  // namespace stelbrin
}  // namespace research
