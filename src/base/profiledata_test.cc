/*
 * Exercises the sample collector through its public calls: repeated stacks merging into one table
 * entry, eviction from a full bucket, flushing, compaction and cutting of deep stacks, the period
 * derived from the frequency, the fatal checks, and the bytes that Start and Stop write. Records
 * turns a handed-out profile into comparable values through Iterate. AddStack feeds integer
 * addresses as a stack. TempPath, ReadFile and Words let the file tests read a written profile
 * back as 64-bit words.
 */
#include "base/profiledata.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One record as the profile hands it out.
struct Record {
  // The sample count times the period in microseconds, as the expectations show: 2 samples at
  // 10000 µs give 20000.
  int64_t value;
  int64_t count;
  std::vector<uintptr_t> stack;
  bool operator==(const Record& other) const {
    return value == other.value && count == other.count &&
           stack == other.stack;
  }
};

// Keeps the records in Iterate's order, so ElementsAre checks both the content and the order in
// which the collector emits records.
std::vector<Record> Records(const Profile& profile) {
  std::vector<Record> records;
  profile.Iterate(&records, [](void* arg, const Profile::Entry& entry) {
    // Both reserved fields must be zero in every record the collector hands out.
    EXPECT_EQ(entry.reserved1, 0);
    EXPECT_EQ(entry.reserved2, 0);
    Record record{entry.value, entry.count, {}};
    for (int i = 0; i < entry.depth; ++i) {
      record.stack.push_back(reinterpret_cast<uintptr_t>(entry.stack[i]));
    }
    static_cast<std::vector<Record>*>(arg)->push_back(record);
  });
  return records;
}

// Turns the integers into a pointer stack and adds it `count` times with a single Add call.
void AddStack(ProfileData* data, std::vector<uintptr_t> addresses,
              int count = 1) {
  std::vector<const void*> stack;
  for (uintptr_t a : addresses) stack.push_back(reinterpret_cast<void*>(a));
  data->Add(static_cast<int>(stack.size()), stack.data(), count);
}

ProfileData::Options Frequency(int32_t frequency) {
  ProfileData::Options options;
  options.set_frequency(frequency);
  return options;
}

TEST(ProfileDataTest, SameStackSharesAnEntry) {
  ProfileData data;
  ASSERT_TRUE(data.StartCollecting(Frequency(100)));
  AddStack(&data, {0x10, 0x20});
  AddStack(&data, {0x10, 0x20});
  AddStack(&data, {0x10});
  ProfileData::State state;
  data.GetCurrentState(&state);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.sample_count, 3);
  EXPECT_STREQ(state.file_name, "");
  const std::unique_ptr<ProfileData::CpuProfile> profile =
      data.StopCollecting();
  ASSERT_NE(profile, nullptr);
  // Frequency 100 gives 1000000 / 100 = 10000 µs per tick.
  EXPECT_EQ(profile->period(), 10000);
  // Each stack alone in its bucket: bucket order (0x10 * 41 = 656 for the
  // single frame, (0x10 * 41 << 8) + 0x20 * 41 mod 1024 = 288 for the pair).
  EXPECT_THAT(Records(*profile),
              ElementsAre(Record{20000, 2, {0x10, 0x20}},
                          Record{10000, 1, {0x10}}));
  // StopCollecting ends collection, and the state afterwards reports a zero sample count.
  EXPECT_FALSE(data.enabled());
  data.GetCurrentState(&state);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(state.sample_count, 0);
}

TEST(ProfileDataTest, FullBucketEvictsTheSmallestCount) {
  // A single frame a hashes to a × 41; multiples of 1024 all land in
  // bucket 0.
  ProfileData data;
  ASSERT_TRUE(data.StartCollecting(Frequency(1)));
  // These four stacks fill the four entries of bucket 0, with counts 3, 1, 2 and 1.
  AddStack(&data, {1024}, 3);
  AddStack(&data, {2048}, 1);
  AddStack(&data, {3072}, 2);
  AddStack(&data, {4096}, 1);
  AddStack(&data, {5120}, 4);  // evicts 2048, the first of the smallest
  AddStack(&data, {3072}, 1);  // still in the table
  const std::unique_ptr<ProfileData::CpuProfile> profile =
      data.StopCollecting();
  // The evicted 2048 is appended when it is evicted, so it comes first. Stop then flushes bucket 0
  // in entry order: 5120 took the freed second slot, and 3072 reached 2 + 1 = 3. At frequency 1
  // each value is the count times 1000000 µs.
  EXPECT_THAT(Records(*profile),
              ElementsAre(Record{1000000, 1, {2048}},
                          Record{3000000, 3, {1024}},
                          Record{4000000, 4, {5120}},
                          Record{3000000, 3, {3072}},
                          Record{1000000, 1, {4096}}));
}

