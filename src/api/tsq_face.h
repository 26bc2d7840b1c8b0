// The public options and result classes of face detection:
// TSQFaceDetectorOptions (what an application asks for), and TSQFace with
// its TSQFaceLandmark and TSQFaceContour objects (what it gets back), with
// the type constants that name landmarks and contours.
#ifndef API_TSQ_FACE_H_
#define API_TSQ_FACE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/vnt_face_feature.h"
#include "platform/host/analytics_events.pb.h"
#include "platform/host/host.h"
#include "platform/media/core_graphics.h"

// ---- Options ----

enum TSQFaceDetectorPerformanceMode : int64_t {
  TSQFaceDetectorPerformanceModeFast = 1,
  TSQFaceDetectorPerformanceModeAccurate = 2,
};
enum TSQFaceDetectorLandmarkMode : int64_t {
  TSQFaceDetectorLandmarkModeNone = 1,
  TSQFaceDetectorLandmarkModeAll = 2,
};
enum TSQFaceDetectorClassificationMode : int64_t {
  TSQFaceDetectorClassificationModeNone = 1,
  TSQFaceDetectorClassificationModeAll = 2,
};
enum TSQFaceDetectorContourMode : int64_t {
  TSQFaceDetectorContourModeNone = 1,
  TSQFaceDetectorContourModeAll = 2,
};

// No setter checks its value: the detector treats unknown values as it says.
class TSQFaceDetectorOptions {
 public:
  int64_t performanceMode() const { return performance_mode_; }
  void setPerformanceMode(int64_t mode) { performance_mode_ = mode; }
  int64_t landmarkMode() const { return landmark_mode_; }
  void setLandmarkMode(int64_t mode) { landmark_mode_ = mode; }
  int64_t classificationMode() const { return classification_mode_; }
  void setClassificationMode(int64_t mode) { classification_mode_ = mode; }
  int64_t contourMode() const { return contour_mode_; }
  void setContourMode(int64_t mode) { contour_mode_ = mode; }
  // The smallest face width, as a proportion of the image width.
  double minFaceSize() const { return min_face_size_; }
  void setMinFaceSize(double size) { min_face_size_ = size; }
  bool isTrackingEnabled() const { return tracking_enabled_; }
  void setTrackingEnabled(bool enabled) { tracking_enabled_ = enabled; }

  // The options' analytics record: modes 1 and 2 kept, any other value 0.
  TESSELOx_EBRXFaceDetectorOptions faceDetectorOptionsProto() const;

 private:
  int64_t performance_mode_ = TSQFaceDetectorPerformanceModeFast;
  int64_t landmark_mode_ = TSQFaceDetectorLandmarkModeNone;
  int64_t classification_mode_ = TSQFaceDetectorClassificationModeNone;
  int64_t contour_mode_ = TSQFaceDetectorContourModeNone;
  double min_face_size_ = 0.1f;
  bool tracking_enabled_ = false;
};

// ---- Type constants ----

using TSQFaceLandmarkType = std::string;
using TSQFaceContourType = std::string;

extern const char* const TSQFaceLandmarkTypeMouthBottom;
extern const char* const TSQFaceLandmarkTypeMouthRight;
extern const char* const TSQFaceLandmarkTypeMouthLeft;
extern const char* const TSQFaceLandmarkTypeLeftEar;
extern const char* const TSQFaceLandmarkTypeRightEar;
extern const char* const TSQFaceLandmarkTypeLeftEye;
extern const char* const TSQFaceLandmarkTypeRightEye;
extern const char* const TSQFaceLandmarkTypeLeftCheek;
extern const char* const TSQFaceLandmarkTypeRightCheek;
extern const char* const TSQFaceLandmarkTypeNoseBase;

