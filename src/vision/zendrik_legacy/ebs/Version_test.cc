// Versions, time and library information. The time texts are local times:
// the tests run under TZ=UTC.
#include "vision/zendrik_legacy/ebs/Version.h"

#include <stdlib.h>
#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace version_test {
namespace {

using ::testing::HasSubstr;

// The fixture pins the local time zone so that the calendar texts are fixed.
class VersionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // TZ is set before tzset, so localtime_r and mktime use UTC from the first test on.
    setenv("TZ", "UTC", 1);
    tzset();
    ebs_init();
  }
};

TEST_F(VersionTest, VersionTextForms) {
  // The text form always ends with a blank, and 7 pads to "0.07".
  EXPECT_EQ(ebs_textOf(ebs_Version(7)), "0.07 ");
  EXPECT_EQ(ebs_textOf(ebs_Version(1234)), "12.34 ");
  struct Case {
    const char* word;
    int32 version;
  };
  const Case cases[] = {
      {"3.2", 302}, {"1.05", 105}, {"1.5", 105}, {"2.10", 210}, {"99999999999.1", 2147483647}};
  for (const Case& c : cases) {
    ebs_Version version;
    ebs_readText(version, c.word);
    EXPECT_EQ(version.value(), c.version) << c.word;
  }
  ebs_Version version;
  EXPECT_EQ(
      ebs_errorOf([&] { ebs_readText(version, "12"); }),
      "ert_Error ebs_Version& ebs_Version::read( esm_InStream& inA ): could not parse version "
      "number '12'");
}

TEST_F(VersionTest, NewerDataIsRefused) {
  const ebs_ClassId& codeVersion = ebs_classId("ebs_CodeVersion");
  // A 1.00 class meets 1.01 data, which raises with both versions in the message.
  EXPECT_EQ(ebs_errorOf([&] { ebs_Version(100).checkNewer(ebs_Version(101), codeVersion); }),
            "ert_Error void ebs_Version::checkNewer( const ebs_Version& versionA, ebs_ClassId "
            "classIdA ) const: in class 'ebs_CodeVersion' of version '1.00':\nDetected data block "
            "with higher version number '1.01'.\nProbably an update of the VORN library is "
            "required.");
  // Equal and older data pass without an exception.
  ebs_Version(100).checkNewer(ebs_Version(100), codeVersion);
  ebs_Version(100).checkNewer(ebs_Version(99), codeVersion);
  // With the roles swapped, the argument 100 is the class and 101 is the data, so this throws.
  EXPECT_THROW(ebs_Version(101).checkOlder(ebs_Version(100), codeVersion), ert_Error);
  ebs_Version(100).checkOlder(ebs_Version(101), codeVersion);
  // A record of a 1.00 class tagged 1.01 is refused.
  ebs_CodeVersion read;
  // The record's own tag of 1.01 is refused while it is being read.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read,
                               "ebs_CodeVersion ebs_CodeVersion version = 1.01 major = 1 minor = 0 "
                               "update = 0 build = 0 tag = \"\"",
                               esm_IO_ASCII);
              }),
              HasSubstr("Detected data block with higher version number '1.01'"));
}

TEST_F(VersionTest, CodeVersionForms) {
  ebs_CodeVersion version(2, 0, 1, 17, "");
  EXPECT_EQ(version.string(), "2.0.1.17");
  version.set(2, 0, 1, 17, "beta");
  EXPECT_EQ(version.string(), "2.0.1.17 beta");
  // The text record carries the class name twice: once from the class header, once before "version
  // =".
  EXPECT_EQ(ebs_recordOf(version, esm_IO_ASCII),
            "ebs_CodeVersion ebs_CodeVersion version = 1.00 \nmajor =  2\nminor =  0\nupdate = "
            "1\nbuild =  17\ntag = \"beta\"\n");
  EXPECT_EQ(ebs_recordOf(version, esm_IO_BINARY),
            std::string("\0\3\x22\0\0\0d\0\0\0\2\0\0\0\0\0\0\0\1\0\0\0\x11\0\0\0beta\0", 31));
  ebs_ObjectPtr back = ebs_expectRoundTrip(version);
  EXPECT_TRUE(*back == version);
  // Only the tag differs, and that is enough to make the versions unequal.
  EXPECT_FALSE(ebs_CodeVersion(2, 0, 1, 17, "") == version);
}

