/*
 * Parses the two versions of RoIToTransformMatrix options from FlexBuffers bytes into the shared
 * record. Both refuse bytes that ReadOptionsMap cannot read as a map, and both report the fixed
 * matrix shape.
 */
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix_attributes.h"

#include <optional>

#include "research/stelbrin/tflite/operations/flexbuffer_options.h"

namespace tflite {
namespace gpu {

using ::research::stelbrin::tflite_operations::Int32Option;
using ::research::stelbrin::tflite_operations::kBadOptionsMessage;
using ::research::stelbrin::tflite_operations::OptionElement;
using ::research::stelbrin::tflite_operations::ReadOptionsMap;

util::Status ParseRoiToTransformMatrixV1Attributes(
    const void* data, uint32_t data_size,
    RoIToTransformMatrixAttributes* attributes, BHWC* output_shape) {
  attributes->version = 1;
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  // Only an absent key leaves output_size as the caller had it. A present list is read element by
  // element, with a missing element reading 0.
  const flexbuffers::Reference size = (*map)["output_size"];
  if (!size.IsNull()) {
    attributes->output_size.h = OptionElement(size, 0);
    attributes->output_size.w = OptionElement(size, 1);
  }
  *output_shape = BHWC(1, 1, 4, 4);
  return util::OkStatus();
}

util::Status ParseRoiToTransformMatrixV2Attributes(
    const void* data, uint32_t data_size,
    RoIToTransformMatrixAttributes* attributes, BHWC* output_shape) {
  attributes->version = 2;
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  // Version 2 always overwrites both fields, so a key left out becomes 0, which the kernel's Eval
  // then refuses.
  attributes->output_size.h = Int32Option(*map, "output_height");
  attributes->output_size.w = Int32Option(*map, "output_width");
  *output_shape = BHWC(1, 1, 4, 4);
  return util::OkStatus();
}

}  // namespace gpu
}  // namespace tflite
