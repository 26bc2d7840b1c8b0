/*
 * Implements util::Status as a pointer to a shared representation, where a null pointer means OK
 * and an error holds its raw code, message, ordered payloads and source locations. Copies share
 * the representation, and MutableRep() clones it before any write. Saved stack traces and an
 * error's space and code are kept as binary payloads under fixed keys: the edit functions rebuild
 * a status from them and then copy over what the old status carried. Two process-wide atomics are
 * shared by all statuses. One is the stack-trace switch, kept in step with a flag; the other is
 * the payload printer, installed by a static object during start-up.
 */
#include "util/task/status.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "proto2/bridge/message_set.pb.h"
#include "util/coding/varint.h"

// Each update of the flag is copied into the atomic switch, so MakeError reads a plain atomic
// instead of the flag.
ABSL_FLAG(bool, util_status_save_stack_trace, false,
          "Save a stack trace in every newly made error status.")
    .OnUpdate([] {
      util::Status::SetStackTraceSaving(
          absl::GetFlag(FLAGS_util_status_save_stack_trace));
    });

namespace util {
namespace {

// The switch is read with relaxed ordering because it guards no other data. The printer is
// published with release and read with acquire.
std::atomic<bool> save_stack_traces{false};
std::atomic<Status::PayloadPrinter> payload_printer{nullptr};

// Saved stack traces: for each trace a 4-byte little-endian frame count and
// that many 8-byte little-endian frame addresses, so that the bytes of several
// traces can be concatenated.
void AppendTrace(void* const* frames, int depth, std::string* out) {
  // Writes the low byte first. For example, a depth of 3 in 4 bytes gives 03 00 00 00.
  auto put = [out](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
  };
  put(static_cast<std::uint32_t>(depth), 4);
  // Every address takes 8 bytes whatever the pointer width, so one record of depth d is 4 + 8*d
  // bytes long.
  for (int i = 0; i < depth; ++i) put(reinterpret_cast<std::uintptr_t>(frames[i]), 8);
}

// This is the inverse of put in AppendTrace. Going through unsigned char stops bytes of 0x80 and
// above from sign-extending, so 03 00 00 00 reads as 3.
std::uint64_t ReadLittleEndian(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  return v;
}

// Renders trace bytes; stops at the first record that does not fit.
std::string TracesToString(const std::string& bytes) {
  std::string text;
  std::size_t pos = 0;
  // pos never passes bytes.size(), because it only advances over bytes checked to be present, so
  // the subtraction cannot wrap.
  while (bytes.size() - pos >= 4) {
    const std::uint64_t depth = ReadLittleEndian(bytes.data() + pos, 4);
    pos += 4;
    // Dividing instead of multiplying depth by 8 keeps a huge stored count from overflowing. For
    // example, 20 bytes left allow 2 frames, so a count of 3 ends rendering and keeps the text
    // built so far.
    if (depth > (bytes.size() - pos) / 8) break;
    absl::StrAppend(&text, "\n=== Stack Trace ===\n");
    for (std::uint64_t i = 0; i < depth; ++i, pos += 8) {
      const std::uint64_t address = ReadLittleEndian(bytes.data() + pos, 8);
      char symbol[1024];
      char line[1100];
      void* pc = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
      // The lookup uses pc - 1 because a saved frame holds a return address, which can already lie
      // in the next function. A zero address is never looked up.
      if (address != 0 &&
          absl::Symbolize(static_cast<char*>(pc) - 1, symbol, sizeof(symbol))) {
        // snprintf cuts a longer line to fit the buffer instead of overflowing it.
        std::snprintf(line, sizeof(line), "    @ %18p  %s\n", pc, symbol);
      } else {
        std::snprintf(line, sizeof(line), "    @ %18p  (unknown)\n", pc);
      }
      text += line;
    }
  }
  return text;
}

// An absent payload gives an empty string, so appending a trace to a status without traces starts
// a fresh record list.
std::string PayloadBytes(const Status& status, absl::string_view key) {
  absl::optional<absl::Cord> value = status.GetPayload(key);
  return value.has_value() ? std::string(*value) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Status

Status Status::MakeError(int code, absl::string_view message) {
  // Every error path goes through here. Any int is taken as the code, including 0, which
  // MakeNonOkStatusWithOkCode uses for an error whose code reads OK.
  Status status;
  status.rep_ = std::make_shared<Rep>();
  status.rep_->code = code;
  status.rep_->message = std::string(message);
  // skip 1 leaves MakeError's own frame out of the saved trace.
  if (StackTraceSaving()) status.SaveStackTrace(64, 1);
  return status;
}

Status::Status(absl::StatusCode code, absl::string_view message,
               SourceLocation location) {
  // Returning early leaves rep_ null, so the status is OK and both the message and the location
  // are dropped.
  if (code == absl::StatusCode::kOk) return;
  *this = MakeError(static_cast<int>(code), message);
  // This is added after MakeError, so the location where the error was made is the first and
  // oldest entry.
  AddSourceLocation(location);
}

// The raw code is kept even when it lies outside the canonical range. Payloads are copied in the
// order the Abseil status visits them.
Status::Status(const absl::Status& status) {
  if (status.ok()) return;
  *this = MakeError(status.raw_code(), status.message());
  status.ForEachPayload([this](absl::string_view key, const absl::Cord& value) {
    SetPayload(key, value);
  });
}

// Copy-on-write: while another Status shares the representation, it is cloned first, so that copy
// never sees this change. Callers must have checked that rep_ is not null.
Status::Rep* Status::MutableRep() {
  if (rep_.use_count() != 1) rep_ = std::make_shared<Rep>(*rep_);
  return rep_.get();
}

absl::StatusCode RawCodeToCanonical(int raw_code) {
  return GenericErrorSpace::canonical_code(raw_code);
}

absl::StatusCode Status::code() const { return RawCodeToCanonical(raw_code()); }

// A linear search over the payload vector. The value is returned as a copy of the Cord.
absl::optional<absl::Cord> Status::GetPayload(absl::string_view key) const {
  if (rep_ == nullptr) return absl::nullopt;
  for (const auto& payload : rep_->payloads) {
    if (payload.first == key) return payload.second;
  }
  return absl::nullopt;
}

// An existing key is replaced in place and keeps its position; a new key goes at the end. Because
// an OK status is ignored, setting a payload can never turn OK into an error.
void Status::SetPayload(absl::string_view key, absl::Cord value) {
  if (rep_ == nullptr) return;
  Rep* rep = MutableRep();
  for (auto& payload : rep->payloads) {
    if (payload.first == key) {
      payload.second = std::move(value);
      return;
    }
  }
  rep->payloads.emplace_back(std::string(key), std::move(value));
}

bool Status::ErasePayload(absl::string_view key) {
  // Checking first means a missing key returns without cloning a shared representation, and it
  // also guarantees that find_if below finds the key.
  if (rep_ == nullptr || !GetPayload(key).has_value()) return false;
  auto& payloads = MutableRep()->payloads;
  payloads.erase(std::find_if(payloads.begin(), payloads.end(),
                              [key](const auto& p) { return p.first == key; }));
  return true;
}

void Status::ForEachPayload(
    absl::FunctionRef<void(absl::string_view, const absl::Cord&)> visitor) const {
  if (rep_ == nullptr) return;
  for (const auto& payload : rep_->payloads) {
    // Stack traces are left out so that visitors which copy payloads or print them raw do not
    // handle them. The code that needs them reads them by key.
    if (payload.first == kStackTracePayloadKey) continue;
    visitor(payload.first, payload.second);
  }
}

// The span views the stored vector, so it is valid only while this status's representation stays
// unchanged.
absl::Span<const SourceLocation> Status::GetSourceLocations() const {
  if (rep_ == nullptr) return {};
  return rep_->locations;
}

void Status::AddSourceLocation(SourceLocation location) {
  if (rep_ == nullptr) return;
  if (location.line() == 0 && location.file_name()[0] == '\0') return;
  MutableRep()->locations.push_back(location);
}

// Kept out of line so that the frame counts used by skip are predictable.
ABSL_ATTRIBUTE_NOINLINE void Status::SaveStackTrace(int max_depth, int skip) {
  if (rep_ == nullptr || max_depth <= 0) return;
  std::unique_ptr<void*[]> frames(new void*[max_depth]);
  // skip + 1 also drops this function's frame.
  const int depth = absl::GetStackTrace(frames.get(), max_depth, skip + 1);
  // The new trace is appended after any already saved, so repeated saves pile up one record each.
  std::string bytes = PayloadBytes(*this, kStackTracePayloadKey);
  AppendTrace(frames.get(), depth, &bytes);
  SetPayload(kStackTracePayloadKey, absl::Cord(bytes));
}

std::string Status::StackTracesToString() const {
  return TracesToString(PayloadBytes(*this, kStackTracePayloadKey));
}

// For example, raw code 5 with message "x" starts as "NOT_FOUND: x".
std::string Status::ToString() const {
  if (ok()) return "OK";
  std::string text =
      absl::StrCat(absl::StatusCodeToString(code()), ": ", message());
  // The printer is loaded once, so every payload in this call is rendered by the same printer.
  const PayloadPrinter printer = payload_printer.load(std::memory_order_acquire);
  ForEachPayload([&](absl::string_view key, const absl::Cord& value) {
    absl::optional<std::string> printed;
    // A printer that returns no value, or no printer at all, falls back to hex-escaped bytes.
    if (printer != nullptr) printed = printer(key, value);
    absl::StrAppend(&text, " [", key, "='",
                    printed.has_value() ? *printed
                                        : absl::CHexEscape(std::string(value)),
                    "']");
  });
  // rep_ is not null here, since ok() returned false above.
  if (!rep_->locations.empty()) {
    absl::StrAppend(&text, "\n=== Source Location Trace: ===");
    for (const SourceLocation& location : rep_->locations) {
      absl::StrAppend(&text, "\n", location.file_name(), ":", location.line());
    }
  }
  absl::StrAppend(&text, StackTracesToString());
  return text;
}

void Status::Update(const Status& new_status) {
  // The first error wins. An OK status takes the new one whether or not it is OK.
  if (ok()) *this = new_status;
}

bool operator==(const Status& a, const Status& b) {
  // This also covers two OK statuses, whose pointers are both null.
  if (a.rep_ == b.rep_) return true;
  // Only one side can be OK here, so the two are unequal.
  if (a.ok() || b.ok()) return false;
  if (a.rep_->code != b.rep_->code || a.rep_->message != b.rep_->message ||
      a.rep_->payloads.size() != b.rep_->payloads.size()) {
    return false;
  }
  // Keys are unique within each status, so equal sizes plus every key of a matching in b means the
  // same set, in any order. Saved traces are payloads, so they take part in the comparison.
  for (const auto& payload : a.rep_->payloads) {
    absl::optional<absl::Cord> other = b.GetPayload(payload.first);
    if (!other.has_value() || *other != payload.second) return false;
  }
  return true;
}

void Status::SetStackTraceSaving(bool enabled) {
  // Relaxed ordering is used because only the value itself matters.
  save_stack_traces.store(enabled, std::memory_order_relaxed);
}

bool Status::StackTraceSaving() {
  return save_stack_traces.load(std::memory_order_relaxed);
}

void Status::SetPayloadPrinter(PayloadPrinter printer) {
  // Release pairs with the acquire load in ToString().
  payload_printer.store(printer, std::memory_order_release);
}

std::ostream& operator<<(std::ostream& os, const Status& status) {
  return os << status.ToString();
}

// Each use defines a maker and a predicate. The predicate compares code(), so a status made in
// another space matches by its canonical code.
#define UTIL_TASK_DEFINE_CODE_(Name, enumerator)                             \
  Status Name##Error(absl::string_view message, SourceLocation location) {   \
    return Status(absl::StatusCode::enumerator, message, location);          \
  }                                                                          \
  bool Is##Name(const Status& status) {                                      \
    return status.code() == absl::StatusCode::enumerator;                    \
  }
UTIL_TASK_DEFINE_CODE_(Cancelled, kCancelled)
UTIL_TASK_DEFINE_CODE_(Unknown, kUnknown)
UTIL_TASK_DEFINE_CODE_(InvalidArgument, kInvalidArgument)
UTIL_TASK_DEFINE_CODE_(DeadlineExceeded, kDeadlineExceeded)
UTIL_TASK_DEFINE_CODE_(NotFound, kNotFound)
UTIL_TASK_DEFINE_CODE_(AlreadyExists, kAlreadyExists)
UTIL_TASK_DEFINE_CODE_(PermissionDenied, kPermissionDenied)
UTIL_TASK_DEFINE_CODE_(ResourceExhausted, kResourceExhausted)
UTIL_TASK_DEFINE_CODE_(FailedPrecondition, kFailedPrecondition)
UTIL_TASK_DEFINE_CODE_(Aborted, kAborted)
UTIL_TASK_DEFINE_CODE_(OutOfRange, kOutOfRange)
UTIL_TASK_DEFINE_CODE_(Unimplemented, kUnimplemented)
UTIL_TASK_DEFINE_CODE_(Internal, kInternal)
UTIL_TASK_DEFINE_CODE_(Unavailable, kUnavailable)
UTIL_TASK_DEFINE_CODE_(DataLoss, kDataLoss)
UTIL_TASK_DEFINE_CODE_(Unauthenticated, kUnauthenticated)
#undef UTIL_TASK_DEFINE_CODE_

// ---------------------------------------------------------------------------
// Error spaces in a status

namespace status_internal {

// The type-URL prefix of protobuf's Any, followed by the message names.
const char kErrorSpacePayloadKey[] =
    "type.googleapis.com/util.ErrorSpacePayload";
const char kMessageSetPayloadKey[] =
    "type.googleapis.com/util.MessageSetPayload";

// MakeError with code 0 gives a non-null representation, so ok() is false while raw_code() and
// code() read OK.
Status MakeNonOkStatusWithOkCode(absl::string_view message) {
  return Status::MakeError(0, message);
}

void ErrorSpacePayload::Set(const ErrorSpace* space, int code, Status* status) {
  // The canonical space needs no payload, because the code itself already names it.
  if (space == CanonicalErrorSpace()) return;
  Set(space->SpaceName(), code, status);
}

void ErrorSpacePayload::Set(absl::string_view space_name, int code,
                            Status* status) {
  // The generic space is likewise left without a payload.
  if (space_name == GenericErrorSpace::space_name()) return;
  const auto name_length = static_cast<std::uint32_t>(space_name.size());
  // The size is tag, code varint, tag, length varint and name. For example, name "my_space" with
  // code 3 gives 1+1+1+1+8 = 12 bytes: 08 03 12 08 and the name. A negative code such as -1
  // becomes 0xFFFFFFFF, which takes a 5-byte varint.
  const std::size_t size =
      1 + util_coding_internal::VarintLength(static_cast<std::uint32_t>(code)) +
      1 + util_coding_internal::VarintLength(name_length) + space_name.size();
  // Small payloads are built on the stack.
  char stack_buffer[128];
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = stack_buffer;
  // Payloads longer than the stack buffer use a heap buffer freed at the end of the call.
  if (size > sizeof(stack_buffer)) {
    heap_buffer.reset(new char[size]);
    buffer = heap_buffer.get();
  }
  char* p = buffer;
  *p++ = 0x08;
  p = Varint::Encode32(p, static_cast<std::uint32_t>(code));
  *p++ = 0x12;
  p = Varint::Encode32(p, name_length);
  std::copy(space_name.begin(), space_name.end(), p);
  // On an OK status the encoded bytes are discarded.
  if (!status->ok()) {
    status->SetPayload(kErrorSpacePayloadKey,
                       absl::Cord(absl::string_view(buffer, size)));
  }
}

ErrorSpaceAndCode ErrorSpacePayload::Retrieve(const Status& status) {
  // An OK status, a missing payload and a payload that fails to parse all fall back to the
  // canonical space and the raw code.
  if (!status.ok()) {
    absl::optional<absl::Cord> payload = status.GetPayload(kErrorSpacePayloadKey);
    if (payload.has_value()) {
      absl::optional<ErrorSpaceAndCode> parsed = ParseErrorSpacePayload(*payload);
      if (parsed.has_value()) return *std::move(parsed);
    }
  }
  return ErrorSpaceAndCode(CanonicalErrorSpace(), status.raw_code());
}

namespace {

// A varint of at most 5 bytes whose fifth byte ends it and is at most 15.
bool ReadVarint32(absl::string_view* in, std::uint32_t* out) {
  // Seven bits per byte, low group first, and a byte below 128 ends the value. For example, AC 02
  // gives 0x2C | (2 << 7) = 300. The fifth byte holds bits 28 to 31, so a value above 15 would not
  // fit in 32 bits. Bytes read before a failure stay consumed, and callers then discard the input.
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (in->empty()) return false;
    const auto byte = static_cast<unsigned char>(in->front());
    in->remove_prefix(1);
    if (i == 4 && byte > 15) return false;
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if (byte < 128) {
      *out = value;
      return true;
    }
  }
  return false;
}

}  // namespace

absl::optional<ErrorSpaceAndCode> ParseErrorSpacePayload(const absl::Cord& value) {
  const std::string bytes(value);
  absl::string_view in = bytes;
  // Empty bytes are rejected before the loop, which would otherwise end with neither field set.
  if (in.empty()) return absl::nullopt;
  absl::optional<std::uint32_t> code;
  absl::optional<std::string> name;
  // Fields may come in either order; when a field repeats, its last value is kept. Any other tag
  // rejects the whole payload.
  while (!in.empty()) {
    const char tag = in.front();
    in.remove_prefix(1);
    std::uint32_t v = 0;
    if (tag == 0x12) {
      // The length check keeps substr and remove_prefix inside the bytes left.
      if (!ReadVarint32(&in, &v) || in.size() < v) return absl::nullopt;
      name = std::string(in.substr(0, v));
      in.remove_prefix(v);
    } else if (tag == 0x08) {
      if (!ReadVarint32(&in, &v)) return absl::nullopt;
      code = v;
    } else {
      return absl::nullopt;
    }
  }
  if (!code.has_value() || !name.has_value()) return absl::nullopt;
  // Converting back to int turns an encoded 0xFFFFFFFF into -1 again, matching what Set wrote for
  // a code of -1.
  return ErrorSpaceAndCode(*std::move(name), static_cast<int>(*code));
}

absl::optional<std::string> PrintStatusPayload(absl::string_view key,
                                               const absl::Cord& value) {
  if (key != kErrorSpacePayloadKey) return absl::nullopt;
  absl::optional<ErrorSpaceAndCode> parsed = ParseErrorSpacePayload(value);
  if (!parsed.has_value()) return absl::nullopt;
  // The parsed name is resolved to a space by ErrorSpaceAndCode, and that space supplies both the
  // name printed and the text of the code.
  const ErrorSpace* space = parsed->GetErrorSpace();
  return absl::StrCat(space->SpaceName(), "::", space->String(parsed->code()));
}

}  // namespace status_internal

