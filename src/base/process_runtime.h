// The few process-runtime services that the base utilities need: the current
// stack as text, wall time in seconds, and the sleep hook of the clocks.
// These are small versions; the process runtime supplies the full ones.
#ifndef BASE_PROCESS_RUNTIME_H_
#define BASE_PROCESS_RUNTIME_H_

#include <string>

#include "absl/time/time.h"

namespace base {

// "Stack trace:\n" followed by the caller's stack, one symbolised frame a
// line (this function's own frame left out). Never fails.
std::string CurrentStackTrace();

// Seconds since the Unix epoch; minus or plus infinity for the infinite past
// or future.
double ToWallTime(absl::Time t);

}  // namespace base

// Blocks the calling thread until `d` has passed (at once for a duration of
// zero or less), resuming after signal interruptions with the remaining time.
void TESSELOx_AbslInternalSleepFor(absl::Duration d);

#endif  // BASE_PROCESS_RUNTIME_H_
