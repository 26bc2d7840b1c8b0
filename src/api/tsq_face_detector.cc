/*
 * Wraps up to two TESSELOx_VNTFaceDetector objects behind the public face-detection API, caches
 * one wrapper per context and options, and reports analytics. Construction builds a contour
 * detector with fixed settings and a non-contour detector from the options, each only when needed.
 * A request goes from processImage or resultsInImage through VisionImageOf to
 * detectedFacesInImage. That method runs the needed detectors under request_mutex_, converts their
 * features into TSQFace objects and merges the two lists by frame overlap. Asynchronous requests
 * run on a per-detector serial queue and complete on the main thread, while synchronous ones
 * refuse the main thread.
 */
#include "api/tsq_face_detector.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"

namespace {

using LogEventKey = TESSELOx_EBRXAggregatedOnDeviceFaceDetectionLogEvent::LogEventKey;

// Event names passed to the analytics logger: creation when a detector is built, detection for
// each request, and aggregated for summaries built from detection events.
constexpr int kCreationEventName = 2;
constexpr int kDetectionEventName = 1;
constexpr int kAggregatedDetectionEventName = 203;
// Error codes of detection events: kReachedDetectors once the detectors were consulted, and
// kRefusedBeforeDetectors when a request stopped earlier for a missing image or completion
// handler.
constexpr int kReachedDetectors = 0;
constexpr int kRefusedBeforeDetectors = 9999;

// ---- Process-wide state ----

struct Instances {
  std::mutex mutex;
  // Detectors keyed by keyForContext's text, read and written only while mutex is held.
  std::map<std::string, std::shared_ptr<TSQFaceDetector>> by_key;
};

Instances& gTesseloFaceDetectorInstances() {
  // Allocated once and never deleted, so the map stays usable even while other statics are being
  // destroyed.
  static Instances* const instances = new Instances();
  return *instances;
}

// False until the first detectedFacesInImage finishes in this process; events record its negation
// as is_cold_call.
std::atomic<bool> gIsColdCall{false};
// Call counts and summed seconds for each mode, which logDetectionCallTiming reads for running
// averages.
std::atomic<uint64_t> gDetectAsyncCount{0};
std::atomic<uint64_t> gDetectSyncCount{0};
std::atomic<double> gTotalDetectAsyncTime{0};
std::atomic<double> gTotalDetectSyncTime{0};

// Adds with a compare-exchange loop. Each failure, whether spurious or caused by a racing writer,
// reloads old and retries with old + value, so no addition is lost.
void AddTo(std::atomic<double>& total, double value) {
  double old = total.load();
  while (!total.compare_exchange_weak(old, old + value)) {
  }
}

// The vision image of an image argument; null for none; other classes raise.
std::shared_ptr<TSQVisionImage> VisionImageOf(const platform::ObjectPtr& image) {
  // A null image passes through, so the callers report the missing-image error. A TSQVisionImage
  // is used as is, a KRLImage is converted, and any other class throws on the caller's thread.
  if (image == nullptr) return nullptr;
  if (auto vision_image = std::dynamic_pointer_cast<TSQVisionImage>(image)) return vision_image;
  if (auto ml_image = std::dynamic_pointer_cast<KRLImage>(image)) {
    return TSQVisionImage::initWithMLImage(*ml_image);
  }
  throw platform::Exception("TSQInvalidImageClass", "Invalid input image class.");
}

}  // namespace

// ---- Instances ----

std::shared_ptr<TSQFaceDetector> TSQFaceDetector::faceDetector() {
  const TSQFaceDetectorOptions options;
  // Uses default-constructed options, so every such call with the same context reaches the same
  // cached detector.
  return faceDetectorWithOptions(&options);
}

std::shared_ptr<TSQFaceDetector> TSQFaceDetector::faceDetectorWithOptions(
    const TSQFaceDetectorOptions* options) {
  const std::shared_ptr<TSQContext> context = TSQContext::defaultContext();
  // Made before the cache lookup, and handed over only when a new detector is built; otherwise it
  // is dropped.
  std::shared_ptr<TSQAnalyticsLogger> logger =
      TSQAnalyticsLogger::statsLoggerForContext(context, "8.0.0", 6);
  if (options == nullptr) {
    throw platform::Exception("TSQInvalidOptions", "Detector options must not be nil.");
  }
  const std::string key = keyForContext(*context, *options);
  Instances& instances = gTesseloFaceDetectorInstances();
  std::lock_guard<std::mutex> lock(instances.mutex);
  // operator[] inserts an empty slot for a new key, which is filled while the lock is still held.
  // Concurrent callers with equal keys therefore get the same object, built only once.
  std::shared_ptr<TSQFaceDetector>& entry = instances.by_key[key];
  if (entry == nullptr) entry = initWithOptions(*options, std::move(logger));
  return entry;
}

