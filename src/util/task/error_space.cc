/*
 * Keeps the registry of error spaces by name and defines the generic, POSIX and unknown spaces.
 * Registrations made at start-up are only queued. The first Find turns that queue into a static
 * map, published once through an atomic pointer and read without locking afterwards. Later or
 * name-given registrations go into a dynamic map that is written under the mutex and read under
 * its shared lock, and Find consults the static map first. The name "generic" is never stored and
 * always resolves to the canonical space.
 */
#include "util/task/error_space.h"

#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace util {
namespace {

using SpaceMap = absl::flat_hash_map<std::string, const ErrorSpace*>;

constexpr absl::string_view kGenericSpaceName = "generic";

ABSL_CONST_INIT absl::Mutex space_lock(absl::kConstInit);
// Getters registered before the first lookup, in registration order.
std::vector<ErrorSpace::Getter>* pending_static_spaces
    ABSL_GUARDED_BY(space_lock) = nullptr;
// Published once by ProcessStaticRegistrations, read without the lock after.
std::atomic<const SpaceMap*> static_spaces{nullptr};
// Created on the first dynamic registration; its pointer is stored with release, so Find can skip
// the lock while it is still null.
std::atomic<SpaceMap*> dynamic_spaces{nullptr};

void RegisterDynamicallyLocked(absl::string_view name, const ErrorSpace* space)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(space_lock) {
  // Find serves the generic space directly, so a registration under that name is dropped.
  if (name == kGenericSpaceName) return;
  SpaceMap* map = dynamic_spaces.load(std::memory_order_relaxed);
  if (map == nullptr) {
    map = new SpaceMap;
    dynamic_spaces.store(map, std::memory_order_release);
  }
  (*map)[std::string(name)] = space;
}

void ProcessStaticRegistrations() {
  absl::MutexLock lock(&space_lock);
  // A thread that lost the race for the lock finds the map already built and returns.
  if (static_spaces.load(std::memory_order_relaxed) != nullptr) return;
  auto* map = new SpaceMap;
  if (pending_static_spaces != nullptr) {
    // The generic space is always queued and never stored.
    if (pending_static_spaces->size() > 1) {
      map->reserve(pending_static_spaces->size() - 1);
    }
    for (ErrorSpace::Getter getter : *pending_static_spaces) {
      // Getters run here, at the first lookup, not during static initialization.
      const ErrorSpace* space = getter();
      const absl::string_view name = space->SpaceName();
      if (name == kGenericSpaceName) continue;
      (*map)[std::string(name)] = space;
    }
    delete pending_static_spaces;
    pending_static_spaces = nullptr;
  }
  // Release publishes the fully built map to Find's acquire load.
  static_spaces.store(map, std::memory_order_release);
}

// Indexed by code value 0 through 16; the reserved code 20 has its own name below.
const char* const kCodeNames[] = {
    "OK",           "CANCELLED",          "UNKNOWN",
    "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
    "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION", "ABORTED",     "OUT_OF_RANGE",
    "UNIMPLEMENTED", "INTERNAL",          "UNAVAILABLE",
    "DATA_LOSS",    "UNAUTHENTICATED",
};
constexpr int kLastCanonicalCode = 16;
constexpr int kReservedCode = 20;
const char kReservedCodeName[] =
    "DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_";

// Queues both built-in spaces at start-up; the generic one is dropped again when the queue is
// processed.
const bool kGenericSpaceRegistered =
    ErrorSpace::Registerer<GenericErrorSpace>::register_token;
const bool kPosixSpaceRegistered =
    ErrorSpace::Registerer<PosixErrorSpaceImpl>::register_token;

}  // namespace

namespace error {

const std::string& Code_Name(Code code) {
  static const auto* names = [] {
    // Copies the 17 names once. The strings are never freed, so returned references stay valid for
    // the whole process.
    auto* v = new std::vector<std::string>(kCodeNames, kCodeNames + 17);
    return v;
  }();
  static const auto* reserved = new std::string(kReservedCodeName);
  static const auto* empty = new std::string;
  const int value = static_cast<int>(code);
  // For example, NOT_FOUND (value 5) returns "NOT_FOUND". Values 17 to 19, values above 20 and
  // negatives all return the empty string.
  if (value >= 0 && value <= kLastCanonicalCode) return (*names)[value];
  if (value == kReservedCode) return *reserved;
  return *empty;
}

bool Code_Parse(absl::string_view name, Code* out) {
  // The match is exact and case-sensitive, so "not_found" is rejected.
  for (int i = 0; i <= kLastCanonicalCode; ++i) {
    if (name == kCodeNames[i]) {
      *out = static_cast<Code>(i);
      return true;
    }
  }
  if (name == kReservedCodeName) {
    *out = static_cast<Code>(kReservedCode);
    return true;
  }
  return false;
}

}  // namespace error

