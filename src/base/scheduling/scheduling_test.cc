/*
 * Exercises the scheduling component with a test domain, which runs a schedulable by waking the
 * thread blocked on it, and a one-slot first-in-first-out scheduler. Most tests bind a posted leaf
 * to the test thread through BoundLeafTest. They then call the hook entry points (sleep, mutex
 * yield, per-thread semaphore post and wait, static-init guards) and read the domain's and
 * scheduler's counters to see whether each call became a blocking region, a block or a pick. Other
 * tests cover deferred downcall work, scheduler references, the domain list, fatal contract
 * checks, unbound threads using their own waiter, the idle-to-busy malloc notice, nested
 * rescheduling disabling and how the sleep hook handles signals and non-positive durations.
 */
#include "base/scheduling/scheduling.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/internal/create_thread_identity.h"
#include "absl/synchronization/internal/per_thread_sem.h"
#include "absl/synchronization/internal/waiter.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/malloc_extension.h"
#include "base/scheduling/hooks.h"
#include "gtest/gtest.h"

namespace base {
namespace scheduling {
namespace {

// Runs a schedulable by waking the thread blocked on it; counts every call.
// Uses only standard-library locks, which never reach the hooks.
class TestDomain : public Domain {
 public:
  TestDomain() : Domain("test", 1) {}

  // Records one pending resumption for `s` and wakes every blocked thread. Each waiter rechecks
  // only its own count, so a resumption meant for another schedulable just sends it back to
  // waiting.
  void Run(Schedulable* s) override {
    std::lock_guard<std::mutex> lock(mu_);
    ++runs;
    ++resumes_[s];
    cv_.notify_all();
  }

  // Waits until `s` has a pending resumption and consumes it. Because resumptions are counted, a
  // Run that comes before Block makes Block return at once. A timed wait converts the absolute
  // deadline from MakeAbsTimespec into a system_clock point, so it follows the realtime clock.
  bool Block(Schedulable* s, KernelTimeout timeout) override {
    std::unique_lock<std::mutex> lock(mu_);
    ++blocks;
    const auto resumed = [&] { return resumes_[s] > 0; };
    bool woken = true;
    if (!timeout.has_timeout()) {
      cv_.wait(lock, resumed);
    } else {
      const timespec deadline = timeout.MakeAbsTimespec();
      const auto until = std::chrono::system_clock::time_point(
          std::chrono::seconds(deadline.tv_sec) +
          std::chrono::nanoseconds(deadline.tv_nsec));
      woken = cv_.wait_until(lock, until, resumed);
    }
    // Exactly one resumption is consumed, so two Runs let two Blocks through.
    if (woken) {
      --resumes_[s];
      return true;
    }
    // Timed out: the schedulable becomes runnable again and takes its slot
    // back (the only one, so it is the choice).
    lock.unlock();
    EXPECT_EQ(Downcalls::DomainObservedTimeout(s), s);
    return false;
  }

  // `to` is resumed before `from` blocks. In the reverse order this thread would sit in Block and
  // never reach Run(to).
  bool Switch(Schedulable* from, Schedulable* to,
              KernelTimeout timeout) override {
    ++switches;
    Run(to);
    return Block(from, timeout);
  }

  // Counts each start and finish, then defers to the base Domain, so the tests can see region
  // counts without changing how a region is handled.
  void DomainStartPotentiallyBlockingRegion(Schedulable* s) override {
    ++regions_started;
    Domain::DomainStartPotentiallyBlockingRegion(s);
  }
  void DomainFinishPotentiallyBlockingRegion(Schedulable* s) override {
    ++regions_finished;
    Domain::DomainFinishPotentiallyBlockingRegion(s);
  }

  void StartSlots() override {}
  // Stores the callback so DomainTest can invoke the stored copy directly.
  void SetThreadAssignmentCallback(ThreadAssignmentCallback callback) override {
    assignment_callback = std::move(callback);
  }
  ThreadAssignmentCallback assignment_callback;

  // Forgets resumptions that nobody waited for.
  void ForgetResumes() {
    std::lock_guard<std::mutex> lock(mu_);
    // SetUp calls this after Post has run the leaf; otherwise that leftover resumption would let
    // the next Block return without waiting.
    resumes_.clear();
  }

