/*
 * Fits transforms between paired point lists in 2-D and 3-D, and applies, composes, inverts and
 * lifts 2-D affine transforms. Each fit centres both lists on their means and sums squared spreads
 * and cross products in double. It takes the scale as the square root of the spread ratio, then
 * finds the rotation: in closed form in 2-D, by singular value decomposition in 3-D. Last, it sets
 * the translation so the `from` centroid lands on the `to` centroid. No state is shared between
 * calls.
 */
#include "vision/human_sensing/tsn/transformation_util.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Eigen/Core"
#include "Eigen/SVD"
#include "base/logging.h"

namespace human_sensing {
namespace tsn {
namespace {

// 2^-23: spreads below it count as no spread.
constexpr float kEpsilon = 1.1920929e-07f;

// Averages only the first n points; n of zero returns the default-constructed vector untouched
// rather than dividing by zero.
template <typename Point>
Vector2D<float> Mean2D(absl::Span<const Point> points, size_t n) {
  Vector2D<float> mean;
  if (n == 0) return mean;
  for (size_t i = 0; i < n; ++i) {
    mean.x += points[i].x;
    mean.y += points[i].y;
  }
  mean.x /= static_cast<float>(n);
  mean.y /= static_cast<float>(n);
  return mean;
}

Vector3D<float> Mean3D(absl::Span<const Vector3D<float>> points, size_t n) {
  Vector3D<float> mean;
  if (n == 0) return mean;
  for (size_t i = 0; i < n; ++i) {
    mean.x += points[i].x;
    mean.y += points[i].y;
    mean.z += points[i].z;
  }
  mean.x /= static_cast<float>(n);
  mean.y /= static_cast<float>(n);
  mean.z /= static_cast<float>(n);
  return mean;
}

// sqrt(Q2 / P2), with a tiny P2 replaced by 2^-23.
float SpreadRatio(double p2, double q2) {
  // Multiplying by 8388608 divides by 2^-23, so coincident `from` points still yield a finite
  // scale: p2 = 0, q2 = 2 gives sqrt(16777216) = 4096.
  if (std::fabs(p2) < kEpsilon) return static_cast<float>(std::sqrt(q2 * 8388608.0));
  return static_cast<float>(std::sqrt(q2 / p2));
}

template <typename Point>
AffineTransform2D Fit2D(absl::Span<const Point> from, absl::Span<const Point> to,
                        TransformType type) {
  AffineTransform2D result;
  const size_t n = std::min(from.size(), to.size());
  const Vector2D<float> cp = Mean2D(from, n);
  const Vector2D<float> cq = Mean2D(to, to.size());
  if (n == 0) return result;
  if (n == 1) {
    result.tx = cq.x - cp.x;
    result.ty = cq.y - cp.y;
    return result;
  }

  // s0..s3 are the entries of the cross-covariance of `to` against `from`; a = s0 + s3 and b = s2
  // - s1 then point along the best rotation's cosine and sine.
  double p2 = 0, q2 = 0, s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double px = from[i].x - cp.x, py = from[i].y - cp.y;
    const double qx = to[i].x - cq.x, qy = to[i].y - cq.y;
    p2 += px * px + py * py;
    q2 += qx * qx + qy * qy;
    s0 += qx * px;
    s1 += qx * py;
    s2 += qy * px;
    s3 += qy * py;
  }
  const float s = SpreadRatio(p2, q2);

