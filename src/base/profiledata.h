// The sample collector of the CPU profiler. While collecting, it absorbs
// stack samples into a preallocated set-associative table (1024 buckets of
// 4 entries) without touching the general heap, so that samples may be
// added from a signal handler; entries that a full bucket evicts move to an
// append-only in-memory profile whose chunks come from a signal-safe arena.
// On stop the table is flushed into the profile, which is handed out or
// written as a CPU profile file: a header of five 64-bit words (0, 3, 0,
// period in µs, 0), one record per sample (count, depth, addresses), a
// trailer (0, 1, 0) and the memory map of the process as text.
//
// Nothing here locks: the profiler serialises every call (samples arrive
// one at a time under the profile handler's lock).
#ifndef BASE_PROFILEDATA_H_
#define BASE_PROFILEDATA_H_

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/profile.h"

namespace base {

class ProfileData {
 public:
  static constexpr int kMaxStackDepth = 64;
  static constexpr int kBuckets = 1024;
  static constexpr int kAssociativity = 4;

  struct Options {
    int32_t frequency() const { return frequency_; }
    void set_frequency(int32_t frequency) { frequency_ = frequency; }

   private:
    int32_t frequency_ = 1;
  };

  struct State {
    bool enabled;
    double start_time;  // wall time in seconds since the epoch
    char file_name[1024];
    int32_t sample_count;
  };

  class CpuProfile;

  ProfileData();
  ProfileData(const ProfileData&) = delete;
  ProfileData& operator=(const ProfileData&) = delete;
  // Stops, writing the file when one was named.
  ~ProfileData();

  // Opens `file_name` for writing (replacing its content) and starts
  // collecting into it. False, with nothing changed, when already
  // collecting or when the file cannot be opened. A zero frequency ends the
  // process.
  bool Start(const char* file_name, const Options& options);
  // Starts collecting without a file; false when already collecting.
  bool StartCollecting(const Options& options);

  // Adds `count` samples of `stack` (the first 64 of `depth` addresses); does
  // nothing when not collecting. A depth below 1 ends the process.
  void Add(int depth, const void* const* stack, int count);
  // Moves every occupied table entry to the profile and clears the table.
  void FlushTable();

  // Ends collection with every sample in the profile, and hands it out;
  // null when not collecting. A file opened by Start is removed.
  std::unique_ptr<CpuProfile> StopCollecting();
  // Ends collection without flushing the table and hands the profile out;
  // null when not collecting. A file opened by Start is removed.
  std::unique_ptr<CpuProfile> ResetCollection();
  // Ends collection and discards the profile.
  void Reset();
  // Ends collection and writes the profile into the file opened by Start;
  // a file whose writing fails is removed.
  void Stop();

  bool enabled() const { return profile_ != nullptr; }
  void GetCurrentState(State* state) const;

  // Shortens a stack deeper than 64: its first 32 addresses, the removal
  // marker, its last 31. Returns the new depth.
  static int CompactStackTrace(void** stack, int depth);
  // Stands for the addresses a compacted stack left out: the address of
  // Removed() plus 1, which a symbolizer (subtracting 1 from return
  // addresses) resolves to Removed.
  static void* RemovedMarker();
  static int GetMaxStoredStackDepth() { return kMaxStackDepth; }

 private:
  struct Entry {
    uint64_t count;  // 0: a free entry
    uint64_t depth;
    uint64_t stack[kMaxStackDepth];
  };
  struct Bucket {
    Entry entry[kAssociativity];
  };

  // Never called: its address marks removed frames.
  static void Removed();
  // Closes the file opened by Start and removes it.
  void DiscardFile();

  Bucket* table_ = nullptr;
  int32_t sample_total_ = 0;
  int32_t evictions_ = 0;
  int64_t appended_bytes_ = 0;
  char* file_name_ = nullptr;
  FILE* file_ = nullptr;  // opened by Start, written by Stop
  double start_time_ = 0;
  std::unique_ptr<CpuProfile> profile_;
  int32_t period_us_ = 0;
};

// The samples a collection gathered, in append order within chunks of 1 MiB
// taken newest first.
class ProfileData::CpuProfile : public Profile {
 public:
  explicit CpuProfile(int32_t period);
  ~CpuProfile() override;
  CpuProfile(const CpuProfile&) = delete;
  CpuProfile& operator=(const CpuProfile&) = delete;

  void Iterate(void* arg, Callback callback) const override;
  int32_t period() const override { return period_; }

  // Appends a record of `count`, `depth` and `stack`; returns its size in
  // bytes. Signal-safe.
  int64_t Add(uint64_t count, uint64_t depth, const uint64_t* stack);

 private:
  struct Chunk;

  const int32_t period_;
  void* arena_;  // the signal-safe arena of the chunks
  Chunk* head_ = nullptr;
};

// Writes one record (count, depth, addresses) to the state of a profile
// file being written.
void FWriteEntry(void* writer_state, const Profile::Entry& entry);

}  // namespace base

#endif  // BASE_PROFILEDATA_H_
