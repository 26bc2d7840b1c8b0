/*
 * Checks the profiler by calling prof_handler directly with a built ucontext, with a fake unwinder
 * whose frames each test chooses. The fixture installs the fake unwinder before each test.
 * Afterwards it stops any collection and restores Abseil's unwinder, so every test starts on an
 * idle profiler. The cases cover how a sample is assembled from the program counter and the
 * frames, thread filtering, refused second starts and unwritable files, calls made before any
 * start, the file written at process exit, and the profiling hooks' null answers.
 */
#include "base/profiler.h"

#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/profile_handler.h"
#include "base/profiling_hooks.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The frames the fake unwinder reports.
std::vector<uintptr_t>* fake_frames = nullptr;

// Checks the arguments prof_handler passes (999 = kMaxFrames - 1 frames at most, 3 skipped, no
// dropped-frame output) and reports fake_frames cut to max_depth.
int FakeUnwinder(void** result, int max_depth, int skip_count,
                 const void* ucontext, int* min_dropped_frames) {
  EXPECT_EQ(skip_count, 3);
  EXPECT_EQ(max_depth, 999);
  EXPECT_NE(ucontext, nullptr);
  EXPECT_EQ(min_dropped_frames, nullptr);
  int depth = 0;
  for (uintptr_t frame : *fake_frames) {
    if (depth == max_depth) break;
    result[depth++] = reinterpret_cast<void*>(frame);
  }
  return depth;
}

std::vector<std::vector<uintptr_t>> Stacks(const base::Profile& profile) {
  std::vector<std::vector<uintptr_t>> stacks;
  profile.Iterate(&stacks, [](void* arg, const base::Profile::Entry& entry) {
    std::vector<uintptr_t> stack;
    for (int i = 0; i < entry.depth; ++i) {
      stack.push_back(reinterpret_cast<uintptr_t>(entry.stack[i]));
    }
    static_cast<std::vector<std::vector<uintptr_t>>*>(arg)->push_back(stack);
  });
  return stacks;
}

class CpuProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { CpuProfiler::SetUnwinderForTesting(FakeUnwinder); }
  void TearDown() override {
    // Ends any profile a test left running, so the next start succeeds; with no instance this only
    // warns and returns null.
    ProfilerStopCollecting();
    CpuProfiler::SetUnwinderForTesting(nullptr);
    fake_frames = nullptr;
  }

  // One tick interrupting the program counter `pc` with `frames` unwound.
  static void Tick(uintptr_t pc, std::vector<uintptr_t> frames) {
    ucontext_t context;
    std::memset(&context, 0, sizeof(context));
    context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(pc);
    // Points at Tick's own copy of the frames, and is cleared before that copy goes out of scope.
    fake_frames = &frames;
    CpuProfiler::prof_handler(SIGPROF, nullptr, &context,
                              CpuProfiler::InitInstance());
    fake_frames = nullptr;
  }
};

TEST_F(CpuProfilerTest, SampleIsTheProgramCounterAndTheUnwoundFrames) {
  std::vector<uintptr_t> deep;
  // None of these 999 frames equals the pc, so the sample has 1000 entries. 0x40 and the first 31
  // frames make the kept 32, the marker follows, and the last 31 entries are frames 968 to 998.
  for (uintptr_t i = 0; i < 999; ++i) deep.push_back(0x9000 + i);
  std::vector<uintptr_t> compacted = {0x40};
  for (uintptr_t i = 0; i < 31; ++i) compacted.push_back(0x9000 + i);
  compacted.push_back(
      reinterpret_cast<uintptr_t>(base::ProfileData::RemovedMarker()));
  for (uintptr_t i = 968; i < 999; ++i) compacted.push_back(0x9000 + i);
  struct Case {
    std::vector<uintptr_t> frames;
    std::vector<uintptr_t> sample;
  };
  const Case cases[] = {
      {{0x40}, {0x40}},                    // the unwinder found the pc
      {{}, {0x40}},                        // it found nothing
      {{0x40, 0x50, 0x60}, {0x40, 0x50, 0x60}},
      {{0x50, 0x60}, {0x40, 0x50, 0x60}},  // it began at the caller
      {deep, compacted},                   // 1000 frames cut to 64
  };
  for (const Case& c : cases) {
    // Each case starts a fresh collection, so exactly one sample and one stack are expected.
    ASSERT_TRUE(ProfilerStartCollecting(nullptr));
    Tick(0x40, c.frames);
    ProfilerState state;
    ProfilerGetCurrentState(&state);
    EXPECT_EQ(state.sample_count, 1);
    const std::unique_ptr<base::Profile> profile = ProfilerStopCollecting();
    ASSERT_NE(profile, nullptr);
    EXPECT_THAT(Stacks(*profile), ElementsAre(ElementsAreArray(c.sample)));
  }
}

