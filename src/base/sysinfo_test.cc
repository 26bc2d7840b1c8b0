/*
 * Exercises the sysinfo queries: the text FormatLine writes, the mappings walk checked against
 * dl_iterate_phdr, the stubs' limit of three reports, the NPROC rule and the queries that work
 * here. Cases that touch state set once per process run inside death-test children, and what they
 * log is counted by pointing file descriptor 2 at a temporary file.
 */
#include "base/sysinfo.h"

#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

struct FormatCase {
  const char* flags;
  uint32_t dev;
  const char* line;
};

TEST(ProcMapsFormatLineTest, WritesTheClassicLine) {
  // The expected lines show the flags normalised to four characters: missing ones are padded with
  // '-' and a 'p', null or empty flags read as "---p", and a fourth character 's' is shown as '-'.
  // The dev value 0x0803 is split into major 08 and minor 03.
  const FormatCase cases[] = {
      {"r-xp", 0, "00001000-00002000 r-xp 00000000 00:00 0           /a\n"},
      {"rw", 0, "00001000-00002000 rw-p 00000000 00:00 0           /a\n"},
      {nullptr, 0, "00001000-00002000 ---p 00000000 00:00 0           /a\n"},
      {"r-xs", 0x0803, "00001000-00002000 r-x- 00000000 08:03 0           /a\n"},
      {"", 0, "00001000-00002000 ---p 00000000 00:00 0           /a\n"},
  };
  for (const FormatCase& c : cases) {
    char buffer[128];
    const int length = ProcMapsIterator::FormatLine(
        buffer, sizeof(buffer), 0x1000, 0x2000, c.flags, 0, 0, "/a", c.dev);
    EXPECT_EQ(std::string(buffer, length), c.line)
        << (c.flags != nullptr ? c.flags : "null");
  }
  // Addresses wider than eight hex digits are printed in full, while the inode column keeps its
  // padding.
  char wide[128];
  EXPECT_EQ(std::string(wide, ProcMapsIterator::FormatLine(
                                  wide, sizeof(wide), 0x123456789, 0xabcdef012,
                                  "r--p", 0x10, 42, "lib.so", 0)),
            "123456789-abcdef012 r--p 00000010 00:00 42          lib.so\n");
  // A negative size returns 0 without touching the buffer; twenty bytes cannot hold the line
  // either, so the call below also returns 0.
  char small[20] = "untouched";
  EXPECT_EQ(ProcMapsIterator::FormatLine(small, -1, 0x1000, 0x2000, "r-xp", 0,
                                         0, "/a", 0),
            0);
  EXPECT_STREQ(small, "untouched");
  EXPECT_EQ(ProcMapsIterator::FormatLine(small, sizeof(small), 0x1000, 0x2000,
                                         "r-xp", 0, 0, "/a", 0),
            0);
}

struct SegmentCount {
  int images = 0;
  int segments = 0;
  std::string last_image_name;
};

// Callback for dl_iterate_phdr: counts every image and its PT_LOAD segments and keeps the name of
// the last image reported, which the iterator must return first. Returning 0 lets the walk go on.
int CountLoadSegments(dl_phdr_info* info, size_t, void* arg) {
  auto* count = static_cast<SegmentCount*>(arg);
  ++count->images;
  count->last_image_name = info->dlpi_name;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD) ++count->segments;
  }
  return 0;
}

