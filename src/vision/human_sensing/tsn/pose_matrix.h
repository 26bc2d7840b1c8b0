// PoseMatrix: a 3 x 3 head-rotation matrix built from tilt, pan and roll
// angles in degrees, and the conversion back to angles.
//
// The matrix is stored row by row and applied to column vectors. Two Euler
// conventions exist; the detectors and the tracker use kRollTiltPan. Angles
// whose cosine is (nearly) zero are nudged before the matrix is formed, so
// that a matrix built from angles always converts back: a tilt of 90 degrees
// is built as 89.991 degrees.
#ifndef VISION_HUMAN_SENSING_TSN_POSE_MATRIX_H_
#define VISION_HUMAN_SENSING_TSN_POSE_MATRIX_H_

#include "vision/human_sensing/tsn/vector.h"

namespace human_sensing {
namespace tsn {

enum EulerConvention {
  // Rz(roll) Ry(pan) Rx(tilt): the tilt is applied first.
  kRollPanTilt = 0,
  // Rz(roll) Rx(tilt) Ry(pan): the pan is applied first.
  kRollTiltPan = 1,
};

class PoseMatrix {
 public:
  // The identity.
  PoseMatrix();
  // The rotation of the angles (degrees) under `convention`; any other
  // convention gives the identity.
  PoseMatrix(float tilt, float pan, float roll, EulerConvention convention);

  // (tilt, pan, roll) in degrees under `convention`; (0, 0, 0) for any other
  // convention.
  Vector3D<float> ToPoseVector(EulerConvention convention) const;

  // this = m x this.
  void LeftMultiply(const PoseMatrix& m);
  // Multiplies every element by `f`.
  void Scale(float f);

  // The product with the column vector p.
  Vector3D<float> Apply(const Vector3D<float>& p) const;

  // Element i (row-major: 0 to 2 is the first row); i must be 0 to 8.
  float operator[](int i) const { return m_[i]; }
  float& operator[](int i) { return m_[i]; }

 private:
  float m_[9];
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_POSE_MATRIX_H_
