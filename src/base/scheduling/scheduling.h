// A cooperative scheduling framework that the synchronisation hooks report
// to. A Domain owns a hierarchy of Schedulers; a Scheduler hands out
// managing slots (type 1) in which a scheduler runs and picks leaf
// schedulables (type 2) that run user code. A thread bound to a leaf reports
// its blocking (sleeps, semaphore waits) to the leaf's domain so that another
// schedulable can run; a thread bound to none, the kit's normal case, blocks
// as Abseil does. The domain and scheduler operations that decide what runs
// are supplied by concrete subclasses; the kit defines none.
#ifndef BASE_SCHEDULING_SCHEDULING_H_
#define BASE_SCHEDULING_SCHEDULING_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "absl/functional/function_ref.h"
#include "absl/synchronization/internal/kernel_timeout.h"

namespace base {
namespace scheduling {

using KernelTimeout = absl::synchronization_internal::KernelTimeout;

class Domain;
class Scheduler;

// Runnable counts below this mark a schedulable blocked in the kernel.
inline constexpr int32_t kSynchronizeBlockMinCount = -1073741824;

struct alignas(64) Schedulable {
  static constexpr int32_t kManagingSlot = 1;
  static constexpr int32_t kLeaf = 2;

  Schedulable(int32_t type, Scheduler* owner) : type(type), owner(owner) {}

  const int32_t type;
  // -1 while not runnable; each post adds one.
  std::atomic<int32_t> runnable_count{-1};
  // The scheduler that made this schedulable; null for a root's slots.
  Scheduler* const owner;
  // The slot this schedulable currently runs in; null when not running.
  Schedulable* managing_slot = nullptr;
  // For a managing slot: the scheduler that runs inside it.
  Scheduler* managed_scheduler = nullptr;
  int32_t reserved = 0;
};

// Frees `s` through its owner, or directly when it has none.
void DeleteSchedulable(Schedulable* s);

// Binds `s` (a leaf, or null to unbind) to the calling thread.
void SetCurrentThreadSchedulable(Schedulable* s);

class Domain {
 public:
  // Tells a schedulable that it was given a thread.
  using ThreadAssignmentCallback = std::function<void(Schedulable* s)>;

  Domain(std::string_view name, int num_slots);
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;
  virtual ~Domain();

  // Puts the domain's slots to work, once its scheduler hierarchy is built.
  // The kit calls it nowhere: the runtime that embeds a domain does.
  virtual void StartSlots() = 0;
  // Starts `s` running (on its own thread).
  virtual void Run(Schedulable* s) = 0;
  // Blocks the calling thread's `s` until it runs again or `timeout`
  // passes; false on timeout.
  virtual bool Block(Schedulable* s, KernelTimeout timeout) = 0;
  // Runs `to` and blocks `from` as Block does.
  virtual bool Switch(Schedulable* from, Schedulable* to,
                      KernelTimeout timeout) = 0;

  // The thread running `s` may block in the kernel: let the slot run another
  // schedulable meanwhile.
  virtual void DomainStartPotentiallyBlockingRegion(Schedulable* s);
  // The thread running `s` returned from the kernel: take its slot back, or
  // wait for it.
  virtual void DomainFinishPotentiallyBlockingRegion(Schedulable* s);
  virtual void EnteringScheduler() {}
  // Lets a test of a concrete domain turn its rescheduling off; nothing
  // here.
  virtual void DomainTestDisableRescheduling() {}

  // Lists the domain; Iterate visits listed domains in listing order.
  void MarkFullyConstructed();
  static void Iterate(absl::FunctionRef<void(Domain*)> fn);

  // Installs the root; a second root stops the process.
  void set_root_scheduler(Scheduler* root);
  Scheduler* root_scheduler() const { return root_scheduler_; }
  // The next choice of a slot starts again from the root.
  void ScheduleNextFromRoot();

  const std::string& name() const { return name_; }
  int num_slots() const { return num_slots_; }

 private:
  friend class Downcalls;
  friend class DomainThreadAssignmentCallbackAccessor;

  // Nothing here: a concrete domain that hands out threads calls it.
  virtual void SetThreadAssignmentCallback(ThreadAssignmentCallback callback);

