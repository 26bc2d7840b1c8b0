// Tracers: reference-counted records of one traced request, held by the
// trace contexts (base/context.h) of the threads that work for it. A trace
// context without an interesting tracer stands on the process-wide no-op
// tracer. The consumer, sink and source interfaces through which traces are
// collected stand beside it; the kit defines no tracer of its own besides
// the no-op one.
#ifndef BASE_TRACER_H_
#define BASE_TRACER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/time/time.h"
#include "util/task/source_location.h"

ABSL_DECLARE_FLAG(bool, tracer_debug_refcounts);

class TraceContext;
class IOBuffer;
namespace proto2 {
class Message;
}  // namespace proto2
namespace perftools {
namespace tracing {
class TraceSourceLocation;
}  // namespace tracing
}  // namespace perftools

namespace base {

class Tracer;
class AnnotationMap;
class TypedAnnotationMap;
class TraceBuffer;
class ChildSampler;

// Trace-mask bits of tracers and trace contexts.
inline constexpr uint32_t kPersistentTracingBit = 0x1;
inline constexpr uint32_t kTracingOnBit = 0x800;

// Receives a tracer's entries when the tracer finishes.
class TraceConsumer {
 public:
  virtual ~TraceConsumer() = default;
  virtual void Consume(Tracer* tracer) = 0;
  virtual void Discard(Tracer* tracer) = 0;
};

// A source of trace entries attached to a tracer.
class TraceEntrySource {
 public:
  virtual ~TraceEntrySource() = default;
  virtual void EmitEntries(class TraceEntrySink* sink) = 0;
  virtual void Detached() = 0;
};

// Receives trace entries as channel, time and text.
class TraceEntrySink {
 public:
  virtual ~TraceEntrySink() = default;
  virtual void Emit(int channel, absl::Time time, const char* text,
                    int length) = 0;
  // Emits the text; the place is not kept.
  virtual void EmitWithSourceLocation(int channel, absl::Time time,
                                      util::SourceLocation location,
                                      const char* text, int length);
  // Emits the text that `fill` builds.
  virtual void EmitLazy(int channel, absl::Time time,
                        void (*fill)(void* arg, std::string* text), void* arg);
};

// Told before a tracer whose last reference went is destroyed.
class TracerNotification {
 public:
  virtual ~TracerNotification() = default;
  // True when the notification takes the tracer over.
  virtual bool BeforeDestroy(Tracer* tracer) = 0;
};

// Names the callers allowed to install a notification.
struct NotificationAccess {};
// Names the callers allowed to reach a tracer's buffer.
struct TraceBufferAccess {};

class Tracer {
 public:
  // Identifiers and effective mask of `context`; with persistent or
  // tracing-on bits in the mask, the initiator of the context's tracer
  // (when it has a real one), else 1.
  explicit Tracer(const TraceContext& context);
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  // The reference count must be 0.
  virtual ~Tracer();

  virtual void Attach(TraceEntrySource* source) = 0;
  virtual bool IsInteresting() const;  // persistent tracing
  virtual void Detach(TraceEntrySource* source, bool flush) = 0;
  virtual void SetMaxBytesToKeep(int bytes) = 0;
  virtual void SetMaxBytesToKeepPerEntry(int bytes) = 0;
  virtual void SetSourceLocation(uint64_t location);
  virtual std::optional<uint64_t> source_location() const;
  virtual std::string ToString() const = 0;
  virtual void EmitPreformattedHTML(IOBuffer* out) const;
  virtual void EmitTraceEntrySources(TraceEntrySink* sink) = 0;
  virtual std::string name() const = 0;
  // A non-OK status marks the tracer as failed.
  virtual void set_status(const absl::Status& status);
  // UNKNOWN "unknown" when marked as failed, else OK.
  virtual absl::Status status() const;
  virtual void SetErrorStatus();
  virtual bool GetErrorStatus() const;
  virtual const AnnotationMap* GetAnnotationMap() const = 0;
  virtual const TraceBuffer* GetTraceBuffer(TraceBufferAccess) const;
  virtual TraceBuffer* GetTraceBuffer(TraceBufferAccess access);
  virtual const TypedAnnotationMap* GetTypedAnnotationMap() const;
  virtual void AttachTraceConsumer(TraceConsumer* consumer) = 0;
  virtual void SetChildSampler(std::unique_ptr<ChildSampler> sampler);
  virtual ChildSampler* GetChildSampler() const;
  virtual void ChannelPrintFormattedStringImpl(
      int channel, absl::FunctionRef<int(char*, size_t)> format,
      util::SourceLocation location) = 0;
  virtual void NotifyTraceConsumers() = 0;
  virtual void ChannelPrintLiteralImpl(int channel, const char* text,
                                       util::SourceLocation location) = 0;
  virtual void ChannelPrintStringViewImpl(int channel, std::string_view text,
                                          util::SourceLocation location) = 0;
  // Forwards to the form below, dropping time and trace location.
  virtual void ChannelPrintProtoImpl(
      int channel, const proto2::Message& message, absl::Time time,
      const perftools::tracing::TraceSourceLocation& trace_location);
  virtual void ChannelPrintProtoImpl(int channel,
                                     const proto2::Message& message,
                                     util::SourceLocation location);
  // Runs when the last reference goes: stamps the unreference time and
  // notifies the consumers.
  virtual void OnRefCountZero();

