/*
 * Routes acceleration analytics to receivers registered per model namespace, falling back to
 * do-nothing receivers and mini-benchmarks when none is registered. One process-wide table maps
 * each namespace to its receiver under a mutex and also holds the foreground or background state,
 * which each receiver is told on registration and on every change. AnalyticsAdaptor starts an
 * event through the receiver found for an acceleration's namespace, collects errors, fallback and
 * crash flags in its results, and must end the event before it is destroyed.
 */
#include "intelligence/mobile_acceleration/support_library/analytics.h"

#include <atomic>
#include <functional>
#include <map>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"
#include "util/registration/registry.h"

namespace acceleration {
namespace {

class NoOpStartedEvent : public StartedEvent {
 public:
  void End(const EventResults&) override {}
  void Hang(bool, int) override {}
};

class NoOpAnalyticsReceiver : public AnalyticsReceiver {
 public:
  std::unique_ptr<StartedEvent> Start(const Acceleration&,
                                      const EventParams&) override {
    return std::make_unique<NoOpStartedEvent>();
  }
  void NotifyProcessLifecycleState(bool) override {}
  void MissingEnd(const Acceleration&, const EventParams&) override {}
  void WholeEvent(const Acceleration&, const EventParams&,
                  const EventResults&, absl::Time, absl::Time) override {}
  bool ShouldDisableDueToCrashes(const Acceleration&) override { return false; }
  int32_t GetStartCount(const Acceleration&, EventType) override {
    return 2147483647;
  }
  std::vector<ValidationTestResult> GetValidationTestResults(
      const Acceleration&) override {
    return {};
  }
};

AnalyticsReceiver* NoOpReceiver() {
  // Allocated once and never deleted, so the pointer stays valid even during static destruction;
  // the same holds for the table below.
  static AnalyticsReceiver* const receiver = new NoOpAnalyticsReceiver();
  return receiver;
}

struct AllReceivers {
  absl::Mutex mutex;
  // std::less<> lets find take the string_view namespace without building a std::string.
  std::map<std::string, AnalyticsReceiver*, std::less<>> receivers_
      ABSL_GUARDED_BY(mutex);
  // Read without the mutex; written under it.
  std::atomic<bool> in_background_{false};
};

AllReceivers& GetAllReceivers() {
  static AllReceivers* const all = new AllReceivers();
  return *all;
}

class NoopMiniBenchmark : public MiniBenchmark {
 public:
  Acceleration GetBestAcceleration() override { return Acceleration(); }
  void TriggerMiniBenchmark() override {}
  void LogEvents(EventHandler*) override {}
  void SetEventTimeoutForTesting(int64_t) override {}
  int32_t NumRemainingAccelerationTests() override { return -1; }
};

}  // namespace

AnalyticsReceiver* AnalyticsReceiver::GetReceiver(
    absl::string_view model_namespace) {
  AllReceivers& all = GetAllReceivers();
  absl::MutexLock lock(&all.mutex);
  auto it = all.receivers_.find(model_namespace);
  // A missing namespace yields the shared no-op receiver rather than null.
  return it == all.receivers_.end() ? NoOpReceiver() : it->second;
}

void AnalyticsReceiver::RegisterReceiver(const std::string& model_namespace,
                                         AnalyticsReceiver* receiver) {
  AllReceivers& all = GetAllReceivers();
  absl::MutexLock lock(&all.mutex);
  // A second registration for the same namespace stops the process; a receiver cannot be replaced.
  CHECK(all.receivers_.count(model_namespace) == 0)
      << "AnalyticsReceiver was already registered for namespace="
      << model_namespace;
  all.receivers_[model_namespace] = receiver;
  // The new receiver learns the current state while the lock is held, so no state change can slip
  // in before this first notification. Receiver callbacks run under the mutex, which is not
  // reentrant, so they must not call back into these registry functions.
  receiver->NotifyProcessLifecycleState(
      all.in_background_.load(std::memory_order_relaxed));
}

void AnalyticsReceiver::SetProcessLifecycleState(bool in_background) {
  AllReceivers& all = GetAllReceivers();
  absl::MutexLock lock(&all.mutex);
  // Repeating the current state is ignored, so receivers hear only real changes.
  if (all.in_background_.load(std::memory_order_relaxed) == in_background) {
    return;
  }
  // Storing and notifying under the mutex means receivers see changes in the same order as the
  // stored state.
  all.in_background_.store(in_background, std::memory_order_relaxed);
  for (auto& [name, receiver] : all.receivers_) {
    receiver->NotifyProcessLifecycleState(in_background);
  }
}

bool AnalyticsReceiver::IsProcessInBackground() {
  return GetAllReceivers().in_background_.load(std::memory_order_relaxed);
}

void AnalyticsReceiver::ClearAllReceiversForTesting() {
  AllReceivers& all = GetAllReceivers();
  absl::MutexLock lock(&all.mutex);
  // The table deletes its receivers here, so receivers registered with it must be heap-allocated
  // and not freed elsewhere.
  for (auto& [name, receiver] : all.receivers_) delete receiver;
  all.receivers_.clear();
}

AnalyticsAdaptor::AnalyticsAdaptor(std::unique_ptr<StartedEvent> event)
    : event_(std::move(event)) {}

AnalyticsAdaptor::~AnalyticsAdaptor() {
  // A moved-from adaptor holds no event.
  if (event_ == nullptr) return;
  // Destroying an adaptor that still holds an event without calling operator() or EndEvent stops
  // the process.
  CHECK(event_has_ended_) << "The started analytics event has not ended yet.";
}

AnalyticsAdaptor AnalyticsAdaptor::StartEvent(const Acceleration& acceleration,
                                              const EventParams& params) {
  AnalyticsReceiver* receiver = AnalyticsReceiver::GetReceiver(
      acceleration.inference_to_use_for().model_namespace());
  return AnalyticsAdaptor(receiver->Start(acceleration, params));
}

AnalyticsAdaptor AnalyticsAdaptor::StartCompilation(
    const Acceleration& acceleration) {
  return StartEvent(acceleration, {FACE_DETECTION, 1, -1});
}

AnalyticsAdaptor AnalyticsAdaptor::StartExecution(
    const Acceleration& acceleration) {
  return StartEvent(acceleration, {FACE_DETECTION, 2, -1});
}

util::Status AnalyticsAdaptor::operator()(const util::Status& status) {
  // Records the error only on failure, always ends the event with an empty message, and returns
  // the status unchanged so the call can wrap a return value.
  if (!status.ok()) SetError(status);
  EndEvent("");
  return status;
}

void AnalyticsAdaptor::SetError(const util::Status& status) {
  const int32_t code = static_cast<int32_t>(status.code());
  // Errors before a fallback go to error_code and errors after it to error_code_after_fallback.
  if (results_.fallback_happened) {
    results_.error_code_after_fallback = code;
  } else {
    results_.error_code = code;
  }
}

void AnalyticsAdaptor::FallbackDidHappen(const util::Status& status) {
  // The error is recorded before the flag is set, so the failure that caused the fallback lands in
  // error_code.
  SetError(status);
  results_.fallback_happened = true;
}

void AnalyticsAdaptor::DisabledDueToCrashes() {
  results_.disabled_due_to_crashes = true;
}

void AnalyticsAdaptor::SetQuelnetError(int error) {
  results_.quelnet_error = error;
}

void AnalyticsAdaptor::EndEvent(absl::string_view message) {
  results_.message = std::string(message);
  // Needs a held event; marking the end here is what lets the destructor check pass.
  event_->End(results_);
  event_has_ended_ = true;
}

MiniBenchmark* CreateMiniBenchmark(const MinibenchmarkSettings& settings,
                                   const std::string& model_namespace,
                                   const std::string& model_id) {
  using Registerer =
      util_registration::FactoryRegisterer<MiniBenchmark*,
                                           const MinibenchmarkSettings&,
                                           const std::string&,
                                           const std::string&>;
  constexpr absl::string_view kName = "MiniBenchmarkImpl";
  // Checking the registry first means a missing implementation yields a NoopMiniBenchmark
  // allocated with new.
  if (util_registration::internal::GetRegistry<Registerer::FactoryType>()
          .Contains(kName)) {
    return Registerer::CreateByNameOrDie(kName, settings, model_namespace,
                                         model_id);
  }
  return new NoopMiniBenchmark();
}

void LogModifyGraphWithDelegate(const std::string&, const std::string&,
                                const std::string&) {}

void LogInvoke(const std::string&, const std::string&) {}

}  // namespace acceleration
