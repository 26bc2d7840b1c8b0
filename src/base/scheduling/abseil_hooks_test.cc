// Abseil's sleeps and semaphore waits reach the kit's hooks: this program is
// linked with the hooks wrapped by counters.
#include <atomic>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "base/scheduling/hooks.h"
#include "gtest/gtest.h"

namespace {
// Raised by the wrappers below; they are atomic because waits can happen on any thread, including
// the notifier thread.
std::atomic<int> sleeps{0};
std::atomic<int> waits{0};
}  // namespace

extern "C" {
// With the linker's --wrap, __real_ names reach the hook definitions that the __wrap_ functions
// replace.
void __real_TESSELOx_AbslInternalSleepFor(absl::Duration d);
bool __real_TESSELOx_AbslInternalPerThreadSemWait(
    absl::synchronization_internal::KernelTimeout t);

void __wrap_TESSELOx_AbslInternalSleepFor(absl::Duration d) {
  sleeps.fetch_add(1);
  __real_TESSELOx_AbslInternalSleepFor(d);
}
bool __wrap_TESSELOx_AbslInternalPerThreadSemWait(
    absl::synchronization_internal::KernelTimeout t) {
  waits.fetch_add(1);
  return __real_TESSELOx_AbslInternalPerThreadSemWait(t);
}
}  // extern "C"

namespace {

TEST(AbseilHooksTest, SleepForRunsThroughTheKitsHook) {
  // Compares against a snapshot, since earlier tests may already have slept.
  const int before = sleeps;
  absl::SleepFor(absl::Milliseconds(1));
  EXPECT_EQ(sleeps - before, 1);
}

TEST(AbseilHooksTest, TimedWaitsRunThroughTheKitsHook) {
  absl::Mutex mu;
  bool ready = false;
  int before = waits;
  mu.Lock();
  // The condition is never met, so the wait must time out after at least one timed semaphore wait.
  EXPECT_FALSE(mu.AwaitWithTimeout(absl::Condition(&ready),
                                   absl::Milliseconds(10)));
  mu.Unlock();
  EXPECT_GE(waits - before, 1);

  absl::Notification done;
  before = waits;
  std::thread notifier([&] {
    absl::SleepFor(absl::Milliseconds(10));
    done.Notify();
  });
  // The main thread blocks until the notifier calls Notify 10 ms later, and that block should pass
  // through the wait hook.
  EXPECT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(30)));
  notifier.join();
  EXPECT_GE(waits - before, 1);
}

}  // namespace
