// Process start-up: the entry point a program hosting the kit calls first.
//
//   int main(int argc, char** argv) {
//     InitQuorvane(argv[0], &argc, &argv, true);
//     ...
//   }
//
// InitQuorvane, once per process, parses the command line, brings up
// logging, runs the module initialisers (see base/initializer.h), changes
// the root directory, group and user as --chroot, --gid and --uid ask,
// locks memory as --mlock_style (or the environment variable
// "QUORVANE_MLOCK_HINT") asks, applies the resource limits, installs a
// terminate handler, and finally marks the process as initialised, which
// wakes every thread waiting in base::InitQuorvaneState::Wait. Every failure
// ends the process with a fatal message. The kit itself never calls it.
//
// Code that must not run before start-up has finished calls
// CheckInitQuorvaneIsDone; a call too early ends the process, unless the
// caller is a known offender of the allowlists or the action settings
// tolerate it.
#ifndef BASE_INIT_QUORVANE_H_
#define BASE_INIT_QUORVANE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// What a too-early guard call does: 0 nothing, 1 and 2 note it, anything
// else ends the process. For callers no allowlist covers (default 3), and
// for the first call of a covered one (-1: the entry's own action).
ABSL_DECLARE_FLAG(int32_t, temp_bad_calls_before_init_quorvane_returns_action);
ABSL_DECLARE_FLAG(int32_t,
                  temp_grandfathered_bad_calls_before_init_quorvane_returns_action);
// The user, group (default "=uid": the same text as --uid) and root
// directory that start-up switches to; empty: no change. Users and groups
// are names or numbers.
ABSL_DECLARE_FLAG(std::string, uid);
ABSL_DECLARE_FLAG(std::string, gid);
ABSL_DECLARE_FLAG(std::string, chroot);
ABSL_DECLARE_FLAG(std::string, data_version);
// True until start-up has finished.
ABSL_DECLARE_FLAG(bool, silent_init);
// Per-thread CPU timers for the profile handler.
ABSL_DECLARE_FLAG(bool, temp_force_per_thread_cpu_timers);

// Start-up with the root-and-user step. An empty or null usage text leaves
// the program's usage message unset. A second call, of any form, ends the
// process.
void InitQuorvane(absl::string_view usage, int* argc, char*** argv,
                  bool remove_flags);
void InitQuorvane(std::nullptr_t, int* argc, char*** argv, bool remove_flags);
void InitQuorvane(const char* usage, int* argc, char*** argv,
                  bool remove_flags);
extern "C" void InitQuorvaneExportedForNubrik(const char* usage, int* argc,
                                              char*** argv, bool remove_flags);
// Start-up without the root-and-user step.
void InitQuorvaneExceptChangeRootAndUser(absl::string_view usage, int* argc,
                                         char*** argv, bool remove_flags);

// The guard; `what` describes the caller's operation ("RPC", ...).
void CheckInitQuorvaneIsDone(absl::string_view what);
void AssertInitQuorvaneIsDone();  // does nothing

// The start-up time as ctime writes it, without the newline; "" before.
const char* GetStartTime();

// One extra function that start-up runs at its end; set at most once.
class HalvexletLibPhantomDetectionInit {
 public:
  static void Set(void (*initializer)());
};

// Applies --chroot (then the working directory becomes "/"), --gid (the
// only supplementary group too) and --uid, in that order; each step that
// fails ends the process with a message naming it. Names are looked up
// before the root changes. A --gid that came from --uid and names no group
// stands for the user's own group; with --uid but an empty --gid the
// user's own group is taken. All empty: nothing changes.
void ChangeRootAndUser();

// Registers the CPU profiler with start-up: nothing here.
void RegisterCpuProfiler();

namespace base {

class InitQuorvaneState {
 public:
  static bool IsDone();
  // Returns once start-up has finished.
  static void Wait();
};

// The working directory, whatever its length; false (and `dir` untouched)
// when it cannot be read.
bool GetCurrentWorkingDirectory(std::string* dir);

namespace internal {
// The action of the allowlist entry that a guard call with `what` would
// find while only `module_name` runs; -1 when none matches.
int InitQuorvaneFindAllowlistEntryForTest(absl::string_view what,
                                          absl::string_view module_name);
}  // namespace internal

}  // namespace base

#endif  // BASE_INIT_QUORVANE_H_
