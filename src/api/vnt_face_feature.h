// The mobile-vision layer's face results: TESSELOx_VNTFaceFeature, one
// detected face as stored values (each absent or set) with accessors in the
// conventions of the feature interface (head Euler angles, positions,
// eye-open probabilities), and TESSELOx_VNTFaceContour, a face's contour
// points as one list and by contour type. Both copy deeply.
#ifndef API_VNT_FACE_FEATURE_H_
#define API_VNT_FACE_FEATURE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/vnt.h"
#include "platform/media/core_graphics.h"

// Keeps each added point twice: in one list of all points in insertion order, and in the list of
// the id it came with. Ids outside 1 to 15 are stored too, but only pointsArrayForKey and the
// dictionary reach them. The implicit copy constructor copies both containers, which the face
// feature's deep copy relies on.
class TESSELOx_VNTFaceContour {
 public:
  // Appends the point to the list of all points and to the list of its type.
  void addContourPoint(double x, double y, int32_t landmark_id);

  // Returns references into the object: they reflect later additions and must not outlive it.
  const std::vector<CGPoint>& contourPoints() const { return contour_points_; }
  const std::map<int32_t, std::vector<CGPoint>>& contourPointsDictionary() const {
    return contour_points_dictionary_;
  }
  // A copy of the same points, so it stays valid after the contour changes or is destroyed.
  std::vector<CGPoint> allPoints() const { return contour_points_; }
  // The points of one type; nothing for a type that never received one.
  std::optional<std::vector<CGPoint>> pointsArrayForKey(int32_t key) const;

  // The fifteen contour types (1 to 15).
  std::optional<std::vector<CGPoint>> faceContour() const { return pointsArrayForKey(1); }
  // Each typed accessor returns a copy. A list that is present is never empty, because a list is
  // created only when its first point arrives.
  std::optional<std::vector<CGPoint>> topLeftEyebrowContour() const { return pointsArrayForKey(2); }
  std::optional<std::vector<CGPoint>> bottomLeftEyebrowContour() const {
    return pointsArrayForKey(3);
  }
  std::optional<std::vector<CGPoint>> topRightEyebrowContour() const { return pointsArrayForKey(4); }
  std::optional<std::vector<CGPoint>> bottomRightEyebrowContour() const {
    return pointsArrayForKey(5);
  }
  std::optional<std::vector<CGPoint>> leftEyeContour() const { return pointsArrayForKey(6); }
  std::optional<std::vector<CGPoint>> rightEyeContour() const { return pointsArrayForKey(7); }
  std::optional<std::vector<CGPoint>> topUpperLipContour() const { return pointsArrayForKey(8); }
  std::optional<std::vector<CGPoint>> bottomUpperLipContour() const { return pointsArrayForKey(9); }
  std::optional<std::vector<CGPoint>> topLowerLipContour() const { return pointsArrayForKey(10); }
  std::optional<std::vector<CGPoint>> bottomLowerLipContour() const {
    return pointsArrayForKey(11);
  }
  std::optional<std::vector<CGPoint>> noseBridgeContour() const { return pointsArrayForKey(12); }
  std::optional<std::vector<CGPoint>> bottomNoseContour() const { return pointsArrayForKey(13); }
  std::optional<std::vector<CGPoint>> leftCheekContour() const { return pointsArrayForKey(14); }
  std::optional<std::vector<CGPoint>> rightCheekContour() const { return pointsArrayForKey(15); }

 private:
  // Every point whatever its id; addContourPoint keeps its size equal to the summed sizes of the
  // typed lists.
  std::vector<CGPoint> contour_points_;
  std::map<int32_t, std::vector<CGPoint>> contour_points_dictionary_;
};

