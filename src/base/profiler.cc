/*
 * Drives the sample collector from profile-handler ticks through one process-wide profiler, made
 * on first start under instance_mutex_. The profiler registers an exit hook that stops it, so a
 * running profile is written at exit. Start and stop hold the profiler's spin lock, start or end
 * the collector, and register or unregister prof_handler. Each tick builds a sample from the
 * interrupted program counter and the unwound frames, compacts it and adds it to the collector.
 * Stop, state and enabled queries use the existing instance only, so before any start they report
 * nothing.
 */
#include "base/profiler.h"

#include <ucontext.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/stacktrace.h"
#include "base/profile_handler.h"

namespace {

using absl::base_internal::SpinLockHolder;

// A test stores it with release and each tick loads it with acquire; null selects Abseil's
// GetStackTraceWithContext.
std::atomic<CpuProfiler::Unwinder> stack_unwinder{nullptr};

// Reads the RIP register of an x86-64 ucontext; a null context yields a null first frame.
void* ProgramCounter(const void* ucontext) {
  if (ucontext == nullptr) return nullptr;
  const ucontext_t* context = static_cast<const ucontext_t*>(ucontext);
  return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
}

void WarnStopBeforeStart() {
  ABSL_RAW_LOG(WARNING, "ProfilerStop called before ProfilerStart");
}

}  // namespace

CpuProfiler* CpuProfiler::instance_ = nullptr;
ABSL_CONST_INIT absl::Mutex CpuProfiler::instance_mutex_(absl::kConstInit);

// The mutex makes creation happen once, and the exit hook is registered with it, exactly once per
// process.
CpuProfiler* CpuProfiler::InitInstance() {
  absl::MutexLock lock(&instance_mutex_);
  if (instance_ == nullptr) {
    instance_ = new CpuProfiler;
    std::atexit(StopProfilerInstance);
  }
  return instance_;
}

void CpuProfiler::StopProfilerInstance() {
  if (instance_ == nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "instance_ != nullptr",
                 "StopProfilerInstance called without InitInstance");
  }
  instance_->Stop();
}

CpuProfiler::~CpuProfiler() { Stop(); }

bool CpuProfiler::Start(const char* fname, const ProfilerOptions* options) {
  return StartInto(fname, options);
}

bool CpuProfiler::StartCollecting(const ProfilerOptions* options) {
  return StartInto(nullptr, options);
}

bool CpuProfiler::StartInto(const char* fname,
                            const ProfilerOptions* options) {
  // This spin lock serialises starts, stops and state reads; the collector itself does no locking.
  SpinLockHolder lock(&lock_);
  if (collector_.enabled()) return false;
  // The collector's frequency comes from the profile handler's current state, not from `options`.
  ProfileHandlerState state;
  ProfileHandlerGetState(&state);
  base::ProfileData::Options collector_options;
  collector_options.set_frequency(state.frequency);
  const bool started = fname != nullptr
                           ? collector_.Start(fname, collector_options)
                           : collector_.StartCollecting(collector_options);
  // On a refused start, neither the filter nor the handler registration has been touched yet.
  if (!started) return false;
  // The filter is set before EnableHandler, so the first tick already sees it; options without a
  // filter clear an earlier one.
  if (options != nullptr && options->thread_filter != nullptr) {
    filter_ = options->thread_filter;
    filter_arg_ = options->thread_filter_arg;
  } else {
    filter_ = nullptr;
    filter_arg_ = nullptr;
  }
  EnableHandler();
  return true;
}

void CpuProfiler::Stop() {
  SpinLockHolder lock(&lock_);
  if (!collector_.enabled()) return;
  // The tick is unregistered before the collector stops and writes its file.
  DisableHandler();
  collector_.Stop();
}

std::unique_ptr<base::Profile> CpuProfiler::StopCollecting() {
  SpinLockHolder lock(&lock_);
  if (!collector_.enabled()) return nullptr;
  DisableHandler();
  return collector_.StopCollecting();
}

bool CpuProfiler::Enabled() {
  SpinLockHolder lock(&lock_);
  return collector_.enabled();
}

void CpuProfiler::GetCurrentState(ProfilerState* state) {
  // Copies the collector's state under the lock and converts it after release; start_seconds drops
  // the fraction.
  base::ProfileData::State collector_state;
  {
    SpinLockHolder lock(&lock_);
    collector_.GetCurrentState(&collector_state);
  }
  state->enabled = collector_state.enabled;
  state->start_seconds = static_cast<int64_t>(collector_state.start_time);
  std::strncpy(state->file_name, collector_state.file_name,
               sizeof(state->file_name));
  // strncpy leaves no terminator when the name fills the buffer, so the last byte is forced to
  // zero.
  state->file_name[sizeof(state->file_name) - 1] = '\0';
  state->sample_count = collector_state.sample_count;
}

