/*
 * Implements the older name-and-pointer flags as Abseil CommandLineFlag objects, so Abseil's
 * registry, parser and usage reports handle them too. It also provides by-name queries, validator
 * registration and the process-wide command-line copy. A FlagRegisterer wraps the client's two
 * storages and a ValueOps table, chosen from the type name, in a CommandLineV1Flag, registers it
 * with Abseil and files it in an address map so validators can find it by storage pointer. Every
 * access made here to a flag's storages takes its lazily created data mutex. Parsing fills and
 * validates a temporary before assigning it, and saved states use a change counter to decide what
 * Restore writes back.
 */
#include "base/commandlineflags.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/internal/fast_type_id.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/thread_annotations.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/parse.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/internal/program_name.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/marshalling.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace base {
namespace {

using absl::flags_internal::FlagFastTypeId;
using absl::flags_internal::FlagStateInterface;
using absl::flags_internal::PrivateHandleAccessor;
using absl::flags_internal::ValueSource;

// The value type of flags whose type name is none of the six.
struct UnknownType {};

// Validators are stored type-erased and called with the flag's value type.
using AnyValidator = void (*)();

// The value operations of one value type.
struct ValueOps {
  const char* type_name;  // "" for UnknownType
  FlagFastTypeId type_id;
  void* (*clone)(const void* value);  // a heap copy
  void (*destroy)(void* value);       // frees a heap copy
  // Copy-assigns into an object that already exists, such as a flag storage.
  void (*assign)(const void* from, void* to);
  void (*construct_at)(const void* from, void* at);  // copy-construct
  // Parses text into an existing object and fills error on failure; every caller passes a
  // temporary here, never a flag storage.
  bool (*parse)(absl::string_view text, void* value, std::string* error);
  std::string (*unparse)(const void* value);
  // True when the values compare unequal; used for direct-change detection and by Restore.
  bool (*differ)(const void* a, const void* b);
  // Casts the type-erased validator back to its typed signature and calls it with the flag name
  // and the value.
  bool (*validate)(AnyValidator validator, const char* name,
                   const void* value);
};

template <typename T>
const T& As(const void* value) {
  return *static_cast<const T*>(value);
}

template <typename T>
ValueOps MakeOps(const char* type_name) {
  // Each lambda is captureless, so it converts to the plain function pointer its field expects.
  return ValueOps{
      type_name,
      absl::base_internal::FastTypeId<T>(),
      [](const void* value) -> void* { return new T(As<T>(value)); },
      [](void* value) { delete static_cast<T*>(value); },
      [](const void* from, void* to) { *static_cast<T*>(to) = As<T>(from); },
      [](const void* from, void* at) { new (at) T(As<T>(from)); },
      [](absl::string_view text, void* value, std::string* error) {
        return absl::ParseFlag(text, static_cast<T*>(value), error);
      },
      [](const void* value) { return absl::UnparseFlag(As<T>(value)); },
      // A NaN double counts as changed.
      [](const void* a, const void* b) { return !(As<T>(a) == As<T>(b)); },
      [](AnyValidator validator, const char* name, const void* value) {
        using Fn = bool (*)(const char*,
                            std::conditional_t<std::is_same_v<T, std::string>,
                                               const std::string&, T>);
        // Strings reach the validator by const reference and the other types by value, matching
        // the RegisterFlagValidator overloads that erased the pointer.
        return reinterpret_cast<Fn>(validator)(name, As<T>(value));
      },
  };
}

// Flags of encapsulated types: listed, never parsed, copied or validated.
ValueOps MakeUnknownOps() {
  // Here clone ignores its source and makes a fresh object, parse refuses every text, unparse
  // gives the empty text for current and default value, and differ never reports a change, so such
  // a flag never becomes modified.
  return ValueOps{
      "",
      absl::base_internal::FastTypeId<UnknownType>(),
      [](const void*) -> void* { return new UnknownType; },
      [](void* value) { delete static_cast<UnknownType*>(value); },
      [](const void*, void*) {},
      [](const void*, void*) {},
      [](absl::string_view, void*, std::string*) { return false; },
      [](const void*) { return std::string(); },
      [](const void*, const void*) { return false; },
      [](AnyValidator, const char*, const void*) { return true; },
  };
}

// Matches on the part after the last ':'. For example, "std::string" (last ':' at index 4) becomes
// "string", while "absl::Duration" becomes "Duration", matches none and gets the unknown table.
const ValueOps& OpsForType(absl::string_view type) {
  // Function-local statics built once, so the references flags keep in ops_ stay valid for the
  // rest of the process.
  static const ValueOps kBool = MakeOps<bool>("bool");
  static const ValueOps kInt32 = MakeOps<int32_t>("int32");
  static const ValueOps kInt64 = MakeOps<int64_t>("int64");
  static const ValueOps kUint64 = MakeOps<uint64_t>("uint64");
  static const ValueOps kDouble = MakeOps<double>("double");
  static const ValueOps kString = MakeOps<std::string>("string");
  static const ValueOps kUnknown = MakeUnknownOps();
  const size_t colon = type.rfind(':');
  if (colon != absl::string_view::npos) type.remove_prefix(colon + 1);
  for (const ValueOps* ops :
       {&kBool, &kInt32, &kInt64, &kUint64, &kDouble, &kString}) {
    // Names compare exactly, so "int" or "Bool" fall through to the unknown table.
    if (type == ops->type_name) return *ops;
  }
  return kUnknown;
}

// Serialises the lazy construction of the flags' data guards.
absl::Mutex& InitLock() {
  // Heap-allocated and never destroyed, so it stays usable by flags touched during static
  // destruction.
  static absl::Mutex* lock = new absl::Mutex;
  return *lock;
}

// Adapts one older flag to Abseil's CommandLineFlag interface; the values live in the client's two
// storages, which it reads and writes through ops_ but never owns or frees, and its mutable state
// is guarded by DataGuard().
class CommandLineV1Flag : public absl::CommandLineFlag {
 public:
  // A null name, file name or help is replaced by the empty text.
  CommandLineV1Flag(const char* name, const char* filename,
                    const ValueOps& ops, const char* help,
                    void* current_storage, void* default_storage)
      : name_(name != nullptr ? name : ""),
        filename_(filename != nullptr ? filename : ""),
        ops_(ops),
        help_(help != nullptr ? help : ""),
        default_storage_(default_storage),
        current_storage_(current_storage) {}

