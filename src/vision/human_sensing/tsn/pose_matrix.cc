/*
 * Builds head-rotation matrices from tilt, pan and roll under two Euler orders and recovers the
 * angles from a matrix. Angles whose cosine nearly vanishes are nudged before the matrix is
 * formed, so that ToPoseVector's general branch applies to it. ToPoseVector keeps fallback
 * branches for matrices where that branch cannot be used. LeftMultiply, Scale and Apply are
 * ordinary matrix operations on the same row-major storage.
 */
#include "vision/human_sensing/tsn/pose_matrix.h"

#include <cmath>

#include "util/math/mathutil.h"

namespace human_sensing {
namespace tsn {
namespace {

constexpr double kPi = MathUtil::kPi;

float ToRadians(float degrees) {
  // The arithmetic runs in double and is rounded to float once at the end.
  return static_cast<float>(degrees * kPi / 180.0);
}

float ToDegrees(float radians) {
  return static_cast<float>(radians * 180.0 / kPi);
}

}  // namespace

PoseMatrix::PoseMatrix() : m_{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

PoseMatrix::PoseMatrix(float tilt, float pan, float roll,
                       EulerConvention convention)
    : PoseMatrix() {
  // A tilt of +-90 degrees (or a pan of 90) would make the angles
  // unrecoverable; such angles are moved slightly towards zero.
  float a = ToRadians(tilt);
  float ca = std::cos(a);
  // Every tilt whose cosine is below 1e-4, including a negative one, is scaled once toward zero.
  // 90 degrees becomes 89.991, whose cosine is about 1.57e-4.
  if (ca < 1e-4f) {
    a *= 0.9999f;
    ca = std::cos(a);
  }
  const float sa = std::sin(a);

  float b = ToRadians(pan);
  float cb = std::cos(b);
  if (std::fabs(cb) < 1e-4f) {
    // The pan scales by 1.0001 when its cosine is negative, which moves an angle just past a right
    // angle further out. Either way the cosine grows in magnitude and keeps its sign.
    b *= cb < 0.0f ? 1.0001f : 0.9999f;
    cb = std::cos(b);
  }
  const float sb = std::sin(b);

  const float c = ToRadians(roll);
  const float sc = std::sin(c);
  const float cc = std::cos(c);

  // Rz(roll) Rx(tilt) Ry(pan) multiplied out row by row. m_[7] = -sin(tilt) is the entry
  // ToPoseVector reads the tilt from.
  if (convention == kRollTiltPan) {
    m_[0] = cb * cc - sa * sb * sc;
    m_[1] = -ca * sc;
    m_[2] = -sb * cc - sa * cb * sc;
    m_[3] = cb * sc + sa * sb * cc;
    m_[4] = ca * cc;
    m_[5] = sa * cb * cc - sb * sc;
    m_[6] = ca * sb;
    m_[7] = -sa;
    m_[8] = ca * cb;
  } else if (convention == kRollPanTilt) {
    m_[0] = cb * cc;
    m_[1] = sa * sb * cc - ca * sc;
    m_[2] = -ca * sb * cc - sa * sc;
    m_[3] = cb * sc;
    m_[4] = ca * cc + sa * sb * sc;
    m_[5] = sa * cc - ca * sb * sc;
    m_[6] = sb;
    m_[7] = -sa * cb;
    m_[8] = ca * cb;
  }
}

Vector3D<float> PoseMatrix::ToPoseVector(EulerConvention convention) const {
  const float pi = static_cast<float>(kPi);
  float tilt = 0.0f;
  float pan = 0.0f;
  float roll = 0.0f;
  if (convention == kRollTiltPan) {
    // Here m_[6] = cos(tilt)sin(pan) and m_[8] = cos(tilt)cos(pan), so pan_norm2 = cos^2(tilt).
    // The tilt therefore comes back within +-90 degrees, while the pan and roll keep their full
    // range when cos(tilt) > 0.
    const float pan_norm2 = m_[6] * m_[6] + m_[8] * m_[8];
    if (std::fabs(m_[8]) > 1e-10f) {
      roll = std::atan2(-m_[1], m_[4]);
      pan = std::atan2(m_[6], m_[8]);
      tilt = std::atan2(-m_[7], std::sqrt(pan_norm2));
    } else if (pan_norm2 > 1e-10f) {
      roll = std::atan2(-m_[1], m_[4]);
      pan = m_[6] > 0.0f ? pi : -pi;
      tilt = std::atan2(-m_[7], std::sqrt(pan_norm2));
    } else {
      roll = std::atan2(-m_[5], -m_[2]);
      pan = 0.0f;
      tilt = m_[7] < 0.0f ? pi : -pi;
    }
  } else if (convention == kRollPanTilt) {
    // s is the sign of cos(tilt)cos(pan). For a tilt within +-90 degrees, it removes the sign of
    // cos(pan) from the roll and tilt arguments and restores it in the pan's, so the pan may
    // exceed 90 degrees in magnitude.
    const float s = m_[8] > 0.0f ? 1.0f : (m_[8] < 0.0f ? -1.0f : 0.0f);
    const float tilt_norm2 = m_[7] * m_[7] + m_[8] * m_[8];
    if (std::fabs(m_[8]) > 1e-10f) {
      roll = std::atan2(m_[3] * s, m_[0] * s);
      tilt = std::atan2(-m_[7] * s, m_[8] * s);
      pan = std::atan2(m_[6], std::sqrt(tilt_norm2) * s);
    } else if (tilt_norm2 > 1e-10f) {
      roll = std::atan2(m_[3], m_[0]);
      pan = std::atan2(m_[6], std::sqrt(tilt_norm2));
      tilt = m_[7] < 0.0f ? pi : -pi;
    } else {
      roll = std::atan2(-m_[1], m_[4]);
      tilt = 0.0f;
      pan = m_[6] > 0.0f ? pi : -pi;
    }
  } else {
    // Any other convention has no decomposition.
    return Vector3D<float>{0.0f, 0.0f, 0.0f};
  }
  return Vector3D<float>{ToDegrees(tilt), ToDegrees(pan), ToDegrees(roll)};
}

void PoseMatrix::LeftMultiply(const PoseMatrix& m) {
  float product[9];
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Each element is row `row` of m times column `col` of this. The product is formed in a
      // temporary because the old elements are still read while it is built, and m may be this
      // object itself.
      product[3 * row + col] = m.m_[3 * row] * m_[col] +
                               m.m_[3 * row + 1] * m_[3 + col] +
                               m.m_[3 * row + 2] * m_[6 + col];
    }
  }
  for (int i = 0; i < 9; ++i) m_[i] = product[i];
}

void PoseMatrix::Scale(float f) {
  for (float& v : m_) v *= f;
}

Vector3D<float> PoseMatrix::Apply(const Vector3D<float>& p) const {
  return Vector3D<float>{m_[0] * p.x + m_[1] * p.y + m_[2] * p.z,
                         m_[3] * p.x + m_[4] * p.y + m_[5] * p.z,
                         m_[6] * p.x + m_[7] * p.y + m_[8] * p.z};
}

}  // namespace tsn
}  // namespace human_sensing
