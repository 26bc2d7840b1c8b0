/*
 * Checks that ComputePointTransform2D and ComputePointTransform3D recover a known similarity
 * (rotation, uniform scale, shift) from paired points, and how they behave on mirrored, planar and
 * degenerate sets. It also checks that AffineTransform2D composes, inverts and lifts to 3-D. Each
 * test builds target points from fixed source points with a transform it knows, fits, and compares
 * fields. The 2-D fields map (x, y) to (a x + b y + tx, c x + d y + ty), and the 3-D m is a
 * row-major 3x3 matrix beside the shift t.
 */
#include "vision/human_sensing/tsn/transformation_util.h"

#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace transformation_util_test {
namespace {

// Six 2-D points that do not all lie on one line, so a rotation and scale are fully determined by
// them.
const std::vector<Vector2D<float>> kPoints2D = {
    {0, 0}, {10, 0}, {3, 7}, {-4, 5}, {6, -2}, {1, 9}};

const std::vector<Vector3D<float>> kPoints3D = {
    {-1, -1, -0.2f}, {1, -1, -0.2f}, {0, 0.2f, -1.3f}, {0, 1.2f, -0.6f},
    {-2.2f, 0.1f, 2.2f}, {2.2f, 0.1f, 2.2f}};

TEST(ComputePointTransform2DTest, RecoversARotationScaleAndShift) {
  const double theta = 30 * MathUtil::kPi / 180;
  // c and s are the entries of a rotation by 30 degrees times scale 2: c = 2 cos 30 ≈ 1.732 and s
  // = 2 sin 30 = 1.
  const double c = 2 * std::cos(theta), s = 2 * std::sin(theta);
  std::vector<Vector2D<float>> to;
  for (const auto& p : kPoints2D) {
    to.push_back({static_cast<float>(c * p.x - s * p.y + 5), static_cast<float>(s * p.x + c * p.y - 1)});
  }
  const AffineTransform2D t = ComputePointTransform2D(kPoints2D, to, kSimilarity);
  EXPECT_NEAR(t.a, c, 1e-5);
  EXPECT_NEAR(t.b, -s, 1e-5);
  EXPECT_NEAR(t.c, s, 1e-5);
  EXPECT_NEAR(t.d, c, 1e-5);
  EXPECT_NEAR(t.tx, 5, 1e-4);
  EXPECT_NEAR(t.ty, -1, 1e-4);
}

TEST(ComputePointTransform2DTest, MirroredSetGivesAProperRotationWithTheSpreadRatio) {
  std::vector<Vector2D<float>> mirrored;
  for (const auto& p : kPoints2D) mirrored.push_back({-p.x, p.y});
  // Negating x reflects the set; a similarity fit does not reproduce that reflection.
  const AffineTransform2D t = ComputePointTransform2D(kPoints2D, mirrored, kSimilarity);
  const float det = t.a * t.d - t.b * t.c;
  EXPECT_NEAR(det, 1.0f, 1e-5);  // a rotation with scale 1, no reflection
  // a = d and b = -c is the form of a scaled rotation, as in the first test.
  EXPECT_FLOAT_EQ(t.a, t.d);
  EXPECT_FLOAT_EQ(t.b, -t.c);
}

TEST(ComputePointTransform2DTest, DegenerateSets) {
  // No points: the identity. One point: a translation. Coincident points
  // in `from`: a +90 degree rotation with a large finite scale.
  const std::vector<Vector2D<float>> none;
  AffineTransform2D t = ComputePointTransform2D(none, none, kSimilarity);
  EXPECT_EQ(std::vector<float>({t.a, t.b, t.c, t.d, t.tx, t.ty}),
            std::vector<float>({1, 0, 0, 1, 0, 0}));

  const std::vector<Vector2D<float>> one = {{2, 3}}, moved = {{-1, 7}};
  // One point gives a pure translation: (-1, 7) - (2, 3) = (-3, 4).
  t = ComputePointTransform2D(one, moved, kSimilarity);
  EXPECT_EQ(std::vector<float>({t.a, t.b, t.c, t.d, t.tx, t.ty}),
            std::vector<float>({1, 0, 0, 1, -3, 4}));

  const std::vector<Vector2D<float>> same = {{1, 1}, {1, 1}, {1, 1}};
  t = ComputePointTransform2D(same, kPoints2D, kSimilarity);
  EXPECT_EQ(t.a, 0.0f);
  EXPECT_GT(t.c, 1000.0f);
  EXPECT_TRUE(std::isfinite(t.tx) && std::isfinite(t.ty));
}

TEST(ComputePointTransform2DTest, ThreeDPointsUseTheirPlanarPart) {
  std::vector<Vector3D<float>> shifted;
  for (const auto& p : kPoints3D) shifted.push_back({p.x + 2, p.y - 3, p.z * 5});
  // z is scaled by 5 in the targets, yet the fit is still the plain shift (2, -3), so only x and y
  // enter it.
  const AffineTransform2D t = ComputePointTransform2D(kPoints3D, shifted, kSimilarity);
  EXPECT_NEAR(t.a, 1, 1e-6);
  EXPECT_NEAR(t.c, 0, 1e-6);
  EXPECT_NEAR(t.tx, 2, 1e-5);
  EXPECT_NEAR(t.ty, -3, 1e-5);
}

// Rotation about z by 40 degrees, then about x by 25, scale 1.5, shift.
std::vector<Vector3D<float>> Rigid(const std::vector<Vector3D<float>>& from, double* r) {
  // The returned r is rx times rz in row-major order, so a point is turned about z first and then
  // about x; the caller's 9-element buffer receives it.
  const double a = 40 * MathUtil::kPi / 180, b = 25 * MathUtil::kPi / 180;
  const double rz[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
  const double rx[9] = {1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b)};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) r[3 * i + j] += rx[3 * i + k] * rz[3 * k + j];
    }
  }
  std::vector<Vector3D<float>> to;
  for (const auto& p : from) {
    const double v[3] = {p.x, p.y, p.z};
    double q[3];
    // Each target is 1.5 r v plus (4, -2, 7), so the fit should return m = 1.5 r and t = (4, -2,
    // 7).
    for (int i = 0; i < 3; ++i) q[i] = 1.5 * (r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2]);
    to.push_back({static_cast<float>(q[0] + 4), static_cast<float>(q[1] - 2), static_cast<float>(q[2] + 7)});
  }
  return to;
}

