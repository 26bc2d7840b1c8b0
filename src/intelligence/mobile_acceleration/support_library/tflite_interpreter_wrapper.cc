/*
 * Builds a TensorFlow Lite interpreter through a client callback, either with a delegate created
 * from a plugin looked up by name or on the CPU, and wraps each build, allocation and run in an
 * analytics event, mostly under hang detection. InitializeWithFallback settles the settings, the
 * CPU-only copy, the cache size and the fallback flags, then hands over to
 * InitializeWithFallbackInner, which loads the delegate and builds. Later resizes either swap
 * interpreters in and out of interpreter_cache_ by shape key or resize the one interpreter,
 * dropping a delegate that fails to allocate. delegate_failed_ is shared state: once a build,
 * allocation or run sets it, later builds skip the delegate. Each interpreter polls one
 * mutex-guarded cancel flag through IsCancelled.
 */
#include "intelligence/mobile_acceleration/support_library/tflite_interpreter_wrapper.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/check_op.h"
#include "intelligence/mobile_acceleration/support_library/hang_detection.h"
#include "intelligence/mobile_acceleration/support_library/tflite_settings_conversion.h"
#include "tflite/delegates/interpreter_utils.h"
#include "tflite/subgraph.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace acceleration {
namespace regular {
namespace {

using util::internal_status_macros_ret_check::RetCheckFailSlowPath;

// Ends the event of `adaptor` with `status`, adding the wrapper's location.
util::Status Fail(AnalyticsAdaptor& adaptor, util::Status status) {
  return util::StatusBuilder(std::move(status), UTIL_LOC).With(adaptor);
}

// The failed check "status == kTfLiteOk (<status> vs. 0)", ending the event.
util::Status FailedRun(AnalyticsAdaptor& adaptor, TfLiteStatus status) {
  // Used for every non-OK TfLiteStatus after a run, including kTfLiteDelegateError whenever no
  // fallback turned it into success.
  return RetCheckFailSlowPath(UTIL_LOC,
                              base::logging_internal::Check_EQImpl(
                                  status, kTfLiteOk, "status == kTfLiteOk"))
      .With(adaptor);
}

// The callback that SetTfLiteCancellation installs with &cancel_flag_; every interpreter holding
// that pointer is owned by the wrapper, either as interpreter_ or in the cache.
bool IsCancelled(void* flag) {
  return static_cast<const TfLiteInterpreterWrapper::CancelFlag*>(flag)->Get();
}

}  // namespace

// Lets a creation callback that uses an InterpreterBuilder pass the resources on; the defaults, a
// null delegate and -1 threads, leave the builder untouched.
void InterpreterCreationResources::ApplyTo(
    tflite::InterpreterBuilder* builder) const {
  if (delegate != nullptr) builder->AddDelegate(delegate);
  if (num_threads != -1) builder->SetNumThreads(num_threads);
}

// The mutex pairs with Get, so a Cancel from another thread and the interpreter's poll during
// Invoke do not race on cancelled_.
void TfLiteInterpreterWrapper::CancelFlag::Set(bool cancelled) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = cancelled;
}

bool TfLiteInterpreterWrapper::CancelFlag::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

// The constructors delegate in a chain: this one supplies the namespace, the next supplies the
// real-time clock, and the last creates the watchdog from the clock.
TfLiteInterpreterWrapper::TfLiteInterpreterWrapper(EventType event_type)
    : TfLiteInterpreterWrapper("unknown_namespace", event_type) {}

TfLiteInterpreterWrapper::TfLiteInterpreterWrapper(
    const std::string& model_namespace, EventType event_type)
    : TfLiteInterpreterWrapper(model_namespace, event_type,
                               util::Clock::RealClock()) {}

TfLiteInterpreterWrapper::TfLiteInterpreterWrapper(std::string model_namespace,
                                                   EventType event_type,
                                                   util::Clock* clock)
    : event_type_(event_type),
      model_namespace_(std::move(model_namespace)),
      watchdog_(CreateWatchdog(clock)) {}

