// eim_Camera (class id 0x4006): how 3D camera coordinates project onto the
// pixels of an image: a 3x3 projection matrix, and the base width and
// vergence angle of a stereo pair; eim_camera() gives the fixed presets.
//
// The default camera projects onto a 320 x 240 image with a horizontal
// visual angle of 0.16 pi. Record after the class header: the version
// "1.00 ", then text "projection matrix:", the matrix, "base width = ",
// "vergence angle = " (one per line); binary the nine matrix entries and the
// two values as doubles.
#ifndef VISION_ZENDRIK_LEGACY_EIM_CAMERA_H_
#define VISION_ZENDRIK_LEGACY_EIM_CAMERA_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/Enums.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"

class eim_Camera : public ebs_Object {
 public:
  eim_Camera() { rawInit(); }
  eim_Camera(const eim_Camera& cameraA);
  explicit eim_Camera(const ebs_Object& objectA);
  ~eim_Camera() override {}
  // The default camera.
  void rawInit();

  eim_Camera& operator=(const eim_Camera& cameraA);
  // Accepts eim_Camera.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  // Matrices, base widths and vergence angles equal within 1e-4 relative.
  bool operator==(const eim_Camera& cameraA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The projection for a widthA x heightA image with the horizontal visual
  // angle angleA (radians; 0 raises ert_RangeError).
  void computeProjectionMatrix(double widthA, double heightA, double angleA);
  double xResolution() const;
  double yResolution() const;
  ets_Double2DVec imageCenter() const;
  double xVisualAngle() const;
  // The pixel a camera point projects onto; a point in the camera's plane
  // (W = 0 after the projection) raises ert_Error.
  ets_Double2DVec imageCoord(const ets_Double3DVec& camCoordVecA) const;
  // Not available (raises ert_NotImplementedError).
  ets_Double3DVec cameraCoord(const ets_Double2DVec& imageCoordA, double depthA) const;

  ets_Double3DMat projectionMatrixE;
  double baseWidthE;
  double vergenceAngleE;
};

// The preset of SingleRobotics, SingleSonySetup1 or StereoSonySetup1.
eim_Camera eim_camera(eim_CameraType cameraTypeA);

#endif  // VISION_ZENDRIK_LEGACY_EIM_CAMERA_H_
