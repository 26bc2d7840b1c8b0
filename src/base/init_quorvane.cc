/*
 * Runs program start-up once. RealInitQuorvane moves a spinlock-guarded state from before to
 * during to after, parsing flags between two built-in module initialisers that only it may
 * trigger. It then sets up logging, optionally changes root and user, locks memory and runs the
 * module initialisers. Finally it calls any registered phantom-detection hook and publishes
 * completion through an atomic flag and a notification; a second start-up call fails the state
 * CHECK. CheckInitQuorvaneIsDone lets code detect an early call, using allowlists of running
 * initialisers and stack-trace names to choose between returning and ending the process.
 */
#include "base/init_quorvane.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <set>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "absl/flags/usage.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "base/auxiliary/stack_dump.h"
#include "base/commandlineflags.h"
#include "base/initializer.h"
#include "base/kernel_version.h"
#include "base/library_flags.h"
#include "base/logging.h"
#include "base/logging_setup.h"
#include "base/process_state.h"
#include "base/profile_handler.h"
#include "base/resource_limits.h"
#include "base/sysinfo.h"

ABSL_FLAG(int32_t, temp_bad_calls_before_init_quorvane_returns_action, 3,
          "What a call before start-up has finished does when no allowlist "
          "covers it: 0 nothing, 1 or 2 note it, else end the process.");
ABSL_FLAG(int32_t,
          temp_grandfathered_bad_calls_before_init_quorvane_returns_action, -1,
          "What the first too-early call of an allowlisted caller does; -1: "
          "the allowlist entry's own action.");
ABSL_FLAG(std::string, uid, "", "User (name or number) to run as.");
// ChangeRootAndUser replaces the default "=uid" with the --uid text and treats the group as
// derived from the user.
ABSL_FLAG(std::string, gid, "=uid",
          "Group (name or number) to run as; =uid: the text of --uid.");
ABSL_FLAG(std::string, data_version, "", "Version of the program's data.");
ABSL_FLAG(std::string, chroot, "", "Root directory to change to.");
ABSL_FLAG(bool, silent_init, true, "True until start-up has finished.");
ABSL_FLAG(bool, temp_force_per_thread_cpu_timers, false,
          "Force per-thread CPU timers for the profile handler.");

DECLARE_MODULE_INITIALIZER(command_line_flags_parsing);
DECLARE_MODULE_INITIALIZER(command_line_flags_parsed);

