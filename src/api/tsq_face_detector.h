// TSQFaceDetector: the class applications use to find faces.
//
//   std::shared_ptr<TSQFaceDetector> detector = TSQFaceDetector::faceDetectorWithOptions(&options);
//   detector->processImage(image, [](std::optional<TSQFaceArray> faces, platform::ErrorPtr error) {
//     ...  // on the main thread
//   });
//   // or, off the main thread:
//   platform::ErrorPtr error;
//   std::optional<TSQFaceArray> faces = detector->resultsInImage(image, &error);
//
// Detectors are shared per context and options. Each runs one or two
// mobile-vision detectors (contours in selfie mode, and everything else) and
// merges the faces both find. Asynchronous requests run one at a time on
// the detector's serial queue and complete on the main queue; synchronous
// ones run on the caller's thread, which must not be the main thread. The
// requests of one detector never overlap.
//
// Programming errors raise platform::Exception ("TSQInvalidOptions",
// "TSQInvalidImageClass", "TSQCannotCallOnMainThread"); run-time failures
// come back as errors. A detector the options ask for that could not be
// built, or that fails on the image, gives an error with the reason.
#ifndef API_TSQ_FACE_DETECTOR_H_
#define API_TSQ_FACE_DETECTOR_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/tsq_face.h"
#include "api/vnt_face_detector.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/foundation.h"
#include "platform/host/host.h"

using TSQFaceArray = std::vector<std::shared_ptr<TSQFace>>;
using TSQFaceDetectionCallback =
    std::function<void(std::optional<TSQFaceArray> faces, platform::ErrorPtr error)>;