void TSQFaceDetector::clearFaceDetectorInstances() {
  Instances& instances = gTesseloFaceDetectorInstances();
  // The map is swapped out under the lock and destroyed when forgotten leaves scope, after the
  // lock is released. Detectors with no other owner are therefore torn down without holding the
  // mutex.
  std::map<std::string, std::shared_ptr<TSQFaceDetector>> forgotten;
  {
    std::lock_guard<std::mutex> lock(instances.mutex);
    forgotten.swap(instances.by_key);
  }
}

std::shared_ptr<TSQFaceDetector> TSQFaceDetector::initWithOptions(
    const TSQFaceDetectorOptions& options, std::shared_ptr<TSQAnalyticsLogger> logger) {
  // Detectors must be owned by a shared_ptr, because requests take weak_from_this and analytics
  // pass shared_from_this.
  return std::shared_ptr<TSQFaceDetector>(new TSQFaceDetector(options, std::move(logger)));
}

TSQFaceDetector::TSQFaceDetector(const TSQFaceDetectorOptions& options,
                                 std::shared_ptr<TSQAnalyticsLogger> logger)
    : options_(options), analytics_logger_(std::move(logger)) {
  // Either member may be null when the options do not need that detector or building it did not
  // succeed. Each failure string is handed to the builder and later reported by
  // detectedFacesInImage.
  contour_face_detector_ = contourDetector(options_, &contour_failure_);
  non_contour_face_detector_ = nonContourDetector(options_, &non_contour_failure_);
  // Serial queue: the processVisionImage requests of one detector run one at a time, in submission
  // order.
  detection_serial_queue_ =
      std::make_unique<platform::dispatch::Queue>("com.tesselo.ml.facedetector.detection");
  // One creation event per detector instance, carrying the options record.
  TESSELOx_EBRXEmbrixMlSdkLogEvent event;
  *event.mutable_on_device_face_detection_log_event()->mutable_detector_options() =
      options_.faceDetectorOptionsProto();
  if (analytics_logger_ != nullptr) analytics_logger_->logEvent(event, kCreationEventName);
}

TSQFaceDetector::~TSQFaceDetector() = default;

// ---- Detector choice ----

std::string TSQFaceDetector::keyForContext(const TSQContext& context,
                                           const TSQFaceDetectorOptions& options) {
  // Fields in order are: context name, performance, classification, landmark and contour mode,
  // minimum size with six decimals, and tracking as 0 or 1. Default options give a key ending in
  // |1|1|1|1|0.100000|0.
  return absl::StrFormat("%s|%lu|%lu|%lu|%lu|%f|%d", context.name(),
                         static_cast<unsigned long>(options.performanceMode()),
                         static_cast<unsigned long>(options.classificationMode()),
                         static_cast<unsigned long>(options.landmarkMode()),
                         static_cast<unsigned long>(options.contourMode()), options.minFaceSize(),
                         options.isTrackingEnabled() ? 1 : 0);
}

bool TSQFaceDetector::requireNonContourDetectorFromOptions(const TSQFaceDetectorOptions& options) {
  // True when contours are off or any option that only the non-contour detector serves is on.
  // Example: contour All with landmark All needs both detectors, while contour All with every
  // other default needs only the contour one.
  return options.contourMode() == TSQFaceDetectorContourModeNone ||
         options.landmarkMode() == TSQFaceDetectorLandmarkModeAll ||
         options.classificationMode() == TSQFaceDetectorClassificationModeAll ||
         options.performanceMode() == TSQFaceDetectorPerformanceModeAccurate;
}

int TSQFaceDetector::vntDetectorTypeForOptions(const TSQFaceDetectorOptions& options) {
  // The three cases detectedFacesInImage switches on: 1 runs only the non-contour detector, 2 runs
  // both and merges, and 0 runs only the contour detector.
  if (options.contourMode() != TSQFaceDetectorContourModeAll) return 1;
  return requireNonContourDetectorFromOptions(options) ? 2 : 0;
}