extern const char* const TSQFaceContourTypeFace;
extern const char* const TSQFaceContourTypeLeftEyebrowTop;
extern const char* const TSQFaceContourTypeLeftEyebrowBottom;
extern const char* const TSQFaceContourTypeRightEyebrowTop;
extern const char* const TSQFaceContourTypeRightEyebrowBottom;
extern const char* const TSQFaceContourTypeLeftEye;
extern const char* const TSQFaceContourTypeRightEye;
extern const char* const TSQFaceContourTypeUpperLipTop;
extern const char* const TSQFaceContourTypeUpperLipBottom;
extern const char* const TSQFaceContourTypeLowerLipTop;
extern const char* const TSQFaceContourTypeLowerLipBottom;
extern const char* const TSQFaceContourTypeNoseBridge;
extern const char* const TSQFaceContourTypeNoseBottom;
extern const char* const TSQFaceContourTypeLeftCheek;
extern const char* const TSQFaceContourTypeRightCheek;

// ---- Results ----

class TSQFaceLandmark {
 public:
  TSQFaceLandmark(TSQFaceLandmarkType type, double x, double y);
  const TSQFaceLandmarkType& type() const { return type_; }
  const std::shared_ptr<TSQVisionPoint>& position() const { return position_; }

 private:
  TSQFaceLandmarkType type_;
  std::shared_ptr<TSQVisionPoint> position_;
};

class TSQFaceContour {
 public:
  // No points give an empty `points`.
  TSQFaceContour(TSQFaceContourType type, const std::optional<std::vector<CGPoint>>& points);
  const TSQFaceContourType& type() const { return type_; }
  const std::vector<std::shared_ptr<TSQVisionPoint>>& points() const { return points_; }

 private:
  TSQFaceContourType type_;
  std::vector<std::shared_ptr<TSQVisionPoint>> points_;
};

class TSQFace {
 public:
  // The face of a mobile-vision feature (null: an empty face).
  explicit TSQFace(const TESSELOx_VNTFaceFeature* feature);

  CGRect frame() const { return frame_; }
  // The values of landmarksDict and contoursDict, in no defined order.
  std::vector<std::shared_ptr<TSQFaceLandmark>> landmarks() const;
  std::vector<std::shared_ptr<TSQFaceContour>> contours() const;
  const std::map<TSQFaceLandmarkType, std::shared_ptr<TSQFaceLandmark>>& landmarksDict() const {
    return landmarks_dict_;
  }
  const std::map<TSQFaceContourType, std::shared_ptr<TSQFaceContour>>& contoursDict() const {
    return contours_dict_;
  }
  std::shared_ptr<TSQFaceLandmark> landmarkOfType(const TSQFaceLandmarkType& type) const;
  std::shared_ptr<TSQFaceContour> contourOfType(const TSQFaceContourType& type) const;

  // The tracking id, or -1 when there is none.
  bool hasTrackingID() const { return has_tracking_id_; }
  int64_t trackingID() const { return tracking_id_; }
  // Degrees; each read only when its has-flag is set.
  bool hasHeadEulerAngleX() const { return values_[0].has; }
  double headEulerAngleX() const { return values_[0].value; }
  bool hasHeadEulerAngleY() const { return values_[1].has; }
  double headEulerAngleY() const { return values_[1].value; }
  bool hasHeadEulerAngleZ() const { return values_[2].has; }
  double headEulerAngleZ() const { return values_[2].value; }
  bool hasSmilingProbability() const { return values_[3].has; }
  double smilingProbability() const { return values_[3].value; }
  bool hasLeftEyeOpenProbability() const { return values_[4].has; }
  double leftEyeOpenProbability() const { return values_[4].value; }
  bool hasRightEyeOpenProbability() const { return values_[5].has; }
  double rightEyeOpenProbability() const { return values_[5].value; }

  // Takes `other`'s contours when it has any; otherwise keeps its own.
  void copyContoursFromFace(const TSQFace& other);

 private:
  struct Value {
    bool has = false;
    double value = 0;
  };
  CGRect frame_ = CGRectZero;
  bool has_tracking_id_ = false;
  int64_t tracking_id_ = -1;
  Value values_[6];
  std::map<TSQFaceLandmarkType, std::shared_ptr<TSQFaceLandmark>> landmarks_dict_;
  std::map<TSQFaceContourType, std::shared_ptr<TSQFaceContour>> contours_dict_;
};

#endif  // API_TSQ_FACE_H_