  absl::string_view Name() const override { return name_; }
  std::string Filename() const override {
    // The stored file name passes through the usage configuration's normalize_filename hook on
    // every call.
    return absl::flags_internal::GetUsageConfig().normalize_filename(
        filename_);
  }
  std::string Help() const override { return help_; }
  std::string DefaultValue() const override {
    absl::MutexLock lock(&DataGuard());
    return ops_.unparse(default_storage_);
  }
  std::string CurrentValue() const override {
    absl::MutexLock lock(&DataGuard());
    return ops_.unparse(current_storage_);
  }

  bool IsAbseilFlag() const { return false; }
  bool IsModified() const {
    absl::MutexLock lock(&DataGuard());
    return modified_;
  }
  // A modified flag passes without a check; otherwise the default runs through the validator, and
  // a flag without one passes.
  bool ValidateDefaultValue() const {
    absl::MutexLock lock(&DataGuard());
    return modified_ || InvokeValidator(default_storage_);
  }
  const char* Typename() const { return ops_.type_name; }
  bool HasValidatorFn() const {
    absl::MutexLock lock(&DataGuard());
    return validator_ != nullptr;
  }
  // Read without the lock: the pointer is const and serves as the address-map key.
  const void* current_storage() const { return current_storage_; }

  // Notes a value that client code assigned to the storage directly.
  void DetectDirectChange() {
    absl::MutexLock lock(&DataGuard());
    DetectDirectChangeLocked();
  }

  bool SetValidator(AnyValidator validator) {
    absl::MutexLock lock(&DataGuard());
    return SetValidatorLocked(validator);
  }

 private:
  friend class V1FlagState;