platform::Dictionary TSQFaceDetector::contourDetectorOptions(const TSQFaceDetectorOptions& options) {
  // Apart from the minimum face size, these settings ignore the options: tracking is always off
  // and only the prominent face is requested.
  return {
      {TESSELOx_VNTDetectorFaceLandmarkType, platform::Number(4)},
      {TESSELOx_VNTDetectorFaceMode, platform::Number(202)},
      {TESSELOx_VNTDetectorFaceClassificationType, platform::Number(1)},
      {TESSELOx_VNTDetectorFaceMinSize, platform::Number(options.minFaceSize())},
      {TESSELOx_VNTDetectorFaceTrackingEnabled, platform::Number(false)},
      {kVNTDetectorProminentFaceOnly, platform::Number(true)},
  };
}

platform::Dictionary TSQFaceDetector::nonContourDetectorOptions(
    const TSQFaceDetectorOptions& options) {
  // Landmark mode None gives 1, and any other value, unknown ones included, gives 2. Mode and
  // classification go through the two helpers below.
  return {
      {TESSELOx_VNTDetectorFaceLandmarkType,
       platform::Number(options.landmarkMode() == TSQFaceDetectorLandmarkModeNone ? 1 : 2)},
      {TESSELOx_VNTDetectorFaceMode,
       platform::Number(faceModeOptionFromVisionDetectorMode(options.performanceMode()))},
      {TESSELOx_VNTDetectorFaceClassificationType,
       platform::Number(
           faceClassificationFromVisionDetectorClassification(options.classificationMode()))},
      {TESSELOx_VNTDetectorFaceMinSize, platform::Number(options.minFaceSize())},
      {TESSELOx_VNTDetectorFaceTrackingEnabled, platform::Number(options.isTrackingEnabled())},
  };
}

std::shared_ptr<TESSELOx_VNTFaceDetector> TSQFaceDetector::contourDetector(
    const TSQFaceDetectorOptions& options, std::string* failure) {
  // Returns null without any attempt when contour mode is not All, so contour_failure_ stays
  // empty.
  if (options.contourMode() != TSQFaceDetectorContourModeAll) return nullptr;
  return TESSELOx_VNTFaceDetector::initWithOptions(contourDetectorOptions(options), failure);
}

std::shared_ptr<TESSELOx_VNTFaceDetector> TSQFaceDetector::nonContourDetector(
    const TSQFaceDetectorOptions& options, std::string* failure) {
  // Returns null without any attempt when the options need no non-contour detector, so
  // non_contour_failure_ stays empty.
  if (!requireNonContourDetectorFromOptions(options)) return nullptr;
  return TESSELOx_VNTFaceDetector::initWithOptions(nonContourDetectorOptions(options), failure);
}

int TSQFaceDetector::faceModeOptionFromVisionDetectorMode(int64_t performance_mode) {
  // Only Accurate selects 201; Fast and any unknown value select 200.
  return performance_mode == TSQFaceDetectorPerformanceModeAccurate ? 201 : 200;
}

int TSQFaceDetector::faceClassificationFromVisionDetectorClassification(
    int64_t classification_mode) {
  // Only All selects 2; anything else selects 1.
  return classification_mode == TSQFaceDetectorClassificationModeAll ? 2 : 1;
}

std::optional<TSQFaceArray> TSQFaceDetector::faceFeaturesFromVantorSuite(
    const std::optional<TESSELOx_VNTFaceFeatureArray>& features) {
  // nullopt stays nullopt, distinct from an empty array, and the run lambda in
  // detectedFacesInImage counts only nullopt as a failure.
  if (!features.has_value()) return std::nullopt;
  TSQFaceArray faces;
  faces.reserve(features->size());
  for (const std::shared_ptr<TESSELOx_VNTFaceFeature>& feature : *features) {
    // A null feature becomes an empty TSQFace rather than being skipped, so the face count always
    // equals the feature count.
    faces.push_back(std::make_shared<TSQFace>(feature.get()));
  }
  return faces;
}

// ---- Requests ----

void TSQFaceDetector::processImage(const platform::ObjectPtr& image,
                                   TSQFaceDetectionCallback completion) {
  // VisionImageOf runs on the caller's thread, so an unsupported image class throws before
  // anything is queued.
  processVisionImage(VisionImageOf(image), std::move(completion));
}