namespace {

enum InitQuorvaneState {
  BEFORE_INIT_QUORVANE = 0,
  DURING_INIT_QUORVANE = 1,
  AFTER_INIT_QUORVANE = 2,
};

// Constant-initialised, so it works before any dynamic initialiser runs; it guards the state and
// the phantom-init pointer.
ABSL_CONST_INIT absl::base_internal::SpinLock global_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
int32_t init_quorvane_state ABSL_GUARDED_BY(global_lock) =
    BEFORE_INIT_QUORVANE;
void (*halvexlet_lib_phantom_init)() ABSL_GUARDED_BY(global_lock) = nullptr;

// Stored with release only after all start-up work, and IsDone loads it with acquire, so a reader
// that sees true also sees that work.
std::atomic<bool> init_quorvane_done{false};

// Allocated on first use and never deleted, so it outlives static destruction.
absl::Notification& DoneNotification() {
  static absl::Notification* const done = new absl::Notification;
  return *done;
}

// The ctime text of the start time without its trailing newline, filled by RealInitQuorvane.
char g_start_time[64] = "";

std::terminate_handler old_terminate_handler = nullptr;

// Installed by RealInitQuorvane; it forwards to the handler it replaced.
void QuorvaneTerminateHandler() { old_terminate_handler(); }

// True only while start-up requires the matching built-in initialiser.
bool doing_command_line_flags_parsing = false;
bool after_command_line_flags_parsing = false;

// ---------------------------------------------------------------------------
// Allowlists of callers known to call the guard before start-up has
// finished. The entries here are the runtime's own test modules and
// functions, which exercise the tolerance; a program served by this
// runtime lists its own offenders beside them.

struct AllowlistedItem {
  absl::string_view name;
  int8_t action;
  bool reported;
};

// Orders entries by name only; the binary search in FindInTable relies on this order.
bool AllowlistedItemLt(const AllowlistedItem& a, const AllowlistedItem& b) {
  return a.name < b.name;
}

// Guards the reported field of every allowlist entry.
ABSL_CONST_INIT absl::Mutex allowlist_mu(absl::kConstInit);

// Stored in ascending order.
AllowlistedItem initializerAllowlistForRpcOrFrelmic[] = {
    {"init_quorvane_test_rpc_module", 2, false},
};
// Sorted on first use.
AllowlistedItem initializerAllowlist[] = {
    {"init_quorvane_test_tolerated_module", 2, false},
    {"init_quorvane_test_silent_module", 0, false},
};
AllowlistedItem funcAllowlist[] = {
    {"InitQuorvaneTestAllowlistedCaller", 2, false},
};

absl::once_flag sort_allowlist_once;

// The entry of `table` named `name`, or null.
template <size_t N>
AllowlistedItem* FindInTable(AllowlistedItem (&table)[N],
                             absl::string_view name) {
  // Binary search, so `table` must already be in ascending name order.
  AllowlistedItem* const end = table + N;
  AllowlistedItem* const found = std::lower_bound(
      table, end, AllowlistedItem{name, 0, false}, AllowlistedItemLt);
  return found != end && found->name == name ? found : nullptr;
}

AllowlistedItem* FindAllowListedItem(
    absl::string_view what, const std::set<absl::string_view>& running) {
  // initializerAllowlist is sorted exactly once, before its first lookup; the RPC table is not
  // sorted here.
  absl::call_once(sort_allowlist_once, [] {
    std::sort(std::begin(initializerAllowlist), std::end(initializerAllowlist),
              AllowlistedItemLt);
  });
  // RPC and Frelmic callers are matched only by running-initialiser name against their own table,
  // with no stack fallback. When several running initialisers match, the last in the set's sorted
  // order is kept.
  const bool rpc_or_frelmic = what == "RPC" || what == "Frelmic";
  AllowlistedItem* result = nullptr;
  for (const absl::string_view name : running) {
    AllowlistedItem* const found =
        rpc_or_frelmic ? FindInTable(initializerAllowlistForRpcOrFrelmic, name)
                       : FindInTable(initializerAllowlist, name);
    if (found != nullptr) result = found;
  }
  if (result != nullptr || rpc_or_frelmic) return result;
  // Other callers with no initialiser match are matched by searching the current stack trace for
  // each funcAllowlist name, and the first hit wins.
  const std::string stack = base::CurrentStackTrace();
  for (AllowlistedItem& item : funcAllowlist) {
    if (absl::StrContains(stack, item.name)) return &item;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Root and user.

// Reads a database entry with a reentrant lookup, growing the buffer as
// the lookup asks: 0, or the error the lookup gave (ENOENT: no entry).
template <typename Entry, typename Lookup>
int LookUp(Lookup lookup, Entry* entry, std::vector<char>* buffer) {
  // Starts at 1024 bytes and doubles on each ERANGE (1024, 2048, 4096 and so on) until the entry
  // fits; a zero return with a null result means no entry and becomes ENOENT.
  buffer->resize(1024);
  for (;;) {
    Entry* result = nullptr;
    const int error = lookup(entry, buffer->data(), buffer->size(), &result);
    if (error == ERANGE) {
      buffer->resize(buffer->size() * 2);
      continue;
    }
    if (error != 0) return error;
    return result != nullptr ? 0 : ENOENT;
  }
}

bool IsNumber(absl::string_view text, uint32_t* number) {
  // Every character must be a digit, so signs and spaces are refused, and values beyond uint32_t
  // fail in SimpleAtoi.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return absl::ascii_isdigit(c); }) &&
         absl::SimpleAtoi(text, number);
}

struct User {
  uid_t uid = 0;
  bool has_group = false;
  gid_t primary_group = 0;
};

User ResolveUser(const std::string& name) {
  // A numeric user is taken as is, even with no database entry, and then has no primary group; a
  // named user must exist or start-up ends.
  User user;
  uint32_t number;
  passwd entry;
  std::vector<char> buffer;
  if (IsNumber(name, &number)) {
    user.uid = number;
    if (LookUp(
            [number](passwd* e, char* b, size_t n, passwd** r) {
              return getpwuid_r(number, e, b, n, r);
            },
            &entry, &buffer) == 0) {
      user.has_group = true;
      user.primary_group = entry.pw_gid;
    }
    return user;
  }
  const int error = LookUp(
      [&name](passwd* e, char* b, size_t n, passwd** r) {
        return getpwnam_r(name.c_str(), e, b, n, r);
      },
      &entry, &buffer);
  if (error != 0) {
    LOG(FATAL) << "ChangeRootAndUser: cannot find user '" << name << "'"
               << (error != ENOENT ? absl::StrCat(": ", std::strerror(error))
                                   : "");
  }
  user.uid = entry.pw_uid;
  user.has_group = true;
  user.primary_group = entry.pw_gid;
  return user;
}

// The group named or numbered `name`; false when there is none.
bool ResolveGroup(const std::string& name, gid_t* group) {
  // A number is accepted without lookup. A name with no entry returns false so the caller may fall
  // back to the user's group, and any other lookup error is fatal.
  uint32_t number;
  if (IsNumber(name, &number)) {
    *group = number;
    return true;
  }
  ::group entry;
  std::vector<char> buffer;
  const int error = LookUp(
      [&name](::group* e, char* b, size_t n, ::group** r) {
        return getgrnam_r(name.c_str(), e, b, n, r);
      },
      &entry, &buffer);
  if (error == ENOENT) return false;
  if (error != 0) {
    LOG(FATAL) << "ChangeRootAndUser: cannot find group '" << name
               << "': " << std::strerror(error);
  }
  *group = entry.gr_gid;
  return true;
}

// ---------------------------------------------------------------------------
// Start-up.

void LockMemory() {
  // The flag wins, and the environment hint is used only when the flag is empty; an unknown style
  // becomes empty, and the result is written back so the flag shows the style in force.
  std::string style = absl::GetFlag(FLAGS_mlock_style);
  if (style.empty()) {
    const char* hint = std::getenv("QUORVANE_MLOCK_HINT");
    if (hint != nullptr && hint[0] != '\0') style = hint;
  }
  if (!base::internal::IsValidMlockStyle(style)) style.clear();
  absl::SetFlag(&FLAGS_mlock_style, style);
  // "all" also locks future mappings and "startup" only current ones; the executable styles lock
  // executable pages instead.
  if (style == "all") {
    mlockall(MCL_CURRENT | MCL_FUTURE);
  } else if (style == "startup") {
    mlockall(MCL_CURRENT);
  } else if (style == "executable" || style == "executable-hot") {
    base::LockHotExecutablePages(nullptr);
  } else if (style == "executable-all") {
    base::LockAllExecutablePages(nullptr);
  }
}

void RealInitQuorvane(absl::string_view usage, int* argc, char*** argv,
                      bool remove_flags, bool change_root_and_user) {
  // argv[0] is passed only when at least one argument exists.
  absl::InitializeSymbolizer(*argc > 0 ? (*argv)[0] : nullptr);
  absl_quorvane::InitFlags();
  protobuf_quorvane::InitProtobufFlags();
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    const int32_t previous_init_quorvane_state = init_quorvane_state;
    // The state moves to DURING before the check, so the first call passes and any later call sees
    // DURING or AFTER and fails.
    init_quorvane_state = DURING_INIT_QUORVANE;
    CHECK_EQ(previous_init_quorvane_state, BEFORE_INIT_QUORVANE);
  }
  if (!usage.empty()) absl::SetProgramUsageMessage(usage);

  base::internal::StartUpWallTimer();
  const time_t now = absl::ToTimeT(GetInitQuorvaneTime());
  char start_time[64];
  // ctime_r fills start_time and returns it; its text ends in a newline, which the last-character
  // overwrite below removes.
  CHECK(start_time == ctime_r(&now, start_time));
  std::snprintf(g_start_time, sizeof(g_start_time), "%s", start_time);
  const size_t len = std::strlen(g_start_time);
  CHECK_GT(len, 0U);
  g_start_time[len - 1] = '\0';

  const char* test_tmpdir = std::getenv("TEST_TMPDIR");
  if (test_tmpdir != nullptr && test_tmpdir[0] != '\0') {
    // Set before the command line is parsed, so a --datadir on the command line then replaces it.
    SetCommandLineOption("datadir", test_tmpdir);
  }

  // The phase flag is true only around this call, so the registered initialiser's CHECK passes
  // only here; the parsed phase below works the same way.
  doing_command_line_flags_parsing = true;
  REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing);
  doing_command_line_flags_parsing = false;

  ParseCommandLineNonHelpFlags(argc, argv, remove_flags);

  base_logging::logging_internal::SetLoggingFlagsParsed();
  base_raw_log::raw_log_internal::InstallQuorvane3Hooks();
  const base_logging::DeferredFunction deferred = base_logging::Initialize();

  // Help flags are handled only after logging is set up, apart from the non-help flags parsed
  // earlier.
  base::HandleCommandLineHelpFlags(usage);

  InvokeDebugger("InitQuorvane");

  after_command_line_flags_parsing = true;
  REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed);
  after_command_line_flags_parsing = false;

