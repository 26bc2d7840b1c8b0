/*
 * Implements the failure-callback registries, the crash-data callback, the debugger-command flag
 * with its allow-list check, and small process helpers. Each registry is an atomic pointer to a
 * list. Registration and cancellation take failure_mutex, detach the list by swapping in null,
 * edit it and publish it back. Execution swaps the list out for good and runs it without a lock,
 * so a registration after a run starts a fresh list. Executed lists are pushed onto a lock-free
 * spent chain. Any non-empty --debugger_command ends the process, so InvokeDebugger only returns
 * or logs.
 */
#include "base/process_state.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/stacktrace.h"
#include "absl/flags/flag.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "base/auxiliary/stack_dump.h"
#include "base/commandlineflags.h"
#include "base/logging.h"
#include "base/malloc_extension.h"
#include "base/sysinfo.h"

namespace {

// Declared ahead so that the flag definition below can attach it as its update hook.
void OnDebuggerCommandChange();

}  // namespace

// OnUpdate makes the hook run each time the flag value changes.
ABSL_FLAG(std::string, debugger_command, "",
          "Debugger to start when the process fails; not supported here.")
    .OnUpdate(OnDebuggerCommandChange);
ABSL_FLAG(bool, infinite_loop_on_signal, false,
          "Loop forever in the failure signal handler.");
ABSL_FLAG(bool, suppress_failure_output, false,
          "Write nothing from the failure signal handler.");
ABSL_FLAG(int32_t, stacktrace_timeout, 300,
          "Seconds the failure signal handler may spend on stack traces.");
ABSL_FLAG(bool, test_indicate_sighandler_done, false,
          "Tell a test when the failure signal handler has finished.");
ABSL_FLAG(int32_t, coredump_timeout, 300,
          "Seconds the failure signal handler waits for a core dump.");

// InvokeDebugger compares this array's address, not its text, so only this exact object names the
// failure signal handler.
const char kFailureSignalHandlerName[] = "FailureSignalHandler";

