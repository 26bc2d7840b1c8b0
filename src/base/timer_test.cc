/*
 * Checks the six factors derived from a fixed frequency, that a zero frequency stops the process,
 * and that two nested wall-time guards both add their durations to one total.
 */
#include "base/timer.h"

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace {

// Makes the protected ProtectedInit overloads callable, so a test can supply its own frequency.
class CycleTimerRootForTest : public CycleTimerRoot {
 public:
  using CycleTimerRoot::ProtectedInit;
};

TEST(CycleTimerRootTest, FactorsFromTheFrequency) {
  CycleTimerRootForTest::ProtectedInit(2.5e9);
  EXPECT_EQ(CycleTimerRoot::cycles_per_second_, 2.5e9);
  EXPECT_EQ(CycleTimerRoot::seconds_per_cycle_, 4e-10);
  EXPECT_EQ(CycleTimerRoot::cycles_per_ms_, 2.5e6);
  EXPECT_EQ(CycleTimerRoot::ms_per_cycle_, 4e-7);
  EXPECT_EQ(CycleTimerRoot::cycles_per_usec_, 2500.0);
  EXPECT_EQ(CycleTimerRoot::usec_per_cycle_, 4e-4);

  // Init recomputes from the real frequency only if it has not already run in this process, so the
  // checks below hold either way.
  CycleTimerRoot::Init();
  EXPECT_GT(CycleTimerRoot::cycles_per_second_, 0.0);
  ElapsedTimer timer;
  EXPECT_GE(timer.ElapsedCycles(), 0);
  EXPECT_GE(timer.ElapsedSeconds(), 0.0);
}

TEST(CycleTimerRootDeathTest, ZeroFrequencyStops) {
  EXPECT_DEATH(CycleTimerRootForTest::ProtectedInit(0.0), "cps > 0.0");
}

TEST(ScopedWallTimeTest, NestedGuardsAddBothDurations) {
  // Starting at 1.0 shows that the guards add to the total rather than overwrite it.
  double total = 1.0;
  double outer_wall = 0;
  const absl::Time outer_start = absl::Now();
  absl::Duration inner_bound;
  {
    ScopedWallTime outer(&total);
    const absl::Time inner_start = absl::Now();
    {
      ScopedWallTime inner(&total);
      absl::SleepFor(absl::Milliseconds(2));
    }
    inner_bound = absl::Now() - inner_start;
  }
  outer_wall = absl::ToDoubleSeconds(absl::Now() - outer_start);
  const double added = total - 1.0;
  // Outer duration plus inner duration: at least twice the sleep, and no
  // more than the outer span plus the inner one as measured around them.
  EXPECT_GE(added, 2 * 0.002);
  EXPECT_LE(added, outer_wall + absl::ToDoubleSeconds(inner_bound) + 1e-6);
}

}  // namespace
