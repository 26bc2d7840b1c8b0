/*
 * Checks the face detector options' defaults and how they are written to the options record, and
 * how a TSQFace reads a TESSELOx_VNTFaceFeature. Values the feature lacks have a false has-flag
 * and a fixed default, angles and eye probabilities are converted, and only landmark kinds with a
 * public type appear. Any contour, however many points it holds, gives all 15 public contours.
 */
#include "api/tsq_face.h"

#include <memory>

#include "gtest/gtest.h"

namespace {

TEST(TSQFaceDetectorOptionsTest, DefaultsAndTheirRecord) {
  TSQFaceDetectorOptions options;
  EXPECT_EQ(options.performanceMode(), 1);
  EXPECT_EQ(options.landmarkMode(), 1);
  EXPECT_EQ(options.classificationMode(), 1);
  EXPECT_EQ(options.contourMode(), 1);
  // The default min face size is 0.1 stored as a float; widened to double it reads
  // 0.10000000149011612.
  EXPECT_EQ(options.minFaceSize(), 0.10000000149011612);
  EXPECT_FALSE(options.isTrackingEnabled());
  TESSELOx_EBRXFaceDetectorOptions record = options.faceDetectorOptionsProto();
  EXPECT_EQ(record.performance_mode(), TESSELOx_EBRXFaceDetectorOptions::FAST);
  EXPECT_EQ(record.contour_mode(), TESSELOx_EBRXFaceDetectorOptions::NO_CONTOURS);
  EXPECT_EQ(record.min_face_size(), 0.1f);
  EXPECT_FALSE(record.is_tracking_enabled());

  // Modes outside the known ones, such as contour 3 and performance -1, are recorded as the
  // record's UNKNOWN values.
  options.setContourMode(3);
  options.setLandmarkMode(2);
  options.setPerformanceMode(-1);
  options.setTrackingEnabled(true);
  record = options.faceDetectorOptionsProto();
  EXPECT_EQ(record.contour_mode(), TESSELOx_EBRXFaceDetectorOptions::UNKNOWN_CONTOURS);
  EXPECT_EQ(record.landmark_mode(), TESSELOx_EBRXFaceDetectorOptions::ALL_LANDMARKS);
  EXPECT_EQ(record.performance_mode(), TESSELOx_EBRXFaceDetectorOptions::UNKNOWN_PERFORMANCE);
  EXPECT_TRUE(record.is_tracking_enabled());
}

TEST(TSQFaceTest, ValuesFromTheFeature) {
  // A face built from a null feature has a zero frame.
  const TSQFace empty(nullptr);
  EXPECT_TRUE(CGRectEqualToRect(empty.frame(), CGRectZero));
  TESSELOx_VNTFaceFeature feature;
  TSQFace bare(&feature);
  EXPECT_FALSE(bare.hasTrackingID());
  // Absent values read as a tracking ID of -1, angles of 0 and an eye-open probability of 1.0.
  EXPECT_EQ(bare.trackingID(), -1);
  EXPECT_FALSE(bare.hasHeadEulerAngleX());
  EXPECT_EQ(bare.headEulerAngleX(), 0);
  EXPECT_FALSE(bare.hasLeftEyeOpenProbability());
  EXPECT_EQ(bare.leftEyeOpenProbability(), 1.0);
  EXPECT_TRUE(bare.landmarks().empty());
  EXPECT_TRUE(bare.contours().empty());
  EXPECT_EQ(bare.contourOfType(TSQFaceContourTypeFace), nullptr);

  feature.setRoll(10);
  feature.setPan(-3);
  feature.setLeftEyeClosedProbability(0.25f);
  feature.setRightEyeClosedProbability(0.1f);
  feature.setFaceId(12);
  feature.setFaceRect(CGRectMake(1, 2, 3, 4));
  feature.setLeftEyePoint(CGPointMake(5, 6));
  feature.setMouthPoint(CGPointMake(7, 8));  // no public landmark
  const TSQFace face(&feature);
  // Roll 10 becomes a Z angle of -10 (the sign flips), while pan -3 stays -3 as the Y angle.
  EXPECT_EQ(face.headEulerAngleZ(), -10);
  EXPECT_EQ(face.headEulerAngleY(), -3);
  // The open probability is 1 minus the closed probability: 1 - 0.25 = 0.75.
  EXPECT_EQ(face.leftEyeOpenProbability(), 0.75);
  // Rounded to single precision: 1 - 0.1f as a float.
  EXPECT_EQ(face.rightEyeOpenProbability(), static_cast<double>(0.9f));
  EXPECT_EQ(face.trackingID(), 12);
  EXPECT_TRUE(CGRectEqualToRect(face.frame(), CGRectMake(1, 2, 3, 4)));
  // The mouth point has no public landmark, so the left eye is the only landmark.
  ASSERT_EQ(face.landmarks().size(), 1u);
  ASSERT_NE(face.landmarkOfType(TSQFaceLandmarkTypeLeftEye), nullptr);
  EXPECT_EQ(face.landmarkOfType(TSQFaceLandmarkTypeLeftEye)->position()->y(), 6);
  // The same text, another map.
  EXPECT_STREQ(TSQFaceLandmarkTypeLeftEye, TSQFaceContourTypeLeftEye);
  EXPECT_EQ(face.contourOfType(TSQFaceContourTypeLeftEye), nullptr);
}

TEST(TSQFaceTest, AContourGivesFifteenContours) {
  TESSELOx_VNTFaceFeature feature;
  auto contour = std::make_shared<TESSELOx_VNTFaceContour>();
  contour->addContourPoint(1, 1, 1);
  contour->addContourPoint(2, 2, 1);
  // Points are grouped by their third argument: the two points of type 1 form the face contour,
  // and the one of type 6 forms the left eye contour.
  contour->addContourPoint(3, 3, 6);
  contour->addContourPoint(4, 4, 0);  // a keypoint: in no public contour
  feature.setFaceContour(contour);
  TSQFace contour_face(&feature);
  ASSERT_EQ(contour_face.contours().size(), 15u);
  EXPECT_TRUE(contour_face.landmarks().empty());
  EXPECT_EQ(contour_face.contourOfType(TSQFaceContourTypeFace)->points().size(), 2u);
  EXPECT_EQ(contour_face.contourOfType(TSQFaceContourTypeLeftEye)->points()[0]->x(), 3);
  // Contours with no points are still among the 15 and come back empty.
  EXPECT_TRUE(contour_face.contourOfType(TSQFaceContourTypeNoseBridge)->points().empty());

  TESSELOx_VNTFaceFeature plain;
  TSQFace other(&plain);
  // copyContoursFromFace copies only from a face that has contours; a face without any neither
  // clears nor replaces the contours already held.
  other.copyContoursFromFace(TSQFace(&plain));  // nothing to copy
  EXPECT_TRUE(other.contours().empty());
  other.copyContoursFromFace(contour_face);
  EXPECT_EQ(other.contours().size(), 15u);
  other.copyContoursFromFace(TSQFace(&plain));  // keeps its own
  EXPECT_EQ(other.contours().size(), 15u);
}

}  // namespace