  float cos_t = 1, sin_t = 0;
  // Two points take this path whatever the type, so kScaleTranslation with two points still
  // rotates.
  if (type == kSimilarity || n == 2) {
    const double a = s0 + s3;
    const double b = s2 - s1;
    double c = 0, d = 1;
    // With a near zero the angle is taken as 90 degrees (c = 0, d = 1), and the sign loop below
    // picks +90 or -90 from the sign of b.
    if (std::fabs(a) >= kEpsilon) {
      const double t = b / a;
      c = std::sqrt(1.0 / (1.0 + t * t));
      // c and d are only magnitudes of cos and sin; the loop below picks their signs by maximising
      // c a + d b. Example: from (0,0),(1,0) to (0,0),(0,1) gives a = 0, b = 0.5. The pairs {c, d}
      // and {-c, d} tie at 0.5, so the first wins: cos 0, sin 1, s = 1, mapping (1,0) to (0,1).
      d = std::sqrt(std::max(0.0, 1.0 - c * c));
    }
    // The sign pair that best aligns; the first wins a tie.
    const double choices[4][2] = {{c, d}, {c, -d}, {-c, -d}, {-c, d}};
    int best = 0;
    for (int k = 1; k < 4; ++k) {
      if (choices[k][0] * a + choices[k][1] * b >
          choices[best][0] * a + choices[best][1] * b) {
        best = k;
      }
    }
    cos_t = static_cast<float>(choices[best][0]);
    sin_t = static_cast<float>(choices[best][1]);
  }
  result.a = s * cos_t;
  result.b = -s * sin_t;
  result.c = s * sin_t;
  result.d = s * cos_t;
  // Chosen so that the linear part applied to cp, plus the translation, equals cq.
  result.tx = cq.x - (result.a * cp.x + result.b * cp.y);
  result.ty = cq.y - (result.c * cp.x + result.d * cp.y);
  return result;
}

}  // namespace

AffineTransform2D ComputePointTransform2D(absl::Span<const Vector2D<float>> from,
                                          absl::Span<const Vector2D<float>> to,
                                          TransformType type) {
  return Fit2D(from, to, type);
}

AffineTransform2D ComputePointTransform2D(absl::Span<const Vector3D<float>> from,
                                          absl::Span<const Vector3D<float>> to,
                                          TransformType type) {
  return Fit2D(from, to, type);
}

AffineTransform3D ComputePointTransform3D(absl::Span<const Vector3D<float>> from,
                                          absl::Span<const Vector3D<float>> to,
                                          TransformType type) {
  if (type != kScaleTranslation && type != kSimilarity) {
    // LOG(FATAL) ends the process, so no result is returned for other types.
    LOG(FATAL) << "Unknown transform type.";
  }
  AffineTransform3D result;
  const size_t n = std::min(from.size(), to.size());
  const Vector3D<float> cp = Mean3D(from, n);
  const Vector3D<float> cq = Mean3D(to, to.size());
  if (n == 0) return result;
  if (n == 1) {
    result.t = {cq.x - cp.x, cq.y - cp.y, cq.z - cp.z};
    return result;
  }

  double p2 = 0, q2 = 0;
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (size_t i = 0; i < n; ++i) {
    const Eigen::Vector3d p(from[i].x - cp.x, from[i].y - cp.y, from[i].z - cp.z);
    const Eigen::Vector3d q(to[i].x - cq.x, to[i].y - cq.y, to[i].z - cq.z);
    p2 += p.squaredNorm();
    q2 += q.squaredNorm();
    h += q * p.transpose();
  }
  const float s = SpreadRatio(p2, q2);

  if (type == kSimilarity && n > 2) {
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3f r = (svd.matrixU() * svd.matrixV().transpose()).cast<float>();
    for (int i = 0; i < 3; ++i) {
      // Row i, column j goes to index 3*i+j, the layout LiftToSpace also relies on for a, b, c, d.
      for (int j = 0; j < 3; ++j) result.m[3 * i + j] = s * r(i, j);
    }
  } else {
    result.m = PoseMatrix();
    result.m.Scale(s);
  }
  const Vector3D<float> mp = result.m.Apply(cp);
  // As in 2-D, the translation sends the scaled or rotated `from` centroid onto cq.
  result.t = {cq.x - mp.x, cq.y - mp.y, cq.z - mp.z};
  return result;
}

Vector2D<float> Apply(const AffineTransform2D& t, const Vector2D<float>& p) {
  return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
}

AffineTransform2D Compose(const AffineTransform2D& second, const AffineTransform2D& first) {
  // The matrix product second * first of the two 2x3 maps; the order matters once either transform
  // rotates.
  AffineTransform2D r;
  r.a = second.a * first.a + second.b * first.c;
  r.b = second.a * first.b + second.b * first.d;
  r.c = second.c * first.a + second.d * first.c;
  r.d = second.c * first.b + second.d * first.d;
  r.tx = second.a * first.tx + second.b * first.ty + second.tx;
  r.ty = second.c * first.tx + second.d * first.ty + second.ty;
  return r;
}

bool Invert(const AffineTransform2D& t, AffineTransform2D* inverse) {
  const float det = t.a * t.d - t.b * t.c;
  if (det == 0.0f || !std::isfinite(det)) return false;
  AffineTransform2D r;
  r.a = t.d / det;
  r.b = -t.b / det;
  r.c = -t.c / det;
  r.d = t.a / det;
  // The inverse translation is minus the inverted linear part applied to t's translation.
  r.tx = -(r.a * t.tx + r.b * t.ty);
  r.ty = -(r.c * t.tx + r.d * t.ty);
  // A tiny but nonzero det can still make the quotients overflow to infinity; that case is
  // rejected here.
  for (const float v : {r.a, r.b, r.c, r.d, r.tx, r.ty}) {
    if (!std::isfinite(v)) return false;
  }
  *inverse = r;
  return true;
}

AffineTransform3D LiftToSpace(const AffineTransform2D& t) {
  AffineTransform3D r;
  r.m[0] = t.a;
  r.m[1] = t.b;
  r.m[3] = t.c;
  r.m[4] = t.d;
  // For a similarity of scale s, det is s squared, so depth scales by s like x and y; a mirroring
  // map (negative det) flattens depth to 0.
  r.m[8] = std::sqrt(std::max(t.a * t.d - t.b * t.c, 0.0f));
  r.t = {t.tx, t.ty, 0.0f};
  return r;
}

}  // namespace tsn
}  // namespace human_sensing