// Stores a face's raw values, each unset until its setter runs, and derives the feature accessors
// from them. Tilt, pan and roll become Euler X, Y and Z, joy becomes smiling, eye-closed becomes
// eye-open, and faceId becomes the tracking id. Each has* accessor reports whether the raw value
// is set, and otherwise the value accessor falls back to a neutral default.
class TESSELOx_VNTFaceFeature : public TESSELOx_VNTFeature {
 public:
  // ---- Stored properties ----
#define VNT_FACE_PROPERTY(Type, name, Setter)                    \
  const std::optional<Type>& name() const { return name##_; }   \
  void Setter(std::optional<Type> value) { name##_ = value; }
  // Each use defines a getter that returns the optional member name_ by reference and a setter
  // that replaces it; passing std::nullopt clears the value.
  VNT_FACE_PROPERTY(CGRect, faceRect, setFaceRect)
  VNT_FACE_PROPERTY(float, pan, setPan)
  VNT_FACE_PROPERTY(float, roll, setRoll)
  VNT_FACE_PROPERTY(float, tilt, setTilt)
  VNT_FACE_PROPERTY(CGPoint, mouthPoint, setMouthPoint)
  VNT_FACE_PROPERTY(CGPoint, bottomMouthPoint, setBottomMouthPoint)
  VNT_FACE_PROPERTY(CGPoint, leftMouthPoint, setLeftMouthPoint)
  VNT_FACE_PROPERTY(CGPoint, rightMouthPoint, setRightMouthPoint)
  VNT_FACE_PROPERTY(CGPoint, leftEarPoint, setLeftEarPoint)
  VNT_FACE_PROPERTY(CGPoint, rightEarPoint, setRightEarPoint)
  VNT_FACE_PROPERTY(CGPoint, leftEyePoint, setLeftEyePoint)
  VNT_FACE_PROPERTY(CGPoint, rightEyePoint, setRightEyePoint)
  VNT_FACE_PROPERTY(CGPoint, leftCheekPoint, setLeftCheekPoint)
  VNT_FACE_PROPERTY(CGPoint, rightCheekPoint, setRightCheekPoint)
  VNT_FACE_PROPERTY(CGPoint, noseBasePoint, setNoseBasePoint)
  VNT_FACE_PROPERTY(uint64_t, faceId, setFaceId)
  VNT_FACE_PROPERTY(float, joyProbability, setJoyProbability)
  VNT_FACE_PROPERTY(float, leftEyeClosedProbability, setLeftEyeClosedProbability)
  VNT_FACE_PROPERTY(float, rightEyeClosedProbability, setRightEyeClosedProbability)
#undef VNT_FACE_PROPERTY
  const std::shared_ptr<TESSELOx_VNTFaceContour>& faceContour() const { return face_contour_; }
  // Keeps the caller's pointer, so feature and caller share one contour until copy() or contour()
  // makes another.
  void setFaceContour(std::shared_ptr<TESSELOx_VNTFaceContour> contour) {
    face_contour_ = std::move(contour);
  }

  // ---- Accessors ----
  std::string type() const override { return TESSELOx_VNTFeatureTypeFace; }
  // The face rectangle; the zero rectangle when there is none.
  CGRect bounds() const override;
  // X and Y pass tilt and pan through unchanged; an unset angle reads 0.
  bool hasHeadEulerAngleX() const { return tilt_.has_value(); }
  double headEulerAngleX() const { return tilt_.value_or(0.0f); }
  bool hasHeadEulerAngleY() const { return pan_.has_value(); }
  double headEulerAngleY() const { return pan_.value_or(0.0f); }
  bool hasHeadEulerAngleZ() const { return roll_.has_value(); }
  // Z is roll with its sign flipped: a stored roll of 10 reads -10.
  double headEulerAngleZ() const { return -static_cast<double>(roll_.value_or(0.0f)); }
// Each use defines hasXPosition, true when the stored point is set, and XPosition, which returns
// that point or the zero point when it is unset.
#define VNT_FACE_POSITION(Stem, stem, point)                                \
  bool has##Stem##Position() const { return point##_.has_value(); }         \
  CGPoint stem##Position() const { return point##_.value_or(CGPoint{}); }
  // Named as the accessors are: bottomMouthPosition() reads bottomMouthPoint.
  VNT_FACE_POSITION(BottomMouth, bottomMouth, bottomMouthPoint)
  VNT_FACE_POSITION(LeftMouth, leftMouth, leftMouthPoint)
  VNT_FACE_POSITION(RightMouth, rightMouth, rightMouthPoint)
  VNT_FACE_POSITION(Mouth, mouth, mouthPoint)
  VNT_FACE_POSITION(LeftEar, leftEar, leftEarPoint)
  VNT_FACE_POSITION(RightEar, rightEar, rightEarPoint)
  VNT_FACE_POSITION(LeftEye, leftEye, leftEyePoint)
  VNT_FACE_POSITION(RightEye, rightEye, rightEyePoint)
  VNT_FACE_POSITION(LeftCheek, leftCheek, leftCheekPoint)
  VNT_FACE_POSITION(RightCheek, rightCheek, rightCheekPoint)
  VNT_FACE_POSITION(NoseBase, noseBase, noseBasePoint)
#undef VNT_FACE_POSITION
  bool hasTrackingID() const { return faceId_.has_value(); }
  // An unset id reads 0, so only hasTrackingID tells it apart from a real id of 0.
  int64_t trackingID() const { return static_cast<int64_t>(faceId_.value_or(0)); }
  bool hasSmilingProbability() const { return joyProbability_.has_value(); }
  double smilingProbability() const { return joyProbability_.value_or(0.0f); }
  bool hasLeftEyeOpenProbability() const { return leftEyeClosedProbability_.has_value(); }
  // Stored as the chance of being closed, and open is its complement: 0.25 stored reads 0.75, and
  // unset reads 1.0. The float is widened before subtracting, so 0.1f does not give exactly 0.9.
  double leftEyeOpenProbability() const {
    return 1.0 - static_cast<double>(leftEyeClosedProbability_.value_or(0.0f));
  }
  bool hasRightEyeOpenProbability() const { return rightEyeClosedProbability_.has_value(); }
  double rightEyeOpenProbability() const {
    return 1.0 - static_cast<double>(rightEyeClosedProbability_.value_or(0.0f));
  }
  // A copy of the face contour; null when there is none.
  std::shared_ptr<TESSELOx_VNTFaceContour> contour() const;

  // A feature with a copy of every stored value.
  std::shared_ptr<TESSELOx_VNTFaceFeature> copy() const;

 private:
  // Unset makes bounds() return CGRectZero.
  std::optional<CGRect> faceRect_;
  std::optional<float> pan_, roll_, tilt_;
  std::optional<CGPoint> mouthPoint_, bottomMouthPoint_, leftMouthPoint_, rightMouthPoint_,
      leftEarPoint_, rightEarPoint_, leftEyePoint_, rightEyePoint_, leftCheekPoint_,
      rightCheekPoint_, noseBasePoint_;
  std::optional<uint64_t> faceId_;
  std::optional<float> joyProbability_, leftEyeClosedProbability_, rightEyeClosedProbability_;
  // May be null. The implicit copy constructor copies only this pointer, so copy() swaps in a
  // fresh contour afterwards.
  std::shared_ptr<TESSELOx_VNTFaceContour> face_contour_;
};

#endif  // API_VNT_FACE_FEATURE_H_
