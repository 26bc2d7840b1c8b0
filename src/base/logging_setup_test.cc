#include "base/logging_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "base/auxiliary/stack_dump.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base_logging {
namespace {

absl::LogSeverity Severity(int value) {
  return static_cast<absl::LogSeverity>(value);
}

TEST(MessageCounterSinkTest, CountsMessagesAndLineBytesPerSeverity) {
  const int64_t warnings = LoggedMessages(absl::LogSeverity::kWarning);
  const int64_t warning_bytes = LoggedBytes(absl::LogSeverity::kWarning);
  const int64_t errors = LoggedMessages(absl::LogSeverity::kError);
  const int64_t infos = LoggedMessages(absl::LogSeverity::kInfo);
  MessageCounterSink sink;
  // "W f.cc:12] 0123456789\n": 1 + 1 + 4 + 1 + 2 + 2 + 10 + 1 bytes.
  sink.Send({absl::LogSeverity::kWarning, "f.cc", 12, -1, "0123456789"});
  EXPECT_EQ(LoggedMessages(absl::LogSeverity::kWarning), warnings + 1);
  EXPECT_EQ(LoggedBytes(absl::LogSeverity::kWarning), warning_bytes + 22);
  // Out-of-range severities: above FATAL counts as ERROR, below INFO as
  // INFO, whether counted or read.
  sink.Send({Severity(7), "f.cc", 1, -1, "x"});
  sink.Send({Severity(-1), "f.cc", 1, -1, "x"});
  EXPECT_EQ(LoggedMessages(absl::LogSeverity::kError), errors + 1);
  EXPECT_EQ(LoggedMessages(Severity(7)), errors + 1);
  EXPECT_EQ(LoggedMessages(Severity(-1)), infos + 1);
}

TEST(LoggingInitializeDeathTest, RunsOnlyAfterFlagParsing) {
  EXPECT_DEATH(Initialize(),
               "Check logging_internal::LoggingFlagsParsed\\(\\) failed: "
               "base_logging::Initialize\\(\\) must be called after flag "
               "parsing");
  EXPECT_EXIT(
      {
        logging_internal::SetLoggingFlagsParsed();
        std::exit(Initialize() == nullptr && Initialize() == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The fatal record and the dying mark are for good: each case runs in a
// child, which prints what it reprints between markers.
TEST(FatalMessageDeathTest, LinesAreKeptForReprinting) {
  auto reprint = [] {
    std::fputs("[", stderr);
    std::fflush(stderr);
    logging_internal::ReprintFatalMessage();
    std::fputs("]", stderr);
    std::fflush(stderr);
  };
  // Nothing before the first record; then the line of a 600-character
  // message ("F f.cc:1] " and 600 bytes) keeps its first 511 bytes.
  EXPECT_EXIT(
      {
        reprint();
        const std::string text(600, 'a');
        TESSELOx_AbslInternalOnFatalLogMessage(
            {absl::LogSeverity::kFatal, "f.cc", 1, -1, text});
        reprint();
        std::exit(base::ProcessIsDying() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^\\[\\]\\[F f\\.cc:1\\] a{501}\n\\]$");
  // A text that ends in a newline gets no second one; lines too short to
  // end in one are kept whole.
  EXPECT_EXIT(
      {
        TESSELOx_AbslInternalOnFatalLogMessage(
            {absl::LogSeverity::kFatal, "f.cc", 2, -1, "done\n"});
        reprint();
        logging_internal::RecordFatalMessage("");
        reprint();
        logging_internal::RecordFatalMessage("x");
        reprint();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^\\[F f\\.cc:2\\] done\n\\]\\[\n\\]\\[x\n\\]$");
}

TEST(RawLoggingHooksTest, OnlyFatalMessagesPass) {
  testing::internal::CaptureStderr();
  ABSL_RAW_LOG(ERROR, "raw error %d", 1);
  absl::raw_logging_internal::internal_log_function(
      absl::LogSeverity::kWarning, "f.cc", 3, "internal warning");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RawLoggingHooksDeathTest, FatalMessagesArePrefixedAndEndTheProcess) {
  // The base name follows the last separator of either kind.
  EXPECT_DEATH(absl::raw_logging_internal::RawLog(
                   absl::LogSeverity::kFatal, "a\\b/c\\d.cc", 5, "gone %d", 7),
               "F[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6} +[0-9]+ "
               "d\\.cc:5\\] gone 7\n(.|\n)*    @ ");
  EXPECT_DEATH(absl::raw_logging_internal::internal_log_function(
                   absl::LogSeverity::kFatal, "g.cc", 4, "internal fatal"),
               "g\\.cc:4\\] internal fatal");
}

}  // namespace
}  // namespace base_logging
