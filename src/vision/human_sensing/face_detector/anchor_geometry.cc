/*
 * Builds the built-in anchor table and derives the geometry the detector decodes with: grid sizes
 * per layer, cell centres, per-anchor widths and heights, and variable tensor shapes. Every grid
 * dimension goes through CellCount, which refuses a zero stride and a negative size before
 * dividing. A bad layer read from outside therefore comes back as INVALID_ARGUMENT instead of a
 * division by zero. Anchor sizes are flattened across layers in layer order, so callers index them
 * with a running count of base sizes per cell.
 */
#include "vision/human_sensing/face_detector/anchor_geometry.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status.h"
#include "util/task/status_macros.h"

namespace human_sensing {
namespace {

// Uses the same stride in both directions. base_sizes and aspect_ratios are paired by index, so
// callers pass lists of equal length.
void AddLayer(std::uint32_t stride, const std::vector<float>& base_sizes,
              const std::vector<float>& aspect_ratios, AnchorLayers* layers) {
  AnchorLayer* layer = layers->add_anchor_layer();
  for (float size : base_sizes) layer->add_base_size(size);
  for (float ratio : aspect_ratios) layer->add_aspect_ratio(ratio);
  layer->set_stride_y(stride);
  layer->set_stride_x(stride);
}

// Rows or columns of a grid with cells `stride` apart over `size` pixels.
util::StatusOr<int> CellCount(int size, std::uint32_t stride, const char* stride_name,
                              const char* layer_kind) {
  // The zero stride is refused before the ceiling below divides by it. Otherwise the count is
  // (size + stride - 1) / stride: size 241 with stride 16 gives 256 / 16 = 16 cells, and size 0
  // gives 0.
  if (stride == 0) {
    return util::InvalidArgumentError(std::string(layer_kind) + " has " + stride_name +
                                      " 0; strides must be positive.");
  }
  if (size < 0) {
    return util::InvalidArgumentError("Model input size must not be negative, got " +
                                      std::to_string(size) + ".");
  }
  // In 64 bits, so that a size near the int limit cannot overflow.
  return static_cast<int>((static_cast<std::int64_t>(size) + stride - 1) / stride);
}

}  // namespace

AnchorLayers BuiltinAnchorLayers() {
  const float third = 1.0f / 3.0f;
  // Shared by the last three layers. The sixth anchor pairs ratio 1 with the geometric mean of the
  // layer's size and the next layer's.
  const std::vector<float> ratios = {1.0f, 2.0f, 0.5f, 3.0f, third, 1.0f};
  AnchorLayers layers;
  AddLayer(16, {32.0f, 64.0f, 64.0f}, {1.0f, 2.0f, 0.5f}, &layers);
  // sqrt(112 * 160) is about 133.87, a square anchor between this layer's size and the next.
  AddLayer(32, {112.0f, 112.0f, 112.0f, 112.0f, 112.0f, std::sqrt(112.0f * 160.0f)}, ratios,
           &layers);
  AddLayer(64, {160.0f, 160.0f, 160.0f, 160.0f, 160.0f, std::sqrt(160.0f * 208.0f)}, ratios,
           &layers);
  // The last mean is taken in double precision and rounded to float.
  AddLayer(128,
           {208.0f, 208.0f, 208.0f, 208.0f, 208.0f,
            static_cast<float>(std::sqrt(208.0 * 320.0))},
           ratios, &layers);
  return layers;
}

util::StatusOr<AnchorGrid> GetAnchorGrid(const AnchorLayer& layer, int input_height,
                                         int input_width) {
  AnchorGrid grid;
  // Rows come from stride_y and the height, columns from stride_x and the width. The first failing
  // dimension's error is the one returned.
  ASSIGN_OR_RETURN(grid.rows,
                   CellCount(input_height, layer.stride_y(), "stride_y", "Anchor layer"));
  ASSIGN_OR_RETURN(grid.columns,
                   CellCount(input_width, layer.stride_x(), "stride_x", "Anchor layer"));
  return grid;
}

AnchorCentre GetAnchorCentre(const AnchorLayer& layer, int row, int column) {
  AnchorCentre centre;
  // The product is formed in 64 bits so a large index cannot overflow int before the offset is
  // added. Column 3, stride_x 8 and offset_x 2 give x = 26.
  centre.x = static_cast<float>(static_cast<std::int64_t>(column) * layer.stride_x() +
                                layer.offset_x());
  centre.y = static_cast<float>(static_cast<std::int64_t>(row) * layer.stride_y() +
                                layer.offset_y());
  return centre;
}

util::StatusOr<std::vector<AnchorSize>> GetAnchorSizes(const AnchorLayers& layers) {
  std::vector<AnchorSize> sizes;
  for (const AnchorLayer& layer : layers.anchor_layer()) {
    // Sizes and ratios are read by the same index, so a count mismatch returns INTERNAL before any
    // ratio is read out of range.
    RET_CHECK(layer.base_size_size() == layer.aspect_ratio_size());
    for (int i = 0; i < layer.base_size_size(); ++i) {
      const float base_size = layer.base_size(i);
      // width * height stays base_size squared and width / height equals the ratio. Base 64 at
      // ratio 2 gives 64 * 1.414 = 90.51 by 64 / 1.414 = 45.25.
      const float root = std::sqrt(layer.aspect_ratio(i));
      sizes.push_back({root * base_size, base_size / root});
    }
  }
  return sizes;
}

util::StatusOr<std::array<int, 4>> GetVariableTensorShape(const VariableInputLayer& layer,
                                                          int input_height, int input_width,
                                                          int depth) {
  // Batch 1 and the given depth are fixed. Slots 1 and 2 are filled below, or an error returns
  // before they are used.
  std::array<int, 4> shape = {1, 0, 0, depth};
  ASSIGN_OR_RETURN(shape[1],
                   CellCount(input_height, layer.stride_y(), "stride_y", "Variable input layer"));
  ASSIGN_OR_RETURN(shape[2],
                   CellCount(input_width, layer.stride_x(), "stride_x", "Variable input layer"));
  return shape;
}

}  // namespace human_sensing