  // Direct-change detection runs first, so a value the client assigned straight to the storage
  // counts as set and SET_FLAG_IF_DEFAULT leaves it alone. On any failure error holds the message
  // and neither storage changes.
  bool ParseFrom(absl::string_view value,
                 absl::flags_internal::FlagSettingMode mode,
                 ValueSource source, std::string& error) override {
    absl::MutexLock lock(&DataGuard());
    DetectDirectChangeLocked();
    switch (mode) {
      case absl::flags_internal::SET_FLAGS_VALUE:
        if (!TryParseLocked(current_storage_, value, error)) return false;
        modified_ = true;
        // Only a command-line source marks the flag as specified there; other sources leave
        // on_command_line_ as it was.
        if (source == absl::flags_internal::kCommandLine) {
          on_command_line_ = true;
        }
        return true;
      case absl::flags_internal::SET_FLAG_IF_DEFAULT:
        // Already set: success without parsing, so even an illegal text returns true here.
        if (modified_) return true;
        if (!TryParseLocked(current_storage_, value, error)) return false;
        modified_ = true;
        return true;
      case absl::flags_internal::SET_FLAGS_DEFAULT:
        if (!TryParseLocked(default_storage_, value, error)) return false;
        // The new default reaches the current storage only while the flag is unmodified, and this
        // mode never marks it modified. For example, with default 3 and current 3, SET_DEFAULT "7"
        // leaves both at 7; after a SET_VALUE of 5 it changes only the default.
        if (!modified_) ops_.assign(default_storage_, current_storage_);
        return true;
    }
    return true;
  }

  FlagFastTypeId TypeId() const override { return ops_.type_id; }

  std::unique_ptr<FlagStateInterface> SaveState() override;

  // Copy-constructs the current value into raw memory supplied by the caller, under a shared
  // reader lock.
  void Read(void* destination) const override {
    absl::ReaderMutexLock lock(&DataGuard());
    ops_.construct_at(current_storage_, destination);
  }

  bool IsSpecifiedOnCommandLine() const override {
    absl::MutexLock lock(&DataGuard());
    return on_command_line_;
  }

  // Parses into a clone of the default, validates it and discards it; no storage, counter or state
  // changes.
  bool ValidateInputValue(absl::string_view value) const override {
    absl::MutexLock lock(&DataGuard());
    void* temporary = ops_.clone(default_storage_);
    std::string error;
    const bool valid = ops_.parse(value, temporary, &error) &&
                       InvokeValidator(temporary);
    ops_.destroy(temporary);
    return valid;
  }

  void CheckDefaultValueParsingRoundtrip() const override {}

  // The atomic gives a lock-free fast path; InitLock makes the single emplace exclusive, and the
  // release store pairs with the acquire load so a thread that sees true also sees the constructed
  // mutex.
  absl::Mutex& DataGuard() const {
    if (!guard_ready_.load(std::memory_order_acquire)) {
      absl::MutexLock lock(&InitLock());
      if (!data_guard_.has_value()) data_guard_.emplace();
      guard_ready_.store(true, std::memory_order_release);
    }
    return *data_guard_;
  }

  void DetectDirectChangeLocked() {
    // Only an unmodified flag is compared; once marked, it stays modified here.
    if (!modified_ && ops_.differ(current_storage_, default_storage_)) {
      modified_ = true;
    }
  }

  bool TryParseLocked(void* destination, absl::string_view value,
                      std::string& error) {
    // The temporary starts as a copy of the default, so parse writes into a valid object. The
    // destination is touched only after both parsing and validation succeed.
    void* temporary = ops_.clone(default_storage_);
    std::string parse_error;
    if (!ops_.parse(value, temporary, &parse_error)) {
      // For example, text "x" for int32 flag "retries" gives "Illegal value 'x' specified for
      // int32 flag 'retries'", then "; " and the parser's message if any. An unknown-type flag has
      // an empty type name, so the type and its space are omitted.
      error = absl::StrCat("Illegal value '", value, "' specified for",
                           *ops_.type_name != '\0' ? " " : "", ops_.type_name,
                           " flag '", name_, "'",
                           parse_error.empty() ? "" : "; ", parse_error);
      ops_.destroy(temporary);
      return false;
    }
    if (!InvokeValidator(temporary)) {
      error = absl::StrCat("Failed validation of new value '",
                           ops_.unparse(temporary), "' for flag '", name_,
                           "'");
      ops_.destroy(temporary);
      return false;
    }
    // Each accepted value moves the counter that saved states compare in Restore.
    ++counter_;
    ops_.assign(temporary, destination);
    ops_.destroy(temporary);
    return true;
  }

