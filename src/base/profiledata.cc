/*
 * Collects CPU profile samples and writes them to a profile file. ProfileData::Add hashes each
 * stack into a fixed table of buckets and merges repeated stacks into one count. An entry pushed
 * out of its bucket, or left at flush time, is appended to a CpuProfile, which stores records of
 * count, depth and addresses in chunks from an async-signal-safe arena. Start opens the file; Stop
 * flushes the table and writes the header, every record, a trailer and the process memory map,
 * then unlinks the file if any write fails. The calls must run in order: Start or StartCollecting,
 * then Add, then Stop, StopCollecting or Reset.
 */
#include "base/profiledata.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "absl/base/attributes.h"
#include "absl/base/internal/low_level_alloc.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/sysinfo.h"
#include "base/time/walltime.h"

namespace base {

static_assert(sizeof(void*) == sizeof(uint64_t),
              "stored stacks hold addresses as 64-bit words");

using absl::base_internal::LowLevelAlloc;

Profile::~Profile() = default;

int32_t Profile::period() const { return 0; }

void Profile::UnusedKeyMethod() {}

// ---------------------------------------------------------------------------
// CpuProfile

namespace {
constexpr int32_t kChunkWords = 0x20000;
}  // namespace

// Each record takes depth + 2 words, so a record must fit in kChunkWords words; ProfileData caps
// its depth at kMaxStackDepth.
struct ProfileData::CpuProfile::Chunk {
  Chunk* next;
  int32_t used;  // words
  uint64_t words[kChunkWords];
};

ProfileData::CpuProfile::CpuProfile(int32_t period)
    : period_(period),
      arena_(LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe)) {}

ProfileData::CpuProfile::~CpuProfile() {
  while (head_ != nullptr) {
    Chunk* next = head_->next;
    LowLevelAlloc::Free(head_);
    head_ = next;
  }
  LowLevelAlloc::DeleteArena(static_cast<LowLevelAlloc::Arena*>(arena_));
}

int64_t ProfileData::CpuProfile::Add(uint64_t count, uint64_t depth,
                                     const uint64_t* stack) {
  const int32_t words = static_cast<int32_t>(depth) + 2;
  // A new chunk is pushed at the head when the record does not fit, so Iterate reads the newest
  // chunk first, but records within a chunk in the order they were added.
  if (head_ == nullptr || kChunkWords - head_->used < words) {
    void* memory = LowLevelAlloc::AllocWithArena(
        sizeof(Chunk), static_cast<LowLevelAlloc::Arena*>(arena_));
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->next = head_;
    chunk->used = 0;
    head_ = chunk;
  }
  uint64_t* record = head_->words + head_->used;
  record[0] = count;
  record[1] = depth;
  std::memcpy(record + 2, stack, depth * sizeof(uint64_t));
  head_->used += words;
  // Returns the bytes stored. Example: depth 3 takes 5 words, which is 40 bytes.
  return static_cast<int64_t>(words) * 8;
}

void ProfileData::CpuProfile::Iterate(void* arg, Callback callback) const {
  for (const Chunk* chunk = head_; chunk != nullptr; chunk = chunk->next) {
    for (int32_t at = 0; at < chunk->used;) {
      const uint64_t* record = chunk->words + at;
      Profile::Entry entry;
      entry.count = static_cast<int64_t>(record[0]);
      // Example: a count of 3 at a period of 10000 µs gives 30000 µs.
      entry.value = entry.count * period_;
      entry.depth = static_cast<int32_t>(record[1]);
      entry.stack = reinterpret_cast<const void* const*>(record + 2);
      entry.reserved1 = 0;
      entry.reserved2 = 0;
      callback(arg, entry);
      at += 2 + entry.depth;
    }
  }
}

// ---------------------------------------------------------------------------
// ProfileData

ProfileData::ProfileData() = default;

ProfileData::~ProfileData() { Stop(); }

bool ProfileData::Start(const char* file_name, const Options& options) {
  if (enabled()) return false;
  // The file is opened now, so that a name that cannot be written is
  // refused before anything (an existing profile of that name included) is
  // lost.
  FILE* file = std::fopen(file_name, "w");
  if (file == nullptr) return false;
  StartCollecting(options);
  file_ = file;
  file_name_ = strdup(file_name);
  return true;
}

