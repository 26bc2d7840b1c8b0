/*
 * Runs a single process-wide profiling-signal handler and the interval timers that drive it, for
 * the sampling CPU profiler. The handler object is built once, on first use, from the environment,
 * and is never destroyed. RegisterCallback and UnregisterCallback edit a linked list of tokens
 * while the signal is ignored; SignalHandler walks that list on each tick under a try-lock.
 * RegisterThread optionally gives each thread a CPU-time timer of its own, and uses the first two
 * registrations to learn whether the process interval timer is shared by all threads or kept per
 * thread. Lock order is always control_lock_ first and signal_lock_ second, and the signal handler
 * only ever try-locks signal_lock_.
 */
#include "base/profile_handler.h"

#include <errno.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/debugging/leak_check.h"
#include "absl/status/status.h"
#include "base/auxiliary/stack_dump.h"
#include "base/scheduling/per_thread.h"
#include "base/sysinfo.h"

namespace {

using absl::base_internal::SpinLock;
using absl::base_internal::SpinLockHolder;
using base::posix_timer_internal::ITimerSpecImpl;
using base::posix_timer_internal::PosixTimer;

// Read only by IsSigprofProfilingImprovementsExperimentActive, which runs while the handler is
// being built.
std::atomic<bool> kJavaPerThreadTimersForceEnabled{false};

constexpr int32_t kMaxFrequency = 4000;
constexpr int32_t kDefaultFrequency = 100;
// Process-timer ticks in a row, on a thread whose own timer should be
// firing, after which that timer is armed again.
constexpr int32_t kStuckTimerTicks = 50;

// The Part's raw fatal checks: "Check <condition> failed: <message>".
void RawCheck(bool ok, const char* condition, const char* message) {
  if (!ok) ABSL_RAW_LOG(FATAL, "Check %s failed: %s", condition, message);
}

// Reads a frequency text the way "%u%c" does: the number of conversions,
// with the number (wrapped to 32 bits) stored in `*number` when there is
// one.
int ScanFrequency(const char* text, int32_t* number) {
  // Parses base 10; a text with no leading digit leaves `*number` untouched and returns 0.
  char* end;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text) return 0;
  *number = static_cast<int32_t>(static_cast<uint32_t>(value));
  // Examples: "250" gives 1 and 250; "50x" gives 2 and 50; "-5" makes strtoul wrap, and the cast
  // to 32 bits turns it back into -5 with a result of 1.
  return *end != '\0' ? 2 : 1;
}

}  // namespace

class ProfileHandler {
 public:
  // The handler, made on first use.
  static ProfileHandler* Instance();
  // The handler, when it has been made; else null.
  static ProfileHandler* Existing() {
    return instance_.load(std::memory_order_acquire);
  }

  void RegisterThread();
  ProfileHandlerToken* RegisterCallback(ProfileHandlerCallback callback,
                                        void* callback_arg);
  void UnregisterCallback(ProfileHandlerToken* token);
  void Reset();
  void GetState(ProfileHandlerState* state);
  bool GetThisThreadTimer(PosixTimer* timer);

 private:
  // Set by DetectTimerSharing. kOneSet means one thread has armed the process timer; kShared means
  // the second thread saw that timer running; kSeparate means it did not, so every thread arms its
  // own.
  enum SharingState { kUntouched = 0, kOneSet = 1, kShared = 2, kSeparate = 3 };

  // Lives in thread_local storage, so each thread has its own copy. itimer_signal_run counts
  // process-timer ticks in a row on this thread. pending_occurrences keeps the overruns of
  // thread-timer ticks that were dropped because the lock was busy, so that a later tick can
  // report them.
  struct PerThreadState {
    bool registered = false;
    bool has_thread_timer = false;
    std::atomic<bool> thread_timer_active{false};
    int32_t itimer_signal_run = 0;
    int32_t pending_occurrences = 0;
    PosixTimer thread_timer;
  };

  ProfileHandler();