TfLiteInterpreterWrapper::~TfLiteInterpreterWrapper() = default;

// Adapts a plain callback: the callback builds on the CPU, then the delegate is applied to the
// finished graph. A failed delegate resets *out to null, which the inner build reads as a delegate
// failure and may answer with a CPU rebuild; the status returned here is then INVALID_ARGUMENT.
util::Status TfLiteInterpreterWrapper::InitializeWithFallback(
    PlainCreationFunction create, const Acceleration& acceleration) {
  return InitializeWithFallback(
      [create = std::move(create)](
          const InterpreterCreationResources& resources,
          std::unique_ptr<tflite::Interpreter>* out) -> util::Status {
        const util::Status status = create(out);
        if (!status.ok()) return status;
        if (*out != nullptr && resources.delegate != nullptr &&
            (*out)->ModifyGraphWithDelegate(resources.delegate) != kTfLiteOk) {
          out->reset();
          return util::InvalidArgumentError("Applying delegate failed");
        }
        if (*out != nullptr && resources.num_threads != -1 &&
            (*out)->SetNumThreads(resources.num_threads) != kTfLiteOk) {
          return util::InvalidArgumentError("Error setting number of threads");
        }
        return util::OkStatus();
      },
      acceleration);
}

// A stored creation_function_ marks a finished setup, so a second call fails before touching any
// state. A hang-settings failure returns before the callback is stored, so in that case the call
// may be made again.
util::Status TfLiteInterpreterWrapper::InitializeWithFallback(
    CreationFunction create, const Acceleration& acceleration) {
  if (creation_function_) {
    return util::FailedPreconditionError("InitializeWithFallback already called");
  }
  acceleration_ = acceleration;
  // A mini benchmark's best acceleration replaces the requested one only if it has TFLite
  // settings, and it keeps the caller's inference_to_use_for so events stay attributed to this
  // model. The benchmark is triggered and its events logged whether or not its choice was taken.
  if (acceleration_.has_minibenchmark_settings()) {
    mini_benchmark_.reset(CreateMiniBenchmark(
        acceleration_.minibenchmark_settings(), ModelNamespace(), ModelID()));
    Acceleration best = mini_benchmark_->GetBestAcceleration();
    if (best.has_tflite_settings()) {
      acceleration_ = std::move(best);
      *acceleration_.mutable_inference_to_use_for() =
          acceleration.inference_to_use_for();
    }
    mini_benchmark_->TriggerMiniBenchmark();
    mini_benchmark_->LogEvents(AnalyticsReceiver::GetReceiver(ModelNamespace()));
  }
  RET_CHECK_OK(CheckHangDetectionSupport(acceleration_));
  WriteDefaultsToAccelerationMember();
  creation_function_ = std::move(create);
  // The CPU copy keeps the defaults and the model identity just written, minus the TFLite
  // settings; every event for a build, allocation or run without a delegate is reported with it.
  cpu_acceleration_ = acceleration_;
  cpu_acceleration_.clear_tflite_settings();

  // Cache counts and fallback flags come from the caller's settings, while the delegate that picks
  // which count applies comes from acceleration_, which a benchmark may have replaced.
  const TFLiteSettings& requested = acceleration.tflite_settings();
  max_cached_interpreters_ = 1;
  if (acceleration_.tflite_settings().delegate() == QUELNET) {
    max_cached_interpreters_ =
        requested.quelnet_settings().no_of_quelnet_instances_to_cache();
  } else if (acceleration_.tflite_settings().delegate() == HEXAGON) {
    max_cached_interpreters_ =
        requested.hexagon_settings().no_of_hexagon_instances_to_cache();
  }
  // Never below what KeepInterpretersPerShape asked for: GPU with 3 per shape gives 3, while
  // QUELNET caching 5 with 3 per shape gives 5. A value below 2 turns the per-key cache off.
  max_cached_interpreters_ =
      std::max(max_cached_interpreters_, interpreters_per_shape_);
  delegate_failed_ = false;
  execution_count_ = 0;
  // Fallback is allowed when either the general or the Quelnet fallback settings allow it,
  // whichever delegate is chosen.
  const FallbackSettings& fallback = requested.fallback_settings();
  const FallbackSettings& quelnet_fallback =
      requested.quelnet_settings().fallback_settings();
  allow_fallback_on_compilation_error_ =
      fallback.allow_automatic_fallback_on_compilation_error() ||
      quelnet_fallback.allow_automatic_fallback_on_compilation_error();
  allow_fallback_on_execution_error_ =
      fallback.allow_automatic_fallback_on_execution_error() ||
      quelnet_fallback.allow_automatic_fallback_on_execution_error();
  return InitializeWithFallbackInner();
}

