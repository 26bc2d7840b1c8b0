/*
 * Fits a 3-D reference face shape to 2-D landmark positions and derives head angles, a projected
 * centre, a scale and a face box from the fit. FitAffine pairs shape points with landmarks by
 * type, centres both sets, builds the shape covariance M and the cross term K, and solves the 2 x
 * 3 projection through M's adjugate. ComputeFaceRotationMatrix makes the two projection rows
 * orthogonal and adds their cross product as a third row; ComputeFacePose turns that matrix into
 * angles with ComputePoseAngles, while ComputeFaceBoundingBox uses the affine fit directly. The
 * overloads without a shape use kRefFaceShape, and those without centroid or affine outputs pass
 * zeroed locals. The only shared state is the constant shape tables.
 */
#include "vision/face/util/landmarks.h"

#include <algorithm>
#include <cmath>

namespace ombrel_vision_face_util {

// Shared by the two human shapes, so they differ only in their centre. The table has 17 entries,
// which must equal the num_points given with it, because every loop reads exactly num_points
// elements; the rest of the 20-element array is zero-initialised.
#define FACE_POINTS                                                     \
  {{0, {-1.0f, -0.9704f, -0.1984f}},                                    \
   {1, {1.0f, -0.9704f, -0.1984f}},                                     \
   {2, {-1.6557f, -1.4325f, -0.0306f}},                                 \
   {3, {-0.5152f, -1.4235f, -0.6225f}},                                 \
   {4, {0.5152f, -1.4235f, -0.6225f}},                                  \
   {5, {1.6557f, -1.4325f, -0.0306f}},                                  \
   {6, {0.0f, -1.0404f, -0.6474f}},                                     \
   {9, {0.0f, 0.1801f, -1.2607f}},                                      \
   {10, {0.0f, 0.9730f, -0.7560f}},                                     \
   {11, {0.0f, 1.5332f, -0.6056f}},                                     \
   {12, {-0.7750f, 1.2143f, -0.2015f}},                                 \
   {13, {0.7750f, 1.2143f, -0.2015f}},                                  \
   {45, {0.0f, 1.2112f, -0.5823f}},                                     \
   {240, {-2.2349f, 0.0892f, 2.2298f}},                                 \
   {241, {2.2336f, 0.0892f, 2.2298f}},                                  \
   {304, {-1.0f, -0.9704f, -0.1984f}},                                  \
   {305, {1.0f, -0.9704f, -0.1984f}}}

// Field order is points, num_points, size, reserved, center. Since only the centre differs between
// the two human shapes, they give the same angles and scale and differ only in box_center and the
// bounding box.
const FaceShape kRefFaceShape = {FACE_POINTS, 17, 2.0f, -1, {0.0f, 0.0f, 1.6f}};
const FaceShape kRefFaceShapeProfileCenter = {FACE_POINTS, 17, 2.0f, -1,
                                              {0.0f, 0.0f, 2.2f}};
#undef FACE_POINTS

// Seven listed points, matching num_points 7, with the centre at the origin; the unlisted array
// elements are zero and never read.
const FaceShape kRefCatFaceShape = {{{0, {-1.0f, -1.0f, -0.2f}},
                                     {1, {1.0f, -1.0f, -0.2f}},
                                     {9, {0.0f, 0.2f, -1.2f}},
                                     {10, {0.0f, 1.1f, -1.0f}},
                                     {11, {0.0f, 1.2f, -0.9f}},
                                     {240, {-1.1f, -2.4f, 1.0f}},
                                     {241, {1.1f, -2.4f, 1.0f}}},
                                    7,
                                    2.0f,
                                    -1,
                                    {0.0f, 0.0f, 0.0f}};

const FaceShape kRefDogFaceShape = {{{0, {-1.0f, -1.0f, -0.2f}},
                                     {1, {1.0f, -1.0f, -0.2f}},
                                     {9, {0.0f, 0.2f, -2.7f}},
                                     {10, {0.0f, 1.1f, -2.3f}},
                                     {11, {0.0f, 2.0f, -1.8f}},
                                     {240, {-1.2f, -2.2f, 2.0f}},
                                     {241, {1.2f, -2.2f, 2.0f}}},
                                    7,
                                    2.0f,
                                    -1,
                                    {0.0f, 0.0f, 0.0f}};

namespace {

using Vec3 = Vector3<float>;

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Index 0 gives x, 1 gives y and any other value z, which lets the covariance loops index vectors
// like arrays.
float Component(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The least-squares affine projection of the matched shape points onto the
// landmarks.
struct AffineFit {
  // Number of shape points whose type has a landmark; zero leaves every other field as it was.
  int pairs = 0;
  Vec3 shape_centroid;     // t
  Vec3 landmark_centroid;  // u (z included)
  float determinant = 0;   // of the shape points' covariance M
  Vec3 rows[2];            // A = K M^-1; valid when the determinant is not 0
};

// Pairs the shape points with their landmarks, then fits; the centroids
// are added to what `fit` holds (zero in every caller) before dividing.
void FitAffine(const FaceShape& shape, const Landmarks& landmarks,
               AffineFit* fit) {
  std::vector<Vec3> p, q;
  for (int i = 0; i < shape.num_points; ++i) {
    const auto it = landmarks.find(shape.points[i].type);
    // Shape points without a landmark are skipped, and landmark types absent from the shape are
    // never looked at.
    if (it == landmarks.end()) continue;
    p.push_back(shape.points[i].position);
    q.push_back(it->second);
  }
  fit->pairs = static_cast<int>(p.size());
  // Returning here avoids dividing by a zero count; the determinant stays 0, so both callers
  // reject the fit.
  if (fit->pairs == 0) return;
  for (size_t i = 0; i < p.size(); ++i) {
    fit->shape_centroid = Add(fit->shape_centroid, p[i]);
    fit->landmark_centroid = Add(fit->landmark_centroid, q[i]);
  }
  const float count = static_cast<float>(fit->pairs);
  fit->shape_centroid = {fit->shape_centroid.x / count,
                         fit->shape_centroid.y / count,
                         fit->shape_centroid.z / count};
  fit->landmark_centroid = {fit->landmark_centroid.x / count,
                            fit->landmark_centroid.y / count,
                            fit->landmark_centroid.z / count};
  // m sums pc pc^T (3 x 3) and k sums qc pc^T (2 x 3). Only the landmarks' x and y enter k, so a
  // landmark's z reaches nothing but landmark_centroid.
  float m[3][3] = {};
  float k[2][3] = {};
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec3 pc = Sub(p[i], fit->shape_centroid);
    const float qc[2] = {q[i].x - fit->landmark_centroid.x,
                         q[i].y - fit->landmark_centroid.y};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += Component(pc, r) * Component(pc, c);
    }
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) k[r][c] += qc[r] * Component(pc, c);
    }
  }
  // M^-1 as the adjugate divided by the determinant.
  const float cof[3][3] = {
      {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
       m[1][0] * m[2][1] - m[1][1] * m[2][0]},
      {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
       m[0][1] * m[2][0] - m[0][0] * m[2][1]},
      {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
       m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
  // Cofactor expansion along the first row. It is zero for a singular covariance, such as matched
  // points that all lie on one line.
  fit->determinant =
      m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
  // The rows stay unset here; ComputeFaceRotationMatrix checks for zero and ComputeFaceBoundingBox
  // rejects any value below 1e-6, so neither reads them.
  if (fit->determinant == 0) return;
  float inverse[3][3];
  for (int r = 0; r < 3; ++r) {
    // The inverse is the transposed cofactor matrix divided by the determinant.
    for (int c = 0; c < 3; ++c) inverse[r][c] = cof[c][r] / fit->determinant;
  }
  for (int r = 0; r < 2; ++r) {
    float a[3];
    for (int c = 0; c < 3; ++c) {
      // A[r][c] = sum over j of K[r][j] * inverse[j][c], the product K M^-1.
      a[c] = k[r][0] * inverse[0][c] + k[r][1] * inverse[1][c] +
             k[r][2] * inverse[2][c];
    }
    fit->rows[r] = {a[0], a[1], a[2]};
  }
}

// Euler angles of a rotation-like matrix (its rows may carry a common
// scale).
void ComputePoseAngles(const Matrix3x3<float>& rotation, double* pan,
                       double* tilt, double* roll) {
  // Only these six entries are read; the first column of the top two rows never affects the
  // angles.
  const double r01 = rotation.m[0][1], r02 = rotation.m[0][2];
  const double r11 = rotation.m[1][1], r12 = rotation.m[1][2];
  const double r20 = rotation.m[2][0], r21 = rotation.m[2][1];
  const double r22 = rotation.m[2][2];
  const double horizontal = r20 * r20 + r22 * r22;
  // Each angle comes from atan2 of entries of the same matrix, so a common row scale cancels. The
  // identity matrix takes the first branch and gives roll = atan2(0, 1) = 0, pan = atan2(0, 1) = 0
  // and tilt = atan2(0, 1) = 0. When r22 is negligible, pan is set to plus or minus pi by the sign
  // of r20. When both r20 and r22 are negligible, pan is fixed at 0, roll comes from r12 and r02,
  // and tilt is set by the sign of r21.
  if (std::fabs(r22) > 1e-10) {
    *roll = std::atan2(-r01, r11);
    *pan = std::atan2(r20, r22);
    *tilt = std::atan2(-r21, std::sqrt(horizontal));
  } else if (horizontal > 1e-10) {
    *roll = std::atan2(-r01, r11);
    *pan = r20 > 0 ? M_PI : -M_PI;
    *tilt = std::atan2(-r21, std::sqrt(horizontal));
  } else {
    *pan = 0;
    *roll = std::atan2(-r12, -r02);
    *tilt = r21 < 0 ? M_PI : -M_PI;
  }
}

}  // namespace

