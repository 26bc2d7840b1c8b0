/*
 * Turns detector output into the public result objects and the public options into an analytics
 * record. TSQFace's constructor reads one TESSELOx_VNTFaceFeature: its bounds, its optional
 * tracking id and six flagged values. It then walks two tables of member-function pointers, adding
 * a landmark only where the feature's has-accessor is true, and one contour per contour row when
 * the feature carries a contour object. Landmarks and contours sit in std::map keyed by their type
 * text, which landmarkOfType and contourOfType look up. copyContoursFromFace lets one face take
 * over another face's contour map.
 */
#include "api/tsq_face.h"

#include <utility>

namespace {

// The texts that landmarks and contours share are one string each.
constexpr char kLeftEye[] = "LeftEye";
constexpr char kRightEye[] = "RightEye";
constexpr char kLeftCheek[] = "LeftCheek";
constexpr char kRightCheek[] = "RightCheek";

// Example: 1 or 2 cast straight to the proto enum, while 0, 3 or -1 all become the enum's zero
// value, so the record never holds any other mode number.
template <typename Mode>
Mode ProtoMode(int64_t mode) {
  return mode == 1 || mode == 2 ? static_cast<Mode>(mode) : static_cast<Mode>(0);
}

}  // namespace

const char* const TSQFaceLandmarkTypeMouthBottom = "MouthBottom";
const char* const TSQFaceLandmarkTypeMouthRight = "MouthRight";
const char* const TSQFaceLandmarkTypeMouthLeft = "MouthLeft";
const char* const TSQFaceLandmarkTypeLeftEar = "LeftEar";
const char* const TSQFaceLandmarkTypeRightEar = "RightEar";
// The eye and cheek constants of both kinds point at the same arrays, so
// TSQFaceLandmarkTypeLeftEye and TSQFaceContourTypeLeftEye are equal even when compared as
// pointers.
const char* const TSQFaceLandmarkTypeLeftEye = kLeftEye;
const char* const TSQFaceLandmarkTypeRightEye = kRightEye;
const char* const TSQFaceLandmarkTypeLeftCheek = kLeftCheek;
const char* const TSQFaceLandmarkTypeRightCheek = kRightCheek;
const char* const TSQFaceLandmarkTypeNoseBase = "NoseBase";

const char* const TSQFaceContourTypeFace = "Face";
const char* const TSQFaceContourTypeLeftEyebrowTop = "LeftEyebrowTop";
const char* const TSQFaceContourTypeLeftEyebrowBottom = "LeftEyebrowBottom";
const char* const TSQFaceContourTypeRightEyebrowTop = "RightEyebrowTop";
const char* const TSQFaceContourTypeRightEyebrowBottom = "RightEyebrowBottom";
const char* const TSQFaceContourTypeLeftEye = kLeftEye;
const char* const TSQFaceContourTypeRightEye = kRightEye;
const char* const TSQFaceContourTypeUpperLipTop = "UpperLipTop";
const char* const TSQFaceContourTypeUpperLipBottom = "UpperLipBottom";
const char* const TSQFaceContourTypeLowerLipTop = "LowerLipTop";
const char* const TSQFaceContourTypeLowerLipBottom = "LowerLipBottom";
const char* const TSQFaceContourTypeNoseBridge = "NoseBridge";
const char* const TSQFaceContourTypeNoseBottom = "NoseBottom";
const char* const TSQFaceContourTypeLeftCheek = kLeftCheek;
const char* const TSQFaceContourTypeRightCheek = kRightCheek;

TESSELOx_EBRXFaceDetectorOptions TSQFaceDetectorOptions::faceDetectorOptionsProto() const {
  TESSELOx_EBRXFaceDetectorOptions proto;
  proto.set_classification_mode(
      ProtoMode<TESSELOx_EBRXFaceDetectorOptions::ClassificationMode>(classification_mode_));
  proto.set_performance_mode(
      ProtoMode<TESSELOx_EBRXFaceDetectorOptions::PerformanceMode>(performance_mode_));
  proto.set_landmark_mode(ProtoMode<TESSELOx_EBRXFaceDetectorOptions::LandmarkMode>(landmark_mode_));
  proto.set_contour_mode(ProtoMode<TESSELOx_EBRXFaceDetectorOptions::ContourMode>(contour_mode_));
  proto.set_is_tracking_enabled(tracking_enabled_);
  // min_face_size_ is a double, and the proto field receives it narrowed to float.
  proto.set_min_face_size(static_cast<float>(min_face_size_));
  return proto;
}

// Each landmark owns a new TSQVisionPoint built from the two coordinates.
TSQFaceLandmark::TSQFaceLandmark(TSQFaceLandmarkType type, double x, double y)
    : type_(std::move(type)), position_(std::make_shared<TSQVisionPoint>(x, y)) {}

