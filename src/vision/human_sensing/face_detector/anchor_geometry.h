// Anchor geometry of the SSD face detector.
//
// An AnchorLayer describes one output layer of the model as a grid of cells
// over the model input; every cell carries one anchor per base_size entry.
// These functions give the grid for an input size, the centre of a cell's
// anchors, the width and height of every anchor, the shape of the model's
// variable tensors, and the anchor configuration that applies when the
// detector is given none. All distances are in model pixels.
//
// Anchor layers come from outside (an anchors file or model bytes), so every
// function that divides by a stride refuses a stride of 0 instead.

#ifndef VISION_HUMAN_SENSING_FACE_DETECTOR_ANCHOR_GEOMETRY_H_
#define VISION_HUMAN_SENSING_FACE_DETECTOR_ANCHOR_GEOMETRY_H_

#include <array>
#include <vector>

#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"

namespace human_sensing {

// The built-in anchor configuration: four layers with strides 16, 32, 64 and
// 128 (both directions), offsets unset and no variable input layer. The first
// layer has base sizes 32, 64, 64 with aspect ratios 1, 2, 0.5; each later
// layer has its size five times with ratios 1, 2, 0.5, 3, 1/3 and then the
// geometric mean of its size and the next one with ratio 1.
AnchorLayers BuiltinAnchorLayers();

struct AnchorGrid {
  int rows = 0;
  int columns = 0;
};

// The grid of `layer` over an input of input_height x input_width:
// ceil(input_height / stride_y) rows and ceil(input_width / stride_x)
// columns. Fails with INVALID_ARGUMENT when a stride is 0 (or unset) or a
// size is negative.
util::StatusOr<AnchorGrid> GetAnchorGrid(const AnchorLayer& layer, int input_height,
                                         int input_width);

struct AnchorCentre {
  float x = 0.0f;
  float y = 0.0f;
};

// The centre shared by the anchors of the cell in `row` and `column`:
// x = column * stride_x + offset_x, y = row * stride_y + offset_y.
AnchorCentre GetAnchorCentre(const AnchorLayer& layer, int row, int column);

struct AnchorSize {
  float width = 0.0f;
  float height = 0.0f;
};

// The size of every anchor, the anchors of layer 0 first (in base_size
// order), then those of layer 1, and so on: width base_size * sqrt(ratio),
// height base_size / sqrt(ratio), in single precision. All cells of a layer
// share these sizes. Fails with INTERNAL when a layer has not as many aspect
// ratios as base sizes.
util::StatusOr<std::vector<AnchorSize>> GetAnchorSizes(const AnchorLayers& layers);

// The shape [1, rows, columns, depth] of the variable tensor that `layer`
// describes, with ceil(input_height / stride_y) rows and
// ceil(input_width / stride_x) columns. Fails like GetAnchorGrid.
util::StatusOr<std::array<int, 4>> GetVariableTensorShape(const VariableInputLayer& layer,
                                                          int input_height, int input_width,
                                                          int depth);

}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_ANCHOR_GEOMETRY_H_
