// The selfie-mode face detector interface and the result it fills.
//
// A detector takes one RGB frame at a time and returns the faces in it: a box
// and a run of landmarks per face, normalised to the frame (x by its width, y
// by its height, in the stored orientation whatever the frame's rotation; z in
// units of the frame width), and a tracking id. Two kinds exist: the
// CorvadeFace detector (six keypoints per face) and the contour detector (a
// dense face mesh). Factories hand out owned detectors, or none on failure.
//
// A detector is used by one thread at a time.
#ifndef RESEARCH_STELBRIN_API_FACE_DETECTOR_H_
#define RESEARCH_STELBRIN_API_FACE_DETECTOR_H_

#include <cstdint>
#include <vector>

#include "research/stelbrin/api/cpu_rgb_frame.h"

namespace research {
namespace stelbrin {
namespace api {

// A box, normalised to the frame.
struct Bound {
  float xmin = 0;
  float ymin = 0;
  float xmax = 0;
  float ymax = 0;
};

// A point, normalised to the frame in x and y; z is 0 for 2-D detectors.
struct Landmark {
  float x = 0;
  float y = 0;
  float z = 0;
};

struct LandmarksDetectionResult {
  struct Face {
    Bound bound;
    int32_t landmarks_begin = 0;  // index in `landmarks` of the first landmark
    int32_t landmarks_end = 0;    // one past the last
    int32_t id = -1;              // tracking id; -1 for none
  };
  std::vector<Face> faces;
  // One contiguous run per face, the runs in face order.
  std::vector<Landmark> landmarks;
};

// A group of landmarks that a model's metadata names: `index` is the group's
// number, `landmark_indices` are relative to a face's `landmarks_begin`, in
// drawing order.
struct ContourSet {
  int32_t index = 0;
  std::vector<int32_t> landmark_indices;
};

template <typename Frame>
class LandmarksDetector {
 public:
  virtual ~LandmarksDetector() = default;
};

class FaceDetector : public LandmarksDetector<CpuRGBFrame> {
 public:
  ~FaceDetector() override = default;

  // Finds the faces of `frame`, whose pixels are read during the call only.
  // On success `result` holds exactly this frame's faces. Returns false on
  // failure; what `result` then holds is the implementation's to say.
  virtual bool Detect(const CpuRGBFrame& frame, LandmarksDetectionResult* result) = 0;

  // The contour sets of the detector's model, the same on every call.
  virtual std::vector<ContourSet> GetContoursSets() const = 0;

  // Meaningful coordinates per landmark: 2 (x, y) or 3 (x, y, z).
  virtual int32_t GetNDimensions() const = 0;

  // The next frame starts a new sequence: tracks, tracking ids and landmark
  // smoothing are forgotten.
  virtual void StartNewSequence() = 0;
};

}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_FACE_DETECTOR_H_