TSQFaceContour::TSQFaceContour(TSQFaceContourType type,
                               const std::optional<std::vector<CGPoint>>& points)
    : type_(std::move(type)) {
  // A missing point list and an empty one both leave points_ empty, so callers cannot tell them
  // apart.
  if (!points.has_value()) return;
  for (const CGPoint& point : *points) {
    // Points keep the accessor's order, and each is wrapped in its own TSQVisionPoint.
    points_.push_back(std::make_shared<TSQVisionPoint>(point.x, point.y));
  }
}

namespace {

// A public landmark: its type, and the feature's position and flag.
struct LandmarkRow {
  // Points to one of the exported type constants; it is dereferenced when a face is built.
  const char* const* type;
  // Called as (feature->*has)() to decide whether the landmark exists; the position accessor is
  // called only after this returns true.
  bool (TESSELOx_VNTFaceFeature::*has)() const;
  CGPoint (TESSELOx_VNTFaceFeature::*position)() const;
};

// Ten rows, one per landmark constant. Row order does not change the output, because
// landmarks_dict_ sorts by type text.
const LandmarkRow kLandmarkRows[] = {
    {&TSQFaceLandmarkTypeMouthBottom, &TESSELOx_VNTFaceFeature::hasBottomMouthPosition,
     &TESSELOx_VNTFaceFeature::bottomMouthPosition},
    {&TSQFaceLandmarkTypeMouthRight, &TESSELOx_VNTFaceFeature::hasRightMouthPosition,
     &TESSELOx_VNTFaceFeature::rightMouthPosition},
    {&TSQFaceLandmarkTypeMouthLeft, &TESSELOx_VNTFaceFeature::hasLeftMouthPosition,
     &TESSELOx_VNTFaceFeature::leftMouthPosition},
    {&TSQFaceLandmarkTypeLeftEar, &TESSELOx_VNTFaceFeature::hasLeftEarPosition,
     &TESSELOx_VNTFaceFeature::leftEarPosition},
    {&TSQFaceLandmarkTypeRightEar, &TESSELOx_VNTFaceFeature::hasRightEarPosition,
     &TESSELOx_VNTFaceFeature::rightEarPosition},
    {&TSQFaceLandmarkTypeLeftEye, &TESSELOx_VNTFaceFeature::hasLeftEyePosition,
     &TESSELOx_VNTFaceFeature::leftEyePosition},
    {&TSQFaceLandmarkTypeRightEye, &TESSELOx_VNTFaceFeature::hasRightEyePosition,
     &TESSELOx_VNTFaceFeature::rightEyePosition},
    {&TSQFaceLandmarkTypeLeftCheek, &TESSELOx_VNTFaceFeature::hasLeftCheekPosition,
     &TESSELOx_VNTFaceFeature::leftCheekPosition},
    {&TSQFaceLandmarkTypeRightCheek, &TESSELOx_VNTFaceFeature::hasRightCheekPosition,
     &TESSELOx_VNTFaceFeature::rightCheekPosition},
    {&TSQFaceLandmarkTypeNoseBase, &TESSELOx_VNTFaceFeature::hasNoseBasePosition,
     &TESSELOx_VNTFaceFeature::noseBasePosition},
};

// A public contour: its type and the feature contour's accessor.
struct ContourRow {
  const char* const* type;
  // A nullopt result from this accessor still yields a contour entry, with an empty point list.
  std::optional<std::vector<CGPoint>> (TESSELOx_VNTFaceContour::*points)() const;
};

// Fifteen rows, one per contour constant.
const ContourRow kContourRows[] = {
    {&TSQFaceContourTypeFace, &TESSELOx_VNTFaceContour::faceContour},
    {&TSQFaceContourTypeLeftEyebrowTop, &TESSELOx_VNTFaceContour::topLeftEyebrowContour},
    {&TSQFaceContourTypeLeftEyebrowBottom, &TESSELOx_VNTFaceContour::bottomLeftEyebrowContour},
    {&TSQFaceContourTypeRightEyebrowTop, &TESSELOx_VNTFaceContour::topRightEyebrowContour},
    {&TSQFaceContourTypeRightEyebrowBottom, &TESSELOx_VNTFaceContour::bottomRightEyebrowContour},
    {&TSQFaceContourTypeLeftEye, &TESSELOx_VNTFaceContour::leftEyeContour},
    {&TSQFaceContourTypeRightEye, &TESSELOx_VNTFaceContour::rightEyeContour},
    {&TSQFaceContourTypeUpperLipTop, &TESSELOx_VNTFaceContour::topUpperLipContour},
    {&TSQFaceContourTypeUpperLipBottom, &TESSELOx_VNTFaceContour::bottomUpperLipContour},
    {&TSQFaceContourTypeLowerLipTop, &TESSELOx_VNTFaceContour::topLowerLipContour},
    {&TSQFaceContourTypeLowerLipBottom, &TESSELOx_VNTFaceContour::bottomLowerLipContour},
    {&TSQFaceContourTypeNoseBridge, &TESSELOx_VNTFaceContour::noseBridgeContour},
    {&TSQFaceContourTypeNoseBottom, &TESSELOx_VNTFaceContour::bottomNoseContour},
    {&TSQFaceContourTypeLeftCheek, &TESSELOx_VNTFaceContour::leftCheekContour},
    {&TSQFaceContourTypeRightCheek, &TESSELOx_VNTFaceContour::rightCheekContour},
};

}  // namespace

