// The options of the "TransformLandmarks" operator: how many components a
// landmark has and the factor on the matrix's translation. Version 1 reads
// them from the node's FlexBuffers options; version 2 takes them from the
// landmarks tensor's shape. The CPU kernels and a GPU delegate's parser share
// the record and its parsers.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_LANDMARKS_ATTRIBUTES_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_LANDMARKS_ATTRIBUTES_H_

#include <cstdint>

#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

struct TransformLandmarksAttributes {
  // Components per landmark: 2 (x, y) or 3 (x, y, z).
  int32_t dimensions = 3;
  // Factor on the matrix's translation column (version 1).
  float scale = 1.0f;
  // The operator version the record was parsed for: 1 or 2.
  int32_t version = 0;
};

// Sets `version` to 1 and reads "dimensions" (an integer) and "scale" (a
// number) from the node's options (`data`, `data_size`: a FlexBuffers map;
// no bytes read as an empty map); missing keys keep the record's values,
// other keys are ignored and `shape` is not touched. Fails
// (INVALID_ARGUMENT) only for bytes that are not a FlexBuffers map.
util::Status ParseTransformLandmarksV1Attributes(
    const void* data, uint32_t data_size,
    TransformLandmarksAttributes* attributes, BHWC* shape);

// Ignores the options: `version` becomes 2, `dimensions` the channel count
// of `shape` (the landmarks' shape) and `scale` 1. Never fails.
util::Status ParseTransformLandmarksV2Attributes(
    const void* data, uint32_t data_size,
    TransformLandmarksAttributes* attributes, BHWC* shape);

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_LANDMARKS_ATTRIBUTES_H_