  // Signal disposition (the tick handler, or ignored) and the process
  // interval timer; all do nothing unless the handler is allowed.
  void SetDisposition(bool handle);
  void EnableHandler() { SetDisposition(true); }
  void DisableHandler() { SetDisposition(false); }
  void StartTimer();
  void StopTimer();

  // Gives the calling thread a timer of its own.
  void StartThreadTimer(PerThreadState* state);
  // Learns from the second registered thread whether interval timers are
  // shared by the threads of the process.
  void DetectTimerSharing();

  static void SignalHandler(int sig, siginfo_t* info, void* ucontext);
  static void DeleteThreadTimer(void* state);

  static std::atomic<ProfileHandler*> instance_;
  static thread_local PerThreadState per_thread_state_;

  itimerval timer_{};
  ITimerSpecImpl thread_timer_spec_{};
  // -1 means no number was read; the constructor always replaces it with a value from 1 to
  // kMaxFrequency.
  int32_t frequency_ = -1;
  int32_t timer_type_ = ITIMER_PROF;
  int32_t signal_number_ = SIGPROF;
  int32_t callback_count_ = 0;
  bool allowed_ = false;
  bool per_thread_timer_enabled_ = false;
  bool reset_stuck_timers_ = false;
  // Changed only while signal_lock_ is held, which is why it is not atomic.
  int64_t interrupts_ = 0;
  std::atomic<int64_t> dropped_interrupts_{0};
  std::atomic<int64_t> registered_threads_{0};
  std::atomic<int64_t> thread_timer_failures_{0};
  std::minstd_rand rng_;  // multiplier 48271, modulus 2^31 - 1
  int32_t sharing_state_ = kUntouched;
  // The control lock serializes the control calls. signal_lock_ guards callbacks_, interrupts_ and
  // the per-thread timer fields against the signal handler, which only try-locks it.
  SpinLock control_lock_{absl::kConstInit,
                         absl::base_internal::SCHEDULE_KERNEL_ONLY};
  SpinLock signal_lock_{absl::kConstInit,
                        absl::base_internal::SCHEDULE_KERNEL_ONLY};
  // Newest first: each registration pushes onto the head.
  ProfileHandlerToken* callbacks_ = nullptr;
  PerThread::Key per_thread_key_{0};
};

std::atomic<ProfileHandler*> ProfileHandler::instance_{nullptr};
thread_local ProfileHandler::PerThreadState ProfileHandler::per_thread_state_;

// call_once builds the handler exactly once. The release store pairs with the acquire load in
// Existing(), so a signal handler that finds the pointer sees a fully built object.
ProfileHandler* ProfileHandler::Instance() {
  static absl::once_flag once;
  absl::call_once(once, [] {
    instance_.store(new ProfileHandler, std::memory_order_release);
  });
  return Existing();
}

