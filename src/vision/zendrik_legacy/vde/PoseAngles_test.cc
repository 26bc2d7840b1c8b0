/*
 * Checks the pose-angle functions against their own definition: Mat, rot and defined multiply
 * elementary rotations in double precision, and expectMat and expectVec compare results element by
 * element within a tolerance. The first test runs each handled convention and checks that built
 * matrices match the definition and that the angles come back. The second covers the nudged gimbal
 * positions and the degenerate branches on hand-built matrices. The third covers the scaled forms,
 * both mirrorings and the vector conversions. The last pins the error texts for an unhandled
 * convention and a short vector.
 */
#include "vision/zendrik_legacy/vde/PoseAngles.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace pose_angles_test {
namespace {

// The two handled conventions; the round-trip and scaled-form tests repeat their checks for each.
const vde_EulerConvention kConventions[] = {vde_EULER_CONVENTION_0, vde_EULER_CONVENTION_1};

// Elementary rotations by degrees, multiplied in double precision: the
// definition of the two conventions, computed apart from the closed forms.
struct Mat {
  // Row-major: a[i][j] is row i, column j, so a[0][1] lines up with a12E.
  double a[3][3];
  Mat operator*(const Mat& mA) const {
    // Zero-initialised so that the triple loop can accumulate sums into it.
    Mat r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r.a[i][j] += a[i][k] * mA.a[k][j];
    return r;
  }
};
// Axis 0 is x, 1 is y, and any other value is z, each a right-handed rotation. For example, rot(2,
// 90) is {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}} up to rounding.
Mat rot(int axisA, double degreesA) {
  double c = std::cos(degreesA * M_PI / 180), s = std::sin(degreesA * M_PI / 180);
  if (axisA == 0) return Mat{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
  if (axisA == 1) return Mat{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
  return Mat{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// The product order and the negated tilt and pan are the two conventions written out, so the
// checks do not rely on the closed forms under test.
Mat defined(double tA, double pA, double rA, vde_EulerConvention cA) {
  return cA == vde_EULER_CONVENTION_0 ? rot(2, rA) * rot(1, -pA) * rot(0, -tA)
                                      : rot(2, rA) * rot(0, -tA) * rot(1, -pA);
}

// Flattens the matrix row by row; i / 3 and i % 3 pick the expected row and column, and i is
// streamed so that a failure names the element.
void expectMat(const ets_Float3DMat& mA, const Mat& expectedA, double toleranceA) {
  const float got[9] = {mA.a11E, mA.a12E, mA.a13E, mA.a21E, mA.a22E,
                        mA.a23E, mA.a31E, mA.a32E, mA.a33E};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], expectedA.a[i / 3][i % 3], toleranceA) << i;
}

void expectVec(const ets_Float3DVec& vA, float xA, float yA, float zA, float toleranceA) {
  EXPECT_NEAR(vA.xE, xA, toleranceA);
  EXPECT_NEAR(vA.yE, yA, toleranceA);
  EXPECT_NEAR(vA.zE, zA, toleranceA);
}

TEST(PoseAnglesTest, MatricesFollowTheDefinitionAndAnglesComeBack) {
  for (vde_EulerConvention c : kConventions) {
    SCOPED_TRACE(c);
    // rot(0, 0) is the exact identity (cos 0 = 1, sin 0 = 0), so tolerance 0 demands an exact
    // identity for the zero pose.
    expectMat(vde_poseMat(ets_Float3DVec(0, 0, 0), c), rot(0, 0), 0);
    expectVec(vde_poseVec(vde_poseMat(ets_Float3DVec(0, 0, 0), c), c), 0, 0, 0, 0);
    for (const ets_Float3DVec& v :
         {ets_Float3DVec(10, -25, 40), ets_Float3DVec(-60, 70, -170), ets_Float3DVec(45, 5, 179)}) {
      ets_Float3DMat m = vde_poseMat(v, c);
      expectMat(m, defined(v.xE, v.yE, v.zE, c), 1e-6);
      expectVec(vde_poseVec(m, c), v.xE, v.yE, v.zE, 2e-4f);
    }
  }
}

TEST(PoseAnglesTest, GimbalPositionsAreNudgedAndTheirBranchesGiveRebuildingAngles) {
  // Tilt 90 under convention 1 is built as 89.991 degrees.
  ets_Float3DMat m = vde_poseMat(ets_Float3DVec(90, 0, 0), vde_EULER_CONVENTION_1);
  // Under convention 1 with pan and roll 0 the matrix is Rx(-t), so a33 = cos t and a32 = -sin t,
  // both taken at the nudged tilt 0.9999 * 90.
  EXPECT_NEAR(m.a33E, std::cos(0.9999 * M_PI / 2), 1e-9);
  EXPECT_NEAR(m.a32E, -1.0, 1e-7);
  expectVec(vde_poseVec(m, vde_EULER_CONVENTION_1), 89.991f, 0, 0, 1e-3f);
  // Tilt 180 has a negative cosine and is nudged too (to 179.982 degrees).
  ets_Float3DMat flipped = vde_poseMat(ets_Float3DVec(180, 0, 0), vde_EULER_CONVENTION_0);
  // Under convention 0 the matrix is Rx(-t) as well; cos 180 = -1 is below 1e-4 counted with its
  // sign, so the tilt becomes 0.9999 * 180.
  EXPECT_NEAR(flipped.a32E, -std::sin(0.9999 * M_PI), 1e-9);
  // A pan just beyond 90 degrees moves further out (1.0001 p).
  ets_Float3DMat beyond = vde_poseMat(ets_Float3DVec(0, 90.001f, 0), vde_EULER_CONVENTION_0);
  // Here cos(90.001) is about -1.7e-5, inside the 1e-4 band, so the pan is scaled to 1.0001 *
  // 90.001, about 90.010 degrees; a11 is cos pan under convention 0.
  EXPECT_NEAR(beyond.a11E, std::cos(1.0001 * 90.001f * M_PI / 180), 1e-9);

  // Exact gimbal matrices, built by hand.
  const double c50 = std::cos(50 * M_PI / 180), s50 = std::sin(50 * M_PI / 180);
  const double c30 = std::cos(30 * M_PI / 180);
  // Each hand-built matrix sits exactly on a gimbal position, which the builders would nudge,
  // together with the angles poseVec must return for it.
  struct Case {
    ets_Float3DMat mat;
    vde_EulerConvention convention;
    float tilt, pan, roll;
  } cases[] = {
      {ets_Float3DMat(1, 0, 0, 0, 0, 1, 0, -1, 0), vde_EULER_CONVENTION_0, 90, 0, 0},
      {ets_Float3DMat(0, 0, -1, 0.5f, c30, 0, c30, -0.5f, 0), vde_EULER_CONVENTION_1, 30, 90, 0},
      // Tilt 90, pan 20, roll 30: pan 0 and roll 50 rebuild it.
      {ets_Float3DMat(c50, 0, -s50, s50, 0, c50, 0, -1, 0), vde_EULER_CONVENTION_1, 90, 0, 50},
  };
  for (const Case& c : cases) {
    ets_Float3DVec angles = vde_poseVec(c.mat, c.convention);
    expectVec(angles, c.tilt, c.pan, c.roll, 1e-4f);
  }
  // Confirms that the third matrix is the definition at (90, 0, 50), so the expected angles really
  // rebuild it.
  expectMat(cases[2].mat, defined(90, 0, 50, vde_EULER_CONVENTION_1), 1e-7);
}

TEST(PoseAnglesTest, ScaledFormsMirroringAndVectorConversions) {
  // Grown one element at a time to (tilt 5, pan 10, roll -15, scale 2).
  ets_FloatVec rigid;
  for (float value : {5.0f, 10.0f, -15.0f, 2.0f}) {
    rigid.size(rigid.size() + 1, true);
    rigid[rigid.size() - 1] = value;
  }
  for (vde_EulerConvention c : kConventions) {
    ets_Float3DMat m = vde_rigidMat(rigid, c);
    // Scale 2 multiplies every element of the rotation.
    Mat expected = defined(5, 10, -15, c);
    for (auto& row : expected.a)
      for (double& value : row) value *= 2;
    expectMat(m, expected, 2e-6);
    ets_FloatVec back = vde_rigidVec(m, c);
    // ASSERT stops the test before the loop indexes a shorter result. Element 3 comes back as 2
    // because det(2R) = 8 and its cube root is 2.
    ASSERT_EQ(back.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], rigid[i], 2e-4f) << i;

    // Mirroring the pan of (10, 20, 30) must give the matrix built from (10, -20, 30).
    ets_Float3DMat pose = vde_poseMat(ets_Float3DVec(10, 20, 30), c);
    vde_mirrorPanAngle(pose, c);
    expectMat(pose, defined(10, -20, 30, c), 1e-6);
    ets_Float3DMat twice = pose;
    // A single mirroring flips a12 but leaves a22 alone; doing it twice restores the matrix
    // exactly because negation is exact.
    vde_mirrorPoseMat(twice);
    EXPECT_EQ(twice.a12E, -pose.a12E);
    EXPECT_EQ(twice.a22E, pose.a22E);
    vde_mirrorPoseMat(twice);
    EXPECT_TRUE(twice == pose);
  }
  // Cut to two elements, so vde_float3DVec has to fill z with 0.
  ets_FloatVec three = vde_floatVec(ets_Float3DVec(1, 2, 3));
  three.size(2, true);
  expectVec(vde_float3DVec(three), 1, 2, 0, 0);
  EXPECT_EQ(vde_floatVec(ets_Float3DVec(1, 2, 3)).size(), 3);
}

// Each error text is the function's signature, then ":\n", then the reason.
TEST(PoseAnglesTest, ConventionsAndShortVectorsAreRefused) {
  vde_EulerConvention bad = static_cast<vde_EulerConvention>(2);
  EXPECT_EQ(ebs_errorOf([&] { vde_poseMat(ets_Float3DVec(), bad); }),
            "ert_Error ets_Float3DMat vde_poseMat( const ets_Float3DVec& poseVecA, "
            "vde_EulerConvention conventionA ):\nunhandled convention '2'");
  EXPECT_EQ(ebs_errorOf([&] { vde_poseVec(ets_Float3DMat(), bad); }),
            "ert_Error ets_Float3DVec vde_poseVec( const ets_Float3DMat& poseMatA, "
            "vde_EulerConvention conventionA ):\nunhandled convention '2'");
  EXPECT_EQ(ebs_errorOf([&] { vde_rigidVec(ets_Float3DMat(), bad); }),
            "ert_Error ets_FloatVec vde_rigidVec( const ets_Float3DMat& rigidMatA, "
            "vde_EulerConvention conventionA ):\nunhandled convention '2'");
  ets_FloatVec short3 = vde_floatVec(ets_Float3DVec(1, 2, 3));
  // With three elements and a bad convention, the size error is the one reported, so size is
  // checked first.
  EXPECT_EQ(ebs_errorOf([&] { vde_rigidMat(short3, bad); }),
            "ert_Error ets_Float3DMat vde_rigidMat( const ets_FloatVec& rigidVecA, "
            "vde_EulerConvention conventionA ):\nrigidVecA.size() < 4");
  // A refused convention must leave the matrix untouched.
  ets_Float3DMat unchanged = vde_poseMat(ets_Float3DVec(1, 2, 3), vde_EULER_CONVENTION_0);
  ets_Float3DMat mirrored = unchanged;
  EXPECT_NE(ebs_errorOf([&] { vde_mirrorPanAngle(mirrored, bad); }), "no error");
  EXPECT_TRUE(mirrored == unchanged);
}

}  // namespace
}  // namespace pose_angles_test