// Besides filling the hang settings, this writes the resolved namespace and model id into the
// settings, so from here on ModelID and ModelNamespace read them back from acceleration_.
void TfLiteInterpreterWrapper::WriteDefaultsToAccelerationMember() {
  TFLiteSettings* settings = acceleration_.mutable_tflite_settings();
  for (HangDetectionSettings* stage :
       {settings->mutable_compilation_hang_detection_settings(),
        settings->mutable_execution_hang_detection_settings()}) {
    if (stage->behaviour() == HANG_DETECTION_DEFAULT) {
      stage->set_behaviour(HANG_DETECTION_NONE);
    }
  }
  if (!settings->compilation_hang_detection_settings().has_timeout_ms()) {
    settings->mutable_compilation_hang_detection_settings()->set_timeout_ms(15000);
  }
  if (!settings->execution_hang_detection_settings().has_timeout_ms()) {
    settings->mutable_execution_hang_detection_settings()->set_timeout_ms(1000);
  }
  InferenceToUseFor* inference = acceleration_.mutable_inference_to_use_for();
  inference->set_model_namespace(ModelNamespace());
  inference->mutable_model_identifier()->set_model_id(ModelID());
}

// Only raises the maximum: a smaller capacity leaves max_cached_interpreters_ as it is.
// interpreters_per_shape_ is remembered so that InitializeWithFallback can reapply it after
// resetting the maximum to 1.
void TfLiteInterpreterWrapper::KeepInterpretersPerShape(int capacity) {
  interpreters_per_shape_ = capacity;
  max_cached_interpreters_ = std::max(max_cached_interpreters_, capacity);
}

// ModelID is read after model_id_ changes but still prefers a non-empty id already in the
// settings. That id is written back unchanged; only an empty settings id takes the new one.
void TfLiteInterpreterWrapper::SetModelIdForLogging(
    const std::string& model_id) {
  model_id_ = model_id.empty() ? "unknown_model_id" : model_id;
  acceleration_.mutable_inference_to_use_for()
      ->mutable_model_identifier()
      ->set_model_id(ModelID());
}

// An empty id in the settings, which is also what an unset field reads as, falls back to
// model_id_.
std::string TfLiteInterpreterWrapper::ModelID() const {
  const std::string& id =
      acceleration_.inference_to_use_for().model_identifier().model_id();
  return id.empty() ? model_id_ : id;
}

std::string TfLiteInterpreterWrapper::ModelNamespace() const {
  const std::string& name = acceleration_.inference_to_use_for().model_namespace();
  return name.empty() ? model_namespace_ : name;
}

std::string TfLiteInterpreterWrapper::DelegateName() const {
  const TFLiteSettings& settings = acceleration_.tflite_settings();
  std::string name = Delegate_Name(settings.delegate());
  if (settings.delegate() == QUELNET) {
    name += ":" + settings.quelnet_settings().accelerator_name();
  }
  return name;
}

// Compilation events carry 1 and -1 after the event type; execution events carry 2 and
// execution_count_, which restarts at 0 in InitializeWithFallback and rises once per run call,
// failed runs included.
EventParams TfLiteInterpreterWrapper::CompilationEventParams() const {
  return {event_type_, 1, -1};
}

EventParams TfLiteInterpreterWrapper::NextExecutionEventParams() {
  return {event_type_, 2, execution_count_++};
}

