/*
 * Tests the flags of library_flags.cc in both directions, and the zone-source factory from
 * base/zoneinfo.h. Tests that change process-wide state for good run their body in a child process
 * through EXPECT_EXIT or EXPECT_DEATH; the rest wrap their changes in a FlagSaver. That state
 * includes a default taken from the environment, the mutex deadlock mode and the installed sampler
 * listeners. The factory tests compare its built-in zone with the installed zoneinfo file, check
 * that a caller's fallback is asked before the built-in table, and load a zone through Abseil.
 */
#include "base/library_flags.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/internal/hashtablez_sampler.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/internal/cordz_functions.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/commandlineflags.h"
#include "base/zoneinfo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/cord_settings.h"

namespace library_flags_test {

namespace cord_settings = TESSELOx_strings::cord_settings;

// The default of synch_deadlock_detection is taken when the flag is first
// read, at load time: each case runs in a program started anew.
TEST(LibraryFlagsDeathTest, DeadlockDetectionDefaultComesFromTheEnvironment) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style starts the child by re-running the test binary, so the default is
  // computed anew from the variable set just before. The fast style forks, and the child would
  // keep the parent's value.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* value;  // null: unset
    int expected;
  } cases[] = {{nullptr, 2}, {"1", 1}, {"abc", 2}, {"0", 0}};
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      setenv("QUORVANE_SYNCH_DEADLOCK_DETECTION", c.value, 1);
    } else {
      unsetenv("QUORVANE_SYNCH_DEADLOCK_DETECTION");
    }
    // The flag value becomes the child's exit status, which ExitedWithCode compares.
    EXPECT_EXIT(std::_Exit(absl::GetFlag(FLAGS_synch_deadlock_detection)),
                ::testing::ExitedWithCode(c.expected), "")
        << (c.value != nullptr ? c.value : "unset");
  }
  unsetenv("QUORVANE_SYNCH_DEADLOCK_DETECTION");
  GTEST_FLAG_SET(death_test_style, style);
}

// Takes two mutexes in one order, then in the other.
void InvertLockOrder() {
  absl::Mutex first;
  absl::Mutex second;
  first.Lock();
  second.Lock();
  second.Unlock();
  first.Unlock();
  second.Lock();
  // Taking first while holding second reverses the order used above, which Abseil's lock-order
  // graph treats as a potential deadlock.
  first.Lock();
  first.Unlock();
  second.Unlock();
}

TEST(LibraryFlagsDeathTest, DeadlockDetectionModeFollowsTheFlag) {
  // -5 maps to ignore, so the inverted order passes and the child exits 0.
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_synch_deadlock_detection, -5);
        InvertLockOrder();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_DEATH(
      {
        absl::SetFlag(&FLAGS_synch_deadlock_detection, 2);
        InvertLockOrder();
      },
      "dying due to potential deadlock");
}

TEST(LibraryFlagsTest, FlagsReachTheirLibraries) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_cordz_mean_interval, 1234);
  EXPECT_EQ(absl::cord_internal::get_cordz_mean_interval(), 1234);
  // 512 is the default pushed into the library when the callback was attached at load time.
  EXPECT_EQ(cord_settings::copy_sharing_threshold.load(), 512);
  absl::SetFlag(&FLAGS_copy_sharing_threshold, 64);
  EXPECT_EQ(cord_settings::copy_sharing_threshold.load(), 64);
  absl::SetFlag(&FLAGS_cord_steals_from_rvalue_strings, true);
  EXPECT_TRUE(cord_settings::cord_steals_from_rvalue_strings.load());
  absl::SetFlag(&FLAGS_cord_shallow_subcords, true);
  EXPECT_TRUE(cord_settings::shallow_subcords_enabled.load());
  absl::SetFlag(&FLAGS_hashtablez_sample_parameter, 2048);
  EXPECT_EQ(absl::container_internal::GetHashtablezSampleParameter(), 2048);
  absl::SetFlag(&FLAGS_pbarenaz_max_samples, 77);
  EXPECT_EQ(protobuf_quorvane::ThreadSafeArenazMaxSamples(), 77);
}

TEST(LibraryFlagsTest, RestoredFlagsRestoreTheLibraries) {
  {
    absl::FlagSaver saver;
    absl::SetFlag(&FLAGS_copy_sharing_threshold, 64);
    absl::SetFlag(&FLAGS_hashtablez_sample_parameter, 2048);
  }
  // Leaving the FlagSaver's scope restores the flags, and their callbacks carry the old values
  // back into the libraries.
  EXPECT_EQ(cord_settings::copy_sharing_threshold.load(), 512);
  EXPECT_EQ(absl::container_internal::GetHashtablezSampleParameter(), 1024);
}