  base::internal::GetKernelVersionInfo();

  // Runs after the flags it reads are parsed, and before memory locking and the module
  // initialisers.
  if (change_root_and_user) ChangeRootAndUser();

  LockMemory();

  old_terminate_handler = std::set_terminate(QuorvaneTerminateHandler);

  // The log's only stream is stderr; its sinks write as they receive.
  std::fflush(stderr);

  if (absl::GetFlag(FLAGS_temp_force_per_thread_cpu_timers)) {
    ProfileHandlerForceEnableJavaPerThreadTimers();
  }
  RegisterCpuProfiler();
  ProfileHandlerRegisterThread();

  base::internal::InitResourceLimits();

  // The state is still DURING here, so a CheckInitQuorvaneIsDone reached from a module initialiser
  // goes through the allowlists.
  QuorvaneInitializer::RunInitializers(base::internal::LiteralTag(), "module");

  base::LockBuildID();

  absl::SetFlag(&FLAGS_silent_init, false);

  void (*phantom_init)();
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    // AFTER is set before the phantom hook and the deferred logging function run, so their checks
    // pass; both run with the spinlock released.
    init_quorvane_state = AFTER_INIT_QUORVANE;
    phantom_init = halvexlet_lib_phantom_init;
  }
  if (phantom_init != nullptr) phantom_init();
  if (deferred != nullptr) deferred();

  base::process_state::ReportChange(base::process_state::kInitQuorvaneDone,
                                    nullptr);

  // IsDone and Wait see completion only here, after the hook, the deferred function and the state
  // report.
  init_quorvane_done.store(true, std::memory_order_release);
  DoneNotification().Notify();
}

}  // namespace

