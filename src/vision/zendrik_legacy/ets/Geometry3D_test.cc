// Float and double 3D geometry: points, 3x3 matrices and rotations, affine
// transforms, point and matrix arrays.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

namespace geometry_3d_test {
namespace {

using ::testing::HasSubstr;

// The float closest to pi, for the quarter-turn rotations below.
constexpr float kPi = 3.14159274f;

class Geometry3DTest : public testing::Test {
 protected:
  // ets_init comes from the class registry header and runs once, before any test in this suite.
  static void SetUpTestSuite() { ets_init(); }
};

// An absolute bound per component, for results built from float sin and cos.
void expectNear(const ets_Float3DVec& aA, const ets_Float3DVec& bA, float toleranceA) {
  EXPECT_NEAR(aA.xE, bA.xE, toleranceA);
  EXPECT_NEAR(aA.yE, bA.yE, toleranceA);
  EXPECT_NEAR(aA.zE, bA.zE, toleranceA);
}

TEST_F(Geometry3DTest, PointArithmeticAndRotations) {
  // % is the cross product: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  EXPECT_EQ(ets_Float3DVec(1, 2, 3) % ets_Float3DVec(4, 5, 6), ets_Float3DVec(-3, 6, -3));
  EXPECT_EQ(ets_Float3DVec(1, 0, 0) % ets_Float3DVec(0, 1, 0), ets_Float3DVec(0, 0, 1));
  // 4 + 10 + 18 = 32.
  EXPECT_FLOAT_EQ(ets_Float3DVec(1, 2, 3) * ets_Float3DVec(4, 5, 6), 32);
  ets_Float3DVec v(7, 8, 9);
  // Assigning a 2D point overwrites z with 0.
  v = ets_Float2DVec(1, 2);
  EXPECT_EQ(v, ets_Float3DVec(1, 2, 0));
  // 4 + 9 + 36 = 49, whose root is 7.
  EXPECT_DOUBLE_EQ(ets_Float3DVec(2, 3, 6).norm(), 7);
  EXPECT_EQ(ets_Float3DVec(2, 3, 6).normalized(), ets_Float3DVec(2.0f / 7, 3.0f / 7, 6.0f / 7));
  EXPECT_EQ(normalize(ets_Float3DVec()), ets_Float3DVec());
  // rotateZ leaves the z component at 5.
  expectNear(ets_Float3DVec(1, 0, 5).rotateZ(kPi / 2), ets_Float3DVec(0, 1, 5), 1e-6f);
  expectNear(ets_Float3DVec(0, 1, 0).rotateX(kPi / 2), ets_Float3DVec(0, 0, 1), 1e-6f);
  expectNear(ets_Float3DVec(0, 0, 1).rotateY(kPi / 2), ets_Float3DVec(1, 0, 0), 1e-6f);
  // The tilt carries the z axis to (sin b cos a, sin b sin a, cos b).
  expectNear(ets_Float3DVec(0, 0, 1).rotateXY(0.5f, 0.3f),
             ets_Float3DVec(std::sin(0.3f) * std::cos(0.5f), std::sin(0.3f) * std::sin(0.5f),
                            std::cos(0.3f)),
             1e-6f);
  EXPECT_EQ(ebs_textOf(ets_Float3DVec(1, -2.5f, 3)), "( 1, -2.5, 3 )");
}

TEST_F(Geometry3DTest, MatricesInvertNormaliseAndCompareWithTolerance) {
  const ets_Float3DMat identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(identity.det(), 1);
  ets_Float3DMat m(2, 1, 0, 0, 3, 1, 1, 0, 4);
  // det m is 2*12 - 1*(-1) = 25, so m is invertible, and the product matches the identity within
  // the matrix tolerance.
  EXPECT_EQ(m * m.inverted(), identity);
  // A matrix with a zero row inverts to the default matrix, which is the zero matrix.
  EXPECT_EQ(ets_invert(ets_Float3DMat(1, 2, 3, 0, 0, 0, 4, 5, 6)), ets_Float3DMat());
  ets_Float3DMat twice = identity;
  twice *= 2;
  EXPECT_EQ(ets_normalize(twice), identity);
  ets_Float3DMat singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
  // Unlike 2I, which scales back to I, a singular matrix keeps its entries.
  EXPECT_EQ(singular.normalized(), singular);
  // The first column (3, 4, 0) becomes (0.6, 0.8, 0), and zero columns stay zero.
  EXPECT_EQ(ets_Float3DMat(3, 0, 0, 4, 0, 0, 0, 0, 0).normalizedCols(),
            ets_Float3DMat(0.6f, 0, 0, 0.8f, 0, 0, 0, 0, 0));

  ets_Float3DMat close = m;
  close.a12E *= 1.00001f;
  // Unlike 2D matrices, 3D matrices compare with a tolerance: a relative change of 1e-5 is equal
  // and 1e-3 is not.
  EXPECT_TRUE(close == m);
  close.a12E = m.a12E * 1.001f;
  EXPECT_FALSE(close == m);
  // m times (1, 1, 1) gives its row sums.
  EXPECT_EQ(m * ets_Float3DVec(1, 1, 1), ets_Float3DVec(3, 4, 5));
  EXPECT_EQ(m.map(ets_Float3DVec(1, 1, 1)), ets_Float3DVec(3, 4, 5));

  ebs_ObjectPtr back = ebs_expectRoundTrip(m);
  EXPECT_TRUE(static_cast<ets_Float3DMat&>(*back) == m);
  EXPECT_EQ(ebs_recordOf(m, esm_IO_ASCII),
            "ets_Float3DMat ( ( 2, 1, 0 ), ( 0, 3, 1 ), ( 1, 0, 4 ) )");
  ets_Float3DMat bare;
  // Text without the class name is read as the entries alone.
  ebs_readText(bare, "((1,0,0),(0,1,0),(0,0,1))");
  EXPECT_EQ(bare, identity);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(bare) = ets_Float2DMat(); }),
            "ert_Error ebs_Object& ets_Float3DMat::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_Float2DMat&' into 'ets_Float3DMat&'");
}

