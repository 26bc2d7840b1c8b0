/*
 * Summarises a face-detector model for single-shot detection. ReadSsdSpec verifies the model and
 * loads its metadata, then checks the primary subgraph's input and outputs in order, returning an
 * error that names the first failed check. Only after all checks pass does it fill a local
 * SsdModelSpec, taking classes from GetClassificationSpecs and the layout from KeypointLayout, and
 * move it into the caller's spec.
 */
#include "research/pondrel/app/stelbrin/single_shot_detection/ssd_model_utils.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>

#include "research/stelbrin/api/metadata_utils.h"
#include "research/stelbrin/api/tflite_flatbuffer_utils.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_macros.h"

namespace pondrel {
namespace stelbrin {

std::vector<SsdModelSpec::OutputSpec::ClassificationSpec> GetClassificationSpecs(
    const fb::FaceDetectorMetadata& metadata) {
  std::vector<SsdModelSpec::OutputSpec::ClassificationSpec> specs;
  // Each listed class keeps its order and ignore flag; a class without a keypoint list gets none.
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
  // With no listed classes, one class takes every keypoint in order: 6 keypoints give indices 0 to
  // 5, and a negative count is clamped to none.
  if (specs.empty()) {
    SsdModelSpec::OutputSpec::ClassificationSpec spec;
    spec.keypoint_indices.resize(std::max(metadata.num_keypoints(), 0));
    std::iota(spec.keypoint_indices.begin(), spec.keypoint_indices.end(), 0);
    specs.push_back(std::move(spec));
  }
  return specs;
}

namespace {

using ::util::internal_status_macros_ret_check::MakeCheckOpString;
using ::util::internal_status_macros_ret_check::RetCheckFailSlowPath;

template <typename T>
uint32_t Count(const flatbuffers::Vector<T>* list) {
  return list == nullptr ? 0 : list->size();
}

// Number of elements of tensor `index` of `subgraph`; 0 when it has none
// or does not exist.
int64_t ElementCount(const tflite::SubGraph& subgraph, int32_t index) {
  // An index outside the tensor list, or a missing list, gives 0 rather than reading past the end.
  if (index < 0 || static_cast<uint32_t>(index) >= Count(subgraph.tensors())) return 0;
  const tflite::Tensor* tensor = subgraph.tensors()->Get(index);
  if (tensor->shape() == nullptr) return 0;
  int64_t count = 1;
  // A non-positive dimension makes the count 0 from then on, and the product is capped at
  // INT32_MAX so a long shape cannot overflow: {1, 896, 16} gives 14336.
  for (int32_t dim : *tensor->shape()) count = dim <= 0 ? 0 : std::min<int64_t>(count * dim, INT32_MAX);
  return count;
}

// Maps the keypoint counts 6, 7 and 4 to layouts 0, 1 and 2; every other count, 5 included, maps
// to 3.
int32_t KeypointLayout(int32_t num_keypoints) {
  switch (num_keypoints) {
    case 6: return 0;
    case 7: return 1;
    case 4: return 2;
    default: return 3;
  }
}

}  // namespace

util::Status ReadSsdSpec(absl::Span<const char> model_bytes, SsdModelSpec* spec) {
  // The model and its metadata are checked before the subgraph, so a model without metadata fails
  // here even when its shape is right.
  ASSIGN_OR_RETURN(const tflite::Model* model,
                   ::research::stelbrin::api::VerifyAndGetModel(model_bytes));
  ASSIGN_OR_RETURN(const fb::FaceDetectorMetadata* metadata,
                   ::research::stelbrin::api::VerifyAndLoadMetadata<fb::FaceDetectorMetadata>(
                       *model, "FDMD"));

  // Lists a verified model may leave out count as empty.
  const uint32_t subgraphs = Count(model->subgraphs());
  if (!(subgraphs > 0)) {
    return RetCheckFailSlowPath(UTIL_LOC,
                                MakeCheckOpString(subgraphs, 0, "model->subgraphs()->size() > 0"))
           << "Incorrect model - must have at least one subgraph.";
  }
  const tflite::SubGraph& primary_subgraph = *model->subgraphs()->Get(0);
  const uint32_t inputs = Count(primary_subgraph.inputs());
  if (!(inputs == 1)) {
    return RetCheckFailSlowPath(
               UTIL_LOC, MakeCheckOpString(inputs, 1, "primary_subgraph->inputs()->size() == 1"))
           << "Model must have only one input.";
  }
  const int32_t input_index = primary_subgraph.inputs()->Get(0);
  // The input index comes from the model, so it is bounds-checked against the tensor list before
  // the tensor is read.
  RET_CHECK(input_index >= 0 &&
            static_cast<uint32_t>(input_index) < Count(primary_subgraph.tensors()))
      << "Model input names no tensor.";
  const flatbuffers::Vector<int32_t>* shape = primary_subgraph.tensors()->Get(input_index)->shape();
  RET_CHECK(shape != nullptr && shape->size() == 4)
      << "Model input must have the shape [batch, height, width, channels].";
  // The shape is read as [batch, height, width, channels]: {1, 96, 128, 3} gives height 96 and
  // width 128.
  const int32_t input_height = shape->Get(1);
  const int32_t input_width = shape->Get(2);
  const int32_t input_channels = shape->Get(3);
  RET_CHECK_EQ(input_channels, 3) << "Model input has to be 3 channels input.";
  const uint32_t outputs = Count(primary_subgraph.outputs());
  if (!(outputs == 2)) {
    return RetCheckFailSlowPath(
               UTIL_LOC, MakeCheckOpString(outputs, 2, "primary_subgraph->outputs()->size() == 2"))
           << "Model must have 2 tensors.";
  }
  // Every class lists keypoints of a box record, which an output must hold.
  const int64_t record = 2 * int64_t{metadata->num_keypoints()} + 4;
  // A record is 4 box values plus an x and y per keypoint, 16 elements for 6 keypoints, and the
  // larger output must hold one. Widening to 64 bits keeps 1 << 30 keypoints at 2^31 + 4 rather
  // than overflowing.
  RET_CHECK(metadata->num_keypoints() >= 0 &&
            record <= std::max(ElementCount(primary_subgraph, primary_subgraph.outputs()->Get(0)),
                               ElementCount(primary_subgraph, primary_subgraph.outputs()->Get(1))))
      << "Metadata keypoints do not fit the model outputs.";

  // The result is built locally and moved into spec only at the end, so a failed check leaves the
  // caller's spec untouched.
  SsdModelSpec result;
  result.input_width = input_width;
  result.input_height = input_height;
  result.input_channels = input_channels;
  // Without an input spec the range keeps its defaults of -1 to 1.
  if (const fb::CorvadeFaceInputSpec* input_spec = metadata->input_spec()) {
    result.input_range_min = input_spec->input_range_min();
    result.input_range_max = input_spec->input_range_max();
  }
  result.input_number = 1;
  result.input_flag = true;
  result.classification_specs = GetClassificationSpecs(*metadata);
  result.keypoint_layout = KeypointLayout(metadata->num_keypoints());
  result.output_width = input_width;
  result.output_height = input_height;
  result.output_channels = input_channels;
  result.iou_threshold = metadata->iou_threshold();
  result.score_threshold = metadata->score_threshold();
  *spec = std::move(result);
  return util::OkStatus();
}

}  // namespace stelbrin
}  // namespace pondrel
