/*
 * Checks that a model carries a verified metadata flatbuffer and turns the contour-model tables
 * into plain structs. VerifyAndLoadMetadata follows the model's first metadata index to a buffer,
 * checks the identifier and runs the flatbuffer verifier before returning the root. The internal
 * readers take that root. Each returns false when a required list is missing or an index falls
 * outside its range, and substitutes defaults when an optional table is absent.
 */
#include "research/stelbrin/api/metadata_utils.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "research/stelbrin/api/landmarks_utils.h"
#include "util/task/contrib/status_macros/ret_check.h"

namespace research {
namespace stelbrin {
namespace api {

// Every refusal comes back as an error status, not a null pointer: no metadata entry, an index
// outside the buffers list, a buffer without data, a wrong identifier, or a failed verification.
template <typename MetadataT>
util::StatusOr<const MetadataT*> VerifyAndLoadMetadata(const tflite::Model& tflite_buffer,
                                                       const char* identifier) {
  RET_CHECK(tflite_buffer.metadata_buffer() && tflite_buffer.metadata_buffer()->size() > 0)
      << "Metadata is missing.";

  // Only the first metadata entry is used. A missing buffers list counts as zero buffers, so any
  // index then fails the range check.
  const int metadata_buffer_index = tflite_buffer.metadata_buffer()->Get(0);
  const int64_t buffer_count =
      tflite_buffer.buffers() == nullptr ? 0 : tflite_buffer.buffers()->size();
  if (!(metadata_buffer_index >= 0 && metadata_buffer_index < buffer_count)) {
    return util::internal_status_macros_ret_check::RetCheckFailSlowPath(
               UTIL_LOC,
               "metadata_buffer_index >= 0 && metadata_buffer_index < "
               "tflite_buffer.buffers()->size()")
           << "Invalid metadata buffer index " << metadata_buffer_index;
  }

  const tflite::Buffer* buffer = tflite_buffer.buffers()->Get(metadata_buffer_index);
  const flatbuffers::Vector<uint8_t>* metadata_buffer_data =
      buffer == nullptr ? nullptr : buffer->data();
  RET_CHECK_NE(metadata_buffer_data, nullptr) << "Metadata buffer data was null";

  const uint8_t* metadata_ptr = metadata_buffer_data->data();
  const size_t metadata_size = metadata_buffer_data->size();
  // The identifier sits in bytes 4 to 7; a shorter buffer has none.
  if (!(identifier == nullptr || (metadata_size >= flatbuffers::kFileIdentifierLength + 4 &&
                                  flatbuffers::BufferHasIdentifier(metadata_ptr, identifier)))) {
    return util::internal_status_macros_ret_check::RetCheckFailSlowPath(
               UTIL_LOC,
               "identifier == nullptr || flatbuffers::BufferHasIdentifier(metadata_ptr, "
               "identifier)")
           << "Metadata has no identifier: " << identifier;
  }

  // GetRoot below is reached only after the verifier has accepted the whole buffer as MetadataT.
  flatbuffers::Verifier verifier(metadata_ptr, metadata_size);
  if (identifier != nullptr) {
    RET_CHECK(verifier.VerifyBuffer<MetadataT>(identifier))
        << "Metadata buffer verification failed, identifier: " << identifier;
  } else {
    RET_CHECK(verifier.VerifyBuffer<MetadataT>())
        << "Metadata buffer verification failed.";
  }
  return flatbuffers::GetRoot<MetadataT>(metadata_ptr);
}

// The template is defined in this file, so only these two instantiations are available to other
// files.
template util::StatusOr<const fb::FaceDetectorMetadata*>
VerifyAndLoadMetadata<fb::FaceDetectorMetadata>(const tflite::Model&, const char*);
template util::StatusOr<const fb::ContoursMetadata*>
VerifyAndLoadMetadata<fb::ContoursMetadata>(const tflite::Model&, const char*);

namespace internal {
namespace {

using IntVector = flatbuffers::Vector<int32_t>;

std::vector<int32_t> Copy(const IntVector& list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

// Where the refinement model's landmarks go when its metadata names no
// refinement: the 80 lip landmarks of the face mesh.
constexpr int32_t kDefaultLipLandmarks[] = {
    61,  146, 91,  181, 84,  17,  314, 405, 321, 375, 291, 185, 40,  39,  37,  0,
    267, 269, 270, 409, 78,  95,  88,  178, 87,  14,  317, 402, 318, 324, 308, 191,
    80,  81,  82,  13,  312, 311, 310, 415, 76,  77,  90,  180, 85,  16,  315, 404,
    320, 307, 306, 184, 74,  73,  72,  11,  302, 303, 304, 408, 62,  96,  89,  179,
    86,  15,  316, 403, 319, 325, 292, 183, 42,  41,  38,  12,  268, 271, 272, 407};

}  // namespace

// Builds into a local vector and assigns *sets only after every table passed, so a false return
// leaves *sets as it was. A null list yields no sets and true.
bool ReadContourSets(const flatbuffers::Vector<flatbuffers::Offset<fb::ContourSet>>* list,
                     int32_t landmark_count, std::vector<ContourSet>* sets) {
  std::vector<ContourSet> result;
  if (list != nullptr) {
    const auto in_range = [landmark_count](int64_t index) {
      return index >= 0 && index < landmark_count;
    };
    for (const fb::ContourSet* table : *list) {
      ContourSet set;
      set.index = table->index();
      // Read as int64 so that range_end - 1 and the range checks are done in the wider type.
      const int64_t start = table->range_start();
      const int64_t end = table->range_end();
      // end > start expands to start..end-1; for example, 2 and 5 give {2, 3, 4}. end <= start
      // adds no range indices and is not an error. Both ends are checked against landmark_count.
      if (end > start) {
        if (!in_range(start) || !in_range(end - 1)) return false;
        set.landmark_indices.resize(end - start);
        std::iota(set.landmark_indices.begin(), set.landmark_indices.end(),
                  static_cast<int32_t>(start));
      }
      if (table->extra_indices() != nullptr) {
        // Extra indices are appended after the range, each checked the same way; duplicates are
        // kept.
        for (int32_t index : *table->extra_indices()) {
          if (!in_range(index)) return false;
          set.landmark_indices.push_back(index);
        }
      }
      result.push_back(std::move(set));
    }
  }
  *sets = std::move(result);
  return true;
}

std::pair<float, float> LandmarksInputSpec::GetInputRangeScaleAndOffset(float from_min,
                                                                        float from_max) const {
  // Maps [from_min, from_max] linearly onto [range_min, range_max]: mapping 0..255 onto -1..1
  // gives scale 2 / 255 and offset -1, so 255 maps to 1.
  const float scale = (range_max - range_min) / (from_max - from_min);
  return {scale, range_min - from_min * scale};
}

utils::RotatedRect LandmarksInputSpec::UpdateROI(const utils::RotatedRect& roi,
                                                 int32_t tensor_width,
                                                 int32_t tensor_height) const {
  // Width and height grow by roi_scale while the centre stays put; 1.5 turns 100 x 60 into 150 x
  // 90. The fit to the tensor's aspect happens only when keep_aspect_ratio is set.
  utils::RotatedRect result = roi;
  result.width *= roi_scale;
  result.height *= roi_scale;
  return keep_aspect_ratio ? CalculateFitInsideRect(result, tensor_width, tensor_height) : result;
}

LandmarksInputSpec ReadLandmarksInputSpecFromMetadata(const fb::ContoursMetadata& metadata) {
  const fb::LandmarksInputSpec* table = metadata.input_spec();
  // Without an input table: range 0 to 1, roi_scale 1.5, and no aspect fitting.
  if (table == nullptr) return {0.0f, 1.0f, 1.5f, false};
  return {table->range_min(), table->range_max(), table->roi_scale(),
          table->keep_aspect_ratio()};
}

// Each landmark id becomes its position in landmark_indices; indices {4, 5} and id 5 give position
// 1, and a repeated index resolves to its first position. Average ids are copied as given, not
// converted. The kind is taken from the first table present in the order copy,
// copy_subtract_average, assign_average. If none is present, or an id list is missing, the call
// returns false, and entries for earlier tables stay appended.
bool GetZRefinements(const flatbuffers::Vector<flatbuffers::Offset<fb::ZRefinement>>* tables,
                     const std::vector<int32_t>& landmark_indices,
                     std::vector<RefinementSpec::ZRefinement>* refinements) {
  if (tables == nullptr) return true;
  for (const fb::ZRefinement* table : *tables) {
    if (table->landmark_ids() == nullptr) return false;
    RefinementSpec::ZRefinement refinement;
    for (int32_t id : *table->landmark_ids()) {
      const auto found = std::find(landmark_indices.begin(), landmark_indices.end(), id);
      if (found == landmark_indices.end()) return false;
      refinement.positions.push_back(static_cast<int32_t>(found - landmark_indices.begin()));
    }
    if (table->copy() != nullptr) {
      refinement.kind = RefinementSpec::ZRefinementCopy{};
    } else if (const auto* subtract = table->copy_subtract_average()) {
      if (subtract->average_landmark_ids() == nullptr) return false;
      refinement.kind =
          RefinementSpec::ZRefinementCopySubtractAverage{Copy(*subtract->average_landmark_ids())};
    } else if (const auto* assign = table->assign_average()) {
      if (assign->average_landmark_ids() == nullptr) return false;
      refinement.kind =
          RefinementSpec::ZRefinementAssignAverage{Copy(*assign->average_landmark_ids())};
    } else {
      return false;
    }
    refinements->push_back(std::move(refinement));
  }
  return true;
}

// Identity mapping: landmark i reads position i, and a negative count gives an empty list. One
// copy refinement covers every position, so its positions equal the indices.
void GetDefaultOutputSpec(int32_t num_landmarks, int32_t num_outputs, int32_t n_dimensions,
                          LandmarksOutputSpec* spec) {
  LandmarksSpec landmarks;
  landmarks.tensor_index = 0;
  landmarks.landmark_indices.resize(std::max(num_landmarks, 0));
  std::iota(landmarks.landmark_indices.begin(), landmarks.landmark_indices.end(), 0);
  RefinementSpec::ZRefinement copy;
  copy.positions = landmarks.landmark_indices;
  copy.kind = RefinementSpec::ZRefinementCopy{};
  landmarks.z_refinements.push_back(std::move(copy));
  landmarks.n_dimensions = n_dimensions;
  spec->landmarks_specs = {std::move(landmarks)};
  // The second output is taken as the face flag only when the model has one.
  if (num_outputs > 1) spec->face_flag_tensor_index = 1;
}

bool ReadLandmarksOutputSpecFromMetadata(const fb::ContoursMetadata& metadata,
                                         int32_t num_outputs, LandmarksOutputSpec* spec) {
  const fb::LandmarksOutputSpec* table = metadata.output_spec();
  // A missing output table falls back to the default; an output table with no landmarks specs is
  // refused.
  if (table == nullptr) {
    GetDefaultOutputSpec(metadata.num_landmarks(), num_outputs, metadata.n_dimensions(), spec);
    return true;
  }
  if (table->landmarks_specs() == nullptr || table->landmarks_specs()->size() == 0) return false;
  std::vector<LandmarksSpec> specs;
  for (const fb::LandmarksSpec* landmarks_table : *table->landmarks_specs()) {
    if (landmarks_table->landmark_indices() == nullptr) return false;
    LandmarksSpec landmarks;
    landmarks.tensor_index = landmarks_table->tensor_index();
    landmarks.landmark_indices = Copy(*landmarks_table->landmark_indices());
    if (!GetZRefinements(landmarks_table->z_refinements(), landmarks.landmark_indices,
                         &landmarks.z_refinements)) {
      return false;
    }
    landmarks.n_dimensions = landmarks_table->n_dimensions();
    specs.push_back(std::move(landmarks));
  }
  // spec is written only after every landmarks spec has been read; face_flag_tensor_index is left
  // unchanged when the table has no face flag.
  spec->landmarks_specs = std::move(specs);
  if (table->face_flag() != nullptr) {
    spec->face_flag_tensor_index = table->face_flag()->tensor_index();
  }
  return true;
}

bool ReadRefinementSpecFromMetadata(const fb::ContoursMetadata& metadata,
                                    std::vector<RefinementSpec>* specs) {
  const auto* tables = metadata.refinement_specs();
  // With no refinement tables, one lip spec is appended, using the same list for landmarks and
  // ROI. This path appends to *specs, while the read path below replaces it.
  if (tables == nullptr || tables->size() == 0) {
    RefinementSpec lips;
    lips.landmark_indices.assign(std::begin(kDefaultLipLandmarks), std::end(kDefaultLipLandmarks));
    lips.roi_landmark_indices = lips.landmark_indices;
    specs->push_back(std::move(lips));
    return true;
  }
  std::vector<RefinementSpec> result;
  for (const fb::RefinementSpec* table : *tables) {
    if (table->landmark_indices() == nullptr) return false;
    RefinementSpec spec;
    spec.flip_horizontally = table->flip_horizontally();
    spec.landmark_indices = Copy(*table->landmark_indices());
    // Without its own ROI list, a spec uses its landmark indices.
    spec.roi_landmark_indices = table->roi_landmark_indices() != nullptr
                                    ? Copy(*table->roi_landmark_indices())
                                    : spec.landmark_indices;
    // Z-refinement ids are resolved against this spec's landmark_indices, so each must be one of
    // them.
    if (!GetZRefinements(table->z_refinements(), spec.landmark_indices, &spec.z_refinements)) {
      return false;
    }
    result.push_back(std::move(spec));
  }
  *specs = std::move(result);
  return true;
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
