/*
 * Answers process and system queries: CPU time from POSIX clocks, physical memory, boot time, nice
 * value, a debugger check through /proc/self/status, and the largest mappable area found by
 * probing mmap. Many other queries log an error on their first three calls, each through its own
 * counter, and return a fixed value. ProcMapsIterator walks loaded objects with dl_iterate_phdr
 * and yields each PT_LOAD segment, from the last object back to the first. The procfs_prefix flag
 * is mirrored into a mutex-guarded string so that ProcfsPrefix can read it.
 */
#include "base/sysinfo.h"

#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/base/thread_annotations.h"
#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/logging.h"

namespace {

// Declared ahead so that the flag's OnUpdate can name it.
void MirrorProcfsPrefix();

}  // namespace

ABSL_FLAG(std::string, procfs_prefix, "",
          "Prefix of the paths of the process file system.")
    .OnUpdate(MirrorProcfsPrefix);

namespace {

// The procfs_prefix copy: created when the flag first becomes non-empty.
ABSL_CONST_INIT absl::Mutex procfs_prefix_mutex(absl::kConstInit);
// Allocated at the first non-empty value and kept afterwards; an empty flag clears the string
// rather than freeing it.
std::string* procfs_prefix_copy ABSL_GUARDED_BY(procfs_prefix_mutex) = nullptr;

// The flag is read before the mutex is taken, so the copy is assigned under the lock only.
void MirrorProcfsPrefix() {
  const std::string prefix = absl::GetFlag(FLAGS_procfs_prefix);
  absl::MutexLock lock(&procfs_prefix_mutex);
  if (prefix.empty()) {
    if (procfs_prefix_copy != nullptr) procfs_prefix_copy->clear();
  } else if (procfs_prefix_copy == nullptr) {
    procfs_prefix_copy = new std::string(prefix);
  } else {
    *procfs_prefix_copy = prefix;
  }
}

// "<error text> [<number>]".
std::string DescribeErr(int error) {
  return absl::StrCat(std::strerror(error), " [", error, "]");
}

// Reports `message` at error severity through Abseil's internal log
// function, on the first three calls that share `counter` only.
void LogFirstThree(std::atomic<int>* counter, int line,
                   const std::string& message) {
  // The fourth and later calls only raise the counter.
  if (counter->fetch_add(1, std::memory_order_relaxed) >= 3) return;
  absl::raw_logging_internal::internal_log_function(
      absl::LogSeverity::kError, "base/sysinfo", line, message);
}

// Logs on every call, with no counter.
void RawNotSupported(int line) {
  absl::raw_logging_internal::RawLog(absl::LogSeverity::kError, "sysinfo",
                                     line, "OS not supported");
}

absl::Duration ClockUsage(clockid_t clock) {
  timespec ts;
  if (clock_gettime(clock, &ts) != 0) {
    const int error = errno;
    // EINVAL gives zero without a log; every other error is logged each time.
    if (error != EINVAL) {
      absl::raw_logging_internal::RawLog(
          absl::LogSeverity::kError, "sysinfo", 1495,
          "Got bad error code from clock_gettime: %d", error);
    }
    return absl::ZeroDuration();
  }
  return absl::DurationFromTimespec(ts);
}

// One counter per query, so each query's first three reports are independent.
std::atomic<int> virtual_process_size_reports{0};
std::atomic<int> memory_stats_reports{0};
std::atomic<int> thread_count_reports{0};
std::atomic<int> load_average_reports{0};
std::atomic<int> free_mem_reports{0};
std::atomic<int> memory_usage_reports{0};
std::atomic<int> virtual_memory_size_reports{0};
std::atomic<int> command_line_reports{0};
std::atomic<int> process_list_reports{0};
std::atomic<int> process_group_reports{0};
std::atomic<int> process_parent_reports{0};
std::atomic<int> exe_path_reports{0};
std::atomic<int> thread_group_reports{0};
std::atomic<int> process_name_reports{0};
std::atomic<int> page_fault_reports{0};
std::atomic<int> open_fd_reports{0};
std::atomic<int> boot_time_reports{0};
std::atomic<int> nice_reports{0};

absl::Time* start_up_time = nullptr;

// Caches of the export wrappers: the time (seconds from time()) of the last
// measurement and its value.
constexpr time_t kExportRefreshSeconds = 300;
ABSL_CONST_INIT absl::Mutex memory_usage_mutex(absl::kConstInit);
// Starts at 0, so the first export call always measures.
time_t memory_usage_time ABSL_GUARDED_BY(memory_usage_mutex) = 0;
int64_t memory_usage_value ABSL_GUARDED_BY(memory_usage_mutex) = 0;
ABSL_CONST_INIT absl::Mutex virtual_size_mutex(absl::kConstInit);
time_t virtual_size_time ABSL_GUARDED_BY(virtual_size_mutex) = 0;

// One loaded object: its load address, program headers and path.
struct LoadedImage {
  ElfW(Addr) base = 0;
  const ElfW(Phdr)* headers = nullptr;
  int header_count = 0;
  const char* name = nullptr;
};

struct ImageQuery {
  explicit ImageQuery(int wanted) : wanted(wanted) {}
  int wanted;  // the index to find; -1 only counts the objects
  int seen = 0;
  LoadedImage image;
  bool found = false;
};

// Counts every object and returns 1 at the wanted index, which stops dl_iterate_phdr. With wanted
// -1, no index matches and the walk counts all objects.
int VisitImage(dl_phdr_info* info, size_t, void* arg) {
  auto* query = static_cast<ImageQuery*>(arg);
  if (query->seen++ == query->wanted) {
    query->image = {info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum,
                    info->dlpi_name};
    query->found = true;
    return 1;
  }
  return 0;
}

int LoadedImageCount() {
  ImageQuery query(-1);
  dl_iterate_phdr(VisitImage, &query);
  return query.seen;
}

}  // namespace

