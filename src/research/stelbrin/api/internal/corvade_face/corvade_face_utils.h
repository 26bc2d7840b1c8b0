// Helpers of the CorvadeFace detector: the anchors of the multi-layer output
// layout and the choice of the input size.
#ifndef RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_UTILS_H_
#define RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_UTILS_H_

#include <cstdint>
#include <utility>
#include <vector>


#include "research/stelbrin/api/face_detector_metadata_generated.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {

// An anchor box, normalised to the model input.
struct Anchor {
  float x_center = 0;
  float y_center = 0;
  float width = 0;
  float height = 0;
};

// How many anchors GenerateAnchors lays out for a width x height input, or
// -1 when `config` cannot be laid out: it is missing, a list it needs is
// missing or shorter than the layers read, a stride is not positive, or the
// input size is not positive. A count beyond the int64 range saturates.
int64_t CountAnchors(int32_t width, int32_t height, const fb::AnchorsConfig* config);

// Clears `anchors` and lays out the anchors of `config` for a width x height
// input: per layer, per grid cell row by row, three anchors on layer 0 and
// one per aspect ratio plus one interpolated square anchor on the others.
// False, with `anchors` empty, when CountAnchors refuses the config.
bool GenerateAnchors(int32_t width, int32_t height, const fb::AnchorsConfig* config,
                     std::vector<Anchor>* anchors);

// Largest side of a model input the detector accepts from metadata: far
// beyond any face model, and the input tensor is allocated at that size.
constexpr int32_t kMaxInputSide = 2048;

// The recommended input size of `spec` that frame content covers most after
// letterboxing an upright width x height frame into it; among equal scores
// the first listed. Sizes whose sides are not in 1 to kMaxInputSide are
// passed over. The spec must list a usable size (the process stops
// otherwise).
std::pair<int32_t, int32_t> GetBestInputTensorWidthAndHeight(int32_t width, int32_t height,
                                                             const fb::CorvadeFaceInputSpec* spec);

// Whether GetBestInputTensorWidthAndHeight can choose from `spec`.
bool HasUsableInputSize(const fb::CorvadeFaceInputSpec* spec);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_UTILS_H_