// A null feature keeps every default: a zero frame, no tracking id (-1), all six flags false and
// both maps empty.
TSQFace::TSQFace(const TESSELOx_VNTFaceFeature* feature) {
  if (feature == nullptr) return;
  frame_ = feature->bounds();
  has_tracking_id_ = feature->hasTrackingID();
  // -1 marks a missing id, so trackingID() reads -1 whenever hasTrackingID() is false.
  tracking_id_ = has_tracking_id_ ? feature->trackingID() : -1;
  // Each value getter is called even when its flag is false, and the pair keeps both. This order
  // fixes values_ indexes 0 to 5, which the header's getters read as the X, Y and Z angles,
  // smiling, left eye and right eye.
  const std::pair<bool, double> values[6] = {
      {feature->hasHeadEulerAngleX(), feature->headEulerAngleX()},
      {feature->hasHeadEulerAngleY(), feature->headEulerAngleY()},
      {feature->hasHeadEulerAngleZ(), feature->headEulerAngleZ()},
      {feature->hasSmilingProbability(), feature->smilingProbability()},
      {feature->hasLeftEyeOpenProbability(), feature->leftEyeOpenProbability()},
      {feature->hasRightEyeOpenProbability(), feature->rightEyeOpenProbability()},
  };
  for (int i = 0; i < 6; ++i) {
    values_[i].has = values[i].first;
    // Each value passes through float, so it keeps only float precision even though Value stores a
    // double.
    values_[i].value = static_cast<float>(values[i].second);
  }
  for (const LandmarkRow& row : kLandmarkRows) {
    // A landmark whose has-accessor is false gets no entry, so landmarkOfType returns null for it.
    if (!(feature->*row.has)()) continue;
    const CGPoint position = (feature->*row.position)();
    landmarks_dict_[*row.type] = std::make_shared<TSQFaceLandmark>(*row.type, position.x, position.y);
  }
  const std::shared_ptr<TESSELOx_VNTFaceContour> contour = feature->contour();
  // Without a contour object the face has no contours at all. With one, all fifteen types get an
  // entry, even those whose point list is missing.
  if (contour == nullptr) return;
  for (const ContourRow& row : kContourRows) {
    contours_dict_[*row.type] = std::make_shared<TSQFaceContour>(*row.type, ((*contour).*row.points)());
  }
}

// std::map iterates in key order, so the result is sorted by type text; for example, LeftCheek
// comes before MouthBottom.
std::vector<std::shared_ptr<TSQFaceLandmark>> TSQFace::landmarks() const {
  std::vector<std::shared_ptr<TSQFaceLandmark>> values;
  for (const auto& entry : landmarks_dict_) values.push_back(entry.second);
  return values;
}

std::vector<std::shared_ptr<TSQFaceContour>> TSQFace::contours() const {
  std::vector<std::shared_ptr<TSQFaceContour>> values;
  for (const auto& entry : contours_dict_) values.push_back(entry.second);
  return values;
}

// Keys compare as strings, so any string with a constant's text finds the entry; an absent type
// gives nullptr.
std::shared_ptr<TSQFaceLandmark> TSQFace::landmarkOfType(const TSQFaceLandmarkType& type) const {
  const auto found = landmarks_dict_.find(type);
  return found == landmarks_dict_.end() ? nullptr : found->second;
}

std::shared_ptr<TSQFaceContour> TSQFace::contourOfType(const TSQFaceContourType& type) const {
  const auto found = contours_dict_.find(type);
  return found == contours_dict_.end() ? nullptr : found->second;
}

void TSQFace::copyContoursFromFace(const TSQFace& other) {
  // If the other face has no contours, this face keeps its own instead of losing them.
  if (other.contours_dict_.empty()) return;
  // The map of shared_ptr is copied, so both faces then share the same TSQFaceContour objects.
  contours_dict_ = other.contours_dict_;
}
