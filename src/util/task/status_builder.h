// util::StatusBuilder: how the kit's components return errors. A builder
// starts from a status (or a canonical code) and the caller's source
// location, collects text streamed into it, and when converted to a Status
// joins that text to the status's message, logs the result if asked to, and
// appends the caller's source location.
//
//   return util::InvalidArgumentErrorBuilder(UTIL_LOC) << "bad width " << w;
//   return util::StatusBuilder(status, UTIL_LOC).SetAppend() << " while loading";
//
// A builder of an OK status allocates nothing and ignores what is streamed
// into it. The kit logs only at FATAL severity (base/logging.h): the logging
// settings below decide when a message is due, and only FATAL messages are
// written (and end the process).
#ifndef UTIL_TASK_STATUS_BUILDER_H_
#define UTIL_TASK_STATUS_BUILDER_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/time/time.h"
#include "base/logging.h"
#include "util/task/source_location.h"
#include "util/task/status.h"

namespace util {

class ABSL_MUST_USE_RESULT StatusBuilder {
 public:
  // How streamed text joins the status's message.
  enum class MessageJoinStyle {
    kAnnotate = 0,  // "<message>; <text>" (the text alone after an empty message)
    kAppend = 1,    // "<message><text>"
    kPrepend = 2,   // "<text><message>"
  };

  // An OK builder with an empty source location.
  StatusBuilder() = default;
  StatusBuilder(const Status& status,
                SourceLocation location = SourceLocation::current());
  StatusBuilder(Status&& status,
                SourceLocation location = SourceLocation::current());
  // A builder of an error with `code` and an empty message.
  StatusBuilder(absl::StatusCode code,
                SourceLocation location = SourceLocation::current());

  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&&) = default;
  StatusBuilder& operator=(StatusBuilder&&) = default;
  ~StatusBuilder();

  bool ok() const { return rep_ == nullptr; }
  absl::StatusCode code() const;
  SourceLocation source_location() const { return location_; }

  // Settings; each does nothing on an OK builder.
  StatusBuilder& SetAppend() &;
  StatusBuilder&& SetAppend() && { return std::move(SetAppend()); }
  StatusBuilder& SetPrepend() &;
  StatusBuilder&& SetPrepend() && { return std::move(SetPrepend()); }
  StatusBuilder& SetNoLogging() &;
  StatusBuilder&& SetNoLogging() && { return std::move(SetNoLogging()); }
  // Logs at `severity` on conversion.
  StatusBuilder& Log(absl::LogSeverity severity) &;
  StatusBuilder&& Log(absl::LogSeverity severity) && {
    return std::move(Log(severity));
  }
  StatusBuilder& LogError() & { return Log(absl::LogSeverity::kError); }
  StatusBuilder&& LogError() && { return std::move(LogError()); }
  StatusBuilder& LogWarning() & { return Log(absl::LogSeverity::kWarning); }
  StatusBuilder&& LogWarning() && { return std::move(LogWarning()); }
  StatusBuilder& LogInfo() & { return Log(absl::LogSeverity::kInfo); }
  StatusBuilder&& LogInfo() && { return std::move(LogInfo()); }
  // Logs at `severity` the 1st, (n+1)-th, (2n+1)-th ... conversion at this
  // builder's source location; an `n` below 1 counts as 1.
  StatusBuilder& LogEveryN(absl::LogSeverity severity, int n) &;
  StatusBuilder&& LogEveryN(absl::LogSeverity severity, int n) && {
    return std::move(LogEveryN(severity, n));
  }
  // Logs at `severity` at most once per `period` at this source location.
  StatusBuilder& LogEvery(absl::LogSeverity severity, absl::Duration period) &;
  StatusBuilder&& LogEvery(absl::LogSeverity severity,
                           absl::Duration period) && {
    return std::move(LogEvery(severity, period));
  }
  // Logs as VLOG(verbose_level) would (at INFO).
  StatusBuilder& VLog(int verbose_level) &;
  StatusBuilder&& VLog(int verbose_level) && {
    return std::move(VLog(verbose_level));
  }
  // Adds the current stack trace to the log message; logs at INFO when no
  // logging was set.
  StatusBuilder& EmitStackTrace() &;
  StatusBuilder&& EmitStackTrace() && { return std::move(EmitStackTrace()); }
  // Sends the log message to `sink` too (AlsoOutputToSink) or only to
  // `sink` (OnlyOutputToSink). The sink is not owned.
  StatusBuilder& AlsoOutputToSink(base::LogSink* sink) &;
  StatusBuilder&& AlsoOutputToSink(base::LogSink* sink) && {
    return std::move(AlsoOutputToSink(sink));
  }
  StatusBuilder& OnlyOutputToSink(base::LogSink* sink) &;
  StatusBuilder&& OnlyOutputToSink(base::LogSink* sink) && {
    return std::move(OnlyOutputToSink(sink));
  }

