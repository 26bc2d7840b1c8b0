#include "base/logging.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace {

ABSL_CONST_INIT absl::Mutex sinks_mutex(absl::kConstInit);

std::vector<LogSink*>& Sinks() ABSL_EXCLUSIVE_LOCKS_REQUIRED(sinks_mutex) {
  static auto* sinks = new std::vector<LogSink*>;
  return *sinks;
}

}  // namespace

void AddLogSink(LogSink* sink) {
  absl::MutexLock lock(&sinks_mutex);
  Sinks().push_back(sink);
}

void RemoveLogSink(LogSink* sink) {
  absl::MutexLock lock(&sinks_mutex);
  auto& sinks = Sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void WriteLogMessage(absl::LogSeverity severity, const char* file, int line,
                     absl::string_view text, LogSink* sink, bool also_to_log,
                     int verbosity) {
  if (!LogSeverityIsOn(severity)) return;
  const LogEntry entry{severity, file, line, verbosity, text};
  if (sink != nullptr) sink->Send(entry);
  if (sink == nullptr || also_to_log) {
    const std::string out =
        absl::StrCat(std::string(1, absl::LogSeverityName(severity)[0]), " ",
                     file, ":", line, "] ", text, "\n");
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    absl::MutexLock lock(&sinks_mutex);
    for (LogSink* s : Sinks()) s->Send(entry);
  }
  if (severity == absl::LogSeverity::kFatal) std::abort();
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

}  // namespace logging_internal
}  // namespace base
