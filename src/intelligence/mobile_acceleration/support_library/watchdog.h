// A watchdog for work that may hang (a hardware delegate inside a compilation
// or a run): Watch arms a deadline with a callback, Stop disarms it. When the
// deadline passes while the work still runs, the watchdog's own thread calls
// the callback with StillRunning; when Stop finds the deadline already past,
// it calls it with FinishedLate. One watch reports at most once.
//
//   std::unique_ptr<WatchdogInterface> watchdog = CreateWatchdog(clock);
//   {
//     ScopedWatchdog watch(watchdog.get(), absl::Seconds(1), callback);
//     RunTheWork();
//   }
#ifndef INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_WATCHDOG_H_
#define INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_WATCHDOG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace acceleration {

class WatchdogInterface {
 public:
  enum CallbackState {
    StillRunning = 0,  // the deadline passed with the work still running
    FinishedLate = 1,  // Stop found the deadline already past
  };

  // Arms a deadline `timeout` from now; the watchdog must be idle.
  virtual void Watch(absl::Duration timeout,
                     std::function<void(CallbackState)> callback) = 0;
  // Disarms it.
  virtual void Stop() = 0;
  virtual ~WatchdogInterface() = default;
};

// A watchdog on `clock` (not owned; it outlives the watchdog), idle, whose
// thread starts on the first Watch and is joined on destruction.
std::unique_ptr<WatchdogInterface> CreateWatchdog(util::Clock* clock);

// Watches for its lifetime.
class ScopedWatchdog {
 public:
  ScopedWatchdog(WatchdogInterface* watchdog, absl::Duration timeout,
                 std::function<void(WatchdogInterface::CallbackState)> callback);
  ~ScopedWatchdog();
  ScopedWatchdog(const ScopedWatchdog&) = delete;
  ScopedWatchdog& operator=(const ScopedWatchdog&) = delete;

 private:
  WatchdogInterface* const watchdog_;
};

// Owns one thread that runs Run().
class Thread {
 public:
  virtual ~Thread();
  virtual void Run() = 0;

  // Starts the thread; at most once.
  void Start();

 protected:
  // Joins a started thread; a subclass whose Run reads its members calls it
  // from its own destructor.
  void Join();

 private:
  std::thread thread_;
  bool started_ = false;
};

// A clock on the system's monotonic clock.
class ElapsedTimeClock : public util::Clock {
 public:
  // The process-wide instance, created on first use and never destroyed.
  static ElapsedTimeClock* GetSingleton();

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;
};

}  // namespace acceleration

#endif  // INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_WATCHDOG_H_