TEST(ProfileDataTest, FlushEmptiesTheTableIntoTheProfile) {
  ProfileData data;
  ASSERT_TRUE(data.StartCollecting(Frequency(1)));
  AddStack(&data, {7});
  // The flush appends {7} and clears the table, so the second {7} gets a fresh entry and its own
  // record rather than raising a count to 2.
  data.FlushTable();
  AddStack(&data, {7});
  const std::unique_ptr<ProfileData::CpuProfile> profile =
      data.StopCollecting();
  EXPECT_THAT(Records(*profile), ElementsAre(Record{1000000, 1, {7}},
                                             Record{1000000, 1, {7}}));
  // ResetCollection hands out what was appended, without the table.
  ASSERT_TRUE(data.StartCollecting(Frequency(1)));
  AddStack(&data, {9});
  // {9} was still in the table, and ResetCollection does not flush, so the handed-out profile is
  // empty.
  EXPECT_THAT(Records(*data.ResetCollection()), ElementsAre());
  // The first call already ended collection, so nothing is left to hand out.
  EXPECT_EQ(data.ResetCollection(), nullptr);
}

TEST(ProfileDataTest, DeepStacksAreCompactedAndCut) {
  std::vector<void*> stack(100);
  for (size_t i = 0; i < stack.size(); ++i) {
    stack[i] = reinterpret_cast<void*>(0x1000 + i);
  }
  // With 100 frames, indices 0 to 31 stay, the marker takes index 32, and the last 31 frames
  // follow: 100 - 31 = 69, so indices 69 to 99. That is 64 in all.
  EXPECT_EQ(ProfileData::CompactStackTrace(stack.data(), 100), 64);
  std::vector<uintptr_t> expected;
  for (uintptr_t i = 0; i <= 31; ++i) expected.push_back(0x1000 + i);
  expected.push_back(reinterpret_cast<uintptr_t>(ProfileData::RemovedMarker()));
  for (uintptr_t i = 69; i <= 99; ++i) expected.push_back(0x1000 + i);
  std::vector<uintptr_t> got;
  for (int i = 0; i < 64; ++i) {
    got.push_back(reinterpret_cast<uintptr_t>(stack[i]));
  }
  EXPECT_THAT(got, ElementsAreArray(expected));
  // A depth of 64 is not above the limit, so the array is left alone. Index 40 still holds the
  // eighth kept tail frame, 0x1000 + 69 + 7.
  EXPECT_EQ(ProfileData::CompactStackTrace(stack.data(), 64), 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stack[40]), 0x1000u + 76);

  // The collector keeps no more than 64 frames of an uncompacted stack.
  ProfileData data;
  ASSERT_TRUE(data.StartCollecting(Frequency(1)));
  std::vector<uintptr_t> deep;
  for (uintptr_t i = 0; i < 70; ++i) deep.push_back(i + 1);
  // Add itself does not compact: of the 70 frames, it keeps the first 64.
  AddStack(&data, deep);
  const std::vector<Record> records = Records(*data.StopCollecting());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].stack,
            std::vector<uintptr_t>(deep.begin(), deep.begin() + 64));
}

TEST(ProfileDataTest, PeriodIsTheWholeMicrosecondsOfATick) {
  ProfileData data;
  ASSERT_TRUE(data.StartCollecting(Frequency(3)));
  // A second start while collecting is refused and keeps the first frequency: 1000000 / 3
  // truncates to 333333.
  EXPECT_FALSE(data.StartCollecting(Frequency(5)));
  EXPECT_EQ(data.StopCollecting()->period(), 333333);
}

TEST(ProfileDataDeathTest, ZeroFrequencyAndEmptyStacksAreFatal) {
  EXPECT_DEATH(
      {
        ProfileData data;
        data.StartCollecting(Frequency(0));
      },
      "Check 0 != options.frequency\\(\\) failed: Frequency cannot be zero.");
  // An empty stack is fatal even while collecting.
  EXPECT_DEATH(
      {
        ProfileData data;
        data.StartCollecting(Frequency(1));
        data.Add(0, nullptr, 1);
      },
      "Check depth > 0 failed: ProfileData::Add depth <= 0");
}

