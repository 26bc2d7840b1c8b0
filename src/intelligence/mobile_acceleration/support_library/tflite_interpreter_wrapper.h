// The interpreter wrapper: owns the TensorFlow Lite interpreter of one model
// and builds it with the hardware delegate that the acceleration settings
// choose (found by name among the delegate plugins) or on the CPU. It falls
// back to the CPU when a delegate cannot be applied, allocated or run (as the
// settings allow), reports every compilation and run as an analytics event,
// arms hang detection around delegate work, keeps one interpreter per input
// shape when the settings ask for a cache, and lets another thread cancel a
// run. The model client supplies the callback that builds the interpreter.
//
//   TfLiteInterpreterWrapper wrapper("faces", acceleration::FACE_DETECTION);
//   RETURN_IF_ERROR(wrapper.InitializeWithFallback(create, acceleration));
//   RETURN_IF_ERROR(wrapper.ResizeAndAllocateTensorsWithFallback(key, resize));
//   ... fill wrapper->input_tensor(0) ...
//   RETURN_IF_ERROR(wrapper.InvokeWithoutFallback());
//
// Used by one thread at a time; Cancel may come from any thread.
#ifndef INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_INTERPRETER_WRAPPER_H_
#define INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_INTERPRETER_WRAPPER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"
#include "intelligence/mobile_acceleration/support_library/analytics.h"
#include "intelligence/mobile_acceleration/support_library/watchdog.h"
#include "tflite/acceleration/configuration/delegate_registry.h"
#include "tflite/c/common.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "util/task/status.h"
#include "util/time/clock.h"

namespace acceleration {
namespace regular {

// What the creation callback gets: the delegate to apply (null: CPU; not
// owned) and the thread count (-1: leave the interpreter's default).
struct InterpreterCreationResources {
  TfLiteDelegate* delegate = nullptr;
  int32_t num_threads = -1;

  // Adds the delegate and the thread count to `builder`.
  void ApplyTo(tflite::InterpreterBuilder* builder) const;
};

class TfLiteInterpreterWrapper {
 public:
  // Builds the interpreter into `*out` with the resources. A delegate that
  // cannot be applied is signalled by leaving `*out` null.
  using CreationFunction = std::function<util::Status(
      const InterpreterCreationResources&, std::unique_ptr<tflite::Interpreter>*)>;
  // Builds the interpreter without a delegate; the wrapper applies it.
  using PlainCreationFunction =
      std::function<util::Status(std::unique_ptr<tflite::Interpreter>*)>;
  // Resizes the inputs of an interpreter (and may fill them).
  using ResizeFunction = std::function<util::Status(tflite::Interpreter*)>;

  // Namespace "unknown_namespace", the real-time clock.
  explicit TfLiteInterpreterWrapper(EventType event_type);
  TfLiteInterpreterWrapper(const std::string& model_namespace,
                           EventType event_type);
  // `clock` drives the watchdog; it is not owned and outlives the wrapper.
  TfLiteInterpreterWrapper(std::string model_namespace, EventType event_type,
                           util::Clock* clock);
  virtual ~TfLiteInterpreterWrapper();
  TfLiteInterpreterWrapper(const TfLiteInterpreterWrapper&) = delete;
  TfLiteInterpreterWrapper& operator=(const TfLiteInterpreterWrapper&) = delete;

  // Takes the settings, then builds and allocates the interpreter: with the
  // chosen delegate, else (or after a delegate failure the settings allow
  // to fall back from) on the CPU. Once the callback is stored (any call that
  // got past the settings checks) a further call is FAILED_PRECONDITION.
  // Errors: INTERNAL for refused hang settings or a missing plugin
  // ("Could not create <name> plugin. ..."), INVALID_ARGUMENT "Invalid number
  // of threads", UNKNOWN "AllocateTensors() failed", or the callback's error.
  util::Status InitializeWithFallback(CreationFunction create,
                                      const Acceleration& acceleration);
  // The callback builds on the CPU; the wrapper applies the delegate
  // (INVALID_ARGUMENT "Applying delegate failed") and the thread count.
  util::Status InitializeWithFallback(PlainCreationFunction create,
                                      const Acceleration& acceleration);

  // For models whose input shape changes between runs (the passes of an
  // image pyramid), which every ResizeAndAllocateTensorsWithFallback names
  // by its key:
  //  - KeepInterpretersPerShape: keeps up to `capacity` interpreters waiting
  //    besides the current one, one per key, whatever delegate the settings
  //    choose (a larger cache count in the settings wins), so that a shape
  //    seen before costs no new allocation or delegate compilation. Takes
  //    effect from the next resize.
  //  - AllocateOnFirstResize: called before InitializeWithFallback, the
  //    first interpreter is built and checked there but allocated (and
  //    compiled by its delegate) only for the first resize's shape, not for
  //    the model's own input shape. Running before that resize fails.
  void KeepInterpretersPerShape(int capacity);
  void AllocateOnFirstResize() { allocate_on_first_resize_ = true; }