namespace base {

absl::Duration CPUUsage() { return ClockUsage(CLOCK_PROCESS_CPUTIME_ID); }

absl::Duration ThreadCPUUsage() { return ClockUsage(CLOCK_THREAD_CPUTIME_ID); }

absl::Duration CPUUsage(int) {
  RawNotSupported(1518);
  return absl::ZeroDuration();
}

absl::Duration ReapedCPUUsage() {
  RawNotSupported(1563);
  return absl::ZeroDuration();
}

absl::Time ProcessStartTime() {
  RawNotSupported(1602);
  return absl::InfinitePast();
}

// Computed once per process. A positive NPROC within int range wins; otherwise Abseil's CPU count
// is used. Text after the digits is ignored, so NPROC=8abc gives 8, while NPROC=0 or non-numeric
// text falls back.
int AvailableCPUs() {
  static const int cpus = [] {
    if (const char* text = std::getenv("NPROC")) {
      errno = 0;
      const long value = std::strtol(text, nullptr, 10);
      if (errno == 0 && value > 0 && value <= INT_MAX) {
        return static_cast<int>(value);
      }
    }
    return absl::base_internal::NumCPUs();
  }();
  return cpus;
}

namespace internal {

// Can be called again to restart the timer in place.
void StartUpWallTimer() {
  if (start_up_time == nullptr) {
    start_up_time = new absl::Time(absl::Now());
  } else {
    *start_up_time = absl::Now();
  }
}

bool IsSeccompEnabled() { return false; }
bool AreAdaptiveTicksEnabled() { return false; }

std::string ProcfsPrefix() {
  absl::MutexLock lock(&procfs_prefix_mutex);
  // The copy is returned by value, so callers keep no reference into the guarded string.
  return procfs_prefix_copy != nullptr ? *procfs_prefix_copy : std::string();
}

}  // namespace internal
}  // namespace base

// Measured on the first call under the mutex and cached. If sysconf gives a non-positive page
// count or size, 0 is cached and returned from then on.
int64_t PhysicalMem() {
  ABSL_CONST_INIT static absl::Mutex mutex(absl::kConstInit);
  static bool measured ABSL_GUARDED_BY(mutex) = false;
  static int64_t bytes ABSL_GUARDED_BY(mutex) = 0;
  absl::MutexLock lock(&mutex);
  if (!measured) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    bytes = pages > 0 && page_size > 0 ? static_cast<int64_t>(pages) * page_size
                                       : 0;
    measured = true;
  }
  return bytes;
}

