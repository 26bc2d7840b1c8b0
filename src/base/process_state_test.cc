/*
 * Tests the process-state services: ticket numbering, cancellation and one-shot execution of the
 * failure registries, and the one-shot crash-data callback. It also covers the debugger-command
 * allow list with its fatal flag hook, kernel-version parsing and reading, the alternate signal
 * stack size under a registered allocator extension, and the staggered address-space limit.
 * Scenarios that change process-wide state which cannot be reset run in a child through
 * EXPECT_EXIT or EXPECT_DEATH, so the test process keeps its defaults.
 */
#include "base/process_state.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "base/kernel_version.h"
#include "base/malloc_extension.h"
#include "base/sysinfo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace process_state_test {

// Each callback run appends its signal number and the string that its arg points to, in run order.
std::vector<std::pair<int, std::string>> calls;

void RecordCall(FailureContext context) {
  calls.emplace_back(context.signo, *static_cast<std::string*>(context.arg));
}

// Registers, cancels and runs callbacks in a fresh process: 0 when all
// went as it should.
int RunTicketsScenario() {
  std::string one = "one";
  std::string two = "two";
  std::string three = "three";
  using Calls = std::vector<std::pair<int, std::string>>;
  // Tickets count 1, 2 and 3 across both registries because the registries share one counter.
  bool ok = RunOnFailure(RecordCall, &one) == 1 &&
            RunSignalSafeOnFailure(RecordCall, &two) == 2 &&
            RunOnFailure(RecordCall, &three) == 3;
  // Ticket 1 is removed only once, and ticket 3 lives in the ordinary registry, so the signal-safe
  // cancel finds nothing.
  ok = ok && CancelRunOnFailure(1) && !CancelRunOnFailure(1) &&
       !CancelRunSignalSafeOnFailure(3);
  base::internal::ExecuteFailureCallbacks(6, nullptr, nullptr, kNotSignalSafe);
  // The second run finds the registry already taken and does nothing, so "three" is recorded only
  // once.
  base::internal::ExecuteFailureCallbacks(6, nullptr, nullptr, kNotSignalSafe);
  ok = ok && calls == Calls{{6, "three"}};
  base::internal::ExecuteFailureCallbacks(11, nullptr, nullptr, kSignalSafe);
  ok = ok && calls == Calls{{6, "three"}, {11, "two"}};
  // A registration after a run goes into a new list.
  ok = ok && RunOnFailure(RecordCall, &one) == 4;
  base::internal::ExecuteFailureCallbacks(6, nullptr, nullptr, kNotSignalSafe);
  ok = ok && calls == Calls{{6, "three"}, {11, "two"}, {6, "one"}};
  return ok ? 0 : 1;
}

TEST(RunOnFailureDeathTest, TicketsCancelAndEachCallbackRunsOnce) {
  // Runs in a child because tickets and registries cannot be reset; _Exit carries the scenario's
  // result as the exit code.
  EXPECT_EXIT(std::_Exit(RunTicketsScenario()), ::testing::ExitedWithCode(0),
              "");
}

int crash_signo = 0;
int crash_value = 0;

TEST(CrashDataTest, CallbackRunsOncePerSetting) {
  base::CrashData::SetCallback([](const base::CrashData* data) {
    crash_signo = data->signo;
    crash_value = data->value;
  });
  base::internal::ExecuteCrashDataCallback(11, nullptr, nullptr, 7);
  EXPECT_EQ(crash_signo, 11);
  EXPECT_EQ(crash_value, 7);
  base::internal::ExecuteCrashDataCallback(6, nullptr, nullptr, 8);
  // The first call consumed the callback, so the second leaves signal 11 and value 7 in place.
  EXPECT_EQ(crash_signo, 11);
}

TEST(DebuggerTest, CommandsMaySetOnlyAllowedOptions) {
  // Covers empty and blank commands, quoted values, verbatim pieces, an empty value and every
  // extra punctuation mark.
  for (const char* command :
       {"", "   ", "--rollout --attach_pid=1234",
        "--project_id=\"my-proj.1\"", "--rollout=1", "--project_id=",
        "--project_id=\"\"", "INVOKE_DEBUGGER_WAIT_FOR_ATTACH=0",
        "--max_snapshot_bytes=10%_-./:x"}) {
    EXPECT_TRUE(base::internal::DebuggerCommandFollowsAllowedPattern(command))
        << command;
  }
  for (const char* command :
       {"--attach_pid=\"12 34\"", "--project_id=x;y", "--unknown=1",
        "--attach_pid", "--attach_pid=1=2", "gdb -p 1", "--rollout --evil"}) {
    EXPECT_FALSE(base::internal::DebuggerCommandFollowsAllowedPattern(command))
        << command;
  }
}

TEST(DebuggerDeathTest, NoDebuggerOnThisPlatform) {
  // Setting any non-empty value ends the process through the flag hook, so this runs as an exit
  // test.
  EXPECT_EXIT(absl::SetFlag(&FLAGS_debugger_command, "--rollout"),
              ::testing::ExitedWithCode(1),
              "Check failed: cmd.empty\\(\\) --debugger_command is not "
              "supported on this platform");
  EXPECT_DEATH(InvokeDebugger(nullptr), "invoker_name != nullptr");
  InvokeDebugger(kFailureSignalHandlerName);
  EXPECT_TRUE(base::process_state::ReportChange(
      base::process_state::kInitQuorvaneDone, nullptr));
  EXPECT_STREQ(base::process_state::kShutdownBegin->name, "ShutdownBegin");
  EXPECT_FALSE(base::process_state::ReportChange(nullptr, "detail"));
}

