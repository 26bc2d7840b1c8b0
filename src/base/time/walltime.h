// Wall time: a double count of seconds since the Unix epoch, with the
// infinities standing for the infinite future and past; conversions from and
// to absl::Time, the cycle-clock rate, and the effective user identity of the
// process. Every function may be called from any thread.
#ifndef BASE_TIME_WALLTIME_H_
#define BASE_TIME_WALLTIME_H_

#include <cstdint>
#include <optional>

#include "absl/time/time.h"

namespace base {

// Seconds since the epoch: the whole seconds and the quarter-nanosecond
// remainder converted apart and then added. +/-infinity for infinite times.
double ToWallTime(absl::Time t);

// The epoch plus absl::Seconds(seconds): NaN is the infinite future (the
// infinite past with its sign bit set), values beyond +/-2^63 the infinities.
absl::Time FromWallTime(double seconds);

namespace internal {

// The number in "HALVEX_USER_PROD_UID" when, at the first call, it held a
// whole unsigned decimal number (cached for the life of the process);
// otherwise geteuid() on every call. Always holds a value.
std::optional<uint64_t> GetEffectiveUserId();

}  // namespace internal
}  // namespace base

// Cycles per second of the cycle clock, truncated towards zero.
int64_t WallTime_CPS();
// Seconds per cycle of the cycle clock.
double WallTime_SPC();

class WallTimeConverter {
 public:
  struct Reading {
    double wall_time;     // read first
    int64_t cycle_count;  // read right after
  };
  // The wall time and the cycle count, read back to back.
  static Reading Now();
};

#endif  // BASE_TIME_WALLTIME_H_
