// The sampling CPU profiler. While it runs, every tick of the profile
// handler (base/profile_handler.h) unwinds the interrupted thread's stack
// and adds it to the sample collector (base/profiledata.h), which writes the
// CPU profile file when the profiler stops. The profiler is made on first
// start and lives until the process ends, when a running profile is written.
//
//   ProfilerStart("/tmp/app.prof");
//   ...
//   ProfilerStop();
//
// In this kit the profile handler never receives a tick, so a profile holds
// no samples. Every function may be called from any thread.
#ifndef BASE_PROFILER_H_
#define BASE_PROFILER_H_

#include <signal.h>

#include <cstdint>
#include <memory>

#include "absl/base/internal/spinlock.h"
#include "absl/synchronization/mutex.h"
#include "base/profile.h"
#include "base/profiledata.h"

struct ProfileHandlerToken;

extern "C" {

struct ProfilerOptions {
  // When set, a tick of a thread for which it returns 0 is not sampled. It
  // runs in the signal handler.
  int (*thread_filter)(void* arg);
  void* thread_filter_arg;
};

struct ProfilerState {
  int enabled;
  int64_t start_seconds;  // seconds since the epoch, truncated
  char file_name[1024];   // always terminated
  int sample_count;
};

// Start profiling into `fname` (opened now, its content replaced); false
// when already running or when the file cannot be opened.
int ProfilerStart(const char* fname);
int ProfilerStartWithOptions(const char* fname,
                             const struct ProfilerOptions* options);
// Start collecting without a file; false when already running.
int ProfilerStartCollecting(const struct ProfilerOptions* options);
// Stop and write the file. Before any start it only logs a warning.
void ProfilerStop();
// All zero before any start.
void ProfilerGetCurrentState(struct ProfilerState* state);
int ProfilingIsEnabledForAllThreads();
// Registers the calling thread with the profile handler.
void ProfilerRegisterThread();

}  // extern "C"

// Stops and hands the collected profile out; null when not running (before
// any start, with a warning).
std::unique_ptr<base::Profile> ProfilerStopCollecting();

class CpuProfiler {
 public:
  // What unwinds the interrupted stack: Abseil's GetStackTraceWithContext
  // unless a test set another.
  using Unwinder = int (*)(void** result, int max_depth, int skip_count,
                           const void* ucontext, int* min_dropped_frames);
  static constexpr int kMaxFrames = 1000;

  // The process's profiler, made on first call.
  static CpuProfiler* InitInstance();

  bool Start(const char* fname, const ProfilerOptions* options);
  bool StartCollecting(const ProfilerOptions* options);
  void Stop();
  std::unique_ptr<base::Profile> StopCollecting();
  bool Enabled();
  void GetCurrentState(ProfilerState* state);

  // The tick: samples the stack of `ucontext` into the profiler `cpu_profiler`.
  static void prof_handler(int sig, siginfo_t* info, void* ucontext,
                           void* cpu_profiler);

  // Null restores Abseil's unwinder.
  static void SetUnwinderForTesting(Unwinder unwinder);

 private:
  friend void ProfilerStop();
  friend void ProfilerGetCurrentState(ProfilerState* state);
  friend int ProfilingIsEnabledForAllThreads();
  friend std::unique_ptr<base::Profile> ProfilerStopCollecting();

  CpuProfiler() = default;
  ~CpuProfiler();

  // Starts the collector, into `fname` unless it is null, takes the filter
  // of `options` (none without) and registers the tick.
  bool StartInto(const char* fname, const ProfilerOptions* options);
  void EnableHandler();
  void DisableHandler();
  static void StopProfilerInstance();

  absl::base_internal::SpinLock lock_{
      absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY};
  base::ProfileData collector_;
  int (*filter_)(void*) = nullptr;
  void* filter_arg_ = nullptr;
  ProfileHandlerToken* prof_handler_token_ = nullptr;
  void* sample_[kMaxFrames];  // [0] the program counter, then the frames

  static CpuProfiler* instance_;
  static absl::Mutex instance_mutex_;
};

#endif  // BASE_PROFILER_H_
