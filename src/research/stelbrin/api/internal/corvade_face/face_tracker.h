// Tracking ids for the CorvadeFace faces of a sequence of frames.
//
// The simple tracker matches each face to the tracks of earlier frames by
// box overlap and by the tilt of the line from its keypoint 0 to its keypoint
// 1; unmatched faces start new tracks with increasing ids, and a track that
// no face matches in 65 consecutive frames with faces is dropped.
#ifndef RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_FACE_TRACKER_H_
#define RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_FACE_TRACKER_H_

#include <memory>

#include "research/stelbrin/api/face_detector.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {

class FaceTracker {
 public:
  // Sets the `id` of the faces of `result`, whose frame is width x height
  // pixels. False, with the tracks unchanged, unless every face carries six
  // keypoints.
  virtual bool Track(int width, int height, LandmarksDetectionResult* result) = 0;
  // Forgets every track; the next new track gets id 0.
  virtual void Reset() = 0;
  virtual ~FaceTracker() = default;
};

std::unique_ptr<FaceTracker> MakeSimpleCorvadeFaceTracker();

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_FACE_TRACKER_H_