// The fit is seeded with the caller's centroids because FitAffine adds its sums to them; that is
// why they must start at zero.
bool ComputeFaceRotationMatrix(const FaceShape& shape,
                               const Landmarks& landmarks,
                               Vector3<float>* shape_centroid,
                               Vector3<float>* landmark_centroid,
                               Matrix3x3<float>* affine,
                               Matrix3x3<float>* rotation) {
  AffineFit fit;
  fit.shape_centroid = *shape_centroid;
  fit.landmark_centroid = *landmark_centroid;
  FitAffine(shape, landmarks, &fit);
  // With fewer than three pairs, every output is left as it was.
  if (fit.pairs < 3) return false;
  *shape_centroid = fit.shape_centroid;
  *landmark_centroid = fit.landmark_centroid;
  // A singular fit returns false after the centroids have already been overwritten; affine and
  // rotation stay untouched.
  if (fit.determinant == 0) return false;
  for (int r = 0; r < 2; ++r) {
    affine->m[r][0] = fit.rows[r].x;
    affine->m[r][1] = fit.rows[r].y;
    affine->m[r][2] = fit.rows[r].z;
  }
  // The third row is zero, so projecting an offset through `affine` gives z = 0; ComputeFacePose's
  // box_center z then equals the landmark centroid's z.
  affine->m[2][0] = affine->m[2][1] = affine->m[2][2] = 0;

  // Make the rows orthogonal symmetrically: r + k (r1 + r2) with
  // k^2 + k + (r1 . r2) / |r1 + r2|^2 = 0.
  const Vec3 b = Add(fit.rows[0], fit.rows[1]);
  // This is zero only when the two rows are exact opposites. In that case c falls back to 0.25,
  // giving k = 0 and rows left unchanged.
  const float b_squared = Dot(b, b);
  const float c = b_squared > 0 ? 0.25f - Dot(fit.rows[0], fit.rows[1]) / b_squared
                                : 0.25f;
  // The larger root is taken, and a negative discriminant is clamped to give k = -0.5. For
  // example, rows (1,0,0) and (1,1,0) give b = (2,1,0), c = 0.25 - 1/5 = 0.05 and k ≈ -0.276, so
  // r1 ≈ (0.447, -0.276, 0) and r2 ≈ (0.447, 0.724, 0), whose dot product is about 0.
  const float k = std::sqrt(std::max(0.0f, c)) - 0.5f;
  const Vec3 r1 = Add(fit.rows[0], Scale(b, k));
  const Vec3 r2 = Add(fit.rows[1], Scale(b, k));
  // Multiplied, not divided, by the scale: the angles use ratios only.
  const float s = std::sqrt((Dot(r1, r1) + Dot(r2, r2)) / 2);
  // The cross product makes the third row follow the right-hand rule, so identity rows give (0, 0,
  // 1) and r22 > 0 for a frontal fit.
  const Vec3 rows[3] = {Scale(r1, s), Scale(r2, s), Scale(Cross(r1, r2), s)};
  for (int r = 0; r < 3; ++r) {
    rotation->m[r][0] = rows[r].x;
    rotation->m[r][1] = rows[r].y;
    rotation->m[r][2] = rows[r].z;
  }
  return true;
}

