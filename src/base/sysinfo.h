// System information: physical memory, address-space and CPU-time queries,
// the available CPUs, the start-up time, and the memory mappings of the
// process as lines of the classic process-maps text.
//
// The queries that this platform answers use sysconf, the CPU-time clocks
// and getpriority. The others are kept as stubs: they answer a fixed value
// and report "<name>(): OS not supported" through Abseil's internal log
// function on their first three calls (the raw-logging stubs on every call).
// Every function may be called from any thread.
#ifndef BASE_SYSINFO_H_
#define BASE_SYSINFO_H_

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/time/time.h"

// A prefix for process-file-system paths; mirrored into a process-wide copy.
ABSL_DECLARE_FLAG(std::string, procfs_prefix);

namespace base {

// Memory counters of a process; this platform never fills them.
struct MemoryStats {
  int64_t virtual_size = 0;
  int64_t resident = 0;
  int64_t shared = 0;
  int64_t text = 0;
  int64_t data = 0;
};

// CPU time of the process, and of the calling thread; zero when the clock
// fails (reported unless the clock is unknown).
absl::Duration CPUUsage();
absl::Duration ThreadCPUUsage();
// Stubs reporting on every call: zero durations and the infinite past.
absl::Duration CPUUsage(int pid);
absl::Duration ReapedCPUUsage();
absl::Time ProcessStartTime();

// The CPUs the process may use, computed once: "NPROC" when it holds a
// positive decimal number that fits 32 bits, else the CPU count.
int AvailableCPUs();

namespace internal {
// Records now as the start-up time (process initialisation calls it).
void StartUpWallTimer();
bool IsSeccompEnabled();
bool AreAdaptiveTicksEnabled();
// The process-wide copy of the procfs_prefix flag ("" while unset).
std::string ProcfsPrefix();
}  // namespace internal

}  // namespace base

// Total physical memory in bytes, measured once; 0 when unknown.
int64_t PhysicalMem();
// The largest anonymous mapping the process can make, found by halving
// steps from 2^62 down to the page size.
int64_t MaxVMArea();
// Boot time in seconds since the epoch; 0 when unknown.
time_t BootTime();
// The scheduling priority of the process; -2147483647 on failure.
int Nice();

// The start-up time recorded by base::internal::StartUpWallTimer (which
// must have run), and the time since then.
absl::Time GetInitQuorvaneTime();
absl::Duration GetUptime();
double GetIdleTime();  // -1.0: not known
bool HasPosixThreads();
int64_t NonKernelMem64();
// Whether /proc/self/status names a tracer.
bool IsDebuggerAttached();

enum SystemLoadAverageTimeRange {
  kLoadAverageOneMinute,
  kLoadAverageFiveMinutes,
  kLoadAverageFifteenMinutes,
};

// Stubs: fixed answers, reported on the first three calls of each.
int64_t VirtualProcessSize();                                  // 0
bool GetMemoryStats(int pid, base::MemoryStats* stats);        // false
int GetProcessThreadCount(int pid);                            // -1
double SystemLoadAverageForTimeRange(SystemLoadAverageTimeRange range);  // 0
double SystemLoadAverage();  // shares the counter of the one above
int64_t FreeMem();                                             // -1
int64_t MemoryUsage(int pid);                                  // -1
int64_t VirtualMemorySize(int pid);                            // -1
int CommandLine(int pid, char* buffer, int size);              // 0
bool ProcessList(std::vector<int>* pids);                      // false
pid_t ProcessGroup(int pid);                                   // 0
pid_t ProcessParent(int pid);                                  // 0
std::string ProcessExePath(int pid);                           // ""
pid_t ThreadGroup(int pid);                                    // 0
std::string ProcessName(int pid);                              // ""
bool ProcessPageFaults(int pid, int64_t* minor, int64_t* major,
                       int64_t* child_minor, int64_t* child_major);  // false
int NumOpenFDs();                                              // -1

// Cached forms for exporting: measured again only after 300 seconds.
int64_t VirtualProcessSizeForExport();  // 0
int64_t MemoryUsageForExport();         // 0 before the first measurement
int64_t UncachedMemoryUsageForExport();
// Zeroed stats and true while no measurement is older than `max_age`
// seconds (there is none: the age counts from the epoch); else false.
bool GetMemoryStatsForExport(base::MemoryStats* stats, int max_age);

// Walks the memory mappings of the process: the loadable segments of the
// loaded objects, the last loaded object first and, within one, the last
// segment first.
class ProcMapsIterator {
 public:
  static constexpr int kBufferSize = 2048;
  struct Buffer {
    char buf[kBufferSize];
  };

  // `pid` is not consulted: the walk is of the calling process.
  explicit ProcMapsIterator(pid_t pid);
  // Uses `buffer` (when not null) for the texts it hands out.
  ProcMapsIterator(pid_t pid, Buffer* buffer);
  ~ProcMapsIterator();
  ProcMapsIterator(const ProcMapsIterator&) = delete;
  ProcMapsIterator& operator=(const ProcMapsIterator&) = delete;

  void Init(pid_t pid, Buffer* buffer);
  bool Valid() const { return true; }

  // The next mapping; false when there is none left. Every output may be
  // null; the texts live in the iterator's buffer until the next call.
  bool Next(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset,
            int64_t* inode, char** filename);
  bool NextExt(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset,
               int64_t* inode, char** filename, uint32_t* dev);

  // Writes one process-maps line into `buffer`; returns its length, or 0
  // when it does not fit in `size` bytes.
  static int FormatLine(char* buffer, int size, uint64_t start, uint64_t end,
                        const char* flags, uint64_t offset, int64_t inode,
                        const char* filename, uint32_t dev);

 private:
  char* buffer_;
  bool owns_buffer_ = false;
  pid_t pid_ = 0;
  int32_t image_index_ = 0;    // counts down; the image being walked + 1
  int32_t segment_index_ = -1; // counts down; -1 between images
};

#endif  // BASE_SYSINFO_H_
