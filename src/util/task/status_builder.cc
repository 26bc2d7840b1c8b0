/*
 * Implements the error builder. A non-OK status and its settings live in a heap Rep that exists
 * only while the builder holds an error, so every setter and every stream does nothing on an OK
 * builder. Settings and streamed text collect in the Rep. Converting an rvalue joins the text to
 * the status message, asks the per-call-site rate tables whether to log, appends the builder's
 * source location and then drops the Rep, which leaves the builder OK. Copies deep-copy the Rep,
 * including text already streamed, so ToString and the const conversions work on copies and leave
 * the original unchanged.
 */
#include "util/task/status_builder.h"

#include <algorithm>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/auxiliary/stack_dump.h"

namespace util {

namespace status_builder_internal {
namespace {

// A call site: the address of its file-name text and its line.
using SiteKey = std::pair<const char*, std::uint32_t>;

// Holds one value per call site behind a mutex. The counter table and the time table are separate
// instances because V differs.
template <typename V>
struct SiteTable {
  absl::Mutex mutex;
  absl::flat_hash_map<SiteKey, V> entries ABSL_GUARDED_BY(mutex);
};

template <typename V>
SiteTable<V>& GetSiteTable() {
  // Allocated once per V and never deleted, so the table is never destroyed at exit.
  // Function-local static initialisation makes the first call thread-safe.
  static auto* table = new SiteTable<V>;
  return *table;
}

}  // namespace

// Passes the 1st, (n+1)-th, (2n+1)-th ... call for a site. The count is read and bumped under the
// lock, so concurrent callers each see a distinct count. With n = 3, counts 0..6 give true, false,
// false, true, false, false, true. An n of 0 is treated as 1, so then every call passes.
bool LogEveryNAllows(SourceLocation location, std::uint32_t n) {
  auto& table = GetSiteTable<std::uint32_t>();
  std::uint32_t count;
  {
    absl::MutexLock lock(&table.mutex);
    // operator[] inserts a zero counter on a site's first call.
    std::uint32_t& entry = table.entries[{location.file_name(), location.line()}];
    count = entry++;
  }
  return count % std::max<std::uint32_t>(n, 1) == 0;
}

// Allows a call once the current time has reached the site's next allowed time, then moves that
// time one period ahead. A new site starts at the Unix epoch, so its first call passes; with a
// one-hour period a second call right after is refused. A zero or negative period lets every call
// through.
bool LogEveryPeriodAllows(SourceLocation location, absl::Duration period) {
  auto& table = GetSiteTable<absl::Time>();
  const absl::Time now = absl::Now();
  absl::MutexLock lock(&table.mutex);
  auto inserted = table.entries.try_emplace(
      {location.file_name(), location.line()}, absl::UnixEpoch());
  absl::Time& next = inserted.first->second;
  if (now < next) return false;
  next = now + period;
  return true;
}

}  // namespace status_builder_internal

// Copies every setting, and when text was streamed, gives the copy a new stream seeded with that
// text. The stream is held by unique_ptr and cannot be shared, so each builder's later << changes
// only its own message.
StatusBuilder::Rep::Rep(const Rep& other)
    : status(other.status),
      logging_mode(other.logging_mode),
      log_severity(other.log_severity),
      verbosity(other.verbosity),
      n(other.n),
      period(other.period),
      sink(other.sink),
      message_join_style(other.message_join_style),
      should_log_stack_trace(other.should_log_stack_trace),
      also_to_log(other.also_to_log) {
  if (other.stream != nullptr) {
    InitStream();
    *stream << other.stream->str();
  }
}

void StatusBuilder::Rep::InitStream() {
  stream = std::make_unique<std::ostringstream>();
}

// An OK status leaves rep_ null; ok(), code() and every setter use that null to recognise an OK
// builder.
void StatusBuilder::InitRep(const Status& status) {
  if (!status.ok()) rep_ = std::make_unique<Rep>(status);
}

void StatusBuilder::InitRep(Status&& status) {
  if (!status.ok()) rep_ = std::make_unique<Rep>(std::move(status));
}

StatusBuilder::StatusBuilder(const Status& status, SourceLocation location)
    : location_(location) {
  InitRep(status);
}

StatusBuilder::StatusBuilder(Status&& status, SourceLocation location)
    : location_(location) {
  InitRep(std::move(status));
}

StatusBuilder::StatusBuilder(absl::StatusCode code, SourceLocation location)
    : location_(location) {
  InitRep(Status(code, ""));
}

// Deep-copies the Rep so the two builders can be changed and converted independently.
StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : rep_(other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_)),
      location_(other.location_) {}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this != &other) {
    rep_ = other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_);
    location_ = other.location_;
  }
  return *this;
}

