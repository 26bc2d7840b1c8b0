/*
 * Checks the landmark geometry helpers against hand-computed numbers: box area, overlap and IoU,
 * the padded bounding box of a landmark set, rotated regions of interest from contours and face
 * boxes, the tilt angle between two keypoints and the 4 x 4 landmark transform. Each expectation
 * is traced from its inputs, so a changed formula shows which number it moves.
 */
#include "research/stelbrin/api/landmarks_utils.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::FloatEq;
using ::testing::FloatNear;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979f;

TEST(LandmarksUtilsTest, OverlapOfBoxes) {
  const Bound unit{0, 0, 1, 1};
  EXPECT_FLOAT_EQ(CalculateArea({0, 0, 2, 3}), 6);
  EXPECT_FLOAT_EQ(CalculateArea({1, 1, 0, 0.5f}), 0.5f);  // inverted: (-1) * (-0.5)
  // Area is the signed product of width and height with no clamping: width 0 - 1 = -1 times height
  // 1 gives -1.
  EXPECT_FLOAT_EQ(CalculateArea({1, 0, 0, 1}), -1);
  EXPECT_FLOAT_EQ(CalculateIntersectionArea(unit, {0.5f, 0.5f, 2, 2}), 0.25f);
  // Disjoint boxes give 0 rather than a negative overlap, so the intersection is clamped even
  // though the plain area is not.
  EXPECT_FLOAT_EQ(CalculateIntersectionArea(unit, {2, 2, 3, 3}), 0);

  EXPECT_FLOAT_EQ(CalculateIOU(unit, unit), 1);
  EXPECT_FLOAT_EQ(CalculateIOU(unit, {2, 2, 3, 3}), 0);
  EXPECT_FLOAT_EQ(CalculateIOU(unit, {0.5f, 0.5f, 0.5f, 2}), 0);  // zero width
  // Half of the unit box overlaps: intersection 0.5, union 1 + 0.5 - 0.5 = 1, so IoU 0.5.
  EXPECT_FLOAT_EQ(CalculateIOU(unit, {0, 0, 1, 0.5f}), 0.5f);
  // Shifted by half a width: intersection 0.5, union 1 + 1 - 0.5 = 1.5, giving 1/3.
  EXPECT_FLOAT_EQ(CalculateIOU(unit, {0.5f, 0, 1.5f, 1}), 1.0f / 3);

  std::vector<LandmarksDetectionResult::Face> faces(2);
  faces[0].bound = {0, 0, 0.2f, 0.2f};
  faces[1].bound = {0.5f, 0.5f, 1, 1};
  // Only faces[1] overlaps. This query has area 0.5 * 0.46 = 0.23 inside a face of area 0.25, so
  // IoU 0.92; the next gives 0.2 / 0.25 = 0.8. The match threshold therefore lies between these
  // two values.
  EXPECT_TRUE(ContainsFaceWithBound(faces, {0.5f, 0.5f, 1, 0.96f}));   // IoU 0.92
  EXPECT_FALSE(ContainsFaceWithBound(faces, {0.5f, 0.5f, 1, 0.9f}));   // IoU 0.8
  // An empty face list never matches.
  EXPECT_FALSE(ContainsFaceWithBound({}, {0, 0, 1, 1}));
}

