#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace landmarks_to_matrix_test {
namespace {

using op_testing::FlexMap;
using op_testing::Floats;
using op_testing::IntVector;
using op_testing::Prefilled;
using op_testing::RunKitOp;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tflite::testing::CustomOpResult;

// Number options by key; the keys of this set are written as floats, all
// others as integers.
using Numbers = std::map<std::string, double>;
const char* const kFloatKeys[] = {
    "bbox_size_multiplier", "target_rotation_radians", "scale_x", "scale_y"};

// An options map of `numbers`, with `changes` applied, and the lists that
// `lists` writes.
std::vector<uint8_t> Options(
    Numbers numbers, const Numbers& changes,
    const std::function<void(flexbuffers::Builder&)>& lists) {
  for (const auto& [key, value] : changes) numbers[key] = value;
  return FlexMap([&](flexbuffers::Builder& b) {
    for (const auto& [key, value] : numbers) {
      if (std::find(std::begin(kFloatKeys), std::end(kFloatKeys), key) !=
          std::end(kFloatKeys)) {
        b.Float(key.c_str(), static_cast<float>(value));
      } else {
        b.Int(key.c_str(), static_cast<int64_t>(value));
      }
    }
    lists(b);
  });
}

// Version 1 options over three landmarks in a 3 x 3 image.
std::vector<uint8_t> V1Options(const std::vector<int>& subset,
                               const Numbers& changes = {}) {
  return Options({{"dimensions", 3},
                  {"landmarks_range", 2},
                  {"left_rotation_idx", 0},
                  {"right_rotation_idx", 1},
                  {"bbox_size_multiplier", 1}},
                 changes, [&](flexbuffers::Builder& b) {
                   IntVector(b, "subset", subset);
                   IntVector(b, "input_hw", {3, 3});
                   IntVector(b, "output_hw", {2, 2});
                 });
}

std::vector<uint8_t> V2Options(const std::vector<int>& subset, int width,
                               int height, const Numbers& changes = {}) {
  return Options({{"left_rotation_idx", 0},
                  {"right_rotation_idx", 1},
                  {"target_rotation_radians", 0},
                  {"output_width", width},
                  {"output_height", height},
                  {"scale_x", 1},
                  {"scale_y", 1}},
                 changes, [&](flexbuffers::Builder& b) {
                   IntVector(b, "subset_idxs", subset);
                 });
}

CustomOpResult ToMatrix(int version, std::vector<uint8_t> options,
                        const std::vector<int>& shape,
                        const std::vector<double>& landmarks) {
  return RunKitOp("Landmarks2TransformMatrix", version, std::move(options),
                  {Floats(shape, landmarks)}, {Prefilled({1, 4, 4}, 16, 7)});
}

// Each element within 1e-5 of `expected` (the float sine and cosine of
// pi / 2 are not exactly 1 and 0).
std::vector<::testing::Matcher<double>> Near(
    const std::vector<double>& expected) {
  std::vector<::testing::Matcher<double>> matchers;
  for (const double value : expected)
    matchers.push_back(DoubleNear(value, 1e-5));
  return matchers;
}

TEST(LandmarksToTransformMatrixTest, Version1MapsTheCropIntoTheImage) {
  // The subset's box spans the whole landmark range, which maps onto the
  // 3 x 3 image; a 2 x 2 crop then steps 2 pixels per crop pixel.
  const CustomOpResult upright =
      ToMatrix(1, V1Options({0, 2}), {1, 1, 1, 9}, {0, 0, 0, 2, 0, 0, 2, 2, 0});
  ASSERT_EQ(upright.status, kTfLiteOk) << upright.errors;
  EXPECT_THAT(upright.shapes[0], ElementsAre(1, 4, 4));
  EXPECT_THAT(upright.values[0], ElementsAreArray({2, 0, 0, 0,  //
                                                   0, 2, 0, 0,  //
                                                   0, 0, 1, 0,  //
                                                   0, 0, 0, 1}));

  // The right landmark straight below the left one: the infinite slope gives
  // a quarter turn, so the crop's x axis runs down the image. Worked out by
  // hand: box (0, -2)..(2, 0) in the turned frame, centre (1, 1).
  const CustomOpResult turned = ToMatrix(1, V1Options({0, 1, 2}), {1, 1, 1, 9},
                                         {0, 0, 0, 0, 2, 0, 2, 1, 0});
  ASSERT_EQ(turned.status, kTfLiteOk) << turned.errors;
  EXPECT_THAT(turned.values[0], ElementsAreArray(Near({0, -2, 0, 2,  //
                                                       2, 0, 0, 0,   //
                                                       0, 0, 1, 0,   //
                                                       0, 0, 0, 1})));
}

TEST(LandmarksToTransformMatrixTest, Version2MapsTheCropIntoLandmarkSpace) {
  // No turn and a box of the crop's size: a translation to the box's corner.
  const CustomOpResult moved = ToMatrix(2, V2Options({0, 2}, 4, 3), {1, 3, 3},
                                        {10, 20, 0, 14, 20, 0, 14, 23, 0});
  ASSERT_EQ(moved.status, kTfLiteOk) << moved.errors;
  EXPECT_THAT(moved.values[0], ElementsAreArray({1, 0, 0, 10,  //
                                                 0, 1, 0, 20,  //
                                                 0, 0, 1, 0,   //
                                                 0, 0, 0, 1}));

  // The rotation vector points down; inside the crop it must point along x.
  // The subset [0, 1, 2] is the pairs (0, 1) and (2, 2).
  const CustomOpResult turned = ToMatrix(
      2, V2Options({0, 1, 2}, 2, 1), {1, 3, 3}, {0, 0, 0, 0, 2, 0, 1, 1, 0});
  ASSERT_EQ(turned.status, kTfLiteOk) << turned.errors;
  EXPECT_THAT(turned.values[0], ElementsAreArray(Near({0, -1, 0, 1,  //
                                                       1, 0, 0, 0,   //
                                                       0, 0, 1, 0,   //
                                                       0, 0, 0, 1})));
}

TEST(LandmarksToTransformMatrixTest, IndicesPastTheLandmarksFailPreparation) {
  const std::vector<double> three = {0, 0, 0, 2, 0, 0, 2, 2, 0};
  struct Case {
    int version;
    std::vector<uint8_t> options;
    std::vector<int> shape;
    std::string message;
  } cases[] = {
      {1,
       V1Options({0, 2}, {{"left_rotation_idx", 3}}),
       {1, 1, 1, 9},
       "Incorrect left_rotation_idx: 3"},
      {1,
       V1Options({0, 1, 2, 5}),
       {1, 1, 1, 9},
       "Incorrect subset value: index = 3, value = 5"},
      {1,
       V1Options({0, 2}),
       {1, 3, 1, 3},
       "Landmarks2TransformMatrix: the landmarks must have the shape "
       "[1, 1, 1, n], not [1, 3, 1, 3]."},
      {1,
       V1Options({0, 2}),
       {1, 3, 3},
       "research/stelbrin/tflite/operations/landmarks_to_transform_matrix.cc:"},
      {2,
       V2Options({0, 2}, 4, 3, {{"right_rotation_idx", 3}}),
       {1, 3, 3},
       "Incorrect right_rotation_idx: 3"},
      {2,
       V2Options({0, 2}, 4, 3),
       {1, 1, 1, 9},
       "NumDimensions(input) != 3 (4 != 3)"},
  };
  for (const Case& c : cases) {
    const CustomOpResult result =
        ToMatrix(c.version, c.options, c.shape, three);
    EXPECT_FALSE(result.allocated) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

TEST(LandmarksToTransformMatrixTest, BadOptionsFailEvaluationUnwritten) {
  const std::vector<double> three = {0, 0, 0, 2, 0, 0, 2, 2, 0};
  struct Case {
    int version;
    std::vector<uint8_t> options;
    std::string message;
  } cases[] = {
      {1, {}, "Incorrect bbox_size_multiplier: 0"},
      {1, V1Options({0, 2}, {{"dimensions", 2}}), "Incorrect dimensions: 2"},
      {1, V1Options({}), "Subset parameter is empty"},
      {1, V1Options({0, 1, 2, -1}),
       "Incorrect subset value: index = 3, value = -1"},
      {2, {}, "Incorrect output_height: 0"},
      {2, V2Options({0, 2}, 4, 3, {{"scale_x", -2.5}}),
       "Incorrect scale_x: -2"},
      {2, V2Options({}, 4, 3), "Subset parameter is empty"},
  };
  for (const Case& c : cases) {
    const CustomOpResult result =
        ToMatrix(c.version, c.options,
                 c.version == 1 ? std::vector<int>{1, 1, 1, 9}
                                : std::vector<int>{1, 3, 3},
                 three);
    EXPECT_TRUE(result.allocated) << c.message << result.errors;
    EXPECT_EQ(result.status, kTfLiteError) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
    EXPECT_THAT(result.values[0], ElementsAreArray(std::vector<double>(16, 7)));
  }
}

}  // namespace
}  // namespace landmarks_to_matrix_test
}  // namespace stelbrin
}  // namespace research
