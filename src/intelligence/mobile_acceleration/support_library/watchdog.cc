#include "intelligence/mobile_acceleration/support_library/watchdog.h"

#include <time.h>

#include <atomic>
#include <utility>

#include "absl/base/config.h"
#include "absl/base/thread_annotations.h"
#include "absl/time/clock.h"
#include "base/logging.h"

#ifdef ABSL_HAVE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace acceleration {
namespace {

// Debian's Abseil is built without ThreadSanitizer annotations, so TSan does
// not see the ordering that absl::Mutex gives. The watchdog tells it: every
// stretch of code that holds the mutex begins with an acquire and ends with
// a release, also around the waits that release the mutex, and the fields
// that wait conditions read (inside Abseil, outside those stretches) are
// atomics.
class TsanOrdering {
 public:
  void Acquire() {
#ifdef ABSL_HAVE_THREAD_SANITIZER
    __tsan_acquire(this);
#endif
  }
  void Release() {
#ifdef ABSL_HAVE_THREAD_SANITIZER
    __tsan_release(this);
#endif
  }
};

// Holds the mutex for a scope, announced to TSan.
class Locked {
 public:
  Locked(absl::Mutex* mutex, TsanOrdering* ordering)
      : lock_(mutex), ordering_(ordering) {
    ordering_->Acquire();
  }
  ~Locked() { ordering_->Release(); }

 private:
  absl::MutexLock lock_;
  TsanOrdering* ordering_;
};

class Watchdog : public WatchdogInterface, public Thread {
 public:
  explicit Watchdog(util::Clock* clock) : clock_(clock) {}
  ~Watchdog() override;

  void Watch(absl::Duration timeout,
             std::function<void(CallbackState)> callback) override;
  void Stop() override;
  void Run() override;

 private:
  enum State { Idle = 0, Watching = 1, Exiting = 2 };

  bool NotIdle() const { return state_ != Idle; }
  bool NotWaiting() const {
    return state_ != Watching || watch_ != watched_;
  }
  bool NotRunning() const { return !thread_running_; }
  // Waits on the mutex (held) until `condition` holds.
  void Await(const absl::Condition& condition) {
    ordering_.Release();
    mutex_.Await(condition);
    ordering_.Acquire();
  }
  void Disarm() {
    callback_ = [](CallbackState) {};
  }

  util::Clock* const clock_;
  absl::Mutex mutex_;
  TsanOrdering ordering_;
  // Guarded by mutex_; atomic where wait conditions read them.
  std::function<void(CallbackState)> callback_ = [](CallbackState) {};
  std::atomic<State> state_{Idle};
  std::atomic<bool> thread_running_{false};
  absl::Time deadline_;
  // Numbers each watch; the thread acts only on the watch it waited for, so
  // a Stop and the next Watch that both come while it still waits cannot
  // make it disarm the new watch.
  std::atomic<int64_t> watch_{0};
  std::atomic<int64_t> watched_{0};
  // The wait conditions, made once before any other thread can see them:
  // other threads evaluate a waiter's condition (inside Abseil, unseen by
  // ThreadSanitizer), so a condition made on a waiter's stack for each wait
  // would put each new one where those reads of an earlier one happened.
  const absl::Condition not_idle_{this, &Watchdog::NotIdle};
  const absl::Condition not_waiting_{this, &Watchdog::NotWaiting};
  const absl::Condition not_running_{this, &Watchdog::NotRunning};
};

Watchdog::~Watchdog() {
  bool was_running;
  {
    Locked lock(&mutex_, &ordering_);
    was_running = thread_running_;
    state_ = Exiting;
    Await(not_running_);
  }
  if (was_running) Join();
}

void Watchdog::Watch(absl::Duration timeout,
                     std::function<void(CallbackState)> callback) {
  Locked lock(&mutex_, &ordering_);
  CHECK(state_ == Idle);
  callback_ = std::move(callback);
  deadline_ = clock_->TimeNow() + timeout;
  ++watch_;
  if (!thread_running_) {
    thread_running_ = true;
    Start();
  }
  state_ = Watching;
}

void Watchdog::Stop() {
  Locked lock(&mutex_, &ordering_);
  state_ = Idle;
  if (clock_->TimeNow() >= deadline_) callback_(FinishedLate);
  Disarm();
}

void Watchdog::Run() {
  for (;;) {
    Locked lock(&mutex_, &ordering_);
    Await(not_idle_);
    if (state_ == Exiting) {
      thread_running_ = false;
      return;
    }
    watched_ = watch_.load();
    const absl::Time deadline = deadline_;
    ordering_.Release();
    clock_->AwaitWithDeadline(&mutex_, not_waiting_, deadline);
    ordering_.Acquire();
    if (watch_ != watched_) continue;  // a newer watch: serve that one
    if (clock_->TimeNow() >= deadline) callback_(StillRunning);
    Disarm();
    if (state_ == Watching) state_ = Idle;
  }
}

}  // namespace

std::unique_ptr<WatchdogInterface> CreateWatchdog(util::Clock* clock) {
  return std::make_unique<Watchdog>(clock);
}

ScopedWatchdog::ScopedWatchdog(
    WatchdogInterface* watchdog, absl::Duration timeout,
    std::function<void(WatchdogInterface::CallbackState)> callback)
    : watchdog_(watchdog) {
  watchdog_->Watch(timeout, std::move(callback));
}

ScopedWatchdog::~ScopedWatchdog() { watchdog_->Stop(); }

Thread::~Thread() { Join(); }

void Thread::Start() {
  thread_ = std::thread([this] { Run(); });
  started_ = true;
}

void Thread::Join() {
  if (!started_) return;
  thread_.join();
  started_ = false;
}

ElapsedTimeClock* ElapsedTimeClock::GetSingleton() {
  static ElapsedTimeClock* const clock = new ElapsedTimeClock();
  return clock;
}

absl::Time ElapsedTimeClock::TimeNow() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return absl::Now();
  return absl::TimeFromTimespec(now);
}

void ElapsedTimeClock::Sleep(absl::Duration d) { absl::SleepFor(d); }

void ElapsedTimeClock::SleepUntil(absl::Time wakeup_time) {
  Sleep(wakeup_time - TimeNow());
}

bool ElapsedTimeClock::AwaitWithDeadline(absl::Mutex* mu,
                                         const absl::Condition& cond,
                                         absl::Time deadline) {
  return mu->AwaitWithTimeout(cond, deadline - TimeNow());
}

}  // namespace acceleration
