/*
 * Parses the FlexBuffers option bytes of the two Landmarks2TransformMatrix versions into their
 * attribute records. A parser fails with kBadOptionsMessage only when ReadOptionsMap yields no
 * map. Each field is then read by key through the flexbuffer_options.h helpers, with no range
 * checks here; the kernel's Prepare and Eval apply those. Both parsers set the output shape to
 * BHWC(1, 1, 4, 4).
 */
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix_attributes.h"

#include <optional>

#include "research/stelbrin/tflite/operations/flexbuffer_options.h"

namespace tflite {
namespace gpu {

using ::research::stelbrin::tflite_operations::FloatOption;
using ::research::stelbrin::tflite_operations::Int32Option;
using ::research::stelbrin::tflite_operations::kBadOptionsMessage;
using ::research::stelbrin::tflite_operations::OptionElement;
using ::research::stelbrin::tflite_operations::OptionInts;
using ::research::stelbrin::tflite_operations::ReadOptionsMap;

namespace landmarks_to_matrix_options {

HW SizeOption(const flexbuffers::Map& map, const char* key) {
  const flexbuffers::Reference value = map[key];
  // Reads a two-element size option, taking element 0 as the height and element 1 as the width.
  return HW{OptionElement(value, 0), OptionElement(value, 1)};
}

std::vector<LandmarkIndexPair> IndexPairs(const flexbuffers::Map& map,
                                          const char* key) {
  // The option is a flat integer list read two at a time, so [1, 2, 3, 4] gives (1, 2) and (3, 4).
  // An empty list gives no pairs, which the kernel's option checks refuse.
  const std::vector<int32_t> flat = OptionInts(map[key]);
  std::vector<LandmarkIndexPair> pairs;
  // Reserves room for the pairs plus one for an odd tail, so 3 integers reserve 2.
  pairs.reserve((flat.size() + 1) / 2);
  for (size_t i = 0; i + 1 < flat.size(); i += 2) {
    pairs.emplace_back(flat[i], flat[i + 1]);
  }
  // An odd trailing index is paired with itself, so [1, 2, 3] gives (1, 2) and (3, 3); the last
  // index still takes part in the box.
  if (flat.size() % 2 == 1) pairs.emplace_back(flat.back(), flat.back());
  return pairs;
}

}  // namespace landmarks_to_matrix_options

using landmarks_to_matrix_options::IndexPairs;
using landmarks_to_matrix_options::SizeOption;

util::Status ParseLandmarksToTransformMatrixV1Attributes(
    const void* data, uint32_t data_size,
    LandmarksToTransformMatrixV1Attributes* attributes, BHWC* output_shape) {
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  attributes->dimensions = Int32Option(*map, "dimensions");
  attributes->landmarks_range = Int32Option(*map, "landmarks_range");
  attributes->left_rotation_idx = Int32Option(*map, "left_rotation_idx");
  attributes->right_rotation_idx = Int32Option(*map, "right_rotation_idx");
  attributes->bbox_size_multiplier = FloatOption(*map, "bbox_size_multiplier");
  attributes->input_hw = SizeOption(*map, "input_hw");
  attributes->output_hw = SizeOption(*map, "output_hw");
  attributes->subset = IndexPairs(*map, "subset");
  *output_shape = BHWC(1, 1, 4, 4);
  return util::OkStatus();
}

util::Status ParseLandmarksToTransformMatrixV2Attributes(
    const void* data, uint32_t data_size,
    LandmarksToTransformMatrixV2Attributes* attributes, BHWC* output_shape) {
  const std::optional<flexbuffers::Map> map = ReadOptionsMap(data, data_size);
  if (!map) return util::InvalidArgumentError(kBadOptionsMessage);
  // Version 2 reads its pairs under the key subset_idxs rather than subset.
  attributes->subset_idxs = IndexPairs(*map, "subset_idxs");
  attributes->left_rotation_idx = Int32Option(*map, "left_rotation_idx");
  attributes->right_rotation_idx = Int32Option(*map, "right_rotation_idx");
  attributes->target_rotation_radians =
      FloatOption(*map, "target_rotation_radians");
  attributes->output_height = Int32Option(*map, "output_height");
  attributes->output_width = Int32Option(*map, "output_width");
  attributes->scale_x = FloatOption(*map, "scale_x");
  attributes->scale_y = FloatOption(*map, "scale_y");
  *output_shape = BHWC(1, 1, 4, 4);
  return util::OkStatus();
}

}  // namespace gpu
}  // namespace tflite
