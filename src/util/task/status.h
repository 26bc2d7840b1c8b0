// util::Status: the result of an operation that can fail, used by every
// component of the kit outside the legacy library.
//
// It has the shape of absl::Status (a canonical code, a message and payloads
// keyed by text) and adds what error reporting here relies on:
//  - the ordered list of source locations that made and passed on the error;
//  - saved stack traces (a process-wide switch saves one in every new error);
//  - a process-wide payload printer that renders payloads in ToString();
//  - an error whose code reads OK (status_internal::MakeNonOkStatusWithOkCode),
//    which stands for an error of another space whose canonical code is OK.
//
// Below the type: the makers and predicates with Abseil's names, and the
// error-space functions (util/task/error_space.h) that put a space and its
// code into a status, read them back, edit a status without losing what it
// carries, and print it.
#ifndef UTIL_TASK_STATUS_H_
#define UTIL_TASK_STATUS_H_

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/optional.h"
#include "absl/types/span.h"
#include "util/task/error_space.h"
#include "util/task/source_location.h"

namespace proto2 {
namespace bridge {
class MessageSet;
}  // namespace bridge
}  // namespace proto2

namespace util {

class Status;

namespace status_internal {
Status MakeNonOkStatusWithOkCode(absl::string_view message);
}  // namespace status_internal

class ABSL_MUST_USE_RESULT Status final {
 public:
  // Renders one payload for ToString(); no value means "print it raw".
  using PayloadPrinter = absl::optional<std::string> (*)(absl::string_view key,
                                                         const absl::Cord& value);

  // OK.
  Status() = default;
  // An error with `code` and `message`, made at `location` (an empty
  // location records nothing). Code kOk gives OK
  // (the message is dropped). Codes outside 0 to 16 are kept as raw codes and
  // read as kUnknown through code().
  Status(absl::StatusCode code, absl::string_view message,
         SourceLocation location = SourceLocation::current());
  // The same code, message and payloads as `status` (no source location).
  Status(const absl::Status& status);  // NOLINT: converts implicitly

  Status(const Status&) = default;
  Status(Status&&) noexcept = default;
  Status& operator=(const Status&) = default;
  Status& operator=(Status&&) noexcept = default;

  bool ok() const { return rep_ == nullptr; }
  // The canonical code: the raw code when it is 0 to 16, else kUnknown.
  absl::StatusCode code() const;
  int raw_code() const { return rep_ == nullptr ? 0 : rep_->code; }
  absl::string_view message() const {
    return rep_ == nullptr ? absl::string_view() : absl::string_view(rep_->message);
  }

  // Payloads, keyed by text, in the order they were first set. Setting on an
  // OK status does nothing.
  absl::optional<absl::Cord> GetPayload(absl::string_view key) const;
  void SetPayload(absl::string_view key, absl::Cord value);
  bool ErasePayload(absl::string_view key);
  // Visits every payload but the saved stack traces, in order.
  void ForEachPayload(
      absl::FunctionRef<void(absl::string_view, const absl::Cord&)> visitor) const;

  // Where the error was made and through which calls it passed, oldest first.
  absl::Span<const SourceLocation> GetSourceLocations() const;
  // Appends `location`; does nothing on an OK status or for an empty
  // location (line 0, empty file name).
  void AddSourceLocation(SourceLocation location);

  // Saves the current stack (at most `max_depth` frames, after skipping
  // `skip` frames above the caller) into the status; nothing when OK.
  void SaveStackTrace(int max_depth = 64, int skip = 0);
  // The saved stack traces as text, one block per trace; empty when none.
  std::string StackTracesToString() const;

  // "OK", or the canonical code's name, ": ", the message, each payload as
  // " [key='escaped bytes']" (or as the payload printer renders it), the
  // source locations and the saved stack traces.
  std::string ToString() const;

  // Keeps `this` when it is an error, else takes `new_status`.
  void Update(const Status& new_status);
  void IgnoreError() const {}

  // Equal codes, messages and payloads (in any order); locations are not
  // compared.
  friend bool operator==(const Status& a, const Status& b);
  friend bool operator!=(const Status& a, const Status& b) { return !(a == b); }

  // The key of the saved stack traces among the payloads.
  static constexpr absl::string_view kStackTracePayloadKey =
      "AbslStatusStackTracePayload";

  // Process-wide: whether every newly made error saves a stack trace.
  static void SetStackTraceSaving(bool enabled);
  static bool StackTraceSaving();
  // Process-wide: the payload printer used by ToString() (null for none).
  static void SetPayloadPrinter(PayloadPrinter printer);

 private:
  friend Status status_internal::MakeNonOkStatusWithOkCode(absl::string_view);

  struct Rep {
    int code = 0;
    std::string message;
    std::vector<std::pair<std::string, absl::Cord>> payloads;
    std::vector<SourceLocation> locations;
  };
  // Shared between copies; copied before it is changed.
  Rep* MutableRep();
  static Status MakeError(int code, absl::string_view message);

  std::shared_ptr<Rep> rep_;
};

std::ostream& operator<<(std::ostream& os, const Status& status);

// An error's code as a canonical code: 0 to 16 unchanged, else kUnknown.
absl::StatusCode RawCodeToCanonical(int raw_code);

// Makers and predicates, named as Abseil names them.
inline Status OkStatus() { return Status(); }

#define UTIL_TASK_DECLARE_CODE_(Name)                                      \
  Status Name##Error(absl::string_view message,                            \
                     SourceLocation location = SourceLocation::current()); \
  bool Is##Name(const Status& status);
