/*
 * Tests the pose, rotation and box functions on landmarks built by Project from the reference
 * shapes. Project applies a known scale, rotation and shift and drops z, so the angles, scale and
 * centre that should come back are known in advance. Further cases cover too few matched points, a
 * singular covariance, an animal shape and the list-based entry point.
 */
#include "vision/face/util/landmarks.h"

#include <cmath>
#include <map>
#include <vector>

#include "gtest/gtest.h"

namespace ombrel_vision_face_util {
namespace {

// The shape's points projected by x' = s (x cos t - y sin t) + dx,
// y' = s (x sin t + y cos t) + dy.
Landmarks Project(const FaceShape& shape, float s, double theta, float dx,
                  float dy) {
  Landmarks landmarks;
  for (int i = 0; i < shape.num_points; ++i) {
    const Vector3<float>& p = shape.points[i].position;
    const double x = p.x * std::cos(theta) - p.y * std::sin(theta);
    const double y = p.x * std::sin(theta) + p.y * std::cos(theta);
    // Each landmark keeps its shape point's type, so every shape point finds a match, and z is
    // always 0.
    landmarks[shape.points[i].type] = {static_cast<float>(s * x + dx),
                                       static_cast<float>(s * y + dy), 0.0f};
  }
  return landmarks;
}

TEST(LandmarksTest, ReferenceShapeGivesZeroAnglesAndUnitScale) {
  double pan = 9, tilt = 9, roll = 9, scale = 0;
  Vector3<float> center;
  // At scale 1 with no turn or shift, the landmarks equal the shape's x and y, so the affine rows
  // are (1,0,0) and (0,1,0) and the centre (0, 0, 1.6) projects to (0, 0).
  ASSERT_TRUE(ComputeFacePose(Project(kRefFaceShape, 1, 0, 0, 0), &pan, &tilt,
                              &roll, &center, &scale));
  EXPECT_NEAR(pan, 0, 1e-6);
  EXPECT_NEAR(tilt, 0, 1e-6);
  EXPECT_NEAR(roll, 0, 1e-6);
  EXPECT_NEAR(scale, 1, 1e-6);
  EXPECT_NEAR(center.x, 0, 1e-5);
  EXPECT_NEAR(center.y, 0, 1e-5);

  // These centroids start at zero, as ComputeFaceRotationMatrix requires.
  Vector3<float> shape_centroid, landmark_centroid;
  Matrix3x3<float> affine, rotation;
  ASSERT_TRUE(ComputeFaceRotationMatrix(Project(kRefFaceShape, 1, 0, 0, 0),
                                        &shape_centroid, &landmark_centroid,
                                        &affine, &rotation));
  // The z column is zero because the landmarks carry no z, and the third row is always zero.
  const float expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(affine.m[r][c], expected[r][c], 1e-5);
  }
}

TEST(LandmarksTest, TurnedLandmarksGiveTheirRoll) {
  for (const double theta : {0.3, -1.0, 2.5}) {
    double pan, tilt, roll, scale;
    Vector3<float> center;
    ASSERT_TRUE(ComputeFacePose(Project(kRefFaceShape, 7, theta, 50, 40), &pan,
                                &tilt, &roll, &center, &scale));
    // 2.5 lies past pi/2 but still comes back, because roll uses atan2 over the full circle.
    EXPECT_NEAR(roll, theta, 1e-5);
    EXPECT_NEAR(pan, 0, 1e-5);
    EXPECT_NEAR(tilt, 0, 1e-5);
    // Each affine row has length 7, so their mean is 7.
    EXPECT_NEAR(scale, 7, 1e-4);
  }
}

TEST(LandmarksTest, PanFromAProjectionTurnedAboutTheVerticalAxis) {
  // x' = x cos a + z sin a: the head turned by a about y.
  const double a = 45 * M_PI / 180;
  Landmarks landmarks;
  for (int i = 0; i < kRefFaceShape.num_points; ++i) {
    const Vector3<float>& p = kRefFaceShape.points[i].position;
    landmarks[kRefFaceShape.points[i].type] = {
        static_cast<float>(10 * (p.x * std::cos(a) + p.z * std::sin(a))),
        10 * p.y, 0};
  }
  double pan, tilt, roll;
  ASSERT_TRUE(ComputeFacePose(landmarks, &pan, &tilt, &roll));
  // The fit rows become 10 (cos a, 0, sin a) and 10 (0, 1, 0), and their cross product gives r20
  // proportional to -sin a and r22 proportional to cos a, so pan comes out as -a, hence the fabs.
  EXPECT_NEAR(std::fabs(pan), a, 1e-4);
  EXPECT_NEAR(tilt, 0, 1e-4);
  EXPECT_NEAR(roll, 0, 1e-4);
}

TEST(LandmarksTest, TooFewOrDegeneratePointsFail) {
  const Landmarks all = Project(kRefFaceShape, 1, 0, 0, 0);
  // Type 777 is not in the shape, so only two pairs are matched.
  Landmarks two = {{0, all.at(0)}, {1, all.at(1)}, {777, {5, 5, 0}}};
  double pan = 42, tilt = 42, roll = 42;
  EXPECT_FALSE(ComputeFacePose(two, &pan, &tilt, &roll));
  // Still 42, because the failed fit returns before any angle is written.
  EXPECT_EQ(pan, 42);  // untouched
  Matrix3x3<float> rotation;
  EXPECT_FALSE(ComputeFaceRotationMatrix(two, &rotation));
  R2BoundingBox box;
  EXPECT_FALSE(ComputeFaceBoundingBox(two, 1, 1, 1, 1, &box));
  // Three points are enough for the pose, not for the box.
  Landmarks three = two;
  // Adding a third matched point brings the pair count to 3.
  three[9] = all.at(9);
  EXPECT_TRUE(ComputeFacePose(three, &pan, &tilt, &roll));
  EXPECT_FALSE(ComputeFaceBoundingBox(three, 1, 1, 1, 1, &box));
  // Both eyes and both pupils: four points on one line in 3-D, a singular
  // covariance.
  Landmarks collinear = {{0, all.at(0)}, {1, all.at(1)}, {304, all.at(304)},
                         {305, all.at(305)}};
  // Points 304 and 305 repeat the table positions of 0 and 1, so all four share one y and z.
  EXPECT_FALSE(ComputeFacePose(collinear, &pan, &tilt, &roll));
  EXPECT_FALSE(ComputeFaceBoundingBox(collinear, 1, 1, 1, 1, &box));
}

TEST(LandmarksTest, BoundingBoxAroundTheProjectedCentre) {
  // Scale 10 about (100, 100): centre (100, 100), half size 2 * 0.5 * 20 = 20.
  R2BoundingBox box;
  // The factors are passed top, bottom, left, right, so lo_x uses 1.5 and hi_y uses 2.0.
  ASSERT_TRUE(ComputeFaceBoundingBox(Project(kRefFaceShape, 10, 0, 100, 100),
                                     1.0f, 2.0f, 1.5f, 0.5f, &box));
  EXPECT_NEAR(box.lo_x, 100 - 1.5 * 20, 1e-3);
  EXPECT_NEAR(box.lo_y, 100 - 1.0 * 20, 1e-3);
  EXPECT_NEAR(box.hi_x, 100 + 0.5 * 20, 1e-3);
  EXPECT_NEAR(box.hi_y, 100 + 2.0 * 20, 1e-3);
}

TEST(LandmarksTest, AnimalShapesAndScriptingEntry) {
  double pan, tilt, roll, scale;
  Vector3<float> center;
  ASSERT_TRUE(ComputeFacePose(kRefDogFaceShape,
                              Project(kRefDogFaceShape, 4, 0, 10, 10), &pan,
                              &tilt, &roll, &center, &scale));
  EXPECT_NEAR(scale, 4, 1e-4);
  EXPECT_NEAR(pan, 0, 1e-5);
  EXPECT_NEAR(center.x, 10, 1e-4);  // the centre (0, 0, 0) of the shape

  std::map<int, std::vector<float>> entries;
  for (const auto& [type, point] : Project(kRefFaceShape, 1, 0.2, 0, 0)) {
    entries[type] = {point.x, point.y, point.z};
  }
  ASSERT_TRUE(PyComputeFacePose(entries, &pan, &tilt, &roll));
  EXPECT_NEAR(roll, 0.2, 1e-5);
  // An entry of two values makes PyComputeFacePose return false before any fit.
  entries[0] = {1.0f, 2.0f};
  EXPECT_FALSE(PyComputeFacePose(entries, &pan, &tilt, &roll));
}

}  // namespace
}  // namespace ombrel_vision_face_util