RegisterStatusPayloadPrinter::RegisterStatusPayloadPrinter() {
  Status::SetPayloadPrinter(&status_internal::PrintStatusPayload);
}

namespace {

using status_internal::ErrorSpaceAndCode;

// These namespace-scope objects run during static initialisation: the first installs the printer,
// and the second registers UnknownErrorSpace.
const RegisterStatusPayloadPrinter kPayloadPrinterRegistration;
const bool kUnknownSpaceRegistered = ErrorSpace::Register(
    &ErrorSpace::GetBase<status_internal::UnknownErrorSpace>);

// Makes a status of the space `space` (whose name is `space_name`, which may
// name an unregistered space) with `code`. The canonical code is `canonical`
// when given, else the space's own.
Status MakeStatusInSpace(const ErrorSpace* space, absl::string_view space_name,
                         int code, absl::string_view message,
                         absl::optional<absl::StatusCode> canonical,
                         SourceLocation location) {
  // Code 0 becomes kOk and gives OK. For the canonical space the code is used directly as the
  // canonical code.
  if (code == 0 || space == CanonicalErrorSpace()) {
    return Status(static_cast<absl::StatusCode>(code), message, location);
  }
  const absl::StatusCode canonical_code =
      canonical.has_value() ? *canonical : space->CanonicalCode(code);
  // For example, code 7 of a space whose CanonicalCode(7) is kNotFound gives a NOT_FOUND error
  // plus the payload naming the space and 7. When the canonical code is kOk, the error whose code
  // reads OK keeps the result an error.
  Status status = canonical_code == absl::StatusCode::kOk
                      ? status_internal::MakeNonOkStatusWithOkCode(message)
                      : Status(canonical_code, message, location);
  // Setting the payload by name lets a space that is named in the payload but not registered keep
  // that name.
  status_internal::ErrorSpacePayload::Set(space_name, code, &status);
  return status;
}

// A new status in the space and with the code that `status` carries (an
// unregistered space keeps its name), with `message` and the canonical code
// of `status`.
Status RemakeInSameSpace(const Status& status, absl::string_view message) {
  const ErrorSpaceAndCode space_and_code =
      status_internal::ErrorSpacePayload::Retrieve(status);
  // The status's current canonical code is passed, so a code chosen by SetCanonicalCode survives.
  // The empty location means no new location is recorded.
  return MakeStatusInSpace(space_and_code.GetErrorSpace(),
                           space_and_code.GetErrorSpaceName(),
                           space_and_code.code(), message,
                           RawCodeToCanonical(status.raw_code()),
                           SourceLocation());
}

// Sets the payloads of `from` other than the error-space payload on `to`,
// puts the saved stack traces of `from` before those of `to`, and appends the
// source locations of `from`.
void CopyPayloadsAndLocations(const Status& from, Status* to) {
  // An OK result takes nothing, which keeps OK statuses free of payloads.
  if (to->ok()) return;
  from.ForEachPayload([to](absl::string_view key, const absl::Cord& value) {
    // The error-space payload is skipped because the result already holds its own, or deliberately
    // holds none for the generic space.
    if (key != status_internal::kErrorSpacePayloadKey) to->SetPayload(key, value);
  });
  absl::optional<absl::Cord> traces = from.GetPayload(Status::kStackTracePayloadKey);
  if (traces.has_value()) {
    absl::optional<absl::Cord> own = to->GetPayload(Status::kStackTracePayloadKey);
    // The traces of from come first and any trace the new status saved comes after, so the oldest
    // trace stays first.
    if (own.has_value()) traces->Append(*own);
    to->SetPayload(Status::kStackTracePayloadKey, *std::move(traces));
  }
  // The result was made with an empty location, so it ends up with exactly the locations of from.
  for (const SourceLocation& location : from.GetSourceLocations()) {
    to->AddSourceLocation(location);
  }
}

}  // namespace

Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                  SourceLocation location) {
  return MakeStatusInSpace(space, space->SpaceName(), code, message,
                           absl::nullopt, location);
}

Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                  const proto2::bridge::MessageSet* message_set,
                  SourceLocation location) {
  Status status = MakeStatus(space, code, message, location);
  // The message set is added only to an error. Serializing it partially keeps messages with
  // required fields missing.
  if (message_set != nullptr && !status.ok()) {
    status.SetPayload(status_internal::kMessageSetPayloadKey,
                      absl::Cord(message_set->SerializePartialAsString()));
  }
  return status;
}

