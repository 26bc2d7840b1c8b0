/*
 * Holds a pinhole projection for eim_Camera. The matrix has the focal length on its diagonal, with
 * the y row negated, the negated image half-size in its third column, and w = -z. Every
 * constructor starts from the default, or copies all three fields through operator=. write() and
 * read() use the same order: base object, version 100, matrix, base width, vergence angle, with
 * text labels only in ASCII streams. The accessors read the width, height, centre and visual angle
 * back from the third column and the focal entry. eim_camera() builds presets from that default.
 */
#include "vision/zendrik_legacy/eim/Camera.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// Row 0x06 of the module's class table is the eim_Camera entry, id 0x4006.
const ebs_ClassId& cameraRow() { return eim_classIdArrG[0x06]; }

constexpr int32 kCameraVersion = 100;

// The projection of a 320 x 240 image with focal length focalA.
ets_Double3DMat projection320(double focalA) {
  // It projects (x, y, z) to (160 - f x / z, 120 + f y / z). For example, (0, 0, -1) lands on the
  // centre (160, 120).
  return ets_Double3DMat(focalA, 0, -160, 0, -focalA, -120, 0, 0, -1);
}

}  // namespace

// The base part is copied first, then the three fields through operator=.
eim_Camera::eim_Camera(const eim_Camera& cameraA) : ert_RefCounter(), ebs_Object(cameraA) {
  *this = cameraA;
}

eim_Camera::eim_Camera(const ebs_Object& objectA) {
  // The fields get their defaults before the assignment, which raises for objects that are not
  // cameras.
  rawInit();
  *this = objectA;
}

void eim_Camera::rawInit() {
  // Focal length = width / (2 tan(half angle)), the same formula as computeProjectionMatrix, with
  // the constant as the half angle.
  projectionMatrixE = projection320(320.0 / (2.0 * std::tan(0.25132741228718347)));
  baseWidthE = 0.08;
  vergenceAngleE = 0.0;
}

eim_Camera& eim_Camera::operator=(const eim_Camera& cameraA) {
  projectionMatrixE = cameraA.projectionMatrixE;
  baseWidthE = cameraA.baseWidthE;
  vergenceAngleE = cameraA.vergenceAngleE;
  return *this;
}

ebs_Object& eim_Camera::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cameraRow(),
                      "ebs_Object& eim_Camera::operator=( const ebs_Object& objectA ) ");
}

bool eim_Camera::operator==(const eim_Camera& cameraA) const {
  return projectionMatrixE == cameraA.projectionMatrixE &&
         ebs_nearlyEqual(baseWidthE, cameraA.baseWidthE) &&
         ebs_nearlyEqual(vergenceAngleE, cameraA.vergenceAngleE);
}

const ebs_ClassId& eim_Camera::pid() const { return cameraRow(); }

esm_OutStream& eim_Camera::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_Version(kCameraVersion).write(outA);
  // The labels appear only in text streams; binary holds just the values. read() checks the same
  // labels in the same order.
  if (outA.ascii()) outA.write("projection matrix:\n");
  projectionMatrixE.write(outA);
  if (outA.ascii()) outA.write("\nbase width = ");
  outA.write(baseWidthE);
  if (outA.ascii()) outA.write("\nvergence angle = ");
  outA.write(vergenceAngleE);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& eim_Camera::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version read must match 100 for the camera's class row.
  ebs_Version(inA, ebs_Version(kCameraVersion), cameraRow());
  if (inA.ascii()) inA.check("projection matrix:");
  projectionMatrixE.read(inA);
  if (inA.ascii()) inA.check("base width =");
  inA.read(baseWidthE);
  if (inA.ascii()) inA.check("vergence angle =");
  inA.read(vergenceAngleE);
  return inA;
}

void eim_Camera::computeProjectionMatrix(double widthA, double heightA, double angleA) {
  if (angleA == 0.0) {
    throw ert_RangeError(
        "void eim_Camera::computeProjectionMatrix( double, double, double ): horizontal visual "
        "angle is zero");
  }
  // For example, width 320 and angle pi / 2 give 320 / (2 tan(pi / 4)) = 160.
  double focal = widthA / (2.0 * std::tan(angleA * 0.5));
  projectionMatrixE = ets_Double3DMat(focal, 0, -0.5 * widthA, 0, -focal, -0.5 * heightA, 0, 0, -1);
}

// a13 holds -width / 2, so this returns the width: -2 * (-160) = 320. yResolution does the same
// with the height in a23.
double eim_Camera::xResolution() const { return -2.0 * projectionMatrixE.a13E; }

double eim_Camera::yResolution() const { return -2.0 * projectionMatrixE.a23E; }

ets_Double2DVec eim_Camera::imageCenter() const {
  return ets_Double2DVec(-projectionMatrixE.a13E, -projectionMatrixE.a23E);
}

double eim_Camera::xVisualAngle() const {
  // atan(width / (2 f)) recovers the half angle: 320 / (2 * 160) = 1 gives pi / 4, and doubling
  // gives pi / 2.
  return 2.0 * std::atan((-2.0 * projectionMatrixE.a13E) / (2.0 * projectionMatrixE.a11E));
}

ets_Double2DVec eim_Camera::imageCoord(const ets_Double3DVec& camCoordVecA) const {
  ets_Double3DVec q = projectionMatrixE * camCoordVecA;
  // With the matrices built here w = -z, so a point with z = 0 raises the error.
  if (q.zE == 0.0) {
    throw ert_Error(
        "ets_Double2DVec eim_Camera::imageCoord( const ets_Double3DVec& camCoordVecA ) const: W is "
        "0 after matrix multiplication; cannot scale to image coordinates");
  }
  return ets_Double2DVec(q.xE / q.zE, q.yE / q.zE);
}

// Always raises, whatever the arguments.
ets_Double3DVec eim_Camera::cameraCoord(const ets_Double2DVec&, double) const {
  throw ert_NotImplementedError(
      "ets_Double3DVec eim_Camera::cameraCoord( const ets_Double2DVec& , double ) const: not "
      "implemented yet");
}

eim_Camera eim_camera(eim_CameraType cameraTypeA) {
  // The name is looked up before the switch so that the error below can quote it.
  ebs_String name = eim_string(cameraTypeA);
  eim_Camera camera;
  switch (cameraTypeA) {
    case eim_SingleRobotics:
      // Same focal formula with a different half-angle constant. Both Sony presets keep the
      // default projection and differ only in base width.
      camera.projectionMatrixE = projection320(320.0 / (2.0 * std::tan(0.39269908169872414)));
      camera.baseWidthE = 0;
      return camera;
    case eim_SingleSonySetup1:
      camera.baseWidthE = 0;
      return camera;
    case eim_StereoSonySetup1:
      camera.baseWidthE = 0.08;
      return camera;
    default:
      break;
  }
  // Any camera type not handled above ends here.
  throw ert_Error("eim_Camera eim_camera( eim_CameraType cameraTypeA ): unhandeled camera type '%s'",
                  name.cStr());
}
