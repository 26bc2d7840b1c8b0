/*
 * Fills the bilinear transform's options record from a FlexBuffers map. Version 1 walks every key,
 * insists that "mode" is "bilinear" and reads "output_size". Version 2 reads "output_height" and
 * "output_width" and marks the matrix as mapping pixel centres. Both report the size as a
 * one-channel BHWC shape.
 */
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear_attributes.h"

#include <cstring>
#include <optional>

#include "research/stelbrin/tflite/operations/flexbuffer_options.h"

namespace tflite {
namespace gpu {

using ::research::stelbrin::tflite_operations::Int32Option;
using ::research::stelbrin::tflite_operations::kBadOptionsMessage;
using ::research::stelbrin::tflite_operations::OptionElement;
using ::research::stelbrin::tflite_operations::ReadOptionsMap;

util::Status ParseTransformTensorBilinearV1Attributes(
    const void* data, uint32_t data_size,
    TransformTensorBilinearAttributes* attributes, BHWC* output_shape) {
  attributes->version = 1;
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  // The keys and values vectors of a FlexBuffers map share indices, so entry i of one belongs to
  // entry i of the other.
  const flexbuffers::TypedVector keys = map->Keys();
  const flexbuffers::Vector values = map->Values();
  for (size_t i = 0; i < keys.size(); ++i) {
    const char* key = keys[i].AsKey();
    const flexbuffers::Reference value = values[i];
    if (std::strcmp(key, "mode") == 0) {
      // A "mode" that is not a string, such as the integer 1, is refused just like a string other
      // than "bilinear".
      if (!value.IsString() || value.AsString().str() != "bilinear") {
        return util::UnimplementedError(kTransformTensorBilinearOnlyMessage);
      }
    } else if (std::strcmp(key, "output_size") == 0) {
      // Element 0 is the height and element 1 the width; without "output_size" the record keeps
      // its previous size.
      attributes->output_size.h = OptionElement(value, 0);
      attributes->output_size.w = OptionElement(value, 1);
    }
  }
  // Reached only when the loop found no refused "mode", so the record is never marked for version
  // 1 on failure.
  attributes->pixel_centers = false;
  *output_shape =
      BHWC(1, attributes->output_size.h, attributes->output_size.w, 1);
  return util::OkStatus();
}

util::Status ParseTransformTensorBilinearV2Attributes(
    const void* data, uint32_t data_size,
    TransformTensorBilinearAttributes* attributes, BHWC* output_shape) {
  attributes->version = 2;
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  attributes->output_size.h = Int32Option(*map, "output_height");
  attributes->output_size.w = Int32Option(*map, "output_width");
  // Version 2 sets this regardless of the map's contents; any "mode" key is never looked at.
  attributes->pixel_centers = true;
  *output_shape =
      BHWC(1, attributes->output_size.h, attributes->output_size.w, 1);
  return util::OkStatus();
}

}  // namespace gpu
}  // namespace tflite