std::optional<TSQFaceArray> TSQFaceDetector::resultsInImage(const platform::ObjectPtr& image,
                                                            platform::ErrorPtr* error) {
  return resultsInVisionImage(VisionImageOf(image), error);
}

void TSQFaceDetector::processVisionImage(std::shared_ptr<TSQVisionImage> image,
                                         TSQFaceDetectionCallback completion) {
  // Taken before queuing, so the async timing also covers the wait on the serial queue and the hop
  // to the main thread.
  const double start = platform::SystemUptime();
  // The weak capture means a queued block does not keep the detector alive; if the detector is
  // gone when the block runs, the completion gets an unknown error.
  std::weak_ptr<TSQFaceDetector> weak_self = weak_from_this();
  detection_serial_queue_->Async([weak_self, image = std::move(image),
                                  completion = std::move(completion), start] {
    const std::shared_ptr<TSQFaceDetector> self = weak_self.lock();
    // A missing completion is only logged, with a refusal event if the detector still exists; no
    // detection runs.
    if (!completion) {
      TSQLog(TSQLoggerLevelWarning, 9000,
             "Completion handler was nil: processImage:completion:.");
      if (self != nullptr) {
        self->logThrottledDetectionEvent(kRefusedBeforeDetectors, platform::SystemUptime(),
                                         image.get(), std::nullopt, std::nullopt);
      }
      return;
    }
    if (self == nullptr) {
      platform::ErrorPtr error;
      tsq_saveUnknownMLErrorWithDescription("Failed to run face detector because self is nil.",
                                            &error);
      // Every completion call in this block goes through TSQSafeDispatchOnMain, for errors as well
      // as results.
      TSQSafeDispatchOnMain([completion, error] { completion(std::nullopt, error); });
      return;
    }
    if (image == nullptr) {
      platform::ErrorPtr error;
      self->refuseMissingImage("Input image must not be nil.", &error);
      TSQSafeDispatchOnMain([completion, error] { completion(std::nullopt, error); });
      return;
    }
    platform::ErrorPtr error;
    std::optional<TSQFaceArray> faces = self->detectedFacesInImage(image.get(), &error);
    TSQSafeDispatchOnMain([completion, faces = std::move(faces), error, start] {
      // Timing is recorded only for results with at least one face, so failed and empty calls
      // leave the averages unchanged.
      if (faces.has_value() && !faces->empty()) logDetectionCallTiming(true, start);
      completion(faces, error);
    });
  });
}

std::optional<TSQFaceArray> TSQFaceDetector::resultsInVisionImage(
    const std::shared_ptr<TSQVisionImage>& image, platform::ErrorPtr* error) {
  // Synchronous detection from the main thread throws instead of blocking it.
  if (platform::dispatch::IsMainThread()) {
    throw platform::Exception("TSQCannotCallOnMainThread",
                              "This method must be called on a background thread.");
  }
  if (image == nullptr) {
    refuseMissingImage("Input image must not be nil.", error);
    return std::nullopt;
  }
  const double start = platform::SystemUptime();
  std::optional<TSQFaceArray> faces = detectedFacesInImage(image.get(), error);
  if (faces.has_value() && !faces->empty()) logDetectionCallTiming(false, start);
  return faces;
}

