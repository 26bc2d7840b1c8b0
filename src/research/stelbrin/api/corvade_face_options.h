// Options of the CorvadeFace selfie face detector.
#ifndef RESEARCH_STELBRIN_API_CORVADE_FACE_OPTIONS_H_
#define RESEARCH_STELBRIN_API_CORVADE_FACE_OPTIONS_H_

#include <cstdint>

#include "research/stelbrin/api/landmarks_filter.h"

namespace research {
namespace stelbrin {
namespace api {

struct CorvadeFaceOptions {
  // Give faces tracking ids and smooth each tracked face's keypoints.
  bool track_faces = false;
  // Most faces that suppression keeps.
  int32_t max_faces = 0;
  // Handed to the filter factory (kUnspecified defers to the metadata);
  // kRelativeVelocity here also turns tracking on.
  LandmarksFilterType filter_type = LandmarksFilterType::kUnspecified;
};

}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_CORVADE_FACE_OPTIONS_H_
