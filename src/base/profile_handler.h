// The profile handler: owns the profiling signal and its interval timers
// for the sampling CPU profiler. It decides from the environment which
// signal and timer to use ("CPUPROFILE_REALTIME": SIGALRM and the real-time
// timer, else SIGPROF and the CPU-time timer) and how often to tick
// ("CPUPROFILE_FREQUENCY", else "FREQUENCY": ticks per second, 100 by
// default, at most 4000, "0" turns profiling off). While a callback is
// registered it installs one process-wide signal handler that runs every
// registered callback on each tick.
//
// The handler installs its signal handler only where the process allows a
// default handler for "profiling"; this kit never does, so here every call
// keeps its bookkeeping but no tick ever arrives. All functions may be
// called from any thread; the handler is made on first use.
#ifndef BASE_PROFILE_HANDLER_H_
#define BASE_PROFILE_HANDLER_H_

#include <signal.h>

#include <cstdint>

#include "base/internal/posix_timer.h"

// Runs on every tick, inside the signal handler: it must be signal-safe.
using ProfileHandlerCallback = void (*)(int sig, siginfo_t* sig_info,
                                        void* ucontext, void* callback_arg);

// One registered callback.
struct ProfileHandlerToken {
  ProfileHandlerCallback callback;
  void* callback_arg;
  ProfileHandlerToken* next;
};

struct ProfileHandlerState {
  int32_t frequency;
  int32_t callback_count;
  int64_t interrupts;           // ticks whose callbacks ran
  int64_t dropped_interrupts;   // ticks dropped while the list was busy
  int64_t stuck_pc_extensions;  // ticks delayed for a program counter
                                // that did not move
  bool allowed;
  bool per_thread_timers;
  int64_t registered_threads;
  int64_t thread_timer_failures;
};

// Registers the calling thread (once), with a timer of its own where
// per-thread timers are on.
void ProfileHandlerRegisterThread();

// Registers `callback`; the token unregisters it.
ProfileHandlerToken* ProfileHandlerRegisterCallback(
    ProfileHandlerCallback callback, void* callback_arg);
// Removes and frees `token`; a token that is not registered ends the
// process ("Invalid token").
void ProfileHandlerUnregisterCallback(ProfileHandlerToken* token);
// Removes every callback.
void ProfileHandlerReset();

void ProfileHandlerGetState(ProfileHandlerState* state);

// Detection of a stuck program counter is never switched on here: false.
bool ProfileHandlerEnableStuckPcDetection();

// Asks for per-thread timers; matters only before the handler is made.
void ProfileHandlerForceEnableJavaPerThreadTimers();

namespace base {
namespace profile_handler_internal {

// Whether per-thread timers are asked for: forced, or the variable
// "CPUPROFILE_USE_PER_THREAD_TIMERS" is set; else not in a sandboxed
// process ("HALVEX_SANDBOXED" or "QUORVANE_IN_SANDBOX" set); else unless
// seccomp is on.
bool IsSigprofProfilingImprovementsExperimentActive();

// Stores the calling thread's own timer: false when it has none, or when
// the callback list is busy. The handler must have been made.
bool GetThisThreadPerThreadTimer(posix_timer_internal::PosixTimer* timer);

}  // namespace profile_handler_internal
}  // namespace base

#endif  // BASE_PROFILE_HANDLER_H_
