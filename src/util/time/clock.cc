/*
 * Supplies the process-wide real-time clock: a hidden Clock subclass passes reads, sleeps and
 * deadline waits through to Abseil, and RealClock returns one heap instance that is created on
 * first use and never freed.
 */
#include "util/time/clock.h"

#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/scheduling/hooks.h"

namespace util {
namespace {

class RealTimeClock : public Clock {
 public:
  ~RealTimeClock() override {
    LOG(FATAL) << "RealTimeClock should never be destroyed";
  }

  absl::Time TimeNow() override { return absl::Now(); }

  void Sleep(absl::Duration d) override { TESSELOx_AbslInternalSleepFor(d); }

  void SleepUntil(absl::Time wakeup_time) override {
    // A wakeup time at or before now gives a zero or negative duration, so nothing sleeps; for
    // example, InfinitePast returns at once.
    const absl::Duration d = wakeup_time - TimeNow();
    if (d > absl::ZeroDuration()) TESSELOx_AbslInternalSleepFor(d);
  }

  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return mu->AwaitWithDeadline(cond, deadline);
  }
};

}  // namespace

Clock* Clock::RealClock() {
  static RealTimeClock* const clock = new RealTimeClock();
  return clock;
}

}  // namespace util
