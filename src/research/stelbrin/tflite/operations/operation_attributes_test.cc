/*
 * Checks the FlexBuffers option parsers shared by the RoIToTransformMatrix,
 * LandmarksToTransformMatrix, TransformLandmarks and TransformTensorBilinear records. Each test
 * builds an options map with FlexMap and IntVector and runs a parser through the Parse adapter.
 * The tests pin down which fields a version writes from the map and which keep the value the
 * record already had. They also cover how missing keys and short integer lists read and what
 * output shape each parser reports. Bytes that are not a FlexBuffers map must be refused with
 * INVALID_ARGUMENT by every parser listed.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/operations/custom_op_test_util.h"
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix_attributes.h"
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix_attributes.h"
#include "research/stelbrin/tflite/operations/transform_landmarks_attributes.h"
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear_attributes.h"

namespace tflite {
namespace gpu {
namespace operation_attributes_test {
namespace {

using ::research::stelbrin::op_testing::FlexMap;
using ::research::stelbrin::op_testing::IntVector;
using ::testing::ElementsAre;
using ::testing::Pair;

// The parsers take the options as a pointer and a size.
template <typename Attributes>
util::Status Parse(util::Status (*parser)(const void*, uint32_t, Attributes*,
                                          BHWC*),
                   const std::vector<uint8_t>& options, Attributes* attributes,
                   BHWC* shape) {
  // The size is narrowed to uint32_t to match the parser signature. An empty vector gives size 0,
  // which the parsers read as an empty map; the empty-options TransformLandmarks case relies on
  // this.
  return parser(options.data(), static_cast<uint32_t>(options.size()),
                attributes, shape);
}

TEST(OperationAttributesTest, RoIToTransformMatrixSizes) {
  RoIToTransformMatrixAttributes roi;
  BHWC shape;
  // Version 1 takes height then width from "output_size", so {192, 256} becomes h = 192, w = 256.
  // The reported shape is the 4 x 4 matrix (1, 1, 4, 4) whatever the map holds.
  ASSERT_TRUE(Parse(ParseRoiToTransformMatrixV1Attributes,
                    FlexMap([](flexbuffers::Builder& b) {
                      IntVector(b, "output_size", {192, 256});
                    }),
                    &roi, &shape)
                  .ok());
  EXPECT_EQ(roi.output_size, (HW{192, 256}));
  EXPECT_EQ(roi.version, 1);
  EXPECT_EQ(shape, BHWC(1, 1, 4, 4));

  // Without "output_size" version 1 keeps the record's size; version 2
  // always writes it, 0 for a missing key.
  roi.output_size = HW{5, 6};
  const std::vector<uint8_t> other =
      FlexMap([](flexbuffers::Builder& b) { b.Int("output_width", 32); });
  ASSERT_TRUE(
      Parse(ParseRoiToTransformMatrixV1Attributes, other, &roi, &shape).ok());
  EXPECT_EQ(roi.output_size, (HW{5, 6}));
  ASSERT_TRUE(
      Parse(ParseRoiToTransformMatrixV2Attributes, other, &roi, &shape).ok());
  EXPECT_EQ(roi.output_size, (HW{0, 32}));
  EXPECT_EQ(roi.version, 2);
}

TEST(OperationAttributesTest, LandmarksToTransformMatrixLists) {
  LandmarksToTransformMatrixV1Attributes v1;
  BHWC shape;
  ASSERT_TRUE(Parse(ParseLandmarksToTransformMatrixV1Attributes,
                    FlexMap([](flexbuffers::Builder& b) {
                      IntVector(b, "subset", {5, 7, 9});
                      IntVector(b, "input_hw", {3});
                      b.Float("dimensions", 3.75f);
                      b.Float("bbox_size_multiplier", 1.5f);
                      b.String("unknown", "ignored");
                    }),
                    &v1, &shape)
                  .ok());
  // Three subset entries give two pairs: (5, 7), then the odd 9 paired with itself.
  EXPECT_THAT(v1.subset, ElementsAre(Pair(5, 7), Pair(9, 9)));
  // A one-element "input_hw" fills only the height, and the width reads as 0. "output_hw" is not
  // in the map and stays (0, 0).
  EXPECT_EQ(v1.input_hw, (HW{3, 0}));
  EXPECT_EQ(v1.output_hw, (HW{0, 0}));
  // The float 3.75 lands in an integer field as 3, and the unknown string key is ignored without
  // an error.
  EXPECT_EQ(v1.dimensions, 3);
  EXPECT_EQ(v1.bbox_size_multiplier, 1.5f);
  EXPECT_EQ(v1.landmarks_range, 0);
  EXPECT_EQ(shape, BHWC(1, 1, 4, 4));

  LandmarksToTransformMatrixV2Attributes v2;
  ASSERT_TRUE(Parse(ParseLandmarksToTransformMatrixV2Attributes,
                    FlexMap([](flexbuffers::Builder& b) {
                      IntVector(b, "subset_idxs", {1, 2, 3, 4});
                      b.Float("target_rotation_radians", 0.5f);
                      b.Int("output_width", 64);
                      b.Float("multiplier", 9);
                    }),
                    &v2, &shape)
                  .ok());
  // Version 2 reads "subset_idxs" in pairs, so {1, 2, 3, 4} gives (1, 2) and (3, 4). The absent
  // "output_height" reads as 0.
  EXPECT_THAT(v2.subset_idxs, ElementsAre(Pair(1, 2), Pair(3, 4)));
  EXPECT_EQ(v2.target_rotation_radians, 0.5f);
  EXPECT_EQ(v2.output_width, 64);
  EXPECT_EQ(v2.output_height, 0);
  EXPECT_EQ(v2.multiplier, 1.0f);  // never read from options
}

TEST(OperationAttributesTest, TransformLandmarksAndTensorRecords) {
  TransformLandmarksAttributes landmarks;
  // The shape starts as (1, 1, 5, 2) so the checks can show that the TransformLandmarks version-1
  // parser leaves it unchanged.
  BHWC shape(1, 1, 5, 2);
  ASSERT_TRUE(
      Parse(ParseTransformLandmarksV1Attributes,
            FlexMap([](flexbuffers::Builder& b) { b.Float("scale", 2); }),
            &landmarks, &shape)
          .ok());
  EXPECT_EQ(landmarks.dimensions, 3);  // missing: the record's value stays
  EXPECT_EQ(landmarks.scale, 2.0f);
  EXPECT_EQ(landmarks.version, 1);
  EXPECT_EQ(shape, BHWC(1, 1, 5, 2));
  // Version 2 with no options overwrites what the version-1 parse set: scale goes from 2 to 1.0
  // and dimensions becomes 2.
  ASSERT_TRUE(
      Parse(ParseTransformLandmarksV2Attributes, {}, &landmarks, &shape).ok());
  EXPECT_EQ(landmarks.dimensions, 2);
  EXPECT_EQ(landmarks.scale, 1.0f);
  EXPECT_EQ(landmarks.version, 2);

  TransformTensorBilinearAttributes tensor;
  ASSERT_TRUE(Parse(ParseTransformTensorBilinearV1Attributes,
                    FlexMap([](flexbuffers::Builder& b) {
                      b.String("mode", "bilinear");
                      IntVector(b, "output_size", {64, 32});
                    }),
                    &tensor, &shape)
                  .ok());
  // The output size {64, 32} also sets the reported shape to (1, 64, 32, 1).
  EXPECT_EQ(tensor.output_size, (HW{64, 32}));
  EXPECT_FALSE(tensor.pixel_centers);
  EXPECT_EQ(shape, BHWC(1, 64, 32, 1));
  // Version 1 refuses mode "nearest" with UNIMPLEMENTED, a different code from the one that
  // malformed bytes get.
  const util::Status nearest = Parse(
      ParseTransformTensorBilinearV1Attributes,
      FlexMap([](flexbuffers::Builder& b) { b.String("mode", "nearest"); }),
      &tensor, &shape);
  EXPECT_TRUE(util::IsUnimplemented(nearest));
  EXPECT_EQ(nearest.message(),
            "TransformTensor operation supports only bilinear interpolation.");
  // Version 2 takes "nearest" without error, reads height and width as separate integers, and
  // reports pixel_centers as true for these options.
  ASSERT_TRUE(Parse(ParseTransformTensorBilinearV2Attributes,
                    FlexMap([](flexbuffers::Builder& b) {
                      b.String("mode", "nearest");
                      b.Int("output_height", 8);
                      b.Int("output_width", 4);
                    }),
                    &tensor, &shape)
                  .ok());
  EXPECT_EQ(tensor.output_size, (HW{8, 4}));
  EXPECT_TRUE(tensor.pixel_centers);
  EXPECT_EQ(tensor.version, 2);
  EXPECT_EQ(shape, BHWC(1, 8, 4, 1));
}

TEST(OperationAttributesTest, BytesThatAreNoMapAreRefused) {
  const std::vector<uint8_t> good = FlexMap([](flexbuffers::Builder& b) {
    IntVector(b, "output_size", {1, 2});
    b.Int("output_height", 1);
  });
  // A finished buffer whose root is the integer 7: readable FlexBuffers, but not a map.
  flexbuffers::Builder scalar;
  scalar.Int(7);
  scalar.Finish();
  // The cases are the good map cut by its last byte, the good map without its first byte, the
  // scalar buffer, and four fixed bytes. Each must fail with INVALID_ARGUMENT from all seven
  // parsers.
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(good.begin(), good.end() - 1),
      std::vector<uint8_t>(good.begin() + 1, good.end()),
      scalar.GetBuffer(),
      {0xff, 0xff, 0x24, 0x08}};
  for (const std::vector<uint8_t>& bytes : bad) {
    // Fresh records and a fresh shape per case keep one parse from influencing the next.
    BHWC shape;
    RoIToTransformMatrixAttributes roi;
    LandmarksToTransformMatrixV1Attributes v1;
    LandmarksToTransformMatrixV2Attributes v2;
    TransformLandmarksAttributes landmarks;
    TransformTensorBilinearAttributes tensor;
    for (const util::Status& status :
         {Parse(ParseRoiToTransformMatrixV1Attributes, bytes, &roi, &shape),
          Parse(ParseRoiToTransformMatrixV2Attributes, bytes, &roi, &shape),
          Parse(ParseLandmarksToTransformMatrixV1Attributes, bytes, &v1,
                &shape),
          Parse(ParseLandmarksToTransformMatrixV2Attributes, bytes, &v2,
                &shape),
          Parse(ParseTransformLandmarksV1Attributes, bytes, &landmarks, &shape),
          Parse(ParseTransformTensorBilinearV1Attributes, bytes, &tensor,
                &shape),
          Parse(ParseTransformTensorBilinearV2Attributes, bytes, &tensor,
                &shape)}) {
      EXPECT_TRUE(util::IsInvalidArgument(status)) << status;
    }
  }
}

}  // namespace
}  // namespace operation_attributes_test
}  // namespace gpu
}  // namespace tflite
