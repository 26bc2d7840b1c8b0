/*
 * Tests the start-up resource services: the accepted mlock_style values, how the section
 * classifier names and coalesces sections, how LockPages and LockBuildIDPages drive an
 * MLockWrapper and report the first failure, and how InitResourceLimits treats
 * virtual_memory_limit_mb. RecordingWrapper stands in for mlock, so the locking tests lock nothing
 * real. The build-id test swaps its own sections into the classifier and swaps them back at the
 * end. The one-mebibyte limit is applied only in a death-test child, so the test process keeps its
 * address space.
 */
#include "base/resource_limits.h"

#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_format.h"
#include "base/section_classification.h"
#include "base/sysinfo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace resource_limits_test {

namespace classification = program_image_remapper::classification;
using classification::Section;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MlockStyleTest, AcceptsExactlyTheSevenStyles) {
  for (const char* style : {"", "none", "all", "startup", "executable",
                            "executable-hot", "executable-all"}) {
    EXPECT_TRUE(base::internal::IsValidMlockStyle(style)) << style;
  }
  // Upper case, a trailing hyphen or space, and a bare suffix are all rejected, which shows the
  // match is exact.
  for (const char* style : {"ALL", "executable-", "none ", "hot"}) {
    EXPECT_FALSE(base::internal::IsValidMlockStyle(style)) << style;
  }
}

TEST(ClassifySectionTest, ClassesByName) {
  absl::FlagSaver saver;
  const std::pair<const char*, classification::MemoryImportance> cases[] = {
      {"vector_cold", classification::kCold},
      {"_cold", classification::kCold},
      {"cold", classification::kDefault},
      {".eh_frame", classification::kCold},
      {"__libc_thread_freeres_fn", classification::kCold},
      {".fini_array", classification::kCold},
      {".init_array", classification::kDefault},
      {".text", classification::kHot},
      {".text.hot", classification::kHot},
      {"quorvane_malloc", classification::kHot},
      {".data", classification::kDefault},
      {".TEXT", classification::kDefault},
      {".note.gnu.build-id", classification::kBuildId},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classification::ClassifySection(c.first), c.second) << c.first;
  }
  // Once build-id locking is turned off, the build-id note falls back to cold.
  classification::LockBuildIdForTesting(false);
  EXPECT_EQ(classification::ClassifySection(".note.gnu.build-id"),
            classification::kCold);
}

TEST(SortAndCoalesceTest, MergesTouchingAndPaddedSections) {
  // Touching sections merge whatever their input order.
  EXPECT_THAT(classification::SortAndCoalesce(
                  {{0x2000, 0x3000, 0}, {0x1000, 0x2000, 0}}),
              ElementsAre(Section{0x1000, 0x3000, 0}));
  // A gap of 0x100 is padding within an alignment of 0x200, not of 0x100.
  EXPECT_THAT(classification::SortAndCoalesce(
                  {{0x1000, 0x1800, 0}, {0x1900, 0x2000, 0x200}}),
              ElementsAre(Section{0x1000, 0x2000, 0}));
  EXPECT_THAT(classification::SortAndCoalesce(
                  {{0x1000, 0x1800, 0}, {0x1900, 0x2000, 0x100}}),
              ElementsAre(Section{0x1000, 0x1800, 0},
                          Section{0x1900, 0x2000, 0}));
  // Overlapping sections stay apart, ordered by start, then end.
  EXPECT_THAT(classification::SortAndCoalesce(
                  {{0x1000, 0x3000, 0}, {0x1000, 0x2000, 0x10}}),
              ElementsAre(Section{0x1000, 0x2000, 0},
                          Section{0x1000, 0x3000, 0}));
  // Empty input gives empty output.
  EXPECT_THAT(classification::SortAndCoalesce({}), IsEmpty());
}

// Records every lock; fails the call numbered `fail_at` (from 1) with
// EPERM.
class RecordingWrapper : public base::MLockWrapper {
 public:
  // A fail_at of 0 never equals a call count, since counts start at 1, so every call succeeds.
  explicit RecordingWrapper(int fail_at) : fail_at_(fail_at) {}
  int MLock(void* addr, size_t len) override {
    // Each call is recorded before the failure check, so the failing call is in calls too.
    calls.emplace_back(reinterpret_cast<uintptr_t>(addr), len);
    if (static_cast<int>(calls.size()) == fail_at_) {
      // Sets errno as mlock would, since the callers read errno after a nonzero result.
      errno = EPERM;
      return -1;
    }
    return 0;
  }
  std::vector<std::pair<uintptr_t, size_t>> calls;

 private:
  int fail_at_;
};

