/*
 * Checks the wall-time conversions at the epoch, in fractions, below zero and at the infinities, a
 * round trip within a microsecond, the cycle-clock rate, and that the user-id override is read
 * only once.
 */
#include "base/time/walltime.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(WallTimeTest, ToWallTime) {
  const absl::Time epoch = absl::UnixEpoch();
  EXPECT_EQ(ToWallTime(epoch), 0.0);
  EXPECT_EQ(ToWallTime(epoch + absl::Milliseconds(1500)), 1.5);
  // Seconds count -1, remainder 3,000,000,000 quarter nanoseconds.
  EXPECT_EQ(ToWallTime(epoch - absl::Milliseconds(250)), -0.25);
  // One quarter nanosecond, the smallest step: a remainder of 1 times 2.5e-10.
  EXPECT_EQ(ToWallTime(epoch + absl::Nanoseconds(1) / 4), 2.5e-10);
  EXPECT_EQ(ToWallTime(absl::InfiniteFuture()), kInf);
  EXPECT_EQ(ToWallTime(absl::InfinitePast()), -kInf);
  EXPECT_EQ(ToWallTime(absl::FromUnixSeconds(1700000000) + absl::Nanoseconds(250)),
            1700000000.00000025);
}

TEST(WallTimeTest, FromWallTime) {
  EXPECT_EQ(FromWallTime(-0.25), absl::UnixEpoch() - absl::Milliseconds(250));
  EXPECT_EQ(FromWallTime(std::nan("")), absl::InfiniteFuture());
  // The sign bit of the NaN picks the infinite past.
  EXPECT_EQ(FromWallTime(-std::nan("")), absl::InfinitePast());
  EXPECT_EQ(FromWallTime(-kInf), absl::InfinitePast());
  EXPECT_EQ(FromWallTime(kInf), absl::InfiniteFuture());
  // 9.3e18 exceeds 2^63, so it saturates to the infinite future.
  EXPECT_EQ(FromWallTime(9.3e18), absl::InfiniteFuture());
  const absl::Time now = absl::Now();
  EXPECT_LE(absl::AbsDuration(FromWallTime(ToWallTime(now)) - now),
            absl::Microseconds(1));
}

TEST(WallTimeTest, CycleClock) {
  EXPECT_GT(WallTime_CPS(), 0);
  EXPECT_NEAR(WallTime_SPC() * static_cast<double>(WallTime_CPS()), 1.0, 1e-6);
  const WallTimeConverter::Reading reading = WallTimeConverter::Now();
  EXPECT_NEAR(reading.wall_time, ToWallTime(absl::Now()), 1.0);
  EXPECT_GT(reading.cycle_count, 0);
}

// The identity is cached on the first call, so every case runs in a child
// process of its own; the parent never calls it.
int UserIdFor(const char* value) {
  if (value == nullptr) {
    unsetenv("HALVEX_USER_PROD_UID");
  } else {
    setenv("HALVEX_USER_PROD_UID", value, 1);
  }
  const uint64_t first = *internal::GetEffectiveUserId();
  setenv("HALVEX_USER_PROD_UID", "777", 1);  // changes after the first call
  const uint64_t second = *internal::GetEffectiveUserId();
  // Exit codes keep only 8 bits, so the id is taken modulo 251, and 250 marks two differing reads.
  return first == second ? static_cast<int>(first % 251) : 250;
}

TEST(WallTimeDeathTest, EffectiveUserIdReadsTheEnvironmentOnce) {
  const int euid = static_cast<int>(geteuid() % 251);
  // 12345 % 251 is 46, the exit code expected.
  EXPECT_EXIT(std::_Exit(UserIdFor("12345")),
              testing::ExitedWithCode(12345 % 251), "");
  // Non-numeric, signed, empty and partly numeric values are rejected, leaving geteuid().
  for (const char* value : {"abc", "-5", "", "12x"}) {
    EXPECT_EXIT(std::_Exit(UserIdFor(value)), testing::ExitedWithCode(euid), "")
        << value;
  }
  // With the variable unset the id is geteuid() as well.
  EXPECT_EXIT(std::_Exit(UserIdFor(nullptr)), testing::ExitedWithCode(euid), "");
}

}  // namespace
}  // namespace base