TEST(LandmarksUtilsTest, BoundingBoxGrowsByOnePointTwo) {
  Bound bound;
  // The z values are ignored. The x extent 0.2 to 0.4 grows by 0.1 of its 0.2 width on each side,
  // giving 0.18 and 0.42; the y extent 0.3 to 0.7 grows by 0.04 on each side, giving 0.26 and
  // 0.74.
  CalculateBoundingBox(std::vector<Landmark>{{0.2f, 0.3f, 0}, {0.4f, 0.7f, 5}}, &bound);
  EXPECT_THAT(bound.xmin, FloatNear(0.18f, 1e-6f));
  EXPECT_THAT(bound.ymin, FloatNear(0.26f, 1e-6f));
  EXPECT_THAT(bound.xmax, FloatNear(0.42f, 1e-6f));
  EXPECT_THAT(bound.ymax, FloatNear(0.74f, 1e-6f));

  // The side fraction is (1.2f - 1) / 2 in single precision, a little above
  // 0.1: it shows on a box of extent 1000.
  CalculateBoundingBox(std::vector<Landmark>{{0, 0, 0}, {1000, 1000, 0}}, &bound);
  EXPECT_FLOAT_EQ(bound.xmin, static_cast<float>(-0.10000002384185791 * 1000));

  // With no landmarks the bound keeps min at +infinity and max at -infinity, so its area is (-inf)
  // * (-inf) = +inf and its IoU with any box is 0.
  CalculateBoundingBox({}, &bound);
  EXPECT_EQ(bound.xmin, kInf);
  EXPECT_EQ(bound.ymin, kInf);
  EXPECT_EQ(bound.xmax, -kInf);
  EXPECT_EQ(bound.ymax, -kInf);
  EXPECT_EQ(CalculateArea(bound), kInf);
  EXPECT_EQ(CalculateIOU(bound, {0, 0, 1, 1}), 0);
}

TEST(LandmarksUtilsTest, ContoursRegionOfInterest) {
  // Landmarks 0 and 1 on a horizontal line: the pixel box of all landmarks.
  const std::vector<Landmark> level = {{0.1f, 0.5f, 0}, {0.3f, 0.5f, 0}, {0.2f, 0.25f, 0}};
  utils::RotatedRect rect;
  // Pixel box on a 100 x 200 frame: x 0.1 to 0.3 becomes 10 to 30 (centre 20, width 20) and y 0.25
  // to 0.5 becomes 50 to 100 (centre 75, height 50), with no padding added.
  ASSERT_TRUE(CalculateContoursRegionOfInterest(level, 100, 200, 0, 1, &rect));
  EXPECT_THAT(rect.center_x, FloatNear(20, 1e-4f));
  EXPECT_THAT(rect.center_y, FloatNear(75, 1e-4f));
  EXPECT_THAT(rect.width, FloatNear(20, 1e-4f));
  EXPECT_THAT(rect.height, FloatNear(50, 1e-4f));
  EXPECT_FLOAT_EQ(rect.rotation, 0);

  // A square turned by 45 degrees, measured along its own diagonal.
  const std::vector<Landmark> diamond = {
      {0.5f, 0.4f, 0}, {0.6f, 0.5f, 0}, {0.5f, 0.6f, 0}, {0.4f, 0.5f, 0}};
  // Landmarks 0 and 1 differ by (10, 10) pixels, giving rotation pi/4; along that axis each side
  // of the diamond measures 0.1 * sqrt(2) * 100.
  ASSERT_TRUE(CalculateContoursRegionOfInterest(diamond, 100, 100, 0, 1, &rect));
  EXPECT_THAT(rect.rotation, FloatNear(kPi / 4, 1e-6f));
  EXPECT_THAT(rect.center_x, FloatNear(50, 1e-4f));
  EXPECT_THAT(rect.center_y, FloatNear(50, 1e-4f));
  EXPECT_THAT(rect.width, FloatNear(10 * std::sqrt(2.0f), 1e-4f));
  EXPECT_THAT(rect.height, FloatNear(10 * std::sqrt(2.0f), 1e-4f));

  const utils::RotatedRect untouched{1, 2, 3, 4, 5};
  // A start or end outside 0..3 makes the call fail, and the output rect keeps its previous
  // contents.
  for (auto [start, end] : std::vector<std::pair<int, int>>{{4, 1}, {0, 4}, {-1, 1}, {0, -1}}) {
    rect = untouched;
    EXPECT_FALSE(CalculateContoursRegionOfInterest(diamond, 100, 100, start, end, &rect));
    EXPECT_EQ(rect.center_x, 1);
  }
}