  bool InvokeValidator(const void* value) const {
    if (validator_ == nullptr) return true;
    // A validator can reach an encapsulated-type flag through its storage, but invoking it ends
    // the process with a fatal log.
    if (ops_.type_id == absl::base_internal::FastTypeId<UnknownType>()) {
      absl::raw_logging_internal::internal_log_function(
          absl::LogSeverity::kFatal, "base/commandlineflags", __LINE__,
          absl::StrCat("Flag '", name_,
                       "' of encapsulated type should not have a validator"));
    }
    return ops_.validate(validator_, name_, value);
  }

  // The same validator succeeds with no change. A different non-null validator over an existing
  // one is refused with a warning. Otherwise the slot takes the new value, null included, and the
  // counter moves.
  bool SetValidatorLocked(AnyValidator validator) {
    if (validator == validator_) return true;
    if (validator != nullptr && validator_ != nullptr) {
      WriteLogMessage(absl::LogSeverity::kWarning, "base/commandlineflags",
                      __LINE__,
                      absl::StrCat("Ignoring SetValidator() for flag '", name_,
                                   "': validate-fn already registered"));
      return false;
    }
    validator_ = validator;
    ++counter_;
    return true;
  }

  const char* const name_;
  const char* const filename_;
  // Refers to one of OpsForType's static tables.
  const ValueOps& ops_;
  const char* const help_;
  // Built lazily by DataGuard(); mutable so const accessors can create it.
  mutable std::optional<absl::Mutex> data_guard_;
  mutable std::atomic<bool> guard_ready_{false};
  // Set by an accepted value or by noticing a direct assignment to the storage.
  bool modified_ = false;
  bool on_command_line_ = false;
  // Both storages are client-owned; nothing here frees them.
  void* const default_storage_;
  void* const current_storage_;
  // Counts accepted values, validator changes and restores.
  int64_t counter_ = 0;
  AnyValidator validator_ = nullptr;
};

// The saved state of one older flag.
class V1FlagState : public FlagStateInterface {
 public:
  // Built by SaveState under the flag's lock; the saved value is a heap clone of the current
  // storage, freed by the destructor.
  explicit V1FlagState(CommandLineV1Flag* flag)
      : flag_(flag),
        counter_(flag->counter_),
        validator_(flag->validator_),
        modified_(flag->modified_),
        on_command_line_(flag->on_command_line_),
        saved_value_(flag->ops_.clone(flag->current_storage_)),
        ops_(flag->ops_) {}
  ~V1FlagState() override { ops_.destroy(saved_value_); }

  // modified_ and on_command_line_ are always put back. The value and validator are restored only
  // when the counter moved since the save or the storage differs from the saved value; the second
  // test catches direct assignments the counter never sees.
  void Restore() const override {
    bool restored = false;
    {
      absl::MutexLock lock(&flag_->DataGuard());
      flag_->modified_ = modified_;
      flag_->on_command_line_ = on_command_line_;
      if (flag_->counter_ != counter_ ||
          ops_.differ(saved_value_, flag_->current_storage_)) {
        ops_.assign(saved_value_, flag_->current_storage_);
        ++flag_->counter_;
        flag_->SetValidatorLocked(validator_);
        restored = true;
      }
    }
    // Runs after the lock is released, since CurrentValue and ValidateInputValue take the same
    // absl::Mutex, which is not reentrant.
    if (restored) flag_->ValidateInputValue(flag_->CurrentValue());
  }

 private:
  CommandLineV1Flag* const flag_;
  const int64_t counter_;
  const AnyValidator validator_;
  const bool modified_;
  const bool on_command_line_;
  void* const saved_value_;
  const ValueOps& ops_;
};

std::unique_ptr<FlagStateInterface> CommandLineV1Flag::SaveState() {
  absl::MutexLock lock(&DataGuard());
  return std::make_unique<V1FlagState>(this);
}

// Older flags by the address of their current storage.
struct FlagAddressMap {
  // A storage's bucket is its address modulo kBuckets; for example, address 4096 gives 4096 % 163
  // = 21.
  static constexpr size_t kBuckets = 163;
  std::vector<CommandLineV1Flag*> buckets[kBuckets];
  absl::Mutex mutex;

