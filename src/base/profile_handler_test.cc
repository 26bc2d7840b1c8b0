/*
 * Tests the profile handler only through its public and internal functions, in a build where it
 * may not install its signal handler and the POSIX timer calls are stubs. Because the handler
 * reads the environment only once, each frequency case and the forced per-thread request run
 * inside a fresh child process. The other tests check the bookkeeping that still happens with no
 * ticks at all: token linking, callback counts, reset, and the fatal error for an unknown token.
 */
#include "base/profile_handler.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/status/status.h"
#include "base/internal/posix_timer.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace profile_handler_test {

using base::posix_timer_internal::PosixTimer;

void IgnoreTick(int, siginfo_t*, void*, void*) {}

// The handler reads the environment when it is made, once per process:
// each case runs in a program started anew.
TEST(ProfileHandlerDeathTest, FrequencyComesFromTheEnvironment) {
  // The threadsafe style re-executes the test binary for each child, so every child builds its
  // handler from the variable just set. The previous style is put back at the end.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* variable;
    const char* value;
    int32_t frequency;
  } cases[] = {
      {"CPUPROFILE_FREQUENCY", "250", 250},
      {"CPUPROFILE_FREQUENCY", "10000", 4000},
      {"CPUPROFILE_FREQUENCY", "0", 1},  // off
      {"CPUPROFILE_FREQUENCY", "0x", 1},
      {"CPUPROFILE_FREQUENCY", "50x", 100},
      {"CPUPROFILE_FREQUENCY", "abc", 100},
      {"CPUPROFILE_FREQUENCY", "-5", 100},
      {"FREQUENCY", "300", 300},
      {"UNRELATED", "1", 100},
  };
  for (const auto& c : cases) {
    setenv(c.variable, c.value, 1);
    // The child exits with 0 only when the frequency matches and the handler is not allowed; the
    // printed line helps explain a failure.
    EXPECT_EXIT(
        {
          ProfileHandlerState state;
          ProfileHandlerGetState(&state);
          std::fprintf(stderr, "frequency %d\n", state.frequency);
          std::_Exit(state.frequency == c.frequency && !state.allowed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.variable << "=" << c.value;
    // Unset so the next case does not inherit this variable.
    unsetenv(c.variable);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(ProfileHandlerTest, KeepsItsBookkeepingWithoutASignal) {
  // When the handler is not allowed, registration returns before counting the thread, so
  // registered_threads stays 0.
  ProfileHandlerRegisterThread();
  ProfileHandlerToken* first = ProfileHandlerRegisterCallback(IgnoreTick, nullptr);
  ProfileHandlerToken* second = ProfileHandlerRegisterCallback(IgnoreTick, first);
  // Tokens are pushed at the head, so the newer one points at the older.
  EXPECT_EQ(second->next, first);
  ProfileHandlerState state;
  ProfileHandlerGetState(&state);
  EXPECT_EQ(state.callback_count, 2);
  EXPECT_FALSE(state.allowed);
  EXPECT_FALSE(state.per_thread_timers);
  EXPECT_EQ(state.registered_threads, 0);
  EXPECT_EQ(state.interrupts, 0);
  ProfileHandlerUnregisterCallback(first);
  ProfileHandlerGetState(&state);
  EXPECT_EQ(state.callback_count, 1);
  ProfileHandlerReset();
  ProfileHandlerGetState(&state);
  EXPECT_EQ(state.callback_count, 0);
  EXPECT_FALSE(ProfileHandlerEnableStuckPcDetection());
  PosixTimer timer;
  // No thread here ever gets its own timer, so there is none to return.
  EXPECT_FALSE(
      base::profile_handler_internal::GetThisThreadPerThreadTimer(&timer));
  // The first unregister frees the token. The second cannot find it in the list and ends the
  // process.
  EXPECT_DEATH(
      {
        ProfileHandlerToken* token =
            ProfileHandlerRegisterCallback(IgnoreTick, nullptr);
        ProfileHandlerUnregisterCallback(token);
        ProfileHandlerUnregisterCallback(token);
      },
      "Invalid token");
}

TEST(ProfileHandlerTest, PerThreadTimersAreAskedForUnlessSandboxed) {
  const struct {
    const char* variable;  // null: none set
    bool active;
  } cases[] = {
      {nullptr, true},  // seccomp is off here
      {"CPUPROFILE_USE_PER_THREAD_TIMERS", true},
      {"HALVEX_SANDBOXED", false},
      {"QUORVANE_IN_SANDBOX", false},
  };
  for (const auto& c : cases) {
    // An empty value still counts as set, since only getenv's null result is tested.
    if (c.variable != nullptr) setenv(c.variable, "", 1);
    EXPECT_EQ(base::profile_handler_internal::
                  IsSigprofProfilingImprovementsExperimentActive(),
              c.active)
        << (c.variable != nullptr ? c.variable : "none");
    if (c.variable != nullptr) unsetenv(c.variable);
  }
  // The forced flag is process-wide and cannot be cleared, so it is set in a child. The child
  // shows that forcing wins over a sandbox variable.
  EXPECT_EXIT(
      {
        setenv("HALVEX_SANDBOXED", "", 1);
        ProfileHandlerForceEnableJavaPerThreadTimers();
        std::_Exit(base::profile_handler_internal::
                           IsSigprofProfilingImprovementsExperimentActive()
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PosixTimerTest, ThisPlatformHasNoPerThreadTimers) {
  EXPECT_FALSE(PosixTimer::IsSupported());
  EXPECT_FALSE(PosixTimer::SignalFromPosixTimer(nullptr));
  EXPECT_FALSE(PosixTimer::SignalFromSetItimer(nullptr));
  EXPECT_EQ(PosixTimer::GetSignalOccurrences(nullptr), 1);
  PosixTimer timer;
  const absl::Status created =
      PosixTimer::TimerCreate(CLOCK_THREAD_CPUTIME_ID, nullptr, &timer);
  EXPECT_EQ(created.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(created.message(), "timer_create not available on this platform");
  EXPECT_EQ(PosixTimer::TimerDelete(timer).message(),
            "timer_delete not available on this platform");
  errno = 0;
  EXPECT_EQ(PosixTimer::TimerSetTime(timer, nullptr, nullptr), -1);
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_EQ(timer.DoStringify(), "0");
}

}  // namespace profile_handler_test