TEST(ProcMapsIteratorTest, WalksEveryLoadSegmentLastImageFirst) {
  SegmentCount expected;
  dl_iterate_phdr(CountLoadSegments, &expected);
  ASSERT_GT(expected.segments, 0);

  ProcMapsIterator::Buffer buffer;
  ProcMapsIterator it(getpid(), &buffer);
  const uint64_t code = reinterpret_cast<uintptr_t>(&CountLoadSegments);
  uint64_t start, end, offset;
  int64_t inode;
  char* flags;
  char* filename;
  // Starts at 1 so the check below shows that NextExt wrote the zero device.
  uint32_t dev = 1;
  int mappings = 0;
  bool code_found = false;
  while (it.NextExt(&start, &end, &flags, &offset, &inode, &filename, &dev)) {
    if (mappings == 0) {
      EXPECT_EQ(filename, expected.last_image_name);
    }
    // Every segment is expected as "r-xp" with inode and device 0, whatever its real permissions.
    EXPECT_STREQ(flags, "r-xp");
    EXPECT_LE(start, end);
    EXPECT_EQ(inode, 0);
    EXPECT_EQ(dev, 0u);
    // The address of this file's own function must fall inside some reported segment.
    code_found |= start <= code && code < end;
    ++mappings;
  }
  EXPECT_EQ(mappings, expected.segments);
  EXPECT_TRUE(code_found);
  // Once exhausted, Next stays false and accepts all-null outputs.
  EXPECT_FALSE(it.Next(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Counts the lines of `text` in what `run` writes to stderr. (A death
// test's child cannot use the test framework's own stderr capture.)
template <typename F>
int CountStderrLines(const std::string& text, F run) {
  // Flush first so output buffered before the swap does not land in the file, and again after run
  // so its output does.
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* file = std::tmpfile();
  dup2(fileno(file), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(c);
  std::fclose(file);
  int count = 0;
  // Each search starts one past the last hit, so overlapping occurrences are counted too.
  for (size_t at = out.find(text); at != std::string::npos;
       at = out.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// The report counters and the CPU count are process-wide and set once, so
// each case runs in a child of its own.
TEST(SysinfoDeathTest, StubsReportOnTheirFirstThreeCallsOnly) {
  // Four FreeMem calls all return -1 but only three report, and a fifth reports nothing, while
  // CPUUsage(int) raw-logs all five of its calls. The child exits 0 only if all of this holds.
  EXPECT_EXIT(
      {
        int results_ok = 0;
        const int reports =
            CountStderrLines("FreeMem(): OS not supported", [&] {
              for (int i = 0; i < 4; ++i) results_ok += FreeMem() == -1;
            });
        const int fourth = CountStderrLines("FreeMem(): OS not supported",
                                            [&] { FreeMem(); });
        const int raw = CountStderrLines("OS not supported", [] {
          for (int i = 0; i < 5; ++i) base::CPUUsage(1);
        });
        std::exit(results_ok == 4 && reports == 3 && fourth == 0 && raw == 5
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(VirtualProcessSizeForExport(), 0);
  EXPECT_EQ(UncachedMemoryUsageForExport(), -1);
  EXPECT_EQ(ProcessExePath(1), "");
  EXPECT_EQ(base::ProcessStartTime(), absl::InfinitePast());
}

// Sets NPROC before this child's first AvailableCPUs call, then changes it; -1 means the second
// call saw the change.
int AvailableCPUsWith(const char* nproc) {
  setenv("NPROC", nproc, 1);
  const int first = base::AvailableCPUs();
  setenv("NPROC", "7", 1);  // read once: later changes are not seen
  return base::AvailableCPUs() == first ? first : -1;
}

TEST(SysinfoDeathTest, AvailableCpusTakeAPositiveNproc) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EXIT(std::exit(AvailableCPUsWith("3") == 3 ? 0 : 1),
              testing::ExitedWithCode(0), "");
  // Zero, non-numeric, negative and over-32-bit values each fall back to the online CPU count.
  for (const char* fallback : {"0", "abc", "-2", "99999999999"}) {
    EXPECT_EXIT(std::exit(AvailableCPUsWith(fallback) == online ? 0 : 1),
                testing::ExitedWithCode(0), "")
        << fallback;
  }
}

TEST(SysinfoTest, WorkingQueries) {
  const int64_t page_size = sysconf(_SC_PAGESIZE);
  EXPECT_GT(PhysicalMem(), 0);
  EXPECT_EQ(PhysicalMem() % page_size, 0);
  const time_t boot = BootTime();
  EXPECT_GT(boot, 946684800);  // 2000-01-01
  EXPECT_LE(boot, time(nullptr));
  EXPECT_EQ(Nice(), getpriority(PRIO_PROCESS, 0));
  const absl::Duration thread_cpu = base::ThreadCPUUsage();
  const absl::Duration process_cpu = base::CPUUsage();
  EXPECT_GT(thread_cpu, absl::ZeroDuration());
  // Process CPU time is read after the thread's and includes it.
  EXPECT_GE(process_cpu, thread_cpu);
  EXPECT_EQ(GetIdleTime(), -1.0);
  // The start-up time must be recorded before GetUptime and GetInitQuorvaneTime read it.
  base::internal::StartUpWallTimer();
  EXPECT_GE(GetUptime(), absl::ZeroDuration());
  EXPECT_LE(GetInitQuorvaneTime(), absl::Now());
}

TEST(SysinfoTest, ProcfsPrefixIsMirrored) {
  // FlagSaver restores the flag when the test ends; each SetFlag is seen by ProcfsPrefix at once,
  // including the reset to empty.
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_procfs_prefix, "/jail");
  EXPECT_EQ(base::internal::ProcfsPrefix(), "/jail");
  absl::SetFlag(&FLAGS_procfs_prefix, "");
  EXPECT_EQ(base::internal::ProcfsPrefix(), "");
}

}  // namespace