namespace {

// ticket identifies the entry for cancellation; arg comes back to the callback inside its
// FailureContext.
struct FailureCallback {
  void (*callback)(FailureContext);
  void* arg;
  int ticket;
};

// next_spent links lists that have already run into the spent_lists chain.
struct FailureList {
  std::vector<FailureCallback> callbacks;
  FailureList* next_spent = nullptr;
};

ABSL_CONST_INIT absl::Mutex failure_mutex(absl::kConstInit);
// A single counter for both registries, so each ticket names one entry process-wide; it is
// pre-incremented, so the first ticket is 1.
int32_t ticket_number ABSL_GUARDED_BY(failure_mutex) = 0;
// Null means either that no list exists yet or that a writer or an execution has taken it, so a
// reader never sees a list in the middle of an edit.
std::atomic<FailureList*> failure_functions{nullptr};
std::atomic<FailureList*> safe_failure_functions{nullptr};
// Executed lists, never freed: kept reachable so that no leak checker
// reports them.
std::atomic<FailureList*> spent_lists{nullptr};

// Any value other than kSignalSafe selects the ordinary registry.
std::atomic<FailureList*>& Registry(IsSafeType safe) {
  return safe == kSignalSafe ? safe_failure_functions : failure_functions;
}

std::atomic<void (*)(const base::CrashData*)> crash_data_callback{nullptr};

ABSL_CONST_INIT absl::base_internal::SpinLock debugger_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
// Holds the last flag value with its terminator; InvokeDebugger reads it under the same spin lock.
char debugger_command[1024] ABSL_GUARDED_BY(debugger_lock) = "";

// Options a debugger command may set, and the characters their values may
// hold beside letters and digits.
constexpr absl::string_view kAllowedQdbxFlags[] = {
    "--agent_memory_limit_mb",
    "--attach_pid",
    "--debuggee_description",
    "--debuglet_controller_address",
    "--job_percent_enabled",
    "--justification_required",
    "--justification_validation_required",
    "--min_num_tasks",
    "--max_condition_cost",
    "--max_explored_objects",
    "--max_snapshot_bytes",
    "--enable_native_agent",
    "--project_id",
    "--rollout",
    "--suggest_location",
};
// Besides ASCII letters and digits, a value may hold only these characters, so ';' rejects
// --project_id=x;y.
constexpr absl::string_view kAllowedChars = "%_-./:";

// Whole space-separated pieces that are accepted verbatim, without any name=value split.
constexpr absl::string_view kAllowedPieces[] = {
    "--rollout",
    "--norollout",
    "--justification_required",
    "--nojustification_required",
    "INVOKE_DEBUGGER_WAIT_FOR_ATTACH=0",
    "qdbx_native_agent/qdbx_native_agent",
};

// Exact, case-sensitive comparison against each entry of a fixed-size array.
template <size_t N>
bool IsOneOf(const absl::string_view (&list)[N], absl::string_view text) {
  for (const absl::string_view entry : list) {
    if (entry == text) return true;
  }
  return false;
}

bool IsAllowedValue(absl::string_view value) {
  // One pair of surrounding double quotes is stripped first, so "my-proj.1" is checked as
  // my-proj.1. A lone " has size 1, is not stripped and is then rejected. An empty value, or ""
  // after stripping, passes because no character is left to check.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  for (const char c : value) {
    // The cast to unsigned char keeps bytes above 127 valid arguments to the classifier.
    if (!absl::ascii_isalnum(static_cast<unsigned char>(c)) &&
        kAllowedChars.find(c) == absl::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool IsVerifiableTask() {
  // Needs both a verifiable build and the HALVEX_TASK_HANDLE environment variable.
  return TESSELOx_BuildData::IsVerifiable() &&
         std::getenv("HALVEX_TASK_HANDLE") != nullptr;
}

void OnDebuggerCommandChange() {
  const std::string cmd = absl::GetFlag(FLAGS_debugger_command);
  // In a verifiable task, a non-empty command outside the allow list ends the process with this
  // specific message first. For any other non-empty value, the QCHECK below ends it.
  if (!cmd.empty() && IsVerifiableTask() &&
      !base::internal::DebuggerCommandFollowsAllowedPattern(cmd)) {
    LOG(QFATAL) << "--debugger_command is not allowed when running verifiable "
                   "binaries. Under the cluster manager such binaries may "
                   "set it only to what the remote debugging service allows.";
  }
  // Only an empty value gets past this line, so the copy below stores an empty string.
  QCHECK(cmd.empty()) << "--debugger_command is not supported on this platform";
  absl::base_internal::SpinLockHolder lock(&debugger_lock);
  // The strict bound leaves room for the terminator, which memcpy copies through size()+1.
  CHECK_LT(cmd.size(), sizeof(debugger_command));
  std::memcpy(debugger_command, cmd.c_str(), cmd.size() + 1);
}

}  // namespace

int RunOnFailureInternal(void (*callback)(FailureContext), void* arg,
                         IsSafeType safe) {
  absl::MutexLock lock(&failure_mutex);
  std::atomic<FailureList*>& registry = Registry(safe);
  // A signal handler running meanwhile sees no list rather than one that
  // is being changed.
  FailureList* list = registry.exchange(nullptr, std::memory_order_acquire);
  // A new list is made when the registry holds none, as on the first registration or after
  // ExecuteFailureCallbacks has taken the old one.
  if (list == nullptr) list = new FailureList;
  // Tickets are taken under failure_mutex, so concurrent registrations in either registry get
  // distinct, increasing numbers.
  const int ticket = ++ticket_number;
  list->callbacks.push_back(FailureCallback{callback, arg, ticket});
  // The release store publishes the edited vector to a signal handler that later acquires the
  // pointer.
  registry.store(list, std::memory_order_release);
  return ticket;
}

bool CancelRunOnFailureInternal(int ticket, IsSafeType safe) {
  absl::MutexLock lock(&failure_mutex);
  std::atomic<FailureList*>& registry = Registry(safe);
  FailureList* list = registry.exchange(nullptr, std::memory_order_acquire);
  // Even with nothing registered, an empty list is created and published; cancelling then finds
  // nothing and returns false.
  if (list == nullptr) list = new FailureList;
  std::vector<FailureCallback>& callbacks = list->callbacks;
  const size_t before = callbacks.size();
  // Removes each entry with this ticket; since each number is issued once, that is at most one
  // entry.
  callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                 [ticket](const FailureCallback& entry) {
                                   return entry.ticket == ticket;
                                 }),
                  callbacks.end());
  // A second cancel of the same ticket returns false, as does a ticket that lives in the other
  // registry.
  const bool removed = callbacks.size() != before;
  registry.store(list, std::memory_order_release);
  return removed;
}