bool HasErrorCode(const Status& status, const ErrorSpace* space, int code) {
  // Code 0 asks only whether the status is OK; the space is not checked.
  if (code == 0) return status.ok();
  const ErrorSpaceAndCode space_and_code =
      status_internal::ErrorSpacePayload::Retrieve(status);
  return space_and_code.code() == code && space_and_code.MatchErrorSpace(space);
}

bool HasErrorSpace(const Status& status, const ErrorSpace* space) {
  return status_internal::ErrorSpacePayload::Retrieve(status).MatchErrorSpace(space);
}

bool HasPayload(const Status& status) {
  // This checks only the message-set key; other payloads do not count.
  return status.GetPayload(status_internal::kMessageSetPayloadKey).has_value();
}

proto2::bridge::MessageSet MakePayloadsSet(const Status& status) {
  proto2::bridge::MessageSet message_set;
  absl::optional<absl::Cord> payload =
      status.GetPayload(status_internal::kMessageSetPayloadKey);
  // A failed parse leaves a partly filled or empty set, and the failure is not reported.
  if (payload.has_value()) message_set.ParsePartialFromString(std::string(*payload));
  return message_set;
}

absl::Cord InternalGetMessageSetPayloadString(const Status& status) {
  return status.GetPayload(status_internal::kMessageSetPayloadKey)
      .value_or(absl::Cord());
}

