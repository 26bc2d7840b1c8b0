/*
 * The kit's synchronisation hooks, which Abseil calls for sleeps, mutex yields and per-thread
 * semaphore waits and posts. When the calling or target thread is bound to a schedulable, the work
 * goes to base::scheduling::Downcalls. Otherwise it falls back to the identity's Abseil Waiter or
 * to the kernel. ScopedBlockedCount and the blocking-region helpers bracket waits so that blocked
 * threads are counted and reported. The guard and rescheduling functions keep depth counters in
 * CurrentThreadState, and the rescheduling depth decides whether a mutex yield may go to the
 * user-mode scheduler.
 */
#include "base/scheduling/hooks.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <limits>
#include <new>

#include "absl/synchronization/internal/create_thread_identity.h"
#include "absl/synchronization/internal/waiter.h"
#include "base/malloc_extension.h"
#include "base/scheduling/scheduling.h"
#include "base/scheduling/thread_state.h"

namespace {

using absl::base_internal::ThreadIdentity;
using absl::synchronization_internal::Waiter;
using base::scheduling::internal::CurrentSchedulable;
using base::scheduling::internal::CurrentThreadState;

// Raises the blocked-thread counter the identity carries, if any, for the
// scope.
class ScopedBlockedCount {
 public:
  // A null identity, or one without a counter, makes the object do nothing; otherwise the
  // destructor balances the rise on every exit path.
  explicit ScopedBlockedCount(ThreadIdentity* identity)
      : counter_(identity != nullptr ? identity->blocked_count_ptr : nullptr) {
    if (counter_ != nullptr) counter_->fetch_add(1, std::memory_order_relaxed);
  }
  ~ScopedBlockedCount() {
    if (counter_ != nullptr) counter_->fetch_sub(1, std::memory_order_relaxed);
  }
  ScopedBlockedCount(const ScopedBlockedCount&) = delete;
  ScopedBlockedCount& operator=(const ScopedBlockedCount&) = delete;

 private:
  std::atomic<int>* const counter_;
};

}  // namespace

extern "C" {

void TESSELOx_AbslInternalSleepFor(absl::Duration d) {
  ScopedBlockedCount blocked(
      absl::base_internal::CurrentThreadIdentityIfPresent());
  // Shorter sleeps (and non-positive ones) never block long enough to matter.
  const bool potentially_blocking = d >= absl::Microseconds(5);
  // A null schedulable leaves a short sleep outside any blocking region.
  base::scheduling::internal::ScopedPotentiallyBlockingRegion region(
      potentially_blocking ? CurrentSchedulable() : nullptr);
  // One nanosleep takes at most the largest whole number of seconds.
  const absl::Duration max_sleep =
      absl::Seconds(std::numeric_limits<int64_t>::max());
  while (d > absl::ZeroDuration()) {
    const absl::Duration slice = std::min(d, max_sleep);
    timespec remaining = absl::ToTimespec(slice);
    // nanosleep writes the unslept time into remaining, so an interrupted sleep resumes with only
    // what is left; any other error ends the slice early.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    d -= slice;
  }
}

void TESSELOx_AbslInternalPerThreadSemInit(ThreadIdentity* identity) {
  // Placement-new builds the Waiter in storage inside the identity; this must run before Poke,
  // Post or Wait use it.
  new (Waiter::GetWaiter(identity)) Waiter();
}

void TESSELOx_AbslInternalPerThreadSemPoke(ThreadIdentity* identity) {
  Waiter::GetWaiter(identity)->Poke();
}

void TESSELOx_AbslInternalPerThreadSemPost(ThreadIdentity* identity) {
  // The state comes back locked, or null; each path below unlocks it, and Post runs while the lock
  // is still held.
  base::scheduling::internal::ThreadState* state =
      base::scheduling::internal::LockBoundStateOf(identity);
  if (state != nullptr) {
    base::scheduling::Schedulable* s = state->schedulable;
    if (s != nullptr) {
      base::scheduling::Downcalls::Post(s);
      state->lock.Unlock();
      return;
    }
    state->lock.Unlock();
  }
  // An unbound identity, or a state with no schedulable, posts to the Abseil Waiter.
  Waiter::GetWaiter(identity)->Post();
}

bool TESSELOx_AbslInternalPerThreadSemWait(
    absl::synchronization_internal::KernelTimeout t) {
  ThreadIdentity* identity =
      absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  const int ticker = identity->ticker.load(std::memory_order_relaxed);
  identity->wait_start.store(ticker != 0 ? ticker : 1,
                             std::memory_order_relaxed);
  identity->is_idle.store(false, std::memory_order_relaxed);
  bool woken;
  {
    ScopedBlockedCount blocked(identity);
    // A bound thread waits through the user-mode scheduler (false here, true for the yield below),
    // any other thread on its Waiter; either way the result is false on timeout.
    woken = CurrentSchedulable() != nullptr
                ? base::scheduling::Downcalls::UserSchedule(false, t)
                : Waiter::GetWaiter(identity)->Wait(t);
  }
  // A wait long enough for the waiter to mark the thread idle ends it.
  if (identity->is_idle.load(std::memory_order_relaxed)) {
    TESSELOx_tcmalloc::MallocExtension::instance()->MarkThreadBusy();
  }
  // Both fields are reset after every wait, so later readers see no wait in progress.
  identity->is_idle.store(false, std::memory_order_relaxed);
  identity->wait_start.store(0, std::memory_order_relaxed);
  return woken;
}

void TESSELOx_AbslInternalMutexYield() {
  // A nonzero rescheduling_disabled depth sends even a bound thread to sched_yield.
  if (CurrentSchedulable() != nullptr &&
      CurrentThreadState().rescheduling_disabled == 0) {
    base::scheduling::Downcalls::UserSchedule(
        true, absl::synchronization_internal::KernelTimeout::Never());
    return;
  }
  sched_yield();
}

void __quorvane_cxa_guard_acquire_begin() {
  // The depth rises on acquire and falls only on release, so it covers the time the thread's own
  // initialiser runs.
  ++CurrentThreadState().static_init_guard_depth;
  base::scheduling::internal::EnterBlockingRegion(CurrentSchedulable());
}

void __quorvane_cxa_guard_acquire_end() {
  base::scheduling::internal::LeaveBlockingRegion(CurrentSchedulable());
}

void __quorvane_cxa_guard_release_end() {
  --CurrentThreadState().static_init_guard_depth;
}

bool __quorvane_disable_rescheduling() {
  // With no identity there is no state to change, and false tells the matching enable call to do
  // nothing.
  if (absl::base_internal::CurrentThreadIdentityIfPresent() == nullptr) {
    return false;
  }
  ++CurrentThreadState().rescheduling_disabled;
  return true;
}

void __quorvane_enable_rescheduling(bool disabled) {
  if (disabled) --CurrentThreadState().rescheduling_disabled;
}

}  // extern "C"