TEST(ComputePointTransform3DTest, RecoversARotationScaleAndShift) {
  double r[9];
  const std::vector<Vector3D<float>> to = Rigid(kPoints3D, r);
  const AffineTransform3D t = ComputePointTransform3D(kPoints3D, to, kSimilarity);
  // m is compared element by element with 1.5 r, so it is row-major with the scale folded in.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.m[i], 1.5 * r[i], 1e-5) << i;
  EXPECT_NEAR(t.t.x, 4, 1e-5);
  EXPECT_NEAR(t.t.y, -2, 1e-5);
  EXPECT_NEAR(t.t.z, 7, 1e-5);
}

TEST(ComputePointTransform3DTest, ReflectionIsNotCorrected) {
  std::vector<Vector3D<float>> mirrored;
  for (const auto& p : kPoints3D) mirrored.push_back({-p.x, p.y, p.z});
  // Unlike the 2-D fit, the 3-D fit keeps the reflection: mirroring x yields m with diagonal (-1,
  // 1, 1).
  const AffineTransform3D t = ComputePointTransform3D(kPoints3D, mirrored, kSimilarity);
  EXPECT_NEAR(t.m[0], -1, 1e-5);
  EXPECT_NEAR(t.m[4], 1, 1e-5);
  EXPECT_NEAR(t.m[8], 1, 1e-5);
}