TEST(LibraryFlagsDeathTest, SamplersWriteTheirSettingsBackIntoTheFlags) {
  // The public setters notify the listeners installed here, which write back into the flags.
  // pbarenaz_sample_parameter reads 1024 because the listener rewrites all three flags with
  // current values.
  EXPECT_EXIT(
      {
        absl_quorvane::InitFlags();
        protobuf_quorvane::InitProtobufFlags();
        absl::container_internal::SetHashtablezSampleParameter(4096);
        protobuf_quorvane::SetThreadSafeArenazEnabled(false);
        const bool ok =
            absl::GetFlag(FLAGS_hashtablez_sample_parameter) == 4096 &&
            absl::GetFlag(FLAGS_hashtablez_sample_enabled) ==
                absl::container_internal::IsHashtablezEnabled() &&
            !absl::GetFlag(FLAGS_pbarenaz_sample_enabled) &&
            absl::GetFlag(FLAGS_pbarenaz_sample_parameter) == 1024;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LibraryFlagsTest, RetiredCordFlagsAreStillAccepted) {
  EXPECT_TRUE(ReadFlagsFromString(
      "--cord_enable_btree=true\n--nocord_enable_ring_buffer\n", nullptr,
      false));
}

// ---------------------------------------------------------------------------
// Time-zone sources.

std::string ReadZoneFile(const std::string& name) {
  // A missing file leaves the stream failed and the string empty, which the size check below
  // catches.
  std::ifstream file("/usr/share/zoneinfo/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(CustomFactoryTest, CriticalZoneIsDebiansFile) {
  std::vector<std::string> asked;
  // Records every name it is asked for and offers no source, so the factory must use its own
  // table.
  const base::ZoneInfoSourceFallback nothing =
      [&asked](const std::string& name) {
        asked.push_back(name);
        return std::unique_ptr<base::ZoneInfoSource>();
      };
  std::unique_ptr<base::ZoneInfoSource> source =
      base::CustomFactory("crit:America/Los_Angeles", nothing);
  ASSERT_NE(source, nullptr);
  EXPECT_NE(dynamic_cast<base::CriticalZoneInfoSource*>(source.get()),
            nullptr);
  EXPECT_EQ(source->Version(), "");
  // The file embedded at build time is the installed tzdata's (2,852 bytes
  // in Debian 12's 2025b); a tzdata update changes the size, not the check.
  const std::string installed = ReadZoneFile("America/Los_Angeles");
  ASSERT_GT(installed.size(), 2u);
  std::string bytes(installed.size() + 100, '\0');
  // A buffer 100 bytes larger than the file still reads back exactly the file's size: the whole
  // zone in one call.
  ASSERT_EQ(source->Read(bytes.data(), bytes.size()), installed.size());
  bytes.resize(installed.size());
  EXPECT_EQ(bytes, installed);
  EXPECT_EQ(bytes.substr(0, 5), "TZif2");
  EXPECT_EQ(source->Read(bytes.data(), 1), 0u);
  EXPECT_EQ(source->Skip(10), 0);

  // Without the prefix, the same zone comes from the table once the fallback declines; skipping
  // all but 2 bytes leaves 2 to read.
  source = base::CustomFactory("America/Los_Angeles", nothing);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Skip(installed.size() - 2), 0);
  EXPECT_EQ(source->Read(bytes.data(), 100), 2u);

  EXPECT_EQ(base::CustomFactory("crit:Europe/Paris", nothing), nullptr);
  EXPECT_EQ(base::CustomFactory("Etc/Unknown", nothing), nullptr);
  // The fallback sees each name as passed, except that for Etc/Unknown it is asked for Etc/GMT.
  EXPECT_THAT(asked, ::testing::ElementsAre(
                         "crit:America/Los_Angeles", "America/Los_Angeles",
                         "crit:Europe/Paris", "Etc/GMT"));
}

TEST(CustomFactoryTest, FallbackComesBeforeTheCriticalTable) {
  // Plain new, because ownership passes to the unique_ptr the fallback returns and then to source.
  auto* given = new base::MemZoneInfoSource("abc", 3);
  std::unique_ptr<base::ZoneInfoSource> source = base::CustomFactory(
      "America/Los_Angeles", [given](const std::string&) {
        return std::unique_ptr<base::ZoneInfoSource>(given);
      });
  EXPECT_EQ(source.get(), given);
  // An empty fallback throws when called, showing the factory calls it even for a name its table
  // holds.
  EXPECT_THROW(
      base::CustomFactory("America/Los_Angeles", base::ZoneInfoSourceFallback()),
      std::bad_function_call);
}

TEST(CustomFactoryTest, AbseilLoadsZonesThroughIt) {
  // No such file: only the critical table knows this name.
  absl::TimeZone zone;
  ASSERT_TRUE(absl::LoadTimeZone("crit:America/Los_Angeles", &zone));
  const absl::Time noon_utc = absl::FromCivil(
      absl::CivilSecond(2021, 7, 1, 12, 0, 0), absl::UTCTimeZone());
  // Noon UTC on July 1 is 05:00 in Los Angeles, seven hours behind under daylight saving time.
  EXPECT_EQ(absl::ToCivilSecond(noon_utc, zone),
            absl::CivilSecond(2021, 7, 1, 5, 0, 0));
}

}  // namespace library_flags_test
