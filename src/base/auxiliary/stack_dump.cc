/*
 * Turns the current call stack, a saved stack or the stack of a signal context into frame lines,
 * and hands each line in turn to a DebugWriter callback along with its opaque argument. It also
 * defines the flags that govern these dumps. The change callbacks of two flags copy the flag
 * values into symbolize_mirror and into the logging layer, so DumpStackTrace reads the mirror
 * rather than the flag. Lines are built in fixed stack buffers, and the signal-context dump also
 * passes its frames to any registered debug stack-trace hook. The dying marker and the failure
 * thread id are atomics, read and written with relaxed order.
 */
#include "base/auxiliary/stack_dump.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "absl/base/attributes.h"
#include "absl/base/optimization.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "base/logging.h"

namespace {

// Kept equal to the flag by its change callback.
std::atomic<bool> symbolize_mirror{true};

}  // namespace

ABSL_FLAG(bool, symbolize_stacktrace, true,
          "Symbolize the stack trace in stack dumps.")
    .OnUpdate([] {
      // Each SetFlag runs this, so the mirror and the logging layer's symbolising switch follow
      // the flag.
      const bool on = absl::GetFlag(FLAGS_symbolize_stacktrace);
      symbolize_mirror.store(on, std::memory_order_relaxed);
      base::EnableSymbolizeLogStackTrace(on);
    });
ABSL_FLAG(int, dump_stack_frames_limit, 128,
          "Most frames in a stack dump.")
    .OnUpdate([] {
      // The logging layer gets the same limit, so its fatal-message stacks stop at the same count;
      // the death test sets 2 and expects two frame lines.
      base::SetMaxFramesInLogStackTrace(
          absl::GetFlag(FLAGS_dump_stack_frames_limit));
    });
ABSL_FLAG(bool, dump_all_maps_on_failure, false,
          "Dump all address maps on failure.");
ABSL_FLAG(bool, skip_address_map, false, "Skip the address map in dumps.");
ABSL_FLAG(bool, install_signal_handlers, false,
          "Install the failure signal handlers.");
ABSL_FLAG(std::string, install_named_signal_handlers,
          "failure,profiling,stackdump",
          "The signal handlers to install, by name.");
ABSL_FLAG(bool, use_alternate_stack_for_signal_handlers, true,
          "Run signal handlers on an alternate stack.");
ABSL_FLAG(bool, alarm_on_failure, true, "Set an alarm on failure.");