bool ErrorSpace::Register(Getter getter) {
  absl::MutexLock lock(&space_lock);
  // The check runs under the lock, so no registration can slip in between processing the queue and
  // publishing the static map.
  if (static_spaces.load(std::memory_order_relaxed) == nullptr) {
    if (pending_static_spaces == nullptr) {
      pending_static_spaces = new std::vector<Getter>;
    }
    pending_static_spaces->push_back(getter);
    return true;
  }
  // After start-up the getter runs at once and the space joins the dynamic map, where a later call
  // under the same name replaces it.
  const ErrorSpace* space = getter();
  RegisterDynamicallyLocked(space->SpaceName(), space);
  return true;
}

void ErrorSpace::Register(absl::string_view name, const ErrorSpace* space) {
  absl::MutexLock lock(&space_lock);
  RegisterDynamicallyLocked(name, space);
}

const ErrorSpace* ErrorSpace::Find(absl::string_view name) {
  // Checked before anything else, so the generic space is found even though no map stores it.
  if (name == kGenericSpaceName) return CanonicalErrorSpace();
  const SpaceMap* statics = static_spaces.load(std::memory_order_acquire);
  if (statics == nullptr) {
    // The first lookup processes the queued start-up registrations.
    ProcessStaticRegistrations();
    statics = static_spaces.load(std::memory_order_acquire);
  }
  auto it = statics->find(name);
  if (it != statics->end()) return it->second;
  // With no dynamic registration yet, the answer is null without taking the lock.
  if (dynamic_spaces.load(std::memory_order_acquire) == nullptr) return nullptr;
  absl::ReaderMutexLock lock(&space_lock);
  const SpaceMap* dynamics = dynamic_spaces.load(std::memory_order_relaxed);
  auto dyn = dynamics->find(name);
  return dyn == dynamics->end() ? nullptr : dyn->second;
}

absl::string_view GenericErrorSpace::space_name() { return kGenericSpaceName; }

std::string GenericErrorSpace::code_to_string(int code) {
  if (code == 0) return "OK";
  // Codes 1 to 16 print as lowercase names, so 5 gives "not_found". Code 0 keeps "OK", 20 prints
  // "unknown", and any other value prints its digits, so 17 gives "17".
  if (code > 0 && code <= kLastCanonicalCode) {
    return absl::AsciiStrToLower(kCodeNames[code]);
  }
  if (code == kReservedCode) return "unknown";
  return absl::StrCat(code);
}

absl::StatusCode GenericErrorSpace::canonical_code(int code) {
  // Only 0 to 16 map to themselves; the reserved 20 and every other value become UNKNOWN.
  if (code >= 0 && code <= kLastCanonicalCode) {
    return static_cast<absl::StatusCode>(code);
  }
  return absl::StatusCode::kUnknown;
}

absl::string_view PosixErrorSpaceImpl::space_name() {
  return "util::PosixErrorSpace";
}

std::string PosixErrorSpaceImpl::code_to_string(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, in `buffer` or in static storage.
  return strerror_r(code, buffer, sizeof(buffer));
}

absl::StatusCode PosixErrorSpaceImpl::canonical_code(int code) {
  return absl::ErrnoToStatusCode(code);
}

const ErrorSpace* CanonicalErrorSpace() {
  return ErrorSpace::GetBase<GenericErrorSpace>();
}

const ErrorSpace* PosixErrorSpace() {
  return ErrorSpace::GetBase<PosixErrorSpaceImpl>();
}

namespace status_internal {

absl::string_view UnknownErrorSpace::space_name() { return "UnknownErrorSpace"; }

std::string UnknownErrorSpace::code_to_string(int code) {
  if (code == 0) return "OK";
  return absl::StrCat("UNKNOWN (code=", code, ")");
}

absl::StatusCode UnknownErrorSpace::canonical_code(int code) {
  return code == 0 ? absl::StatusCode::kOk : absl::StatusCode::kUnknown;
}

const ErrorSpace* ErrorSpaceAndCode::GetErrorSpace() const {
  const ErrorSpace* space = nullptr;
  if (const auto* held = absl::get_if<const ErrorSpace*>(&space_)) {
    space = *held;
  } else {
    // A held name is looked up on each call, so it can match a space registered after the status
    // was made.
    space = ErrorSpace::Find(absl::get<std::string>(space_));
  }
  // A held null pointer and an unregistered name both fall back to the unknown space.
  return space != nullptr ? space : ErrorSpace::GetBase<UnknownErrorSpace>();
}

absl::string_view ErrorSpaceAndCode::GetErrorSpaceName() const {
  // A held name is returned as is, even when no space of that name is registered.
  if (const auto* name = absl::get_if<std::string>(&space_)) return *name;
  return GetErrorSpace()->SpaceName();
}

bool ErrorSpaceAndCode::MatchErrorSpace(const ErrorSpace* space) const {
  if (const auto* held = absl::get_if<const ErrorSpace*>(&space_)) {
    return *held == space;
  }
  // Compares by name, so a held name matches any record reporting that name; a null space never
  // matches a held name.
  return space != nullptr && absl::get<std::string>(space_) == space->SpaceName();
}

}  // namespace status_internal
}  // namespace util