// The built-in initialisers that mark the phases of flag parsing: an
// initialiser that depends on one of them cannot run before that phase.
REGISTER_MODULE_INITIALIZER(command_line_flags_parsing, {
  CHECK(doing_command_line_flags_parsing)
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): "
         "InitQuorvane does it for you.";
});
REGISTER_MODULE_INITIALIZER(command_line_flags_parsed, {
  CHECK(after_command_line_flags_parsing)
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): "
         "InitQuorvane does it for you.";
});

void InitQuorvane(absl::string_view usage, int* argc, char*** argv,
                  bool remove_flags) {
  RealInitQuorvane(usage, argc, argv, remove_flags, true);
}

void InitQuorvane(std::nullptr_t, int* argc, char*** argv, bool remove_flags) {
  RealInitQuorvane(absl::string_view(), argc, argv, remove_flags, true);
}

void InitQuorvane(const char* usage, int* argc, char*** argv,
                  bool remove_flags) {
  // A null usage pointer, like the nullptr overload, leaves the usage message unset.
  RealInitQuorvane(usage != nullptr ? absl::string_view(usage)
                                    : absl::string_view(),
                   argc, argv, remove_flags, true);
}

void InitQuorvaneExportedForNubrik(const char* usage, int* argc, char*** argv,
                                   bool remove_flags) {
  InitQuorvane(usage, argc, argv, remove_flags);
}

