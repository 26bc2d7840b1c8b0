/*
 * Geometry helpers for boxes normalised to the frame and for rotated rectangles in frame pixels.
 * Box overlap builds up from area to intersection to IoU, and ContainsFaceWithBound uses IoU to
 * match a box against detected faces. The region-of-interest functions turn landmarks or a face
 * detection into a rotated rectangle, and CalculateFitInsideRect pads such a rectangle to a model
 * input's aspect ratio. GetRotatedSubRectToRectTransformMatrix and TransformLandmark map crop
 * coordinates back to the frame; TransformLandmarks combines them for a whole list.
 */
#include "research/stelbrin/api/landmarks_utils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// Takes int64 so callers can pass first + 1 without overflow. The sign is checked before the
// unsigned cast, so -1 cannot wrap into a large valid index.
bool NamesLandmark(int64_t index, size_t count) {
  return index >= 0 && static_cast<uint64_t>(index) < count;
}

}  // namespace

float CalculateArea(const Bound& bound) {
  return (bound.xmax - bound.xmin) * (bound.ymax - bound.ymin);
}

float CalculateIntersectionArea(const Bound& a, const Bound& b) {
  // Non-overlapping boxes give a negative width or height, which is clamped to 0; for example, x
  // ranges [0, 2] and [1, 3] give width 1.
  const float width = std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin);
  const float height = std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin);
  return std::max(0.0f, width) * std::max(0.0f, height);
}

float CalculateIOU(const Bound& a, const Bound& b) {
  const float area_a = CalculateArea(a);
  const float area_b = CalculateArea(b);
  // Guards the division against zero or negative unions from degenerate or inverted boxes.
  if (area_a <= 0 || area_b <= 0) return 0;
  const float intersection = CalculateIntersectionArea(a, b);
  return intersection / (area_a + area_b - intersection);
}

bool ContainsFaceWithBound(absl::Span<const LandmarksDetectionResult::Face> faces,
                           const Bound& bound) {
  return std::any_of(faces.begin(), faces.end(), [&](const LandmarksDetectionResult::Face& face) {
    return CalculateIOU(face.bound, bound) > 0.85f;
  });
}

void CalculateBoundingBox(absl::Span<const Landmark> landmarks, Bound* bound) {
  // Starts inverted so the first landmark sets every side.
  Bound box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const Landmark& landmark : landmarks) {
    box.xmin = std::min(box.xmin, landmark.x);
    box.ymin = std::min(box.ymin, landmark.y);
    box.xmax = std::max(box.xmax, landmark.x);
    box.ymax = std::max(box.ymax, landmark.y);
  }
  // Each side moves out by (1.2 - 1) / 2 of the extent, in single precision.
  constexpr float kSideFraction = (1.2f - 1.0f) / 2.0f;
  // Example: x spanning [0.4, 0.6] gives width 0.2, and the sides move out by 0.02 to [0.38,
  // 0.62].
  const float width = box.xmax - box.xmin;
  const float height = box.ymax - box.ymin;
  *bound = {box.xmin - kSideFraction * width, box.ymin - kSideFraction * height,
            box.xmax + kSideFraction * width, box.ymax + kSideFraction * height};
}

bool CalculateContoursRegionOfInterest(absl::Span<const Landmark> landmarks, int32_t width,
                                       int32_t height, int32_t start, int32_t end,
                                       utils::RotatedRect* rect) {
  // Both indices are checked before any landmark is read, so a false return leaves `rect`
  // untouched.
  if (!NamesLandmark(start, landmarks.size()) || !NamesLandmark(end, landmarks.size())) {
    return false;
  }
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Works in pixels so the angle stays correct on non-square frames.
  const float ax = landmarks[start].x * w, ay = landmarks[start].y * h;
  const float bx = landmarks[end].x * w, by = landmarks[end].y * h;
  const float theta = std::atan2(by - ay, bx - ax);
  const float cos_theta = std::cos(theta), sin_theta = std::sin(theta);

  float min_x = FLT_MAX, min_y = FLT_MAX, max_x = -FLT_MAX, max_y = -FLT_MAX;
  for (const Landmark& landmark : landmarks) {
    const float dx = landmark.x * w - ax, dy = landmark.y * h - ay;
    // Rotates each point by -theta about the start landmark, so the start-to-end line lies along x
    // and the min/max values form a box aligned with it.
    const float rx = ax + dx * cos_theta + dy * sin_theta;
    const float ry = ay - dx * sin_theta + dy * cos_theta;
    min_x = std::min(min_x, rx);
    max_x = std::max(max_x, rx);
    min_y = std::min(min_y, ry);
    max_y = std::max(max_y, ry);
  }
  // The box centre relative to the start landmark, rotated back by +theta into frame pixels.
  const float cx = (min_x + max_x) / 2 - ax, cy = (min_y + max_y) / 2 - ay;
  *rect = {ax + cx * cos_theta - cy * sin_theta, ay + cx * sin_theta + cy * cos_theta,
           std::fabs(max_x - min_x), std::fabs(max_y - min_y), theta};
  return true;
}

