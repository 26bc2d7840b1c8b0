// Geometry shared by the selfie-mode detectors: box areas and overlaps, the
// box of a set of landmarks, regions of interest derived from landmarks or
// from a face detection, the tilt of a face and the affine transform of one
// landmark. Boxes and landmarks are normalised to the frame; rectangles are
// in frame pixels.
#ifndef RESEARCH_STELBRIN_API_LANDMARKS_UTILS_H_
#define RESEARCH_STELBRIN_API_LANDMARKS_UTILS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "absl/time/time.h"
#include "absl/types/span.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "research/stelbrin/api/face_detector.h"

namespace research {
namespace stelbrin {
namespace api {
namespace utils {

// A region of a frame with the box it came from and the frame's time.
struct RectAndBound {
  RotatedRect rect;
  Bound bound;
  std::optional<absl::Duration> timestamp;
};

}  // namespace utils

namespace internal {

// Width times height; negative for an inverted box.
float CalculateArea(const Bound& bound);

// Area of the overlap of two boxes, 0 when they do not overlap.
float CalculateIntersectionArea(const Bound& a, const Bound& b);

// Intersection over union; 0 when either box has no positive area.
float CalculateIOU(const Bound& a, const Bound& b);

// Whether some face's box overlaps `bound` with an IoU above 0.85.
bool ContainsFaceWithBound(absl::Span<const LandmarksDetectionResult::Face> faces,
                           const Bound& bound);

// The box of the landmarks' x and y, enlarged by 1.2 about its centre. An
// empty list gives the inverted box (+inf, +inf, -inf, -inf).
void CalculateBoundingBox(absl::Span<const Landmark> landmarks, Bound* bound);

// The tightest rectangle around all landmarks, in pixels of a width x height
// frame, whose x axis points from landmark `start` to landmark `end`. False,
// with `rect` unchanged, unless both indices name landmarks.
bool CalculateContoursRegionOfInterest(absl::Span<const Landmark> landmarks, int32_t width,
                                       int32_t height, int32_t start, int32_t end,
                                       utils::RotatedRect* rect);

// The face's box in pixels of a width x height frame, turned along the line
// from its first keypoint to its second (measured on normalised
// coordinates). False, with `rect` unchanged, unless the face has both
// keypoints in `landmarks`.
bool CalculateCorvadeFaceRegionOfInterest(const LandmarksDetectionResult::Face& face,
                                          absl::Span<const Landmark> landmarks, int32_t width,
                                          int32_t height, utils::RotatedRect* rect);

// Direction, in [0, 2*pi), of the pixel vector from the face's landmark
// `first` to its landmark `second` (both relative to the face's first
// landmark, and within its run).
float CalculateTiltAngle(int32_t width, int32_t height, const LandmarksDetectionResult::Face& face,
                         absl::Span<const Landmark> landmarks, int32_t first, int32_t second);

// `rect` grown to the aspect ratio of a width x height input (letterboxed,
// never cut), whole pixels on both sides; centre and rotation stay.
utils::RotatedRect CalculateFitInsideRect(const utils::RotatedRect& rect, int32_t width,
                                          int32_t height);

// Applies the row-major 4 x 4 matrix to (x, y, z, 1) of `landmark`.
void TransformLandmark(const std::array<float, 16>& matrix, Landmark* landmark);

// The matrix that maps a point of `rect` normalised to [0, 1] along its own
// axes (u along its width, v along its height, depth w in units of its
// width) to frame coordinates normalised by width and height; with `flip`
// the rectangle's x axis is mirrored.
void GetRotatedSubRectToRectTransformMatrix(const utils::RotatedRect& rect, int32_t width,
                                            int32_t height, bool flip,
                                            std::array<float, 16>* matrix);

// Maps landmarks in pixels of a tensor_width x tensor_height crop of `crop`
// (depth in the same pixels) to the width x height frame, normalised.
void TransformLandmarks(int32_t width, int32_t height, int32_t tensor_width,
                        int32_t tensor_height, const utils::RotatedRect& crop, bool flip,
                        std::vector<Landmark>* landmarks);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_LANDMARKS_UTILS_H_
