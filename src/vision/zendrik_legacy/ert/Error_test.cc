/*
 * Checks the legacy error family end to end: the "<class name> <text>" message and its
 * 1022-character cut, the fallback to the format text when formatting fails, copying and replacing
 * messages, and the per-thread terminate buffer that building an error fills and destroying one
 * empties. Death tests run ert_init in the child process and check what the terminate handler
 * prints. The remaining tests cover the warning handler, the wall clock and the narrow/wide
 * conversion of Convert.h, and the tests that change the locale leave it at "C".
 */
#include "vision/zendrik_legacy/ert/Error.h"

#include <clocale>
#include <cstring>
#include <string>
#include <thread>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ert/Convert.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ErrorTest, MessageIsClassNameBlankAndFormattedText) {
  struct Case {
    const ert_Error& error;
    const char* expected;
  };
  // Each temporary error is bound to a reference member during aggregate initialization, so it
  // lives as long as the array; the derived cases show that name() already answers with the
  // derived name inside their constructors.
  const Case cases[] = {
      {ert_Error("f( int32 a ): value %i of '%s'", 7, "x"), "ert_Error f( int32 a ): value 7 of 'x'"},
      {ert_RangeError("at %i", 3), "ert_RangeError at 3"},
      {ert_NotImplementedError("%s", "no"), "ert_NotImplementedError no"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.error.msg(), c.expected);
  EXPECT_STREQ(ert_Error().msg(), "");
}

TEST(ErrorTest, LongTextIsCutSoTheWholeMessageHolds1022Characters) {
  std::string text(2000, 'x');
  ert_RangeError error("%s", text.c_str());
  // The prefix "ert_RangeError " takes 15 characters, so 1007 of the 2000 x's remain: 15 + 1007 =
  // 1022, two below the 1024-byte buffer.
  EXPECT_EQ(strlen(error.msg()), 1022u);
  EXPECT_THAT(error.msg(), StartsWith("ert_RangeError xxx"));
}

TEST(ErrorTest, FormatterFailureKeepsTheFormatText) {
  // In the C locale a non-ASCII wide character cannot be converted, so the
  // formatter reports an error instead of producing text.
  setlocale(LC_CTYPE, "C");
  ert_Error error("bad %ls here", L"\u20ac");
  // The class name and blank are still prepended; only the formatted part falls back to the raw
  // format text.
  EXPECT_STREQ(error.msg(), "ert_Error bad %ls here");
}

TEST(ErrorTest, CopyAndMsgReplaceTheText) {
  ert_Error a("first");
  ert_Error b(a);
  EXPECT_STREQ(b.msg(), "ert_Error first");
  ert_RangeError c("second %i", 2);
  // Assignment copies only the text, so b stays an ert_Error whose message still begins with
  // "ert_RangeError".
  b = c;
  EXPECT_STREQ(b.msg(), "ert_RangeError second 2");
  // Self-assignment must leave the text intact.
  b = b;
  EXPECT_STREQ(b.msg(), "ert_RangeError second 2");
  c.msg("third %s", "t");
  EXPECT_STREQ(c.msg(), "ert_RangeError third t");
}

TEST(ErrorTest, TerminateBufferFollowsBuildingAndDestruction) {
  {
    ert_Error error("alive %i", 1);
    EXPECT_STREQ(ert_terminateMessageG, "ert_Error alive 1");
    {
      ert_Error copy(error);
      EXPECT_STREQ(ert_terminateMessageG, "ert_Error alive 1");
    }
    // Destroying any error, a copy included, empties the buffer.
    EXPECT_STREQ(ert_terminateMessageG, "");
  }
  try {
    throw ert_Error("thrown");
  } catch (const ert_Error& error) {
    // Inside the catch block the exception object is still alive, so the buffer holds its message;
    // it is destroyed when the block ends, which empties the buffer.
    EXPECT_STREQ(ert_terminateMessageG, "ert_Error thrown");
  }
  EXPECT_STREQ(ert_terminateMessageG, "");

  std::string long_text(1500, 'y');
  // 1500 characters are cut to 1023, the buffer size less the NUL.
  ert_terminateMessage(long_text.c_str());
  EXPECT_EQ(strlen(ert_terminateMessageG), 1023u);
  // Empties the buffer again so later tests on this thread start from nothing.
  ert_terminateMessage("");
}

TEST(ErrorTest, TerminateBufferIsPerThread) {
  ert_Error mine("main thread");
  std::thread other([] {
    // A new thread starts with an empty buffer of its own and cannot see the main thread's
    // message.
    EXPECT_STREQ(ert_terminateMessageG, "");
    ert_Error theirs("other thread");
    EXPECT_STREQ(ert_terminateMessageG, "ert_Error other thread");
  });
  other.join();
  EXPECT_STREQ(ert_terminateMessageG, "ert_Error main thread");
}

// Lets an error escape a thread, so that the runtime terminates with it alive
// (the test framework would catch it on its own thread).
#define ESCAPE(...) std::thread([] { throw __VA_ARGS__; }).join()

