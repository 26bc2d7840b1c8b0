/*
 * Implements the contour's point store and the face feature's bounds and deep copies.
 */
#include "api/vnt_face_feature.h"

void TESSELOx_VNTFaceContour::addContourPoint(double x, double y, int32_t landmark_id) {
  contour_points_.push_back(CGPointMake(x, y));
  // operator[] creates the id's list on its first point, so only ids that received points are
  // found later.
  contour_points_dictionary_[landmark_id].push_back(CGPointMake(x, y));
}

std::optional<std::vector<CGPoint>> TESSELOx_VNTFaceContour::pointsArrayForKey(int32_t key) const {
  const auto found = contour_points_dictionary_.find(key);
  if (found == contour_points_dictionary_.end()) return std::nullopt;
  return found->second;
}

CGRect TESSELOx_VNTFaceFeature::bounds() const { return faceRect_.value_or(CGRectZero); }

std::shared_ptr<TESSELOx_VNTFaceContour> TESSELOx_VNTFaceFeature::contour() const {
  if (face_contour_ == nullptr) return nullptr;
  return std::make_shared<TESSELOx_VNTFaceContour>(*face_contour_);
}

std::shared_ptr<TESSELOx_VNTFaceFeature> TESSELOx_VNTFaceFeature::copy() const {
  auto copied = std::make_shared<TESSELOx_VNTFaceFeature>(*this);
  // The copy constructor only copied the pointer; replacing it gives the copy its own contour.
  copied->face_contour_ = contour();
  return copied;
}