StatusBuilder::~StatusBuilder() = default;

// An OK builder has no Rep, so kOk is reported without touching one.
absl::StatusCode StatusBuilder::code() const {
  return rep_ == nullptr ? absl::StatusCode::kOk : rep_->status.code();
}

StatusBuilder& StatusBuilder::SetAppend() & {
  if (rep_ != nullptr) rep_->message_join_style = MessageJoinStyle::kAppend;
  return *this;
}

StatusBuilder& StatusBuilder::SetPrepend() & {
  if (rep_ != nullptr) rep_->message_join_style = MessageJoinStyle::kPrepend;
  return *this;
}

// Also clears the stack-trace flag. A later EmitStackTrace turns logging back on at INFO.
StatusBuilder& StatusBuilder::SetNoLogging() & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kDisabled;
    rep_->should_log_stack_trace = false;
  }
  return *this;
}

StatusBuilder& StatusBuilder::Log(absl::LogSeverity severity) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kLog;
    rep_->log_severity = severity;
  }
  return *this;
}

// Zero and negative n are stored as 1, so a negative value never reaches the unsigned cast.
StatusBuilder& StatusBuilder::LogEveryN(absl::LogSeverity severity, int n) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kLogEveryN;
    rep_->log_severity = severity;
    rep_->n = n < 1 ? 1 : static_cast<std::uint32_t>(n);
  }
  return *this;
}

StatusBuilder& StatusBuilder::LogEvery(absl::LogSeverity severity,
                                       absl::Duration period) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kLogEveryPeriod;
    rep_->log_severity = severity;
    rep_->period = period;
  }
  return *this;
}

StatusBuilder& StatusBuilder::VLog(int verbose_level) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kVLog;
    rep_->verbosity = verbose_level;
  }
  return *this;
}

// Switches on logging only when none was chosen; a mode and severity set earlier are kept.
StatusBuilder& StatusBuilder::EmitStackTrace() & {
  if (rep_ != nullptr) {
    rep_->should_log_stack_trace = true;
    if (rep_->logging_mode == LoggingMode::kDisabled) {
      rep_->logging_mode = LoggingMode::kLog;
      rep_->log_severity = absl::LogSeverity::kInfo;
    }
  }
  return *this;
}

// Only the pointer is stored; the sink must still exist when the conversion logs.
StatusBuilder& StatusBuilder::AlsoOutputToSink(base::LogSink* sink) & {
  if (rep_ != nullptr) {
    rep_->sink = sink;
    rep_->also_to_log = true;
  }
  return *this;
}

StatusBuilder& StatusBuilder::OnlyOutputToSink(base::LogSink* sink) & {
  if (rep_ != nullptr) {
    rep_->sink = sink;
    rep_->also_to_log = false;
  }
  return *this;
}

// Empty text returns the status untouched, whatever the style. Append and prepend concatenate with
// no separator: message "a" and text "b" give "ab" or "ba".
Status StatusBuilder::JoinMessageToStatus(Status status, absl::string_view text,
                                          MessageJoinStyle style) {
  if (text.empty()) return status;
  if (style == MessageJoinStyle::kAnnotate) return Annotate(status, text);
  const absl::StatusCode canonical = status.code();
  Status result = SetMessage(
      status, style == MessageJoinStyle::kAppend
                  ? absl::StrCat(status.message(), text)
                  : absl::StrCat(text, status.message()));
  // Restores the canonical code read before SetMessage, so the result keeps the input's canonical
  // code whatever SetMessage does with it.
  SetCanonicalCode(canonical, &result);
  return result;
}

