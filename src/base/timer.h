// Timing services: the cycle counter's conversion factors, a scope guard that
// adds the wall-clock time spent in a scope to a running total, and a
// cycle-counter stopwatch.
#ifndef BASE_TIMER_H_
#define BASE_TIMER_H_

#include <cstdint>

#include "absl/base/internal/cycleclock.h"

// Conversion factors of the cycle counter, set once per process by Init.
class CycleTimerRoot {
 public:
  // Sets the factors from the cycle counter's frequency, once per process;
  // safe to call from several threads.
  static void Init();

  static double cycles_per_second_;
  static double seconds_per_cycle_;
  static double cycles_per_ms_;
  static double ms_per_cycle_;
  static double cycles_per_usec_;
  static double usec_per_cycle_;

 protected:
  // The factors from Abseil's cycle-clock frequency.
  static void ProtectedInit();
  // The factors from a frequency in cycles per second, which must be
  // positive (else the process stops).
  static void ProtectedInit(double cps);
};

// Adds the wall-clock time between its construction and its destruction, in
// seconds, to `*accumulator`. The guard and its accumulator belong to one
// thread.
class ScopedWallTime {
 public:
  explicit ScopedWallTime(double* accumulator);
  ~ScopedWallTime();
  ScopedWallTime(const ScopedWallTime&) = delete;
  ScopedWallTime& operator=(const ScopedWallTime&) = delete;

 private:
  double* const accumulator_;
  const double start_;
};

// A stopwatch on the cycle counter, started when made.
class ElapsedTimer {
 public:
  ElapsedTimer() : start_(absl::base_internal::CycleClock::Now()) {}
  void Restart() { start_ = absl::base_internal::CycleClock::Now(); }
  int64_t ElapsedCycles() const {
    return absl::base_internal::CycleClock::Now() - start_;
  }
  double ElapsedSeconds() const {
    CycleTimerRoot::Init();
    return static_cast<double>(ElapsedCycles()) *
           CycleTimerRoot::seconds_per_cycle_;
  }

 private:
  int64_t start_;
};

#endif  // BASE_TIMER_H_
