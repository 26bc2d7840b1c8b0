// The options of the "Landmarks2TransformMatrix" operator in its two
// versions: which landmarks give the crop's box and rotation, and the sizes
// and factors that turn them into a crop-to-image matrix. The CPU kernels and
// a GPU delegate's parser share the records and their parsers.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_LANDMARKS_TO_TRANSFORM_MATRIX_ATTRIBUTES_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_LANDMARKS_TO_TRANSFORM_MATRIX_ATTRIBUTES_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

// Two landmark indices; both members are used.
using LandmarkIndexPair = std::pair<int32_t, int32_t>;

struct LandmarksToTransformMatrixV1Attributes {
  // Components per landmark; the kernel accepts 3 only.
  int32_t dimensions = 0;
  // Side of the square space the landmark coordinates are given in, which
  // maps onto the whole input image.
  int32_t landmarks_range = 0;
  // The landmarks at the start and at the end of the rotation vector.
  int32_t left_rotation_idx = 0;
  int32_t right_rotation_idx = 0;
  // Factor on the size of the subset's box.
  float bbox_size_multiplier = 0;
  // The image the matrix maps into and the crop it maps from.
  HW input_hw;
  HW output_hw;
  // The landmarks whose box defines the crop.
  std::vector<LandmarkIndexPair> subset;
};

struct LandmarksToTransformMatrixV2Attributes {
  // The landmarks whose box defines the crop.
  std::vector<LandmarkIndexPair> subset_idxs;
  // The landmarks at the start and at the end of the rotation vector.
  int32_t left_rotation_idx = 0;
  int32_t right_rotation_idx = 0;
  // The angle the rotation vector has inside the crop.
  float target_rotation_radians = 0;
  // The crop's size in pixels.
  int32_t output_height = 0;
  int32_t output_width = 0;
  // Factors on the box's width and height.
  float scale_x = 0;
  float scale_y = 0;
  // Never read from options: a GPU graph rewrite that folds a preceding
  // multiplication into the operator sets it. The CPU kernel ignores it.
  float multiplier = 1.0f;
};

// Fill the record from the node's options (`data`, `data_size`: a FlexBuffers
// map; no bytes read as an empty map). Every key the version knows is read
// (a missing key reads as 0, a missing list as empty), others are ignored.
// An index list of n elements gives n / 2 pairs, and for an odd n one more
// pair of the last element twice. `output_shape` becomes (1, 1, 4, 4). Fail
// (INVALID_ARGUMENT) only for bytes that are not a FlexBuffers map.
util::Status ParseLandmarksToTransformMatrixV1Attributes(
    const void* data, uint32_t data_size,
    LandmarksToTransformMatrixV1Attributes* attributes, BHWC* output_shape);
util::Status ParseLandmarksToTransformMatrixV2Attributes(
    const void* data, uint32_t data_size,
    LandmarksToTransformMatrixV2Attributes* attributes, BHWC* output_shape);

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_LANDMARKS_TO_TRANSFORM_MATRIX_ATTRIBUTES_H_
