// Logging and fatal checks.
//
// The kit is built with a minimum log severity of FATAL: messages of a lower
// severity (INFO, WARNING, ERROR and every VLOG) write nothing, and their
// stream arguments are not evaluated. A FATAL message, a failed CHECK or a
// failed DCHECK (in builds without NDEBUG) writes its text to stderr, and to
// every added log sink, followed on stderr by the stack of its caller, and
// aborts the process. A quiet fatal message (LOG(QFATAL), QCHECK) is written
// the same way, without the stack, and ends the process with exit status 1:
// for errors of the user's making, such as a bad setting.
//
//   LOG(FATAL) << "no model " << name;
//   CHECK(ptr != nullptr) << "while loading";
//   CHECK_EQ(a.size(), b.size());   // "Check failed: a.size() == b.size() (3 vs. 4) "
//   CHECK_OK(status);               // anything with ok() and ToString()
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <ostream>
#include <sstream>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/base/optimization.h"
#include "absl/strings/string_view.h"
#include "base/check_op.h"

namespace base {

// Messages below this severity write nothing.
inline constexpr absl::LogSeverity kMinLogSeverity = absl::LogSeverity::kFatal;

// True when a message of `severity` is written at all.
constexpr bool LogSeverityIsOn(absl::LogSeverity severity) {
  return static_cast<int>(severity) >= static_cast<int>(kMinLogSeverity);
}

// One message as a sink receives it.
struct LogEntry {
  absl::LogSeverity severity;
  const char* file;
  int line;
  int verbosity;  // the VLOG level, or -1 when the message has none
  absl::string_view text;
};

// The line a message is written as: "<severity letter> <file>:<line>] "
// (the prefix), the text and a newline.
std::string FormatLogLine(const LogEntry& entry);

// A destination of log messages besides stderr.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Send(const LogEntry& entry) = 0;
};

// Adds or removes a process-wide sink that receives every written message.
void AddLogSink(LogSink* sink);
void RemoveLogSink(LogSink* sink);

// A FATAL message is followed on stderr by the stack of its caller: at most
// `max_frames` frames (negative: none), with symbol names when `on`. The
// process runtime's stack-dump flags set both.
void EnableSymbolizeLogStackTrace(bool on);
void SetMaxFramesInLogStackTrace(int max_frames);

// Writes one message of `text` at `severity`, unless the severity is below
// kMinLogSeverity. With `sink`, the message goes to that sink, and to stderr
// and the process-wide sinks only when `also_to_log` is true. A FATAL message
// aborts the process after it is written (and after the process runtime's
// fatal-message hook, when it is linked in, has recorded it).
void WriteLogMessage(absl::LogSeverity severity, const char* file, int line,
                     absl::string_view text, LogSink* sink = nullptr,
                     bool also_to_log = true, int verbosity = -1);

// Writes a FATAL message of `text` without the stack and exits with status 1.
[[noreturn]] void WriteQuietFatalMessage(const char* file, int line,
                                         absl::string_view text);

namespace logging_internal {

// Collects the streamed text of one LOG statement; writes it when destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, absl::LogSeverity severity)
      : file_(file), line_(line), severity_(severity) {}
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();
  std::ostream& stream() { return stream_; }

 protected:
  void Flush();

  const char* file_;
  int line_;
  absl::LogSeverity severity_;
  std::ostringstream stream_;
};

class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line)
      : LogMessage(file, line, absl::LogSeverity::kFatal) {}
  // Takes ownership of the text of a failed comparison check.
  LogMessageFatal(const char* file, int line, std::string* failure);
  [[noreturn]] ~LogMessageFatal();
};

class LogMessageQuietFatal : public LogMessage {
 public:
  LogMessageQuietFatal(const char* file, int line)
      : LogMessage(file, line, absl::LogSeverity::kFatal) {}
  [[noreturn]] ~LogMessageQuietFatal();
};

// Turns a streamed expression into void, so that the statement forms below
// can be the two branches of a conditional expression.
struct Voidify {
  void operator&(const std::ostream&) {}
};

template <typename S>
std::string* CheckOkImpl(const S& status, const char* expression) {
  if (ABSL_PREDICT_TRUE(status.ok())) return nullptr;
  return new std::string(std::string(expression) + " is OK (" +
                         status.ToString() + ")");
}

}  // namespace logging_internal
}  // namespace base