Status SetMessage(const Status& status, absl::string_view message) {
  if (status.ok()) return status;
  // The result is rebuilt rather than edited, so only the message changes; payloads and locations
  // are then copied over.
  Status result = RemakeInSameSpace(status, message);
  CopyPayloadsAndLocations(status, &result);
  return result;
}

Status StripMessage(const Status& status) {
  if (status.ok()) return status;
  // Payloads, saved traces and locations are dropped. The canonical code is kept.
  return RemakeInSameSpace(status, "");
}

Status Annotate(const Status& status, absl::string_view annotation) {
  if (status.ok() || annotation.empty()) return status;
  if (status.message().empty()) return SetMessage(status, annotation);
  // For example, "open failed" annotated with "retry 2" gives "open failed; retry 2".
  return SetMessage(status, absl::StrCat(status.message(), "; ", annotation));
}

Status SetErrorSpaceAndCode(const Status& status, const ErrorSpace* space,
                            int code) {
  // The message view points into status, which stays alive and unchanged for the whole call.
  return SetMessageErrorSpaceAndCode(status, status.message(), space, code);
}

Status SetMessageErrorSpaceAndCode(const Status& status,
                                   absl::string_view message,
                                   const ErrorSpace* space, int code) {
  // Whether the result is an error follows code, not status, and an OK result takes nothing from
  // status.
  Status result = MakeStatusInSpace(space, space->SpaceName(), code, message,
                                    absl::nullopt, SourceLocation());
  CopyPayloadsAndLocations(status, &result);
  return result;
}