  const std::string name_;
  const int num_slots_;
  std::atomic<int32_t> schedule_from_root_{0};
  Scheduler* root_scheduler_ = nullptr;
  bool listed_ = false;
};

// The way to a domain's thread-assignment callback.
class DomainThreadAssignmentCallbackAccessor {
 public:
  static void SetThreadAssignmentCallback(
      Domain* domain, Domain::ThreadAssignmentCallback callback) {
    domain->SetThreadAssignmentCallback(std::move(callback));
  }
};

class Scheduler {
 public:
  // A root scheduler of `domain` (not null) with the domain's slot count.
  explicit Scheduler(Domain* domain);
  // A child of `parent` one level down with at most the parent's slots.
  Scheduler(Scheduler* parent, int num_slots);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // A schedulable of `type` owned by this scheduler (holds a reference).
  virtual Schedulable* NewManagedSchedulable(int32_t type);
  virtual ~Scheduler();

  // Marks `s` runnable; returns the managing slot to post next, or null.
  virtual Schedulable* MakeRunnable(Schedulable* s) = 0;
  // Chooses what runs next in `slot` after `previous` (null when there was
  // none), which stays runnable or not; null when nothing is to run.
  virtual Schedulable* PickNext(Schedulable* slot, Schedulable* previous,
                                bool previous_runnable) = 0;
  // Stops running `s` in `slot`; true when the slot stays in use.
  virtual bool StopRunning(Schedulable* slot, Schedulable* s,
                           bool still_runnable) = 0;
  // Frees `s` and drops its reference.
  virtual void DeleteManagedSchedulable(Schedulable* s);
  virtual void NotifyOrphaned() {}

  // A managing slot in which this scheduler runs.
  Schedulable* NewManagingSlot();
  void DeleteManagingSlot(Schedulable* slot) { DeleteSchedulable(slot); }
  // Posts `slot`, which this scheduler must manage, when scheduling is
  // allowed.
  void ScheduleAdditionalSlot(Schedulable* slot);
  // Marks the scheduler orphaned and drops the creator's reference.
  void Orphan();
  // Drops the creator's reference.
  void Release() { Unref(); }

  Domain* domain() const { return domain_; }
  Scheduler* parent() const { return parent_; }
  int level() const { return level_; }
  int num_slots() const { return num_slots_; }
  bool orphaned() const { return orphaned_; }

 private:
  void Ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Unref();

  Domain* const domain_;
  Scheduler* const parent_;
  const int level_;
  const int num_slots_;
  std::atomic<int32_t> refs_{1};
  bool orphaned_ = false;
};

// The operations through which threads and domains drive the schedulers.
// Each runs with rescheduling disabled.
class Downcalls {
 public:
  // Makes `s` runnable once more and runs what that lets run.
  static void Post(Schedulable* s);
  // Gives the calling thread's slot to the next choice; blocks the thread's
  // schedulable until it is chosen again or `timeout` passes (false).
  static bool UserSchedule(bool still_runnable, KernelTimeout timeout);
  // `s` blocks in the kernel: what its slot runs meanwhile, or null.
  static Schedulable* DomainObservedBlocking(Schedulable* s);
  // `s` returned from the kernel; the count must show it blocked.
  static Schedulable* DomainObservedWakeup(Schedulable* s);
  static Schedulable* DomainObservedTimeout(Schedulable* s);
  // Runs fn(arg) now, or after the downcall the thread is inside.
  static void RunWhenSchedulingAllowed(void (*fn)(void*), void* arg);

 private:
  static Schedulable* HierarchicalPostAndSchedule(Schedulable* s, int32_t n);
  static Schedulable* HierarchicalStopRunning(Schedulable* s,
                                              bool still_runnable, int level);
  static Schedulable* ScheduleNext(Schedulable* s, bool still_runnable);
  static void DrainDeferred();
};

// Disables rescheduling of the calling thread for a scope.
class SchedulingGuard {
 public:
  static bool ReschedulingIsAllowed();

  class ScopedDisable {
   public:
    ScopedDisable();
    ~ScopedDisable();
    ScopedDisable(const ScopedDisable&) = delete;
    ScopedDisable& operator=(const ScopedDisable&) = delete;
  };
};

}  // namespace scheduling
}  // namespace base

namespace thread {
// Fiber names are not kept: setting does nothing, the name reads empty.
void InternalSetCurrentFiberName(std::string_view name);
std::string_view InternalGetCurrentFiberName();
}  // namespace thread

#endif  // BASE_SCHEDULING_SCHEDULING_H_