bool ProfileData::StartCollecting(const Options& options) {
  if (enabled()) return false;
  start_time_ = ToWallTime(absl::Now());
  sample_total_ = 0;
  evictions_ = 0;
  appended_bytes_ = 0;
  // A zero frequency ends the process before the period is divided by it.
  if (options.frequency() == 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "0 != options.frequency()",
                 "Frequency cannot be zero.");
  }
  // The trailing () zero-fills the table, so every entry starts with count 0 and is free.
  table_ = new Bucket[kBuckets]();
  // Example: 100 samples per second gives 10000 µs per sample.
  period_us_ = 1000000 / options.frequency();
  profile_ = std::make_unique<CpuProfile>(period_us_);
  return true;
}

void ProfileData::Add(int depth, const void* const* stack, int count) {
  if (!enabled()) return;
  if (depth <= 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "depth > 0",
                 "ProfileData::Add depth <= 0");
  }
  // Deeper stacks keep only their first kMaxStackDepth frames, both for hashing and for storage.
  const int n = depth < kMaxStackDepth ? depth : kMaxStackDepth;
  uint64_t h = 0;
  for (int i = 0; i < n; ++i) {
    const uint64_t address = reinterpret_cast<uintptr_t>(stack[i]);
    // Rotates the hash left by 8 bits, then adds the address times 41. The order of frames
    // therefore changes the hash.
    h = ((h << 8) | (h >> 56)) + address * 41;
  }
  // Counted before lookup, so every sample adds to the total, whether it merges or evicts.
  sample_total_ += count;

  Bucket& bucket = table_[h % kBuckets];
  for (Entry& entry : bucket.entry) {
    if (entry.depth == static_cast<uint64_t>(n)) {
      bool same = true;
      for (int i = 0; i < n && same; ++i) {
        same = entry.stack[i] == reinterpret_cast<uintptr_t>(stack[i]);
      }
      if (same) {
        entry.count += count;
        return;
      }
    }
  }
  // Picks the lowest count, and the earliest entry on ties, so a free entry (count 0) is used
  // before any live one. A live victim is appended to the profile before it is overwritten.
  Entry* victim = &bucket.entry[0];
  for (Entry& entry : bucket.entry) {
    if (entry.count < victim->count) victim = &entry;
  }
  if (victim->count != 0) {
    ++evictions_;
    appended_bytes_ += profile_->Add(victim->count, victim->depth,
                                     victim->stack);
  }
  victim->depth = n;
  victim->count = count;
  for (int i = 0; i < n; ++i) {
    victim->stack[i] = reinterpret_cast<uintptr_t>(stack[i]);
  }
}

void ProfileData::FlushTable() {
  if (!enabled()) return;
  for (int b = 0; b < kBuckets; ++b) {
    for (Entry& entry : table_[b].entry) {
      if (entry.count == 0) continue;
      appended_bytes_ += profile_->Add(entry.count, entry.depth, entry.stack);
      // Zeroed so a later flush or eviction does not append the entry twice.
      entry.count = 0;
      entry.depth = 0;
    }
  }
}

std::unique_ptr<ProfileData::CpuProfile> ProfileData::StopCollecting() {
  if (!enabled()) return nullptr;
  FlushTable();
  return ResetCollection();
}

std::unique_ptr<ProfileData::CpuProfile> ProfileData::ResetCollection() {
  if (!enabled()) return nullptr;
  // Closes and deletes any open file. Stop detaches its file first so that it survives this call.
  DiscardFile();
  start_time_ = 0;
  period_us_ = 0;
  delete[] table_;
  table_ = nullptr;
  free(file_name_);
  file_name_ = nullptr;
  return std::move(profile_);
}

// The returned profile is dropped, so everything collected since the start is thrown away.
void ProfileData::Reset() { ResetCollection(); }

void ProfileData::DiscardFile() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  unlink(file_name_);
}