  // These counters are atomic because Switch and the region overrides change them without mu_, and
  // tests read them while other threads may be blocked in the domain.
  std::atomic<int> runs{0}, blocks{0}, switches{0};
  std::atomic<int> regions_started{0}, regions_finished{0};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Resumptions not yet consumed by Block, per schedulable. operator[] creates an entry at zero on
  // first lookup.
  std::map<Schedulable*, int> resumes_;
};

// One slot, first in first out.
class FifoScheduler : public Scheduler {
 public:
  explicit FifoScheduler(Domain* domain) : Scheduler(domain) {}
  FifoScheduler(Scheduler* parent, int slots) : Scheduler(parent, slots) {}
  // Reports destruction through `destroyed`, which SchedulersAreCountedAndListed uses to see when
  // the last reference goes.
  ~FifoScheduler() override {
    if (destroyed != nullptr) *destroyed = true;
  }

  // Queues `s` at the back and always offers it to the single `slot`, which is null until a test
  // sets it. on_runnable runs inside this call with mu_ held, so a test can act while the downcall
  // is still in progress.
  Schedulable* MakeRunnable(Schedulable* s) override {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(s);
    if (on_runnable) on_runnable();
    return slot;
  }
  // Puts a still-runnable previous schedulable behind the others, then takes the front. With one
  // runnable leaf, a yielding leaf is therefore picked again. An empty queue gives null.
  Schedulable* PickNext(Schedulable*, Schedulable* previous,
                        bool previous_runnable) override {
    std::lock_guard<std::mutex> lock(mu_);
    ++picks;
    if (previous != nullptr && previous_runnable) queue_.push_back(previous);
    if (queue_.empty()) return nullptr;
    Schedulable* next = queue_.front();
    queue_.pop_front();
    return next;
  }
  // Requeues `s` when it is still runnable and always answers false.
  bool StopRunning(Schedulable*, Schedulable* s, bool still_runnable) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (still_runnable) queue_.push_back(s);
    return false;
  }
  void NotifyOrphaned() override { ++orphan_notices; }

  // The managing slot that MakeRunnable hands out; tests set it from NewManagingSlot.
  Schedulable* slot = nullptr;
  std::function<void()> on_runnable;
  bool* destroyed = nullptr;
  int orphan_notices = 0;
  int picks = 0;

 private:
  std::mutex mu_;
  std::deque<Schedulable*> queue_;
};

// A domain with a root scheduler, one slot and one leaf running in it, bound
// to the test's thread while the fixture lives.
class BoundLeafTest : public testing::Test {
 protected:
  // The slot must exist before the leaf is posted, because MakeRunnable hands out root_->slot.
  // Posting is what puts the leaf into that slot, which the assertion checks.
  void SetUp() override {
    root_ = new FifoScheduler(&domain_);
    root_->slot = root_->NewManagingSlot();
    leaf_ = root_->NewManagedSchedulable(Schedulable::kLeaf);
    Downcalls::Post(leaf_);
    ASSERT_EQ(leaf_->managing_slot, root_->slot);
    domain_.ForgetResumes();
    // The leaf is bound last, so the setup calls above run with no schedulable on the thread.
    SetCurrentThreadSchedulable(leaf_);
  }
  // Undoes SetUp in reverse order: the thread is unbound before the leaf is deleted, and the leaf
  // is deleted before its slot, so this thread never has a deleted schedulable bound.
  void TearDown() override {
    SetCurrentThreadSchedulable(nullptr);
    DeleteSchedulable(leaf_);
    root_->DeleteManagingSlot(root_->slot);
    root_->Release();  // the last reference: deletes the scheduler
  }