  static size_t BucketOf(const void* storage) {
    return reinterpret_cast<uintptr_t>(storage) % kBuckets;
  }
};

FlagAddressMap& GlobalFlagAddressToFlagMap() {
  // Created on first call and never destroyed, so registerers in any translation unit can reach it
  // during static initialisation.
  static FlagAddressMap* global_flag_addr_map = new FlagAddressMap;
  return *global_flag_addr_map;
}

// Scans the storage's bucket under the map mutex and returns the first flag registered at that
// exact address, or null.
CommandLineV1Flag* FindV1FlagByStorage(const void* storage) {
  FlagAddressMap& map = GlobalFlagAddressToFlagMap();
  absl::MutexLock lock(&map.mutex);
  for (CommandLineV1Flag* flag : map.buckets[FlagAddressMap::BucketOf(storage)]) {
    if (flag->current_storage() == storage) return flag;
  }
  return nullptr;
}

const CommandLineV1Flag* AsV1Flag(const absl::CommandLineFlag& flag) {
  // Null for any flag not built by FlagRegisterer; this is how Abseil-defined flags are told
  // apart.
  return dynamic_cast<const CommandLineV1Flag*>(&flag);
}

// A flag by name, unless it is retired.
absl::CommandLineFlag* FindLiveFlag(absl::string_view name) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  return flag != nullptr && !flag->IsRetired() ? flag : nullptr;
}

bool FlagIsModified(const absl::CommandLineFlag& flag) {
  if (const CommandLineV1Flag* v1 = AsV1Flag(flag)) return v1->IsModified();
  // Abseil's own flags tell nothing more than their texts.
  return flag.CurrentValue() != flag.DefaultValue();
}

// For Abseil flags, type is left as the caller had it and no storage is given.
void FillCommandLineFlagInfo(absl::CommandLineFlag& flag,
                             CommandLineFlagInfo* info) {
  info->name = std::string(flag.Name());
  info->description = flag.Help();
  info->filename = flag.Filename();
  auto* v1 = const_cast<CommandLineV1Flag*>(AsV1Flag(flag));
  if (v1 != nullptr) {
    // Runs before the value texts and is_default are read, so a direct assignment to the storage
    // shows as non-default.
    v1->DetectDirectChange();
    info->type = v1->Typename();
    info->has_validator = v1->HasValidatorFn();
  } else {
    info->has_validator = false;
  }
  info->current_value = flag.CurrentValue();
  info->default_value = flag.DefaultValue();
  info->is_default = !FlagIsModified(flag);
  info->storage = v1 != nullptr ? v1->current_storage() : nullptr;
}

bool FilenameFlagnameLess(const CommandLineFlagInfo& a,
                          const CommandLineFlagInfo& b) {
  if (a.filename != b.filename) return a.filename < b.filename;
  return a.name < b.name;
}

// False when no older flag has this storage or SetValidator refuses the change.
bool AddFlagValidator(const void* storage, AnyValidator validator) {
  CommandLineV1Flag* flag = FindV1FlagByStorage(storage);
  return flag != nullptr && flag->SetValidator(validator);
}

// The command-line copy.
const char* argv0 = "UNKNOWN";
// argv0 and cmdline start as literals and become heap copies at the first ResetArgv; only those
// copies are deleted later.
const char* cmdline = "";
int32_t argv_sum = 0;

std::vector<std::string>& InternalGetArgvs() {
  static auto* argvs = new std::vector<std::string>;
  return *argvs;
}

