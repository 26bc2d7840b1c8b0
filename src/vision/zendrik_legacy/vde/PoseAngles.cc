/*
 * Converts between (tilt, pan, roll) angles in degrees and 3x3 rotation matrices under two Euler
 * conventions, and between four-element rigid vectors (the angles plus a scale) and scaled
 * rotation matrices. rotation builds the matrix in double precision and rounds it to float. angles
 * reads the angles back, choosing a branch by a33 and by q, the sum of squares that stands for the
 * cosine of the middle angle, so the gimbal-locked cases still get defined angles. Each public
 * conversion checks the convention and throws ert_Error for any other.
 */
#include "vision/zendrik_legacy/vde/PoseAngles.h"

#include <cmath>

#include "vision/zendrik_legacy/ert/Error.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEpsilon = 1e-10;
// Bound on the cosine of tilt or pan below which that angle is scaled by 0.9999 or 1.0001, away
// from the gimbal positions.
constexpr double kNudge = 0.0001;

void checkConvention(vde_EulerConvention conventionA, const char* functionA) {
  if (conventionA != vde_EULER_CONVENTION_0 && conventionA != vde_EULER_CONVENTION_1) {
    throw ert_Error("%s:\nunhandled convention '%i'", functionA, static_cast<int>(conventionA));
  }
}

double radians(float degreesA) { return degreesA * kPi / 180; }

float degrees(double radiansA) { return static_cast<float>(radiansA * 180 / kPi); }

// The matrix of the angles (degrees), nudged away from the gimbal positions,
// every element multiplied by scaleA in double precision.
ets_Float3DMat rotation(float tiltA, float panA, float rollA, double scaleA,
                        vde_EulerConvention conventionA) {
  double t = radians(tiltA);
  double p = radians(panA);
  double r = radians(rollA);
  // This also fires for any tilt with a negative cosine, e.g. 180 degrees becomes 179.982, since
  // the test has no fabs.
  if (std::cos(t) < kNudge) t = 0.9999 * t;
  // Pan 90 degrees: its double cosine is about 6e-17, positive, so p becomes 0.9999 p, 89.991
  // degrees; a negative cosine pushes outward instead.
  if (std::fabs(std::cos(p)) < kNudge) p = std::cos(p) < 0 ? 1.0001 * p : 0.9999 * p;
  double ct = std::cos(t), st = std::sin(t);
  double cp = std::cos(p), sp = std::sin(p);
  double cr = std::cos(r), sr = std::sin(r);
  double a[9];
  if (conventionA == vde_EULER_CONVENTION_0) {
    a[0] = cr * cp;
    a[1] = st * sp * cr - ct * sr;
    a[2] = -ct * sp * cr - st * sr;
    a[3] = sr * cp;
    a[4] = st * sp * sr + cr * ct;
    a[5] = -ct * sp * sr + cr * st;
    a[6] = sp;
    a[7] = -st * cp;
    a[8] = ct * cp;
  } else {
    a[0] = cr * cp - sr * st * sp;
    a[1] = -sr * ct;
    a[2] = -cr * sp - sr * st * cp;
    a[3] = sr * cp + cr * st * sp;
    a[4] = cr * ct;
    a[5] = cr * st * cp - sr * sp;
    a[6] = sp * ct;
    a[7] = -st;
    a[8] = ct * cp;
  }
  float f[9];
  // The scale is applied in double before each element is rounded to float.
  for (int i = 0; i < 9; ++i) f[i] = static_cast<float>(a[i] * scaleA);
  return ets_Float3DMat(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
}

// atan2 in double precision of float (or double) arguments.
double at2(double yA, double xA) { return std::atan2(yA, xA); }

bool aboveEpsilon(float valueA) { return static_cast<double>(valueA) > kEpsilon; }

// (tilt, pan, roll) in degrees of a (scaled) rotation matrix.
ets_Float3DVec angles(const ets_Float3DMat& mA, vde_EulerConvention conventionA) {
  const double quarter = kPi / 2;
  double tilt;
  double pan;
  double roll;
  if (conventionA == vde_EULER_CONVENTION_0) {
    float q = mA.a33E * mA.a33E + mA.a32E * mA.a32E;
    // With a33 clearly nonzero, e carries its sign into roll, tilt and pan's cosine. In convention
    // 0, for cp < 0 and ct > 0 this gives back the original tilt and a pan past ±90.
    if (aboveEpsilon(std::fabs(mA.a33E))) {
      float e = mA.a33E >= 0 ? 1.0f : -1.0f;
      roll = at2(mA.a21E * e, mA.a11E * e);
      tilt = at2(-mA.a32E * e, mA.a33E * e);
      pan = at2(mA.a31E, e * std::sqrt(static_cast<double>(q)));
    } else if (aboveEpsilon(q)) {
      roll = at2(mA.a21E, mA.a11E);
      pan = at2(mA.a31E, std::sqrt(static_cast<double>(q)));
      tilt = mA.a32E < 0 ? quarter : -quarter;
    } else {
      roll = at2(-mA.a12E, mA.a22E);
      pan = mA.a31E > 0 ? quarter : -quarter;
      tilt = 0;
    }
  } else {
    float q = mA.a33E * mA.a33E + mA.a31E * mA.a31E;
    if (aboveEpsilon(std::fabs(mA.a33E))) {
      roll = at2(-mA.a12E, mA.a22E);
      pan = at2(mA.a31E, mA.a33E);
      tilt = at2(-mA.a32E, std::sqrt(static_cast<double>(q)));
    } else if (aboveEpsilon(q)) {
      roll = at2(-mA.a12E, mA.a22E);
      pan = mA.a31E > 0 ? quarter : -quarter;
      tilt = at2(-mA.a32E, std::sqrt(static_cast<double>(q)));
    } else {
      // Tilt +-90: pan and roll turn about one axis; with pan 0 the upper
      // left block is the rotation by the roll.
      tilt = mA.a32E < 0 ? quarter : -quarter;
      pan = 0;
      roll = at2(mA.a21E, mA.a11E);
    }
  }
  return ets_Float3DVec(degrees(tilt), degrees(pan), degrees(roll));
}

}  // namespace