int rejected_thread_filter_calls = 0;
int RejectThread(void* arg) {
  EXPECT_EQ(arg, &rejected_thread_filter_calls);
  ++rejected_thread_filter_calls;
  return 0;
}

TEST_F(CpuProfilerTest, FilteredThreadsAreNotSampled) {
  // The filter returns 0 on every call, so the single tick is dropped after one filter call.
  const ProfilerOptions options = {RejectThread, &rejected_thread_filter_calls};
  ASSERT_TRUE(ProfilerStartCollecting(&options));
  Tick(0x40, {0x50});
  EXPECT_EQ(rejected_thread_filter_calls, 1);
  EXPECT_THAT(Stacks(*ProfilerStopCollecting()), ElementsAre());
  rejected_thread_filter_calls = 0;
}

std::string ProfilerTempPath(const char* name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." +
         std::to_string(getpid());
}

TEST_F(CpuProfilerTest, StartingTwiceKeepsTheFirstProfile) {
  const std::string path = ProfilerTempPath("cpu_profiler_first");
  ASSERT_TRUE(ProfilerStart(path.c_str()));
  // Both kinds of start are refused while the first profile runs.
  EXPECT_FALSE(ProfilerStart("/tmp/another.prof"));
  EXPECT_FALSE(ProfilerStartCollecting(nullptr));
  EXPECT_TRUE(ProfilingIsEnabledForAllThreads());
  ProfileHandlerState handler;
  ProfileHandlerGetState(&handler);
  // The handler holds exactly one callback while the profile runs, and none after ProfilerStop.
  EXPECT_EQ(handler.callback_count, 1);
  ProfilerState state;
  ProfilerGetCurrentState(&state);
  EXPECT_EQ(state.enabled, 1);
  EXPECT_EQ(std::string(state.file_name), path);
  EXPECT_GT(state.start_seconds, 0);
  Tick(0x40, {0x40});
  ProfilerStop();
  EXPECT_FALSE(ProfilingIsEnabledForAllThreads());
  ProfileHandlerGetState(&handler);
  EXPECT_EQ(handler.callback_count, 0);

  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Header (5 words) plus one record of count 1, depth 1 and 0x40 (3 words) make 64 bytes, and the
  // 24-byte trailer brings the total to 88.
  ASSERT_GE(bytes.size(), 88u);
  uint64_t words[8];
  std::memcpy(words, bytes.data(), sizeof(words));
  // The unwinder reported the pc itself, so the record holds the single frame 0x40.
  EXPECT_THAT(words, ElementsAre(0, 3, 0, 1000000 / handler.frequency, 0, 1,
                                 1, 0x40));
  unlink(path.c_str());
}

TEST_F(CpuProfilerTest, UnwritableFileIsRefused) {
  EXPECT_FALSE(ProfilerStart("/no/such/directory/cpu.prof"));
  EXPECT_FALSE(ProfilingIsEnabledForAllThreads());
  ProfileHandlerState handler;
  ProfileHandlerGetState(&handler);
  // A refused start leaves no callback registered.
  EXPECT_EQ(handler.callback_count, 0);
}

TEST(CpuProfilerDeathTest, StopBeforeAnyStartOnlyWarns) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // A fresh process, in which no profiler has been made yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ProfilerStop();
        ProfilerState state;
        std::memset(&state, 0x55, sizeof(state));
        ProfilerGetCurrentState(&state);
        const ProfilerState zero = {};
        const bool all_zero = std::memcmp(&state, &zero, sizeof(state)) == 0;
        const bool none = ProfilerStopCollecting() == nullptr &&
                          !ProfilingIsEnabledForAllThreads();
        _exit(all_zero && none ? 0 : 1);
      },
      // The warning it logs is below the kit's minimum log severity.
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(CpuProfilerDeathTest, ARunningProfileIsWrittenAtExit) {
  const std::string path = ProfilerTempPath("cpu_profiler_at_exit");
  // Removing any stale file first means only the child's exit can make the file.
  unlink(path.c_str());
  EXPECT_EXIT(
      {
        ProfilerStart(path.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 64u);
  uint64_t words[8];
  std::memcpy(words, bytes.data(), sizeof(words));
  // A positive period, no records, then the trailer 0, 1, 0 in words 5 to 7.
  EXPECT_THAT(words, ElementsAre(0, 3, 0, ::testing::Gt(0u), 0, 0, 1, 0));
  unlink(path.c_str());
}

TEST(ProfilingHooksTest, AnswerNothing) {
  base::SubmitMutexProfileData(1);
  base::SampledTraceMutex("m", nullptr, 2);
  // Each root-information getter answers null.
  EXPECT_EQ(base::GetTalloryRootIdentifierSignalSafe(), nullptr);
  EXPECT_EQ(stats_tallory::weak::GetRootInfoSignalSafe(nullptr), nullptr);
  EXPECT_EQ(stats_tallory::weak::GetTalloryHandleForMemoryStats().get(),
            nullptr);
}

}  // namespace