// A NUL-terminated heap copy, released with delete[].
char* HeapCopy(absl::string_view text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Flag queries and the command-line copy

void SetArgv(int argc, const char** argv) {
  // Only the first SetArgv has an effect; later ones return at once.
  static bool called_set_argv = false;
  if (called_set_argv) return;
  called_set_argv = true;
  ResetArgv(argc, argv);
}

// Replaces the invocation name, argv0, the argument vector and the joined line together; argc
// entries are copied, so argv must hold that many strings.
void ResetArgv(int argc, const char** argv) {
  static bool called_reset_argv = false;
  absl::flags_internal::SetProgramInvocationName(argv[0]);
  if (called_reset_argv) delete[] argv0;
  argv0 = HeapCopy(argv[0]);
  std::vector<std::string>& argvs = InternalGetArgvs();
  argvs.assign(argv, argv + argc);
  const std::string joined = absl::StrJoin(argvs, " ");
  if (called_reset_argv) delete[] cmdline;
  cmdline = HeapCopy(joined);
  called_reset_argv = true;
  uint32_t sum = 0;
  // For example, "a b" sums 97 + 32 + 98 = 227; a byte 0xE9 adds -23 because each char is read as
  // signed. The total wraps in unsigned 32-bit arithmetic before the cast back.
  for (const char c : joined) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  argv_sum = static_cast<int32_t>(sum);
}

const std::vector<std::string>& GetArgvs() { return InternalGetArgvs(); }
std::string GetArgv() { return cmdline; }
const char* GetArgv0() { return argv0; }
const char* ProgramInvocationName() { return argv0; }

const char* ProgramInvocationShortName() {
  // For example, "/usr/bin/tool" gives "tool"; a name without '/' is returned whole.
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

int32_t GetArgvSum() { return argv_sum; }

bool WasPresentOnCommandLine(absl::string_view name) {
  return absl::flags_internal::WasPresentOnCommandLine(name);
}

bool IsAbseilFlag(const absl::CommandLineFlag& flag) {
  return AsV1Flag(flag) == nullptr;
}

bool FlagHasValidatorFn(const absl::CommandLineFlag& flag) {
  const CommandLineV1Flag* v1 = AsV1Flag(flag);
  return v1 != nullptr && v1->HasValidatorFn();
}

// Retired flags accept any value; for an older flag the check is
// CommandLineV1Flag::ValidateInputValue, which changes nothing.
bool IsValidFlagValue(absl::string_view name, absl::string_view value) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  if (flag == nullptr) return false;
  if (flag->IsRetired()) return true;
  return PrivateHandleAccessor::ValidateInputValue(*flag, value);
}

}  // namespace base

FlagRegisterer::FlagRegisterer(const char* name, const char* type,
                               const char* help, const char* filename,
                               void* current_storage, void* default_storage) {
  // The flag object is never freed; the registry and the address map keep raw pointers to it.
  auto* flag = new base::CommandLineV1Flag(
      name, filename, base::OpsForType(type != nullptr ? type : ""), help,
      current_storage, default_storage);
  absl::flags_internal::RegisterCommandLineFlag(*flag, nullptr);
  base::FlagAddressMap& map = base::GlobalFlagAddressToFlagMap();
  absl::MutexLock lock(&map.mutex);
  std::vector<base::CommandLineV1Flag*>& bucket =
      map.buckets[base::FlagAddressMap::BucketOf(current_storage)];
  // Buckets grow by a quarter: most stay small.
  if (bucket.size() == bucket.capacity() && bucket.size() >= 2) {
    // For example, a full bucket of 4 reserves 5 (4 * 1.25 + 0.5 = 5.5, truncated) and one of 8
    // reserves 10; smaller buckets grow as push_back decides.
    bucket.reserve(static_cast<size_t>(bucket.size() * 1.25 + 0.5));
  }
  bucket.push_back(flag);
}

bool GetCommandLineOption(absl::string_view name, std::string* value) {
  if (value == nullptr) return false;
  // Retired flags count as absent.
  absl::CommandLineFlag* flag = base::FindLiveFlag(name);
  if (flag == nullptr) return false;
  *value = flag->CurrentValue();
  return true;
}

std::string SetCommandLineOptionWithMode(absl::string_view name,
                                         absl::string_view value,
                                         FlagSettingMode mode) {
  absl::CommandLineFlag* flag = base::FindLiveFlag(name);
  if (flag == nullptr) return std::string();
  std::string error;
  // The header's mode values are passed through by number. The source is programmatic, so an older
  // flag's on_command_line_ is not set by this call.
  if (!base::PrivateHandleAccessor::ParseFrom(
          *flag, value,
          static_cast<absl::flags_internal::FlagSettingMode>(mode),
          absl::flags_internal::kProgrammaticChange, error)) {
    // A refusal is reported as a usage error and yields the empty text, the same result as a
    // missing flag.
    absl::flags_internal::ReportUsageError(error, false);
    return std::string();
  }
  // For example, "retries set to 5" and a newline; the value text is read back after the set.
  return absl::StrCat(flag->Name(), " set to ", flag->CurrentValue(), "\n");
}

std::string SetCommandLineOption(absl::string_view name,
                                 absl::string_view value) {
  return SetCommandLineOptionWithMode(name, value, SET_VALUE);
}