  TestDomain domain_;
  FifoScheduler* root_ = nullptr;
  Schedulable* leaf_ = nullptr;
};

// A 4 µs sleep reports nothing and a 5 µs sleep reports one region; absl::SleepFor goes through
// the same hook and adds a second.
TEST_F(BoundLeafTest, SleepsOfFiveMicrosecondsAreBlockingRegions) {
  TESSELOx_AbslInternalSleepFor(absl::Microseconds(4));
  EXPECT_EQ(domain_.regions_started, 0);
  TESSELOx_AbslInternalSleepFor(absl::Microseconds(5));
  EXPECT_EQ(domain_.regions_started, 1);
  EXPECT_EQ(domain_.regions_finished, 1);
  absl::SleepFor(absl::Milliseconds(1));
  EXPECT_EQ(domain_.regions_started, 2);
  EXPECT_EQ(domain_.regions_finished, 2);
  // Back in its slot, runnable, rescheduling allowed again.
  EXPECT_EQ(leaf_->managing_slot, root_->slot);
  // No post is left pending after the sleeps.
  EXPECT_EQ(leaf_->runnable_count.load(), 0);
  EXPECT_TRUE(SchedulingGuard::ReschedulingIsAllowed());
}

// Across the guard calls and the sleep nested inside them, exactly one region opens and one
// closes.
TEST_F(BoundLeafTest, RegionsNestAndRespectDisabledRescheduling) {
  __quorvane_cxa_guard_acquire_begin();
  TESSELOx_AbslInternalSleepFor(absl::Microseconds(10));  // nested: no report
  __quorvane_cxa_guard_acquire_end();
  __quorvane_cxa_guard_release_end();
  EXPECT_EQ(domain_.regions_started, 1);
  EXPECT_EQ(domain_.regions_finished, 1);
  {
    // While rescheduling is disabled, EnterBlockingRegion raises the disabled depth instead of
    // reporting, so the start count stays at one.
    SchedulingGuard::ScopedDisable disable;
    EXPECT_FALSE(SchedulingGuard::ReschedulingIsAllowed());
    TESSELOx_AbslInternalSleepFor(absl::Microseconds(10));
    EXPECT_EQ(domain_.regions_started, 1);
  }
  EXPECT_TRUE(SchedulingGuard::ReschedulingIsAllowed());
}

TEST_F(BoundLeafTest, TimedMutexWaitBlocksThroughTheDomain) {
  absl::Mutex mu;
  bool ready = false;
  mu.Lock();
  // The condition is false, so the wait must block through the domain and time out after 20 ms.
  // The leaf then takes its slot back.
  EXPECT_FALSE(mu.AwaitWithTimeout(absl::Condition(&ready),
                                   absl::Milliseconds(20)));
  mu.Unlock();
  EXPECT_GE(domain_.blocks, 1);
  EXPECT_EQ(leaf_->managing_slot, root_->slot);

  // A post from another thread reaches the leaf through the scheduler.
  const int runs_before = domain_.runs;
  // The poster sleeps first so that the main thread is most likely already blocked in the domain
  // when `ready` changes. The poster's unlock then wakes it through Run, which raises runs.
  std::thread poster([&] {
    absl::SleepFor(absl::Milliseconds(20));
    absl::MutexLock lock(&mu);
    ready = true;
  });
  mu.Lock();
  EXPECT_TRUE(mu.AwaitWithTimeout(absl::Condition(&ready), absl::Seconds(30)));
  mu.Unlock();
  poster.join();
  EXPECT_GT(domain_.runs, runs_before);
}

// A bound leaf's mutex yield asks the root for a pick. A yield with rescheduling disabled, or on a
// thread with no schedulable, makes no pick, so picks stays at its value after the first yield.
TEST_F(BoundLeafTest, MutexYieldGoesThroughTheSchedulerUnlessDisabled) {
  const int picks = root_->picks;
  TESSELOx_AbslInternalMutexYield();
  EXPECT_GT(root_->picks, picks);
  // The only runnable leaf is chosen again and keeps its slot.
  EXPECT_EQ(leaf_->managing_slot, root_->slot);
  EXPECT_TRUE(SchedulingGuard::ReschedulingIsAllowed());
  const int after_yield = root_->picks;
  {
    SchedulingGuard::ScopedDisable disable;
    TESSELOx_AbslInternalMutexYield();
  }
  // A thread without a schedulable yields to the kernel.
  std::thread([] { TESSELOx_AbslInternalMutexYield(); }).join();
  EXPECT_EQ(root_->picks, after_yield);
}

// A post made before the wait leaves runnable_count at 1. The wait consumes it without blocking in
// the domain, so blocks is unchanged and the count returns to 0.
TEST_F(BoundLeafTest, PostBeforeWaitReturnsAtOnce) {
  absl::base_internal::ThreadIdentity* self =
      absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  TESSELOx_AbslInternalPerThreadSemPost(self);
  EXPECT_EQ(leaf_->runnable_count.load(), 1);
  const int blocks = domain_.blocks;
  EXPECT_TRUE(TESSELOx_AbslInternalPerThreadSemWait(
      absl::synchronization_internal::KernelTimeout(absl::InfiniteFuture())));
  EXPECT_EQ(domain_.blocks, blocks);
  EXPECT_EQ(leaf_->runnable_count.load(), 0);
}

// Calls queued while MakeRunnable runs inside Post's downcall stay pending, which is why order is
// still empty inside the callback. They run after the downcall, newest first, giving {2, 1}; runs
// at 1 shows the leaf ran once.
TEST(SchedulingTest, DeferredCallsRunLastInFirstOutAfterTheDowncall) {
  TestDomain domain;
  FifoScheduler root(&domain);
  root.slot = root.NewManagingSlot();
  std::vector<int> order;
  root.on_runnable = [&] {
    Downcalls::RunWhenSchedulingAllowed(
        [](void* o) { static_cast<std::vector<int>*>(o)->push_back(1); },
        &order);
    Downcalls::RunWhenSchedulingAllowed(
        [](void* o) { static_cast<std::vector<int>*>(o)->push_back(2); },
        &order);
    EXPECT_TRUE(order.empty());
  };
  Schedulable* leaf = root.NewManagedSchedulable(Schedulable::kLeaf);
  Downcalls::Post(leaf);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(domain.runs, 1);
  // Outside a downcall the call runs at once.
  Downcalls::RunWhenSchedulingAllowed(
      [](void* o) { static_cast<std::vector<int>*>(o)->push_back(3); }, &order);
  EXPECT_EQ(order.back(), 3);
  DeleteSchedulable(leaf);
  root.DeleteManagingSlot(root.slot);
}

// Orphan drops the creator's reference, but the root survives while the child holds one, and
// deleting the child frees it.
TEST(SchedulingTest, SchedulersAreCountedAndListed) {
  TestDomain domain;
  bool root_destroyed = false;
  auto* root = new FifoScheduler(&domain);
  root->destroyed = &root_destroyed;
  EXPECT_EQ(domain.root_scheduler(), root);
  EXPECT_EQ(root->num_slots(), 1);
  auto* child = new FifoScheduler(root, 1);
  EXPECT_EQ(child->level(), 1);
  Schedulable* slot = child->NewManagingSlot();
  EXPECT_EQ(slot->owner, root);
  EXPECT_EQ(slot->managed_scheduler, child);
  // Managing slots are allocated on 64-byte boundaries.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 64, 0u);

  root->Orphan();  // the creator's reference goes; the child's stays
  EXPECT_EQ(root->orphan_notices, 1);
  EXPECT_FALSE(root_destroyed);
  child->DeleteManagingSlot(slot);
  EXPECT_FALSE(root_destroyed);
  delete child;
  EXPECT_TRUE(root_destroyed);

  std::vector<std::string> names;
  // Only domains marked fully constructed are listed, and a destroyed domain leaves the list: two
  // are listed while `other` lives, one after its scope ends.
  domain.MarkFullyConstructed();
  {
    TestDomain other;
    other.MarkFullyConstructed();
    Domain::Iterate([&](Domain* d) { names.push_back(d->name()); });
  }
  EXPECT_EQ(names.size(), 2u);
  int listed = 0;
  Domain::Iterate([&](Domain*) { ++listed; });
  EXPECT_EQ(listed, 1);
}

// EXPECT_DEATH runs each statement in a child process, so the parent's objects are untouched and
// are cleaned up at the end.
TEST(SchedulingDeathTest, BrokenContractsStop) {
  TestDomain domain;
  FifoScheduler root(&domain);
  EXPECT_DEATH(domain.set_root_scheduler(&root),
               "Check !root_scheduler_ failed: domain already has a root "
               "scheduler");
  // A child may not ask for more slots than its parent has, and the root has one.
  EXPECT_DEATH(FifoScheduler(&root, 2), "parent->num_slots\\(\\) >= num_slots_");
  EXPECT_DEATH(FifoScheduler(static_cast<Domain*>(nullptr)),
               "'domain' Must be non NULL");
  TestDomain other_domain;
  FifoScheduler other(&other_domain);
  Schedulable* foreign = other.NewManagingSlot();
  EXPECT_DEATH(root.ScheduleAdditionalSlot(foreign),
               "slot does not manage \\*this");
  Schedulable* leaf = root.NewManagedSchedulable(Schedulable::kLeaf);
  EXPECT_DEATH(Downcalls::DomainObservedWakeup(leaf),
               "unmatched DomainObservedWakeup\\(\\)");
  // The leaf was never posted, so it holds no slot when it tries to reschedule.
  EXPECT_DEATH(
      {
        SetCurrentThreadSchedulable(leaf);
        Downcalls::UserSchedule(false, KernelTimeout::Never());
      },
      "Attempt to reschedule without a slot \\(inside PBR\\?\\)\\.");
  DeleteSchedulable(leaf);
  other.DeleteManagingSlot(foreign);
}

// With no schedulable bound, post and wait use the thread's own waiter. The post lets the infinite
// wait return true, the wait with a deadline of now then times out, and wait_start is back to
// zero.
TEST(SchedulingHooksTest, UnboundThreadsUseTheirWaiter) {
  absl::base_internal::ThreadIdentity* self =
      absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  TESSELOx_AbslInternalPerThreadSemPost(self);
  EXPECT_TRUE(TESSELOx_AbslInternalPerThreadSemWait(
      absl::synchronization_internal::KernelTimeout(absl::InfiniteFuture())));
  EXPECT_FALSE(TESSELOx_AbslInternalPerThreadSemWait(
      absl::synchronization_internal::KernelTimeout(absl::Now())));
  EXPECT_EQ(self->wait_start.load(), 0);

  // Init and Poke on an identity of the test's own.
  alignas(absl::base_internal::PerThreadSynch::kAlignment)
      absl::base_internal::ThreadIdentity identity{};
  // After Init, a Post is pending, so the wait whose deadline has already passed still succeeds.
  TESSELOx_AbslInternalPerThreadSemInit(&identity);
  TESSELOx_AbslInternalPerThreadSemPoke(&identity);
  TESSELOx_AbslInternalPerThreadSemPost(&identity);
  EXPECT_TRUE(absl::synchronization_internal::Waiter::GetWaiter(&identity)->Wait(
      absl::synchronization_internal::KernelTimeout(absl::Now())));
}

TEST(DomainTest, TheThreadAssignmentCallbackReachesTheDomain) {
  TestDomain domain;
  Schedulable* assigned = nullptr;
  // The accessor reaches the domain's override, which stores the callback; calling the stored copy
  // reaches the test's lambda.
  DomainThreadAssignmentCallbackAccessor::SetThreadAssignmentCallback(
      &domain, [&assigned](Schedulable* s) { assigned = s; });
  ASSERT_TRUE(domain.assignment_callback);
  Schedulable leaf(Schedulable::kLeaf, nullptr);
  domain.assignment_callback(&leaf);
  EXPECT_EQ(assigned, &leaf);
}

class CountingMallocExtension : public TESSELOx_tcmalloc::MallocExtension {
 public:
  void MarkThreadBusy() override { ++busy; }
  std::atomic<int> busy{0};
};

// A waiter runs twice: once woken directly, and once woken after ticks have marked it idle. Only
// the idle one calls MarkThreadBusy, so the running total goes from 0 to 1. The previous extension
// is restored at the end.
TEST(SchedulingHooksTest, AWaitThatWentIdleMarksTheThreadBusy) {
  using absl::base_internal::ThreadIdentity;
  CountingMallocExtension extension;
  TESSELOx_tcmalloc::MallocExtension* const previous =
      TESSELOx_tcmalloc::MallocExtension::Register(&extension);
  for (const bool idle : {false, true}) {
    std::atomic<ThreadIdentity*> waiting{nullptr};
    std::thread waiter([&waiting] {
      waiting = absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
      TESSELOx_AbslInternalPerThreadSemWait(KernelTimeout::Never());
    });
    ThreadIdentity* identity;
    // Spins until the waiter has published its identity and entered the wait (wait_start nonzero),
    // so the ticks and the post reach a thread that is already waiting.
    while ((identity = waiting.load()) == nullptr ||
           identity->wait_start.load() == 0) {
      std::this_thread::yield();
    }
    // The ticks of a long wait wake the waiter, which marks itself idle.
    while (idle && !identity->is_idle.load()) {
      absl::synchronization_internal::PerThreadSem::Tick(identity);
      std::this_thread::yield();
    }
    TESSELOx_AbslInternalPerThreadSemPost(identity);
    waiter.join();
    EXPECT_EQ(extension.busy.load(), idle ? 1 : 0);
  }
  TESSELOx_tcmalloc::MallocExtension::Register(previous);
}

TEST(SchedulingHooksTest, DisablingReschedulingNests) {
  // The identity must exist first: without one, disabling returns false, as the thread below
  // shows.
  absl::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  const bool first = __quorvane_disable_rescheduling();
  const bool second = __quorvane_disable_rescheduling();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  __quorvane_enable_rescheduling(second);
  EXPECT_FALSE(SchedulingGuard::ReschedulingIsAllowed());
  // Rescheduling stays disabled until the outer disable is undone with its own result.
  __quorvane_enable_rescheduling(first);
  EXPECT_TRUE(SchedulingGuard::ReschedulingIsAllowed());
  // A thread without an identity raises nothing.
  std::thread([] {
    EXPECT_FALSE(__quorvane_disable_rescheduling());
    __quorvane_enable_rescheduling(false);
    EXPECT_TRUE(SchedulingGuard::ReschedulingIsAllowed());
  }).join();
}

std::atomic<int> signals_seen{0};
void CountSignal(int) { signals_seen.fetch_add(1); }

TEST(SleepHookTest, SleepsTheWholeDurationThroughSignals) {
  struct sigaction action = {};
  action.sa_handler = CountSignal;  // no SA_RESTART: nanosleep is interrupted
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  // The handle targets this thread, which is the one that sleeps, with the signal.
  const pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(sleeper, SIGUSR1);
  });
  const auto start = std::chrono::steady_clock::now();
  TESSELOx_AbslInternalSleepFor(absl::Milliseconds(100));
  const auto slept = std::chrono::steady_clock::now() - start;
  interrupter.join();
  // Restores the earlier SIGUSR1 handler so later tests are unaffected.
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(signals_seen.load(), 1);
  EXPECT_GE(slept, std::chrono::milliseconds(100));
}

