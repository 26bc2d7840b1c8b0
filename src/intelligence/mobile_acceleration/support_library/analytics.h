// Analytics of model compilation and execution. Every build, allocation and
// run of the interpreter wrapper is one event: started with the acceleration
// settings in force, enriched while it runs (fallback, crash-disable, the
// delegate's error number, hang reports from the watchdog) and ended with its
// outcome. Events go to the receiver registered for the model namespace; a
// namespace without one gets a receiver that records nothing (the kit
// registers none).
//
//   AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartCompilation(settings);
//   if (!ok) return util::StatusBuilder(status, UTIL_LOC).With(adaptor);
//   return adaptor(util::OkStatus());
//
// The same library holds the mini-benchmark hook through which better
// settings can be found, and two logging hooks.
#ifndef INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_H_
#define INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"
#include "util/task/status.h"

namespace acceleration {

// The kind of model client an event belongs to.
enum EventType : int32_t {
  UNKNOWN_EVENT_TYPE = 0,
  FACE_DETECTION = 1,  // the SSD face detector client
};

// What an event is about.
struct EventParams {
  EventType event_type = UNKNOWN_EVENT_TYPE;
  int32_t phase = 0;             // 1 compilation (build or allocation), 2 execution
  int32_t execution_index = -1;  // the execution counter; -1 for compilation
};

// How an event ended.
struct EventResults {
  // Canonical code of the failure, or of the failure that caused a fallback.
  int32_t error_code = 0;
  int32_t number_2 = 0;
  int32_t number_3 = 0;
  // Canonical code of a failure after a fallback happened.
  int32_t error_code_after_fallback = 0;
  bool fallback_happened = false;
  int32_t quelnet_error = 0;  // the Quelnet delegate's error number
  bool disabled_due_to_crashes = false;
  std::string message;
  int64_t number_9 = 0;
};

// One started event.
class StartedEvent {
 public:
  virtual void End(const EventResults& results) = 0;
  // The watched work outlived `timeout_ms`; `crashing` when the process is
  // about to be stopped. May come from the watchdog thread, and after End,
  // but never after destruction.
  virtual void Hang(bool crashing, int timeout_ms) = 0;
  virtual ~StartedEvent() = default;
};

// The outcome of testing one candidate setting on the device.
struct ValidationTestResult {
  TFLiteSettings settings;
  bool passed = false;
};

class EventHandler {
 public:
  virtual std::unique_ptr<StartedEvent> Start(const Acceleration& acceleration,
                                              const EventParams& params) = 0;
  virtual void NotifyProcessLifecycleState(bool in_background) = 0;
  virtual void MissingEnd(const Acceleration& acceleration,
                          const EventParams& params) = 0;
  virtual void WholeEvent(const Acceleration& acceleration,
                          const EventParams& params,
                          const EventResults& results, absl::Time start,
                          absl::Time end) = 0;
  virtual ~EventHandler() = default;
};

// Receives the events of one model namespace.
class AnalyticsReceiver : public EventHandler {
 public:
  // Whether the settings' delegate crashed the process before and is to be
  // kept off.
  virtual bool ShouldDisableDueToCrashes(const Acceleration& acceleration) = 0;
  virtual int32_t GetStartCount(const Acceleration& acceleration,
                                EventType event_type) = 0;
  virtual std::vector<ValidationTestResult> GetValidationTestResults(
      const Acceleration& acceleration) = 0;

  // The receiver of `model_namespace`, or the process's no-op receiver.
  // Never null.
  static AnalyticsReceiver* GetReceiver(absl::string_view model_namespace);
  // Registers (and takes over) `receiver` for `model_namespace` and tells it
  // the process lifecycle state at once. A namespace registered twice stops
  // the process.
  static void RegisterReceiver(const std::string& model_namespace,
                               AnalyticsReceiver* receiver);
  // Stores the state and, when it changed, tells every receiver in namespace
  // order.
  static void SetProcessLifecycleState(bool in_background);
  static bool IsProcessInBackground();
  // Destroys every registered receiver. Nothing else may use the registry
  // meanwhile.
  static void ClearAllReceiversForTesting();
};

// One started event on the caller's stack. It must be ended (operator() or
// EndEvent) before it is destroyed, else the process stops.
class AnalyticsAdaptor {
 public:
  explicit AnalyticsAdaptor(std::unique_ptr<StartedEvent> event);
  AnalyticsAdaptor(AnalyticsAdaptor&&) = default;
  AnalyticsAdaptor& operator=(AnalyticsAdaptor&&) = delete;
  ~AnalyticsAdaptor();

  // An event of the namespace's receiver.
  static AnalyticsAdaptor StartEvent(const Acceleration& acceleration,
                                     const EventParams& params);
  // Events of event type 1 and phase 1 (compilation) or 2 (execution),
  // execution index -1.
  static AnalyticsAdaptor StartCompilation(const Acceleration& acceleration);
  static AnalyticsAdaptor StartExecution(const Acceleration& acceleration);

  // Records the code of a failing `status`, ends the event and returns
  // `status`; a status builder finishes through it with With(adaptor).
  util::Status operator()(const util::Status& status);

  // Records the code of `status` (0 for OK) without ending: into error_code
  // until a fallback happened, into error_code_after_fallback afterwards.
  void SetError(const util::Status& status);
  // Records the code of `status`, then marks the fallback.
  void FallbackDidHappen(const util::Status& status);
  void DisabledDueToCrashes();
  void SetQuelnetError(int error);
  // The event, owned by the adaptor (the hang callback reports to it).
  StartedEvent* GetEvent() { return event_.get(); }
  void EndEvent(absl::string_view message);

  const EventResults& results() const { return results_; }

 private:
  std::unique_ptr<StartedEvent> event_;
  EventResults results_;
  bool event_has_ended_ = false;
};

// A way to find better acceleration settings on the device.
class MiniBenchmark {
 public:
  // Better settings, or settings without tflite_settings when none are known.
  virtual Acceleration GetBestAcceleration() = 0;
  virtual void TriggerMiniBenchmark() = 0;
  virtual void LogEvents(EventHandler* handler) = 0;
  virtual ~MiniBenchmark() = default;
  virtual void SetEventTimeoutForTesting(int64_t timeout_ms) = 0;
  // -1 when unknown.
  virtual int32_t NumRemainingAccelerationTests() = 0;
};

// The mini-benchmark registered under "MiniBenchmarkImpl", else one that does
// nothing. The caller owns the result.
MiniBenchmark* CreateMiniBenchmark(const MinibenchmarkSettings& settings,
                                   const std::string& model_namespace,
                                   const std::string& model_id);

// Called before a graph is built or allocated with a delegate; does nothing.
void LogModifyGraphWithDelegate(const std::string& model_namespace,
                                const std::string& model_id,
                                const std::string& delegate_name);
void LogInvoke(const std::string& model_namespace, const std::string& model_id);

}  // namespace acceleration

#endif  // INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_H_