  // The id reported with events ("unknown_model_id" for ""); an id in the
  // settings wins.
  void SetModelIdForLogging(const std::string& model_id);
  std::string ModelID() const;
  std::string ModelNamespace() const;
  // The delegate's name in the settings ("GPU"); QUELNET with ":" and its
  // accelerator name.
  std::string DelegateName() const;

  // The current interpreter; null before a successful build.
  tflite::Interpreter* operator->() const { return interpreter_.get(); }

  // Fits the interpreter to the shape `key` names with `resize` and
  // allocates. With a cache (capacity 2 or more) a key already seen takes its
  // interpreter back as it was, and a new key builds a new one. A delegate
  // that fails to allocate is dropped for the CPU when the settings allow.
  util::Status ResizeAndAllocateTensorsWithFallback(const std::string& key,
                                                    ResizeFunction resize);
  // Resizes and allocates the current interpreter; no cache, no fallback.
  util::Status ResizeAndAllocateTensorsWithoutFallback(ResizeFunction resize);
  // One run. CANCELLED when cancelled, INTERNAL when the run failed.
  util::Status InvokeWithoutFallback();
  // Fills the inputs with `set_inputs`, then runs; a failing delegated run
  // is repeated on the CPU when the settings allow.
  util::Status InvokeWithFallback(
      const std::function<util::Status(tflite::Interpreter*)>& set_inputs);

  // Stops the run in progress (any thread); no effect on later runs.
  void Cancel() { cancel_flag_.Set(true); }
  // Installs the cancel flag as the current interpreter's cancellation check.
  void SetTfLiteCancellation();

  // The interpreter's own calls, without events; kTfLiteError without one.
  TfLiteStatus AllocateTensors();
  TfLiteStatus Invoke();

  // True when the settings choose no delegate.
  bool ResizingIsFast() const;
  // 1 + the number of neighbouring nodes (over every subgraph's plan) run by
  // different delegates; requires an interpreter.
  int CountNumberOfPartitions() const;
  // The Quelnet delegate's error number, 0 for others.
  int GetQuelnetError() const;

  class CancelFlag {
   public:
    void Set(bool cancelled);
    bool Get() const;

   private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
  };

 private:
  using DelegateRef = std::shared_ptr<TfLiteDelegate>;

  // One cached interpreter with the delegate it was built with (which it
  // keeps alive); the interpreter goes first.
  struct CacheEntry {
    std::string key;
    DelegateRef delegate;
    std::unique_ptr<tflite::Interpreter> interpreter;
    int32_t stamp;
  };

  util::Status InitializeWithFallbackInner();
  util::Status InitializeDelegate();
  util::Status LoadDelegatePlugin(const std::string& name,
                                  const tflite::TFLiteSettings& settings);
  void WriteDefaultsToAccelerationMember();
  EventParams CompilationEventParams() const;
  EventParams NextExecutionEventParams();
  // Builds without a delegate after a delegate failure, as every build does:
  // the cancellation check and the fp16 setting included.
  util::Status CreateOnCpu(int num_threads);
  // Resizes and allocates the current interpreter, dropping a delegate that
  // fails to allocate for the CPU when the settings allow.
  util::Status ResizeAndAllocateCurrent();
  // Applies the resize function to the current interpreter.
  util::Status ResizeCurrent();
  // Allocates the current interpreter under compilation hang detection with
  // `settings`, recording the Quelnet error in the event.
  TfLiteStatus AllocateWatched(const Acceleration& settings,
                               AnalyticsAdaptor& adaptor);
  void StoreCurrentInterpreterToCache();
  int FindFromCache(const std::string& key) const;

  // The delegate of the current settings; interpreters built with it hold
  // references of their own, so that it outlives them.
  DelegateRef delegate_;
  std::unique_ptr<tflite::delegates::DelegatePluginInterface> delegate_plugin_;
  CreationFunction creation_function_;
  bool delegate_is_quelnet_ = false;
  ResizeFunction resize_function_;
  std::string current_cache_key_;
  Acceleration acceleration_;
  Acceleration cpu_acceleration_;
  flatbuffers::FlatBufferBuilder settings_builder_{1024};
  const EventType event_type_;
  bool delegate_failed_ = false;
  bool allow_fallback_on_compilation_error_ = false;
  bool allow_fallback_on_execution_error_ = false;
  int32_t execution_count_ = 0;
  const std::string model_namespace_;
  std::string model_id_ = "unknown_model_id";
  // The delegate the current interpreter was built with (null for the CPU).
  DelegateRef interpreter_delegate_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
  int32_t cache_clock_ = 0;
  int32_t max_cached_interpreters_ = 1;
  // What KeepInterpretersPerShape asked for.
  int32_t interpreters_per_shape_ = 0;
  bool allocate_on_first_resize_ = false;
  std::vector<CacheEntry> interpreter_cache_;
  std::unique_ptr<WatchdogInterface> watchdog_;
  CancelFlag cancel_flag_;
  std::unique_ptr<MiniBenchmark> mini_benchmark_;
};

}  // namespace regular
}  // namespace acceleration

#endif  // INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_INTERPRETER_WRAPPER_H_
