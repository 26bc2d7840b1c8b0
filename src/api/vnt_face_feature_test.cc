/*
 * Checks the face feature's derived accessors, both at their defaults and after every stored value
 * is set. Also checks that contour points are grouped by id and that copy() and contour() return
 * contours independent of the original.
 */
#include "api/vnt_face_feature.h"

#include <vector>

#include "gtest/gtest.h"

namespace {

// Keeps only x, so point lists compare as plain vectors; the tests give each point a distinct x
// and a y of 0.
std::vector<double> Xs(const std::vector<CGPoint>& points) {
  std::vector<double> xs;
  for (const CGPoint& point : points) xs.push_back(point.x);
  return xs;
}

TEST(VntFaceFeatureTest, AccessorsFollowTheFeatureConventions) {
  TESSELOx_VNTFaceFeature feature;
  EXPECT_EQ(feature.type(), TESSELOx_VNTFeatureTypeFace);
  EXPECT_TRUE(CGRectEqualToRect(feature.bounds(), CGRectZero));
  EXPECT_FALSE(feature.hasHeadEulerAngleZ());
  EXPECT_FALSE(feature.hasLeftEyeOpenProbability());
  // Unset closed probability reads 0, so open reads its complement 1.0.
  EXPECT_EQ(feature.leftEyeOpenProbability(), 1.0);
  EXPECT_FALSE(feature.hasTrackingID());
  EXPECT_EQ(feature.trackingID(), 0);
  EXPECT_FALSE(feature.hasNoseBasePosition());

  feature.setRoll(10);
  feature.setPan(-20);
  feature.setTilt(5);
  feature.setLeftEyeClosedProbability(0.25f);
  feature.setRightEyeClosedProbability(0.1f);
  feature.setJoyProbability(0.5f);
  feature.setFaceId(42);
  feature.setNoseBasePoint(CGPointMake(3, 4));
  feature.setFaceRect(CGRectMake(1, 2, 3, 4));
  // A stored roll of 10 comes back negated; pan and tilt pass through.
  EXPECT_EQ(feature.headEulerAngleZ(), -10);
  EXPECT_EQ(feature.headEulerAngleY(), -20);
  EXPECT_EQ(feature.headEulerAngleX(), 5);
  EXPECT_EQ(feature.leftEyeOpenProbability(), 0.75);
  // The expected value widens 0.1f first, since the float is not exactly 0.1 as a double.
  EXPECT_EQ(feature.rightEyeOpenProbability(), 1.0 - static_cast<double>(0.1f));
  EXPECT_EQ(feature.smilingProbability(), 0.5);
  EXPECT_EQ(feature.trackingID(), 42);
  EXPECT_TRUE(feature.hasNoseBasePosition());
  EXPECT_EQ(feature.noseBasePosition().y, 4);
  EXPECT_EQ(feature.bounds().size.height, 4);
}

TEST(VntFaceFeatureTest, ContoursByTypeAndDeepCopies) {
  TESSELOx_VNTFaceContour contour;
  contour.addContourPoint(1, 0, 3);
  contour.addContourPoint(2, 0, 1);
  contour.addContourPoint(3, 0, 0);  // a keypoint: no accessor returns it
  // allPoints keeps insertion order across ids, while each typed list holds only its own points.
  EXPECT_EQ(Xs(contour.allPoints()), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Xs(*contour.bottomLeftEyebrowContour()), std::vector<double>{1});
  EXPECT_EQ(Xs(*contour.faceContour()), std::vector<double>{2});
  EXPECT_EQ(Xs(*contour.pointsArrayForKey(0)), std::vector<double>{3});
  EXPECT_FALSE(contour.rightCheekContour().has_value()) << "nothing, not an empty list";

  auto feature = std::make_shared<TESSELOx_VNTFaceFeature>();
  feature->setFaceContour(std::make_shared<TESSELOx_VNTFaceContour>(contour));
  feature->setRoll(7);
  const std::shared_ptr<TESSELOx_VNTFaceFeature> copy = feature->copy();
  // Changing the original's contour after copying shows the copy owns its own: the copy keeps 3
  // points while the original reaches 4.
  feature->faceContour()->addContourPoint(9, 9, 1);
  EXPECT_EQ(copy->roll(), 7.0f);
  EXPECT_EQ(copy->faceContour()->allPoints().size(), 3u);
  EXPECT_EQ(feature->contour()->allPoints().size(), 4u);
  EXPECT_NE(feature->contour(), feature->faceContour()) << "contour() hands out a copy";
  EXPECT_EQ(TESSELOx_VNTFaceFeature().contour(), nullptr);
}

}  // namespace
