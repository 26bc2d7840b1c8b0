// POSIX per-thread timers, as the profile handler reaches them: a timer on
// a thread's CPU clock that signals that one thread, and the occurrence
// counts carried in the signal information. This platform offers none of
// it (the stub): IsSupported is false, creation and deletion report
// "unimplemented", setting a timer fails with ENOSYS, and a signal counts
// as one occurrence that cannot be changed.
#ifndef BASE_INTERNAL_POSIX_TIMER_H_
#define BASE_INTERNAL_POSIX_TIMER_H_

#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "absl/status/status.h"

namespace base {
namespace posix_timer_internal {

// A timer setting: the period and the first expiry.
struct ITimerSpecImpl {
  timespec it_interval;
  timespec it_value;
};

class PosixTimer {
 public:
  static bool IsSupported();
  // Whether `info` reports a signal of the process interval timer, or of a
  // per-thread timer.
  static bool SignalFromSetItimer(const siginfo_t* info);
  static bool SignalFromPosixTimer(const siginfo_t* info);
  // Makes `event` deliver to thread `tid` only.
  static void SetDeliverToTid(sigevent* event, pid_t tid);
  // The expiries that one signal stands for, and changes to that count.
  static int GetSignalOccurrences(const siginfo_t* info);
  static void AddToSignalOccurrences(siginfo_t* info, int occurrences);
  static void MultiplySignalOccurrences(siginfo_t* info, double factor);

  static absl::Status TimerCreate(clockid_t clock, sigevent* event,
                                  PosixTimer* timer);
  static absl::Status TimerDelete(PosixTimer timer);
  // 0, or -1 with the reason in errno.
  static int TimerSetTime(PosixTimer timer, const ITimerSpecImpl* new_value,
                          ITimerSpecImpl* old_value);

  // The timer's id as text.
  std::string DoStringify() const;

 private:
  intptr_t id_ = 0;
};

}  // namespace posix_timer_internal
}  // namespace base

#endif  // BASE_INTERNAL_POSIX_TIMER_H_
