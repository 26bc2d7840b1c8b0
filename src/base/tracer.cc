/*
 * Implements the base Tracer: reference counting and teardown, start, stop and unref timestamps,
 * the atomic mask and initiator word, and do-nothing defaults for its virtual methods. When the
 * count first drops to zero, UnrefSlow stamps a stop time and lets a pending TracerNotification
 * claim the tracer. Otherwise it calls OnRefCountZero, whose final Unref reaches zero with the
 * unref time set and deletes the tracer. GetNoopTracer shares one tracer that records nothing, and
 * ReferenceTracker keeps one stack per owner holding a reference.
 */
#include "base/tracer.h"

#include <unordered_map>
#include <utility>

#include "absl/base/call_once.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/debugging/stacktrace.h"
#include "absl/flags/flag.h"
#include "absl/time/clock.h"
#include "base/context.h"
#include "base/time/walltime.h"

ABSL_FLAG(bool, tracer_debug_refcounts, false,
          "Record the stacks that take tracer references.");

namespace base {
namespace {

// Initiator word: bits 0-31 the value, 32-35 the kind, then flag bits.
constexpr uint64_t kInitiatorUser = 0x300000000;
constexpr uint64_t kInitiatorUnknownUser = 0x200000000;
constexpr uint64_t kInvalidInheritedInitiator = 0x1100000000;
constexpr uint64_t kInitiatorStringKind = 0xB00000000;
// Keeps bit 34 and every bit from 36 up. The string kind 0xB therefore replaces kind bits 32, 33
// and 35, while flags such as query cost (bit 37) survive.
constexpr uint64_t kInitiatorKeptByString = ~uint64_t{0xFFFFFFFFF} | (1ull << 34);
constexpr uint64_t kQueryCostTracing = 0x2000000000;
constexpr uint64_t kHighValueTrace = 0x4000000000;
constexpr uint64_t kInitiatedByTracingCookie = 0x8200000000;
constexpr uint64_t kInitiatedByBucketedSampling = 0x10000000000;

int64_t NowUnixNanos() { return absl::ToUnixNanos(absl::Now()); }

class NoopTracer : public Tracer {
 public:
  NoopTracer() = default;
  void Attach(TraceEntrySource*) override {}
  void Detach(TraceEntrySource*, bool) override {}
  void SetMaxBytesToKeep(int) override {}
  void SetMaxBytesToKeepPerEntry(int) override {}
  std::string ToString() const override { return std::string(); }
  void EmitTraceEntrySources(TraceEntrySink*) override {}
  std::string name() const override { return std::string(); }
  const AnnotationMap* GetAnnotationMap() const override { return nullptr; }
  void AttachTraceConsumer(TraceConsumer*) override {}
  void ChannelPrintFormattedStringImpl(int,
                                       absl::FunctionRef<int(char*, size_t)>,
                                       util::SourceLocation) override {}
  void NotifyTraceConsumers() override {}
  void ChannelPrintLiteralImpl(int, const char*,
                               util::SourceLocation) override {}
  void ChannelPrintStringViewImpl(int, std::string_view,
                                  util::SourceLocation) override {}
};

}  // namespace

void TraceEntrySink::EmitWithSourceLocation(int channel, absl::Time time,
                                            util::SourceLocation,
                                            const char* text, int length) {
  Emit(channel, time, text, length);
}

// The text is built only here, through `fill`, and emitted as one entry.
void TraceEntrySink::EmitLazy(int channel, absl::Time time,
                              void (*fill)(void*, std::string*), void* arg) {
  std::string text;
  fill(arg, &text);
  Emit(channel, time, text.data(), static_cast<int>(text.size()));
}

Tracer::Tracer() = default;

Tracer::Tracer(const TraceContext& context)
    : rpc_id_(context.rpc_id()),
      parent_rpc_id_(context.parent_rpc_id()),
      global_id_(context.global_id()),
      mask_(context.EffectiveMask()) {
  // If either bit of 0x8001 is set, the initiator comes from the context's tracer. When there is
  // none, or its mask masked by 0x8811 is exactly 0x10, the initiator is 1 instead.
  if ((mask() & 0x8001) != 0) {
    const Tracer* inherited = context.tracer_;
    const bool real = inherited != nullptr && (inherited->mask() & 0x8811) != 0x10;
    initiator_.store(real ? inherited->initiator() : 1,
                     std::memory_order_relaxed);
  }
}

// Destroying a tracer that still has references is fatal.
Tracer::~Tracer() {
  if (ref_count_.load(std::memory_order_relaxed) != 0) {
    absl::raw_logging_internal::RawLog(
        absl::LogSeverity::kFatal, "tracer", 128, "Check %s failed: %s",
        "0 == ref_count_.load(std::memory_order_relaxed)",
        "Deleting a Tracer with a non-zero refcount");
  }
}

bool Tracer::IsInteresting() const {
  return (mask() & kPersistentTracingBit) != 0;
}

void Tracer::SetSourceLocation(uint64_t) {}
std::optional<uint64_t> Tracer::source_location() const { return std::nullopt; }
void Tracer::EmitPreformattedHTML(IOBuffer*) const {}

// Only errors are recorded; an OK status does not clear an earlier one.
void Tracer::set_status(const absl::Status& status) {
  if (!status.ok()) SetErrorStatus();
}

absl::Status Tracer::status() const {
  return GetErrorStatus() ? absl::UnknownError("unknown") : absl::OkStatus();
}

void Tracer::SetErrorStatus() {}
bool Tracer::GetErrorStatus() const { return false; }

const TraceBuffer* Tracer::GetTraceBuffer(TraceBufferAccess) const {
  return nullptr;
}

TraceBuffer* Tracer::GetTraceBuffer(TraceBufferAccess access) {
  return const_cast<TraceBuffer*>(
      static_cast<const Tracer*>(this)->GetTraceBuffer(access));
}

const TypedAnnotationMap* Tracer::GetTypedAnnotationMap() const {
  return nullptr;
}

void Tracer::SetChildSampler(std::unique_ptr<ChildSampler>) {}
ChildSampler* Tracer::GetChildSampler() const { return nullptr; }

// Drops the time and trace location and forwards with a fixed location in this file.
void Tracer::ChannelPrintProtoImpl(
    int channel, const proto2::Message& message, absl::Time,
    const perftools::tracing::TraceSourceLocation&) {
  ChannelPrintProtoImpl(channel, message,
                        util::SourceLocation::DoNotInvokeDirectly(
                            314, "base/tracer"));
}

void Tracer::ChannelPrintProtoImpl(int, const proto2::Message&,
                                   util::SourceLocation) {}

// The extra reference keeps the tracer alive while consumers are notified. The closing Unref
// brings the count back to zero, and UnrefSlow, now seeing the unref time, deletes the tracer.
void Tracer::OnRefCountZero() {
  Ref();
  SetUnrefTimeNow();
  NotifyTraceConsumers();
  Unref();
}

// compare_exchange_weak reloads `old` on failure, so the loop retries until no concurrent update
// intervenes. A bit in both `set` and `clear` ends up set.
void Tracer::UpdateMask(uint32_t set, uint32_t clear) {
  uint32_t old = mask_.load(std::memory_order_relaxed);
  while (!mask_.compare_exchange_weak(old, set | (old & ~clear),
                                      std::memory_order_relaxed)) {
  }
}

// Zero means unset for both timestamps, so restarting forgets any earlier stop and unref.
void Tracer::SetStartTime(absl::Time start) {
  start_time_ = start;
  stop_time_ns_.store(0, std::memory_order_relaxed);
  unref_time_ns_.store(0, std::memory_order_relaxed);
}

// Only the first stop time sticks.
void Tracer::SetStopTime(absl::Time stop) {
  int64_t unset = 0;
  stop_time_ns_.compare_exchange_strong(unset, absl::ToUnixNanos(stop),
                                        std::memory_order_relaxed);
}

void Tracer::SetStopTimeNow() { SetStopTime(absl::Now()); }

void Tracer::SetUnrefTimeNow() {
  const int64_t now = NowUnixNanos();
  int64_t unset = 0;
  stop_time_ns_.compare_exchange_strong(unset, now, std::memory_order_relaxed);
  unref_time_ns_.store(now, std::memory_order_relaxed);
}

// With no stop time the trace counts as running, so elapsed time runs up to now.
double Tracer::ElapsedSeconds() const {
  const int64_t stop = stop_time_ns();
  const absl::Time end = stop != 0 ? absl::FromUnixNanos(stop) : absl::Now();
  return absl::ToDoubleSeconds(end - start_time_);
}

// Clearing bit 33 turns kind 3 into 1 and kind 2 into 0, and keeps all other bits.
void Tracer::set_inherited_initiator_id(uint64_t value) {
  initiator_.store(value & ~(uint64_t{1} << 33), std::memory_order_relaxed);
}

void Tracer::set_initiator_id() {
  const std::optional<uint64_t> uid = internal::GetEffectiveUserId();
  initiator_.store(uid.has_value() ? (kInitiatorUser | (*uid & 0xFFFFFFFF))
                                   : kInitiatorUnknownUser,
                   std::memory_order_relaxed);
}

// Without a user id this falls back to 1, the value the constructor uses when nothing is
// inherited.
void Tracer::set_invalid_inherited_initiator_id() {
  const std::optional<uint64_t> uid = internal::GetEffectiveUserId();
  initiator_.store(
      uid.has_value() ? (kInvalidInheritedInitiator | (*uid & 0xFFFFFFFF)) : 1,
      std::memory_order_relaxed);
}

void Tracer::set_initiator_id_string(uint32_t id) {
  const uint64_t kept = initiator() & kInitiatorKeptByString;
  initiator_.store(kept | kInitiatorStringKind | id, std::memory_order_relaxed);
}

// The flag setters OR in their bits atomically and keep the value field. The cookie one also sets
// kind bit 33.
void Tracer::enable_query_cost_tracing() {
  initiator_.fetch_or(kQueryCostTracing, std::memory_order_relaxed);
}
void Tracer::set_high_value_trace() {
  initiator_.fetch_or(kHighValueTrace, std::memory_order_relaxed);
}
void Tracer::set_initiated_by_tracing_cookie() {
  initiator_.fetch_or(kInitiatedByTracingCookie, std::memory_order_relaxed);
}
void Tracer::set_initiated_by_bucketed_sampling() {
  initiator_.fetch_or(kInitiatedByBucketedSampling, std::memory_order_relaxed);
}

// Installs `notification` only when the slot is empty. Returns true if it was installed or was
// already pending, and false if another one holds the slot.
bool Tracer::NotifyBeforeDestroy(TracerNotification* notification,
                                 NotificationAccess) {
  TracerNotification* expected = nullptr;
  return pending_notification_.compare_exchange_strong(
             expected, notification, std::memory_order_acq_rel) ||
         expected == notification;
}

void Tracer::GetTraceContextStackTraces(
    std::vector<std::vector<const void*>>*) const {}

void Tracer::Unref() {
  // Only the decrement from 1 to 0 goes on to UnrefSlow.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) UnrefSlow();
}

void Tracer::UnrefSlow() {
  // A set unref time means OnRefCountZero already ran, so this second drop to zero is final.
  if (unref_time_ns() != 0) {
    delete this;
    return;
  }
  // absl::Time() marks a tracer never started. A started tracer that was never stopped is stopped
  // now.
  if (start_time_ != absl::Time() && stop_time_ns() == 0) SetStopTimeNow();
  perftools::tracing::ScopedDisableTraceEvents quiet;
  // Emptying the slot makes the notification fire at most once. If it returns true it has claimed
  // the tracer, and nothing more happens here.
  TracerNotification* notification =
      pending_notification_.exchange(nullptr, std::memory_order_acq_rel);
  if (notification != nullptr && notification->BeforeDestroy(this)) return;
  OnRefCountZero();
}

Tracer* GetNoopTracer() {
  static absl::once_flag once;
  static Tracer* noop = nullptr;
  // Created on first use, never deleted, and shared by every caller.
  absl::call_once(once, [] { noop = new NoopTracer; });
  return noop;
}

std::unique_ptr<Tracer> GetNoopTracerForTesting() {
  // Each call returns a new, already-started tracer owned by the caller.
  auto tracer = std::make_unique<NoopTracer>();
  tracer->SetStartTime(absl::Now());
  return tracer;
}

// ---------------------------------------------------------------------------
// ReferenceTracker

struct ReferenceTracker::State {
  mutable absl::base_internal::SpinLock lock;
  std::unordered_map<const void*, std::vector<const void*>> owners;
};

ReferenceTracker::ReferenceTracker() : state_(std::make_unique<State>()) {}
ReferenceTracker::~ReferenceTracker() = default;

void ReferenceTracker::Ref(const void* owner) {
  void* frames[30];
  // Skips this frame, keeps at most 30, and captures before taking the lock.
  const int depth = absl::GetStackTrace(frames, 30, 1);
  absl::base_internal::SpinLockHolder lock(&state_->lock);
  auto inserted = state_->owners.emplace(
      owner, std::vector<const void*>(frames, frames + depth));
  // An owner may hold one reference at a time; a second Ref without an Unref is fatal.
  if (!inserted.second) {
    absl::raw_logging_internal::RawLog(absl::LogSeverity::kFatal,
                                       "reference_tracker", 32,
                                       "Already have a ref from %p", owner);
  }
}

void ReferenceTracker::Unref(const void* owner) {
  absl::base_internal::SpinLockHolder lock(&state_->lock);
  // Unref from an owner with no recorded reference is fatal.
  if (state_->owners.erase(owner) == 0) {
    absl::raw_logging_internal::RawLog(absl::LogSeverity::kFatal,
                                       "reference_tracker", 39,
                                       "No ref from %p", owner);
  }
}

void ReferenceTracker::GetReferenceTraces(
    std::vector<std::vector<const void*>>* traces) const {
  absl::base_internal::SpinLockHolder lock(&state_->lock);
  // Appends without clearing `traces`, in the map's unspecified order.
  for (const auto& owner : state_->owners) traces->push_back(owner.second);
}

}  // namespace base
