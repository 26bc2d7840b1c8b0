/*
 * Implements the host layer's image wrappers, default context, log and error helpers, and a
 * throttling analytics logger. Log lines and analytics events pass through process-wide hooks that
 * callers can replace. With no sink set, only levels up to TSQLoggerLevelWarning reach stderr, and
 * with no transport set, events are dropped. Each logger sends at most one event per name in each
 * throttle interval. Events arriving inside the interval are counted per aggregation key, and
 * those counts go out with the next sent event of that name, on flush, or when the logger is
 * destroyed.
 */
#include "platform/host/host.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "platform/host/vnt.h"

// ---- Images ----

std::shared_ptr<TSQVisionImage> TSQVisionImage::initWithMLImage(const KRLImage& image) {
  std::shared_ptr<TSQVisionImage> vision_image(new TSQVisionImage());
  // Copies every source the ML image holds; imageInfoProto later reports the first one that is
  // set.
  vision_image->image_ = image.image();
  vision_image->sample_buffer_ = image.sampleBuffer();
  vision_image->pixel_buffer_ = image.pixelBuffer();
  vision_image->orientation_ = image.orientation();
  return vision_image;
}

TESSELOx_EBRXImageInfo TSQVisionImage::imageInfoProto() const {
  TESSELOx_EBRXImageInfo info;
  // A bitmap takes precedence over any buffer also held.
  if (image_ != nullptr) {
    info.set_image_format(TESSELOx_EBRXImageInfo::BITMAP);
    info.set_width(image_->width());
    info.set_height(image_->height());
    return info;
  }
  // A sample buffer's pixels come from its image buffer; otherwise the bare pixel buffer is used.
  // If that is null, the width and height stay unset.
  const CVPixelBufferRef pixels =
      sample_buffer_ != nullptr ? CMSampleBufferGetImageBuffer(sample_buffer_) : pixel_buffer_;
  info.set_image_format(sample_buffer_ != nullptr ? TESSELOx_EBRXImageInfo::CMSAMPLEBUFFER
                                                  : TESSELOx_EBRXImageInfo::CVPIXELBUFFER);
  if (pixels != nullptr) {
    info.set_width(pixels->width());
    info.set_height(pixels->height());
  }
  return info;
}

platform::Dictionary TSQVisionDetectorUtil::detectionOptionsForOrientation(int orientation) {
  return {{TESSELOx_VNTDetectorImageOrientation, platform::Number(orientation)}};
}

std::shared_ptr<TSQContext> TSQContext::defaultContext() {
  // Allocated once and never freed, so the context outlives static destruction and every call
  // returns the same instance.
  static const std::shared_ptr<TSQContext>* const context =
      new std::shared_ptr<TSQContext>(std::make_shared<TSQContext>("[DEFAULT]"));
  return *context;
}

// ---- Log lines, the main thread, errors ----

namespace {

platform::Hook<TSQLogSink>& LogSink() {
  static auto* const sink = new platform::Hook<TSQLogSink>();
  return *sink;
}

void SaveError(int64_t code, const std::string& description, platform::ErrorPtr* error) {
  // A null out-parameter means the caller wants no error, so nothing is allocated.
  if (error == nullptr) return;
  *error = std::make_shared<const platform::Error>(
      platform::Error{kTSQErrorDomain, code, description});
}

}  // namespace

void TSQLog(TSQLoggerLevel level, int code, const std::string& message) {
  // Gets a copy of the sink under the hook's lock and calls it unlocked, so a sink may itself call
  // TSQSetLogSink without deadlocking.
  const TSQLogSink sink = LogSink().Get();
  if (sink) {
    sink(level, code, message);
  } else if (level <= TSQLoggerLevelWarning) {
    // The code is zero-padded to six digits; for example, code 42 prints as I-TSQ000042.
    std::fprintf(stderr, "[TSQ][I-TSQ%06d] %s\n", code, message.c_str());
  }
}

TSQLogSink TSQSetLogSink(TSQLogSink sink) { return LogSink().Set(std::move(sink)); }

void TSQSafeDispatchOnMain(platform::dispatch::Block block) {
  // On the main thread the block runs at once, before this returns. From any other thread it runs
  // only when the main queue is drained.
  if (platform::dispatch::IsMainThread()) {
    block();
  } else {
    platform::dispatch::MainQueue().Async(std::move(block));
  }
}

void tsq_saveInvalidArgumentMLErrorWithDescription(const std::string& description,
                                                   platform::ErrorPtr* error) {
  SaveError(TSQErrorCodeInvalidArgument, description, error);
}

void tsq_saveUnknownMLErrorWithDescription(const std::string& description,
                                           platform::ErrorPtr* error) {
  SaveError(TSQErrorCodeUnknown, description, error);
}

void tsq_saveInternalMLErrorWithDescription(const std::string& description,
                                            platform::ErrorPtr* error) {
  SaveError(TSQErrorCodeInternal, description, error);
}

// ---- Analytics ----

namespace {

platform::Hook<TSQAnalyticsLogger::Transport>& CurrentTransport() {
  static auto* const transport = new platform::Hook<TSQAnalyticsLogger::Transport>();
  return *transport;
}

void Transmit(int name, const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) {
  const TSQAnalyticsLogger::Transport transport = CurrentTransport().Get();
  if (transport) transport(name, event);
}

}  // namespace