bool ComputeFaceRotationMatrix(const Landmarks& landmarks,
                               Vector3<float>* shape_centroid,
                               Vector3<float>* landmark_centroid,
                               Matrix3x3<float>* affine,
                               Matrix3x3<float>* rotation) {
  return ComputeFaceRotationMatrix(kRefFaceShape, landmarks, shape_centroid,
                                   landmark_centroid, affine, rotation);
}

bool ComputeFaceRotationMatrix(const FaceShape& shape,
                               const Landmarks& landmarks,
                               Matrix3x3<float>* rotation) {
  // Vector3's default members make these centroids start at zero, as the fit requires.
  Vector3<float> shape_centroid, landmark_centroid;
  Matrix3x3<float> affine;
  return ComputeFaceRotationMatrix(shape, landmarks, &shape_centroid,
                                   &landmark_centroid, &affine, rotation);
}

bool ComputeFaceRotationMatrix(const Landmarks& landmarks,
                               Matrix3x3<float>* rotation) {
  return ComputeFaceRotationMatrix(kRefFaceShape, landmarks, rotation);
}

bool ComputeFacePose(const FaceShape& shape, const Landmarks& landmarks,
                     double* pan, double* tilt, double* roll,
                     Vector3<float>* box_center, double* scale) {
  Vector3<float> shape_centroid, landmark_centroid;
  Matrix3x3<float> affine, rotation;
  // Every output is written only after this succeeds, so a failed fit leaves the caller's values
  // untouched.
  if (!ComputeFaceRotationMatrix(shape, landmarks, &shape_centroid,
                                 &landmark_centroid, &affine, &rotation)) {
    return false;
  }
  // The centre maps through the affine fit relative to the centroids: box_center = A (center - t)
  // + u.
  const Vec3 offset = Sub(shape.center, shape_centroid);
  const Vec3 rows[3] = {{affine.m[0][0], affine.m[0][1], affine.m[0][2]},
                        {affine.m[1][0], affine.m[1][1], affine.m[1][2]},
                        {affine.m[2][0], affine.m[2][1], affine.m[2][2]}};
  if (box_center != nullptr) {
    *box_center = {Dot(rows[0], offset) + landmark_centroid.x,
                   Dot(rows[1], offset) + landmark_centroid.y,
                   Dot(rows[2], offset) + landmark_centroid.z};
  }
  // The mean length of the two affine rows, not of the rotation rows, which carry the extra factor
  // s.
  if (scale != nullptr) *scale = 0.5 * (Norm(rows[0]) + Norm(rows[1]));
  // pan, tilt and roll must be non-null; only box_center and scale may be null.
  ComputePoseAngles(rotation, pan, tilt, roll);
  return true;
}