UTIL_TASK_DECLARE_CODE_(Cancelled)
UTIL_TASK_DECLARE_CODE_(Unknown)
UTIL_TASK_DECLARE_CODE_(InvalidArgument)
UTIL_TASK_DECLARE_CODE_(DeadlineExceeded)
UTIL_TASK_DECLARE_CODE_(NotFound)
UTIL_TASK_DECLARE_CODE_(AlreadyExists)
UTIL_TASK_DECLARE_CODE_(PermissionDenied)
UTIL_TASK_DECLARE_CODE_(ResourceExhausted)
UTIL_TASK_DECLARE_CODE_(FailedPrecondition)
UTIL_TASK_DECLARE_CODE_(Aborted)
UTIL_TASK_DECLARE_CODE_(OutOfRange)
UTIL_TASK_DECLARE_CODE_(Unimplemented)
UTIL_TASK_DECLARE_CODE_(Internal)
UTIL_TASK_DECLARE_CODE_(Unavailable)
UTIL_TASK_DECLARE_CODE_(DataLoss)
UTIL_TASK_DECLARE_CODE_(Unauthenticated)
#undef UTIL_TASK_DECLARE_CODE_

// ---------------------------------------------------------------------------
// Error spaces in a status.

namespace status_internal {

// An error (not ok()) whose code reads OK, with `message` and no location.
Status MakeNonOkStatusWithOkCode(absl::string_view message);

// The payload keys. The error-space payload holds the bytes of the message
// util.ErrorSpacePayload: tag 0x08, the code as a 32-bit varint, tag 0x12,
// the name's length as a varint, the name.
extern const char kErrorSpacePayloadKey[];
extern const char kMessageSetPayloadKey[];

struct ErrorSpacePayload {
  // Writes the payload naming `space` and `code`; nothing for the generic
  // space or an OK status.
  static void Set(const ErrorSpace* space, int code, Status* status);
  // The same by the space's name ("generic" writes nothing).
  static void Set(absl::string_view space_name, int code, Status* status);
  // The space (by name) and code of the payload, or the generic space and the
  // raw code when there is none or it is damaged.
  static ErrorSpaceAndCode Retrieve(const Status& status);
};

// The space name and code in payload bytes; no value when the bytes are not
// exactly fields 1 (code) and 2 (name), each a well-formed 32-bit varint.
absl::optional<ErrorSpaceAndCode> ParseErrorSpacePayload(const absl::Cord& value);

// Renders the error-space payload as "<space>::<code text>"; no value for
// other payloads. Installed as the status payload printer at start-up.
absl::optional<std::string> PrintStatusPayload(absl::string_view key,
                                               const absl::Cord& value);

}  // namespace status_internal

// Constructing one installs status_internal::PrintStatusPayload as the
// payload printer.
class RegisterStatusPayloadPrinter {
 public:
  RegisterStatusPayloadPrinter();
};

// A status of `space` with `code` and `message`: OK for code 0; for the
// generic space the plain status; else the space's canonical code (an error
// whose code reads OK when that is OK) plus the error-space payload.
Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                  SourceLocation location = SourceLocation::current());
// As above; a non-OK result also carries `message_set`'s bytes (when given)
// as the message-set payload.
Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                  const proto2::bridge::MessageSet* message_set,
                  SourceLocation location = SourceLocation::current());

// Code 0: whether the status is OK. Else whether the status is of `space`
// with `code`.
bool HasErrorCode(const Status& status, const ErrorSpace* space, int code);
bool HasErrorSpace(const Status& status, const ErrorSpace* space);
// Whether the status carries a message-set payload.
bool HasPayload(const Status& status);
// The message-set payload (unknown content kept), or an empty set.
proto2::bridge::MessageSet MakePayloadsSet(const Status& status);
absl::Cord InternalGetMessageSetPayloadString(const Status& status);

// Edits. Each keeps the space, code, canonical code, payloads, saved stack
// traces and source locations unless it says otherwise; an OK status stays
// OK. A space that is named in the payload but not registered keeps its name.
Status SetMessage(const Status& status, absl::string_view message);
// Keeps only the space and code.
Status StripMessage(const Status& status);
// "<old message>; <annotation>" (the annotation alone after an empty
// message); an empty annotation changes nothing.
Status Annotate(const Status& status, absl::string_view annotation);
// Replaces the space and code (the canonical code follows the new space).
Status SetErrorSpaceAndCode(const Status& status, const ErrorSpace* space,
                            int code);
Status SetMessageErrorSpaceAndCode(const Status& status,
                                   absl::string_view message,
                                   const ErrorSpace* space, int code);
// Gives a non-generic status the canonical code `canonical` (kOk: the
// space's own canonical code), keeping its space, code, payloads and
// locations; saved stack traces are dropped. An error stays an error.
void SetCanonicalCode(absl::StatusCode canonical, Status* status);

// "OK", or "<space>::<code text>: <message>", each payload other than the
// error-space and message-set ones as " [key='escaped bytes']", then the
// saved stack traces.
std::string StatusToString(const Status& status);
// "OK", or "<space>::<code text>".
std::string ErrorSpaceAndStatusToString(const Status& status);

// Saves the caller's stack into `status` (at most `depth` frames, `skip`
// frames above the caller left out); nothing for an OK status.
void SaveStackTraceToStatus(Status* status, int depth, int skip);

}  // namespace util

#endif  // UTIL_TASK_STATUS_H_