TEST_F(Geometry3DTest, RotationsComposeAndDecompose) {
  // x and z go beyond pi/2 in magnitude while y stays inside it, and all three are recovered.
  for (const ets_Float3DVec& angles :
       {ets_Float3DVec(0.3f, -0.4f, 1.2f), ets_Float3DVec(-2.0f, 1.2f, -0.1f),
        ets_Float3DVec(3.0f, 0.0f, 2.5f)}) {
    ets_Float3DMat rotation;
    rotation.setRotationFromEuler(angles);
    ets_Float3DVec back;
    rotation.getEulerFromRotation(back);
    expectNear(back, angles, 2e-6f);
    expectNear(ets_eulerAngles(rotation), angles, 2e-6f);
    // Z(z) Y(y) X(x) by its factors.
    ets_Float3DMat x, y, z;
    x.setRotationX(angles.xE);
    y.setRotationY(angles.yE);
    z.setRotationZ(angles.zE);
    // X is applied first, then Y, then Z.
    EXPECT_EQ(z * y * x, rotation);
  }

  ets_Float3DVec axis;
  float angle = 1;
  // The identity gives angle 0 and falls back to the z axis.
  ets_Float3DMat().setRotationX(0).getAxisAngleFromRotation(axis, angle);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(axis, ets_Float3DVec(0, 0, 1));
  ets_Float3DMat().setRotationX(0.5f).getAxisAngleFromRotation(axis, angle);
  EXPECT_NEAR(angle, 0.5f, 1e-6);
  expectNear(axis, ets_Float3DVec(1, 0, 0), 1e-6f);
  // 2I is not a rotation, so the decomposition throws.
  EXPECT_EQ(ebs_errorOf([&] {
              ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2).getAxisAngleFromRotation(axis, angle);
            }),
            "ert_Error ets_Float3DMat:: attempt to decompose non-rotation matrix");
  // The failed call left angle at its previous value.
  EXPECT_NEAR(angle, 0.5f, 1e-6);

  ets_Float3DMat fromAxis;
  // The vector's direction is the axis and its length the angle, so (0, 0, pi/2) matches a quarter
  // turn about z.
  fromAxis.setRotation(ets_Float3DVec(0, 0, kPi / 2));
  ets_Float3DMat z;
  z.setRotationZ(kPi / 2);
  for (int i = 0; i < 9; ++i) {
    // The nine entries are read as contiguous floats starting at a11E.
    EXPECT_NEAR((&fromAxis.a11E)[i], (&z.a11E)[i], 1e-6) << i;
  }
  // A rotation vector this short yields the identity exactly.
  fromAxis.setRotation(ets_Float3DVec(1e-21f, 0, 0));
  EXPECT_EQ(fromAxis, ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));

  // Polar angle, azimuth, in-plane angle and scales of tilts and turns.
  EXPECT_EQ(ets_zTheta(ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1)), 0.0f);
  EXPECT_EQ(ets_zPhi(ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1)), 0.0f);
  ets_Float3DMat tilted;
  // The first argument is the azimuth and the second the polar tilt, as the checks on zPhi and
  // zTheta show.
  tilted.setRotationXY(-2.0f, 0.7f);
  EXPECT_NEAR(ets_zTheta(tilted), 0.7f, 1e-6);
  EXPECT_NEAR(ets_zPhi(tilted), -2.0f, 1e-6);
  ets_Float3DMat turned;
  turned.setRotationZ(1.1f);
  EXPECT_NEAR(ets_zAngle(turned), 1.1f, 1e-6);
  // The two-matrix form uses (tilted * turned) * turned^T, which is tilted, so the azimuth -2
  // returns.
  EXPECT_NEAR(ets_zPhi(tilted * turned, turned), -2.0f, 1e-5);
  // The in-plane angle 1.1 is recovered despite the tilt applied after it.
  EXPECT_NEAR(ets_zAngle(tilted * turned), 1.1f, 1e-5);
  ets_Float3DMat diagonal(2, 0, 0, 0, 3, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(ets_scaleX(diagonal), 2);
  EXPECT_FLOAT_EQ(ets_scaleY(diagonal), 3);
  EXPECT_NEAR(ets_zTheta(tilted, ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1)), 0.7f, 1e-6);
}

