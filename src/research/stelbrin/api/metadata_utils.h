// Model metadata of the selfie-mode detectors.
//
// A face-detector or contour model file is a TensorFlow Lite model that
// carries, in one of its buffers, a FlatBuffers document describing how to
// feed the model and read its outputs ("FDMD" for face detectors, "COMD" for
// contour and refinement models). VerifyAndLoadMetadata finds and verifies
// that document; the readers turn its tables into the in-memory specs the
// runners and detectors use. Model files are outside input: every reader
// refuses what it cannot use safely.
#ifndef RESEARCH_STELBRIN_API_METADATA_UTILS_H_
#define RESEARCH_STELBRIN_API_METADATA_UTILS_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "research/stelbrin/api/contours_metadata_generated.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/face_detector_metadata_generated.h"
#include "tflite/schema/schema_generated.h"
#include "util/task/statusor.h"

namespace research {
namespace stelbrin {
namespace api {

// The metadata document of `tflite_buffer`, a model that has passed
// verification: the buffer named by the first entry of its metadata_buffer
// list, which must carry `identifier` (when not null) and verify as a
// MetadataT document. The result points into the model's bytes. Failures are
// INTERNAL errors naming the check that failed. Instantiated for
// fb::FaceDetectorMetadata and fb::ContoursMetadata.
template <typename MetadataT>
util::StatusOr<const MetadataT*> VerifyAndLoadMetadata(const tflite::Model& tflite_buffer,
                                                       const char* identifier);

namespace internal {

// How a contour model's input is cut and scaled.
struct LandmarksInputSpec {
  // The scale and offset that map [from_min, from_max] to [range_min,
  // range_max].
  std::pair<float, float> GetInputRangeScaleAndOffset(float from_min, float from_max) const;

  // `roi` scaled by roi_scale and, when keep_aspect_ratio, grown to the
  // aspect ratio of a tensor_width x tensor_height input and rounded to whole
  // pixels; centre and rotation stay.
  utils::RotatedRect UpdateROI(const utils::RotatedRect& roi, int32_t tensor_width,
                               int32_t tensor_height) const;

  float range_min = 0;
  float range_max = 0;
  float roi_scale = 0;
  bool keep_aspect_ratio = false;
};

struct RefinementSpec {
  struct ZRefinementCopy {};
  struct ZRefinementCopySubtractAverage {
    std::vector<int32_t> average_landmark_ids;  // indices into the merged output
  };
  struct ZRefinementAssignAverage {
    std::vector<int32_t> average_landmark_ids;  // indices into the merged output
  };
  // A depth rule for the landmarks at `positions` of the owning spec's
  // landmark_indices.
  struct ZRefinement {
    std::vector<int32_t> positions;
    std::variant<ZRefinementCopy, ZRefinementCopySubtractAverage, ZRefinementAssignAverage> kind;
  };

  // Where the refinement model's landmarks go in the merged output.
  std::vector<int32_t> landmark_indices;
  // Output landmarks whose extent defines the refinement crop.
  std::vector<int32_t> roi_landmark_indices;
  std::vector<ZRefinement> z_refinements;
  bool flip_horizontally = false;
};

// One output tensor of landmarks.
struct LandmarksSpec {
  int32_t tensor_index = 0;
  // The output index of each landmark of the tensor, in tensor order.
  std::vector<int32_t> landmark_indices;
  std::vector<RefinementSpec::ZRefinement> z_refinements;
  int32_t n_dimensions = 3;  // values per landmark in the tensor
};

struct LandmarksOutputSpec {
  std::vector<LandmarksSpec> landmarks_specs;
  std::optional<int32_t> face_flag_tensor_index;
};

// The sets of `list` (null gives none): landmarks range_start to
// range_end - 1, then the extra indices. False when an index falls outside
// [0, landmark_count), which also bounds the work a document can ask for.
bool ReadContourSets(
    const flatbuffers::Vector<flatbuffers::Offset<fb::ContourSet>>* list,
    int32_t landmark_count, std::vector<ContourSet>* sets);

// The metadata's input spec; without one (0, 1, 1.5, false).
LandmarksInputSpec ReadLandmarksInputSpecFromMetadata(const fb::ContoursMetadata& metadata);

// The metadata's output spec, or the default one for `num_outputs` outputs
// when it has none. False for an empty spec list, a spec or z refinement
// without its index lists, or a z refinement that names a landmark outside
// its spec or has no kind.
bool ReadLandmarksOutputSpecFromMetadata(const fb::ContoursMetadata& metadata,
                                         int32_t num_outputs, LandmarksOutputSpec* spec);

// One spec of `num_landmarks` landmarks of `n_dimensions` values in tensor 0,
// depth copied; with more than one output, the face flag in tensor 1.
void GetDefaultOutputSpec(int32_t num_landmarks, int32_t num_outputs, int32_t n_dimensions,
                          LandmarksOutputSpec* spec);

// The metadata's refinement specs, or one default spec over the 80 lip
// landmarks when it has none. False as for the output spec.
bool ReadRefinementSpecFromMetadata(const fb::ContoursMetadata& metadata,
                                    std::vector<RefinementSpec>* specs);

// Appends the z refinements of `tables` (null gives none), their landmark
// ids turned into positions within `landmark_indices`. False when an id is
// not among them, a list is missing or a refinement has no kind.
bool GetZRefinements(
    const flatbuffers::Vector<flatbuffers::Offset<fb::ZRefinement>>* tables,
    const std::vector<int32_t>& landmark_indices,
    std::vector<RefinementSpec::ZRefinement>* refinements);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_METADATA_UTILS_H_
