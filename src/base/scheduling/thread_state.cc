/*
 * Keeps each thread's scheduling state in a thread_local ThreadState. Threads with a bound
 * schedulable are also kept in a registry, a singly linked list under registry_lock, so another
 * thread can find and lock a bound thread's state by its Abseil identity. BindCurrentThread links
 * and unlinks states and arms an unbind at thread exit; LockBoundStateOf searches the list. The
 * region functions count nesting and report only the outermost region to the domain. While a
 * SpinLock is held, it raises the holder's rescheduling_disabled depth whenever the thread has an
 * identity.
 */
#include "base/scheduling/thread_state.h"

#include <sched.h>

#include <cerrno>

#include "absl/synchronization/internal/create_thread_identity.h"
#include "base/logging.h"
#include "base/scheduling/scheduling.h"

namespace base {
namespace scheduling {
namespace internal {
namespace {

thread_local ThreadState thread_state;

SpinLock registry_lock;
ThreadState* bound_states = nullptr;  // guarded by registry_lock
std::atomic<int> bound_count{0};

// Unbinds the thread's schedulable when the thread exits.
struct UnbindAtExit {
  bool armed = false;
  ~UnbindAtExit() {
    if (armed) BindCurrentThread(nullptr);
  }
};
thread_local UnbindAtExit unbind_at_exit;

}  // namespace

// The depth is raised before spinning, so it is already set once the lock is held. Without an
// identity it is left alone, and raised_depth_ tells Unlock not to lower it.
void SpinLock::Lock() {
  const bool has_identity =
      absl::base_internal::CurrentThreadIdentityIfPresent() != nullptr;
  if (has_identity) ++CurrentThreadState().rescheduling_disabled;
  while (locked_.exchange(true, std::memory_order_acquire)) sched_yield();
  raised_depth_ = has_identity;
}

void SpinLock::Unlock() {
  // raised_depth_ is read before the release, because the next holder may overwrite it as soon as
  // locked_ is false.
  const bool raised = raised_depth_;
  locked_.store(false, std::memory_order_release);
  if (raised) --CurrentThreadState().rescheduling_disabled;
}

ThreadState& CurrentThreadState() { return thread_state; }

ThreadState* LockBoundStateOf(absl::base_internal::ThreadIdentity* identity) {
  // When no thread is bound, this returns without taking the registry lock.
  if (bound_count.load(std::memory_order_acquire) == 0) return nullptr;
  SpinLockHolder registry(&registry_lock);
  for (ThreadState* state = bound_states; state != nullptr;
       state = state->next_bound) {
    if (state->identity == identity) {
      state->lock.Lock();  // before the registry lets the thread unbind
      return state;
    }
  }
  return nullptr;
}

// A null identity marks a state that is not in the registry. The first binding links the state at
// the head; unbinding with null unlinks it and clears the identity. Rebinding a registered thread,
// or unbinding an unbound one, only changes `schedulable`.
void BindCurrentThread(Schedulable* s) {
  ThreadState& state = thread_state;
  if (s != nullptr && state.identity == nullptr) {
    state.identity =
        absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
    SpinLockHolder registry(&registry_lock);
    state.next_bound = bound_states;
    bound_states = &state;
    bound_count.fetch_add(1, std::memory_order_release);
    // Arms the thread_local destructor so that an exiting thread removes its state from the
    // registry.
    unbind_at_exit.armed = true;
  } else if (s == nullptr && state.identity != nullptr) {
    SpinLockHolder registry(&registry_lock);
    for (ThreadState** link = &bound_states; *link != nullptr;
         link = &(*link)->next_bound) {
      if (*link == &state) {
        *link = state.next_bound;
        break;
      }
    }
    state.identity = nullptr;
    bound_count.fetch_sub(1, std::memory_order_release);
  }
  // The schedulable is stored under the state's own lock, which a poster also holds after
  // LockBoundStateOf.
  SpinLockHolder lock(&state.lock);
  state.schedulable = s;
}

Schedulable* CurrentSchedulable() {
  if (absl::base_internal::CurrentThreadIdentityIfPresent() == nullptr) {
    return nullptr;
  }
  return thread_state.schedulable;
}

void EnterBlockingRegion(Schedulable* s) {
  if (s == nullptr) return;
  ThreadState& state = thread_state;
  // Only the outermost region is handled; inner ones just raise the depth. For example, going from
  // depth 0 to 1 reports, while going from 1 to 2 returns.
  if (state.blocking_region_depth++ != 0) return;
  if (state.rescheduling_disabled == 0) {
    DomainOf(s)->DomainStartPotentiallyBlockingRegion(s);
  } else {
    // While rescheduling is disabled, the region is not reported. The disabled depth is raised
    // instead: a depth of 1 becomes 2, and LeaveBlockingRegion sees a value of at least 2 and
    // lowers it back without reporting.
    ++state.rescheduling_disabled;
  }
}

void LeaveBlockingRegion(Schedulable* s) {
  if (s == nullptr) return;
  ThreadState& state = thread_state;
  if (--state.blocking_region_depth != 0) return;
  if (state.rescheduling_disabled < 2) {
    // The domain's finish handling could change errno, so it is restored and the blocking call's
    // errno reaches its caller.
    const int saved_errno = errno;
    DomainOf(s)->DomainFinishPotentiallyBlockingRegion(s);
    errno = saved_errno;
  } else {
    --state.rescheduling_disabled;
  }
}

Domain* DomainOf(const Schedulable* s) {
  // Uses the owner when set, otherwise the managed scheduler; at least one of them must be
  // non-null.
  const Scheduler* scheduler =
      s->owner != nullptr ? s->owner : s->managed_scheduler;
  return scheduler->domain();
}

void RawCheck(bool ok, const char* condition, const char* text) {
  if (ABSL_PREDICT_FALSE(!ok)) {
    LOG(FATAL) << "Check " << condition << " failed: " << text;
  }
}

}  // namespace internal
}  // namespace scheduling
}  // namespace base