void InitQuorvaneExceptChangeRootAndUser(absl::string_view usage, int* argc,
                                         char*** argv, bool remove_flags) {
  // The same start-up without the root and user change; ChangeRootAndUser can still be called
  // directly.
  RealInitQuorvane(usage, argc, argv, remove_flags, false);
}

void CheckInitQuorvaneIsDone(absl::string_view what) {
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    // Fast path once start-up has reached AFTER.
    if (init_quorvane_state == AFTER_INIT_QUORVANE) return;
  }
  const int32_t bad_calls_action =
      absl::GetFlag(FLAGS_temp_bad_calls_before_init_quorvane_returns_action);
  const int32_t grandfathered_action = absl::GetFlag(
      FLAGS_temp_grandfathered_bad_calls_before_init_quorvane_returns_action);
  // Both flags at 0 skip the allowlist search; otherwise a found entry is marked reported even if
  // its action ends up 0.
  if (bad_calls_action == 0 && grandfathered_action == 0) return;
  std::set<absl::string_view> running;
  QuorvaneInitializerGetModuleRunning(&running);
  AllowlistedItem* const item = FindAllowListedItem(what, running);
  int32_t action = bad_calls_action;
  if (item != nullptr) {
    bool was_reported;
    {
      absl::MutexLock lock(&allowlist_mu);
      was_reported = item->reported;
      item->reported = true;
    }
    // Only an allowlisted caller's first early call uses an action: the grandfathered flag, or at
    // its default -1 the entry's own action; later calls get 0. For
    // InitQuorvaneTestAllowlistedCaller, with action 2, every call returns quietly.
    action = was_reported                 ? 0
             : grandfathered_action == -1 ? item->action
                                          : grandfathered_action;
  }
  // 0, 1 and 2 all return here; any other value, such as the default 3, ends the process with a
  // message listing the running initialisers and the stack.
  if (action == 0 || action == 1 || action == 2) return;
  std::string message = absl::StrCat(
      what, ": InitQuorvane() has not finished yet.  ",
      "Move this call after InitQuorvane() returns, or into a module "
      "initialiser that depends on the initialisers it needs.  ",
      "Initializers running: { ", absl::StrJoin(running, " "), " }   ");
  if (item != nullptr) absl::StrAppend(&message, "grandfathered: ", item->name, "  ");
  absl::StrAppend(&message, base::CurrentStackTrace());
  LOG(FATAL) << message;
}

void AssertInitQuorvaneIsDone() {}

const char* GetStartTime() { return g_start_time; }

void HalvexletLibPhantomDetectionInit::Set(void (*initializer)()) {
  CHECK(initializer != nullptr);
  void (*previous_phantom_init)();
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    // The new pointer is stored before the duplicate CHECK, so a second call has already replaced
    // the first hook when it fails.
    previous_phantom_init = halvexlet_lib_phantom_init;
    halvexlet_lib_phantom_init = initializer;
  }
  CHECK(previous_phantom_init == nullptr)
      << "HalvexletLibPhantomDetectionInit::Set() called twice.";
}

