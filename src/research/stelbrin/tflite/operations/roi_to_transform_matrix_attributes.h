// The options of the "RoIToTransformMatrix" operator: the size of the crop
// that its matrix is made for, as versions 1 and 2 write it in a node's
// FlexBuffers options. The CPU kernels and a GPU delegate's parser share the
// record and its parsers.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_ROI_TO_TRANSFORM_MATRIX_ATTRIBUTES_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_ROI_TO_TRANSFORM_MATRIX_ATTRIBUTES_H_

#include <cstdint>

#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

struct RoIToTransformMatrixAttributes {
  // Height and width of the crop.
  HW output_size;
  // The options format the record was parsed from: 1 or 2.
  int32_t version = 0;
};

// Version 1 options: "output_size", a typed vector of integers (height, then
// width; a missing element reads as 0). Sets `version` to 1 and, when the
// map has "output_size", `output_size`; leaves it untouched otherwise.
// `output_shape` becomes (1, 1, 4, 4). `data` and `data_size` are the node's
// options bytes (none: an empty map). Fails (INVALID_ARGUMENT) only for bytes
// that are not a FlexBuffers map.
util::Status ParseRoiToTransformMatrixV1Attributes(
    const void* data, uint32_t data_size,
    RoIToTransformMatrixAttributes* attributes, BHWC* output_shape);

// Version 2 options: the integers "output_height" and "output_width" (0 when
// absent) always give `output_size`; `version` becomes 2 and `output_shape`
// (1, 1, 4, 4). Fails as the version-1 parser does.
util::Status ParseRoiToTransformMatrixV2Attributes(
    const void* data, uint32_t data_size,
    RoIToTransformMatrixAttributes* attributes, BHWC* output_shape);

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_ROI_TO_TRANSFORM_MATRIX_ATTRIBUTES_H_
