/*
 * Implements the domain list, the schedulers' reference counts and the downcalls. A post raises a
 * schedulable's runnable count; once that makes it runnable, the post climbs through the owners'
 * MakeRunnable to a slot. ScheduleNext fills that slot by descending through PickNext to a leaf,
 * and climbs to the owner's slot when a scheduler has nothing to run. Per-thread flags mark a
 * downcall in progress: deferred calls are queued meanwhile and drained by the outermost call.
 */
#include "base/scheduling/scheduling.h"

#include <algorithm>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/thread_identity.h"
#include "absl/debugging/leak_check.h"
#include "absl/synchronization/internal/create_thread_identity.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"
#include "base/scheduling/thread_state.h"

namespace base {
namespace scheduling {

using internal::CurrentThreadState;
using internal::DomainOf;
using internal::RawCheck;
using internal::ScopedReschedulingDisabled;
using internal::ThreadState;

namespace {

// Constant-initialized, so domains may list themselves from static constructors.
ABSL_CONST_INIT absl::Mutex domain_list_mutex(absl::kConstInit);

std::vector<Domain*>& DomainList()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(domain_list_mutex) {
  // Allocated once and never deleted, so domains destroyed at exit can still unlist themselves.
  static auto* domains = new std::vector<Domain*>;
  return *domains;
}

void PostSlot(void* slot) { Downcalls::Post(static_cast<Schedulable*>(slot)); }

void DeleteScheduler(void* scheduler) {
  delete static_cast<Scheduler*>(scheduler);
}

// Blocking in the kernel takes the count this far down; the wakeup adds it
// back (one more than the blocking subtracts, because the choice made while
// blocking takes one).
constexpr int32_t kBlockedDecrement = 2147483646;
// With a running leaf at count 0, blocking gives 0 - 2147483646 = -2147483646, and ScheduleNext's
// own decrement then gives -2147483647, below kSynchronizeBlockMinCount. The wakeup's add brings
// the count back to 0, which HierarchicalPostAndSchedule treats as newly runnable.
constexpr int32_t kWakeupIncrement = 2147483647;

}  // namespace

void DeleteSchedulable(Schedulable* s) {
  // An owned schedulable goes back through its owner, which drops the reference that
  // NewManagedSchedulable took.
  if (s->owner != nullptr) {
    s->owner->DeleteManagedSchedulable(s);
  } else {
    delete s;
  }
}

void SetCurrentThreadSchedulable(Schedulable* s) {
  internal::BindCurrentThread(s);
}

// ---------------------------------------------------------------------------
// Domain

Domain::Domain(std::string_view name, int num_slots)
    : name_(name), num_slots_(num_slots) {
  // Thread-local state of the domains is set up once per process with leak
  // checking off; this runtime keeps none, so the scope stays empty.
  static absl::once_flag thread_local_set_up;
  absl::call_once(thread_local_set_up, [] { absl::LeakCheckDisabler disabler; });
}

Domain::~Domain() {
  // Only a domain that MarkFullyConstructed listed is looked up, and every copy of its pointer is
  // erased.
  if (!listed_) return;
  absl::MutexLock lock(&domain_list_mutex);
  std::vector<Domain*>& domains = DomainList();
  domains.erase(std::remove(domains.begin(), domains.end(), this),
                domains.end());
}

void Domain::MarkFullyConstructed() {
  absl::MutexLock lock(&domain_list_mutex);
  // From here, Iterate can hand the domain to any thread.
  DomainList().push_back(this);
  listed_ = true;
}

void Domain::Iterate(absl::FunctionRef<void(Domain*)> fn) {
  // fn runs with the mutex held, so it must not list, unlist or iterate domains.
  absl::MutexLock lock(&domain_list_mutex);
  for (Domain* domain : DomainList()) fn(domain);
}

void Domain::set_root_scheduler(Scheduler* root) {
  RawCheck(root_scheduler_ == nullptr, "!root_scheduler_",
           "domain already has a root scheduler");
  root_scheduler_ = root;
}

void Domain::SetThreadAssignmentCallback(ThreadAssignmentCallback) {}

void Domain::ScheduleNextFromRoot() {
  // Each increment is consumed by one pass of ScheduleNext's from-root loop.
  schedule_from_root_.fetch_add(1, std::memory_order_relaxed);
}

void Domain::DomainStartPotentiallyBlockingRegion(Schedulable* s) {
  RawCheck(absl::base_internal::CurrentThreadIdentityIfPresent() != nullptr,
           "SchedulingGuard::DisableRescheduling()",
           "Unexpected DomainStartPBR call: no thread identity.");
  // Stays raised until DomainFinishPotentiallyBlockingRegion lowers it, so the two calls must
  // pair.
  ++CurrentThreadState().rescheduling_disabled;
  Schedulable* next = Downcalls::DomainObservedBlocking(s);
  // The slot's next choice runs on its own thread while this one may block.
  if (next != nullptr) Run(next);
}

void Domain::DomainFinishPotentiallyBlockingRegion(Schedulable* s) {
  Schedulable* next = Downcalls::DomainObservedWakeup(s);
  // If the wakeup returns null, wait until chosen; if it returns the same schedulable, keep
  // running; if it returns another, run that one and wait.
  if (next == nullptr) {
    Block(s, KernelTimeout::Never());
  } else if (next != s) {
    Switch(s, next, KernelTimeout::Never());
  }
  --CurrentThreadState().rescheduling_disabled;
}

// ---------------------------------------------------------------------------
// Scheduler

Scheduler::Scheduler(Domain* domain)
    : domain_(domain),
      parent_(nullptr),
      level_(0),
      num_slots_(domain != nullptr ? domain->num_slots() : 0) {
  // The initializer list checks for null itself, so this CHECK is reached before any dereference.
  CHECK(domain != nullptr) << "'domain' Must be non NULL";
  domain->set_root_scheduler(this);
}

Scheduler::Scheduler(Scheduler* parent, int num_slots)
    : domain_(parent->domain()),
      parent_(parent),
      level_(parent->level() + 1),
      num_slots_(num_slots) {
  CHECK(parent->num_slots() >= num_slots_);
  // Each child holds a reference, dropped in its destructor, so the parent outlives its children.
  parent->Ref();
}

Scheduler::~Scheduler() {
  if (parent_ != nullptr) parent_->Unref();
}

Schedulable* Scheduler::NewManagedSchedulable(int32_t type) {
  // Each managed schedulable holds a reference; refs_ starts at 1 for the creator, which Orphan or
  // Release drops.
  Ref();
  return new Schedulable(type, this);
}

void Scheduler::DeleteManagedSchedulable(Schedulable* s) {
  delete s;
  Unref();
}

Schedulable* Scheduler::NewManagingSlot() {
  // A root's slot has no owner; a child's slot is owned by the parent and holds a reference to it.
  Schedulable* slot =
      parent_ == nullptr
          ? new Schedulable(Schedulable::kManagingSlot, nullptr)
          : parent_->NewManagedSchedulable(Schedulable::kManagingSlot);
  // ScheduleNext calls this scheduler's PickNext for whatever runs in the slot.
  slot->managed_scheduler = this;
  return slot;
}

void Scheduler::ScheduleAdditionalSlot(Schedulable* slot) {
  RawCheck(slot->managed_scheduler == this, "slot.managed_scheduler() == this",
           "slot does not manage *this");
  // Deferred while the thread is inside a downcall.
  Downcalls::RunWhenSchedulingAllowed(PostSlot, slot);
}

void Scheduler::Orphan() {
  orphaned_ = true;
  // Notified before Unref, which may delete the scheduler.
  NotifyOrphaned();
  Unref();
}

void Scheduler::Unref() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Inside a downcall, the deletion waits for the drain that follows the walk through the
    // hierarchy.
    Downcalls::RunWhenSchedulingAllowed(DeleteScheduler, this);
  }
}