TEST(KernelVersionTest, ParsesNumbersAfterTheLastBlankBeforeTheFirstDot) {
  const struct {
    const char* text;
    bool ok;
    KernelVersion expected;  // the fields after parsing
  } cases[] = {
      {"Linux version 5.10.0 #1 SMP", true, {5, 10, 0, 1, 0}},
      {"x 4.15", true, {4, 15, 0, 7, 8}},
      {"v 1.2.3 #DEV", true, {1, 2, 3, 0, 8}},
      {"v 1.2.3 #gg-release", true, {1, 2, 3, 0, 8}},
      {"v 6.1.0-18-amd64 (x) #1 SMP PREEMPT_DYNAMIC", true, {6, 1, 0, 1, 0}},
      {"v 3.4.5 #12.34", true, {3, 4, 5, 12, 34}},
      {"5.10.0", false, {-1, -1, -1, 7, 8}},
      {"Linux version", false, {-1, -1, -1, 7, 8}},
      {"v 5", false, {-1, -1, -1, 7, 8}},
      {"v -1.2", false, {-1, -1, -1, 7, 8}},
  };
  for (const auto& c : cases) {
    KernelVersion version;
    // Presets show which fields parsing writes: none without '#', both for a numeric build, and
    // only build, set to 0, for #DEV and #gg-release.
    version.build = 7;
    version.build_minor = 8;
    EXPECT_EQ(base::internal::ParseKernelVersionString(c.text, &version), c.ok)
        << c.text;
    EXPECT_EQ(version.major, c.expected.major) << c.text;
    EXPECT_EQ(version.minor, c.expected.minor) << c.text;
    EXPECT_EQ(version.patch, c.expected.patch) << c.text;
    EXPECT_EQ(version.build, c.expected.build) << c.text;
    EXPECT_EQ(version.build_minor, c.expected.build_minor) << c.text;
  }
  KernelVersion unparsed;
  // The non-numeric build #x fails the parse, unlike #DEV.
  EXPECT_FALSE(base::internal::ParseKernelVersionString("v 3.4.5 #x", &unparsed));
}

TEST(KernelVersionTest, ReadsTheFirstLineOrAsksUname) {
  char path[] = "/tmp/kernel_version_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string line = "Linux version 6.1.0 (b@h) #3 SMP\n";
  ASSERT_EQ(write(fd, line.data(), line.size()),
            static_cast<ssize_t>(line.size()));
  // Only the first line, with its newline, should end up in info.text.
  ASSERT_EQ(write(fd, "second line\n", 12), 12);
  close(fd);
  const base::internal::KernelVersionInfo info =
      base::internal::ReadAndParseKernelVersionString(path);
  EXPECT_EQ(info.text, line);
  EXPECT_EQ(info.version.major, 6);
  EXPECT_EQ(info.version.build, 3);

  ASSERT_EQ(truncate(path, 0), 0);
  // An existing but empty file is fatal; only a missing file, after the unlink, falls back to
  // uname, as checked next.
  EXPECT_DEATH(base::internal::ReadAndParseKernelVersionString(path),
               "Failed to read kernel version string from");
  unlink(path);

  const base::internal::KernelVersionInfo from_uname =
      base::internal::ReadAndParseKernelVersionString(path);
  EXPECT_THAT(from_uname.text, ::testing::StartsWith("Linux version "));
  EXPECT_GE(from_uname.version.major, 3);

  KernelVersion version;
  EXPECT_TRUE(GetKernelVersion(&version));
  EXPECT_GE(version.major, 3);
  KernelVersion untouched;
  // A default KernelVersionInfo is rejected, and the output keeps its default minor of -1.
  EXPECT_FALSE(base::internal::GetKernelVersionIfValid(
      base::internal::KernelVersionInfo(), &untouched));
  EXPECT_EQ(untouched.minor, -1);
}

// Reports 2 for the stack-size multiplier and no other property.
class MultiplierExtension : public TESSELOx_tcmalloc::MallocExtension {
 public:
  bool GetNumericProperty(const char* name, size_t* value) override {
    if (std::string(name) != "dynamic_tool.stack_size_multiplier") return false;
    *value = 2;
    return true;
  }
};

TEST(AlternateSignalStackDeathTest, SizeIsWholePagesTimesTheMultiplier) {
  const int32_t page = static_cast<int32_t>(sysconf(_SC_PAGESIZE));
  const int32_t pages = (131072 + page - 1) / page * page;
  // The multiplier is cached on the first call, so the registered extension is tried in a child
  // that has not called it yet; the parent then sees the default multiplier of 1.
  EXPECT_EXIT(
      {
        static MultiplierExtension extension;
        TESSELOx_tcmalloc::MallocExtension::Register(&extension);
        std::_Exit(GetRequiredAlternateSignalStackSize() == 2 * pages ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(GetRequiredAlternateSignalStackSize(), pages);
  EXPECT_FALSE(UseAlternateSignalHandlerStack());
}

TEST(LimitPhysicalMemoryDeathTest, StaggeredLimitFollowsTheProcessId) {
  const double factors[] = {1.0, 0.95, 0.9, 0.85};
  const int64_t memory = PhysicalMem();
  ASSERT_GT(memory, 0);
  // The limit covers the whole address space, so it is set only in a child.
  EXPECT_EXIT(
      {
        const auto expected = static_cast<uint64_t>(
            0.5 * static_cast<double>(memory) * factors[getpid() % 4]);
        // Nothing may be allocated once the limit is set.
        const bool ok = LimitPhysicalMemory(0.5, true) == 0 &&
                        GetPhysicalMemoryLimit() == expected;
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // 0.005 is below the 0.01 minimum and aborts.
  EXPECT_DEATH(LimitPhysicalMemory(0.005, false), "fraction >= 0.01");
}

}  // namespace process_state_test
