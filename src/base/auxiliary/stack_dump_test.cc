/*
 * Tests the frame-line format and the writers, the frame limit, the signal-context dump, saved
 * traces and the fixed answers about failure signal handlers. The flags are process-wide, so tests
 * that change symbolize_stacktrace or dump_stack_frames_limit derive from FlagsRestored, which
 * puts both back to their defaults after each test. FrameLines splits dump text into lines and
 * checks that the last line is terminated.
 */
#include "base/auxiliary/stack_dump.h"

#include <signal.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "absl/debugging/internal/examine_stack.h"
#include "absl/flags/flag.h"
#include "absl/strings/str_split.h"
#include "base/logging.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::vector<std::string> FrameLines(const std::string& text) {
  std::vector<std::string> lines = absl::StrSplit(text, '\n');
  // Splitting text that ends in a newline yields an empty last piece; the check fails if the text
  // was unterminated, and the piece is then dropped.
  EXPECT_TRUE(lines.back().empty());  // every line ends with a newline
  lines.pop_back();
  return lines;
}

class FlagsRestored : public testing::Test {
 protected:
  // The restore is in the destructor, so it runs even when an ASSERT returns from the test early.
  ~FlagsRestored() override {
    absl::SetFlag(&FLAGS_symbolize_stacktrace, true);
    absl::SetFlag(&FLAGS_dump_stack_frames_limit, 128);
  }
};

using StackDumpTest = FlagsRestored;

TEST_F(StackDumpTest, CurrentStackTraceWithoutSymbols) {
  absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
  const std::string trace = CurrentStackTrace();
  ASSERT_EQ(trace.rfind("Stack trace:\n", 0), 0u);
  const std::vector<std::string> lines =
      FrameLines(trace.substr(sizeof("Stack trace:\n") - 1));
  ASSERT_GE(lines.size(), 2u);
  const std::regex frame("    @ +0x[0-9a-f]+");
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, frame)) << line;
    // 6 characters for "    @ " plus the 18-column address; with symbols off nothing follows.
    EXPECT_EQ(line.size(), 6u + 18u) << line;  // right-aligned in 18 columns
  }
}

TEST_F(StackDumpTest, CurrentStackTraceStartsWithItsCaller) {
  const std::string trace = CurrentStackTrace();
  const std::vector<std::string> lines =
      FrameLines(trace.substr(sizeof("Stack trace:\n") - 1));
  ASSERT_FALSE(lines.empty());
  // Symbolising is on by default here, so the first frame line carries this test's function name.
  EXPECT_NE(lines[0].find("CurrentStackTraceStartsWithItsCaller"),
            std::string::npos)
      << trace;
}

TEST_F(StackDumpTest, FrameLimit) {
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 3);
  const std::string trace = CurrentStackTrace();
  // 13 is the length of "Stack trace:\n".
  const size_t lines = FrameLines(trace.substr(13)).size();
  EXPECT_GE(lines, 1u);
  // The limit of 3 caps the count at 3; at least this test's own frame is present.
  EXPECT_LE(lines, 3u);
}

TEST_F(StackDumpTest, DumpPCAndStackTrace) {
  std::string out;
  DumpPCAndStackTrace(nullptr, nullptr, 0, DebugWriteToString, &out);
  EXPECT_EQ(out, "");
  // No symbol covers a low address.
  void* const stack[] = {reinterpret_cast<void*>(0x20)};
  DumpPCAndStackTrace(reinterpret_cast<void*>(0x10), stack, 1,
                      DebugWriteToString, &out);
  // Both addresses are padded to 18 columns, and with symbolising on each gets "(unknown)".
  EXPECT_EQ(out,
            "    @               0x10  (unknown)\n"
            "    @               0x20  (unknown)\n");
  out.clear();
  // FlagsRestored turns this back on for later tests.
  absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
  DumpPCAndStackTrace(nullptr, stack, 1, DebugWriteToString, &out);
  EXPECT_EQ(out, "    @               0x20\n");
}

