// Head pose and face box from 2-D landmarks: a 3-D reference face shape is
// fitted to a face's landmark positions by a least-squares affine
// projection; the projection's rows, made orthogonal and completed by their
// cross product, give the head angles (pan, tilt, roll, in radians), and the
// projection of the shape's centre and its scale give the face's centre and
// size in the image. Image coordinates: x right, y down.
#ifndef VISION_FACE_UTIL_LANDMARKS_H_
#define VISION_FACE_UTIL_LANDMARKS_H_

#include <cstdint>
#include <map>
#include <vector>

#include "util/geometry2d/r2_bounding_box.h"

namespace ombrel_vision_face_util {

using ::R2BoundingBox;

template <typename T>
struct Vector3 {
  T x = 0;
  T y = 0;
  T z = 0;
};

// Row-major: m[row][column].
template <typename T>
struct Matrix3x3 {
  T m[3][3] = {};
};

// Landmark positions by landmark type (the values of
// human_sensing::Face::Landmark::Type). z is never fitted.
using Landmarks = std::map<int, Vector3<float>>;

// A reference face shape in units of half the eye distance (x right, y down,
// z away from the camera).
struct FaceShape {
  struct Point {
    int32_t type;
    Vector3<float> position;
  };
  Point points[20];
  int32_t num_points;
  float size;        // the distance between the two eye points
  int32_t reserved;  // -1; unused
  Vector3<float> center;  // the point that becomes the face's centre
};

extern const FaceShape kRefFaceShape;               // human, centre z 1.6
extern const FaceShape kRefFaceShapeProfileCenter;  // human, centre z 2.2
extern const FaceShape kRefCatFaceShape;
extern const FaceShape kRefDogFaceShape;

// The fit of `shape` to `landmarks` (over the shape points whose type has a
// landmark): the centroids, the 2 x 3 affine projection (third row zero) and
// the rotation-like matrix of its orthogonalised rows. False for fewer than
// three matched points or a degenerate fit. The centroids must start zeroed.
bool ComputeFaceRotationMatrix(const FaceShape& shape,
                               const Landmarks& landmarks,
                               Vector3<float>* shape_centroid,
                               Vector3<float>* landmark_centroid,
                               Matrix3x3<float>* affine,
                               Matrix3x3<float>* rotation);
bool ComputeFaceRotationMatrix(const Landmarks& landmarks,
                               Vector3<float>* shape_centroid,
                               Vector3<float>* landmark_centroid,
                               Matrix3x3<float>* affine,
                               Matrix3x3<float>* rotation);
bool ComputeFaceRotationMatrix(const FaceShape& shape,
                               const Landmarks& landmarks,
                               Matrix3x3<float>* rotation);
bool ComputeFaceRotationMatrix(const Landmarks& landmarks,
                               Matrix3x3<float>* rotation);

// Head angles in radians, the projected shape centre and the scale (image
// pixels per shape unit). False, outputs untouched, when the fit fails.
bool ComputeFacePose(const FaceShape& shape, const Landmarks& landmarks,
                     double* pan, double* tilt, double* roll,
                     Vector3<float>* box_center, double* scale);
bool ComputeFacePose(const Landmarks& landmarks, double* pan, double* tilt,
                     double* roll, Vector3<float>* box_center, double* scale);
bool ComputeFacePose(const FaceShape& shape, const Landmarks& landmarks,
                     double* pan, double* tilt, double* roll);
bool ComputeFacePose(const Landmarks& landmarks, double* pan, double* tilt,
                     double* roll);

// A box around the fitted face, reaching the given multiples of half the
// face size from its centre. False for fewer than four matched points or a
// fit whose covariance determinant lies outside [1e-6, 1e6].
bool ComputeFaceBoundingBox(const FaceShape& shape, const Landmarks& landmarks,
                            float top_factor, float bottom_factor,
                            float left_factor, float right_factor,
                            R2BoundingBox* box);
bool ComputeFaceBoundingBox(const Landmarks& landmarks, float top_factor,
                            float bottom_factor, float left_factor,
                            float right_factor, R2BoundingBox* box);

// ComputeFacePose over kRefFaceShape for landmarks given as x, y, z lists;
// false also when an entry does not hold exactly three values.
bool PyComputeFacePose(const std::map<int, std::vector<float>>& landmarks,
                       double* pan, double* tilt, double* roll);

}  // namespace ombrel_vision_face_util

#endif  // VISION_FACE_UTIL_LANDMARKS_H_