  // Appends the text of `value` to the message; nothing on an OK builder.
  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (rep_ != nullptr) {
      if (rep_->stream == nullptr) rep_->InitStream();
      *rep_->stream << value;
    }
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }

  // The status: OK for an OK builder; otherwise the status with the text
  // joined, logged as set, with the source location appended. Converting an
  // rvalue empties the builder; converting a const builder converts a copy.
  operator Status() const&;  // NOLINT: converts implicitly
  operator Status() &&;      // NOLINT: converts implicitly

  // Converts the builder and returns what `policy` returns for the status.
  template <typename Policy>
  auto With(Policy&& policy) && {
    return std::forward<Policy>(policy)(Status(std::move(*this)));
  }

  // The text of the status that conversion would give (without logging or
  // changing the builder).
  std::string ToString() const;

  // Joins `text` to the message of `status` in `style`, keeping its space,
  // code, canonical code, payloads and source locations.
  static Status JoinMessageToStatus(Status status, absl::string_view text,
                                    MessageJoinStyle style);

 private:
  enum class LoggingMode {
    kDisabled = 0,
    kLog = 1,
    kVLog = 2,
    kLogEveryN = 3,
    kLogEveryPeriod = 4,
  };

  struct Rep {
    explicit Rep(const Status& s) : status(s) {}
    explicit Rep(Status&& s) : status(std::move(s)) {}
    Rep(const Rep& other);
    void InitStream();
    // The text streamed so far.
    std::string Text() const { return stream == nullptr ? "" : stream->str(); }

    Status status;
    LoggingMode logging_mode = LoggingMode::kDisabled;
    absl::LogSeverity log_severity = absl::LogSeverity::kInfo;
    int verbosity = 0;
    std::uint32_t n = 1;
    absl::Duration period = absl::ZeroDuration();
    // Created at the first <<; holds the streamed text.
    std::unique_ptr<std::ostringstream> stream;
    base::LogSink* sink = nullptr;
    MessageJoinStyle message_join_style = MessageJoinStyle::kAnnotate;
    bool should_log_stack_trace = false;
    bool also_to_log = true;
  };

  void InitRep(const Status& status);
  void InitRep(Status&& status);
  void ConditionallyLog(const Status& status) const;
  Status CreateStatusAndConditionallyLog() &&;

  std::unique_ptr<Rep> rep_;
  SourceLocation location_;
};

std::ostream& operator<<(std::ostream& os, const StatusBuilder& builder);
std::ostream& operator<<(std::ostream& os, StatusBuilder&& builder);

// Builders of an error with the named canonical code and an empty message.
#define UTIL_TASK_DECLARE_BUILDER_(Name) \
  StatusBuilder Name##ErrorBuilder(      \
      SourceLocation location = SourceLocation::current());
UTIL_TASK_DECLARE_BUILDER_(Cancelled)
UTIL_TASK_DECLARE_BUILDER_(Unknown)
UTIL_TASK_DECLARE_BUILDER_(InvalidArgument)
UTIL_TASK_DECLARE_BUILDER_(DeadlineExceeded)
UTIL_TASK_DECLARE_BUILDER_(NotFound)
UTIL_TASK_DECLARE_BUILDER_(AlreadyExists)
UTIL_TASK_DECLARE_BUILDER_(PermissionDenied)
UTIL_TASK_DECLARE_BUILDER_(ResourceExhausted)
UTIL_TASK_DECLARE_BUILDER_(FailedPrecondition)
UTIL_TASK_DECLARE_BUILDER_(Aborted)
UTIL_TASK_DECLARE_BUILDER_(OutOfRange)
UTIL_TASK_DECLARE_BUILDER_(Unimplemented)
UTIL_TASK_DECLARE_BUILDER_(Internal)
UTIL_TASK_DECLARE_BUILDER_(Unavailable)
UTIL_TASK_DECLARE_BUILDER_(DataLoss)
UTIL_TASK_DECLARE_BUILDER_(Unauthenticated)
#undef UTIL_TASK_DECLARE_BUILDER_

namespace status_builder_internal {
// The rate limits of the logging settings, per call site (the address of the
// file-name text and the line). Each call counts as one conversion.
bool LogEveryNAllows(SourceLocation location, std::uint32_t n);
bool LogEveryPeriodAllows(SourceLocation location, absl::Duration period);
}  // namespace status_builder_internal

}  // namespace util

#endif  // UTIL_TASK_STATUS_BUILDER_H_