TEST(LockPagesTest, StopsAtTheFirstFailureNamingItsPage) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The file-backed, accessible mappings, as the process-map walk gives
  // them; the program's own libraries give more than two.
  std::vector<std::pair<uint64_t, uint64_t>> mappings;
  ProcMapsIterator it(getpid());
  uint64_t start, end;
  char* flags;
  char* filename;
  while (it.Next(&start, &end, &flags, nullptr, nullptr, &filename)) {
    if (filename[0] == '/') mappings.emplace_back(start, end);
  }
  // At least two mappings are needed so that the second call can fail after the first succeeds.
  ASSERT_GE(mappings.size(), 2u);

  // Failing the second call shows that the first range was locked in full and that the walk stops
  // right after the failure.
  RecordingWrapper wrapper(2);
  std::string error;
  EXPECT_FALSE(base::internal::LockPages(
      base::internal::MappingType::kHotExecutable, &wrapper, &error));
  ASSERT_EQ(wrapper.calls.size(), 2u);
  // Expected starts are rounded down to a page, as LockPages rounds them.
  const uintptr_t first = mappings[0].first / page * page;
  const uintptr_t second = mappings[1].first / page * page;
  EXPECT_EQ(wrapper.calls[0],
            std::make_pair(first, static_cast<size_t>(mappings[0].second - first)));
  // Only the start of the failed call is checked; the error text must name that rounded address.
  EXPECT_EQ(wrapper.calls[1].first, second);
  EXPECT_EQ(error, absl::StrFormat(
                       "Could not lock page starting at %p: %s [%d]",
                       reinterpret_cast<void*>(second), std::strerror(EPERM),
                       EPERM));

  // With no failure: one call per mapping and a true result, with a null error pointer accepted.
  RecordingWrapper all(0);
  EXPECT_TRUE(base::internal::LockPages(
      base::internal::MappingType::kAllExecutable, &all, nullptr));
  EXPECT_EQ(all.calls.size(), mappings.size());
}

TEST(LockBuildIDPagesTest, LocksWholePagesOfTheBuildIdSections) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Before the swap the kBuildId list is empty, so nothing is locked and the result is true.
  RecordingWrapper none(0);
  EXPECT_TRUE(base::internal::LockBuildIDPages(&none, nullptr));
  EXPECT_THAT(none.calls, IsEmpty());

  // Two sections that share their first page, the second reaching one page
  // further, and one far away.
  const uintptr_t base_address = 0x100 * page;
  // The first two both round down to base_address, and the second's end, base+page+1, rounds up to
  // base+2*page, so together they become one two-page range; the third rounds to base+16*page
  // through base+17*page, a single page.
  std::vector<Section> sections = {
      {base_address + 0x10, base_address + 0x20, 0},
      {base_address + page / 2, base_address + page + 1, 0},
      {base_address + 16 * page, base_address + 16 * page + 1, 0},
  };
  // The swap moves the test sections in and leaves the local vector empty; the second swap below
  // brings the empty list back.
  classification::SwapElementsForTesting(sections, classification::kBuildId);
  EXPECT_THAT(sections, IsEmpty());
  EXPECT_EQ(classification::GetSections(classification::kBuildId).size(), 3u);

  RecordingWrapper wrapper(0);
  EXPECT_TRUE(base::internal::LockBuildIDPages(&wrapper, nullptr));
  EXPECT_THAT(wrapper.calls,
              ElementsAre(std::make_pair(base_address, size_t{2 * page}),
                          std::make_pair(base_address + 16 * page,
                                         size_t{page})));

  // Failing the first call stops at the merged range, so the error names base_address and 2*page
  // bytes.
  RecordingWrapper failing(1);
  std::string error;
  EXPECT_FALSE(base::internal::LockBuildIDPages(&failing, &error));
  EXPECT_EQ(error,
            absl::StrFormat("Could not lock 0x%lx bytes starting at %p: %s [%d]",
                            2 * page, reinterpret_cast<void*>(base_address),
                            std::strerror(EPERM), EPERM));

  classification::SwapElementsForTesting(sections, classification::kBuildId);
  EXPECT_EQ(sections.size(), 3u);
  EXPECT_THAT(classification::GetSections(classification::kBuildId), IsEmpty());
}

TEST(ResourceLimitsTest, NoLimitAskedLeavesTheLimitAlone) {
  // Zero and a negative value must both return before setrlimit, so neither limit moves.
  absl::FlagSaver saver;
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  for (const int32_t megabytes : {0, -5}) {
    absl::SetFlag(&FLAGS_virtual_memory_limit_mb, megabytes);
    base::internal::InitResourceLimits();
    rlimit after;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
  }
}

TEST(ResourceLimitsDeathTest, OneMebibyteSetsBothLimits) {
  // The limit is set in EXPECT_EXIT's child process, so the test process keeps its own limit;
  // _exit reports the result without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_virtual_memory_limit_mb, 1);
        base::internal::InitResourceLimits();
        // Nothing may be allocated from here on.
        rlimit limit;
        const bool ok = getrlimit(RLIMIT_AS, &limit) == 0 &&
                        limit.rlim_cur == 1048576 && limit.rlim_max == 1048576;
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace resource_limits_test