  uint64_t rpc_id() const { return rpc_id_; }
  uint64_t parent_rpc_id() const { return parent_rpc_id_; }
  uint64_t global_id() const { return global_id_; }
  uint32_t mask() const { return mask_.load(std::memory_order_relaxed); }
  uint64_t initiator() const {
    return initiator_.load(std::memory_order_relaxed);
  }
  uint64_t inverse_sampling_probability() const {
    return inverse_sampling_probability_;
  }
  void set_inverse_sampling_probability(uint64_t value) {
    inverse_sampling_probability_ = value;
  }
  int32_t ref_count() const {
    return ref_count_.load(std::memory_order_relaxed);
  }

  // mask = set | (mask & ~clear), atomically.
  void UpdateMask(uint32_t set, uint32_t clear);

  // Start clears the stop and unreference times; stop times are kept once
  // set; the unreference time also stops the tracer when it is running.
  void SetStartTime(absl::Time start);
  void SetStopTime(absl::Time stop);
  void SetStopTimeNow();
  void SetUnrefTimeNow();
  absl::Time start_time() const { return start_time_; }
  int64_t stop_time_ns() const {
    return stop_time_ns_.load(std::memory_order_relaxed);
  }
  int64_t unref_time_ns() const {
    return unref_time_ns_.load(std::memory_order_relaxed);
  }
  // From start to stop (or now), in seconds.
  double ElapsedSeconds() const;

  // Initiator setters: the whole word (meant for the creating thread) or
  // single flag bits (atomic).
  void set_inherited_initiator_id(uint64_t value);
  void set_initiator_id();
  void set_invalid_inherited_initiator_id();
  void set_initiator_id_string(uint32_t id);
  void enable_query_cost_tracing();
  void set_high_value_trace();
  void set_initiated_by_tracing_cookie();
  void set_initiated_by_bucketed_sampling();

  // Installs `notification` unless another one is pending; true when it is
  // (or already was) the pending one.
  bool NotifyBeforeDestroy(TracerNotification* notification,
                           NotificationAccess);
  void GetTraceContextStackTraces(
      std::vector<std::vector<const void*>>* traces) const;

  // Reference counting by the trace contexts that hold the tracer.
  void Ref() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Unref();

 protected:
  Tracer();

 private:
  friend class ::TraceContext;
  void UnrefSlow();

  uint64_t rpc_id_ = 0;
  uint64_t parent_rpc_id_ = 0;
  uint64_t global_id_ = 0;
  std::atomic<uint64_t> initiator_{0};
  std::atomic<uint32_t> mask_{0};
  uint64_t inverse_sampling_probability_ = 0;
  absl::Time start_time_;  // the epoch: never set
  std::atomic<int64_t> stop_time_ns_{0};
  std::atomic<int64_t> unref_time_ns_{0};
  std::atomic<int32_t> ref_count_{0};
  std::atomic<TracerNotification*> pending_notification_{nullptr};
};

// The process-wide no-op tracer, made once.
Tracer* GetNoopTracer();
// A new no-op tracer started now; the caller owns it.
std::unique_ptr<Tracer> GetNoopTracerForTesting();

// Records which owners hold references, with the stack each took it from.
class ReferenceTracker {
 public:
  ReferenceTracker();
  ~ReferenceTracker();
  ReferenceTracker(const ReferenceTracker&) = delete;
  ReferenceTracker& operator=(const ReferenceTracker&) = delete;

  // An owner taking a second reference, or dropping one it does not hold,
  // stops the process.
  void Ref(const void* owner);
  void Unref(const void* owner);
  void GetReferenceTraces(std::vector<std::vector<const void*>>* traces) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace base

#endif  // BASE_TRACER_H_