// xE, yE and zE are tilt, pan and roll in degrees; the scale is 1.
ets_Float3DMat vde_poseMat(const ets_Float3DVec& poseVecA, vde_EulerConvention conventionA) {
  checkConvention(conventionA,
                  "ets_Float3DMat vde_poseMat( const ets_Float3DVec& poseVecA, vde_EulerConvention "
                  "conventionA )");
  return rotation(poseVecA.xE, poseVecA.yE, poseVecA.zE, 1.0, conventionA);
}

ets_Float3DVec vde_poseVec(const ets_Float3DMat& poseMatA, vde_EulerConvention conventionA) {
  checkConvention(conventionA,
                  "ets_Float3DVec vde_poseVec( const ets_Float3DMat& poseMatA, vde_EulerConvention "
                  "conventionA )");
  return angles(poseMatA, conventionA);
}

ets_Float3DMat vde_rigidMat(const ets_FloatVec& rigidVecA, vde_EulerConvention conventionA) {
  static const char kFunction[] =
      "ets_Float3DMat vde_rigidMat( const ets_FloatVec& rigidVecA, vde_EulerConvention "
      "conventionA )";
  // The size is checked before the convention; element 3 is the scale multiplied into every matrix
  // element.
  if (rigidVecA.size() < 4) throw ert_Error("%s:\nrigidVecA.size() < 4", kFunction);
  checkConvention(conventionA, kFunction);
  return rotation(rigidVecA[0], rigidVecA[1], rigidVecA[2], rigidVecA[3], conventionA);
}

ets_FloatVec vde_rigidVec(const ets_Float3DMat& rigidMatA, vde_EulerConvention conventionA) {
  ets_FloatVec result;
  result.size(4, false);
  result.init(0.0f);
  checkConvention(conventionA,
                  "ets_FloatVec vde_rigidVec( const ets_Float3DMat& rigidMatA, vde_EulerConvention "
                  "conventionA )");
  ets_Float3DVec pose = angles(rigidMatA, conventionA);
  result[0] = pose.xE;
  result[1] = pose.yE;
  result[2] = pose.zE;
  // Scaling all nine elements by s multiplies the determinant by s^3, so the cube root gives the
  // scale back: scale 2 gives det 8 and then 2.
  result[3] =
      static_cast<float>(std::pow(static_cast<double>(rigidMatA.det()), 0.3333333333333333));
  return result;
}

void vde_mirrorPanAngle(ets_Float3DMat& poseMatA, vde_EulerConvention conventionA) {
  ets_Float3DVec pose = vde_poseVec(poseMatA, conventionA);
  pose.yE = -pose.yE;
  // Rebuilding passes through rotation again, so a pan near ±90 is nudged once more.
  poseMatA = vde_poseMat(pose, conventionA);
}

void vde_mirrorPoseMat(ets_Float3DMat& poseMatA) {
  // This equals D M D with D = diag(-1, 1, 1): exactly the elements with one index equal to 1
  // change sign.
  poseMatA.a12E = -poseMatA.a12E;
  poseMatA.a13E = -poseMatA.a13E;
  poseMatA.a21E = -poseMatA.a21E;
  poseMatA.a31E = -poseMatA.a31E;
}

ets_Float3DVec vde_float3DVec(const ets_FloatVec& vecA) {
  ets_Float3DVec result;
  // Elements beyond the vector's size stay as the default-constructed result holds them.
  if (vecA.size() > 0) result.xE = vecA[0];
  if (vecA.size() > 1) result.yE = vecA[1];
  if (vecA.size() > 2) result.zE = vecA[2];
  return result;
}

ets_FloatVec vde_floatVec(const ets_Float3DVec& vecA) {
  ets_FloatVec result;
  result.size(3, false);
  result[0] = vecA.xE;
  result[1] = vecA.yE;
  result[2] = vecA.zE;
  return result;
}