// ---------------------------------------------------------------------------
// Downcalls

void Downcalls::Post(Schedulable* s) {
  ScopedReschedulingDisabled disabled;
  Schedulable* next = HierarchicalPostAndSchedule(s, 1);
  if (next != nullptr) DomainOf(next)->Run(next);
}

bool Downcalls::UserSchedule(bool still_runnable, KernelTimeout timeout) {
  ScopedReschedulingDisabled disabled;
  Schedulable* current = CurrentThreadState().schedulable;
  RawCheck(current != nullptr && current->managing_slot != nullptr,
           "prev->managing_slot != Slot::NullSlot()",
           "Attempt to reschedule without a slot (inside PBR?).");
  Domain* domain = DomainOf(current);
  domain->EnteringScheduler();
  Schedulable* next = ScheduleNext(current, still_runnable);
  // The slot picked the caller again, so it keeps running.
  if (next == current) return true;
  return next != nullptr ? domain->Switch(current, next, timeout)
                         : domain->Block(current, timeout);
}

Schedulable* Downcalls::DomainObservedBlocking(Schedulable* s) {
  ScopedReschedulingDisabled disabled;
  s->runnable_count.fetch_sub(kBlockedDecrement, std::memory_order_acq_rel);
  return ScheduleNext(s, false);
}