TEST_F(Geometry3DTest, AffineTransformsEmbedComposeInvertAndReadTheScalingForm) {
  ets_Float3DAlt alt;
  // A default transform sends every point to the origin, so its matrix starts at zero.
  EXPECT_EQ(alt * ets_Float3DVec(1, 2, 3), ets_Float3DVec());
  alt.setIdentity();
  EXPECT_EQ(alt * ets_Float3DVec(1, 2, 3), ets_Float3DVec(1, 2, 3));

  // Embedding keeps z with scale 1 and a translation of 0.
  ets_Float3DAlt embedded(ets_Float2DAlt(ets_Float2DVec(1, 1), ets_Float2DMat(2, 0, 0, 2)));
  EXPECT_EQ(embedded.matE, ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 1));
  EXPECT_EQ(embedded.vecE, ets_Float3DVec(1, 1, 0));
  EXPECT_TRUE(embedded.xy() == ets_Float2DAlt(ets_Float2DVec(1, 1), ets_Float2DMat(2, 0, 0, 2)));
  ets_Float2DAlt flat;
  // Object assignment from a 3D transform keeps its xy part.
  static_cast<ebs_Object&>(flat) = embedded;
  EXPECT_EQ(flat.matE, ets_Float2DMat(2, 0, 0, 2));

  ets_Float3DAlt scale;
  scale.setScale(2, ets_Float3DVec(1, 1, 1));
  // The centre stays fixed, and (2, 1, 1) maps to x = 1 + 2*1 = 3.
  EXPECT_EQ(scale * ets_Float3DVec(1, 1, 1), ets_Float3DVec(1, 1, 1));
  EXPECT_EQ(scale * ets_Float3DVec(2, 1, 1), ets_Float3DVec(3, 1, 1));
  ets_Float3DAlt rotation;
  rotation.setRotation(ets_Float3DVec(0.2f, -0.5f, 0.9f), ets_Float3DVec(4, 5, 6));
  EXPECT_EQ(rotation * ets_Float3DVec(4, 5, 6), ets_Float3DVec(4, 5, 6));
  ets_Float3DAlt kept(ets_Float3DVec(7, 8, 9), ets_Float3DMat());
  // The one-argument setRotation leaves the translation (7, 8, 9) untouched.
  kept.setRotation(ets_Float3DVec(0, 0, 1));
  EXPECT_EQ(kept.vecE, ets_Float3DVec(7, 8, 9));

  ets_Float3DAlt rigid;
  rigid.setRigid(1.5f, 0.4f, 0.3f, ets_Float3DVec(1, -2, 3));
  for (const ets_Float3DVec& p : {ets_Float3DVec(1, 2, 3), ets_Float3DVec(-4, 7, 0.5f)}) {
    EXPECT_EQ((rigid * rotation) * p, rigid * (rotation * p));
    EXPECT_EQ(rigid.inverted() * (rigid * p), p);
  }
  ets_Float3DAlt singular(ets_Float3DVec(1, 2, 3), ets_Float3DMat());
  singular.invert();
  // Inverting a zero matrix leaves a negative-zero translation.
  EXPECT_TRUE(std::signbit(singular.vecE.xE) && singular.vecE.xE == 0);

  EXPECT_EQ(ebs_recordOf(embedded, esm_IO_ASCII),
            "ets_Float3DAlt mat = ets_Float3DMat ( ( 2, 0, 0 ), ( 0, 2, 0 ), ( 0, 0, 1 ) )\nvec = "
            "( 1, 1, 0 )\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(rigid);
  EXPECT_TRUE(*back == rigid);
  ets_Float3DAlt typed;
  // The scaling form fixes the centre: 2*(1, 2, 3) + (-1, -2, -3) = (1, 2, 3).
  ebs_readRecord(typed, "ets_Float3DAlt center = ( 1, 2, 3 ) scale = 2", esm_IO_ASCII);
  EXPECT_EQ(typed.matE, ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
  EXPECT_EQ(typed.vecE, ets_Float3DVec(-1, -2, -3));
  // A scale without a centre is rejected.
  EXPECT_THROW(ebs_readRecord(typed, "ets_Float3DAlt scale = 2", esm_IO_ASCII), ert_Error);
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(typed) = ets_Float3DMat(); }),
              HasSubstr("ets_Float3DAlt::operator=( const ebs_Object& objectA ): cannot convert"));
}

