// The host framework's classes and functions that the kit's public layers
// use: the vision image and point, detector options for an orientation, the
// context, log lines, delivery on the main thread, error objects and the
// analytics logger with its throttling and aggregation.
#ifndef PLATFORM_HOST_HOST_H_
#define PLATFORM_HOST_HOST_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "google/protobuf/message_lite.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/foundation.h"
#include "platform/host/analytics_events.pb.h"
#include "platform/media/core_graphics.h"
#include "platform/media/core_video.h"

// ---- Images ----

// An image of the host's imaging layer: a bitmap, a pixel buffer or a
// camera sample, with the EXIF orientation (1 to 8) of its content.
class KRLImage : public platform::Object {
 public:
  explicit KRLImage(CGImageRef image) : image_(std::move(image)) {}
  explicit KRLImage(CVPixelBufferRef pixel_buffer) : pixel_buffer_(std::move(pixel_buffer)) {}
  explicit KRLImage(CMSampleBufferRef sample_buffer) : sample_buffer_(std::move(sample_buffer)) {}

  const CGImageRef& image() const { return image_; }
  const CVPixelBufferRef& pixelBuffer() const { return pixel_buffer_; }
  const CMSampleBufferRef& sampleBuffer() const { return sample_buffer_; }
  int orientation() const { return orientation_; }
  void setOrientation(int orientation) { orientation_ = orientation; }

 private:
  CGImageRef image_;
  CVPixelBufferRef pixel_buffer_;
  CMSampleBufferRef sample_buffer_;
  int orientation_ = 1;
};

// The image the vision detectors take: exactly one of a bitmap, a camera
// sample or a pixel buffer, and the EXIF orientation of its content.
class TSQVisionImage : public platform::Object {
 public:
  explicit TSQVisionImage(CGImageRef image) : image_(std::move(image)) {}
  explicit TSQVisionImage(CMSampleBufferRef sample_buffer)
      : sample_buffer_(std::move(sample_buffer)) {}
  // The same picture as `image`, with its orientation.
  static std::shared_ptr<TSQVisionImage> initWithMLImage(const KRLImage& image);

  const CGImageRef& image() const { return image_; }
  const CMSampleBufferRef& sampleBuffer() const { return sample_buffer_; }
  const CVPixelBufferRef& pixelBuffer() const { return pixel_buffer_; }
  int orientation() const { return orientation_; }
  void setOrientation(int orientation) { orientation_ = orientation; }

  // The image record of analytics events.
  TESSELOx_EBRXImageInfo imageInfoProto() const;

 private:
  TSQVisionImage() = default;

  CGImageRef image_;
  CMSampleBufferRef sample_buffer_;
  CVPixelBufferRef pixel_buffer_;
  int orientation_ = 1;
};

class TSQVisionPoint : public platform::Object {
 public:
  TSQVisionPoint(double x, double y) : x_(x), y_(y) {}
  double x() const { return x_; }
  double y() const { return y_; }

 private:
  double x_;
  double y_;
};

class TSQVisionDetectorUtil {
 public:
  // Runtime options that hold `orientation` under
  // TESSELOx_VNTDetectorImageOrientation.
  static platform::Dictionary detectionOptionsForOrientation(int orientation);
};

// ---- Context ----

