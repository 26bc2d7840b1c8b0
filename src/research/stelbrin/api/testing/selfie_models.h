// Test support: small selfie-mode models built with builtin operators whose
// outputs follow the image, with their metadata.
#ifndef RESEARCH_STELBRIN_API_TESTING_SELFIE_MODELS_H_
#define RESEARCH_STELBRIN_API_TESTING_SELFIE_MODELS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "research/stelbrin/api/contours_metadata_generated.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/face_detector_metadata_generated.h"
#include "tflite/schema/schema_generated.h"

namespace research {
namespace stelbrin {
namespace api {
namespace testing {

// A black RGB frame over pixels of its own, with white squares painted in.
class RgbFrame {
 public:
  RgbFrame(int width, int height, int rotation = 0);
  RgbFrame(const RgbFrame&) = delete;
  RgbFrame& operator=(const RgbFrame&) = delete;

  // Paints the square of `side` pixels whose top-left pixel is (x0, y0).
  void White(int x0, int y0, int side);

  CpuRGBFrame frame;

 private:
  std::vector<uint8_t> pixels_;
};

// The tracking ids of the result's faces, in order.
inline std::vector<int> Ids(const LandmarksDetectionResult& result) {
  std::vector<int> ids;
  for (const auto& face : result.faces) ids.push_back(face.id);
  return ids;
}

// A contour set: landmarks range_start to range_end - 1, then `extra`.
std::unique_ptr<fb::ContourSetT> MakeContourSet(int index, int range_start, int range_end,
                                            std::vector<int> extra = {});

// The face detector scores every 16 x 16 cell of its input (on a grid from
// the top-left corner) with the logit 10 when the cell is white and -30 when
// it is black (-10 for a half-white cell), and gives every cell the box of
// the cell with six keypoints at these offsets from its centre, in input
// pixels.
constexpr int kCellSize = 16;
constexpr float kKeypointOffsets[6][2] = {{-4, -2}, {4, -2}, {0, 0}, {0, 4}, {-6, 0}, {6, 0}};

// Metadata of that model: one anchor per cell of stride 16, six keypoints,
// score threshold 0.5, overlap threshold 0.5, the given input sizes.
fb::FaceDetectorMetadataT BrightCellMetadata(std::vector<std::pair<int, int>> input_sizes);

// The face detector with `metadata`: input 0 is a [1, 64, 64, 3] tensor of
// `input_type` (uint8 inputs are dequantised to [-1, 1] first), output 0 the
// boxes and output 1 the scores.
std::string BuildBrightCellModel(const fb::FaceDetectorMetadataT& metadata,
                                 tflite::TensorType input_type = tflite::TensorType::FLOAT32);

// The contour model sees a 64 x 64 crop with values in [0, 1] and outputs:
// landmark 0 at the centroid of a white square of `square_side` pixels in the
// crop (depth 0), landmarks 1 to 4 at the corners (16, 16), (48, 16), (48, 48)
// and (16, 48) (depths 1 to 4), and, in output 1, the face flag: twice the
// mean of the crop's first channel minus 0.3 (-0.3 for a black crop, 0.2
// when a white square covers a quarter of it).
constexpr int kContourLandmarks = 5;
// A uint8 input is dequantised first.
std::string BuildContourModel(const fb::ContoursMetadataT& metadata, int square_side,
                              tflite::TensorType input_type = tflite::TensorType::FLOAT32);

// Metadata of that model: its five landmarks in 3-D, the region turned along
// the line from landmark 1 to landmark 2, crops twice the landmarks' extent.
fb::ContoursMetadataT ContourMetadata();

}  // namespace testing
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_TESTING_SELFIE_MODELS_H_