// The process id in the name keeps concurrent runs apart; TEST_TMPDIR is preferred over /tmp.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." +
         std::to_string(getpid());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies `count` words in host byte order starting at byte `from`; each caller asserts first that
// the file is long enough.
std::vector<uint64_t> Words(const std::string& bytes, size_t from,
                            size_t count) {
  std::vector<uint64_t> words(count);
  std::memcpy(words.data(), bytes.data() + from, count * 8);
  return words;
}

TEST(ProfileDataTest, WritesTheLegacyProfileFile) {
  const std::string path = TempPath("profiledata_samples");
  {
    ProfileData data;
    // Frequency 250 gives a period of 1000000 / 250 = 4000 µs, the fourth header word.
    ASSERT_TRUE(data.Start(path.c_str(), Frequency(250)));
    ProfileData::State state;
    data.GetCurrentState(&state);
    EXPECT_EQ(std::string(state.file_name), path);
    EXPECT_GT(state.start_time, 0);
    AddStack(&data, {0xabc, 0xdef}, 2);
    data.Stop();
    EXPECT_FALSE(data.enabled());
  }
  const std::string bytes = ReadFile(path);
  // The header is 5 words (40 bytes). One record of count, depth and two addresses takes 32 bytes,
  // ending at 72. The trailer adds 3 words, so the memory map starts at byte 96.
  ASSERT_GE(bytes.size(), 96u);
  EXPECT_THAT(Words(bytes, 0, 5), ElementsAre(0, 3, 0, 4000, 0));
  EXPECT_THAT(Words(bytes, 40, 4), ElementsAre(2, 2, 0xabc, 0xdef));
  EXPECT_THAT(Words(bytes, 72, 3), ElementsAre(0, 1, 0));
  // The memory map follows as text lines.
  const std::string maps = bytes.substr(96);
  EXPECT_FALSE(maps.empty());
  EXPECT_EQ(maps.back(), '\n');
  EXPECT_EQ(maps.find('\0'), std::string::npos);
  unlink(path.c_str());
}

TEST(ProfileDataTest, EmptyProfileIsHeaderTrailerAndMap) {
  const std::string path = TempPath("profiledata_empty");
  {
    ProfileData data;
    ASSERT_TRUE(data.Start(path.c_str(), Frequency(100)));
    // Refused because collection is already running; the file opened by the first Start stays the
    // one written.
    EXPECT_FALSE(data.Start(path.c_str(), Frequency(100)));
    // The destructor stops and writes.
  }
  const std::string bytes = ReadFile(path);
  // With no records, the 40-byte header is followed directly by the 24-byte trailer, and the map
  // starts at byte 64.
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_THAT(Words(bytes, 0, 5), ElementsAre(0, 3, 0, 10000, 0));
  EXPECT_THAT(Words(bytes, 40, 3), ElementsAre(0, 1, 0));
  EXPECT_NE(bytes.find('\n', 64), std::string::npos);
  unlink(path.c_str());
}

TEST(ProfileDataTest, ProfileHandedOutLeavesNoFile) {
  const std::string path = TempPath("profiledata_handed_out");
  ProfileData data;
  ASSERT_TRUE(data.Start(path.c_str(), Frequency(100)));
  AddStack(&data, {1});
  // Handing the profile out removes the file that Start opened, so access finds no file.
  EXPECT_EQ(Records(*data.StopCollecting()).size(), 1u);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(ProfileDataTest, UnwritableNameIsRefusedAndTheOldFileKept) {
  const std::string path = TempPath("profiledata_kept");
  { std::ofstream(path) << "an earlier profile"; }
  // With no descriptor left the file cannot be opened; a start that
  // deleted the old profile first would lose it.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest unused descriptor. After closing it and lowering the soft limit to that
  // number, no descriptor is free, since every new one must be below the limit.
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  ProfileData data;
  const bool started = data.Start(path.c_str(), Frequency(100));
  // The limit is restored before any expectation is checked, so later tests can open files again.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(started);
  EXPECT_FALSE(data.enabled());
  // The refused start left the earlier content intact.
  EXPECT_EQ(ReadFile(path), "an earlier profile");
  // A directory that does not exist is refused the same way.
  EXPECT_FALSE(data.Start("/no/such/directory/profile", Frequency(100)));
  unlink(path.c_str());
}

}  // namespace
}  // namespace base
