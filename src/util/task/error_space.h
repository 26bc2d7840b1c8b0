// Error spaces: numberings of error codes other than the canonical one (for
// example POSIX errno values). A status always carries a canonical code; a
// status of another space also carries the space's name and its own code (as
// a payload, see util/task/status.h), so all three can be read back.
//
// A space is a constant record of three functions, identified by its address
// and, inside payloads, by its name. Spaces register themselves by name at
// start-up and are found with ErrorSpace::Find.
//
// Defining a space:
//
//   struct MySpace {
//     static absl::string_view space_name() { return "my::Space"; }
//     static std::string code_to_string(int code);
//     static absl::StatusCode canonical_code(int code);
//   };
//   // In one .cc file:
//   static const bool kMySpaceRegistered =
//       util::ErrorSpace::Registerer<MySpace>::register_token;
//   ... util::ErrorSpace::GetBase<MySpace>() is the space.
#ifndef UTIL_TASK_ERROR_SPACE_H_
#define UTIL_TASK_ERROR_SPACE_H_

#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/variant.h"

namespace util {

namespace error {

// The canonical codes; the numbers are those of absl::StatusCode.
enum Code : int {
  OK = 0,
  CANCELLED = 1,
  UNKNOWN = 2,
  INVALID_ARGUMENT = 3,
  DEADLINE_EXCEEDED = 4,
  NOT_FOUND = 5,
  ALREADY_EXISTS = 6,
  PERMISSION_DENIED = 7,
  RESOURCE_EXHAUSTED = 8,
  FAILED_PRECONDITION = 9,
  ABORTED = 10,
  OUT_OF_RANGE = 11,
  UNIMPLEMENTED = 12,
  INTERNAL = 13,
  UNAVAILABLE = 14,
  DATA_LOSS = 15,
  UNAUTHENTICATED = 16,
  DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_ = 20,
};

// The enumerator name ("NOT_FOUND"); empty for a value that is none.
const std::string& Code_Name(Code code);
// True, with `*out` set, when `name` is exactly an enumerator name.
bool Code_Parse(absl::string_view name, Code* out);

}  // namespace error

inline absl::StatusCode ToAbslStatusCode(error::Code code) {
  return static_cast<absl::StatusCode>(code);
}
inline error::Code ToUtilErrorCode(absl::StatusCode code) {
  return static_cast<error::Code>(code);
}

class ErrorSpace;

// Forwards the three functions of a space type T to the record's entries.
template <typename T>
struct ErrorSpaceImpl {
  static absl::string_view SpaceNameImpl(const ErrorSpace*) {
    return T::space_name();
  }
  static std::string CodeToStringImpl(const ErrorSpace*, int code) {
    return T::code_to_string(code);
  }
  static absl::StatusCode CanonicalCodeImpl(const ErrorSpace*, int code) {
    return T::canonical_code(code);
  }
};

class ErrorSpace {
 public:
  using SpaceNameFunction = absl::string_view (*)(const ErrorSpace*);
  using CodeToStringFunction = std::string (*)(const ErrorSpace*, int);
  using CanonicalCodeFunction = absl::StatusCode (*)(const ErrorSpace*, int);
  using Getter = const ErrorSpace* (*)();

  // The space's name; the text lives as long as the process.
  absl::string_view SpaceName() const { return space_name_function(this); }
  // The space's text for `code`.
  std::string String(int code) const { return code_to_string_function(this, code); }
  // The canonical code that `code` of this space maps to.
  absl::StatusCode CanonicalCode(int code) const {
    return canonical_code_function(this, code);
  }

  // Registers the space that `getter` returns. Before the first Find the
  // getter is only queued (no space is touched during start-up); afterwards
  // the space is registered at once, as by Register(name, space). Always
  // true, so that it can initialise a static token.
  static bool Register(Getter getter);
  // Registers `space` under `name`, replacing an earlier space of that name
  // registered this way. The name "generic" is ignored. Spaces registered at
  // start-up win over spaces registered later under the same name.
  static void Register(absl::string_view name, const ErrorSpace* space);
  // The space registered under `name`, or null.
  static const ErrorSpace* Find(absl::string_view name);

  // The one record of space type T.
  template <typename T>
  static const ErrorSpace* GetBase();

  // Naming Registerer<T>::register_token in one translation unit registers
  // space type T at start-up, once however many units name it.
  template <typename T>
  struct Registerer {
    static const bool register_token;
  };

  // The entries; public only so that the records can be constant aggregates.
  SpaceNameFunction space_name_function;
  CodeToStringFunction code_to_string_function;
  CanonicalCodeFunction canonical_code_function;
};

namespace internal_status {
template <typename T>
struct ErrorSpaceInstance {
  static constexpr ErrorSpace value = {&ErrorSpaceImpl<T>::SpaceNameImpl,
                                       &ErrorSpaceImpl<T>::CodeToStringImpl,
                                       &ErrorSpaceImpl<T>::CanonicalCodeImpl};
};
}  // namespace internal_status

template <typename T>
const ErrorSpace* ErrorSpace::GetBase() {
  return &internal_status::ErrorSpaceInstance<T>::value;
}

template <typename T>
const bool ErrorSpace::Registerer<T>::register_token =
    ErrorSpace::Register(&ErrorSpace::GetBase<T>);

// The canonical ("generic") space: its codes are the canonical codes.
struct GenericErrorSpace {
  static absl::string_view space_name();
  static std::string code_to_string(int code);
  static absl::StatusCode canonical_code(int code);
};

// POSIX errno values.
struct PosixErrorSpaceImpl {
  static absl::string_view space_name();
  static std::string code_to_string(int code);
  static absl::StatusCode canonical_code(int code);
};

const ErrorSpace* CanonicalErrorSpace();
const ErrorSpace* PosixErrorSpace();

namespace status_internal {

// The space of a payload that names no registered space: prints codes as
// "UNKNOWN (code=N)" and maps every code but 0 to UNKNOWN.
struct UnknownErrorSpace {
  static absl::string_view space_name();
  static std::string code_to_string(int code);
  static absl::StatusCode canonical_code(int code);
};

// A space, by name (as read from a payload) or by record, and a code in it.
class ErrorSpaceAndCode {
 public:
  ErrorSpaceAndCode(const ErrorSpace* space, int code)
      : space_(space), code_(code) {}
  ErrorSpaceAndCode(std::string space_name, int code)
      : space_(std::move(space_name)), code_(code) {}

  int code() const { return code_; }

  // Never null: the held space, the space registered under the held name, or
  // the unknown space when there is none.
  const ErrorSpace* GetErrorSpace() const;
  // The held name (registered or not), or the held space's name.
  absl::string_view GetErrorSpaceName() const;
  // For a held space, whether it is `space`; for a held name, whether it
  // equals the name of `space`.
  bool MatchErrorSpace(const ErrorSpace* space) const;

 private:
  absl::variant<const ErrorSpace*, std::string> space_;
  int code_;
};

}  // namespace status_internal

}  // namespace util

#endif  // UTIL_TASK_ERROR_SPACE_H_
