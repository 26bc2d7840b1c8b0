// Clocks that never go backwards, over another clock.
//
// A monotonic clock reads a source clock and never returns a time earlier
// than one it (or any clock sharing its state) has returned: when the source
// steps back, the clock holds the largest time handed out until the source
// catches up, and reports the step as a correction. Synchronized monotonic
// clocks all share one process-wide state over the real-time clock.
#ifndef UTIL_TIME_MONOTONIC_CLOCK_H_
#define UTIL_TIME_MONOTONIC_CLOCK_H_

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace util {

class MonotonicClock : public Clock {
 public:
  // Called after a correction with the source reading, the clock's previous
  // source reading and the time returned. It must not call back into the
  // same clock.
  using CorrectionCallback =
      absl::AnyInvocable<void(absl::Time, absl::Time, absl::Time)>;

  virtual void set_correction_callback(CorrectionCallback callback) = 0;
  // Reinstalls the callback that does nothing.
  virtual void set_default_correction_callback() = 0;
  // The number of corrections and the largest one in seconds since creation
  // or the last reset; a null pointer is skipped.
  virtual void GetCorrectionMetrics(int* num_corrections,
                                    double* max_correction_seconds) = 0;
  virtual void ResetCorrectionMetrics() = 0;

  // A new clock over `clock` with a state of its own. The caller owns the
  // result; `clock` must outlive it.
  static MonotonicClock* CreateMonotonicClock(Clock* clock);
  // A new clock over the real-time clock, sharing the process-wide state with
  // every other synchronized clock. The caller owns the result.
  static MonotonicClock* CreateSynchronizedMonotonicClock();
};

namespace monotonic_clock_internal {

// What several monotonic clocks over one source share.
struct State {
  explicit State(Clock* source) : clock(source) {}
  Clock* const clock;
  absl::Mutex mutex;
  // The largest time any clock on this state has returned.
  absl::Time max_time ABSL_GUARDED_BY(mutex) = absl::UnixEpoch();
};

// A new state over `clock`; the caller owns it and deletes it with
// DeleteMonotonicClockState after every clock built on it.
State* CreateMonotonicClockState(Clock* clock);
void DeleteMonotonicClockState(State* state);
// A new clock over `state` that does not own it.
MonotonicClock* CreateMonotonicClock(State* state);
// Sets the synchronized state's maximum back to the Unix epoch. Only for use
// when no synchronized clock that has read the time will read it again.
void SynchronizedMonotonicClockReset();

}  // namespace monotonic_clock_internal

class MonotonicClockImpl : public MonotonicClock {
 public:
  // A clock over `state`, owning it until ReleaseState.
  explicit MonotonicClockImpl(monotonic_clock_internal::State* state);
  ~MonotonicClockImpl() override;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  void set_correction_callback(CorrectionCallback callback) override;
  void set_default_correction_callback() override;
  void GetCorrectionMetrics(int* num_corrections,
                            double* max_correction_seconds) override;
  void ResetCorrectionMetrics() override;

  // Gives up ownership of the state; the clock must own it.
  void ReleaseState();

  // The default correction callback: does nothing.
  static void ReportCorrection(absl::Time raw, absl::Time last_raw,
                               absl::Time returned);

 private:
  monotonic_clock_internal::State* const state_;
  bool state_owned_ = true;
  // Guarded by the state's mutex, like the metrics.
  absl::Time last_raw_time_ = absl::UnixEpoch();
  int num_corrections_ = 0;
  absl::Duration max_correction_ = absl::ZeroDuration();
  absl::Mutex callback_mutex_;
  CorrectionCallback correction_callback_ ABSL_GUARDED_BY(callback_mutex_) =
      &ReportCorrection;
};

}  // namespace util

#endif  // UTIL_TIME_MONOTONIC_CLOCK_H_