TSQAnalyticsLogger::TSQAnalyticsLogger(std::shared_ptr<TSQContext> context,
                                       std::string sdk_version, int logger_type)
    : context_(std::move(context)), sdk_version_(std::move(sdk_version)), logger_type_(logger_type) {}

TSQAnalyticsLogger::~TSQAnalyticsLogger() { flush(); }

std::shared_ptr<TSQAnalyticsLogger> TSQAnalyticsLogger::statsLoggerForContext(
    std::shared_ptr<TSQContext> context, const std::string& sdk_version, int logger_type) {
  return std::make_shared<TSQAnalyticsLogger>(std::move(context), sdk_version, logger_type);
}

TSQAnalyticsLogger::Transport TSQAnalyticsLogger::SetTransport(Transport transport) {
  return CurrentTransport().Set(std::move(transport));
}

void TSQAnalyticsLogger::logEvent(const TESSELOx_EBRXEmbrixMlSdkLogEvent& event, int name) {
  Transmit(name, event);
}

void TSQAnalyticsLogger::logThrottledEvent(
    const TESSELOx_EBRXEmbrixMlSdkLogEvent& event, int name,
    const std::shared_ptr<TSQAnalyticsLoggerAggregationProvider>& provider) {
  const absl::Time now = absl::Now();
  bool send_now = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto last = last_sent_.find(name);
    // The first event of a name goes out, as does any event at least one interval after the last
    // one sent. With a 60 s interval, events at 0 s and 30 s send the first and aggregate the
    // second.
    if (last == last_sent_.end() || now - last->second >= throttle_interval_) {
      last_sent_[name] = now;
      send_now = true;
    }
  }
  if (send_now) {
    // Pending aggregates of this name go out before the event itself, outside the lock, because
    // Send calls providers and the transport.
    Send(TakeAggregates(name));
    Transmit(name, event);
    return;
  }
  if (provider == nullptr) return;
  // A throttled event without a provider or a key is dropped.
  std::shared_ptr<const google::protobuf::MessageLite> key =
      provider->aggregatedLogEventKeyFromLogEvent(event);
  if (key == nullptr) return;
  const std::optional<uint64_t> duration = provider->durationMsFromLogEvent(event);
  std::lock_guard<std::mutex> lock(mutex_);
  // Events whose keys serialize alike share one aggregate. The first such event supplies the
  // provider, key and sample kept for it.
  Aggregate& aggregate = aggregates_[name][key->SerializeAsString()];
  if (aggregate.count == 0) {
    aggregate.provider = provider;
    aggregate.key = std::move(key);
    aggregate.sample = event;
  }
  ++aggregate.count;
  if (duration.has_value()) aggregate.durations.push_back(*duration);
}

std::vector<TSQAnalyticsLogger::Aggregate> TSQAnalyticsLogger::TakeAggregates(
    std::optional<int> name) {
  std::vector<Aggregate> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = aggregates_.begin(); it != aggregates_.end();) {
    // With no name given, as in flush, the aggregates of every name are taken.
    if (name.has_value() && it->first != *name) {
      ++it;
      continue;
    }
    for (auto& entry : it->second) taken.push_back(std::move(entry.second));
    it = aggregates_.erase(it);
  }
  return taken;
}

void TSQAnalyticsLogger::Send(std::vector<Aggregate> aggregates) {
  for (Aggregate& aggregate : aggregates) {
    const std::shared_ptr<TSQAnalyticsLoggerAggregationProvider> provider =
        aggregate.provider.lock();
    if (provider == nullptr) continue;
    TESSELOx_EBRXDurationStats stats;
    // The duration stats stay unset when no event of this key reported a duration.
    if (!aggregate.durations.empty()) {
      uint64_t total = 0;
      for (const uint64_t duration : aggregate.durations) total += duration;
      stats.set_min_ms(*std::min_element(aggregate.durations.begin(), aggregate.durations.end()));
      stats.set_max_ms(*std::max_element(aggregate.durations.begin(), aggregate.durations.end()));
      stats.set_total_ms(total);
      // Integer division truncates: durations of 10 and 15 give a total of 25 and an average of
      // 12.
      stats.set_avg_ms(total / aggregate.durations.size());
    }
    const std::shared_ptr<TESSELOx_EBRXEmbrixMlSdkLogEvent> event =
        provider->aggregatedLogEventFromLogEventKey(*aggregate.key, aggregate.count, stats);
    if (event == nullptr) continue;
    // The aggregate goes out under the name the provider derives from its sample event, not under
    // the throttled event's name.
    Transmit(provider->aggregationEventNameFromCommonLogEvent(aggregate.sample), *event);
  }
}

// The destructor calls this too, so aggregates still pending then are sent if their providers
// exist.
void TSQAnalyticsLogger::flush() { Send(TakeAggregates(std::nullopt)); }

// Applies from the next throttled event on; send times already recorded are kept.
void TSQAnalyticsLogger::setThrottleInterval(absl::Duration interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  throttle_interval_ = interval;
}
