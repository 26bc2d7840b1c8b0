// SSD face-detector models for tests, built from builtin operators so that
// the engine can load them from files, whose outputs follow the image: a
// face is found wherever a 16 x 16 cell of the network input, aligned to
// multiples of 16, is bright.
//
// Each model average-pools its input over the cells of each of the four
// layers of the SSD client's built-in anchors (strides 16, 32, 64, 128) and
// maps every cell with 1 x 1 convolutions to box codes and scores. Only the
// first anchor of the stride-16 layer can fire: its logit is 20 m - 10, m
// the cell's mean input value (-1 black to 1 white; for RGB models, of the
// red channel), so a cell must be more than half bright. Its code puts a face
// box of 32 x 32 pixels centred `shift_x` pixels right of the cell's centre
// (x + 8 + shift_x, y + 8 for the cell at (x, y)), with the six default
// keypoints of an upright frontal face whose eyes are 16 pixels apart.
//
// A still image in which such a cell is white on black, and whose detection
// starts at full size (the smallest face at most 10 pixels), therefore gives
// exactly that face: the half-size pass of the pyramid sees no cell bright
// enough.
#ifndef VISION_SARVELL_ENGINES_TESTING_SSD_TEST_MODELS_H_
#define VISION_SARVELL_ENGINES_TESTING_SSD_TEST_MODELS_H_

#include <string>

#include "vision/human_sensing/tsn/tracker_config.pb.h"

namespace sarvell {
namespace engine_testing {

// Shift of the face's centre in the RGB models; gray models have none.
inline constexpr float kRgbModelShiftX = 4.0f;

// Ways a test model can miss what the SSD client feeds it or reads from it.
enum class SsdTestModelFault {
  kNone,
  // A reshape to 1 x 320 x 320 x depth first: no other input size runs.
  kFixedInputSize,
  // An int8 input, dequantised first.
  kInt8Input,
  // The outputs of the first three anchor layers only.
  kThreeLayers,
};

// A float model for `depth` (1 gray, 3 RGB) input channels.
std::string BuildSsdTestModel(int depth, float shift_x,
                              SsdTestModelFault fault = SsdTestModelFault::kNone);

// The default tracker configuration on `gray_model`, with the revisor's
// patches at the eye distance the test models give every face (16).
human_sensing::tsn::TrackerProto TrackerTestConfig(const std::string& gray_model);

// Writes the RGB and gray models (kRgbModelShiftX and no shift) under the
// four default SSD model file names into `directory`, and the tracker test
// configuration (on the fast or accurate gray model) under each tracker
// configuration name. False when a file cannot be written.
bool WriteSsdTestModels(const std::string& directory);

}  // namespace engine_testing
}  // namespace sarvell

#endif  // VISION_SARVELL_ENGINES_TESTING_SSD_TEST_MODELS_H_
