/*
 * Sets up the process runtime's side of logging. Load-time initializers register Abseil's
 * raw-logging filter-and-prefix and abort hooks and its internal log function. Initialize must
 * follow SetLoggingFlagsParsed; it adds a MessageCounterSink, whose per-severity counts sit in
 * arrays guarded by stats_mutex and are read by LoggedMessages and LoggedBytes. The fatal-message
 * hook marks the process as dying and copies the line into a static buffer. ReprintFatalMessage
 * writes that buffer to stderr once its ready flag is set.
 */
#include "base/logging_setup.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/base/thread_annotations.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "base/auxiliary/stack_dump.h"

namespace base_logging {
namespace {

// Per severity (INFO, WARNING, ERROR, FATAL).
ABSL_CONST_INIT absl::Mutex stats_mutex(absl::kConstInit);
int64_t logged_messages[4] ABSL_GUARDED_BY(stats_mutex) = {};
int64_t logged_bytes[4] ABSL_GUARDED_BY(stats_mutex) = {};

// INFO through FATAL map to 0 through 3; a negative value maps to INFO and anything above 3 to
// ERROR, so severity 7 is counted at index 2.
int SeverityIndex(absl::LogSeverity severity) {
  const int value = static_cast<int>(severity);
  if (value < 0) return 0;
  if (value > 3) return 2;
  return value;
}

// Added once by Initialize and never removed or freed.
MessageCounterSink* counter_log_sink = nullptr;

std::atomic<bool> logging_flags_parsed{false};

// The last fatal line.
char fatal_message[512];
const char* fatal_message_text = nullptr;
size_t fatal_message_length = 0;
// Stored last with release and read with acquire, so a reader that sees true also sees the text
// and length written before it.
std::atomic<bool> fatal_message_ready{false};

}  // namespace

DeferredFunction Initialize() {
  // A FATAL raw log ends the process here.
  if (!logging_internal::LoggingFlagsParsed()) {
    absl::raw_logging_internal::RawLog(
        absl::LogSeverity::kFatal, "logging", __LINE__, "Check %s failed: %s",
        "logging_internal::LoggingFlagsParsed()",
        "base_logging::Initialize() must be called after flag parsing");
  }
  const DeferredFunction deferred = InitializeRemoteDebugLogging();
  if (counter_log_sink == nullptr) {
    counter_log_sink = new MessageCounterSink;
    base::AddLogSink(counter_log_sink);
  }
  return deferred;
}

int64_t LoggedMessages(absl::LogSeverity severity) {
  absl::MutexLock lock(&stats_mutex);
  return logged_messages[SeverityIndex(severity)];
}

int64_t LoggedBytes(absl::LogSeverity severity) {
  absl::MutexLock lock(&stats_mutex);
  return logged_bytes[SeverityIndex(severity)];
}

void MessageCounterSink::Send(const base::LogEntry& entry) {
  // The line is formatted before the lock is taken, so formatting never holds stats_mutex.
  const size_t length = base::FormatLogLine(entry).size();
  absl::MutexLock lock(&stats_mutex);
  const int index = SeverityIndex(entry.severity);
  ++logged_messages[index];
  logged_bytes[index] += static_cast<int64_t>(length);
}

namespace logging_internal {

bool LoggingFlagsParsed() {
  return logging_flags_parsed.load(std::memory_order_acquire);
}

void SetLoggingFlagsParsed() {
  logging_flags_parsed.store(true, std::memory_order_release);
}

void RecordFatalMessage(absl::string_view line) {
  // Without its final newline; a line too short to have one loses nothing.
  size_t n = line.size();
  if (n > 0 && line[n - 1] == '\n') --n;
  // One byte stays free for the newline: a 610-byte line (a 10-byte prefix, 600 bytes of text and
  // a newline) drops to 609, is cut to 511, and ends as 512 bytes.
  n = std::min<size_t>(n, sizeof(fatal_message) - 1);
  std::memcpy(fatal_message, line.data(), n);
  // An empty line is stored as "\n", and a line that ended in two newlines keeps only one.
  if (n == 0 || fatal_message[n - 1] != '\n') fatal_message[n++] = '\n';
  fatal_message_text = fatal_message;
  fatal_message_length = n;
  fatal_message_ready.store(true, std::memory_order_release);
}

void ReprintFatalMessage() {
  if (!fatal_message_ready.load(std::memory_order_acquire)) return;
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(
      fatal_message_text, fatal_message_length);
}

}  // namespace logging_internal
}  // namespace base_logging

