/*
 * Exercises hang detection at three levels: CheckHangDetectionSupport on a table of settings,
 * ScopedHangDetector against a counting fake watchdog that never fires, and the watchdog from
 * CreateWatchdog on a simulated or real clock. RecordingEvent keeps each hang report with the
 * thread that sent it, so tests can wait for reports, count them and tell the watchdog thread from
 * a report made while stopping. Simulated-clock tests first wait until the watchdog thread sleeps,
 * then advance time across or short of the deadline.
 */
#include "intelligence/mobile_acceleration/support_library/hang_detection.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/config.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"
#include "util/time/clock.h"
#include "util/time/simulated_clock.h"

namespace acceleration {
namespace {

struct HangReport {
  bool crashing;
  int timeout_ms;
  // Tells a report from the watchdog thread apart from one made on the test thread.
  std::thread::id thread;
};

// Records hang reports from any thread (with standard locks, which
// ThreadSanitizer sees).
class RecordingEvent : public StartedEvent {
 public:
  void End(const EventResults&) override {}
  void Hang(bool crashing, int timeout_ms) override {
    // Printed before anything can abort, so a death test can match the line in the dying process's
    // stderr.
    std::fprintf(stderr, "Hang(%s, %d)\n", crashing ? "true" : "false",
                 timeout_ms);
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({crashing, timeout_ms, std::this_thread::get_id()});
    // Wakes every AwaitReports waiter; each re-checks its count under the lock.
    reported_.notify_all();
  }
  // Waits until at least `n` reports came.
  std::vector<HangReport> AwaitReports(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // No timeout: tests wait only for reports the clock has already made due.
    reported_.wait(lock, [&] { return reports_.size() >= n; });
    return reports_;
  }
  std::vector<HangReport> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable reported_;
  std::vector<HangReport> reports_;
};

// Gives both stages the same behaviour, timeout and percentage; the defaults, 100 percent and
// XNNPACK, make a CRASH_PROCESS hang abort for certain and select a delegate so watching is not
// skipped.
Acceleration Settings(HangDetectionBehaviour behaviour, int timeout_ms,
                      int percentage = 100, Delegate delegate = XNNPACK) {
  Acceleration acceleration;
  TFLiteSettings* tflite = acceleration.mutable_tflite_settings();
  tflite->set_delegate(delegate);
  for (HangDetectionSettings* stage :
       {tflite->mutable_compilation_hang_detection_settings(),
        tflite->mutable_execution_hang_detection_settings()}) {
    stage->set_behaviour(behaviour);
    stage->set_timeout_ms(timeout_ms);
    stage->set_crash_trigger_percentage(percentage);
  }
  return acceleration;
}

TEST(CheckHangDetectionSupportTest, RefusesWhatCannotBeHonoured) {
  struct Case {
    const char* name;
    std::function<void(TFLiteSettings*)> edit;
    std::string message;  // empty: OK
  };
  const Case cases[] = {
      {"defaults", [](TFLiteSettings*) {}, ""},
      {"abandon compilation",
       [](TFLiteSettings* s) {
         // The invalid execution percentage set too shows that an ABANDON_THREAD stage is reported
         // before any percentage.
         s->mutable_compilation_hang_detection_settings()->set_behaviour(
             HANG_DETECTION_ABANDON_THREAD);
         s->mutable_execution_hang_detection_settings()
             ->set_crash_trigger_percentage(-1);
       },
       "Requested HANG_DETECTION_ABANDON_THREAD for compilation, which is not "
       "(yet) supported"},
      {"abandon execution",
       [](TFLiteSettings* s) {
         s->mutable_execution_hang_detection_settings()->set_behaviour(
             HANG_DETECTION_ABANDON_THREAD);
       },
       "Requested HANG_DETECTION_ABANDON_THREAD for execution, which is not "
       "(yet) supported"},
      {"compilation -1",
       [](TFLiteSettings* s) {
         s->mutable_compilation_hang_detection_settings()
             ->set_crash_trigger_percentage(-1);
       },
       "Requested invalid compilation crash_trigger_percentage -1"},
      {"execution -1",
       [](TFLiteSettings* s) {
         s->mutable_execution_hang_detection_settings()
             ->set_crash_trigger_percentage(-1);
       },
       "Requested invalid execution crash_trigger_percentage -1"},
      {"execution 101",
       [](TFLiteSettings* s) {
         s->mutable_execution_hang_detection_settings()
             ->set_crash_trigger_percentage(101);
       },
       "Requested invalid execution crash_trigger_percentage 101"},
      {"bounds",
       [](TFLiteSettings* s) {
         // Both ends of the allowed range, 100 and 0, are accepted.
         s->mutable_execution_hang_detection_settings()
             ->set_crash_trigger_percentage(100);
         s->mutable_compilation_hang_detection_settings()
             ->set_crash_trigger_percentage(0);
       },
       ""},
  };
  // An Acceleration without tflite_settings reads default hang settings and passes.
  EXPECT_TRUE(CheckHangDetectionSupport(Acceleration()).ok());
  for (const Case& c : cases) {
    Acceleration acceleration;
    c.edit(acceleration.mutable_tflite_settings());
    const util::Status status = CheckHangDetectionSupport(acceleration);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.name;
      EXPECT_EQ(status.message(), c.message) << c.name;
    }
  }
}

class CountingWatchdog : public WatchdogInterface {
 public:
  void Watch(absl::Duration timeout,
             std::function<void(CallbackState)>) override {
    // Counts only; the callback is dropped, so this fake never reports a hang.
    ++watches;
    last_timeout = timeout;
  }
  void Stop() override { ++stops; }
  int watches = 0, stops = 0;
  absl::Duration last_timeout;
};

TEST(ScopedHangDetectorTest, WatchesOnlyDelegatedWorkWithABehaviour) {
  RecordingEvent event;
  struct Case {
    Acceleration settings;
    bool watched;
  };
  // Watching needs a delegate and LOG_ONLY or CRASH_PROCESS; NONE, DEFAULT, DELEGATE_NONE and the
  // all-default Acceleration each leave the watchdog untouched.
  const Case cases[] = {
      {Settings(HANG_DETECTION_NONE, 1000), false},
      {Settings(HANG_DETECTION_DEFAULT, 1000), false},
      {Settings(HANG_DETECTION_LOG_ONLY, 1000, 100, DELEGATE_NONE), false},
      {Acceleration(), false},
      {Settings(HANG_DETECTION_LOG_ONLY, 1000), true},
      {Settings(HANG_DETECTION_CRASH_PROCESS, 250), true},
  };
  for (const Case& c : cases) {
    for (ScopedHangDetector::Stage stage :
         {ScopedHangDetector::Compilation, ScopedHangDetector::Execution}) {
      CountingWatchdog watchdog;
      { ScopedHangDetector detector(&watchdog, c.settings, stage, &event); }
      // Each watch is matched by one Stop when the detector leaves scope; an unarmed detector
      // calls neither.
      EXPECT_EQ(watchdog.watches, c.watched ? 1 : 0);
      EXPECT_EQ(watchdog.stops, c.watched ? 1 : 0);
    }
  }
  // The stage's own timeout.
  Acceleration settings = Settings(HANG_DETECTION_LOG_ONLY, 1000);
  // Only compilation gets 15000 ms while execution keeps 1000, so the timeout seen shows the
  // stage's own settings were used.
  settings.mutable_tflite_settings()
      ->mutable_compilation_hang_detection_settings()
      ->set_timeout_ms(15000);
  CountingWatchdog watchdog;
  {
    ScopedHangDetector detector(&watchdog, settings,
                                ScopedHangDetector::Compilation, &event);
  }
  EXPECT_EQ(watchdog.last_timeout, absl::Milliseconds(15000));
}

// Debian's Abseil is built without ThreadSanitizer annotations: the
// simulated clock's own absl::Mutex ordering is invisible to TSan, so tests
// on it run only in the other builds. The real-clock race below runs
// everywhere.
#ifdef ABSL_HAVE_THREAD_SANITIZER
#define SKIP_SIMULATED_CLOCK_UNDER_TSAN() \
  GTEST_SKIP() << "the simulated clock is not visible to ThreadSanitizer"
#else
// Outside ThreadSanitizer builds the skip is an empty statement and the test runs.
#define SKIP_SIMULATED_CLOCK_UNDER_TSAN() (void)0
#endif

TEST(WatchdogTest, HangStillRunningIsReportedOnceFromTheWatchdogThread) {
  SKIP_SIMULATED_CLOCK_UNDER_TSAN();
  util::SimulatedClock clock;
  std::unique_ptr<WatchdogInterface> watchdog = CreateWatchdog(&clock);
  RecordingEvent event;
  {
    ScopedHangDetector detector(watchdog.get(),
                                Settings(HANG_DETECTION_LOG_ONLY, 1000),
                                ScopedHangDetector::Execution, &event);
    // Waits until the watchdog thread sleeps on the simulated clock, so the advance below passes
    // its armed deadline rather than coming before the wait.
    clock.WaitUntilThreadsAsleep(1);
    // 1500 ms passes the 1000 ms deadline while the work still runs, so the watchdog thread
    // reports with StillRunning and LOG_ONLY keeps crashing false.
    clock.AdvanceTime(absl::Milliseconds(1500));
    const std::vector<HangReport> reports = event.AwaitReports(1);
    EXPECT_FALSE(reports[0].crashing);
    EXPECT_EQ(reports[0].timeout_ms, 1000);
    EXPECT_NE(reports[0].thread, std::this_thread::get_id());
  }  // Stop, well after the deadline: nothing more
  // The Stop after the report adds none: one watch yields at most one report.
  EXPECT_EQ(event.Reports().size(), 1u);
}

TEST(WatchdogTest, WorkEndingAtItsDeadlineIsReportedExactlyOnce) {
  SKIP_SIMULATED_CLOCK_UNDER_TSAN();
  util::SimulatedClock clock;
  std::unique_ptr<WatchdogInterface> watchdog = CreateWatchdog(&clock);
  for (int round = 0; round < 50; ++round) {
    RecordingEvent event;
    {
      ScopedHangDetector detector(watchdog.get(),
                                  Settings(HANG_DETECTION_LOG_ONLY, 1000),
                                  ScopedHangDetector::Execution, &event);
      clock.WaitUntilThreadsAsleep(1);
      // The watchdog thread wakes and races the Stop below.
      clock.AdvanceTime(absl::Milliseconds(1000));
    }
    // Whichever came second found the callback disarmed.
    absl::SleepFor(absl::Milliseconds(1));
    // Exactly one report whichever side won; the 1 ms sleep lets a report from the watchdog thread
    // land before counting.
    ASSERT_EQ(event.Reports().size(), 1u) << "round " << round;
  }
}

TEST(WatchdogTest, WorkEndingAfterItsDeadlineRacesToExactlyOneReport) {
  // The watchdog thread (StillRunning) and Stop (FinishedLate) race for the
  // report of every watch; exactly one of them makes it.
  std::unique_ptr<WatchdogInterface> watchdog =
      CreateWatchdog(util::Clock::RealClock());
  int from_thread = 0;
  for (int round = 0; round < 200; ++round) {
    RecordingEvent event;
    {
      ScopedHangDetector detector(watchdog.get(),
                                  Settings(HANG_DETECTION_LOG_ONLY, 1),
                                  ScopedHangDetector::Execution, &event);
      // 1 ms of work against a 1 ms timeout ends at or past the deadline, so either the watchdog
      // thread or Stop reports it.
      absl::SleepFor(absl::Milliseconds(1));  // ends at or after the deadline
    }
    // Lets a report from the watchdog thread arrive before counting.
    absl::SleepFor(absl::Microseconds(200));
    const std::vector<HangReport> reports = event.Reports();
    ASSERT_EQ(reports.size(), 1u) << "round " << round;
    // Counts wins of the watchdog thread; the other reports came from Stop on this thread.
    if (reports[0].thread != std::this_thread::get_id()) ++from_thread;
  }
  // Recorded in the test output, not asserted, since the split depends on timing.
  RecordProperty("reports_from_the_watchdog_thread", from_thread);
}

TEST(WatchdogTest, WorkEndingInTimeIsNotReported) {
  SKIP_SIMULATED_CLOCK_UNDER_TSAN();
  util::SimulatedClock clock;
  std::unique_ptr<WatchdogInterface> watchdog = CreateWatchdog(&clock);
  RecordingEvent event;
  for (int round = 0; round < 3; ++round) {
    // The same watchdog is rearmed each round; each detector is destroyed at the end of its
    // iteration, 1 ms before its deadline.
    ScopedHangDetector detector(watchdog.get(),
                                Settings(HANG_DETECTION_CRASH_PROCESS, 1000),
                                ScopedHangDetector::Compilation, &event);
    clock.WaitUntilThreadsAsleep(1);
    clock.AdvanceTime(absl::Milliseconds(999));
  }
  // Leaves time for any stray report to land before checking there is none.
  absl::SleepFor(absl::Milliseconds(5));
  EXPECT_TRUE(event.Reports().empty());
}

TEST(WatchdogTest, ZeroPercentNeverCrashes) {
  SKIP_SIMULATED_CLOCK_UNDER_TSAN();
  util::SimulatedClock clock;
  std::unique_ptr<WatchdogInterface> watchdog = CreateWatchdog(&clock);
  RecordingEvent event;
  {
    // Percentage 0: no draw from 1 to 100 is at most 0, so the hang is reported without a crash
    // and the process survives.
    ScopedHangDetector detector(watchdog.get(),
                                Settings(HANG_DETECTION_CRASH_PROCESS, 1000, 0),
                                ScopedHangDetector::Execution, &event);
    clock.WaitUntilThreadsAsleep(1);
    clock.AdvanceTime(absl::Seconds(2));
    const std::vector<HangReport> reports = event.AwaitReports(1);
    EXPECT_FALSE(reports[0].crashing);
  }
}

TEST(WatchdogDeathTest, CrashProcessAtOneHundredPercentAborts) {
  // Real clock, 10 ms timeout, 100 percent: the watchdog thread reports Hang(true, 10) and aborts
  // long before the sleep ends.
  EXPECT_DEATH(
      {
        std::unique_ptr<WatchdogInterface> watchdog =
            CreateWatchdog(util::Clock::RealClock());
        RecordingEvent event;
        ScopedHangDetector detector(
            watchdog.get(), Settings(HANG_DETECTION_CRASH_PROCESS, 10),
            ScopedHangDetector::Execution, &event);
        absl::SleepFor(absl::Seconds(60));  // the hanging work
      },
      "Hang\\(true, 10\\)");
}

TEST(WatchdogTest, DestructionWithoutAThreadOrWhileArmed) {
  SKIP_SIMULATED_CLOCK_UNDER_TSAN();
  util::SimulatedClock clock;
  { std::unique_ptr<WatchdogInterface> idle = CreateWatchdog(&clock); }
  // The watchdog above was destroyed without ever being armed; this one is destroyed while its
  // watch is still pending.
  std::unique_ptr<WatchdogInterface> watchdog = CreateWatchdog(&clock);
  watchdog->Watch(absl::Seconds(5), [](WatchdogInterface::CallbackState) {});
  clock.WaitUntilThreadsAsleep(1);
  watchdog.reset();  // wakes the waiting thread and joins it
}

TEST(ElapsedTimeClockTest, MonotonicAndWaits) {
  // The clock is shared; repeated calls return the same object.
  ElapsedTimeClock* clock = ElapsedTimeClock::GetSingleton();
  EXPECT_EQ(ElapsedTimeClock::GetSingleton(), clock);
  const absl::Time start = clock->TimeNow();
  clock->Sleep(absl::Milliseconds(2));
  EXPECT_GE(clock->TimeNow() - start, absl::Milliseconds(2));
  absl::Mutex mu;
  bool never = false;
  absl::MutexLock lock(&mu);
  // The condition never holds, so the wait ends at the 2 ms deadline and returns false.
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&never),
                                        clock->TimeNow() + absl::Milliseconds(2)));
}

}  // namespace
}  // namespace acceleration