TEST(StackDumpWritersTest, EachWriterReceivesTheText) {
  std::ostringstream stream;
  DebugWriteToStream("to a stream\n", &stream);
  EXPECT_EQ(stream.str(), "to a stream\n");

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  DebugWriteToFile("to a file", file);
  std::rewind(file);
  char buffer[32] = {};
  // 9 bytes are read back because DebugWriteToFile writes the text without its terminator.
  EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer) - 1, file), 9u);
  EXPECT_STREQ(buffer, "to a file");
  std::fclose(file);

  std::string registers;
  DumpRegisterContext(nullptr, DebugWriteToString, &registers);
  EXPECT_EQ(registers, "Register dump on this platform in not yet supported\n");
  std::string maps;
  DumpAddressMap(DebugWriteToString, &maps);
  EXPECT_EQ(maps, "");
  EXPECT_EQ(GetSP(nullptr), nullptr);
}

// A global, because a signal handler receives no argument of its own.
std::string* signal_dump = nullptr;
void DumpInHandler(int, siginfo_t*, void* ucontext) {
  DumpPCAndStackTraceForSignalHandler(ucontext, DebugWriteToString,
                                      signal_dump);
}

TEST(StackDumpSignalTest, DumpsTheInterruptedStack) {
  std::string out;
  signal_dump = &out;
  struct sigaction action = {};
  action.sa_sigaction = DumpInHandler;
  // SA_SIGINFO gives the handler the ucontext as its third argument.
  action.sa_flags = SA_SIGINFO;
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
  // raise returns only after the handler has run on this thread, so out is filled before the next
  // line.
  raise(SIGUSR2);
  // Puts back the previous action so later tests see SIGUSR2 as before.
  sigaction(SIGUSR2, &previous, nullptr);
  const std::vector<std::string> lines = FrameLines(out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("PC: @ ", 0), 0u) << lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("    @ ", 0), 0u) << lines[i];
  }
  // The interrupted frames reach back into this test's function.
  EXPECT_NE(out.find("DumpsTheInterruptedStack"), std::string::npos) << out;
}

TEST(SavedStackTraceTest, HoldsAtMostThirtyTwoFrames) {
  SavedStackTrace trace;
  trace.CreateCurrent(0);
  EXPECT_GT(trace.depth, 0);
  EXPECT_LE(trace.depth, 32);
}

TEST(FailureSignalTest, NothingIsInstalledOrRunning) {
  EXPECT_FALSE(ShouldInstallDefaultSignalHandler("failure", SIGSEGV));
  EXPECT_FALSE(UseAlternateStackForSignal(SIGSEGV));
  EXPECT_FALSE(IsFailureSignalHandlerRunning());
  EXPECT_FALSE(InFailureSignalHandler());
  EXPECT_EQ(internal::FailedTid(), -1);
  EXPECT_EQ(absl::GetFlag(FLAGS_install_named_signal_handlers),
            "failure,profiling,stackdump");
  EXPECT_FALSE(ProcessIsDying());
  // The marker cannot be cleared, so it stays set for the rest of the test process.
  SignalThatProcessIsDying();
  EXPECT_TRUE(ProcessIsDying());
}

TEST(StackDumpDeathTest, FatalMessagesShowTheirStackWithinTheMirroredLimit) {
  // The flags are set inside the death statement, so only the dying child sees them. With the
  // limit mirrored as 2, the log prints exactly two unsymbolised frame lines after the header.
  EXPECT_DEATH(
      {
        absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
        absl::SetFlag(&FLAGS_dump_stack_frames_limit, 2);
        LOG(FATAL) << "stop here";
      },
      "stop here\n\\*\\*\\* Check failure stack trace: \\*\\*\\*\n"
      "    @ +0x[0-9a-f]+\n    @ +0x[0-9a-f]+\n$");
}

}  // namespace
}  // namespace base