ProfileHandler::ProfileHandler() {
  SpinLockHolder lock(&control_lock_);
  // "CPUPROFILE_REALTIME" switches to wall-clock ticks (ITIMER_REAL and SIGALRM). Per-thread
  // timers are considered only for SIGPROF.
  if (std::getenv("CPUPROFILE_REALTIME") != nullptr) {
    timer_type_ = ITIMER_REAL;
    signal_number_ = SIGALRM;
  }
  allowed_ = ShouldInstallDefaultSignalHandler("profiling", signal_number_);
  if (PosixTimer::IsSupported() && signal_number_ == SIGPROF) {
    per_thread_timer_enabled_ = base::profile_handler_internal::
        IsSigprofProfilingImprovementsExperimentActive();
    // Re-arming stuck thread timers needs per-thread timers, and is on unless the disabling
    // variable is set.
    reset_stuck_timers_ =
        per_thread_timer_enabled_ &&
        std::getenv("CPUPROFILE_DISABLE_AUTOMATIC_RESET_STUCK_TIMERS") ==
            nullptr;
  }
  const char* text = std::getenv("CPUPROFILE_FREQUENCY");
  if (text == nullptr) text = std::getenv("FREQUENCY");
  const int conversions =
      text != nullptr ? ScanFrequency(text, &frequency_) : 0;
  // Examples: "10000" is clamped to 4000. "0" gives frequency 0, so profiling is turned off and
  // frequency_ becomes 1, which keeps the division below safe. "abc" leaves -1 and "50x" has 2
  // conversions, and both fall back to 100.
  if (conversions == 1 && frequency_ > 0) {
    frequency_ = std::min(frequency_, kMaxFrequency);
  } else if (frequency_ != 0) {
    frequency_ = kDefaultFrequency;
  } else {
    allowed_ = false;
    frequency_ = 1;
  }
  // When not allowed, the timers are never computed, and no signal disposition or timer is ever
  // touched.
  if (!allowed_) return;
  if (per_thread_timer_enabled_) {
    // Keeps the seed in 1..2^31-2, within the engine's modulus.
    const uint32_t seed = std::random_device()() % 2147483647u;
    rng_.seed(seed != 0 ? seed : 1);
  }
  // Example: 250 ticks per second gives 4,000,000 ns, so 4000 µs for the process timer and
  // 4,000,000 ns for each thread timer. The first expiry equals the period.
  const int64_t interval_ns = 1000000000 / frequency_;
  timer_.it_interval.tv_sec = 0;
  timer_.it_interval.tv_usec = static_cast<suseconds_t>(interval_ns / 1000);
  timer_.it_value = timer_.it_interval;
  thread_timer_spec_.it_interval.tv_sec = 0;
  thread_timer_spec_.it_interval.tv_nsec = static_cast<long>(interval_ns);
  thread_timer_spec_.it_value = thread_timer_spec_.it_interval;
  // Starts out ignoring the signal, so a tick that arrives before any callback is registered does
  // nothing.
  DisableHandler();
}

void ProfileHandler::SetDisposition(bool handle) {
  if (!allowed_) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sigemptyset(&sa.sa_mask);
  // SA_SIGINFO is needed because SignalHandler reads siginfo to tell thread-timer ticks from
  // process-timer ticks. SA_RESTART keeps interrupted system calls going.
  if (handle) {
    sa.sa_sigaction = SignalHandler;
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    if (UseAlternateStackForSignal(signal_number_)) sa.sa_flags |= SA_ONSTACK;
  } else {
    sa.sa_handler = SIG_IGN;
    sa.sa_flags = SA_RESTART;
  }
  // Failing to change the disposition ends the process, with the errno text as the message.
  RawCheck(sigaction(signal_number_, &sa, nullptr) == 0,
           "sigaction(signal_number_, &sa, nullptr) == 0",
           std::strerror(errno));
}

void ProfileHandler::StartTimer() {
  if (!allowed_) return;
  setitimer(timer_type_, &timer_, nullptr);
}

void ProfileHandler::StopTimer() {
  if (!allowed_) return;
  const itimerval zero{};
  // An all-zero itimerval disarms the process timer.
  setitimer(timer_type_, &zero, nullptr);
}

ProfileHandlerToken* ProfileHandler::RegisterCallback(
    ProfileHandlerCallback callback, void* callback_arg) {
  // Allocated before the spin lock is taken, so no allocation happens while it is held.
  auto* token = new ProfileHandlerToken{callback, callback_arg, nullptr};
  SpinLockHolder lock(&control_lock_);
  // The signal is ignored while the list changes; the inner signal_lock_ also keeps out a handler
  // that is already running on another thread.
  DisableHandler();
  {
    SpinLockHolder signal_lock(&signal_lock_);
    token->next = callbacks_;
    callbacks_ = token;
  }
  // With a shared process timer, the timer runs only while at least one callback exists: the first
  // callback starts it.
  if (callback_count_ == 0 && sharing_state_ == kShared) StartTimer();
  ++callback_count_;
  EnableHandler();
  return token;
}