std::optional<TSQFaceArray> TSQFaceDetector::detectedFacesInImage(const TSQVisionImage* image,
                                                                  platform::ErrorPtr* error) {
  // Checked again here because both request kinds share this path.
  if (image == nullptr) {
    refuseMissingImage("Input vision image must not be nil.", error);
    return std::nullopt;
  }
  const double begin = platform::SystemUptime();
  // One orientation-based option set is shared by both detector runs.
  const platform::Dictionary runtime_options =
      TSQVisionDetectorUtil::detectionOptionsForOrientation(image->orientation());
  std::optional<TSQFaceArray> contour_faces, non_contour_faces, result;
  std::vector<std::string> failures;
  // Runs one detector the options ask for; a missing one fails with the
  // reason it could not be built.
  const auto run = [&](const std::shared_ptr<TESSELOx_VNTFaceDetector>& detector,
                       const std::string& creation_failure) -> std::optional<TSQFaceArray> {
    // The failure text starts as the creation failure, and facesFromRunningDetector may replace
    // it. A null detector therefore reports why it was not built, and each nullopt result adds one
    // entry to failures.
    std::string failure = creation_failure;
    std::optional<TSQFaceArray> faces;
    if (detector != nullptr) {
      faces = facesFromRunningDetector(detector.get(), *image, runtime_options, &failure);
    }
    if (!faces.has_value()) failures.push_back(failure);
    return faces;
  };
  {
    // request_mutex_ keeps a synchronous call and a queued block from running this object's
    // detectors at the same time.
    std::lock_guard<std::mutex> lock(request_mutex_);
    switch (vntDetectorTypeForOptions(options_)) {
      case 2:
        contour_faces = run(contour_face_detector_, contour_failure_);
        non_contour_faces = run(non_contour_face_detector_, non_contour_failure_);
        result = mergedFacesFromContourFaces(contour_faces, non_contour_faces);
        break;
      case 0:
        contour_faces = run(contour_face_detector_, contour_failure_);
        result = contour_faces;
        break;
      default:
        // Skips the run when there is neither a detector nor a recorded failure. Example: contour
        // mode 3 with other defaults gives type 1 but needs no non-contour detector, so the call
        // returns an empty array with no error.
        if (non_contour_face_detector_ != nullptr || !non_contour_failure_.empty()) {
          non_contour_faces = run(non_contour_face_detector_, non_contour_failure_);
        }
        result = non_contour_faces;
        break;
    }
  }
  // A missing result becomes an empty array here, but a recorded failure below still makes the
  // call return nullopt.
  if (!result.has_value()) {
    TSQLog(TSQLoggerLevelInfo, 9001,
           "An empty result was returned from VNTFaceDetector in FaceDetector.");
    result.emplace();
  }
  const auto count = [](const std::optional<TSQFaceArray>& faces) {
    // Detectors that did not run or returned nothing count as 0, so the event always carries both
    // counts.
    return static_cast<uint32_t>(faces.has_value() ? faces->size() : 0);
  };
  logThrottledDetectionEvent(kReachedDetectors, begin, image, count(contour_faces),
                             count(non_contour_faces));
  // Set after logging, so the first event of the process reports is_cold_call as true and later
  // events report false.
  gIsColdCall = true;
  // Any failure fails the whole call, even when the other detector returned faces; two failures
  // are joined as "first; second".
  if (!failures.empty()) {
    tsq_saveInternalMLErrorWithDescription(absl::StrJoin(failures, "; "), error);
    return std::nullopt;
  }
  return result;
}

std::optional<TSQFaceArray> TSQFaceDetector::facesFromRunningDetector(
    TESSELOx_VNTFaceDetector* detector, const TSQVisionImage& image,
    const platform::Dictionary& options, std::string* failure) {
  if (detector == nullptr) return std::nullopt;
  std::optional<TESSELOx_VNTFaceFeatureArray> features;
  // Pixel sources are tried in order (image, then sample buffer, then pixel buffer), and only the
  // first one present is used.
  if (image.image() != nullptr) {
    features = detector->featuresInImage(*image.image(), options, failure);
  } else if (image.sampleBuffer() != nullptr) {
    features = detector->featuresInBuffer(*image.sampleBuffer(), options, failure);
  } else if (image.pixelBuffer() != nullptr) {
    features = detector->featuresInPixelBuffer(*image.pixelBuffer(), options, failure);
  } else {
    *failure = "The image holds no pixels.";
  }
  // With no source, features stays nullopt, so the call returns nullopt with the failure text set.
  return faceFeaturesFromVantorSuite(features);
}

void TSQFaceDetector::refuseMissingImage(const char* description, platform::ErrorPtr* error) {
  tsq_saveInvalidArgumentMLErrorWithDescription(description, error);
  // The event has no image info and no face counts; its begin time is now, so its duration is
  // about zero.
  logThrottledDetectionEvent(kRefusedBeforeDetectors, platform::SystemUptime(), nullptr,
                             std::nullopt, std::nullopt);
}

// ---- Merging ----

