/*
 * Fills the landmark options record. Version 1 reads "dimensions" and "scale" from a FlexBuffers
 * map over whatever values the record already holds. Version 2 ignores the bytes and takes the
 * component count from the shape its caller builds from the landmarks.
 */
#include "research/stelbrin/tflite/operations/transform_landmarks_attributes.h"

#include <optional>

#include "research/stelbrin/tflite/operations/flexbuffer_options.h"

namespace tflite {
namespace gpu {

using ::research::stelbrin::tflite_operations::kBadOptionsMessage;
using ::research::stelbrin::tflite_operations::OptionInt;
using ::research::stelbrin::tflite_operations::ReadOptionsMap;

util::Status ParseTransformLandmarksV1Attributes(
    const void* data, uint32_t data_size,
    TransformLandmarksAttributes* attributes, BHWC*) {
  attributes->version = 1;
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  const flexbuffers::Reference dimensions = (*map)["dimensions"];
  if (!dimensions.IsNull()) {
    // The value is narrowed to int32 with a cast; range checks are left to the kernel's
    // CheckDimensions.
    attributes->dimensions = static_cast<int32_t>(OptionInt(dimensions));
  }
  const flexbuffers::Reference scale = (*map)["scale"];
  // AsDouble also converts integer values, so both "scale": 2 and "scale": 2.0 are read.
  if (!scale.IsNull()) attributes->scale = static_cast<float>(scale.AsDouble());
  return util::OkStatus();
}

util::Status ParseTransformLandmarksV2Attributes(
    const void*, uint32_t, TransformLandmarksAttributes* attributes,
    BHWC* shape) {
  attributes->version = 2;
  // EvalV2 passes the landmarks' last dimension in `c`, so [1, 5, 3] gives 3 components.
  attributes->dimensions = shape->c;
  attributes->scale = 1.0f;
  return util::OkStatus();
}

}  // namespace gpu
}  // namespace tflite