void CpuProfiler::EnableHandler() {
  // Each start registers exactly one callback: a second registration, or a failed one, ends the
  // process.
  if (prof_handler_token_ != nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "prof_handler_token_ == nullptr",
                 "SIGPROF handler already registered");
  }
  prof_handler_token_ = ProfileHandlerRegisterCallback(prof_handler, this);
  if (prof_handler_token_ == nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "prof_handler_token_ != nullptr",
                 "Failed to set up SIGPROF handler");
  }
}

void CpuProfiler::DisableHandler() {
  if (prof_handler_token_ == nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "prof_handler_token_ != nullptr",
                 "SIGPROF handler is not registered");
  }
  ProfileHandlerUnregisterCallback(prof_handler_token_);
  prof_handler_token_ = nullptr;
}

void CpuProfiler::prof_handler(int, siginfo_t*, void* ucontext,
                               void* cpu_profiler) {
  CpuProfiler* profiler = static_cast<CpuProfiler*>(cpu_profiler);
  if (profiler->filter_ != nullptr &&
      profiler->filter_(profiler->filter_arg_) == 0) {
    return;
  }
  // sample_ is a single buffer per profiler, reused by every tick.
  void** sample = profiler->sample_;
  sample[0] = ProgramCounter(ucontext);
  Unwinder unwinder = stack_unwinder.load(std::memory_order_acquire);
  if (unwinder == nullptr) unwinder = absl::GetStackTraceWithContext;
  // The unwinder fills sample[1] onward with at most kMaxFrames - 1 = 999 frames, skipping 3,
  // which leaves sample[0] for the program counter.
  const int depth = unwinder(sample + 1, kMaxFrames - 1, 3, ucontext, nullptr);
  // The unwinder may or may not have found the interrupted frame itself.
  void** stack = sample;
  int stack_depth = depth + 1;
  // With pc 0x40, unwound {0x40, 0x50} starts at sample + 1 with depth 2, unwound {0x50} keeps
  // sample as {0x40, 0x50}, and an empty unwind leaves just {0x40}.
  if (depth > 0 && sample[1] == sample[0]) {
    stack = sample + 1;
    stack_depth = depth;
  }
  // Compacting here, before Add, keeps the stack's tail behind the removal marker; otherwise Add
  // would cut everything past 64.
  stack_depth = base::ProfileData::CompactStackTrace(stack, stack_depth);
  profiler->collector_.Add(stack_depth, stack, 1);
}

void CpuProfiler::SetUnwinderForTesting(Unwinder unwinder) {
  stack_unwinder.store(unwinder, std::memory_order_release);
}

extern "C" {

int ProfilerStart(const char* fname) {
  return ProfilerStartWithOptions(fname, nullptr);
}

int ProfilerStartWithOptions(const char* fname,
                             const ProfilerOptions* options) {
  return CpuProfiler::InitInstance()->Start(fname, options);
}

int ProfilerStartCollecting(const ProfilerOptions* options) {
  return CpuProfiler::InitInstance()->StartCollecting(options);
}

void ProfilerStop() {
  // Holding the mutex keeps a concurrent InitInstance from creating the instance mid-check.
  absl::MutexLock lock(&CpuProfiler::instance_mutex_);
  if (CpuProfiler::instance_ == nullptr) {
    WarnStopBeforeStart();
    return;
  }
  CpuProfiler::instance_->Stop();
}

void ProfilerGetCurrentState(ProfilerState* state) {
  absl::MutexLock lock(&CpuProfiler::instance_mutex_);
  if (CpuProfiler::instance_ == nullptr) {
    // Before any start, the caller gets an all-zero state.
    std::memset(state, 0, sizeof(*state));
    return;
  }
  CpuProfiler::instance_->GetCurrentState(state);
}

int ProfilingIsEnabledForAllThreads() {
  absl::MutexLock lock(&CpuProfiler::instance_mutex_);
  return CpuProfiler::instance_ != nullptr &&
         CpuProfiler::instance_->Enabled();
}

void ProfilerRegisterThread() { ProfileHandlerRegisterThread(); }

}  // extern "C"

std::unique_ptr<base::Profile> ProfilerStopCollecting() {
  absl::MutexLock lock(&CpuProfiler::instance_mutex_);
  if (CpuProfiler::instance_ == nullptr) {
    WarnStopBeforeStart();
    return nullptr;
  }
  return CpuProfiler::instance_->StopCollecting();
}