namespace base_raw_log {
namespace raw_log_internal {
namespace {

bool Quorvane3LogFilterAndPrefixHook(absl::LogSeverity severity,
                                     const char* file, int line, char** buf,
                                     int* buf_size) {
  if (!base::LogSeverityIsOn(severity)) return false;
  timespec now;
  // If the clock fails, the prefix shows a zero time.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) now = timespec{};
  tm utc;
  gmtime_r(&now.tv_sec, &utc);
  const char* base_name = file;
  // The base name follows the last separator of either kind: "a\\b/c\\d.cc" gives "d.cc".
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base_name = p + 1;
  }
  const int written = absl::SNPrintF(
      *buf, static_cast<size_t>(*buf_size),
      "%c%02d%02d %02d:%02d:%02d.%06d %5d %s:%d] ",
      absl::LogSeverityName(severity)[0], utc.tm_mon + 1, utc.tm_mday,
      utc.tm_hour, utc.tm_min, utc.tm_sec,
      static_cast<int>(now.tv_nsec / 1000),
      static_cast<int>(absl::base_internal::GetTID()), base_name, line);
  // SNPrintF may return more than the buffer holds when it truncates, or a negative value on
  // error; clamping keeps the advanced pointer inside the buffer.
  const int used = std::clamp(written, 0, *buf_size);
  *buf += used;
  *buf_size -= used;
  return true;
}

void Quorvane3AbortHook(const char*, int, const char*, const char*,
                        const char*) {
  base::DumpStackTrace(1, base::DebugWriteToStderr, nullptr);
  std::abort();
}

}  // namespace

void InstallQuorvane3Hooks() {
  static absl::once_flag once;
  // call_once makes the registration happen once, even if this is called again after the load-time
  // call below.
  absl::call_once(once, [] {
    absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(
        Quorvane3LogFilterAndPrefixHook);
    absl::raw_logging_internal::RegisterAbortHook(Quorvane3AbortHook);
  });
}

namespace {
// The comma expression runs the installer during static initialization.
const bool hooks_installed = (InstallQuorvane3Hooks(), true);
}  // namespace

}  // namespace raw_log_internal
}  // namespace base_raw_log

void Quorvane3AbseilInternalLog::Hook(absl::LogSeverity severity,
                                      const char* file, int line,
                                      const std::string& message) {
  // Non-fatal internal messages are dropped; a fatal one goes through WriteLogMessage, which
  // aborts.
  if (severity != absl::LogSeverity::kFatal) return;
  base::WriteLogMessage(absl::LogSeverity::kFatal, file, line, message);
}

namespace {
const bool internal_log_hooked =
    (absl::raw_logging_internal::RegisterInternalLogFunction(
         Quorvane3AbseilInternalLog::Hook),
     true);
}  // namespace

extern "C" {

base_logging::DeferredFunction InitializeRemoteDebugLogging() {
  // Null means there is no deferred step; Initialize returns it unchanged.
  return nullptr;
}

void TESSELOx_AbslInternalOnFatalLogMessage(const base::LogEntry& entry) {
  base::SignalThatProcessIsDying();
  base_logging::logging_internal::RecordFatalMessage(
      base::FormatLogLine(entry));
}

}  // extern "C"

void base_go_crash_ReportLogFatal() {}
