// An abstract clock: read the time, sleep, and wait with a deadline.
//
// Components that depend on time do so through a `util::Clock`, so that the
// same code runs against real time (`Clock::RealClock()`), against a simulated
// time that its owner sets (`util::SimulatedClock`), or against a clock that
// never goes backwards (`util::MonotonicClock`). Times and durations follow
// Abseil, including the infinite past and future. All clocks are safe to use
// from any number of threads.
#ifndef UTIL_TIME_CLOCK_H_
#define UTIL_TIME_CLOCK_H_

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace util {

class Clock {
 public:
  virtual ~Clock() {}

  // The current time.
  virtual absl::Time TimeNow() = 0;

  // Blocks the calling thread for `d`.
  virtual void Sleep(absl::Duration d) = 0;

  // Blocks the calling thread until the clock reaches `wakeup_time`.
  virtual void SleepUntil(absl::Time wakeup_time) = 0;

  // With `mu` held by the caller, waits (releasing `mu`) until `cond` holds
  // or the clock reaches `deadline`; returns with `mu` held again and the
  // value of `cond`.
  virtual bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                 absl::Time deadline) = 0;

  // The process-wide real-time clock, created on first use. Never delete it:
  // that stops the process.
  static Clock* RealClock();
};

}  // namespace util

#endif  // UTIL_TIME_CLOCK_H_