TEST_F(Geometry3DTest, PointAndMatrixArraysRoundTripAndCheckCounts) {
  ets_Float3DVecArr points;
  // Unlike the 2D array, the 3D array's record ends with a line feed.
  EXPECT_EQ(ebs_recordOf(points, esm_IO_ASCII), "ets_Float3DVecArr size = 0 (  )\n");
  ebs_expectRoundTrip(points);
  points.size(2, false);
  points[0] = ets_Float3DVec(1, 2, 3);
  points[1] = ets_Float3DVec(-4, 5, 6);
  ebs_ObjectPtr back = ebs_expectRoundTrip(points);
  EXPECT_TRUE(static_cast<ets_Float3DVecArr&>(*back) == points);
  // Constructing a 2D array from a 3D one drops z, but the reverse assignment is refused.
  ets_Float2DVecArr flat(points);
  EXPECT_EQ(flat[1], ets_Float2DVec(-4, 5));
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(points) = flat; }),
            "ert_Error ebs_Object& ets_Float3DVecArr::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ets_Float2DVecArr&' into 'ets_Float3DVecArr&'");
  ebs_IntArr order;
  order.add(1);
  order.add(7);
  // Index 7 is out of range, and the throw leaves points with both entries.
  EXPECT_THROW(points.subArr(points, order), ert_RangeError);
  EXPECT_EQ(points.size(), 2);
  EXPECT_THROW(ebs_readRecord(points, "ets_Float3DVecArr size = -3 ( )", esm_IO_ASCII), ert_Error);

  ets_Float3DMatArr matrices;
  matrices.size(2, false);
  matrices[1].setRotationZ(0.5f);
  EXPECT_THAT(ebs_recordOf(matrices, esm_IO_ASCII),
              ::testing::StartsWith("ets_Float3DMatArr size = 2\nets_Float3DMat ( ( 0, 0, 0 ), "));
  back = ebs_expectRoundTrip(matrices);
  EXPECT_TRUE(static_cast<ets_Float3DMatArr&>(*back) == matrices);
  // Binary: a count of a million matrices with nothing behind it.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(matrices, std::string("\0\3\x0E\x10\0\0\x40\x42\x0F\0", 10),
                               esm_IO_BINARY);
              }),
              HasSubstr("array size 1000000"));
}

