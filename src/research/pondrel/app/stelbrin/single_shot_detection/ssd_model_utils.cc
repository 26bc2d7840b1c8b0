#include "research/pondrel/app/stelbrin/single_shot_detection/ssd_model_utils.h"

#include <numeric>

namespace pondrel {
namespace stelbrin {

std::vector<SsdModelSpec::OutputSpec::ClassificationSpec> GetClassificationSpecs(
    const fb::FaceDetectorMetadata& metadata) {
  std::vector<SsdModelSpec::OutputSpec::ClassificationSpec> specs;
  if (const auto* tables = metadata.classification_specs()) {
    for (const fb::DetectionClassificationSpec* table : *tables) {
      SsdModelSpec::OutputSpec::ClassificationSpec spec;
      spec.ignore = table->ignore();
      if (table->keypoint_indices() != nullptr) {
        spec.keypoint_indices.assign(table->keypoint_indices()->begin(),
                                     table->keypoint_indices()->end());
      }
      specs.push_back(std::move(spec));
    }
  }
  if (specs.empty()) {
    SsdModelSpec::OutputSpec::ClassificationSpec spec;
    spec.keypoint_indices.resize(std::max(metadata.num_keypoints(), 0));
    std::iota(spec.keypoint_indices.begin(), spec.keypoint_indices.end(), 0);
    specs.push_back(std::move(spec));
  }
  return specs;
}

}  // namespace stelbrin
}  // namespace pondrel