int RunOnFailure(void (*callback)(FailureContext), void* arg) {
  return RunOnFailureInternal(callback, arg, kNotSignalSafe);
}

int RunSignalSafeOnFailure(void (*callback)(FailureContext), void* arg) {
  return RunOnFailureInternal(callback, arg, kSignalSafe);
}

bool CancelRunOnFailure(int ticket) {
  return CancelRunOnFailureInternal(ticket, kNotSignalSafe);
}

bool CancelRunSignalSafeOnFailure(int ticket) {
  return CancelRunOnFailureInternal(ticket, kSignalSafe);
}

void InvokeDebugger(const char* invoker_name) {
  // A null name aborts before the lock is taken.
  CHECK(invoker_name != nullptr);
  {
    absl::base_internal::SpinLockHolder lock(&debugger_lock);
    // Returns at once when a command is stored; the flag hook only ever stores an empty string, so
    // execution goes on.
    if (debugger_command[0] != '\0') return;
  }
  const char* debug_on_failure = std::getenv("QUORVANE_DEBUG_ON_FAILURE");
  // Only logs, and only when the environment variable is non-empty, the caller passed
  // kFailureSignalHandlerName itself, and the task is verifiable; no debugger is started in any
  // case.
  if (debug_on_failure != nullptr &&
      invoker_name == kFailureSignalHandlerName &&
      debug_on_failure[0] != '\0' && IsVerifiableTask()) {
    ABSL_RAW_LOG(ERROR,
                 "Not invoking debugger command because we are running as a "
                 "verifiable build in halvex.");
  }
}

void InvokeDebuggerWithCommand(const char*, const char*) {}

void DefaultStackDumper(void*) {}

void SetStackContentsNumWordsInFailureHandlerForTesting(int) {}

int32_t GetRequiredAlternateSignalStackSize() {
  // Computed on the first call from whichever extension is registered then; later registrations do
  // not change it.
  static const int32_t multiplier = [] {
    size_t value = 0;
    return TESSELOx_tcmalloc::MallocExtension::instance()->GetNumericProperty(
               "dynamic_tool.stack_size_multiplier", &value)
               ? static_cast<int32_t>(value)
               : 1;
  }();
  const int32_t page_size = static_cast<int32_t>(sysconf(_SC_PAGESIZE));
  // Rounds 128 KiB up to whole pages: with 4096-byte pages, (131072 + 4095) / 4096 * 4096 stays
  // 131072, and a multiplier of 2 gives 262144.
  const int32_t size = (131072 + page_size - 1) / page_size * page_size;
  return size * multiplier;
}

bool UseAlternateSignalHandlerStack() { return false; }

int LimitPhysicalMemory(double fraction, bool staggered) {
  // Fractions below 0.01 abort the process.
  CHECK(fraction >= 0.01);
  static constexpr double kStaggerFactors[] = {1.0, 0.95, 0.9, 0.85};
  // getpid() % 4 picks the factor; for example, pid 1002 gives index 2 and factor 0.9.
  const double factor = staggered ? kStaggerFactors[getpid() % 4] : 1.0;
  // For example, 0.5 of 16 GiB times 0.9 is 7730941132.8, which truncates to 7730941132 bytes.
  const int64_t limit = static_cast<int64_t>(
      fraction * static_cast<double>(PhysicalMem()) * factor);
  rlimit r;
  // Soft and hard limits are set equal, so an unprivileged process cannot raise the limit again.
  r.rlim_cur = r.rlim_max = static_cast<rlim_t>(limit);
  return setrlimit(RLIMIT_AS, &r);
}

uint64_t GetPhysicalMemoryLimit() {
  rlimit r;
  if (getrlimit(RLIMIT_AS, &r) != 0) return 0;
  return r.rlim_cur;
}

int GetMainThreadPid() { return getpid(); }

