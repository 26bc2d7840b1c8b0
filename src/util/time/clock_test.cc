/*
 * Tests the three clocks. The real-clock tests check that a reading falls between two absl::Now
 * calls, that past wakeups return at once and that deleting the clock kills the process. The
 * simulated-clock tests start sleeper threads, use WaitUntilThreadsAsleep to learn that those
 * threads have begun waiting, then move the time and check how many threads wake. The monotonic
 * tests use a ScriptedClock as the source, so each TimeNow call uses up the next scripted reading,
 * and check the held maximum and the correction reports.
 */
#include <memory>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/time/clock.h"
#include "util/time/monotonic_clock.h"
#include "util/time/simulated_clock.h"

namespace util {
namespace {

// At(n) is n seconds after the Unix epoch, which keeps the expected times readable.
absl::Time At(int seconds) { return absl::UnixEpoch() + absl::Seconds(seconds); }

TEST(RealClockTest, ReadsAndSleeps) {
  Clock* clock = Clock::RealClock();
  EXPECT_EQ(clock, Clock::RealClock());
  const absl::Time before = absl::Now();
  const absl::Time now = clock->TimeNow();
  EXPECT_LE(before, now);
  EXPECT_LE(now, absl::Now());
  // A time in the past: no sleep at all.
  clock->SleepUntil(absl::InfinitePast());
  clock->SleepUntil(now - absl::Hours(1));
  EXPECT_LT(absl::Now() - before, absl::Seconds(5));

  absl::Mutex mu;
  bool flag = true;
  absl::MutexLock lock(&mu);
  // The flag is already true, so the condition holds and the wait returns true even with an
  // infinite deadline. After the flag is cleared, the past deadline makes the second wait return
  // false at once.
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                       absl::InfiniteFuture()));
  flag = false;
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                        absl::InfinitePast()));
}

TEST(RealClockDeathTest, NeverDestroyed) {
  // The pattern has to match the text that RealTimeClock's destructor logs as fatal.
  EXPECT_DEATH(delete Clock::RealClock(),
               "RealTimeClock should never be destroyed");
}

TEST(SimulatedClockTest, SleepersWakeWhenTheTimeReachesThem) {
  SimulatedClock clock(At(100));
  EXPECT_EQ(clock.TimeNow(), At(100));
  EXPECT_EQ(clock.GetEarliestWakeupTime(), std::nullopt);
  std::thread sleeper([&] { clock.Sleep(absl::Seconds(10)); });
  // Without this, the time could move before the sleeper has put its deadline in the map, and the
  // sleeper would never wake.
  clock.WaitUntilThreadsAsleep(1);
  EXPECT_EQ(clock.GetEarliestWakeupTime(), At(110));
  // The sleeper's deadline is 110. Advancing by 0 and then by 5 reaches 105, which is still before
  // it, so nobody wakes. The next 5 reaches 110, which is not after the deadline, so one thread
  // wakes.
  EXPECT_EQ(clock.AdvanceTime(absl::ZeroDuration()), 0);
  EXPECT_EQ(clock.AdvanceTime(absl::Seconds(5)), 0);
  EXPECT_EQ(clock.AdvanceTime(absl::Seconds(5)), 1);
  sleeper.join();
  EXPECT_EQ(clock.TimeNow(), At(110));
  EXPECT_EQ(clock.GetEarliestWakeupTime(), std::nullopt);
  // The time may go backwards; nobody is woken.
  EXPECT_EQ(clock.SetTime(At(50)), 0);
  EXPECT_EQ(clock.TimeNow(), At(50));
}

TEST(SimulatedClockTest, EqualDeadlinesWakeTogether) {
  SimulatedClock clock(At(0));
  std::thread a([&] { clock.SleepUntil(At(7)); });
  std::thread b([&] { clock.SleepUntil(At(7)); });
  std::thread c([&] { clock.SleepUntil(At(9)); });
  clock.WaitUntilThreadsAsleep(3);
  EXPECT_EQ(clock.GetEarliestWakeupTime(), At(7));
  // Time 7 reaches both waits with deadline 7 but not the one at 9, so two wake. SetTime(20) later
  // takes the remaining wait.
  EXPECT_EQ(clock.SetTime(At(7)), 2);
  a.join();
  b.join();
  EXPECT_EQ(clock.GetEarliestWakeupTime(), At(9));
  EXPECT_EQ(clock.SetTime(At(20)), 1);
  c.join();
}