class TSQFaceDetector : public TSQAnalyticsLoggerAggregationProvider,
                        public std::enable_shared_from_this<TSQFaceDetector> {
 public:
  // The shared detector of the default context for default options, or for
  // `options` (null raises "TSQInvalidOptions").
  static std::shared_ptr<TSQFaceDetector> faceDetector();
  static std::shared_ptr<TSQFaceDetector> faceDetectorWithOptions(
      const TSQFaceDetectorOptions* options);
  // Forgets the shared detectors; those handed out keep working.
  static void clearFaceDetectorInstances();

  // A new detector (not shared) with its own copy of the options.
  static std::shared_ptr<TSQFaceDetector> initWithOptions(
      const TSQFaceDetectorOptions& options, std::shared_ptr<TSQAnalyticsLogger> logger);
  ~TSQFaceDetector() override;

  // Finds the faces of `image` (a TSQVisionImage or a KRLImage; any other
  // class raises "TSQInvalidImageClass") and calls `completion` on the main
  // queue with them, or with no faces and an error.
  void processImage(const platform::ObjectPtr& image, TSQFaceDetectionCallback completion);
  void processVisionImage(std::shared_ptr<TSQVisionImage> image,
                          TSQFaceDetectionCallback completion);
  // The same, synchronously; on the main thread it raises
  // "TSQCannotCallOnMainThread". Nothing, with `*error` set, on failure.
  std::optional<TSQFaceArray> resultsInImage(const platform::ObjectPtr& image,
                                             platform::ErrorPtr* error);
  std::optional<TSQFaceArray> resultsInVisionImage(const std::shared_ptr<TSQVisionImage>& image,
                                                   platform::ErrorPtr* error);

  const TSQFaceDetectorOptions& options() const { return options_; }
  const std::shared_ptr<TESSELOx_VNTFaceDetector>& contourFaceDetector() const {
    return contour_face_detector_;
  }
  const std::shared_ptr<TESSELOx_VNTFaceDetector>& nonContourFaceDetector() const {
    return non_contour_face_detector_;
  }

  // ---- Detector choice ----
  // The cache key: "<context>|<performance>|<classification>|<landmark>|
  // <contour>|<min face size, six decimals>|<tracking 0 or 1>".
  static std::string keyForContext(const TSQContext& context,
                                   const TSQFaceDetectorOptions& options);
  static bool requireNonContourDetectorFromOptions(const TSQFaceDetectorOptions& options);
  // 0 contour only, 1 non-contour only, 2 both.
  static int vntDetectorTypeForOptions(const TSQFaceDetectorOptions& options);
  static platform::Dictionary contourDetectorOptions(const TSQFaceDetectorOptions& options);
  static platform::Dictionary nonContourDetectorOptions(const TSQFaceDetectorOptions& options);
  // The mobile-vision detectors the options ask for; null when not asked
  // for or when it cannot be built (`failure` then says why).
  static std::shared_ptr<TESSELOx_VNTFaceDetector> contourDetector(
      const TSQFaceDetectorOptions& options, std::string* failure = nullptr);
  static std::shared_ptr<TESSELOx_VNTFaceDetector> nonContourDetector(
      const TSQFaceDetectorOptions& options, std::string* failure = nullptr);
  static int faceModeOptionFromVisionDetectorMode(int64_t performance_mode);
  static int faceClassificationFromVisionDetectorClassification(int64_t classification_mode);
  static std::optional<TSQFaceArray> faceFeaturesFromVantorSuite(
      const std::optional<TESSELOx_VNTFaceFeatureArray>& features);

  // ---- Merging ----
  // Contour faces matched (IoU above 0.6) to non-contour faces become those
  // faces with the contours, in contour order; then the unmatched contour
  // faces, then the unmatched non-contour faces.
  static std::optional<TSQFaceArray> mergedFacesFromContourFaces(
      const std::optional<TSQFaceArray>& contour_faces,
      const std::optional<TSQFaceArray>& non_contour_faces);
  static bool isFace(const TSQFace* face, const TSQFace* other);

  // ---- Aggregation provider ----
  std::shared_ptr<const google::protobuf::MessageLite> aggregatedLogEventKeyFromLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) override;
  std::shared_ptr<TESSELOx_EBRXEmbrixMlSdkLogEvent> aggregatedLogEventFromLogEventKey(
      const google::protobuf::MessageLite& key, uint64_t count,
      const TESSELOx_EBRXDurationStats& duration_stats) override;
  int aggregationEventNameFromCommonLogEvent(const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) override;
  std::optional<uint64_t> durationMsFromLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) override;

 private:
  TSQFaceDetector(const TSQFaceDetectorOptions& options,
                  std::shared_ptr<TSQAnalyticsLogger> logger);

  std::optional<TSQFaceArray> detectedFacesInImage(const TSQVisionImage* image,
                                                   platform::ErrorPtr* error);
  // A request without an image: the invalid-argument error and an event of
  // a request refused before the detectors.
  void refuseMissingImage(const char* description, platform::ErrorPtr* error);
  // The faces of one mobile-vision detector; nothing on failure, with the
  // reason in `failure`.
  static std::optional<TSQFaceArray> facesFromRunningDetector(TESSELOx_VNTFaceDetector* detector,
                                                              const TSQVisionImage& image,
                                                              const platform::Dictionary& options,
                                                              std::string* failure);
  void logThrottledDetectionEvent(int error_code, double begin_time, const TSQVisionImage* image,
                                  std::optional<uint32_t> contour_faces,
                                  std::optional<uint32_t> non_contour_faces);
  static void logDetectionCallTiming(bool is_async, double start_time);

  const TSQFaceDetectorOptions options_;
  std::shared_ptr<TSQAnalyticsLogger> analytics_logger_;
  std::shared_ptr<TESSELOx_VNTFaceDetector> contour_face_detector_;
  std::shared_ptr<TESSELOx_VNTFaceDetector> non_contour_face_detector_;
  // Why a detector the options ask for is missing (empty when it is there).
  std::string contour_failure_;
  std::string non_contour_failure_;
  // Serialises the requests of this detector, queued or synchronous.
  std::mutex request_mutex_;
  std::unique_ptr<platform::dispatch::Queue> detection_serial_queue_;
};

#endif  // API_TSQ_FACE_DETECTOR_H_