void SetCanonicalCode(absl::StatusCode canonical, Status* status) {
  // This also returns early for an OK status, whose canonical code reads OK.
  if (RawCodeToCanonical(status->raw_code()) == canonical) return;
  const ErrorSpaceAndCode space_and_code =
      status_internal::ErrorSpacePayload::Retrieve(*status);
  const ErrorSpace* space = space_and_code.GetErrorSpace();
  // A generic-space status is left unchanged whatever canonical code is asked for.
  if (space == CanonicalErrorSpace()) return;
  if (canonical == absl::StatusCode::kOk) {
    canonical = space->CanonicalCode(space_and_code.code());
  }
  // A canonical code of OK still makes an error: the status stays an error.
  Status result = canonical == absl::StatusCode::kOk
                      ? status_internal::MakeNonOkStatusWithOkCode(status->message())
                      : Status(canonical, status->message(), SourceLocation());
  // The error-space payload is copied, so the space and code survive. ForEachPayload skips saved
  // traces, so they are lost.
  status->ForEachPayload([&result](absl::string_view key, const absl::Cord& value) {
    result.SetPayload(key, value);
  });
  for (const SourceLocation& location : status->GetSourceLocations()) {
    result.AddSourceLocation(location);
  }
  *status = std::move(result);
}

std::string StatusToString(const Status& status) {
  // Unlike ToString(), this names the space's code and leaves out source locations and the payload
  // printer.
  if (status.ok()) return "OK";
  const ErrorSpaceAndCode space_and_code =
      status_internal::ErrorSpacePayload::Retrieve(status);
  const ErrorSpace* space = space_and_code.GetErrorSpace();
  std::string text = absl::StrCat(space->SpaceName(), "::",
                                  space->String(space_and_code.code()), ": ",
                                  status.message());
  status.ForEachPayload([&text](absl::string_view key, const absl::Cord& value) {
    if (key == status_internal::kErrorSpacePayloadKey ||
        key == status_internal::kMessageSetPayloadKey) {
      return;
    }
    absl::StrAppend(&text, " [", key, "='", absl::CHexEscape(std::string(value)),
                    "']");
  });
  absl::StrAppend(&text, status.StackTracesToString());
  return text;
}

std::string ErrorSpaceAndStatusToString(const Status& status) {
  if (status.ok()) return "OK";
  const ErrorSpaceAndCode space_and_code =
      status_internal::ErrorSpacePayload::Retrieve(status);
  const ErrorSpace* space = space_and_code.GetErrorSpace();
  return absl::StrCat(space->SpaceName(), "::",
                      space->String(space_and_code.code()));
}

// Kept out of line so that skip + 1 drops exactly this function's frame, in addition to the frame
// Status::SaveStackTrace drops for itself.
ABSL_ATTRIBUTE_NOINLINE void SaveStackTraceToStatus(Status* status, int depth,
                                                    int skip) {
  status->SaveStackTrace(depth, skip + 1);
}

}  // namespace util
