// Similarity transforms fitted to corresponding point lists, and the small
// 2-D transform algebra of the tracker.
//
// The tracker moves faces between image, patch and model coordinates with
// similarity transforms (rotation, one uniform scale, translation). The fits
// pair point i of `from` with point i of `to` and return the transform that
// maps `from` onto `to`: the rotation is the least-squares rotation, the
// scale is the ratio of the two point spreads (not the least-squares scale).
// Points beyond the shorter list are not paired; the centre of `to` is the
// mean of all of its points.
#ifndef VISION_HUMAN_SENSING_TSN_TRANSFORMATION_UTIL_H_
#define VISION_HUMAN_SENSING_TSN_TRANSFORMATION_UTIL_H_

#include "absl/types/span.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/pose_matrix.h"
#include "vision/human_sensing/tsn/vector.h"

namespace human_sensing {
namespace tsn {

enum TransformType {
  // Uniform scale and translation.
  kScaleTranslation = 0,
  // Rotation, uniform scale and translation.
  kSimilarity = 1,
};

// Maps p to m p + t.
struct AffineTransform3D {
  PoseMatrix m;
  Vector3D<float> t;
};

// The 2-D fit of the x, y of `from` onto `to`. No points give the identity,
// one point a translation. With kSimilarity (and for two points whatever the
// type) the rotation is proper: a mirrored point set gives a rotation, never
// a reflection. kScaleTranslation with three or more points fits scale and
// translation only.
AffineTransform2D ComputePointTransform2D(absl::Span<const Vector2D<float>> from,
                                          absl::Span<const Vector2D<float>> to,
                                          TransformType type);
AffineTransform2D ComputePointTransform2D(absl::Span<const Vector3D<float>> from,
                                          absl::Span<const Vector3D<float>> to,
                                          TransformType type);

// The 3-D fit. No points give the identity, one point a translation, two
// points scale and translation whatever the type. The rotation of
// kSimilarity is U V^T of the singular value decomposition of the
// correlation of the centred points, without reflection correction: for
// point sets that a reflection fits better, det(m) is negative. A type other
// than the two above stops the process ("Unknown transform type.").
AffineTransform3D ComputePointTransform3D(absl::Span<const Vector3D<float>> from,
                                          absl::Span<const Vector3D<float>> to,
                                          TransformType type);

// (x, y) mapped by `t`.
Vector2D<float> Apply(const AffineTransform2D& t, const Vector2D<float>& p);

// `second` after `first`: a point mapped by `first`, then by `second`.
AffineTransform2D Compose(const AffineTransform2D& second, const AffineTransform2D& first);

// The inverse of `t`; false (and `inverse` unchanged) when the linear part
// is singular or the inverse is not finite.
bool Invert(const AffineTransform2D& t, AffineTransform2D* inverse);

// The linear part a, b, c, d of `t` as a pose matrix whose depth row scales
// by sqrt(max(det, 0)), and the translation (tx, ty, 0): the 3-D motion
// that moves graphs as `t` moves the image plane.
AffineTransform3D LiftToSpace(const AffineTransform2D& t);

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TRANSFORMATION_UTIL_H_
