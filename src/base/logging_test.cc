/*
 * Tests the logging and check macros. Messages below fatal severity are dropped without evaluating
 * their stream arguments, and passing checks stay silent. Fatal messages and failed checks abort
 * with the file, the condition and the values. A sink gets nothing for a dropped message, and
 * check-op failure strings render each kind of value as shown.
 */
#include "base/logging.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(LoggingTest, BelowFatalWritesNothingAndSkipsArguments) {
  int evaluated = 0;
  auto count = [&evaluated] { return ++evaluated; };
  LOG(INFO) << count();
  LOG(WARNING) << count();
  LOG(ERROR) << count();
  VLOG(1) << count();
  // Each evaluated stream operand would raise the counter, so zero shows that the macros skipped
  // every operand; even ERROR counts as off.
  EXPECT_EQ(evaluated, 0);
  EXPECT_FALSE(LogSeverityIsOn(absl::LogSeverity::kError));
}

TEST(LoggingTest, PassingChecksDoNothing) {
  int a = 3;
  CHECK(a == 3) << "never";
  CHECK_EQ(a, 3);
  CHECK_NE(a, 4);
  CHECK_LT(a, 4);
  CHECK_LE(a, 3);
  CHECK_GT(a, 2);
  CHECK_GE(a, 3);
  DCHECK_EQ(a, 3);
}

struct FakeStatus {
  bool ok() const { return false; }
  std::string ToString() const { return "NOT_FOUND: gone"; }
};

TEST(LoggingDeathTest, FatalMessagesAndFailedChecksAbortWithTheirText) {
  // The pattern needs the file name and a line number closed by "] " before the streamed text, so
  // a fatal message carries its source location.
  EXPECT_DEATH(LOG(FATAL) << "bad " << 7, "logging_test.cc:[0-9]+\\] bad 7");
  int a = 3;
  EXPECT_DEATH(CHECK(a == 4) << "more", "Check failed: a == 4 more");
  // A failed CHECK_EQ appends both operand values as "(left vs. right)", here 3 and 4.
  EXPECT_DEATH(CHECK_EQ(a, 4), "Check failed: a == 4 \\(3 vs. 4\\)");
  EXPECT_DEATH(CHECK_OK(FakeStatus()),
               "Check failed: FakeStatus\\(\\) is OK \\(NOT_FOUND: gone\\)");
}

class RecordingSink : public LogSink {
 public:
  void Send(const LogEntry& entry) override { texts.emplace_back(entry.text); }
  std::vector<std::string> texts;
};

TEST(LoggingTest, SinksReceiveOnlyWrittenMessages) {
  RecordingSink sink;
  WriteLogMessage(absl::LogSeverity::kError, "f.cc", 1, "dropped", &sink);
  EXPECT_TRUE(sink.texts.empty());
}

TEST(CheckOpTest, ValuesPrintAsTheFailureTextNeedsThem) {
  auto text = [](auto a, auto b) {
    // MakeCheckOpString returns a heap string that the caller owns, hence the copy and the delete.
    std::string* s = logging_internal::MakeCheckOpString(a, b, "x == y");
    std::string result = *s;
    delete s;
    return result;
  };
  EXPECT_EQ(text(3, 4), "x == y (3 vs. 4)");
  // A printable char prints quoted, and any other char prints as "char value" with its number;
  // signed and unsigned char get their own prefixes.
  EXPECT_EQ(text('A', static_cast<char>(10)), "x == y ('A' vs. char value 10)");
  EXPECT_EQ(text(static_cast<signed char>(-1), static_cast<unsigned char>(200)),
            "x == y (signed char value -1 vs. unsigned char value 200)");
  EXPECT_EQ(text("abc", static_cast<const char*>(nullptr)),
            "x == y (abc vs. nullptr)");
  int i = 0;
  EXPECT_THAT(text(&i, nullptr), ::testing::EndsWith(" vs. nullptr)"));
  // A passing comparison yields nullptr, and 3u against 4 still passes as less-than.
  EXPECT_EQ(logging_internal::Check_EQImpl(3, 3, "a == b"), nullptr);
  EXPECT_EQ(logging_internal::Check_LTImpl(3u, 4, "a < b"), nullptr);
}

}  // namespace
}  // namespace base