void ProfileHandler::UnregisterCallback(ProfileHandlerToken* token) {
  SpinLockHolder lock(&control_lock_);
  ProfileHandlerToken** link = &callbacks_;
  while (*link != nullptr && *link != token) link = &(*link)->next;
  RawCheck(*link != nullptr, "token is registered", "Invalid token");
  RawCheck(callback_count_ > 0, "callback_count_ > 0",
           "Invalid callback count");
  DisableHandler();
  {
    SpinLockHolder signal_lock(&signal_lock_);
    *link = token->next;
    delete token;
  }
  --callback_count_;
  // When the last callback goes, the signal stays ignored, and a shared timer is stopped as well.
  if (callback_count_ > 0) {
    EnableHandler();
  } else if (sharing_state_ == kShared) {
    StopTimer();
  }
}

void ProfileHandler::Reset() {
  SpinLockHolder lock(&control_lock_);
  DisableHandler();
  {
    SpinLockHolder signal_lock(&signal_lock_);
    while (callbacks_ != nullptr) {
      ProfileHandlerToken* next = callbacks_->next;
      delete callbacks_;
      callbacks_ = next;
    }
  }
  callback_count_ = 0;
  // Returning to kUntouched means the next registered thread restarts sharing detection.
  if (sharing_state_ == kShared) StopTimer();
  sharing_state_ = kUntouched;
}

void ProfileHandler::GetState(ProfileHandlerState* state) {
  SpinLockHolder lock(&control_lock_);
  {
    // interrupts_ is written by the signal handler under signal_lock_, so it is read under the
    // same lock.
    SpinLockHolder signal_lock(&signal_lock_);
    state->interrupts = interrupts_;
  }
  state->frequency = frequency_;
  state->callback_count = callback_count_;
  state->dropped_interrupts = dropped_interrupts_.load();
  // Stuck-program-counter detection never runs, so this is always 0.
  state->stuck_pc_extensions = 0;
  state->allowed = allowed_;
  state->per_thread_timers = per_thread_timer_enabled_;
  state->registered_threads = registered_threads_.load();
  state->thread_timer_failures = thread_timer_failures_.load();
}

bool ProfileHandler::GetThisThreadTimer(PosixTimer* timer) {
  // Try-locks rather than waits, so it returns false when the lock is busy; the thread is not
  // blocked.
  if (!signal_lock_.TryLock()) return false;
  const bool has_timer = per_thread_state_.has_thread_timer;
  if (has_timer) *timer = per_thread_state_.thread_timer;
  signal_lock_.Unlock();
  return has_timer;
}

void ProfileHandler::RegisterThread() {
  PerThreadState& state = per_thread_state_;
  // The per-thread flag makes repeat calls from the same thread no-ops. When the handler is not
  // allowed, the thread is not counted.
  if (!allowed_ || state.registered) return;
  state.registered = true;
  ++registered_threads_;
  if (per_thread_timer_enabled_) StartThreadTimer(&state);
  SpinLockHolder lock(&control_lock_);
  // Called for every newly registered thread, including those that have a timer of their own.
  DetectTimerSharing();
}