class TSQContext {
 public:
  explicit TSQContext(std::string name) : name_(std::move(name)) {}
  // The application's default context, named "[DEFAULT]".
  static std::shared_ptr<TSQContext> defaultContext();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// ---- Log lines, the main thread, errors ----

enum TSQLoggerLevel : int {
  TSQLoggerLevelError = 3,
  TSQLoggerLevelWarning = 4,
  TSQLoggerLevelNotice = 5,
  TSQLoggerLevelInfo = 6,
  TSQLoggerLevelDebug = 7,
};

// One log line with its message code. By default lines of warning level or
// worse go to standard error as "[TSQ][I-TSQ<code, six digits>] <message>".
void TSQLog(TSQLoggerLevel level, int code, const std::string& message);

// Sends every log line to `sink` instead (an empty function: the default);
// returns the previous sink.
using TSQLogSink = std::function<void(TSQLoggerLevel level, int code, const std::string& message)>;
TSQLogSink TSQSetLogSink(TSQLogSink sink);

// Runs `block` on the main thread: now when called there, else through the
// main queue.
void TSQSafeDispatchOnMain(platform::dispatch::Block block);

inline constexpr int64_t TSQMillisecondsPerSecond = 1000;

// The error domain and codes of the kit's errors.
inline constexpr char kTSQErrorDomain[] = "com.tesselo.ml";
enum TSQErrorCode : int64_t {
  TSQErrorCodeUnknown = 2,
  TSQErrorCodeInvalidArgument = 3,
  TSQErrorCodeInternal = 13,
};

// Store an error of that code with `description` in `*error` (when `error`
// is not null).
void tsq_saveInvalidArgumentMLErrorWithDescription(const std::string& description,
                                                   platform::ErrorPtr* error);
void tsq_saveUnknownMLErrorWithDescription(const std::string& description,
                                           platform::ErrorPtr* error);
void tsq_saveInternalMLErrorWithDescription(const std::string& description,
                                            platform::ErrorPtr* error);

// ---- Analytics ----

// What the analytics logger asks of the object whose events it aggregates.
class TSQAnalyticsLoggerAggregationProvider {
 public:
  virtual ~TSQAnalyticsLoggerAggregationProvider() = default;
  // The key under which the event is aggregated; null: not aggregated.
  virtual std::shared_ptr<const google::protobuf::MessageLite> aggregatedLogEventKeyFromLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) = 0;
  // The event that stands for `count` events of `key`; null: none.
  virtual std::shared_ptr<TESSELOx_EBRXEmbrixMlSdkLogEvent> aggregatedLogEventFromLogEventKey(
      const google::protobuf::MessageLite& key, uint64_t count,
      const TESSELOx_EBRXDurationStats& duration_stats) = 0;
  // The name of the aggregated events.
  virtual int aggregationEventNameFromCommonLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) = 0;
  // The duration of one event; none when it has none.
  virtual std::optional<uint64_t> durationMsFromLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) = 0;
};

// Sends analytics events. Throttled events of one name are sent at most once
// per throttle interval (1 s unless set); the others are counted per
// aggregation key with their durations and sent as one aggregated event per
// key when the interval has passed, on flush(), or when the logger goes.
// Sent events go to the process-wide transport. Safe from any thread.
class TSQAnalyticsLogger {
 public:
  using Transport = std::function<void(int name, const TESSELOx_EBRXEmbrixMlSdkLogEvent& event)>;

  TSQAnalyticsLogger(std::shared_ptr<TSQContext> context, std::string sdk_version, int logger_type);
  ~TSQAnalyticsLogger();

  static std::shared_ptr<TSQAnalyticsLogger> statsLoggerForContext(
      std::shared_ptr<TSQContext> context, const std::string& sdk_version, int logger_type);

  // Where every logger's events go (an empty function: nowhere); returns the
  // previous transport.
  static Transport SetTransport(Transport transport);

  void logEvent(const TESSELOx_EBRXEmbrixMlSdkLogEvent& event, int name);
  // `provider` is held weakly; aggregates of a provider that has gone are
  // dropped.
  void logThrottledEvent(const TESSELOx_EBRXEmbrixMlSdkLogEvent& event, int name,
                         const std::shared_ptr<TSQAnalyticsLoggerAggregationProvider>& provider);
  // Sends the aggregated events now.
  void flush();
  void setThrottleInterval(absl::Duration interval);

  const std::string& sdkVersion() const { return sdk_version_; }
  int loggerType() const { return logger_type_; }

 private:
  struct Aggregate {
    std::weak_ptr<TSQAnalyticsLoggerAggregationProvider> provider;
    std::shared_ptr<const google::protobuf::MessageLite> key;
    TESSELOx_EBRXEmbrixMlSdkLogEvent sample;
    uint64_t count = 0;
    std::vector<uint64_t> durations;
  };
  // Takes the pending aggregates (all of them, or those of `name`).
  std::vector<Aggregate> TakeAggregates(std::optional<int> name);
  static void Send(std::vector<Aggregate> aggregates);

  std::shared_ptr<TSQContext> context_;
  std::string sdk_version_;
  int logger_type_;
  std::mutex mutex_;
  absl::Duration throttle_interval_ = absl::Seconds(1);
  std::map<int, absl::Time> last_sent_;                             // by name
  std::map<int, std::map<std::string, Aggregate>> aggregates_;  // by name, then key bytes
};

#endif  // PLATFORM_HOST_HOST_H_