// The new interpreter starts without the cancellation check and the fp16 flag, so both are set
// here. Resetting interpreter_delegate_ drops this interpreter's reference to the failed delegate.
// The callback's status is returned even if it left an interpreter.
util::Status TfLiteInterpreterWrapper::CreateOnCpu(int num_threads) {
  const util::Status status =
      creation_function_({nullptr, num_threads}, &interpreter_);
  interpreter_delegate_.reset();
  if (interpreter_ != nullptr) {
    SetTfLiteCancellation();
    interpreter_->SetAllowFp16PrecisionForFp32(
        acceleration_.tflite_settings().allow_fp16_precision_for_fp32());
  }
  return status;
}

// use_delegate depends only on the settings and delegate_failed_; disabled comes from the
// receiver's crash record. Disabled skips loading and applying the delegate, but the event is
// still reported with the delegate's settings.
util::Status TfLiteInterpreterWrapper::InitializeWithFallbackInner() {
  const Delegate delegate = acceleration_.tflite_settings().delegate();
  // Any delegate value outside the range from QUELNET to CORE_ML builds on the CPU.
  const bool use_delegate =
      !delegate_failed_ && delegate >= QUELNET && delegate <= CORE_ML;
  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartEvent(
      use_delegate ? acceleration_ : cpu_acceleration_,
      CompilationEventParams());
  const bool disabled = AnalyticsReceiver::GetReceiver(ModelNamespace())
                            ->ShouldDisableDueToCrashes(acceleration_);
  // After a delegate failure every build runs on the CPU: no plugin is
  // loaded again.
  if (!disabled && !delegate_failed_) {
    util::Status status = InitializeDelegate();
    if (!status.ok()) return Fail(adaptor, std::move(status));
  }
  const int num_threads =
      acceleration_.tflite_settings().cpu_settings().num_threads();
  // -1 keeps the interpreter's default and 0 and up pass through to the callback; below -1 the
  // event ends with INVALID_ARGUMENT before any build.
  if (num_threads < -1) {
    return Fail(adaptor, util::InvalidArgumentError("Invalid number of threads"));
  }
  {
    // The detector lives only for this block, so it watches the callback and the delegate's
    // compilation but not the resize and allocation below.
    ScopedHangDetector hang_detector(watchdog_.get(), acceleration_,
                                     ScopedHangDetector::Compilation,
                                     adaptor.GetEvent());
    const bool apply_delegate = use_delegate && !disabled;
    InterpreterCreationResources resources;
    resources.num_threads = num_threads;
    if (apply_delegate) {
      LogModifyGraphWithDelegate(ModelNamespace(), ModelID(), DelegateName());
      resources.delegate = delegate_.get();
    }
    util::Status status = creation_function_(resources, &interpreter_);
    // Records the delegate this interpreter was built with, or null; the cache moves this along
    // with the interpreter, so each parked interpreter keeps its delegate alive.
    interpreter_delegate_ = interpreter_ != nullptr && apply_delegate
                                ? delegate_
                                : nullptr;
    // The Quelnet error is read before delegate_ is released, and delegate_failed_ keeps every
    // later build on the CPU. With compilation fallback allowed, the CPU build's status replaces
    // the delegate error.
    if (apply_delegate && interpreter_ == nullptr && delegate_ != nullptr) {
      delegate_failed_ = true;
      adaptor.SetQuelnetError(
          delegate_is_quelnet_ ? delegate_plugin_->GetDelegateErrno(delegate_.get())
                               : 0);
      delegate_.reset();
      if (allow_fallback_on_compilation_error_) {
        const util::Status first = status;
        status = CreateOnCpu(num_threads);
        if (status.ok()) adaptor.FallbackDidHappen(first);
      }
    }
    // With the delegate disabled by crashes and fallback allowed, the event is marked as a
    // fallback even though no delegate build was tried.
    if (allow_fallback_on_compilation_error_ && disabled) {
      adaptor.FallbackDidHappen(util::InternalError(""));
    }
    if (!status.ok()) return Fail(adaptor, std::move(status));
    // Also how a delegate failure ends when fallback is not allowed but the callback returned OK
    // with *out left null.
    if (interpreter_ == nullptr) {
      return RetCheckFailSlowPath(UTIL_LOC, "interpreter_ != nullptr")
          .With(adaptor);
    }
  }
  // Only CreateOnCpu installs the check, so an interpreter from the main build path needs it here.
  SetTfLiteCancellation();
  // resize_function_ is set only by an earlier resize call, so a rebuild for a new cache key takes
  // that shape before allocating.
  if (resize_function_) {
    util::Status status = resize_function_(interpreter_.get());
    if (!status.ok()) return Fail(adaptor, std::move(status));
  }
  // Without use_delegate any loaded delegate is released, so later allocations report with
  // cpu_acceleration_ and GetQuelnetError reads 0.
  if (use_delegate) {
    if (disabled) adaptor.DisabledDueToCrashes();
  } else {
    delegate_.reset();
  }
  interpreter_->SetAllowFp16PrecisionForFp32(
      acceleration_.tflite_settings().allow_fp16_precision_for_fp32());
  // Until the first resize names a shape, allocating would only serve the
  // model's own input shape.
  if (allocate_on_first_resize_ && !resize_function_) {
    return adaptor(util::OkStatus());
  }
  // This allocation runs after the detector's block has closed, and a failure ends the event
  // without a CPU retry.
  if (interpreter_->AllocateTensors() != kTfLiteOk) {
    return Fail(adaptor, util::UnknownError("AllocateTensors() failed"));
  }
  return adaptor(util::OkStatus());
}

