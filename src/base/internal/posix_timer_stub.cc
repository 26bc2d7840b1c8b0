/*
 * Stubs out every PosixTimer operation for a platform without per-thread CPU timers. The signal
 * predicates answer false, and delivery and occurrence changes are ignored. Timer creation,
 * deletion and arming fail, and IsSupported returning false tells callers all of this up front.
 */
#include "base/internal/posix_timer.h"

#include <errno.h>

namespace base {
namespace posix_timer_internal {

bool PosixTimer::IsSupported() { return false; }

bool PosixTimer::SignalFromSetItimer(const siginfo_t*) { return false; }

bool PosixTimer::SignalFromPosixTimer(const siginfo_t*) { return false; }

void PosixTimer::SetDeliverToTid(sigevent*, pid_t) {}

int PosixTimer::GetSignalOccurrences(const siginfo_t*) { return 1; }

void PosixTimer::AddToSignalOccurrences(siginfo_t*, int) {}

void PosixTimer::MultiplySignalOccurrences(siginfo_t*, double) {}

absl::Status PosixTimer::TimerCreate(clockid_t, sigevent*, PosixTimer*) {
  return absl::UnimplementedError("timer_create not available on this platform");
}

absl::Status PosixTimer::TimerDelete(PosixTimer) {
  return absl::UnimplementedError("timer_delete not available on this platform");
}

int PosixTimer::TimerSetTime(PosixTimer, const ITimerSpecImpl*,
                             ITimerSpecImpl*) {
  // Sets errno before returning -1, since callers read the reason from errno.
  errno = ENOSYS;
  return -1;
}

// No timer is ever created here, so every id is 0.
std::string PosixTimer::DoStringify() const { return std::to_string(id_); }

}  // namespace posix_timer_internal
}  // namespace base