TEST(LandmarksUtilsTest, CorvadeFaceRegionOfInterest) {
  LandmarksDetectionResult::Face face;
  face.bound = {0.25f, 0.5f, 0.75f, 1};
  face.landmarks_begin = 1;
  face.landmarks_end = 3;
  // Keypoints on normalised coordinates, not pixels: 45 degrees even on a
  // 200 x 100 frame.
  const std::vector<Landmark> landmarks = {{9, 9, 9}, {0.1f, 0.1f, 0}, {0.2f, 0.2f, 0}};
  utils::RotatedRect rect;
  // The box comes from the face bound in pixels: centre (0.5 * 200, 0.75 * 100) = (100, 75), size
  // 100 by 50. The rotation uses only keypoints in [landmarks_begin, landmarks_end), so landmark 0
  // is skipped.
  ASSERT_TRUE(CalculateCorvadeFaceRegionOfInterest(face, landmarks, 200, 100, &rect));
  EXPECT_FLOAT_EQ(rect.center_x, 100);
  EXPECT_FLOAT_EQ(rect.center_y, 75);
  EXPECT_FLOAT_EQ(rect.width, 100);
  EXPECT_FLOAT_EQ(rect.height, 50);
  EXPECT_THAT(rect.rotation, FloatNear(kPi / 4, 1e-6f));

  face.landmarks_begin = 2;  // one keypoint only
  rect = {};
  // With fewer than two keypoints in range the call fails and leaves the rect as it was.
  EXPECT_FALSE(CalculateCorvadeFaceRegionOfInterest(face, landmarks, 200, 100, &rect));
  EXPECT_EQ(rect.width, 0);
}

TEST(LandmarksUtilsTest, TiltAngleIsInPixelsAndInZeroToTwoPi) {
  LandmarksDetectionResult::Face face;
  face.landmarks_begin = 1;
  face.landmarks_end = 3;
  struct Case {
    Landmark b;
    float expected;
  };
  for (const Case& c : std::vector<Case>{{{0.6f, 0.5f, 0}, 0},
                                         {{0.5f, 0.4f, 0}, 3 * kPi / 2},  // straight above
                                         {{0.4f, 0.5f, 0}, kPi},
                                         // 0.1 across, 0.05 down: 45 degrees on 100 x 200
                                         {{0.6f, 0.55f, 0}, kPi / 4}}) {
    const std::vector<Landmark> landmarks = {{}, {0.5f, 0.5f, 0}, c.b};
    // Indices 0 and 1 count from landmarks_begin, so they pick landmarks 1 and 2. Image y grows
    // downward, so a point straight above gives a negative angle that is wrapped to 3 * pi / 2,
    // keeping every result in [0, 2 * pi).
    const float tilt = CalculateTiltAngle(100, 200, face, landmarks, 0, 1);
    EXPECT_THAT(tilt, FloatNear(c.expected, 1e-5f));
    EXPECT_GE(tilt, 0);
    EXPECT_LT(tilt, 2 * kPi);
  }
}

TEST(LandmarksUtilsTest, TransformLandmarkUsesTheIncomingValues) {
  // Swaps x and y, doubles z and shifts: every output needs the old inputs.
  const std::array<float, 16> matrix = {0, 1, 0, 10,  //
                                        1, 0, 0, 20,  //
                                        0, 0, 2, 30,  //
                                        0, 0, 0, 1};
  Landmark landmark{1, 2, 3};
  // Row-major: x' = 2 + 10 = 12, y' = 1 + 20 = 21, z' = 2 * 3 + 30 = 36. Writing x first and then
  // reading it for y would give 12 + 20 = 32 instead of 21.
  TransformLandmark(matrix, &landmark);
  EXPECT_FLOAT_EQ(landmark.x, 12);
  EXPECT_FLOAT_EQ(landmark.y, 21);
  EXPECT_FLOAT_EQ(landmark.z, 36);
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
