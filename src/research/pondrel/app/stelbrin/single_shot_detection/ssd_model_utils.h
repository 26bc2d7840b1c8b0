// Plain summaries of single-shot face-detector models that carry face
// detector metadata: the classes of the score tensor with their keypoints,
// and the model's input, output and threshold settings.
#ifndef RESEARCH_PONDREL_APP_STELBRIN_SINGLE_SHOT_DETECTION_SSD_MODEL_UTILS_H_
#define RESEARCH_PONDREL_APP_STELBRIN_SINGLE_SHOT_DETECTION_SSD_MODEL_UTILS_H_

#include <cstdint>
#include <vector>

#include "absl/types/span.h"
#include "research/stelbrin/api/face_detector_metadata_generated.h"
#include "util/task/status.h"

namespace pondrel {
namespace stelbrin {

namespace fb = ::research::stelbrin::api::fb;

struct SsdModelSpec {
  struct OutputSpec {
    struct ClassificationSpec {
      // The class takes no part in score decoding and has no keypoints.
      bool ignore = false;
      // Indices, among the keypoints of a box record, of the class's
      // keypoints, in output order.
      std::vector<int32_t> keypoint_indices;
    };
  };

  int32_t input_width = 0;
  int32_t input_height = 0;
  int32_t input_channels = 0;
  float input_range_min = -1.0f;
  float input_range_max = 1.0f;
  int32_t input_number = 0;
  bool input_flag = false;
  std::vector<OutputSpec::ClassificationSpec> classification_specs;
  int32_t keypoint_layout = 0;
  int32_t output_width = 0;
  int32_t output_height = 0;
  int32_t output_channels = 0;
  float iou_threshold = 0;
  float score_threshold = 0;
};

// The metadata's classes in order; without any, one class whose keypoints
// are all num_keypoints keypoints of a box.
std::vector<SsdModelSpec::OutputSpec::ClassificationSpec> GetClassificationSpecs(
    const fb::FaceDetectorMetadata& metadata);

// Checks that `model` is a face-detector model with face detector metadata,
// one RGB input of shape [1, height, width, 3] and two outputs, and
// summarises it in `spec`, which is written only on success. INTERNAL errors
// name the check that failed.
util::Status ReadSsdSpec(absl::Span<const char> model, SsdModelSpec* spec);

}  // namespace stelbrin
}  // namespace pondrel

#endif  // RESEARCH_PONDREL_APP_STELBRIN_SINGLE_SHOT_DETECTION_SSD_MODEL_UTILS_H_