TEST(ErrorDeathTest, EscapedErrorIsPrintedAtTermination) {
  EXPECT_DEATH(
      {
        ert_init();
        ESCAPE(ert_Error("escaped %i", 5));
      },
      "TERMINATION\nert_Error escaped 5\n");
}

// The error is destroyed before std::terminate, so the buffer is empty and the handler prints no
// TERMINATION banner.
TEST(ErrorDeathTest, TerminationWithEmptyBufferPrintsNothing) {
  EXPECT_DEATH(
      {
        ert_init();
        { ert_Error handled("gone"); }
        std::terminate();
      },
      testing::Not(HasSubstr("TERMINATION")));
}

// Once an external handler is installed it replaces the default banner and receives the buffer's
// text.
TEST(ErrorDeathTest, ExternalHandlerReceivesTheMessage) {
  EXPECT_DEATH(
      {
        ert_init();
        ert_setExternalTerminateHandler([](const char* text) { fprintf(stderr, "external<%s>", text); });
        ESCAPE(ert_RangeError("out"));
      },
      testing::AllOf(HasSubstr("external<ert_RangeError out>"),
                     testing::Not(HasSubstr("TERMINATION"))));
}

// Collects every text the handler receives, so the test can check that nothing (no newline) is
// added between them.
std::string warningsG;
void collectWarning(const char* text) { warningsG += text; }

TEST(ErrorTest, WarningsGoToTheHandlerCutAndWithoutNewline) {
  ert_WarningFPtr previous = ert_setWarningHandler(&collectWarning);
  warningsG.clear();
  ert_warning("w%i", 1);
  // ert_message goes to the same warning handler as ert_warning.
  ert_message("m%s", "2");
  EXPECT_EQ(warningsG, "w1m2");
  warningsG.clear();
  std::string long_text(1500, 'z');
  ert_warning("%s", long_text.c_str());
  // Warnings carry no class-name prefix, so the whole 1022-character limit goes to the text.
  EXPECT_EQ(warningsG, std::string(1022, 'z'));
  // Restoring the previous handler returns the collector, which shows that the setter hands back
  // the handler it replaces.
  EXPECT_EQ(ert_setWarningHandler(previous), &collectWarning);

  testing::internal::CaptureStderr();
  ert_defWarningHandler("as is");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "as is");
}

TEST(ErrorTest, ClockStoresOnlyWhereAsked) {
  // Starts out of range so the check passes only if the call wrote the value; seconds starts at 0
  // for the same reason.
  uint32 micro = 1000000;
  ert_getSecUsec(nullptr, &micro);
  EXPECT_LT(micro, 1000000u);
  uint64 seconds = 0;
  ert_getSecUsec(&seconds, nullptr);
  EXPECT_GT(seconds, 1600000000u);
}

TEST(ConvertTest, ModesAndEmptyStrings) {
  ert_TmplString<wchar_t> wide(L"old");
  ert_TmplString<char> narrow("old");
  ert_convert(ert_TmplString<char>(""), wide, ert_MBCS_LOCALE);
  EXPECT_EQ(wide.length(), 0);
  ert_convert(ert_TmplString<wchar_t>(L""), narrow, ert_MBCS_LOCALE);
  EXPECT_EQ(narrow.length(), 0);

  // Narrowing with the unset mode raises ert_NotImplementedError, while widening with it raises a
  // plain ert_Error about an unknown mode.
  EXPECT_THROW(ert_convert(wide, narrow, ert_MBCS_UNSET), ert_NotImplementedError);
  try {
    ert_convert(narrow, wide, ert_MBCS_UNSET);
    FAIL();
  } catch (const ert_NotImplementedError&) {
    FAIL() << "widening rejects mode 1 as an unknown mode";
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("): unknown mbcs type"));
  }
  EXPECT_THROW(ert_convert(wide, narrow, static_cast<ert_MBCSType>(2)), ert_Error);
}

TEST(ConvertTest, ConvertsUnderTheCurrentLocale) {
  // Needs a UTF-8 locale to be installed; the narrow text is the UTF-8 encoding of the wide one,
  // so the conversion must round-trip exactly.
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  ert_TmplString<wchar_t> wide;
  ert_convert(ert_TmplString<char>("gr\xc3\xbc\xc3\x9f"), wide, ert_MBCS_LOCALE);
  EXPECT_TRUE(wide == L"gr\u00fc\u00df");
  ert_TmplString<char> narrow;
  ert_convert(wide, narrow, ert_MBCS_LOCALE);
  EXPECT_STREQ(narrow.cStr(), "gr\xc3\xbc\xc3\x9f");
  // An invalid sequence leaves the target empty without a report.
  ert_convert(ert_TmplString<char>("bad \xff"), wide, ert_MBCS_LOCALE);
  EXPECT_EQ(wide.length(), 0);
  setlocale(LC_CTYPE, "C");
}

}  // namespace