namespace {

struct FileWriter {
  FILE* file;
  bool failed;
};

bool WriteWords(FileWriter* writer, const uint64_t* words, size_t count) {
  if (!writer->failed &&
      std::fwrite(words, sizeof(uint64_t), count, writer->file) != count) {
    writer->failed = true;
  }
  return !writer->failed;
}

}  // namespace

void FWriteEntry(void* writer_state, const Profile::Entry& entry) {
  FileWriter* writer = static_cast<FileWriter*>(writer_state);
  const uint64_t head[2] = {static_cast<uint64_t>(entry.count),
                            static_cast<uint64_t>(entry.depth)};
  // A failed header write skips the addresses. WriteWords also refuses every later write once one
  // has failed.
  if (!WriteWords(writer, head, 2)) return;
  WriteWords(writer, reinterpret_cast<const uint64_t*>(entry.stack),
             static_cast<size_t>(entry.depth));
}

void ProfileData::Stop() {
  if (!enabled()) return;
  // Taken before StopCollecting, so ResetCollection neither closes nor unlinks it. The name is
  // copied because ResetCollection frees file_name_.
  FILE* file = file_;
  file_ = nullptr;
  const std::string name = file_name_ != nullptr ? file_name_ : "";
  const std::unique_ptr<CpuProfile> profile = StopCollecting();
  if (file == nullptr) return;

  FileWriter writer{file, false};
  // The header is five words, with the sampling period in µs as the fourth. The three-word trailer
  // follows the records; then come the text lines of the memory map.
  const uint64_t header[5] = {0, 3, 0,
                              static_cast<uint64_t>(profile->period()), 0};
  WriteWords(&writer, header, 5);
  profile->Iterate(&writer, FWriteEntry);
  static constexpr uint64_t kTrailer[3] = {0, 1, 0};
  WriteWords(&writer, kTrailer, 3);

  ProcMapsIterator::Buffer buffer;
  ProcMapsIterator maps(getpid(), &buffer);
  uint64_t start, end, offset;
  int64_t inode;
  char *flags, *filename;
  char line[ProcMapsIterator::kBufferSize];
  while (!writer.failed &&
         maps.Next(&start, &end, &flags, &offset, &inode, &filename)) {
    const int length = ProcMapsIterator::FormatLine(
        line, sizeof(line), start, end, flags, offset, inode, filename, 0);
    if (length > 0 &&
        std::fwrite(line, 1, static_cast<size_t>(length), file) !=
            static_cast<size_t>(length)) {
      writer.failed = true;
    }
  }
  // A failed write or close removes the file, so no partial profile is left under that name.
  if (std::fclose(file) != 0 || writer.failed) unlink(name.c_str());
}

void ProfileData::GetCurrentState(State* state) const {
  if (!enabled()) {
    state->enabled = false;
    state->start_time = 0;
    state->file_name[0] = '\0';
    state->sample_count = 0;
    return;
  }
  state->enabled = true;
  state->start_time = start_time_;
  state->sample_count = sample_total_;
  if (file_name_ != nullptr) {
    // Names longer than the buffer are truncated, and the last byte is forced to the terminator.
    std::strncpy(state->file_name, file_name_, sizeof(state->file_name));
    state->file_name[sizeof(state->file_name) - 1] = '\0';
  } else {
    state->file_name[0] = '\0';
  }
}

int ProfileData::CompactStackTrace(void** stack, int depth) {
  if (depth <= kMaxStackDepth) return depth;
  constexpr int kHead = kMaxStackDepth / 2;  // 32
  constexpr int kTail = kMaxStackDepth - kHead - 1;  // 31
  // Keeps the first 32 frames, then the marker, then the last 31. Example: depth 100 moves frames
  // 69..99 into slots 33..63 and returns 64.
  stack[kHead] = RemovedMarker();
  std::memmove(stack + kHead + 1, stack + depth - kTail,
               kTail * sizeof(void*));
  return kMaxStackDepth;
}

ABSL_ATTRIBUTE_NOINLINE void ProfileData::Removed() {
  LOG(ERROR) << "ProfileData::Removed should not be called";
}

void* ProfileData::RemovedMarker() {
  // The marker is Removed's address plus one, so it is not the address of the function itself.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&Removed) + 1);
}

}  // namespace base
