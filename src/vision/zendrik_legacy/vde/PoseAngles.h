// Head pose as angles and as a rotation matrix.
//
// A pose is three angles in degrees, (tilt, pan, roll) in the x, y and z of
// an ets_Float3DVec, or the rotation matrix M that every landmark graph
// carries as its principal matrix. With the elementary rotations Rx, Ry, Rz:
// - convention 0: M = Rz(roll) Ry(-pan) Rx(-tilt);
// - convention 1: M = Rz(roll) Rx(-tilt) Ry(-pan).
// The matrix functions nudge a tilt whose cosine is below 1e-4 (signed) to
// 0.9999 tilt and a pan whose |cosine| is below 1e-4 away from 90 degrees, so
// that the angle functions take their regular branch on matrices built here.
// The scaled forms carry (tilt, pan, roll, scale) in an ets_FloatVec.
// Trigonometry runs in double precision; results are stored as float. Any
// convention other than 0 and 1 raises ert_Error "...:\nunhandled convention
// '%i'".
#ifndef VISION_ZENDRIK_LEGACY_VDE_POSE_ANGLES_H_
#define VISION_ZENDRIK_LEGACY_VDE_POSE_ANGLES_H_

#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

enum vde_EulerConvention : int32 {
  vde_EULER_CONVENTION_0 = 0,
  vde_EULER_CONVENTION_1 = 1,
};

ets_Float3DMat vde_poseMat(const ets_Float3DVec& poseVecA, vde_EulerConvention conventionA);
// At tilt +-90 degrees under convention 1 (where pan and roll turn about the
// same axis) the pan is 0 and the roll the one that rebuilds the matrix.
ets_Float3DVec vde_poseVec(const ets_Float3DMat& poseMatA, vde_EulerConvention conventionA);
// Scale (element 3) times the matrix of elements 0 to 2; fewer than four
// elements raise ert_Error "...:\nrigidVecA.size() < 4" (before the
// convention is checked).
ets_Float3DMat vde_rigidMat(const ets_FloatVec& rigidVecA, vde_EulerConvention conventionA);
// The angles of a scaled rotation and the cube root of its determinant.
ets_FloatVec vde_rigidVec(const ets_Float3DMat& rigidMatA, vde_EulerConvention conventionA);
// The matrix of the same angles with the pan negated.
void vde_mirrorPanAngle(ets_Float3DMat& poseMatA, vde_EulerConvention conventionA);
// Left-right mirroring: a12, a13, a21 and a31 negated.
void vde_mirrorPoseMat(ets_Float3DMat& poseMatA);
// The first three elements (missing ones 0).
ets_Float3DVec vde_float3DVec(const ets_FloatVec& vecA);
ets_FloatVec vde_floatVec(const ets_Float3DVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_VDE_POSE_ANGLES_H_