Schedulable* Downcalls::DomainObservedWakeup(Schedulable* s) {
  ScopedReschedulingDisabled disabled;
  // A wakeup with no matching blocking would find the count at or above the mark.
  RawCheck(s->runnable_count.load(std::memory_order_relaxed) <
               kSynchronizeBlockMinCount,
           "woken->runnable_count.load(std::memory_order_relaxed) < "
           "kSynchronizeBlockMinCount",
           "unmatched DomainObservedWakeup()");
  return HierarchicalPostAndSchedule(s, kWakeupIncrement);
}

Schedulable* Downcalls::DomainObservedTimeout(Schedulable* s) {
  ScopedReschedulingDisabled disabled;
  return HierarchicalPostAndSchedule(s, 1);
}

// Outside a downcall, fn runs at once; inside one, it is pushed onto a list, so queued calls run
// newest first.
void Downcalls::RunWhenSchedulingAllowed(void (*fn)(void*), void* arg) {
  ThreadState& state = CurrentThreadState();
  if ((state.downcall_flags & internal::kInDowncall) == 0) {
    ScopedReschedulingDisabled disabled;
    fn(arg);
    return;
  }
  state.deferred = new internal::DeferredCall{fn, arg, state.deferred};
  state.downcall_flags |= internal::kDeferredQueued;
}

void Downcalls::DrainDeferred() {
  ThreadState& state = CurrentThreadState();
  // state.deferred is read again on each pass, so calls queued by a running call are drained too.
  while (internal::DeferredCall* call = state.deferred) {
    state.deferred = call->next;
    call->fn(call->arg);
    delete call;
  }
}

Schedulable* Downcalls::HierarchicalPostAndSchedule(Schedulable* s,
                                                    int32_t n) {
  ThreadState& state = CurrentThreadState();
  // Only the outermost call drains the queue and clears the flags.
  const bool nested = (state.downcall_flags & internal::kInDowncall) != 0;
  state.downcall_flags |= internal::kInDowncall;
  Schedulable* result = nullptr;
  while (s != nullptr) {
    // A not-runnable count of -1 plus 1 gives old -1 and a sum of 0, so s becomes runnable.
    const int32_t old = s->runnable_count.fetch_add(n, std::memory_order_acq_rel);
    // Already runnable, or still blocked in the kernel: nothing changes.
    if (old >= 0 || int64_t{old} + n < 0) break;
    // An ownerless s picks at once; otherwise its owner's MakeRunnable names the slot to post
    // next, with one post.
    if (s->owner == nullptr) {
      result = ScheduleNext(s, false);
      break;
    }
    s = s->owner->MakeRunnable(s);
    n = 1;
  }
  if (nested) return result;
  if (state.downcall_flags & internal::kDeferredQueued) {
    state.downcall_flags |= internal::kDraining;
    DrainDeferred();
    // A nested ScheduleNext chose the thread's own schedulable, and that becomes the result.
    if (state.downcall_flags & internal::kOwnHandedBack) {
      result = state.schedulable;
    }
  }
  state.downcall_flags = 0;
  return result;
}

Schedulable* Downcalls::HierarchicalStopRunning(Schedulable* s,
                                                bool still_runnable,
                                                int level) {
  // Climbs from s through its managing slots, taking each out of use. A slot that its scheduler
  // keeps in use either continues the climb, when its owner is deeper than level, or is returned
  // for picking.
  Schedulable* slot = s->managing_slot;
  s->managing_slot = nullptr;
  bool runnable = still_runnable;
  if (!runnable) {
    runnable = s->runnable_count.fetch_sub(1, std::memory_order_acq_rel) > 0;
  }
  while (slot != nullptr) {
    Scheduler* scheduler = slot->managed_scheduler;
    Schedulable* upper = slot->managing_slot;
    slot->managing_slot = nullptr;
    // Lowered before StopRunning and raised again when the slot stays in use.
    slot->runnable_count.fetch_sub(1, std::memory_order_acq_rel);
    if (scheduler->StopRunning(slot, s, runnable)) {
      // The slot stays in use.
      slot->runnable_count.fetch_add(1, std::memory_order_acq_rel);
      if (upper != nullptr && slot->owner != nullptr &&
          slot->owner->level() > level) {
        s = slot;
        runnable = true;
        slot = upper;
        continue;
      }
      slot->managing_slot = upper;
      return slot;
    }
    // StopRunning released the slot, so the climb continues with the slot itself as not runnable.
    s = slot;
    runnable = false;
    slot = upper;
  }
  return nullptr;
}