bool GetCommandLineFlagInfo(absl::string_view name,
                            CommandLineFlagInfo* info) {
  if (info == nullptr) return false;
  absl::CommandLineFlag* flag = base::FindLiveFlag(name);
  if (flag == nullptr) return false;
  base::FillCommandLineFlagInfo(*flag, info);
  return true;
}

CommandLineFlagInfo GetCommandLineFlagInfoOrDie(absl::string_view name) {
  CommandLineFlagInfo info;
  // A missing or retired flag ends the process through a fatal log.
  if (!GetCommandLineFlagInfo(name, &info)) {
    base::WriteLogMessage(
        absl::LogSeverity::kFatal, "base/commandlineflags", __LINE__,
        "QUORVANE_COMMANDLINEFLAGS_FULL_API=0 in this build; "
        "GetCommandLineFlagInfoOrDie() should not be called.");
  }
  return info;
}

void GetAllFlags(std::vector<CommandLineFlagInfo>* flags) {
  absl::flags_internal::ForEachFlag([flags](absl::CommandLineFlag& flag) {
    if (flag.IsRetired()) return;
    flags->emplace_back();
    base::FillCommandLineFlagInfo(flag, &flags->back());
  });
  // The sort also covers entries that were in the vector before the call.
  std::sort(flags->begin(), flags->end(), base::FilenameFlagnameLess);
}

std::string CommandlineFlagsIntoString() {
  std::vector<CommandLineFlagInfo> flags;
  GetAllFlags(&flags);
  std::string text;
  for (const CommandLineFlagInfo& flag : flags) {
    // For example, "--retries=3"; values are written as their text, unquoted.
    absl::StrAppend(&text, "--", flag.name, "=", flag.current_value, "\n");
  }
  return text;
}

namespace {

// Erases any validator pointer type to AnyValidator; the flag's validate operation casts it back
// to the signature its value type expects.
template <typename Validator>
bool AddValidator(const void* storage, Validator validator) {
  return base::AddFlagValidator(
      storage, reinterpret_cast<base::AnyValidator>(validator));
}

}  // namespace

// Each overload ties the validator's parameter type to the storage's pointer type.
bool RegisterFlagValidator(const bool* storage,
                           bool (*validator)(const char*, bool),
                           util::SourceLocation) {
  return AddValidator(storage, validator);
}

bool RegisterFlagValidator(const int32_t* storage,
                           bool (*validator)(const char*, int32_t),
                           util::SourceLocation) {
  return AddValidator(storage, validator);
}

bool RegisterFlagValidator(const int64_t* storage,
                           bool (*validator)(const char*, int64_t),
                           util::SourceLocation) {
  return AddValidator(storage, validator);
}

bool RegisterFlagValidator(const uint64_t* storage,
                           bool (*validator)(const char*, uint64_t),
                           util::SourceLocation) {
  return AddValidator(storage, validator);
}

bool RegisterFlagValidator(const double* storage,
                           bool (*validator)(const char*, double),
                           util::SourceLocation) {
  return AddValidator(storage, validator);
}

bool RegisterFlagValidator(const std::string* storage,
                           bool (*validator)(const char*, const std::string&),
                           util::SourceLocation) {
  return AddValidator(storage, validator);
}

// Accepts the message and drops it.
void BrastelStatusMessage(absl::string_view) {}

const char* TESSELOx_BuildData::Timestamp() { return "unknown"; }
const char* TESSELOx_BuildData::BuildInfo() { return "face_kit"; }
const char* TESSELOx_BuildData::TargetName() { return ""; }
const char* TESSELOx_BuildData::ClientInfo() { return ""; }
const char* TESSELOx_BuildData::BuildLabel() { return ""; }
const char* TESSELOx_BuildData::BuildTool() { return "cmake"; }
const char* TESSELOx_BuildData::BuildTarget() { return "face_kit"; }
bool TESSELOx_BuildData::IsVerifiable() { return false; }
const char* TESSELOx_BuildData::FdoType() { return "none"; }
const char* TESSELOx_BuildData::LtoType() { return "none"; }
const char* TESSELOx_BuildData::PropellerType() { return "none"; }
const char* TESSELOx_BuildData::PghoType() { return "none"; }