#define FK_LOG_IMPL_(severity)                                           \
  !::base::LogSeverityIsOn(severity)                                     \
      ? (void)0                                                          \
      : ::base::logging_internal::Voidify() &                            \
            ::base::logging_internal::LogMessage(__FILE__, __LINE__, severity) \
                .stream()

#define FK_LOG_INFO FK_LOG_IMPL_(::absl::LogSeverity::kInfo)
#define FK_LOG_WARNING FK_LOG_IMPL_(::absl::LogSeverity::kWarning)
#define FK_LOG_ERROR FK_LOG_IMPL_(::absl::LogSeverity::kError)
// A statement that streams into a message of class `message_class`, which
// ends the process when the statement ends.
#define FK_LOG_ENDING_(message_class) \
  ::base::logging_internal::Voidify() & \
      ::base::logging_internal::message_class(__FILE__, __LINE__).stream()
#define FK_LOG_FATAL FK_LOG_ENDING_(LogMessageFatal)
#define FK_LOG_QFATAL FK_LOG_ENDING_(LogMessageQuietFatal)

#define LOG(severity) FK_LOG_##severity
// Verbose messages are INFO messages: below the threshold, they write nothing.
#define VLOG(level) FK_LOG_INFO
#define VLOG_IS_ON(level) ::base::LogSeverityIsOn(::absl::LogSeverity::kInfo)

// `text` is the condition as written, taken before its macros expand.
#define FK_CHECK_IMPL_(condition, text, message_class) \
  ABSL_PREDICT_TRUE(condition)                         \
  ? (void)0                                            \
  : FK_LOG_ENDING_(message_class) << "Check failed: " text " "
#define CHECK(condition) FK_CHECK_IMPL_(condition, #condition, LogMessageFatal)
#define QCHECK(condition) \
  FK_CHECK_IMPL_(condition, #condition, LogMessageQuietFatal)

#define FK_CHECK_OP_(name, op, a, b)                                       \
  while (std::string* fk_check_op_failure =                                \
             ::base::logging_internal::Check##name##Impl((a), (b),         \
                                                         #a " " #op " " #b)) \
  ::base::logging_internal::LogMessageFatal(__FILE__, __LINE__,            \
                                            fk_check_op_failure)           \
      .stream()

#define CHECK_EQ(a, b) FK_CHECK_OP_(_EQ, ==, a, b)
#define CHECK_NE(a, b) FK_CHECK_OP_(_NE, !=, a, b)
#define CHECK_LT(a, b) FK_CHECK_OP_(_LT, <, a, b)
#define CHECK_LE(a, b) FK_CHECK_OP_(_LE, <=, a, b)
#define CHECK_GT(a, b) FK_CHECK_OP_(_GT, >, a, b)
#define CHECK_GE(a, b) FK_CHECK_OP_(_GE, >=, a, b)

#define CHECK_OK(status)                                                     \
  while (std::string* fk_check_ok_failure =                                  \
             ::base::logging_internal::CheckOkImpl((status), #status))       \
  ::base::logging_internal::LogMessageFatal(__FILE__, __LINE__,              \
                                            fk_check_ok_failure)             \
      .stream()

#ifdef NDEBUG
// Not evaluated, but still compiled, so that they cannot rot.
#define FK_DCHECK_IGNORE_(...) \
  while (false) CHECK(true || (__VA_ARGS__))
#define DCHECK(condition) FK_DCHECK_IGNORE_(condition)
#define DCHECK_EQ(a, b) FK_DCHECK_IGNORE_((a) == (b))
#define DCHECK_NE(a, b) FK_DCHECK_IGNORE_((a) != (b))
#define DCHECK_LT(a, b) FK_DCHECK_IGNORE_((a) < (b))
#define DCHECK_LE(a, b) FK_DCHECK_IGNORE_((a) <= (b))
#define DCHECK_GT(a, b) FK_DCHECK_IGNORE_((a) > (b))
#define DCHECK_GE(a, b) FK_DCHECK_IGNORE_((a) >= (b))
#define DCHECK_OK(status) FK_DCHECK_IGNORE_((status).ok())
#else
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)
#define DCHECK_OK(status) CHECK_OK(status)
#endif

#endif  // BASE_LOGGING_H_