// Loads at most once: an existing delegate_ returns OK at once. delegate_is_quelnet_ is cleared
// first, so a failed load leaves it false. Delegates not named in the switch return OK with
// delegate_ null, and the build then gets a null delegate.
util::Status TfLiteInterpreterWrapper::InitializeDelegate() {
  if (delegate_ != nullptr) return util::OkStatus();
  delegate_is_quelnet_ = false;
  const tflite::ComputeSettings* compute_settings =
      AccelerationProtoToTfliteFlatbuffer(&settings_builder_, acceleration_);
  const Delegate delegate = acceleration_.tflite_settings().delegate();
  const char* name;
  switch (delegate) {
    case QUELNET: name = "Quelnet"; break;
    case GPU: name = "Gpu"; break;
    case HEXAGON: name = "Hexagon"; break;
    case VELKOR: name = "Velkor"; break;
    case VELKOR_TAMREL: name = "VelkorTamrel"; break;
    case XNNPACK: name = "XNNPack"; break;
    case CORE_ML: name = "CoreML"; break;
    default: return util::OkStatus();
  }
  util::Status status =
      LoadDelegatePlugin(name, *compute_settings->tflite_settings());
  if (!status.ok()) return util::StatusBuilder(std::move(status), UTIL_LOC);
  delegate_is_quelnet_ = delegate == QUELNET;
  return util::OkStatus();
}

// Looks up the plugin registered as the name plus "Plugin" (for GPU, "GpuPlugin") and creates one
// delegate. The unique_ptr's deleter is carried into the shared DelegateRef, so the plugin's own
// deleter frees the delegate when the last holder drops it. A missing plugin or a null delegate
// fails a RET_CHECK.
util::Status TfLiteInterpreterWrapper::LoadDelegatePlugin(
    const std::string& name, const tflite::TFLiteSettings& settings) {
  delegate_plugin_ = tflite::delegates::DelegatePluginRegistry::CreateByName(
      name + "Plugin", settings);
  RET_CHECK(delegate_plugin_) << "Could not create " << name
                              << " plugin. Have you linked in the " << name
                              << "_plugin target?";
  tflite::delegates::TfLiteDelegatePtr made = delegate_plugin_->Create();
  if (made != nullptr) {
    const auto deleter = made.get_deleter();
    delegate_ = DelegateRef(made.release(), deleter);
  } else {
    delegate_.reset();
  }
  RET_CHECK(delegate_) << "Plugin did not create " << name << " delegate.";
  return util::OkStatus();
}