TEST(SimulatedClockTest, AwaitReturnsAtTheDeadlineOrWhenTheConditionHolds) {
  SimulatedClock clock(At(10));
  absl::Mutex mu;
  bool flag = false;
  {
    // A deadline equal to now returns at once and still counts as a wait.
    absl::MutexLock lock(&mu);
    // The deadline is not after now, so the call returns false without blocking but still counts
    // one wait.
    EXPECT_FALSE(clock.AwaitWithDeadline(&mu, absl::Condition(&flag), At(10)));
  }
  // Uses up the count from the immediate wait, so the call below waits for the waiter thread's own
  // wait.
  clock.WaitUntilThreadsAsleep(1);

  bool result = true;
  std::thread waiter([&] {
    absl::MutexLock lock(&mu);
    result = clock.AwaitWithDeadline(&mu, absl::Condition(&flag), At(20));
  });
  clock.WaitUntilThreadsAsleep(1);
  {
    absl::MutexLock lock(&mu);
    // Changing the flag under mu lets the mutex re-evaluate the waiter's condition. The waiter
    // then returns true while the clock time stays at 10.
    flag = true;
  }
  waiter.join();
  EXPECT_TRUE(result);
  // The entry of a waiter whose condition came true stays until its deadline.
  EXPECT_EQ(clock.GetEarliestWakeupTime(), At(20));
  // The stale entry is removed at time 20 and counted as woken, even though its WakeUp does
  // nothing once cancelled.
  EXPECT_EQ(clock.SetTime(At(20)), 1);
  EXPECT_EQ(clock.GetEarliestWakeupTime(), std::nullopt);
}

TEST(SimulatedClockTest, MoreWaitsThanAwaitedDoNotHang) {
  SimulatedClock clock(At(0));
  absl::Mutex mu;
  bool flag = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      absl::MutexLock lock(&mu);
      clock.AwaitWithDeadline(&mu, absl::Condition(&flag), At(0));
    });
  }
  for (auto& t : threads) t.join();
  // Three waits have begun; asking for one must return, and all three count
  // as seen.
  clock.WaitUntilThreadsAsleep(1);
  std::thread sleeper([&] { clock.SleepUntil(At(1)); });
  clock.WaitUntilThreadsAsleep(1);
  EXPECT_EQ(clock.SetTime(At(1)), 1);
  sleeper.join();
  clock.CatchUpThreadsAsleep();
}

TEST(SimulatedClockTest, DestructionWakesEverySleeper) {
  auto clock = std::make_unique<SimulatedClock>(At(0));
  std::vector<std::thread> sleepers;
  for (int i = 1; i <= 3; ++i) {
    // i is captured by value, so the deadlines are 100, 200 and 300.
    sleepers.emplace_back([&, i] { clock->SleepUntil(At(i * 100)); });
  }
  clock->WaitUntilThreadsAsleep(3);
  // Destruction wakes all three pending waits, so the joins below return even though the time
  // never reached any deadline.
  clock.reset();
  for (auto& t : sleepers) t.join();
}

// A source that returns a script of times.
class ScriptedClock : public Clock {
 public:
  explicit ScriptedClock(std::vector<absl::Time> script)
      : script_(std::move(script)) {}
  // at() throws once the script runs out, so each test reads no more times than it scripted.
  absl::Time TimeNow() override { return script_.at(next_++); }
  void Sleep(absl::Duration) override {}
  void SleepUntil(absl::Time) override {}
  bool AwaitWithDeadline(absl::Mutex*, const absl::Condition& cond,
                         absl::Time) override {
    return cond.Eval();
  }

 private:
  std::vector<absl::Time> script_;
  size_t next_ = 0;
};

TEST(MonotonicClockTest, HoldsTheMaximumAndReportsCorrections) {
  // Trace: 10 is a new maximum and is returned. 5 is behind both the maximum 10 and the last
  // reading 10, so it is a 5 s correction and 10 is returned. 7 is behind the maximum but not
  // behind the last reading 5, so 10 is returned with no report. 12 is a new maximum.
  ScriptedClock source({At(10), At(5), At(7), At(12)});
  std::unique_ptr<MonotonicClock> clock(
      MonotonicClock::CreateMonotonicClock(&source));
  std::vector<std::vector<absl::Time>> reports;
  clock->set_correction_callback(
      [&](absl::Time raw, absl::Time last_raw, absl::Time returned) {
        reports.push_back({raw, last_raw, returned});
      });
  std::vector<absl::Time> read;
  for (int i = 0; i < 4; ++i) read.push_back(clock->TimeNow());
  EXPECT_THAT(read, ::testing::ElementsAre(At(10), At(10), At(10), At(12)));
  // Only the reading 5 is a correction: 7 is not behind the previous 5.
  EXPECT_THAT(reports, ::testing::ElementsAre(
                           std::vector<absl::Time>{At(5), At(10), At(10)}));
  int corrections = -1;
  double max_seconds = -1;
  clock->GetCorrectionMetrics(&corrections, &max_seconds);
  EXPECT_EQ(corrections, 1);
  EXPECT_EQ(max_seconds, 5.0);
  // Null pointers are skipped, so this call writes nothing.
  clock->GetCorrectionMetrics(nullptr, nullptr);
  clock->ResetCorrectionMetrics();
  clock->GetCorrectionMetrics(&corrections, &max_seconds);
  EXPECT_EQ(corrections, 0);
  EXPECT_EQ(max_seconds, 0.0);
}

