/*
 * Boxes doubles with a saturating integer view, and reads the monotonic and wall clocks.
 */
#include "platform/foundation/foundation.h"

#include <time.h>

#include <cmath>
#include <limits>

#include "absl/time/clock.h"

namespace platform {

Number::Number(double value) : real_(value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Casting a double outside the int64_t range is undefined. So NaN gives 0, and values at or
  // beyond ±2^63 clamp; for example, 1e19 gives the int64_t maximum.
  if (std::isnan(value)) {
    integer_ = 0;
  } else if (value >= kLimit) {
    integer_ = std::numeric_limits<int64_t>::max();
  } else if (value <= -kLimit) {
    integer_ = std::numeric_limits<int64_t>::min();
  } else {
    integer_ = static_cast<int64_t>(value);
  }
}

double SystemUptime() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanoseconds become a fraction of a second, so 5 s and 250000000 ns give 5.25.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

absl::Time Now() { return absl::Now(); }

}  // namespace platform