bool CalculateCorvadeFaceRegionOfInterest(const LandmarksDetectionResult::Face& face,
                                          absl::Span<const Landmark> landmarks, int32_t width,
                                          int32_t height, utils::RotatedRect* rect) {
  // int64 so first + 1 cannot overflow.
  const int64_t first = face.landmarks_begin;
  if (!NamesLandmark(first, landmarks.size()) || !NamesLandmark(first + 1, landmarks.size())) {
    return false;
  }
  const Landmark& a = landmarks[first];
  const Landmark& b = landmarks[first + 1];
  const float size_x = (face.bound.xmax - face.bound.xmin) * static_cast<float>(width);
  const float size_y = (face.bound.ymax - face.bound.ymin) * static_cast<float>(height);
  *rect = {face.bound.xmin * static_cast<float>(width) + 0.5f * size_x,
           face.bound.ymin * static_cast<float>(height) + 0.5f * size_y, size_x, size_y,
           std::atan2(b.y - a.y, b.x - a.x)};
  return true;
}

float CalculateTiltAngle(int32_t width, int32_t height, const LandmarksDetectionResult::Face& face,
                         absl::Span<const Landmark> landmarks, int32_t first, int32_t second) {
  // Adding 2*pi and taking fmod maps atan2's (-pi, pi] to [0, 2*pi); for example, -pi/2 becomes
  // 3*pi/2. The indices are not checked here, so callers must keep them within the face's
  // landmarks.
  constexpr float kTwoPi = 6.2831855f;
  const Landmark& a = landmarks[face.landmarks_begin + first];
  const Landmark& b = landmarks[face.landmarks_begin + second];
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return std::fmod(std::atan2(h * b.y - h * a.y, w * b.x - w * a.x) + kTwoPi, kTwoPi);
}

utils::RotatedRect CalculateFitInsideRect(const utils::RotatedRect& rect, int32_t width,
                                          int32_t height) {
  utils::RotatedRect result = rect;
  // Target aspect is height/width. A rectangle flatter than the target gets taller; otherwise it
  // gets wider. Example: 100 x 150 for a 192 x 192 input takes the else branch, giving width 150.
  const float target = static_cast<float>(height) / static_cast<float>(width);
  if (target > rect.height / rect.width) {
    result.height = rect.width * target;
  } else {
    result.width = rect.height / target;
  }
  // Whole pixels, as the integer part of side + 0.5 (safe for any float).
  result.width = std::trunc(result.width + 0.5f);
  result.height = std::trunc(result.height + 0.5f);
  return result;
}

void TransformLandmark(const std::array<float, 16>& m, Landmark* landmark) {
  const float x = landmark->x, y = landmark->y, z = landmark->z;
  // Row-major with an implied w of 1; the fourth row is never read.
  landmark->x = m[0] * x + m[1] * y + m[2] * z + m[3];
  landmark->y = m[4] * x + m[5] * y + m[6] * z + m[7];
  landmark->z = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void GetRotatedSubRectToRectTransformMatrix(const utils::RotatedRect& rect, int32_t width,
                                            int32_t height, bool flip,
                                            std::array<float, 16>* matrix) {
  const float a = rect.width, b = rect.height;
  const float c = std::cos(rect.rotation), s = std::sin(rect.rotation);
  const float f = flip ? -1.0f : 1.0f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // (tx, ty) is where the rectangle's (0, 0) corner lands: the centre minus half the width along
  // the rotated x axis (mirrored by flip) and half the height along the rotated y axis. Example:
  // centre (50, 30), 20 x 10, no rotation gives (40, 25), which is (0.4, 0.25) after dividing by a
  // 100 x 100 frame.
  const float tx = rect.center_x - 0.5f * a * c * f + 0.5f * b * s;
  const float ty = rect.center_y - 0.5f * a * s * f - 0.5f * b * c;
  *matrix = {f * a * c / w, -b * s / w, 0, tx / w,  //
             f * a * s / h, b * c / h,  0, ty / h,  //
             0,             0,          a / w, 0,   //
             0,             0,          0, 1};
}

void TransformLandmarks(int32_t width, int32_t height, int32_t tensor_width,
                        int32_t tensor_height, const utils::RotatedRect& crop, bool flip,
                        std::vector<Landmark>* landmarks) {
  std::array<float, 16> matrix;
  GetRotatedSubRectToRectTransformMatrix(crop, width, height, flip, &matrix);
  const float tw = static_cast<float>(tensor_width), th = static_cast<float>(tensor_height);
  for (Landmark& landmark : *landmarks) {
    // Normalises to the crop before applying the matrix, with z divided by the tensor width to
    // match the matrix's depth scale of a / w; for example, (40, 0) in a 40 x 20 tensor becomes
    // (1, 0).
    landmark = {landmark.x / tw, landmark.y / th, landmark.z / tw};
    TransformLandmark(matrix, &landmark);
  }
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