// Needed for every new interpreter; the flag is shared, so one Cancel reaches whichever
// interpreter is running.
void TfLiteInterpreterWrapper::SetTfLiteCancellation() {
  interpreter_->SetCancellationFunction(&cancel_flag_, IsCancelled);
}

TfLiteStatus TfLiteInterpreterWrapper::AllocateTensors() {
  return interpreter_ == nullptr ? kTfLiteError
                                 : interpreter_->AllocateTensors();
}

TfLiteStatus TfLiteInterpreterWrapper::Invoke() {
  return interpreter_ == nullptr ? kTfLiteError : interpreter_->Invoke();
}

bool TfLiteInterpreterWrapper::ResizingIsFast() const {
  return acceleration_.tflite_settings().delegate() == DELEGATE_NONE;
}

// Asks the plugin only while a Quelnet delegate is held; once a failure has released delegate_,
// this reads 0.
int TfLiteInterpreterWrapper::GetQuelnetError() const {
  return delegate_is_quelnet_ && delegate_ != nullptr
             ? delegate_plugin_->GetDelegateErrno(delegate_.get())
             : 0;
}

// Walks each subgraph's execution plan in order, also across subgraph boundaries, and starts a new
// partition whenever a node's delegate differs from the previous node's. Nodes that no delegate
// took have a null delegate. A plan of CPU, GPU, GPU, CPU gives 3; a graph with no nodes gives 1.
int TfLiteInterpreterWrapper::CountNumberOfPartitions() const {
  int partitions = 1;
  bool first = true;
  const TfLiteDelegate* previous = nullptr;
  for (size_t s = 0; s < interpreter_->subgraphs_size(); ++s) {
    const tflite::Subgraph& subgraph = *interpreter_->subgraph(static_cast<int>(s));
    for (const int node : subgraph.execution_plan()) {
      const TfLiteDelegate* delegate =
          subgraph.node_and_registration(node)->first.delegate;
      if (!first && delegate != previous) ++partitions;
      previous = delegate;
      first = false;
    }
  }
  return partitions;
}

// The resize function is stored before any early return, even when the key matches the current one
// and nothing is resized. With max 3 and keys A, B, A: A resizes the interpreter from
// InitializeWithFallback, B parks A and builds afresh, and the second A parks B and takes A back
// unresized.
util::Status TfLiteInterpreterWrapper::ResizeAndAllocateTensorsWithFallback(
    const std::string& key, ResizeFunction resize) {
  resize_function_ = std::move(resize);
  if (max_cached_interpreters_ < 2) return ResizeAndAllocateCurrent();
  if (!current_cache_key_.empty()) {
    if (current_cache_key_ == key) return util::OkStatus();
    StoreCurrentInterpreterToCache();
  }
  const int found = FindFromCache(key);
  if (found >= 0) {
    CacheEntry& entry = interpreter_cache_[static_cast<size_t>(found)];
    // The entry keeps its key and stamp but now holds null pointers;
    // StoreCurrentInterpreterToCache finds it by key and refills it when this interpreter is
    // parked again.
    interpreter_ = std::move(entry.interpreter);
    interpreter_delegate_ = std::move(entry.delegate);
    current_cache_key_ = key;
    return util::OkStatus();
  }
  current_cache_key_ = key;
  // interpreter_ is non-null only when nothing was parked, as for the first key after
  // InitializeWithFallback; that interpreter is resized for this key instead of being rebuilt.
  util::Status status = interpreter_ == nullptr ? InitializeWithFallbackInner()
                                                : ResizeAndAllocateCurrent();
  // A key names only an interpreter that is ready: after a failure the same
  // key builds or allocates again.
  if (!status.ok()) current_cache_key_.clear();
  return status;
}

// Without an interpreter this fails its check; a resize error keeps its code, with this location
// added.
util::Status TfLiteInterpreterWrapper::ResizeCurrent() {
  RET_CHECK(interpreter_.get() != nullptr);
  util::Status status = resize_function_(interpreter_.get());
  if (!status.ok()) return util::StatusBuilder(std::move(status), UTIL_LOC);
  return util::OkStatus();
}

