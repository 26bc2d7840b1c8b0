// A clock whose time moves only when its owner sets or advances it.
//
// Threads that sleep or wait on the clock block until the simulated time
// reaches their deadline (or their condition holds); `SetTime` and
// `AdvanceTime` wake them. Tests use `WaitUntilThreadsAsleep` to know that
// the threads under test have started waiting before moving the time.
#ifndef UTIL_TIME_SIMULATED_CLOCK_H_
#define UTIL_TIME_SIMULATED_CLOCK_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace util {

class SimulatedClock : public Clock {
 public:
  // Starts at `t` (the Unix epoch by default).
  explicit SimulatedClock(absl::Time t = absl::UnixEpoch());
  // Wakes every thread still sleeping or waiting on the clock. No thread may
  // use the clock once destruction has begun.
  ~SimulatedClock() override;

  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  // Counts as one wait for WaitUntilThreadsAsleep, also when it returns at
  // once. Requires `mu` held (shared or exclusive).
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  // Sets the time and wakes every waiter whose deadline is not after it, in
  // deadline order (equal deadlines in the order the waits began). Returns
  // the number woken. The time may go backwards; nobody is woken then.
  int SetTime(absl::Time t);
  // Adds `d` to the time and wakes as SetTime does.
  int AdvanceTime(absl::Duration d);

  // Blocks until at least `n` more waits (AwaitWithDeadline calls, including
  // those made by Sleep and SleepUntil) have begun since the last call of
  // this function or of CatchUpThreadsAsleep. Waits that began beyond the
  // `n` are counted as seen too.
  void WaitUntilThreadsAsleep(int n);
  // Counts every wait begun so far as seen.
  void CatchUpThreadsAsleep();

  // The earliest deadline of a pending wait, or none.
  std::optional<absl::Time> GetEarliestWakeupTime() const;

 private:
  class WakeUpInfo;
  using WakeUpMap = std::multimap<absl::Time, std::shared_ptr<WakeUpInfo>>;

  // Removes the entries whose deadline is not after now_, in map order.
  std::vector<std::shared_ptr<WakeUpInfo>> TakeDueLocked()
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(lock_);

  mutable absl::Mutex lock_;
  absl::Time now_ ABSL_GUARDED_BY(lock_);
  std::unique_ptr<WakeUpMap> wakeup_calls_ ABSL_GUARDED_BY(lock_);
  int64_t num_await_calls_ ABSL_GUARDED_BY(lock_) = 0;
  int64_t num_await_calls_seen_ ABSL_GUARDED_BY(lock_) = 0;
};

}  // namespace util

#endif  // UTIL_TIME_SIMULATED_CLOCK_H_