namespace base {
namespace {

std::atomic<bool> process_is_dying{false};
// -1 stands for no thread running the failure handler, and IsFailureSignalHandlerRunning compares
// against it.
std::atomic<int> failed_tid{-1};

// This is the width of "0x" plus 16 hex digits, so 64-bit addresses line up; shorter ones are
// padded on the left with blanks, e.g. "0x10" gets 14 blanks.
constexpr int kPointerWidth = 18;
// Sets the size of the signal dump's frame arrays, whatever the limit flag says.
constexpr int kMaxSignalFrames = 128;

// One frame line, handed to the writer at once.
void WriteFrameLine(void* pc, bool symbolize, DebugWriter* writer, void* arg) {
  if (symbolize) {
    char symbol[1024];
    const char* text = "(unknown)";
    // A return address may point just past its calling function.
    if (absl::Symbolize(static_cast<char*>(pc) - 1, symbol, sizeof(symbol)) ||
        absl::Symbolize(pc, symbol, sizeof(symbol))) {
      text = symbol;
    }
    // When the symbol is long, snprintf cuts the line to 1024 bytes and keeps it zero-terminated.
    char line[1024];
    std::snprintf(line, sizeof(line), "    @ %*p  %s\n", kPointerWidth, pc,
                  text);
    writer(line, arg);
  } else {
    // Without a symbol a line holds at most 6 + 18 + 1 characters, well within 100.
    char line[100];
    std::snprintf(line, sizeof(line), "    @ %*p\n", kPointerWidth, pc);
    writer(line, arg);
  }
}

}  // namespace

void DebugWriteToStderr(const char* text, void*) {
  // Uses absl's async-signal-safe write, so the dump can run inside a signal handler; arg is not
  // read.
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(text, std::strlen(text));
}

void DebugWriteToStream(const char* text, void* stream) {
  static_cast<std::ostream*>(stream)->write(text, std::strlen(text));
}

void DebugWriteToFile(const char* text, void* file) {
  std::fwrite(text, std::strlen(text), 1, static_cast<FILE*>(file));
}

void DebugWriteToString(const char* text, void* string) {
  static_cast<std::string*>(string)->append(text);
}

ABSL_ATTRIBUTE_NOINLINE std::string CurrentStackTrace() {
  std::string result = "Stack trace:\n";
  // A skip of 1 drops this function's frame (DumpStackTrace drops its own), so the caller's frame
  // comes first.
  DumpStackTrace(1, DebugWriteToString, &result);
  return result;
}

ABSL_ATTRIBUTE_NOINLINE void DumpStackTrace(int skip, DebugWriter* writer,
                                            void* arg) {
  // skip + 1 also drops this frame. The limit is read from the flag on each call, while the
  // symbolising choice comes from the mirror.
  absl::debugging_internal::DumpStackTrace(
      skip + 1, absl::GetFlag(FLAGS_dump_stack_frames_limit),
      symbolize_mirror.load(std::memory_order_relaxed), writer, arg);
  // This frame must stay on the stack for the count of frames to drop.
  ABSL_BLOCK_TAIL_CALL_OPTIMIZATION();
}

void DumpPCAndStackTrace(void* pc, void* const* stack, int depth,
                         DebugWriter* writer, void* arg) {
  // A null pc writes no line, so a caller with only a stack passes nullptr; with null pc and depth
  // 0 nothing at all is written.
  if (pc != nullptr) {
    WriteFrameLine(pc, absl::GetFlag(FLAGS_symbolize_stacktrace), writer, arg);
  }
  for (int i = 0; i < depth; ++i) {
    WriteFrameLine(stack[i], absl::GetFlag(FLAGS_symbolize_stacktrace), writer,
                   arg);
  }
}

void DumpPCAndStackTraceForSignalHandler(void* ucontext, DebugWriter* writer,
                                         void* arg) {
  void* const pc = absl::debugging_internal::GetProgramCounter(ucontext);
  // One slot of the limit goes to the program counter. At 128 the stack gets 127 frames; at a
  // limit of 1 or below the budget is 0 or less and no frames are collected.
  const int budget =
      std::min(absl::GetFlag(FLAGS_dump_stack_frames_limit), kMaxSignalFrames) -
      1;
  // One more slot in front for the program counter handed to the hook.
  void* frames[kMaxSignalFrames];
  // Frames are stored from frames[1] on, so frames[0] can take pc later without a copy.
  void** const stack = frames + 1;
  int sizes[kMaxSignalFrames];
  int dropped = 0;
  const int depth =
      budget > 0 ? absl::GetStackFramesWithContext(stack, sizes, budget, 1,
                                                   ucontext, &dropped)
                 : 0;
  // absl writes the "PC: @ " line and then the frames with their sizes; the signal test checks
  // that prefix.
  absl::debugging_internal::DumpPCAndFrameSizesAndStackTrace(
      pc, stack, sizes, depth, dropped,
      absl::GetFlag(FLAGS_symbolize_stacktrace), writer, arg);
  // When pc is known, the hook sees it as the first of depth + 1 addresses; otherwise it sees only
  // the collected stack.
  if (auto hook = absl::debugging_internal::GetDebugStackTraceHook()) {
    if (pc != nullptr) {
      frames[0] = pc;
      hook(frames, depth + 1, writer, arg);
    } else {
      hook(stack, depth, writer, arg);
    }
  }
}

ABSL_ATTRIBUTE_NOINLINE void SavedStackTrace::CreateCurrent(int skip) {
  // 32 is the size of stack; skip + 1 also leaves this function's frame out.
  depth = absl::GetStackTrace(stack, 32, skip + 1);
}

void DumpRegisterContext(void*, DebugWriter* writer, void* arg) {
  writer("Register dump on this platform in not yet supported\n", arg);
}

void DumpAddressMap(DebugWriter*, void*) {}

void* GetSP(void*) { return nullptr; }

void SignalThatProcessIsDying() {
  // Nothing in this file stores false, so once set the marker stays set.
  process_is_dying.store(true, std::memory_order_relaxed);
}

bool ProcessIsDying() {
  return process_is_dying.load(std::memory_order_relaxed);
}

namespace internal {
int FailedTid() { return failed_tid.load(std::memory_order_relaxed); }
}  // namespace internal

}  // namespace base

bool ShouldInstallDefaultSignalHandler(std::string_view, int) { return false; }

bool UseAlternateStackForSignal(int) { return false; }

bool InFailureSignalHandler() {
  // A thread id is never -1, so this is false while no failure handler is recorded.
  return base::internal::FailedTid() == absl::base_internal::GetTID();
}

bool IsFailureSignalHandlerRunning() {
  return base::internal::FailedTid() != -1;
}