namespace base {

void CrashData::SetCallback(void (*callback)(const CrashData*)) {
  // This release store pairs with the acquire-release exchange in ExecuteCrashDataCallback.
  crash_data_callback.store(callback, std::memory_order_release);
}

namespace internal {

void ExecuteFailureCallbacks(int signo, siginfo_t* info, void* context,
                             IsSafeType safe) {
  ABSL_RAW_LOG(INFO, "ExecuteFailureCallbacks() %s",
               safe == kSignalSafe ? "safe" : "unsafe");
  // Taking the list by exchange empties the registry, so each callback runs at most once, and a
  // second call returns at once; later registrations start a new list.
  FailureList* list =
      Registry(safe).exchange(nullptr, std::memory_order_acquire);
  if (list == nullptr) return;
  // Callbacks run in registration order, each with its own arg and the same signal data.
  for (const FailureCallback& entry : list->callbacks) {
    entry.callback(FailureContext{signo, info, context, entry.arg});
  }
  // Pushes the list onto spent_lists without a lock; a failed compare-and-swap refreshes
  // next_spent with the current head, and the loop tries again.
  list->next_spent = spent_lists.load(std::memory_order_relaxed);
  while (!spent_lists.compare_exchange_weak(list->next_spent, list,
                                            std::memory_order_release,
                                            std::memory_order_relaxed)) {
  }
}

void ExecuteCrashDataCallback(int signo, siginfo_t* info, void* context,
                              int value) {
  // Exchanging with null makes the callback one-shot: a later or concurrent call finds null until
  // SetCallback stores a callback again.
  void (*callback)(const CrashData*) =
      crash_data_callback.exchange(nullptr, std::memory_order_acq_rel);
  if (callback == nullptr) return;
  // The data lives in this stack frame, so the pointer is valid only during the call.
  const CrashData data{info, context, signo, value};
  callback(&data);
}

bool DebuggerCommandFollowsAllowedPattern(absl::string_view command) {
  // Splits on single spaces and skips empty pieces, so an empty or all-blank command has no pieces
  // and is accepted.
  for (const absl::string_view piece :
       absl::StrSplit(command, ' ', absl::SkipEmpty())) {
    if (IsOneOf(kAllowedPieces, piece)) continue;
    // Any other piece must split into exactly name and value: "--attach_pid" gives one part and
    // "--attach_pid=1=2" three, and both are rejected.
    const std::vector<absl::string_view> parts = absl::StrSplit(piece, '=');
    if (parts.size() == 2 && IsOneOf(kAllowedQdbxFlags, parts[0]) &&
        IsAllowedValue(parts[1])) {
      continue;
    }
    return false;
  }
  return true;
}

void EmitSymbolizerURL(void* context) {
  const absl::debugging_internal::SymbolizeUrlEmitter hook =
      absl::debugging_internal::GetDebugStackTraceHook();
  if (hook == nullptr) return;
  constexpr int kMaxFrames = 32;
  void* stack[kMaxFrames + 1];
  // A program counter taken from the context becomes slot 0, and the unwound frames then start at
  // slot 1; without one they start at slot 0.
  void* const pc = absl::debugging_internal::GetProgramCounter(context);
  const int first = pc != nullptr ? 1 : 0;
  stack[0] = pc;
  const int depth = absl::GetStackTraceWithContext(stack + first, kMaxFrames,
                                                   1, context, nullptr);
  // The frame count passed on includes the program-counter slot when it is present.
  hook(stack, depth + first, base::DebugWriteToStderr, nullptr);
}

}  // namespace internal

namespace process_state {
namespace {

// The pointers below refer to entries by position, so the order of this array fixes what each one
// names.
constexpr NotificationMessage kMessages[] = {
    {"InitQuorvaneDone"}, {"AppInitDone"}, {"TestSuiteStart"},
    {"TestStart"},        {"TestEnd"},     {"TestSuiteEnd"},
    {"ShutdownBegin"},
};

}  // namespace

const NotificationMessage* const kInitQuorvaneDone = &kMessages[0];
const NotificationMessage* const kAppInitDone = &kMessages[1];
const NotificationMessage* const kTestSuiteStart = &kMessages[2];
const NotificationMessage* const kTestStart = &kMessages[3];
const NotificationMessage* const kTestEnd = &kMessages[4];
const NotificationMessage* const kTestSuiteEnd = &kMessages[5];
const NotificationMessage* const kShutdownBegin = &kMessages[6];

// Nothing is delivered; the result only reports whether a message was given.
bool ReportChange(const NotificationMessage* message, const char*) {
  return message != nullptr;
}

}  // namespace process_state
}  // namespace base