// Zero, negative and negative-infinite durations return at once and never raise the blocked
// counter.
TEST(SleepHookTest, NonPositiveDurationsReturnAtOnceCountingTheThread) {
  std::atomic<int> blocked{0};
  absl::synchronization_internal::PerThreadSem::SetThreadBlockedCounter(
      &blocked);
  const auto start = std::chrono::steady_clock::now();
  TESSELOx_AbslInternalSleepFor(absl::ZeroDuration());
  TESSELOx_AbslInternalSleepFor(absl::Seconds(-5));
  TESSELOx_AbslInternalSleepFor(-absl::InfiniteDuration());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(blocked.load(), 0);

  // The counter is raised for the duration of a sleep.
  std::atomic<int> seen{-1};
  // The counter is set per thread, so the sleeper registers it itself. A sample taken 50 ms into
  // its 200 ms sleep should read 1.
  std::thread sleeper([&] {
    absl::synchronization_internal::PerThreadSem::SetThreadBlockedCounter(
        &blocked);
    TESSELOx_AbslInternalSleepFor(absl::Milliseconds(200));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  seen = blocked.load();
  sleeper.join();
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(blocked.load(), 0);
  // Clears this thread's counter so nothing later writes to the local atomic after it is
  // destroyed.
  absl::synchronization_internal::PerThreadSem::SetThreadBlockedCounter(
      nullptr);
}

}  // namespace
}  // namespace scheduling
}  // namespace base