// The detector covers only this allocation, where a delegate compiles for the new shape, and is
// disarmed on return.
TfLiteStatus TfLiteInterpreterWrapper::AllocateWatched(
    const Acceleration& settings, AnalyticsAdaptor& adaptor) {
  ScopedHangDetector hang_detector(watchdog_.get(), settings,
                                   ScopedHangDetector::Compilation,
                                   adaptor.GetEvent());
  if (delegate_ != nullptr) {
    LogModifyGraphWithDelegate(ModelNamespace(), ModelID(), DelegateName());
  }
  const TfLiteStatus allocated = AllocateTensors();
  adaptor.SetQuelnetError(GetQuelnetError());
  return allocated;
}

// Events follow delegate_: the requested settings with a delegate, the CPU copy without. An
// allocation failure with a delegate sets delegate_failed_ even when fallback is not allowed. With
// fallback, the CPU interpreter is rebuilt, resized and allocated outside hang detection, and a
// failure there gives the same UNKNOWN error.
util::Status TfLiteInterpreterWrapper::ResizeAndAllocateCurrent() {
  RETURN_IF_ERROR(ResizeCurrent());
  const Acceleration& settings =
      delegate_ != nullptr ? acceleration_ : cpu_acceleration_;
  AnalyticsAdaptor adaptor =
      AnalyticsAdaptor::StartEvent(settings, CompilationEventParams());
  if (AllocateWatched(settings, adaptor) == kTfLiteOk) {
    return adaptor(util::OkStatus());
  }
  if (delegate_ != nullptr) {
    delegate_failed_ = true;
    if (allow_fallback_on_compilation_error_) {
      adaptor.FallbackDidHappen(util::InternalError(""));
      util::Status status = CreateOnCpu(
          acceleration_.tflite_settings().cpu_settings().num_threads());
      if (!status.ok()) return Fail(adaptor, std::move(status));
      if (interpreter_ != nullptr) {
        status = resize_function_(interpreter_.get());
        if (!status.ok()) return Fail(adaptor, std::move(status));
      }
      delegate_.reset();
      if (AllocateTensors() == kTfLiteOk) return adaptor(util::OkStatus());
    }
  }
  return Fail(adaptor, util::UnknownError("AllocateTensors() failed"));
}

// Touches only the current interpreter, never the cache or current_cache_key_, and always reports
// with acceleration_, even after a fall back to the CPU.
util::Status TfLiteInterpreterWrapper::ResizeAndAllocateTensorsWithoutFallback(
    ResizeFunction resize) {
  resize_function_ = std::move(resize);
  RETURN_IF_ERROR(ResizeCurrent());
  AnalyticsAdaptor adaptor =
      AnalyticsAdaptor::StartEvent(acceleration_, CompilationEventParams());
  if (AllocateWatched(acceleration_, adaptor) != kTfLiteOk) {
    return Fail(adaptor, util::UnknownError("AllocateTensors() failed"));
  }
  return adaptor(util::OkStatus());
}

// The flag is cleared before each run, so a Cancel from before this call does not stop it. After
// the run, kTfLiteError with the flag set reads as CANCELLED; without an interpreter, Invoke's
// kTfLiteError becomes a failed run.
util::Status TfLiteInterpreterWrapper::InvokeWithoutFallback() {
  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartEvent(
      delegate_ != nullptr ? acceleration_ : cpu_acceleration_,
      NextExecutionEventParams());
  // Declared after the adaptor: every return ends the event first, then
  // the hang detection.
  ScopedHangDetector hang_detector(watchdog_.get(), acceleration_,
                                   ScopedHangDetector::Execution,
                                   adaptor.GetEvent());
  cancel_flag_.Set(false);
  const TfLiteStatus status = Invoke();
  adaptor.SetQuelnetError(GetQuelnetError());
  if (status == kTfLiteError && cancel_flag_.Get()) {
    return util::CancelledErrorBuilder(UTIL_LOC).With(adaptor);
  }
  if (status != kTfLiteOk) return FailedRun(adaptor, status);
  return adaptor(util::OkStatus());
}

