// Process-state services that a failure signal handler and start-up lean
// on: callbacks to run when the process fails (an ordinary registry and one
// for callbacks that are safe inside a signal handler) with cancellable
// tickets, one crash-data callback, the debugger hook and the check of a
// configured debugger command, process-state notifications, the size of an
// alternate signal stack and a physical-memory limit.
//
// No debugger is ever started on this platform, and notifications go
// nowhere; the interfaces stay so that callers are portable. Registration
// and cancellation may run on any thread; executing a registry takes no
// lock and may run inside a signal handler.
#ifndef BASE_PROCESS_STATE_H_
#define BASE_PROCESS_STATE_H_

#include <signal.h>

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// Must stay empty on this platform: any other value ends the process.
ABSL_DECLARE_FLAG(std::string, debugger_command);
// Settings of failure handlers; nothing in this runtime reads them.
ABSL_DECLARE_FLAG(bool, infinite_loop_on_signal);
ABSL_DECLARE_FLAG(bool, suppress_failure_output);
ABSL_DECLARE_FLAG(int32_t, stacktrace_timeout);
ABSL_DECLARE_FLAG(bool, test_indicate_sighandler_done);
ABSL_DECLARE_FLAG(int32_t, coredump_timeout);

// What a failure callback receives.
struct FailureContext {
  int32_t signo;
  siginfo_t* info;
  void* context;  // the interrupted ucontext_t
  void* arg;      // given at registration
};

enum IsSafeType {
  kNotSignalSafe = 0,
  kSignalSafe = 1,
};

// Register `callback` to run, with `arg`, when the process fails; the
// result is the ticket that cancels it. Tickets count from 1 across both
// registries.
int RunOnFailure(void (*callback)(FailureContext), void* arg);
int RunSignalSafeOnFailure(void (*callback)(FailureContext), void* arg);
// True when the ticket was registered and is now removed.
bool CancelRunOnFailure(int ticket);
bool CancelRunSignalSafeOnFailure(int ticket);
int RunOnFailureInternal(void (*callback)(FailureContext), void* arg,
                         IsSafeType safe);
bool CancelRunOnFailureInternal(int ticket, IsSafeType safe);

// The address of this text names the failure signal handler as the
// invoker of InvokeDebugger.
extern const char kFailureSignalHandlerName[];

extern "C" {
// The debugger hook: starts nothing. `invoker_name` must not be null.
void InvokeDebugger(const char* invoker_name);
// Accepted; no effect.
void InvokeDebuggerWithCommand(const char* invoker_name, const char* command);
}
void DefaultStackDumper(void* context);
void SetStackContentsNumWordsInFailureHandlerForTesting(int words);

// Bytes of an alternate signal stack: 128 KiB rounded up to whole pages,
// times the allocator's "dynamic_tool.stack_size_multiplier" property
// (read once; 1 when it has none).
int32_t GetRequiredAlternateSignalStackSize();
bool UseAlternateSignalHandlerStack();  // false

// Limits the address space (soft and hard) to `fraction` (at least 0.01)
// of physical memory; with `staggered`, further by a factor of 1, 0.95,
// 0.9 or 0.85 chosen by the process id modulo 4. Returns what setrlimit
// returned.
int LimitPhysicalMemory(double fraction, bool staggered);
// The soft address-space limit; 0 when it cannot be read.
uint64_t GetPhysicalMemoryLimit();

int GetMainThreadPid();

namespace base {

// What a crash-data callback receives.
struct CrashData {
  siginfo_t* info;
  void* context;
  int32_t signo;
  int32_t value;  // passed through from the caller

  // Stores the one callback; it runs at most once per SetCallback.
  static void SetCallback(void (*callback)(const CrashData*));
};

namespace internal {

// Runs and empties one registry: each callback registered before runs
// once, in registration order.
void ExecuteFailureCallbacks(int signo, siginfo_t* info, void* context,
                             IsSafeType safe);
// Takes the crash-data callback and, if there was one, calls it.
void ExecuteCrashDataCallback(int signo, siginfo_t* info, void* context,
                              int value);

// Whether a debugger command sets only allowed options to allowed values.
bool DebuggerCommandFollowsAllowedPattern(absl::string_view command);

// Hands the stack of the interrupted context to Abseil's debug stack-trace
// hook, when one is installed.
void EmitSymbolizerURL(void* context);

}  // namespace internal

namespace process_state {

struct NotificationMessage {
  const char* name;
};

extern const NotificationMessage* const kInitQuorvaneDone;
extern const NotificationMessage* const kAppInitDone;
extern const NotificationMessage* const kTestSuiteStart;
extern const NotificationMessage* const kTestStart;
extern const NotificationMessage* const kTestEnd;
extern const NotificationMessage* const kTestSuiteEnd;
extern const NotificationMessage* const kShutdownBegin;

// Delivers nothing; true when `message` is not null.
bool ReportChange(const NotificationMessage* message, const char* detail);

}  // namespace process_state
}  // namespace base

#endif  // BASE_PROCESS_STATE_H_