void ProfileHandler::StartThreadTimer(PerThreadState* state) {
  // Allocations made while this is in scope are left out of leak checking.
  absl::LeakCheckDisabler no_leak_check;
  // Links this thread's state to per_thread_key_, with DeleteThreadTimer as its cleanup.
  PerThread::Set(&per_thread_key_, state, DeleteThreadTimer);
  sigevent event;
  std::memset(&event, 0, sizeof(event));
  event.sigev_signo = SIGPROF;
  // Delivers SIGPROF to this kernel thread id, and counts only this thread's CPU time.
  PosixTimer::SetDeliverToTid(&event, static_cast<pid_t>(syscall(SYS_gettid)));
  PosixTimer timer;
  absl::Status status =
      PosixTimer::TimerCreate(CLOCK_THREAD_CPUTIME_ID, &event, &timer);
  if (status.ok()) {
    ITimerSpecImpl spec = thread_timer_spec_;
    {
      SpinLockHolder lock(&control_lock_);
      // rng_ is shared by all threads, so it is used under control_lock_. The random first expiry,
      // anywhere from 1 ns up to one full period, spreads out when threads take their first
      // sample.
      std::uniform_int_distribution<int64_t> first_expiry(
          1, thread_timer_spec_.it_interval.tv_nsec);
      spec.it_value.tv_nsec = static_cast<long>(first_expiry(rng_));
    }
    if (PosixTimer::TimerSetTime(timer, &spec, nullptr) != 0) {
      status = absl::ErrnoToStatus(errno, "Unable to start PerThreadTimer");
      PosixTimer::TimerDelete(timer).IgnoreError();
    }
  }
  // On failure the thread keeps no timer and is sampled by the process timer; only the failure
  // count records it.
  if (!status.ok()) {
    ++thread_timer_failures_;
    return;
  }
  // Published under signal_lock_. The active flag is set last, so the handler starts skipping
  // process-timer ticks on this thread only once the timer is stored.
  SpinLockHolder lock(&signal_lock_);
  state->thread_timer = timer;
  state->has_thread_timer = true;
  state->thread_timer_active.store(true);
}

void ProfileHandler::DeleteThreadTimer(void* data) {
  ProfileHandler* handler = Existing();
  auto* state = static_cast<PerThreadState*>(data);
  bool had_timer;
  {
    // Clears the flags under the lock so the signal handler stops using the timer. The timer
    // itself is deleted after the lock is released.
    SpinLockHolder lock(&handler->signal_lock_);
    state->thread_timer_active.store(false);
    had_timer = state->has_thread_timer;
    state->has_thread_timer = false;
  }
  if (had_timer) PosixTimer::TimerDelete(state->thread_timer).IgnoreError();
}

void ProfileHandler::DetectTimerSharing() {
  switch (sharing_state_) {
    case kUntouched:
      StartTimer();
      sharing_state_ = kOneSet;
      break;
    case kOneSet: {
      itimerval current_timer;
      RawCheck(0 == getitimer(timer_type_, &current_timer),
               "0 == getitimer(timer_type_, &current_timer)",
               std::strerror(errno));
      // A nonzero remaining time means the timer armed by the first thread is visible to this one,
      // so timers are shared. With no callbacks, that shared timer is stopped again.
      if (current_timer.it_value.tv_sec != 0 ||
          current_timer.it_value.tv_usec != 0) {
        sharing_state_ = kShared;
        if (callback_count_ == 0) StopTimer();
      } else {
        // The timer was not visible here, so each thread must arm its own, starting with this one.
        sharing_state_ = kSeparate;
        StartTimer();
      }
      break;
    }
    case kShared:
      break;
    case kSeparate:
      StartTimer();
      break;
  }
}