// had_delegate, taken before the run, decides both the event settings and the failure handling.
// set_inputs runs before the detector is armed, so filling inputs is not timed, and the reset
// after the run leaves the bookkeeping untimed too.
util::Status TfLiteInterpreterWrapper::InvokeWithFallback(
    const std::function<util::Status(tflite::Interpreter*)>& set_inputs) {
  const bool had_delegate = delegate_ != nullptr;
  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartEvent(
      had_delegate ? acceleration_ : cpu_acceleration_,
      NextExecutionEventParams());
  if (interpreter_ == nullptr) {
    return RetCheckFailSlowPath(UTIL_LOC, "interpreter_.get() != nullptr")
        .With(adaptor);
  }
  {
    util::Status status = set_inputs(interpreter_.get());
    if (!status.ok()) return Fail(adaptor, std::move(status));
  }
  std::optional<ScopedHangDetector> hang_detector;
  hang_detector.emplace(watchdog_.get(), acceleration_,
                        ScopedHangDetector::Execution, adaptor.GetEvent());
  cancel_flag_.Set(false);
  TfLiteStatus status =
      allow_fallback_on_execution_error_
          ? tflite::delegates::InterpreterUtils::InvokeWithCPUFallback(
                interpreter_.get())
          : interpreter_->Invoke();
  adaptor.SetQuelnetError(GetQuelnetError());
  if (status == kTfLiteError && cancel_flag_.Get()) {
    return util::CancelledErrorBuilder(UTIL_LOC).With(adaptor);
  }
  hang_detector.reset();
  // Any failure while a delegate was held sets delegate_failed_, which steers only later builds;
  // this interpreter keeps its delegate. kTfLiteDelegateError from the fallback invoke is counted
  // as a finished run and marked as a fallback.
  if (status != kTfLiteOk && had_delegate) {
    delegate_failed_ = true;
    if (status == kTfLiteDelegateError) {
      adaptor.FallbackDidHappen(util::InternalError(""));
      status = kTfLiteOk;
    }
  }
  if (status != kTfLiteOk) return FailedRun(adaptor, status);
  return adaptor(util::OkStatus());
}

// Parks interpreter_ and its delegate under current_cache_key_, leaving both members null. It
// reuses the entry with that key, else appends while below max_cached_interpreters_, else
// overwrites the smallest stamp. With max 2 holding A (stamp 1) and B (stamp 2), parking C
// overwrites A.
void TfLiteInterpreterWrapper::StoreCurrentInterpreterToCache() {
  ++cache_clock_;
  CacheEntry* target = nullptr;
  const int found = FindFromCache(current_cache_key_);
  if (found >= 0) {
    target = &interpreter_cache_[static_cast<size_t>(found)];
  } else if (static_cast<int>(interpreter_cache_.size()) <
             max_cached_interpreters_) {
    interpreter_cache_.push_back({current_cache_key_, nullptr, nullptr, 0});
    target = &interpreter_cache_.back();
  } else {
    // The one stored longest ago (the first of equal stamps).
    target = &interpreter_cache_.front();
    for (CacheEntry& entry : interpreter_cache_) {
      if (entry.stamp < target->stamp) target = &entry;
    }
    target->key = current_cache_key_;
  }
  // Assigning the interpreter first destroys an evicted interpreter before its delegate reference
  // is replaced, so that delegate outlives the interpreter that used it.
  target->interpreter = std::move(interpreter_);
  target->delegate = std::move(interpreter_delegate_);
  target->stamp = cache_clock_;
}

// Keys stay unique in the cache, because a store reuses the entry found by key and only appends or
// evicts on a miss; the first match is therefore the only one.
int TfLiteInterpreterWrapper::FindFromCache(const std::string& key) const {
  for (size_t i = 0; i < interpreter_cache_.size(); ++i) {
    if (interpreter_cache_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace regular
}  // namespace acceleration