int64_t MaxVMArea() {
  const int64_t page_size = sysconf(_SC_PAGESIZE);
  int64_t best = 0;
  // Probes in halving steps from 2^62 down to the page size. Each step is kept if a read-only
  // private anonymous mapping of best+step bytes succeeds, and that mapping is released at once.
  // The result is therefore a sum of the powers of two that still fit.
  for (int64_t step = int64_t{1} << 62; step >= page_size && page_size > 0;
       step /= 2) {
    const size_t length = static_cast<size_t>(best + step);
    void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, 0,
                   0);
    if (p != MAP_FAILED) {
      best += step;
      munmap(p, length);
    }
  }
  base::WriteLogMessage(absl::LogSeverity::kInfo, "base/sysinfo", 660,
                        absl::StrCat("Max VM Area = ", best));
  return best;
}

time_t BootTime() {
  timespec real;
  timespec since_boot;
  if (clock_gettime(CLOCK_REALTIME, &real) != 0 ||
      clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) {
    LogFirstThree(&boot_time_reports, 900,
                  "BootTime(): sysctl kern.boottime failed: " +
                      DescribeErr(errno));
    return 0;
  }
  // Realtime seconds minus seconds since boot, borrowing one when realtime's nanoseconds are
  // smaller. Example: 1000.2 s and 400.5 s give 1000 - 400 - 1 = 599.
  return real.tv_sec - since_boot.tv_sec -
         (real.tv_nsec < since_boot.tv_nsec ? 1 : 0);
}

int Nice() {
  // getpriority can legitimately return -1, so errno is cleared first, and only -1 with errno set
  // counts as failure.
  errno = 0;
  const int priority = getpriority(PRIO_PROCESS, 0);
  if (priority == -1 && errno != 0) {
    LogFirstThree(&nice_reports, 1238,
                  "Nice(): getpriority(): " + DescribeErr(errno));
    return -2147483647;
  }
  return priority;
}

absl::Time GetInitQuorvaneTime() {
  // Fatal if StartUpWallTimer has not run.
  CHECK(start_up_time != nullptr) << "the start-up timer has not run";
  return *start_up_time;
}

absl::Duration GetUptime() { return absl::Now() - GetInitQuorvaneTime(); }

double GetIdleTime() {
  static const double idle_base = -1.0;
  return idle_base;
}

bool HasPosixThreads() { return true; }

int64_t NonKernelMem64() { return 0; }

bool IsDebuggerAttached() {
  const int fd = open("/proc/self/status", O_RDONLY);
  if (fd < 0) return false;
  char text[150];
  // Only the first 150 bytes are read, so TracerPid must appear in them. The last byte read
  // becomes the terminator for strstr.
  const ssize_t n = read(fd, text, sizeof(text));
  close(fd);
  if (n <= 0) return false;
  text[n - 1] = '\0';
  const char* tracer = std::strstr(text, "TracerPid:\t");
  if (tracer == nullptr) return false;
  tracer += std::strlen("TracerPid:\t");
  // Not attached only when the value is a lone 0 ending its line; any other value counts as
  // attached.
  return !(tracer[0] == '0' && tracer[1] == '\n');
}

int64_t VirtualProcessSize() {
  LogFirstThree(&virtual_process_size_reports, 707,
               "VirtualProcessSize(): OS not supported");
  return 0;
}

bool GetMemoryStats(int, base::MemoryStats*) {
  LogFirstThree(&memory_stats_reports, 764,
               "GetMemoryStats(): OS not supported");
  return false;
}

int GetProcessThreadCount(int) {
  LogFirstThree(&thread_count_reports, 812,
               "GetProcessThreadCount(): OS not supported");
  return -1;
}

double SystemLoadAverageForTimeRange(SystemLoadAverageTimeRange) {
  LogFirstThree(&load_average_reports, 857,
               "SystemLoadAverageForTimeRange(): OS not supported");
  return 0.0;
}