// This is a plain TEST outside the fixture, so it calls ets_init itself.
TEST(DoubleGeometryTest, DoubleTwinsFollowTheirOwnRules) {
  ets_init();
  // Double points use the same relative tolerance and have no absolute floor near zero.
  EXPECT_TRUE(ets_Double2DVec(1, 0) == ets_Double2DVec(1.00005, 0));
  EXPECT_FALSE(ets_Double2DVec(0, 0) == ets_Double2DVec(1e-30, 0));
  EXPECT_DOUBLE_EQ(ets_Double2DVec(-1, 0).angle(), 3.141592653589793);
  EXPECT_DOUBLE_EQ(ets_Double2DVec(0, -2).angle(), -3.141592653589793 / 2);
  EXPECT_EQ(ets_Double2DVec(0, 0).angle(), 0.0);
  ets_Double2DVec unit(3, 4);
  unit.normalize();
  EXPECT_TRUE(unit == ets_Double2DVec(0.6, 0.8));
  // Mirroring across (1, 1) swaps the coordinates.
  EXPECT_TRUE(ets_Double2DVec(1, 2).mirror(ets_Double2DVec(1, 1)) == ets_Double2DVec(2, 1));
  // % and * bind left to right, so the cross product (-3, 6, -3) is dotted with (1, 1, 1), giving
  // 0.
  EXPECT_EQ(ets_Double3DVec(1, 2, 3) % ets_Double3DVec(4, 5, 6) * ets_Double3DVec(1, 1, 1), 0);

  // A singular matrix stays unchanged where the float twin becomes zero.
  ets_Double3DMat singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
  EXPECT_TRUE(ets_invert(singular) == singular);
  ets_Double3DMat zero;
  // A zero matrix stays zero under both invert and normalize.
  EXPECT_TRUE(zero.invert() == ets_Double3DMat());
  EXPECT_TRUE(zero.normalize() == ets_Double3DMat());
  ets_Double3DMat m(2, 1, 0, 0, 3, 1, 1, 0, 4);
  ets_Double3DMat identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_TRUE(m * ets_invert(m) == identity);

  ets_Double3DVec axis;
  double angle = 0;
  identity.getAxisAngleFromRotation(axis, angle);
  EXPECT_EQ(angle, 0.0);
  ets_Double3DMat trace4(2, 0, 0, 0, 1, 0, 0, 0, 1);
  // diag(2, 1, 1) is refused as a non-rotation.
  EXPECT_EQ(ebs_errorOf([&] { trace4.getAxisAngleFromRotation(axis, angle); }),
            "ert_Error ets_Float3DMat:: attempt to decompose non-rotation matrix");
  ets_Double3DMat nearly(1.000005, 0, 0, 0, 1.000005, 0, 0, 0, 1);
  // A matrix slightly off the identity still decomposes, giving angle 0.
  nearly.getAxisAngleFromRotation(axis, angle);
  EXPECT_EQ(angle, 0.0);

  ets_Double3DVec angles(0.3, -0.4, 1.2), back;
  ets_Double3DMat rotation;
  rotation.setRotationFromEuler(angles);
  rotation.getEulerFromRotation(back);
  // The double round trip holds to 1e-12.
  EXPECT_NEAR(back.xE, 0.3, 1e-12);
  EXPECT_NEAR(back.yE, -0.4, 1e-12);
  EXPECT_NEAR(back.zE, 1.2, 1e-12);

  // Tilts below 0.0001 have no azimuth; the two-matrix forms use m1 m2^T.
  ets_Double3DMat tilted;
  tilted.setRotationXY(1.0, 0.00005);
  EXPECT_EQ(ets_zPhi(tilted), 0.0);
  tilted.setRotationXY(1.0, 0.0002);
  EXPECT_NEAR(ets_zPhi(tilted), 1.0, 1e-6);
  // A polar angle beyond pi/2 is still recovered.
  tilted.setRotationXY(-0.5, 2.0);
  EXPECT_NEAR(ets_zTheta(tilted), 2.0, 1e-12);
  ets_Double3DMat turn;
  turn.setRotationZ(0.8);
  EXPECT_NEAR(ets_zAngle(turn), 0.8, 1e-12);
  // turn * tilted * tilted^T is turn, so the in-plane angle 0.8 returns.
  EXPECT_NEAR(ets_zAngle(turn * tilted, tilted), 0.8, 1e-12);

  EXPECT_EQ(ebs_textOf(m), "( ( 2, 1, 0 ), ( 0, 3, 1 ), ( 1, 0, 4 ) )");
  ets_Double3DMat read;
  // The text form reads back without a class name.
  ebs_readText(read, ebs_textOf(m));
  EXPECT_TRUE(read == m);
  esm_OutMemStream out(esm_IO_BINARY);
  ets_Double3DMat precise(0.1, 1.0 / 3, 2, 3, 4, 5, 6, 7, 8);
  precise.write(out);
  esm_InMemStream in(out.memPtr(), out.size(), esm_IO_BINARY);
  read.read(in);
  // The binary record keeps the double 1/3 exactly.
  EXPECT_EQ(read.a12E, 1.0 / 3);
  // Double vectors and matrices carry distinct class ids.
  EXPECT_EQ(ets_Double3DVec().pid().id(), 0x1008u);
  EXPECT_EQ(read.pid().id(), 0x1007u);
}

}  // namespace
}  // namespace geometry_3d_test
