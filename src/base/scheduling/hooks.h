// The synchronisation hooks of the process. Abseil calls them (through the
// forwarding definitions of abseil_hooks.cc) whenever a thread sleeps, waits
// on or posts its per-thread semaphore, so every absl::Mutex, CondVar,
// Notification and absl::SleepFor runs through them; the kit's clocks call
// the sleep hook directly. A thread bound to a schedulable reports its
// blocking to the schedulable's domain; any other thread blocks as Abseil's
// own hooks do.
#ifndef BASE_SCHEDULING_HOOKS_H_
#define BASE_SCHEDULING_HOOKS_H_

#include "absl/base/internal/thread_identity.h"
#include "absl/synchronization/internal/kernel_timeout.h"
#include "absl/time/time.h"

extern "C" {

// Sleeps for `d` (returns at once for zero or less; never returns for an
// infinite duration), resuming after signal interruptions, so that the whole
// duration passes. Sleeps of 5 microseconds and more are potentially
// blocking regions for a bound schedulable.
void TESSELOx_AbslInternalSleepFor(absl::Duration d);

// Constructs the waiter of `identity`.
void TESSELOx_AbslInternalPerThreadSemInit(
    absl::base_internal::ThreadIdentity* identity);
// Wakes the waiter of `identity` spuriously (it re-checks its state).
void TESSELOx_AbslInternalPerThreadSemPoke(
    absl::base_internal::ThreadIdentity* identity);
// Posts the semaphore of `identity`: to its thread's schedulable when one is
// bound, else to its waiter.
void TESSELOx_AbslInternalPerThreadSemPost(
    absl::base_internal::ThreadIdentity* identity);
// Waits for a post of the calling thread's semaphore until `t`; false when
// it timed out.
bool TESSELOx_AbslInternalPerThreadSemWait(
    absl::synchronization_internal::KernelTimeout t);

// Yields the processor while a mutex spins: through the user-mode scheduler
// of the calling thread's domain when a schedulable is bound and
// rescheduling is allowed, else to the kernel (sched_yield).
void TESSELOx_AbslInternalMutexYield();

// Static-initialisation guards: waiting for another thread's initialiser is
// a potentially-blocking region.
void __quorvane_cxa_guard_acquire_begin();
void __quorvane_cxa_guard_acquire_end();
void __quorvane_cxa_guard_release_end();

// Raises the calling thread's rescheduling-disabled depth when it has a
// thread identity, and returns whether it had one; pass that to the matching
// __quorvane_enable_rescheduling.
bool __quorvane_disable_rescheduling();
void __quorvane_enable_rescheduling(bool disabled);

}  // extern "C"

#endif  // BASE_SCHEDULING_HOOKS_H_