double SystemLoadAverage() {
  // Only triggers the one-minute query's report; the result is always 0.
  SystemLoadAverageForTimeRange(kLoadAverageOneMinute);
  return 0.0;
}

int64_t FreeMem() {
  LogFirstThree(&free_mem_reports, 943, "FreeMem(): OS not supported");
  return -1;
}

int64_t MemoryUsage(int) {
  LogFirstThree(&memory_usage_reports, 964, "MemoryUsage(): OS not supported");
  return -1;
}

int64_t VirtualMemorySize(int) {
  LogFirstThree(&virtual_memory_size_reports, 985,
               "VirtualMemorySize(): OS not supported");
  return -1;
}

int CommandLine(int, char*, int) {
  LogFirstThree(&command_line_reports, 1018, "CommandLine(): OS not supported");
  return 0;
}

bool ProcessList(std::vector<int>*) {
  LogFirstThree(&process_list_reports, 1100, "ProcessList: OS not supported");
  return false;
}

pid_t ProcessGroup(int) {
  LogFirstThree(&process_group_reports, 1137,
               "ProcessGroup(): OS not supported");
  return 0;
}

pid_t ProcessParent(int) {
  LogFirstThree(&process_parent_reports, 1189,
               "ProcessParent(): OS not supported");
  return 0;
}

std::string ProcessExePath(int) {
  LogFirstThree(&exe_path_reports, 1217, "ProcessExePath(): OS not supported");
  return std::string();
}

pid_t ThreadGroup(int) {
  LogFirstThree(&thread_group_reports, 1262, "ThreadGroup(): OS not supported");
  return 0;
}

std::string ProcessName(int) {
  LogFirstThree(&process_name_reports, 1425, "ProcessName(): OS not supported");
  return std::string();
}

bool ProcessPageFaults(int, int64_t*, int64_t*, int64_t*, int64_t*) {
  LogFirstThree(&page_fault_reports, 1456,
               "ProcessPageFaults(): OS not supported");
  return false;
}

int NumOpenFDs() {
  LogFirstThree(&open_fd_reports, 1755, "NumOpenFDs: OS not supported");
  return -1;
}

int64_t VirtualProcessSizeForExport() {
  const time_t now = time(nullptr);
  bool measure = false;
  {
    absl::MutexLock lock(&virtual_size_mutex);
    // The time is updated under the mutex before measuring, so other callers within 300 seconds
    // skip. The result is always 0.
    if (now - virtual_size_time >= kExportRefreshSeconds) {
      virtual_size_time = now;
      measure = true;
    }
  }
  if (measure) VirtualProcessSize();
  return 0;
}

int64_t MemoryUsageForExport() {
  // The mutex is held across the measurement, so concurrent callers wait and then get the cached
  // value.
  absl::MutexLock lock(&memory_usage_mutex);
  const time_t now = time(nullptr);
  if (now - memory_usage_time >= kExportRefreshSeconds) {
    memory_usage_value = MemoryUsage(getpid());
    memory_usage_time = now;
  }
  return memory_usage_value;
}

int64_t UncachedMemoryUsageForExport() { return MemoryUsage(getpid()); }

bool GetMemoryStatsForExport(base::MemoryStats* stats, int max_age) {
  // Compares seconds since the epoch with max_age: below it, stats are reset to defaults and
  // success is reported; otherwise GetMemoryStats decides.
  if (time(nullptr) < max_age) {
    *stats = base::MemoryStats();
    return true;
  }
  return GetMemoryStats(getpid(), stats);
}

// ---------------------------------------------------------------------------
// ProcMapsIterator

ProcMapsIterator::ProcMapsIterator(pid_t pid) : buffer_(nullptr) {
  Init(pid, nullptr);
}

ProcMapsIterator::ProcMapsIterator(pid_t pid, Buffer* buffer)
    : buffer_(nullptr) {
  Init(pid, buffer);
}

ProcMapsIterator::~ProcMapsIterator() {
  if (owns_buffer_) delete[] buffer_;
}

