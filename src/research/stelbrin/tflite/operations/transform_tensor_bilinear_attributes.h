// The options of the bilinear tensor transform: "TransformTensor" (version 1,
// whose matrix maps integer pixel positions) and "TransformTensorBilinear"
// (version 2, whose matrix maps pixel centres). The CPU kernels and a GPU
// delegate's parser share the record and its parsers.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_TENSOR_BILINEAR_ATTRIBUTES_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_TENSOR_BILINEAR_ATTRIBUTES_H_

#include <cstdint>

#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

struct TransformTensorBilinearAttributes {
  // Height and width of the output as the options name it.
  HW output_size;
  // Whether the matrix maps pixel centres (version 2) rather than integer
  // pixel positions (version 1).
  bool pixel_centers = false;
  // The operator version the record was parsed for: 1 or 2.
  int32_t version = 0;
};

// The message of version-1 options that ask for another interpolation.
inline constexpr char kTransformTensorBilinearOnlyMessage[] =
    "TransformTensor operation supports only bilinear interpolation.";

// Version 1: sets `version` to 1 and walks the options (`data`, `data_size`:
// a FlexBuffers map; no bytes read as an empty map): "mode" must hold the
// string "bilinear", "output_size" is a typed vector of integers (height,
// width); other keys are ignored. On success `pixel_centers` becomes false
// and `output_shape` (1, h, w, 1). Fails UNIMPLEMENTED with
// kTransformTensorBilinearOnlyMessage for another "mode", INVALID_ARGUMENT
// for bytes that are not a FlexBuffers map.
util::Status ParseTransformTensorBilinearV1Attributes(
    const void* data, uint32_t data_size,
    TransformTensorBilinearAttributes* attributes, BHWC* output_shape);

// Version 2: `version` becomes 2, the integers "output_height" and
// "output_width" (0 when missing) give the size, `pixel_centers` becomes true
// and `output_shape` (1, h, w, 1). Fails (INVALID_ARGUMENT) only for bytes
// that are not a FlexBuffers map.
util::Status ParseTransformTensorBilinearV2Attributes(
    const void* data, uint32_t data_size,
    TransformTensorBilinearAttributes* attributes, BHWC* output_shape);

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_TENSOR_BILINEAR_ATTRIBUTES_H_