void ChangeRootAndUser() {
  const std::string root = absl::GetFlag(FLAGS_chroot);
  const std::string user_name = absl::GetFlag(FLAGS_uid);
  // "=uid" is replaced in the flag itself by the user text, so --uid=1234 makes --gid 1234.
  const bool group_from_user = absl::GetFlag(FLAGS_gid) == "=uid";
  if (group_from_user) absl::SetFlag(&FLAGS_gid, user_name);
  const std::string group_name = absl::GetFlag(FLAGS_gid);
  // Nothing to do when root, user and group are all empty.
  if (root.empty() && user_name.empty() && group_name.empty()) return;

  // Look the names up before the root changes: the databases need not
  // exist under the new root.
  User user;
  if (!user_name.empty()) user = ResolveUser(user_name);
  bool has_group = false;
  gid_t group = 0;
  if (!group_name.empty()) {
    has_group = ResolveGroup(group_name, &group);
    // A named group with no entry falls back to the user's primary group, but only when --gid came
    // from --uid.
    if (!has_group && group_from_user && user.has_group) {
      has_group = true;
      group = user.primary_group;
    }
    if (!has_group) {
      LOG(FATAL) << "ChangeRootAndUser: cannot find group '" << group_name
                 << "'";
    }
  } else if (!user_name.empty()) {
    // With a --uid but no --gid, the user's primary group is required, and a numeric uid without a
    // database entry has none.
    if (!user.has_group) {
      LOG(FATAL) << "ChangeRootAndUser: user '" << user_name
                 << "' has no group of its own; set --gid";
    }
    has_group = true;
    group = user.primary_group;
  }

  if (!root.empty()) {
    if (chroot(root.c_str()) != 0) {
      LOG(FATAL) << "ChangeRootAndUser: cannot change the root directory to '"
                 << root << "': " << std::strerror(errno);
    }
    // Moves the working directory into the new root.
    if (chdir("/") != 0) {
      LOG(FATAL) << "ChangeRootAndUser: cannot change the working directory "
                    "to the new root: "
                 << std::strerror(errno);
    }
  }
  // Groups change before the user, since dropping the user id first normally removes the privilege
  // to change groups; the supplementary groups are cut to this one group.
  if (has_group) {
    if (setgroups(1, &group) != 0) {
      LOG(FATAL) << "ChangeRootAndUser: cannot set the supplementary groups "
                    "to group "
                 << group << ": " << std::strerror(errno);
    }
    if (setgid(group) != 0) {
      LOG(FATAL) << "ChangeRootAndUser: cannot set the group to " << group
                 << ": " << std::strerror(errno);
    }
  }
  if (!user_name.empty() && setuid(user.uid) != 0) {
    LOG(FATAL) << "ChangeRootAndUser: cannot set the user to " << user.uid
               << ": " << std::strerror(errno);
  }
}

void RegisterCpuProfiler() {}

namespace base {

bool InitQuorvaneState::IsDone() {
  // Pairs with the release store at the end of start-up.
  return init_quorvane_done.load(std::memory_order_acquire);
}

void InitQuorvaneState::Wait() {
  // Checks the flag first, so a finished start-up never touches the notification.
  if (IsDone()) return;
  DoneNotification().WaitForNotification();
}

bool GetCurrentWorkingDirectory(std::string* dir) {
  // Doubles from 128 bytes while getcwd reports ERANGE; any other failure returns false and leaves
  // `dir` unchanged.
  for (size_t size = 128;; size *= 2) {
    std::vector<char> buffer(size, '\0');
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      dir->assign(buffer.data());
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

namespace internal {

int InitQuorvaneFindAllowlistEntryForTest(absl::string_view what,
                                          absl::string_view module_name) {
  // Treats `module_name` as the only running initialiser and returns the matching entry's action,
  // or -1 when none matches.
  const AllowlistedItem* const item = FindAllowListedItem(what, {module_name});
  return item != nullptr ? item->action : -1;
}

}  // namespace internal
}  // namespace base