// Frees a buffer owned from an earlier Init, then uses the caller's Buffer or a new kBufferSize
// array. The walk starts one past the last loaded object with no segment pending.
void ProcMapsIterator::Init(pid_t pid, Buffer* buffer) {
  if (owns_buffer_) delete[] buffer_;
  owns_buffer_ = buffer == nullptr;
  buffer_ = buffer != nullptr ? buffer->buf : new char[kBufferSize];
  pid_ = pid;
  image_index_ = LoadedImageCount();
  segment_index_ = -1;
}

bool ProcMapsIterator::Next(uint64_t* start, uint64_t* end, char** flags,
                            uint64_t* offset, int64_t* inode,
                            char** filename) {
  return NextExt(start, end, flags, offset, inode, filename, nullptr);
}

bool ProcMapsIterator::NextExt(uint64_t* start, uint64_t* end, char** flags,
                               uint64_t* offset, int64_t* inode,
                               char** filename, uint32_t* dev) {
  // Each call finds the current object again by index, since nothing from the loader's list is
  // kept between calls. A negative segment_index_ means the previous object is finished, so the
  // index moves one lower; with three objects it goes 2, 1, 0.
  for (;;) {
    if (segment_index_ < 0) {
      if (image_index_ <= 0) return false;
      --image_index_;
    }
    ImageQuery query(image_index_);
    dl_iterate_phdr(VisitImage, &query);
    // An object unloaded since the walk began contributes nothing.
    if (!query.found || query.image.headers == nullptr) {
      segment_index_ = -1;
      continue;
    }
    // Segments are visited from the last header to the first, and only PT_LOAD ones are yielded.
    if (segment_index_ < 0) segment_index_ = query.image.header_count;
    while (--segment_index_ >= 0) {
      const ElfW(Phdr)& segment = query.image.headers[segment_index_];
      if (segment.p_type != PT_LOAD) continue;
      const uint64_t first = query.image.base + segment.p_vaddr;
      if (start != nullptr) *start = first;
      if (end != nullptr) *end = first + segment.p_memsz;
      // Both texts live in the buffer: the flags, then the path (cut to
      // what fits).
      std::memcpy(buffer_, "r-xp", 5);
      const char* name = query.image.name != nullptr ? query.image.name : "";
      // After the 5 flag bytes, room leaves one byte for the terminator: 5 + (kBufferSize - 6) is
      // the last index.
      const size_t room = kBufferSize - 6;
      const size_t length = std::min(std::strlen(name), room);
      std::memcpy(buffer_ + 5, name, length);
      buffer_[5 + length] = '\0';
      if (flags != nullptr) *flags = buffer_;
      if (offset != nullptr) *offset = segment.p_offset;
      if (inode != nullptr) *inode = 0;
      if (filename != nullptr) *filename = buffer_ + 5;
      if (dev != nullptr) *dev = 0;
      return true;
    }
  }
}

// Formats one line in the maps file layout. Each permission letter is taken only when every
// earlier character is non-NUL, so a short flags string is never read past its end; "rw" gives
// "rw-p". The fourth column stays 'p' unless a fourth character other than 'p' is present.
int ProcMapsIterator::FormatLine(char* buffer, int size, uint64_t start,
                                 uint64_t end, const char* flags,
                                 uint64_t offset, int64_t inode,
                                 const char* filename, uint32_t dev) {
  if (buffer == nullptr || size <= 0) return 0;
  char r = '-', w = '-', x = '-', p = 'p';
  if (flags != nullptr) {
    if (flags[0] == 'r') r = 'r';
    if (flags[0] != '\0' && flags[1] == 'w') w = 'w';
    if (flags[0] != '\0' && flags[1] != '\0' && flags[2] == 'x') x = 'x';
    if (flags[0] != '\0' && flags[1] != '\0' && flags[2] != '\0' &&
        flags[3] != '\0' && flags[3] != 'p') {
      p = '-';
    }
  }
  const int written = absl::SNPrintF(
      buffer, size, "%08x-%08x %c%c%c%c %08x %02x:%02x %-11d %s\n", start, end,
      r, w, x, p, offset, dev / 256, dev % 256, inode,
      filename != nullptr ? filename : "");
  // Returns 0 when formatting failed or the line did not fit in `size`.
  return written >= 0 && written < size ? written : 0;
}