std::optional<TSQFaceArray> TSQFaceDetector::mergedFacesFromContourFaces(
    const std::optional<TSQFaceArray>& contour_faces,
    const std::optional<TSQFaceArray>& non_contour_faces) {
  // A side that is missing or empty yields the other side unchanged. For example, contour nullopt
  // with an empty non-contour array returns the empty array, and two nullopt sides return nullopt.
  if (!contour_faces.has_value() || contour_faces->empty()) return non_contour_faces;
  if (!non_contour_faces.has_value() || non_contour_faces->empty()) return contour_faces;
  // Greedy matching: each contour face takes the first still-unmatched non-contour face that
  // isFace accepts, and that face receives its contours. The output lists matched faces first,
  // then unmatched contour faces, then unmatched non-contour faces.
  TSQFaceArray unmatched_contour = *contour_faces;
  TSQFaceArray unmatched_non_contour = *non_contour_faces;
  TSQFaceArray merged;
  for (const std::shared_ptr<TSQFace>& contour_face : *contour_faces) {
    for (auto it = unmatched_non_contour.begin(); it != unmatched_non_contour.end(); ++it) {
      if (!isFace(contour_face.get(), it->get())) continue;
      (*it)->copyContoursFromFace(*contour_face);
      merged.push_back(*it);
      // Found by pointer; each contour face is matched at most once, since the outer loop visits
      // it only once.
      unmatched_contour.erase(
          std::find(unmatched_contour.begin(), unmatched_contour.end(), contour_face));
      // Erasing invalidates it, so the loop breaks right after.
      unmatched_non_contour.erase(it);
      break;
    }
  }
  merged.insert(merged.end(), unmatched_contour.begin(), unmatched_contour.end());
  merged.insert(merged.end(), unmatched_non_contour.begin(), unmatched_non_contour.end());
  return merged;
}

bool TSQFaceDetector::isFace(const TSQFace* face, const TSQFace* other) {
  // Compares intersection over union of the two frames; a null face counts as a zero rectangle.
  const CGRect a = face != nullptr ? face->frame() : CGRectZero;
  const CGRect b = other != nullptr ? other->frame() : CGRectZero;
  const CGRect intersection = CGRectIntersection(a, b);
  if (CGRectIsEmpty(intersection)) return false;
  const double inter = CGRectGetWidth(intersection) * CGRectGetHeight(intersection);
  const double union_area =
      CGRectGetWidth(a) * CGRectGetHeight(a) + CGRectGetWidth(b) * CGRectGetHeight(b) - inter;
  // The union guard avoids dividing by almost nothing. Example: 10×10 frames offset by 2 in x
  // overlap by 80 with a union of 120, a ratio of 0.67, so they are one face. Offset by 3 gives
  // 70/130 ≈ 0.54, so they are two faces.
  return !(union_area < 1e-5) && inter / union_area > 0.6;
}

// ---- Analytics ----

void TSQFaceDetector::logThrottledDetectionEvent(int error_code, double begin_time,
                                                 const TSQVisionImage* image,
                                                 std::optional<uint32_t> contour_faces,
                                                 std::optional<uint32_t> non_contour_faces) {
  // Without a logger, no event is built.
  if (analytics_logger_ == nullptr) return;
  const double now = platform::SystemUptime();
  TESSELOx_EBRXEmbrixMlSdkLogEvent event;
  TESSELOx_EBRXOnDeviceFaceDetectionLogEvent* detection =
      event.mutable_on_device_face_detection_log_event();
  *detection->mutable_detector_options() = options_.faceDetectorOptionsProto();
  if (image != nullptr) *detection->mutable_image_info() = image->imageInfoProto();
  if (contour_faces.has_value()) detection->set_contour_detected_faces(*contour_faces);
  if (non_contour_faces.has_value()) detection->set_non_contour_detected_faces(*non_contour_faces);
  TESSELOx_EBRXInferenceCommonLogEvent* common = detection->mutable_inference_common_log_event();
  // A non-positive begin time leaves the duration unset; otherwise the elapsed seconds are scaled
  // by TSQMillisecondsPerSecond and truncated.
  if (begin_time > 0) {
    common->set_duration_ms(
        static_cast<uint64_t>(static_cast<double>(TSQMillisecondsPerSecond) * (now - begin_time)));
  }
  common->set_error_code(error_code);
  common->set_is_cold_call(!gIsColdCall);
  // shared_from_this requires the detector to be owned by a shared_ptr, which initWithOptions
  // ensures.
  analytics_logger_->logThrottledEvent(event, kDetectionEventName, shared_from_this());
}