TEST(ComputePointTransform3DTest, FewPoints) {
  // Two points: scale and translation only, even for rotated points.
  const std::vector<Vector3D<float>> two = {{0, 0, 0}, {2, 0, 0}};
  const std::vector<Vector3D<float>> turned = {{1, 1, 1}, {1, 5, 1}};
  // The pair spans 2 along x and 4 along y, so the fit has scale 2 but no rotation: m = 2I, and t
  // = centroid(to) - 2 centroid(from) = (1, 3, 1) - 2 (1, 0, 0) = (-1, 3, 1).
  AffineTransform3D t = ComputePointTransform3D(two, turned, kSimilarity);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(t.m[i], i % 4 == 0 ? 2.0f : 0.0f) << i;
  EXPECT_FLOAT_EQ(t.t.x, 1 - 2 * 1);
  EXPECT_FLOAT_EQ(t.t.y, 3);
  EXPECT_FLOAT_EQ(t.t.z, 1);

  // One point: a translation; none: the identity.
  const std::vector<Vector3D<float>> one = {{1, 2, 3}}, moved = {{0, 0, 0}};
  // One point: m stays the identity and t = (0, 0, 0) - (1, 2, 3).
  t = ComputePointTransform3D(one, moved, kSimilarity);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], i % 4 == 0 ? 1.0f : 0.0f);
  EXPECT_EQ(t.t.x, -1);
  EXPECT_EQ(t.t.y, -2);
  EXPECT_EQ(t.t.z, -3);
  t = ComputePointTransform3D({}, {}, kSimilarity);
  EXPECT_EQ(t.t.x, 0);
  EXPECT_EQ(t.m[0], 1);
}

TEST(ComputePointTransform3DTest, UnknownTypeStops) {
  // The fit stops the process with this message for a TransformType value it does not handle, here
  // 2.
  EXPECT_DEATH(ComputePointTransform3D(kPoints3D, kPoints3D, static_cast<TransformType>(2)),
               "Unknown transform type.");
}

TEST(AffineTransform2DTest, ComposeInvertAndLift) {
  AffineTransform2D a;
  a.a = 2;
  a.b = -1;
  a.c = 0.5f;
  a.d = 3;
  a.tx = 4;
  a.ty = -2;
  AffineTransform2D inverse;
  // a has determinant 2 * 3 - (-1) * 0.5 = 6.5, so Invert succeeds and Compose(inverse, a) maps
  // (3, -7) back to itself.
  ASSERT_TRUE(Invert(a, &inverse));
  const Vector2D<float> p = Apply(Compose(inverse, a), {3, -7});
  EXPECT_NEAR(p.x, 3, 1e-5);
  EXPECT_NEAR(p.y, -7, 1e-5);
  // Compose(a, a) must give the same point as applying a twice.
  const Vector2D<float> q = Apply(Compose(a, a), {1, 1});
  const Vector2D<float> q2 = Apply(a, Apply(a, {1, 1}));
  EXPECT_FLOAT_EQ(q.x, q2.x);
  EXPECT_FLOAT_EQ(q.y, q2.y);

  AffineTransform2D singular;
  // Zeroing d is expected to make the matrix singular, so Invert reports false.
  singular.d = 0;
  EXPECT_FALSE(Invert(singular, &inverse));

  const AffineTransform3D lifted = LiftToSpace(a);
  // The lifted matrix keeps the 2-D part, adds no z coupling and no z shift, and takes sqrt(6.5),
  // the square root of a's determinant, as its z scale.
  EXPECT_FLOAT_EQ(lifted.m[8], std::sqrt(6.5f));
  EXPECT_EQ(lifted.m[2], 0.0f);
  EXPECT_EQ(lifted.m[6], 0.0f);
  EXPECT_EQ(lifted.t.z, 0.0f);
  AffineTransform2D mirror;
  mirror.a = -1;
  // With a set to -1 the expected z scale is 0.
  EXPECT_EQ(LiftToSpace(mirror).m[8], 0.0f);
}

}  // namespace
}  // namespace transformation_util_test
}  // namespace tsn
}  // namespace human_sensing
