// Per-thread scheduling state beside Abseil's thread identity, shared by the
// synchronisation hooks, the downcalls and the scheduling guard. Internal to
// the scheduling component.
#ifndef BASE_SCHEDULING_THREAD_STATE_H_
#define BASE_SCHEDULING_THREAD_STATE_H_

#include <atomic>
#include <cstdint>

#include "absl/base/internal/thread_identity.h"

namespace base {
namespace scheduling {

class Domain;
struct Schedulable;

namespace internal {

// A lock that spins (yielding) and, while the calling thread has a thread
// identity, disables rescheduling for its duration.
class SpinLock {
 public:
  constexpr SpinLock() = default;
  void Lock();
  void Unlock();

 private:
  std::atomic<bool> locked_{false};
  bool raised_depth_ = false;  // written by the holder only
};

class SpinLockHolder {
 public:
  explicit SpinLockHolder(SpinLock* lock) : lock_(lock) { lock_->Lock(); }
  ~SpinLockHolder() { lock_->Unlock(); }
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;

 private:
  SpinLock* lock_;
};

// Downcall flags.
inline constexpr uint32_t kInDowncall = 1;      // bit 0
inline constexpr uint32_t kDraining = 2;        // bit 1
inline constexpr uint32_t kDeferredQueued = 4;  // bit 2
inline constexpr uint32_t kOwnHandedBack = 8;   // bit 3

struct DeferredCall {
  void (*fn)(void*);
  void* arg;
  DeferredCall* next;
};

// Constant-initialised and trivially destructible, so that hooks running
// late in a thread's exit still find it.
struct ThreadState {
  SpinLock lock;                       // guards `schedulable` against posters
  Schedulable* schedulable = nullptr;  // null unless a domain binds one
  int32_t rescheduling_disabled = 0;
  int32_t blocking_region_depth = 0;
  uint32_t downcall_flags = 0;
  int32_t static_init_guard_depth = 0;
  DeferredCall* deferred = nullptr;  // the last queued first
  // Registry of threads with a bound schedulable.
  absl::base_internal::ThreadIdentity* identity = nullptr;
  ThreadState* next_bound = nullptr;
};

// The calling thread's state.
ThreadState& CurrentThreadState();

// The state of the thread that `identity` belongs to, locked, when that
// thread has a schedulable bound; null otherwise. The caller unlocks it.
ThreadState* LockBoundStateOf(absl::base_internal::ThreadIdentity* identity);

// Binds (or with null unbinds) a schedulable to the calling thread, creating
// its thread identity if needed. A thread that exits is unbound.
void BindCurrentThread(Schedulable* s);

// The calling thread's schedulable when it has an identity and one is bound.
Schedulable* CurrentSchedulable();

// Enter and leave a potentially-blocking region of the calling thread's
// schedulable `s`; null does nothing.
void EnterBlockingRegion(Schedulable* s);
void LeaveBlockingRegion(Schedulable* s);

// The domain of a leaf or a managing slot.
Domain* DomainOf(const Schedulable* s);

// Stops the process in the raw logger's form "Check <condition> failed:
// <text>" unless `ok`.
void RawCheck(bool ok, const char* condition, const char* text);

// Raises the rescheduling-disabled depth for the scope.
class ScopedReschedulingDisabled {
 public:
  ScopedReschedulingDisabled() { ++CurrentThreadState().rescheduling_disabled; }
  ~ScopedReschedulingDisabled() { --CurrentThreadState().rescheduling_disabled; }
  ScopedReschedulingDisabled(const ScopedReschedulingDisabled&) = delete;
  ScopedReschedulingDisabled& operator=(const ScopedReschedulingDisabled&) =
      delete;
};

// A potentially-blocking region of `s` (null: nothing to report), left when
// destroyed, also when an exception passes.
class ScopedPotentiallyBlockingRegion {
 public:
  explicit ScopedPotentiallyBlockingRegion(Schedulable* s) : schedulable_(s) {
    EnterBlockingRegion(s);
  }
  ~ScopedPotentiallyBlockingRegion() { LeaveBlockingRegion(schedulable_); }
  ScopedPotentiallyBlockingRegion(const ScopedPotentiallyBlockingRegion&) =
      delete;
  ScopedPotentiallyBlockingRegion& operator=(
      const ScopedPotentiallyBlockingRegion&) = delete;

 private:
  Schedulable* const schedulable_;
};

}  // namespace internal
}  // namespace scheduling
}  // namespace base

#endif  // BASE_SCHEDULING_THREAD_STATE_H_