void ProfileHandler::SignalHandler(int sig, siginfo_t* info, void* ucontext) {
  // errno is restored on every return path, so the interrupted code never sees it change.
  const int saved_errno = errno;
  ProfileHandler* handler = Existing();
  RawCheck(handler != nullptr, "instance != nullptr",
           "ProfileHandler is not initialized");
  PerThreadState& state = per_thread_state_;
  const bool from_thread_timer = PosixTimer::SignalFromPosixTimer(info);
  const bool thread_timer_active = state.thread_timer_active.load();
  // A thread timer counts as stuck once 50 process-timer ticks in a row arrive on a thread whose
  // timer is active. The timer is then re-armed with the full spec. If the lock is busy, the
  // re-arm is skipped, but the run is still reset.
  if (handler->reset_stuck_timers_) {
    if (from_thread_timer) {
      state.itimer_signal_run = 0;
    } else if (thread_timer_active &&
               ++state.itimer_signal_run >= kStuckTimerTicks) {
      if (handler->signal_lock_.TryLock()) {
        if (PosixTimer::TimerSetTime(state.thread_timer,
                                     &handler->thread_timer_spec_,
                                     nullptr) != 0) {
          ABSL_RAW_LOG(FATAL, "Unable to start per-thread timer, with errno: %d",
                       errno);
        }
        handler->signal_lock_.Unlock();
      }
      state.itimer_signal_run = 0;
    }
  }
  // A thread with an active timer of its own samples only on that timer's ticks, so process-timer
  // ticks are ignored here.
  if (!from_thread_timer && thread_timer_active) {
    errno = saved_errno;
    return;
  }
  // When the list is busy, the tick is dropped. A dropped thread-timer tick keeps its occurrence
  // count for later.
  if (!handler->signal_lock_.TryLock()) {
    ++handler->dropped_interrupts_;
    if (from_thread_timer) {
      state.pending_occurrences += PosixTimer::GetSignalOccurrences(info);
    }
    errno = saved_errno;
    return;
  }
  // Rechecked under the lock for ticks that read the active flag before it was set. Pending
  // occurrences are folded into this tick's siginfo, so callbacks see the ticks that were dropped.
  if (state.has_thread_timer) {
    if (!from_thread_timer) {
      handler->signal_lock_.Unlock();
      errno = saved_errno;
      return;
    }
    PosixTimer::AddToSignalOccurrences(info, state.pending_occurrences);
    state.pending_occurrences = 0;
  }
  ++handler->interrupts_;
  // Callbacks run newest first, while signal_lock_ is held.
  for (ProfileHandlerToken* token = handler->callbacks_; token != nullptr;
       token = token->next) {
    token->callback(sig, info, ucontext, token->callback_arg);
  }
  handler->signal_lock_.Unlock();
  errno = saved_errno;
}

void ProfileHandlerRegisterThread() {
  ProfileHandler::Instance()->RegisterThread();
}

ProfileHandlerToken* ProfileHandlerRegisterCallback(
    ProfileHandlerCallback callback, void* callback_arg) {
  return ProfileHandler::Instance()->RegisterCallback(callback, callback_arg);
}

void ProfileHandlerUnregisterCallback(ProfileHandlerToken* token) {
  ProfileHandler::Instance()->UnregisterCallback(token);
}

void ProfileHandlerReset() { ProfileHandler::Instance()->Reset(); }

void ProfileHandlerGetState(ProfileHandlerState* state) {
  ProfileHandler::Instance()->GetState(state);
}

bool ProfileHandlerEnableStuckPcDetection() {
  // Only makes sure the handler exists.
  ProfileHandler::Instance();
  return false;
}

void ProfileHandlerForceEnableJavaPerThreadTimers() {
  kJavaPerThreadTimersForceEnabled.store(true);
}

namespace base {
namespace profile_handler_internal {

bool IsSigprofProfilingImprovementsExperimentActive() {
  // Forcing, or the per-thread-timer variable, wins over any sandbox variable. Otherwise either
  // sandbox variable turns the timers off, and failing that they follow whether seccomp is off.
  if (kJavaPerThreadTimersForceEnabled.load() ||
      std::getenv("CPUPROFILE_USE_PER_THREAD_TIMERS") != nullptr) {
    return true;
  }
  if (std::getenv("HALVEX_SANDBOXED") != nullptr ||
      std::getenv("QUORVANE_IN_SANDBOX") != nullptr) {
    return false;
  }
  return !base::internal::IsSeccompEnabled();
}

bool GetThisThreadPerThreadTimer(posix_timer_internal::PosixTimer* timer) {
  // Ends the process if the handler has not been made; it is not created here.
  ProfileHandler* handler = ProfileHandler::Existing();
  RawCheck(handler != nullptr, "instance != nullptr",
           "ProfileHandler is not initialized");
  return handler->GetThisThreadTimer(timer);
}

}  // namespace profile_handler_internal
}  // namespace base