bool ComputeFacePose(const Landmarks& landmarks, double* pan, double* tilt,
                     double* roll, Vector3<float>* box_center, double* scale) {
  return ComputeFacePose(kRefFaceShape, landmarks, pan, tilt, roll, box_center,
                         scale);
}

bool ComputeFacePose(const FaceShape& shape, const Landmarks& landmarks,
                     double* pan, double* tilt, double* roll) {
  return ComputeFacePose(shape, landmarks, pan, tilt, roll, nullptr, nullptr);
}

bool ComputeFacePose(const Landmarks& landmarks, double* pan, double* tilt,
                     double* roll) {
  return ComputeFacePose(kRefFaceShape, landmarks, pan, tilt, roll);
}

bool ComputeFaceBoundingBox(const FaceShape& shape, const Landmarks& landmarks,
                            float top_factor, float bottom_factor,
                            float left_factor, float right_factor,
                            R2BoundingBox* box) {
  AffineFit fit;
  // AffineFit's default centroids are zero, so no caller seeding is needed here.
  FitAffine(shape, landmarks, &fit);
  // The box needs one more matched point than the pose.
  if (fit.pairs < 4) return false;
  if (fit.determinant > 1000000.0f ||
      static_cast<double>(fit.determinant) < 0.000001) {
    return false;
  }
  const Vec3 offset = Sub(shape.center, fit.shape_centroid);
  const float cx = fit.landmark_centroid.x + Dot(fit.rows[0], offset);
  const float cy = fit.landmark_centroid.y + Dot(fit.rows[1], offset);
  // Half the face size in image units: shape.size times the mean row length. For kRefFaceShape
  // (size 2) projected at scale 10, this is 2 * 0.5 * (10 + 10) = 20.
  const float half = shape.size * 0.5f * (Norm(fit.rows[0]) + Norm(fit.rows[1]));
  // y grows downwards, so top_factor lowers lo_y and bottom_factor raises hi_y; left and right
  // work the same way along x.
  box->lo_x = cx - left_factor * half;
  box->lo_y = cy - top_factor * half;
  box->hi_x = cx + right_factor * half;
  box->hi_y = cy + bottom_factor * half;
  return true;
}

bool ComputeFaceBoundingBox(const Landmarks& landmarks, float top_factor,
                            float bottom_factor, float left_factor,
                            float right_factor, R2BoundingBox* box) {
  return ComputeFaceBoundingBox(kRefFaceShape, landmarks, top_factor,
                                bottom_factor, left_factor, right_factor, box);
}

bool PyComputeFacePose(const std::map<int, std::vector<float>>& landmarks,
                       double* pan, double* tilt, double* roll) {
  Landmarks points;
  // Entries are read in key order, and the first malformed one returns false before any pose is
  // computed.
  for (const auto& [type, values] : landmarks) {
    // Caller data: a malformed entry is an ordinary failure.
    if (values.size() != 3) return false;
    points[type] = {values[0], values[1], values[2]};
  }
  return ComputeFacePose(kRefFaceShape, points, pan, tilt, roll);
}

}  // namespace ombrel_vision_face_util