// Requires a Rep; it is reached only while a non-OK builder is being converted. Each mode either
// returns early or falls through with the severity and VLOG level to use. The rate-limited modes
// consume a count or a time slot only when their case is reached, so a builder with logging
// disabled never advances its site's counters.
void StatusBuilder::ConditionallyLog(const Status& status) const {
  absl::LogSeverity severity = rep_->log_severity;
  int verbosity = -1;
  switch (rep_->logging_mode) {
    case LoggingMode::kDisabled:
      return;
    case LoggingMode::kLog:
      break;
    case LoggingMode::kLogEveryPeriod:
      if (!status_builder_internal::LogEveryPeriodAllows(location_,
                                                         rep_->period)) {
        return;
      }
      break;
    case LoggingMode::kLogEveryN:
      if (!status_builder_internal::LogEveryNAllows(location_, rep_->n)) return;
      break;
    case LoggingMode::kVLog:
      // VLog ignores the stored severity, logs at INFO and passes its level on.
      if (!VLOG_IS_ON(rep_->verbosity)) return;
      severity = absl::LogSeverity::kInfo;
      verbosity = rep_->verbosity;
      break;
  }
  // Clamps out-of-range severities: anything below INFO becomes INFO, and anything above FATAL
  // becomes ERROR.
  if (static_cast<int>(severity) < static_cast<int>(absl::LogSeverity::kInfo)) {
    severity = absl::LogSeverity::kInfo;
  } else if (static_cast<int>(severity) >
             static_cast<int>(absl::LogSeverity::kFatal)) {
    severity = absl::LogSeverity::kError;
  }
  // Checked before formatting, so a severity that is off costs no ToString and no stack walk.
  if (!base::LogSeverityIsOn(severity)) return;
  std::string text = status.ToString();
  if (rep_->should_log_stack_trace) {
    absl::StrAppend(&text, "\n", base::CurrentStackTrace());
  }
  base::WriteLogMessage(severity, location_.file_name(),
                        static_cast<int>(location_.line()), text, rep_->sink,
                        rep_->also_to_log, verbosity);
}

// Order matters. The status is moved out of the Rep, joined and logged before this builder's
// location is appended. Only then is the Rep released, which leaves the builder OK.
Status StatusBuilder::CreateStatusAndConditionallyLog() && {
  Status result = JoinMessageToStatus(std::move(rep_->status), rep_->Text(),
                                      rep_->message_join_style);
  ConditionallyLog(result);
  result.AddSourceLocation(location_);
  rep_.reset();
  return result;
}

StatusBuilder::operator Status() const& {
  // Converts a copy, so logging and the location apply to the copy's result; this builder keeps
  // its Rep and its text.
  return Status(StatusBuilder(*this));
}

StatusBuilder::operator Status() && {
  // An OK builder converts to a default Status, with no source location added.
  if (rep_ == nullptr) return Status();
  return std::move(*this).CreateStatusAndConditionallyLog();
}

// Joins the text and appends the location as conversion does, but on a copy of the status, without
// logging and without releasing the Rep.
std::string StatusBuilder::ToString() const {
  if (rep_ == nullptr) return "OK";
  Status result =
      JoinMessageToStatus(rep_->status, rep_->Text(), rep_->message_join_style);
  result.AddSourceLocation(location_);
  return StatusToString(result);
}

std::ostream& operator<<(std::ostream& os, const StatusBuilder& builder) {
  // Unlike ToString, this converts a copy, so the builder's logging settings take effect when it
  // is streamed.
  return os << StatusToString(Status(StatusBuilder(builder)));
}

std::ostream& operator<<(std::ostream& os, StatusBuilder&& builder) {
  return os << StatusToString(Status(std::move(builder)));
}

// Each expansion defines NameErrorBuilder, which starts a builder from the named canonical code
// with an empty message.
#define UTIL_TASK_DEFINE_BUILDER_(Name, code)               \
  StatusBuilder Name##ErrorBuilder(SourceLocation location) { \
    return StatusBuilder(absl::StatusCode::code, location);   \
  }
UTIL_TASK_DEFINE_BUILDER_(Cancelled, kCancelled)
UTIL_TASK_DEFINE_BUILDER_(Unknown, kUnknown)
UTIL_TASK_DEFINE_BUILDER_(InvalidArgument, kInvalidArgument)
UTIL_TASK_DEFINE_BUILDER_(DeadlineExceeded, kDeadlineExceeded)
UTIL_TASK_DEFINE_BUILDER_(NotFound, kNotFound)
UTIL_TASK_DEFINE_BUILDER_(AlreadyExists, kAlreadyExists)
UTIL_TASK_DEFINE_BUILDER_(PermissionDenied, kPermissionDenied)
UTIL_TASK_DEFINE_BUILDER_(ResourceExhausted, kResourceExhausted)
UTIL_TASK_DEFINE_BUILDER_(FailedPrecondition, kFailedPrecondition)
UTIL_TASK_DEFINE_BUILDER_(Aborted, kAborted)
UTIL_TASK_DEFINE_BUILDER_(OutOfRange, kOutOfRange)
UTIL_TASK_DEFINE_BUILDER_(Unimplemented, kUnimplemented)
UTIL_TASK_DEFINE_BUILDER_(Internal, kInternal)
UTIL_TASK_DEFINE_BUILDER_(Unavailable, kUnavailable)
UTIL_TASK_DEFINE_BUILDER_(DataLoss, kDataLoss)
UTIL_TASK_DEFINE_BUILDER_(Unauthenticated, kUnauthenticated)
#undef UTIL_TASK_DEFINE_BUILDER_

}  // namespace util
