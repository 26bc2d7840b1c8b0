#include "base/logging.h"

#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/stacktrace.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace {

ABSL_CONST_INIT absl::Mutex sinks_mutex(absl::kConstInit);

// Abseil's x86 stack walker follows frame pointers and stops at the first
// frame compiled without them, which is every frame of the kit; the
// unwinder below walks the call-frame tables instead. Abseil counts frames by
// return address, from the one into the unwinder's caller: the unwinder's own
// frame is one more to skip.
struct UnwindState {
  void** pcs;
  int* sizes;
  int max_depth;
  int skip;
  int depth;
  int dropped;
};

_Unwind_Reason_Code UnwindStep(_Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  const uintptr_t pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_END_OF_STACK;
  if (state->skip > 0) {
    --state->skip;
  } else if (state->depth < state->max_depth) {
    state->pcs[state->depth] = reinterpret_cast<void*>(pc);
    if (state->sizes != nullptr) state->sizes[state->depth] = 0;  // unknown
    ++state->depth;
  } else if (++state->dropped >= 1024) {
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

ABSL_ATTRIBUTE_NOINLINE int UnwindCallFrames(void** pcs, int* sizes,
                                             int max_depth, int skip_count,
                                             const void*,
                                             int* min_dropped_frames) {
  UnwindState state{pcs, sizes, max_depth, skip_count + 1, 0, 0};
  _Unwind_Backtrace(UnwindStep, &state);
  if (min_dropped_frames != nullptr) *min_dropped_frames = state.dropped;
  return state.depth;
}

// Installed at load time, after one walk that loads the unwinder's tables
// (so that later walks, also in signal handlers, allocate nothing).
const bool unwinder_installed = [] {
  void* pc;
  UnwindCallFrames(&pc, nullptr, 1, 0, nullptr, nullptr);
  absl::SetStackUnwinder(UnwindCallFrames);
  return true;
}();

std::atomic<bool> symbolize_stack_trace{true};
std::atomic<int> max_stack_frames{64};

void WriteToStderr(const char* text, void*) { std::fputs(text, stderr); }

// The stack of the function that logged, below the logging's own frames.
ABSL_ATTRIBUTE_NOINLINE void WriteFatalStackTrace() {
  const int max_frames = max_stack_frames.load(std::memory_order_relaxed);
  if (max_frames <= 0) return;
  std::fputs("*** Check failure stack trace: ***\n", stderr);
  absl::debugging_internal::DumpStackTrace(
      1, max_frames, symbolize_stack_trace.load(std::memory_order_relaxed),
      WriteToStderr, nullptr);
  std::fflush(stderr);
}

std::vector<LogSink*>& Sinks() ABSL_EXCLUSIVE_LOCKS_REQUIRED(sinks_mutex) {
  static auto* sinks = new std::vector<LogSink*>;
  return *sinks;
}

}  // namespace
}  // namespace base

// Records the text of a fatal message; defined by the process runtime's
// logging set-up when a program links it.
extern "C" ABSL_ATTRIBUTE_WEAK void TESSELOx_AbslInternalOnFatalLogMessage(
    const base::LogEntry& entry);

namespace base {

std::string FormatLogLine(const LogEntry& entry) {
  return absl::StrCat(
      absl::string_view(absl::LogSeverityName(entry.severity), 1), " ",
      entry.file, ":", entry.line, "] ", entry.text, "\n");
}

void AddLogSink(LogSink* sink) {
  absl::MutexLock lock(&sinks_mutex);
  Sinks().push_back(sink);
}

void RemoveLogSink(LogSink* sink) {
  absl::MutexLock lock(&sinks_mutex);
  auto& sinks = Sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void EnableSymbolizeLogStackTrace(bool on) {
  symbolize_stack_trace.store(on, std::memory_order_relaxed);
}

void SetMaxFramesInLogStackTrace(int max_frames) {
  max_stack_frames.store(max_frames, std::memory_order_relaxed);
}

namespace {

// Writes `entry` to `sink`, and to stderr and every added sink unless only
// `sink` is to have it; a FATAL entry is then recorded as the fatal message.
void SendEntry(const LogEntry& entry, LogSink* sink, bool also_to_log) {
  if (sink != nullptr) sink->Send(entry);
  if (sink == nullptr || also_to_log) {
    const std::string out = FormatLogLine(entry);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    absl::MutexLock lock(&sinks_mutex);
    for (LogSink* s : Sinks()) s->Send(entry);
  }
  if (entry.severity == absl::LogSeverity::kFatal &&
      &TESSELOx_AbslInternalOnFatalLogMessage != nullptr) {
    TESSELOx_AbslInternalOnFatalLogMessage(entry);
  }
}

}  // namespace

void WriteLogMessage(absl::LogSeverity severity, const char* file, int line,
                     absl::string_view text, LogSink* sink, bool also_to_log,
                     int verbosity) {
  if (!LogSeverityIsOn(severity)) return;
  SendEntry(LogEntry{severity, file, line, verbosity, text}, sink,
            also_to_log);
  if (severity == absl::LogSeverity::kFatal) {
    WriteFatalStackTrace();
    std::abort();
  }
}

void WriteQuietFatalMessage(const char* file, int line,
                            absl::string_view text) {
  SendEntry(LogEntry{absl::LogSeverity::kFatal, file, line, -1, text}, nullptr,
            true);
  std::_Exit(1);
}

namespace logging_internal {

void LogMessage::Flush() {
  WriteLogMessage(severity_, file_, line_, stream_.str());
}

LogMessage::~LogMessage() { Flush(); }

LogMessageFatal::LogMessageFatal(const char* file, int line,
                                 std::string* failure)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  stream_ << "Check failed: " << *failure << " ";
  delete failure;
}

LogMessageFatal::~LogMessageFatal() {
  Flush();
  std::abort();  // not reached: a fatal message aborts when written
}

LogMessageQuietFatal::~LogMessageQuietFatal() {
  WriteQuietFatalMessage(file_, line_, stream_.str());
}

}  // namespace logging_internal
}  // namespace base
