/*
 * Runs the RoIToTransformMatrix kernel end to end through RunKitOp for both versions. It covers
 * the matrix computed for one fixed box, failures raised at evaluation after a successful
 * preparation, and failures raised at preparation for refused box shapes. Each failure is matched
 * by its logged message.
 */
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"

namespace research {
namespace stelbrin {
namespace roi_test {
namespace {

using op_testing::FlexMap;
using op_testing::Floats;
using op_testing::IntVector;
using op_testing::Prefilled;
using op_testing::RunKitOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tflite::testing::CustomOpResult;

// x runs from 10 to 110 and y from 20 to 70: a box 100 wide and 50 high.
const std::vector<double> kBox = {10, 20, 110, 70};

std::vector<uint8_t> V1Options(int h, int w) {
  return FlexMap([&](flexbuffers::Builder& b) {
    IntVector(b, "output_size", {h, w});
    b.String("ignored", "yes");
  });
}

std::vector<uint8_t> V2Options(int h, int w) {
  return FlexMap([&](flexbuffers::Builder& b) {
    b.Int("output_height", h);
    b.Int("output_width", w);
  });
}

// The output is prefilled with 16 sevens so a failing run can be shown to have written nothing.
CustomOpResult Roi(int version, std::vector<uint8_t> options,
                   const std::vector<int>& box_shape) {
  return RunKitOp("RoIToTransformMatrix", version, std::move(options),
                  {Floats(box_shape, kBox)}, {Prefilled({1, 4, 4}, 16, 7)});
}

TEST(RoIToTransformMatrixTest, BothVersionsMapTheCropOntoTheBox) {
  for (const int version : {1, 2}) {
    const CustomOpResult result =
        Roi(version, version == 1 ? V1Options(192, 256) : V2Options(192, 256),
            {1, 4});
    ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
    EXPECT_THAT(result.shapes[0], ElementsAre(1, 4, 4));
    // 100 / 256 and 50 / 192 as floats.
    EXPECT_THAT(result.values[0],
                ElementsAre(0.390625, 0, 0, 10,                        //
                            0, static_cast<float>(50.0 / 192), 0, 20,  //
                            0, 0, 1, 0,                                //
                            0, 0, 0, 1))
        << "version " << version;
  }
  // Version 1 also takes the box as [1, 1, 1, 4].
  const CustomOpResult four_d = Roi(1, V1Options(192, 256), {1, 1, 1, 4});
  ASSERT_EQ(four_d.status, kTfLiteOk) << four_d.errors;
  // values[0][3] is row 0, column 3: the x translation, x_min = 10.
  EXPECT_EQ(four_d.values[0][3], 10);
}

TEST(RoIToTransformMatrixTest, EvaluationRefusesMissingSizesAndA4DBoxInV2) {
  struct Case {
    int version;
    std::vector<uint8_t> options;
    std::vector<int> box_shape;
    std::string message;
  } cases[] = {
      {1,
       FlexMap([](flexbuffers::Builder& b) { b.Int("other", 1); }),
       {1, 4},
       "Incorrect output size: h = 0, w = 0"},
      {1, {}, {1, 4}, "Incorrect output size: h = 0, w = 0"},
      {2,
       FlexMap([](flexbuffers::Builder& b) { b.Int("output_height", 192); }),
       {1, 4},
       "Incorrect output size: h = 192, w = 0"},
      {2,
       V2Options(192, 256),
       {1, 1, 1, 4},
       "RoIToTransformMatrix version 2 takes a box of shape [1, 4]."},
      {1,
       {1, 2, 3},
       {1, 4},
       "The custom options are not a valid FlexBuffers map."},
  };
  // Every case passes preparation and fails only in Eval. The causes are a zero size from missing
  // keys or empty options, a 4-D box under version 2, and bytes that are not a map.
  for (const Case& c : cases) {
    const CustomOpResult result = Roi(c.version, c.options, c.box_shape);
    EXPECT_TRUE(result.allocated) << c.message << result.errors;
    EXPECT_EQ(result.status, kTfLiteError) << c.message;
    EXPECT_THAT(result.errors, HasSubstr(c.message));
    // Nothing written.
    EXPECT_THAT(result.values[0], ElementsAreArray(std::vector<double>(16, 7)));
  }
}

// These shapes fail before allocation. Version 2's messages carry the same kFile prefix with
// version 2's location numbers, and its [1, 1, 4] box fails the rank check.
TEST(RoIToTransformMatrixTest, PreparationRefusesOtherBoxShapes) {
  const std::string v1 =
      "research/stelbrin/tflite/operations/roi_to_transform_matrix.cc:";
  for (const auto& [version, shape, message] :
       {std::tuple<int, std::vector<int>, std::string>{
            1, {2, 4}, v1 + "47: input_shape.Dims(i) != 1 (2 != 1)"},
        {1,
         {1, 5},
         v1 + "45: input_shape.Dims(input_dimensions - 1) != 4 (5 != 4)"},
        {2, {1, 5}, v1 + "151: input_shape.Dims(input_dimensions - 1) != 4"},
        {2,
         {1, 1, 4},
         v1 + "150: input_dimensions == 2 || input_dimensions == 4 "
              "was not true."}}) {
    const CustomOpResult result =
        RunKitOp("RoIToTransformMatrix", version,
                 version == 1 ? V1Options(2, 2) : V2Options(2, 2),
                 {Floats(shape)}, {Floats({1, 4, 4})});
    EXPECT_FALSE(result.allocated) << message;
    EXPECT_THAT(result.errors, HasSubstr(message));
  }
}

}  // namespace
}  // namespace roi_test
}  // namespace stelbrin
}  // namespace research
