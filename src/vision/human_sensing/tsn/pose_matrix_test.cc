/*
 * Checks PoseMatrix against rotations rebuilt in double from single-axis matrices. The two
 * conventions must equal the matching products, and angles must survive a round trip. Angles at a
 * right angle must come back nudged, and a convention outside the enum must give zeros. Products,
 * scaling and application must follow ordinary matrix rules.
 */
#include "vision/human_sensing/tsn/pose_matrix.h"

#include <cmath>

#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace pose_matrix_test {
namespace {

// Rotations about one axis, restated from their geometric meaning: tilt turns
// about x, pan about y, roll about z (y down, z away from the camera).
struct Matrix {
  // Row-major, like PoseMatrix.
  double m[9];
};
// c = a x b. c starts zero-initialized, so the += sums start from 0.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) c.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
    }
  }
  return c;
}
Matrix Tilt(double deg) {
  const double a = deg * MathUtil::kPi / 180;
  // Row-major rotation about x; its last row (0, -sin, cos) matches PoseMatrix's m_[7] =
  // -sin(tilt) at zero pan and roll.
  return {{1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)}};
}
Matrix Pan(double deg) {
  const double b = deg * MathUtil::kPi / 180;
  return {{std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b)}};
}
Matrix Roll(double deg) {
  const double c = deg * MathUtil::kPi / 180;
  return {{std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1}};
}

void ExpectNear(const PoseMatrix& got, const Matrix& want) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want.m[i], 1e-6) << "element " << i;
}

TEST(PoseMatrixTest, ConventionsComposeAxisRotations) {
  // Three distinct angles make any swap of axes or order visible.
  const float tilt = 10, pan = 20, roll = 30;
  // Roll x Tilt x Pan, so on a column vector the pan acts first.
  ExpectNear(PoseMatrix(tilt, pan, roll, kRollTiltPan),
             Multiply(Roll(roll), Multiply(Tilt(tilt), Pan(pan))));
  ExpectNear(PoseMatrix(tilt, pan, roll, kRollPanTilt),
             Multiply(Roll(roll), Multiply(Pan(pan), Tilt(tilt))));
  for (const EulerConvention c : {kRollPanTilt, kRollTiltPan}) {
    ExpectNear(PoseMatrix(0, 0, 0, c), Matrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}});
    // The identity must give exactly zero angles, since each atan2 gets a zero first argument and
    // a positive second one.
    const Vector3D<float> zero = PoseMatrix(0, 0, 0, c).ToPoseVector(c);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
  }
}

TEST(PoseMatrixTest, AnglesRoundTripAndSingularTiltIsNudged) {
  for (const EulerConvention c : {kRollPanTilt, kRollTiltPan}) {
    for (const auto& angles : {Vector3D<float>{10, 20, 30}, Vector3D<float>{-40, 65, -170},
                               Vector3D<float>{80, -5, 95}}) {
      const Vector3D<float> back =
          PoseMatrix(angles.x, angles.y, angles.z, c).ToPoseVector(c);
      EXPECT_NEAR(back.x, angles.x, 1e-3) << c;
      EXPECT_NEAR(back.y, angles.y, 1e-3) << c;
      EXPECT_NEAR(back.z, angles.z, 1e-3) << c;
    }
  }
  const Vector3D<float> steep = PoseMatrix(90, 0, 0, kRollTiltPan).ToPoseVector(kRollTiltPan);
  // 90 x 0.9999 = 89.991.
  EXPECT_NEAR(steep.x, 89.991, 1e-3);
  // 90 degrees in float radians lies just past a right angle (negative
  // cosine), so the pan is pushed outwards.
  const Vector3D<float> side = PoseMatrix(0, 90, 0, kRollTiltPan).ToPoseVector(kRollTiltPan);
  EXPECT_NEAR(side.y, 90.009, 1e-3);
  const Vector3D<float> back = PoseMatrix(0, -90, 0, kRollTiltPan).ToPoseVector(kRollTiltPan);
  // -90 also has a negative float cosine, so it moves outward to -90.009.
  EXPECT_NEAR(back.y, -90.009, 1e-3);
  const Vector3D<float> other = PoseMatrix(10, 20, 30, kRollTiltPan)
                                    .ToPoseVector(static_cast<EulerConvention>(2));
  EXPECT_EQ(other.x, 0);
  EXPECT_EQ(other.y, 0);
  EXPECT_EQ(other.z, 0);
}

TEST(PoseMatrixTest, ProductsScaleAndApply) {
  PoseMatrix m(0, 0, 30, kRollTiltPan);
  // Rotations about the same axis add, 30 + 60 = 90.
  m.LeftMultiply(PoseMatrix(0, 0, 60, kRollTiltPan));
  ExpectNear(m, Roll(90));
  m.Scale(2);
  // Roll(90) maps (1, 0, 3) to (0, 1, 3), and the scaling by 2 gives (0, 2, 6).
  const Vector3D<float> p = m.Apply(Vector3D<float>{1, 0, 3});
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 2, 1e-6);
  EXPECT_NEAR(p.z, 6, 1e-6);
}

}  // namespace
}  // namespace pose_matrix_test
}  // namespace tsn
}  // namespace human_sensing