TEST_F(VersionTest, TimeTextForms) {
  ebs_Time date = ebs_releaseDate();
  EXPECT_EQ(date.seconds(), 1025298000.0);
  EXPECT_EQ(date.timeString(), "Fri Jun 28 21:00:00.000 +0h 2002\n");
  // A quarter second prints as .250.
  EXPECT_EQ(ebs_textOf(ebs_Time(1025298000.25)), "Fri Jun 28 21:00:00.250 +0h 2002\n");
  ebs_Time back(0.0);
  // The leading comment line and blanks are passed over before the line is parsed.
  ebs_readText(back, "# a comment\n  Fri Jun 28 21:00:00.250 +0h 2002\n");
  EXPECT_DOUBLE_EQ(back.seconds(), 1025298000.25);
  EXPECT_EQ(ebs_textOf(ebs_Time(0.0)), "Thu Jan  1 00:00:00.000 +0h 1970\n");
  EXPECT_EQ(ebs_errorOf([&] { back.time("Fri Jun 28 21:00:00.000 +2h 2002"); }),
            "ert_Error ebs_Time& ebs_Time::time( const char* timeA ): could not parse daylight "
            "savings time indicator of 'Fri Jun 28 21:00:00.000 +2h 2002'");
  // "Jux" matches no month; the short text "Fri" has no month field at all.
  EXPECT_THROW(back.time("Fri Jux 28"), ert_Error);
  EXPECT_THROW(back.time("Fri"), ert_Error);
  // Neither failed parse changed the earlier time.
  EXPECT_DOUBLE_EQ(back.seconds(), 1025298000.25);
  EXPECT_DOUBLE_EQ((back + 1.5) - back, 1.5);
  EXPECT_DOUBLE_EQ((back - 0.25).seconds(), 1025298000.0);
  // Seconds beyond 32 bits wrap to the calendar time of their low bits.
  EXPECT_EQ(ebs_Time(4294967296.0 + 60).timeString(), "Thu Jan  1 00:01:00.000 +0h 1970\n");
  esm_OutMemStream binary(esm_IO_BINARY);
  date.write(binary);
  // The binary form is the eight-byte double alone.
  EXPECT_EQ(binary.size(), 8);
}

TEST_F(VersionTest, TwoThreadsFormatTimesApart) {
  // Each thread keeps formatting its own time; with a shared buffer the
  // texts would mix.
  auto format = [](double secondsA, const char* expectedA, bool* okA) {
    for (int i = 0; i < 2000; ++i) {
      ebs_Time time(secondsA);
      if (time.timeString() != expectedA) *okA = false;
      // Each round also parses its text back, so both formatting and parsing are exercised
      // concurrently.
      if (ebs_Time(0.0).time(expectedA).seconds() != secondsA) *okA = false;
    }
  };
  bool first = true;
  bool second = true;
  std::thread a(format, 1025298000.0, "Fri Jun 28 21:00:00.000 +0h 2002\n", &first);
  // 86400 × 365 seconds is 365 days of 86400 seconds each.
  std::thread b(format, 86400.0 * 365, "Fri Jan  1 00:00:00.000 +0h 1971\n", &second);
  a.join();
  b.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

TEST_F(VersionTest, LibraryInformation) {
  // 320 is printed as "3.20" in the about text.
  EXPECT_EQ(ebs_version(), 320);
  std::string about = ebs_about().cStr();
  EXPECT_THAT(about,
              HasSubstr("(VORN)\nVersion 3.20\nRelease Date: Fri Jun 28 21:00:00.000 +0h 2002\n"));
  unsetenv("ALT_OS");
  EXPECT_FALSE(ebs_internal());
  // An empty value still counts as set.
  setenv("ALT_OS", "", 1);
  EXPECT_TRUE(ebs_internal());
  // The variable is unset again so later tests see no ALT_OS.
  unsetenv("ALT_OS");
}

}  // namespace
}  // namespace version_test