void TSQFaceDetector::logDetectionCallTiming(bool is_async, double start_time) {
  const double elapsed = platform::SystemUptime() - start_time;
  if (is_async) {
    ++gDetectAsyncCount;
    AddTo(gTotalDetectAsyncTime, elapsed);
  } else {
    ++gDetectSyncCount;
    AddTo(gTotalDetectSyncTime, elapsed);
  }
  // Example: two sync calls of 0.010 s and 0.030 s give a total of 0.040, a count of 2 and an
  // average of 20.00 ms; a mode with no calls shows 0.
  const auto average_ms = [](const std::atomic<double>& total, const std::atomic<uint64_t>& count) {
    const uint64_t n = count.load();
    return n == 0 ? 0.0 : total.load() / static_cast<double>(n) * 1000;
  };
  TSQLog(TSQLoggerLevelInfo, 9002,
         absl::StrFormat("Tesselo Face Detection Timing: [Async: (Avg: %.2f ms, Count: %lu), "
                         "Sync: (Avg: %.2f ms, Count: %lu)]",
                         average_ms(gTotalDetectAsyncTime, gDetectAsyncCount),
                         static_cast<unsigned long>(gDetectAsyncCount.load()),
                         average_ms(gTotalDetectSyncTime, gDetectSyncCount),
                         static_cast<unsigned long>(gDetectSyncCount.load())));
}

// The key holds every field except duration, so events that differ only in duration aggregate
// under one key.
std::shared_ptr<const google::protobuf::MessageLite>
TSQFaceDetector::aggregatedLogEventKeyFromLogEvent(const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) {
  const TESSELOx_EBRXOnDeviceFaceDetectionLogEvent& detection =
      event.on_device_face_detection_log_event();
  if (!detection.has_inference_common_log_event()) {
    TSQLog(TSQLoggerLevelError, 9003, "Failed to parse a EBRXInferenceCommonLogEvent.");
    return nullptr;
  }
  auto key = std::make_shared<LogEventKey>();
  key->set_error_code(detection.inference_common_log_event().error_code());
  key->set_is_cold_call(detection.inference_common_log_event().is_cold_call());
  key->set_contour_detected_faces(detection.contour_detected_faces());
  key->set_non_contour_detected_faces(detection.non_contour_detected_faces());
  *key->mutable_detector_options() = detection.detector_options();
  return key;
}

std::shared_ptr<TESSELOx_EBRXEmbrixMlSdkLogEvent>
TSQFaceDetector::aggregatedLogEventFromLogEventKey(
    const google::protobuf::MessageLite& key, uint64_t count,
    const TESSELOx_EBRXDurationStats& duration_stats) {
  // A key of any other message type is rejected with null.
  const LogEventKey* event_key = dynamic_cast<const LogEventKey*>(&key);
  if (event_key == nullptr) {
    TSQLog(TSQLoggerLevelError, 9004,
           "Failed to parse a EBRXAggregatedOnDeviceFaceDetectionLogEvent_LogEventKey.");
    return nullptr;
  }
  auto event = std::make_shared<TESSELOx_EBRXEmbrixMlSdkLogEvent>();
  TESSELOx_EBRXAggregatedOnDeviceFaceDetectionLogEvent* aggregated =
      event->mutable_aggregated_on_device_face_detection_log_event();
  *aggregated->mutable_log_event_key() = *event_key;
  *aggregated->mutable_inference_duration_stats() = duration_stats;
  aggregated->set_event_count(count);
  // Every aggregated event gets kAggregatedDetectionEventName, the same name
  // aggregationEventNameFromCommonLogEvent returns for any input.
  event->set_event_name(kAggregatedDetectionEventName);
  return event;
}

int TSQFaceDetector::aggregationEventNameFromCommonLogEvent(
    const TESSELOx_EBRXEmbrixMlSdkLogEvent&) {
  return kAggregatedDetectionEventName;
}

std::optional<uint64_t> TSQFaceDetector::durationMsFromLogEvent(
    const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) {
  const TESSELOx_EBRXOnDeviceFaceDetectionLogEvent& detection =
      event.on_device_face_detection_log_event();
  if (!detection.has_inference_common_log_event()) {
    TSQLog(TSQLoggerLevelError, 9003, "Failed to parse a EBRXInferenceCommonLogEvent.");
    return std::nullopt;
  }
  // An unset duration reads as the field's default value.
  return detection.inference_common_log_event().duration_ms();
}