TEST(MonotonicClockTest, ClocksOnOneStateShareTheMaximum) {
  // Trace: a reads 10, which becomes the maximum. b reads 3, which is behind the maximum but not
  // behind b's own epoch reading, so b returns 10 with no count. a reads 4, behind its own 10,
  // which is a correction for a. b reads 20.
  ScriptedClock source({At(10), At(3), At(4), At(20)});
  auto* state = monotonic_clock_internal::CreateMonotonicClockState(&source);
  {
    std::unique_ptr<MonotonicClock> a(
        monotonic_clock_internal::CreateMonotonicClock(state));
    std::unique_ptr<MonotonicClock> b(
        monotonic_clock_internal::CreateMonotonicClock(state));
    EXPECT_EQ(a->TimeNow(), At(10));
    EXPECT_EQ(b->TimeNow(), At(10));  // source 3, behind a's 10
    EXPECT_EQ(a->TimeNow(), At(10));  // source 4
    EXPECT_EQ(b->TimeNow(), At(20));
    int b_corrections = -1;
    b->GetCorrectionMetrics(&b_corrections, nullptr);
    // b's own previous reading was the epoch: 3 is no step back for b.
    EXPECT_EQ(b_corrections, 0);
  }
  // Clocks from the internal factory do not own the state, so it is deleted here after both clocks
  // are gone. Deleting null does nothing.
  monotonic_clock_internal::DeleteMonotonicClockState(state);
  monotonic_clock_internal::DeleteMonotonicClockState(nullptr);
}

TEST(MonotonicClockTest, SleepsAndWaitsOnTheSource) {
  SimulatedClock source(At(0));
  std::unique_ptr<MonotonicClock> clock(
      MonotonicClock::CreateMonotonicClock(&source));
  // The monotonic Sleep turns 0 + 3 into a wakeup time and blocks in the source's SleepUntil,
  // which counts as one wait on the source.
  std::thread sleeper([&] { clock->Sleep(absl::Seconds(3)); });
  source.WaitUntilThreadsAsleep(1);
  source.SetTime(At(3));
  sleeper.join();
  EXPECT_EQ(clock->TimeNow(), At(3));

  absl::Mutex mu;
  bool flag = false;
  absl::MutexLock lock(&mu);
  // Deadline 2 is before the current time 3, so the false condition is returned at once.
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag), At(2)));
}

TEST(MonotonicClockTest, SynchronizedClocksNeverGoBack) {
  std::unique_ptr<MonotonicClock> a(
      MonotonicClock::CreateSynchronizedMonotonicClock());
  std::unique_ptr<MonotonicClock> b(
      MonotonicClock::CreateSynchronizedMonotonicClock());
  absl::Time last = absl::InfinitePast();
  for (int i = 0; i < 100; ++i) {
    // The two clocks share one state, so a reading from one never falls behind an earlier reading
    // from the other.
    const absl::Time t = (i % 2 ? a : b)->TimeNow();
    EXPECT_LE(last, t);
    last = t;
  }
}

TEST(MonotonicClockDeathTest, Invariants) {
  auto* state =
      monotonic_clock_internal::CreateMonotonicClockState(Clock::RealClock());
  // A directly built clock owns its state. After ReleaseState, a second call fails the ownership
  // CHECK, and reset leaves the state alone, so it is deleted explicitly.
  auto clock = std::make_unique<MonotonicClockImpl>(state);
  clock->ReleaseState();
  EXPECT_DEATH(clock->ReleaseState(), "state_owned_");
  clock.reset();
  monotonic_clock_internal::DeleteMonotonicClockState(state);

  // The reset puts the shared maximum back to the epoch while sync's last reading is still a real
  // time. The CHECK at the start of the next TimeNow then fails. The death test runs this in a
  // child process, so the parent's shared state is left as it was.
  EXPECT_DEATH(
      {
        std::unique_ptr<MonotonicClock> sync(
            MonotonicClock::CreateSynchronizedMonotonicClock());
        sync->TimeNow();
        monotonic_clock_internal::SynchronizedMonotonicClockReset();
        sync->TimeNow();
      },
      "last_raw_time_ <= state_->max_time.*non-monotonic behavior: "
      "last_raw_time_=");
}

}  // namespace
}  // namespace util
