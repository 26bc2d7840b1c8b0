// Stack dumps: the current call stack, or the stack of a signal context, as
// text lines handed to a writer callback, one line a frame:
//
//   "    @ " + the address right-aligned in 18 columns
//          [+ two blanks + the symbol, or "(unknown)", when symbolising] + "\n"
//
// Beside them stand the flags that govern stack dumps and failure signal
// handling, the queries about default signal handlers and the process-is-
// dying marker. The dumpers keep their buffers on the stack and take no lock.
#ifndef BASE_AUXILIARY_STACK_DUMP_H_
#define BASE_AUXILIARY_STACK_DUMP_H_

#include <string>
#include <string_view>

#include "absl/flags/declare.h"

// Symbol names in stack dumps (mirrored into the logging layer).
ABSL_DECLARE_FLAG(bool, symbolize_stacktrace);
// Most frames in a stack dump (mirrored into the logging layer).
ABSL_DECLARE_FLAG(int, dump_stack_frames_limit);
ABSL_DECLARE_FLAG(bool, dump_all_maps_on_failure);
ABSL_DECLARE_FLAG(bool, skip_address_map);
ABSL_DECLARE_FLAG(bool, install_signal_handlers);
ABSL_DECLARE_FLAG(std::string, install_named_signal_handlers);
ABSL_DECLARE_FLAG(bool, use_alternate_stack_for_signal_handlers);
ABSL_DECLARE_FLAG(bool, alarm_on_failure);

namespace base {

// Receives one zero-terminated piece of text and the writer's argument.
using DebugWriter = void(const char* text, void* arg);

// Writers: stderr (async-signal-safe; arg ignored), a std::ostream*, a
// FILE*, and a std::string* (appends).
void DebugWriteToStderr(const char* text, void* arg);
void DebugWriteToStream(const char* text, void* stream);
void DebugWriteToFile(const char* text, void* file);
void DebugWriteToString(const char* text, void* string);

// "Stack trace:\n" followed by the frame lines of the caller's stack, the
// caller first.
std::string CurrentStackTrace();

// Writes the frame lines of the caller's stack, dropping `skip` frames more,
// at most dump_stack_frames_limit of them.
void DumpStackTrace(int skip, DebugWriter* writer, void* arg);

// One line for `pc` unless it is null, then one for each of the `depth`
// addresses of `stack`.
void DumpPCAndStackTrace(void* pc, void* const* stack, int depth,
                         DebugWriter* writer, void* arg);

// Dumps the program counter and stack of a signal context (a ucontext_t*).
void DumpPCAndStackTraceForSignalHandler(void* ucontext, DebugWriter* writer,
                                         void* arg);

// The return addresses of a stack, at most 32.
struct SavedStackTrace {
  // Stores the caller's stack, dropping `skip` frames more.
  void CreateCurrent(int skip);

  int depth = 0;
  void* stack[32];
};

// Register dumps, address maps and stack pointers of a signal context are
// not available on this platform: a note, nothing, and null.
void DumpRegisterContext(void* ucontext, DebugWriter* writer, void* arg);
void DumpAddressMap(DebugWriter* writer, void* arg);
void* GetSP(void* ucontext);

// Marks the process as dying, for good.
void SignalThatProcessIsDying();
bool ProcessIsDying();

namespace internal {
// Thread id of the thread running the failure signal handler; -1 while none
// does (the kit installs no such handler).
int FailedTid();
}  // namespace internal

}  // namespace base

// The kit installs no default signal handler and no alternate signal stack.
bool ShouldInstallDefaultSignalHandler(std::string_view name, int signal);
bool UseAlternateStackForSignal(int signal);
// Whether the calling thread, or any thread, runs the failure signal handler.
bool InFailureSignalHandler();
bool IsFailureSignalHandlerRunning();

#endif  // BASE_AUXILIARY_STACK_DUMP_H_
