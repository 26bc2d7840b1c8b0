/*
 * Exercises ParsedProcessStat on a full kernel-style line, on names holding blanks and
 * parentheses, and on every failure path, checking status codes and exact messages. Several tests
 * reuse one object across calls to show that fields split before an error remain usable.
 */
#include "base/auxiliary/parsed_process_stat.h"

#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::HasSubstr;

// A full line of 52 fields as the kernel writes it, with a name holding a
// blank.
constexpr char kStatLine[] =
    "123 (a b) S 1 123 123 0 -1 4194560 1715 0 0 0 12 5 0 0 20 0 1 0 "
    "4201 10993664 912 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 17 3 "
    "0 0 0 0 0 0 0 0 0 0 0 0 0 7";

TEST(ParsedProcessStatTest, ReadsNameStateAndNumbers) {
  ParsedProcessStat stat(kStatLine);
  // The blank inside the name does not shift later fields: the state is still field 2.
  EXPECT_EQ(*stat.GetComm(), "(a b)");
  EXPECT_EQ(*stat.GetState(), 'S');
  EXPECT_EQ(*stat.GetSignedIntField(0), 123);
  EXPECT_EQ(*stat.GetSignedIntField(3), 1);      // parent process id
  EXPECT_EQ(*stat.GetSignedIntField(7), -1);     // terminal process group
  EXPECT_EQ(*stat.GetSignedIntField(23), 912);   // resident set size
  // Field 24 holds the largest uint64 value, the top of the unsigned range.
  EXPECT_EQ(*stat.GetUnsignedIntField(24), 18446744073709551615u);
  EXPECT_EQ(*stat.GetSignedIntField(51), 7);
  // A smaller index after a larger one reads the fields already split.
  EXPECT_EQ(*stat.GetUnsignedIntField(8), 4194560u);
}

TEST(ParsedProcessStatTest, LastParenthesisEndsTheName) {
  ParsedProcessStat stat("7 (x) y) R 0");
  // The name runs to the last ')', so the stray ')' in the middle stays inside it.
  EXPECT_EQ(*stat.GetComm(), "(x) y)");
  EXPECT_EQ(*stat.GetState(), 'R');
  EXPECT_EQ(*stat.GetSignedIntField(3), 0);
}

TEST(ParsedProcessStatTest, BlanksAroundTheProcessIdAreNotPartOfIt) {
  // Blanks before the id and before '(' are stripped from field 0.
  ParsedProcessStat stat(" \t 42  (n) Z");
  EXPECT_EQ(*stat.GetSignedIntField(0), 42);
  EXPECT_EQ(*stat.GetState(), 'Z');
}

TEST(ParsedProcessStatTest, IndicesOfTheWrongKindFailWithoutReadingTheLine) {
  // The line has no parentheses: an index check that read it would report
  // that instead.
  ParsedProcessStat stat("no name here");
  struct Case {
    absl::Status status;
    const char* message;
  };
  // All calls run while the array is built, before any check.
  const Case cases[] = {
      {stat.GetUnsignedIntField(3).status(),
       "Field with index 3 is not an unsigned integer."},
      {stat.GetUnsignedIntField(52).status(),
       "Field with index 52 is not an unsigned integer."},
      {stat.GetUnsignedIntField(0).status(),
       "Field with index 0 is not an unsigned integer."},
      {stat.GetSignedIntField(1).status(),
       "Field with index 1 is not a signed integer."},
      {stat.GetSignedIntField(8).status(),
       "Field with index 8 is not a signed integer."},
      {stat.GetSignedIntField(52).status(),
       "Field with index 52 is not a signed integer."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(c.status.message(), c.message);
  }
}

TEST(ParsedProcessStatTest, ReportsMalformedLines) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Field 0 is requested, so only the parenthesis checks can fail; positions are 0-based offsets
  // into the line.
  const Case cases[] = {
      {"1 x) R", "No '(' in the given /proc/*/stat contents: 1 x) R"},
      {"1 (x R", "No ')' in the given /proc/*/stat contents: 1 (x R"},
      {"1 )x( R",
       "')' at position 2 precedes '(' at position 4 in the given "
       "/proc/*/stat contents: 1 )x( R"},
  };
  for (const Case& c : cases) {
    ParsedProcessStat stat(c.line);
    const absl::Status status = stat.GetSignedIntField(0).status();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.line;
    EXPECT_EQ(status.message(), c.message);
  }
}

TEST(ParsedProcessStatTest, ShortLineAnswersTheFieldsItHas) {
  ParsedProcessStat stat("9 (sh)");
  // Fails only after splitting the id and the name, which stay split for the calls below.
  const absl::Status status = stat.GetState().status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "Stat line '9 (sh)' has fewer than 3 fields, but field at index "
            "2 was requested.");
  EXPECT_EQ(*stat.GetComm(), "(sh)");
  EXPECT_EQ(stat.GetSignedIntField(5).status().message(),
            "Stat line '9 (sh)' has fewer than 6 fields, but field at index "
            "5 was requested.");
  EXPECT_EQ(*stat.GetSignedIntField(0), 9);
}

TEST(ParsedProcessStatTest, FieldsThatAreNotNumbersFail) {
  // Field 3 has trailing letters, field 8 is negative where an unsigned value is needed, and field
  // 13 exceeds the uint64 range.
  ParsedProcessStat stat(
      "1 (p) S 2x 0 0 0 0 -1 0 0 0 0 99999999999999999999 0 0 0");
  struct Case {
    absl::Status status;
    const char* message;
  };
  const Case cases[] = {
      {stat.GetSignedIntField(3).status(),
       "Could not parse field 3 (2x) as a number."},
      {stat.GetUnsignedIntField(8).status(),
       "Could not parse field 8 (-1) as a number."},
      {stat.GetUnsignedIntField(13).status(),
       "Could not parse field 13 (99999999999999999999) as a number."},
  };
  for (const Case& c : cases) {
    // FAILED_PRECONDITION separates conversion failures from structural ones, which are
    // INVALID_ARGUMENT.
    EXPECT_EQ(c.status.code(), absl::StatusCode::kFailedPrecondition);
    EXPECT_EQ(c.status.message(), c.message);
  }
  // A bad state field is reported with its text.
  ParsedProcessStat wide("1 (p) SR 0");
  EXPECT_EQ(wide.GetState().status().message(),
            "Status field is 'SR', expected a single character.");
}

}  // namespace
}  // namespace base