Schedulable* Downcalls::ScheduleNext(Schedulable* s, bool still_runnable) {
  absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  ThreadState& state = CurrentThreadState();
  state.downcall_flags |= internal::kInDowncall;

  Schedulable* slot = s;
  Schedulable* previous = nullptr;
  // For a leaf, picking happens in its managing slot with the leaf as previous; a slot picks
  // within itself.
  if (s->type == Schedulable::kLeaf) {
    slot = s->managing_slot;
    previous = s;
  }
  Schedulable* choice = nullptr;
  if (slot != nullptr) {
    // A request to choose from the root first stops what runs below it.
    std::atomic<int32_t>& from_root = DomainOf(slot)->schedule_from_root_;
    for (int32_t n = from_root.load(std::memory_order_relaxed);
         n > 0 && slot != nullptr;) {
      // A failed exchange reloads n, and each success consumes one request.
      if (!from_root.compare_exchange_weak(n, n - 1)) continue;
      if (slot->managed_scheduler->parent() != nullptr) {
        slot = HierarchicalStopRunning(previous != nullptr ? previous : slot,
                                       still_runnable, 0);
        previous = nullptr;
      }
      n = from_root.load(std::memory_order_relaxed);
    }
  }
  while (slot != nullptr) {
    bool previous_runnable = false;
    // Unless it is still runnable, previous loses one post here; one with posts left over stays
    // runnable.
    if (previous != nullptr) {
      previous_runnable =
          still_runnable ||
          previous->runnable_count.fetch_sub(1, std::memory_order_acq_rel) > 0;
    }
    Schedulable* next =
        slot->managed_scheduler->PickNext(slot, previous, previous_runnable);
    if (previous != nullptr && next != previous) {
      previous->managing_slot = nullptr;
    }
    if (next != nullptr) {
      next->managing_slot = slot;
      if (next->type == Schedulable::kLeaf) {
        choice = next;
        break;
      }
      slot = next;  // descend into the chosen slot
      previous = nullptr;
      continue;
    }
    if (slot->owner == nullptr) {
      // Posted meanwhile: choose again; else the slot falls idle.
      if (slot->runnable_count.fetch_sub(1, std::memory_order_acq_rel) < 1) {
        break;
      }
      previous = nullptr;
      continue;
    }
    previous = slot;  // nothing to run here: up to the owner
    slot = slot->managing_slot;
    still_runnable = false;
  }

  uint32_t& flags = state.downcall_flags;
  if (flags == internal::kInDowncall) {
    flags = 0;
    return choice;
  }
  if (flags & internal::kDraining) {
    // Inside a drain: the outer call decides about the thread's own
    // schedulable.
    if (choice != nullptr && choice == state.schedulable) {
      flags |= internal::kOwnHandedBack;
      return nullptr;
    }
    return choice;
  }
  if (flags & internal::kDeferredQueued) {
    flags |= internal::kDraining;
    DrainDeferred();
    if (flags & internal::kOwnHandedBack) {
      // The thread keeps its own schedulable, so the choice runs on its own thread instead.
      if (choice != nullptr) DomainOf(choice)->Run(choice);
      choice = state.schedulable;
    }
  }
  flags = 0;
  return choice;
}

// ---------------------------------------------------------------------------
// SchedulingGuard

bool SchedulingGuard::ReschedulingIsAllowed() {
  return CurrentThreadState().rescheduling_disabled == 0;
}

SchedulingGuard::ScopedDisable::ScopedDisable() {
  ++CurrentThreadState().rescheduling_disabled;
}

SchedulingGuard::ScopedDisable::~ScopedDisable() {
  --CurrentThreadState().rescheduling_disabled;
}

}  // namespace scheduling
}  // namespace base

namespace thread {

void InternalSetCurrentFiberName(std::string_view) {}

std::string_view InternalGetCurrentFiberName() { return {}; }

}  // namespace thread
