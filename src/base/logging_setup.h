// The logging set-up of the process runtime, in every program that links
// this library:
//
// - at load time, Abseil's raw logging gets a filter-and-prefix hook (raw
//   messages below the kit's minimum severity, FATAL, are dropped; the rest
//   get a "<severity><mmdd> <hh:mm:ss.uuuuuu> <thread> <file>:<line>] "
//   prefix) and an abort hook that dumps the stack, and Abseil's internal
//   log function drops every message but a fatal one;
// - the line of the last fatal message is recorded, so that it can be
//   printed again;
// - base_logging::Initialize, which start-up runs right after the flags are
//   parsed, adds a sink that counts the messages and bytes logged per
//   severity.
#ifndef BASE_LOGGING_SETUP_H_
#define BASE_LOGGING_SETUP_H_

#include <cstdint>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "base/logging.h"

namespace base_logging {

// A function start-up runs at its very end; null when there is none.
using DeferredFunction = void (*)();

// Adds the counting sink (once). The logging flags must have been marked as
// parsed: otherwise the process stops. Returns the deferred function of
// remote debug logging.
DeferredFunction Initialize();

// Messages, and bytes of their whole lines, logged at `severity` since the
// counting sink was added. Below INFO counts as INFO, above FATAL as ERROR.
int64_t LoggedMessages(absl::LogSeverity severity);
int64_t LoggedBytes(absl::LogSeverity severity);

// Counts each message it receives and the length of its line.
class MessageCounterSink : public base::LogSink {
 public:
  void Send(const base::LogEntry& entry) override;
};

namespace logging_internal {

// Set by start-up once the flags are parsed.
bool LoggingFlagsParsed();
void SetLoggingFlagsParsed();

// Records a fatal line (prefix, text and newline): at most 511 bytes of it
// without its final newline, then a newline.
void RecordFatalMessage(absl::string_view line);
// Writes the recorded fatal line to stderr again; nothing when there is
// none.
void ReprintFatalMessage();

}  // namespace logging_internal
}  // namespace base_logging

namespace base_raw_log {
namespace raw_log_internal {
// Installs the raw-logging hooks, once per process (load time does).
void InstallQuorvane3Hooks();
}  // namespace raw_log_internal
}  // namespace base_raw_log

// Abseil's internal log function: drops all but fatal messages, which end
// the process through the kit's logging, at the given place.
struct Quorvane3AbseilInternalLog {
  static void Hook(absl::LogSeverity severity, const char* file, int line,
                   const std::string& message);
};

extern "C" {
// Remote debug logging: none here (null).
base_logging::DeferredFunction InitializeRemoteDebugLogging();
// Marks the process as dying and records the fatal message's line; the
// logging layer calls it before it aborts.
void TESSELOx_AbslInternalOnFatalLogMessage(const base::LogEntry& entry);
}

// Does nothing here.
void base_go_crash_ReportLogFatal();

#endif  // BASE_LOGGING_SETUP_H_
