/*
 * Converts absl::Time to and from double seconds since the Unix epoch by reading absl's internal
 * seconds and quarter-nanosecond parts, reads the effective user id with an environment override
 * cached once, and exposes the cycle clock's rate and a paired wall and cycle reading.
 */
#include "base/time/walltime.h"

#include <unistd.h>

#include <cstdlib>
#include <limits>

#include "absl/base/internal/cycleclock.h"
#include "absl/strings/numbers.h"
#include "absl/time/clock.h"

namespace base {

double ToWallTime(absl::Time t) {
  const absl::Duration since_epoch = absl::time_internal::ToUnixDuration(t);
  // The seconds part is floored and the remainder lies in [0, 4e9) quarter nanoseconds: -0.25 s is
  // -1 plus 3e9 * 2.5e-10 = 0.75.
  const int64_t seconds = absl::time_internal::GetRepHi(since_epoch);
  const uint32_t quarter_nanos = absl::time_internal::GetRepLo(since_epoch);
  // A remainder of all ones marks an infinite time; the sign of the seconds part picks which.
  if (quarter_nanos == std::numeric_limits<uint32_t>::max()) {
    return seconds < 0 ? -std::numeric_limits<double>::infinity()
                       : std::numeric_limits<double>::infinity();
  }
  return static_cast<double>(quarter_nanos) * 2.5e-10 +
         static_cast<double>(seconds);
}

absl::Time FromWallTime(double seconds) {
  return absl::UnixEpoch() + absl::Seconds(seconds);
}

namespace internal {

std::optional<uint64_t> GetEffectiveUserId() {
  // A function-local static, so the environment is read once even when first calls race.
  static const std::optional<uint64_t> from_environment =
      []() -> std::optional<uint64_t> {
    const char* text = std::getenv("HALVEX_USER_PROD_UID");
    uint64_t uid;
    if (text == nullptr ||
        !absl::numbers_internal::safe_strtou64_base(text, &uid, 10)) {
      return std::nullopt;
    }
    return uid;
  }();
  if (from_environment.has_value()) return from_environment;
  return static_cast<uint64_t>(geteuid());
}

}  // namespace internal
}  // namespace base

int64_t WallTime_CPS() {
  return static_cast<int64_t>(absl::base_internal::CycleClock::Frequency());
}

double WallTime_SPC() {
  return 1.0 / absl::base_internal::CycleClock::Frequency();
}

WallTimeConverter::Reading WallTimeConverter::Now() {
  Reading reading;
  reading.wall_time = base::ToWallTime(absl::Now());
  reading.cycle_count = absl::base_internal::CycleClock::Now();
  return reading;
}
