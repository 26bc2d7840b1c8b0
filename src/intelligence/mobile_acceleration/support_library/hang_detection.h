// Hang detection around delegate work. The settings of each stage
// (compilation: build and allocation; execution: invoke) say whether a hang
// is ignored, only reported, or ends the process; a ScopedHangDetector arms
// the wrapper's watchdog for its lifetime and reports a hang to the stage's
// analytics event.
#ifndef INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_HANG_DETECTION_H_
#define INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_HANG_DETECTION_H_

#include <memory>

#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"
#include "intelligence/mobile_acceleration/support_library/analytics.h"
#include "intelligence/mobile_acceleration/support_library/watchdog.h"
#include "util/task/status.h"

namespace acceleration {

// INVALID_ARGUMENT for settings the detectors cannot honour: ABANDON_THREAD
// for either stage, or a crash percentage outside 0 to 100.
util::Status CheckHangDetectionSupport(const Acceleration& acceleration);

class ScopedHangDetector {
 public:
  enum Stage { Compilation = 0, Execution = 1 };

  // Watches with `watchdog` when the stage's behaviour is LOG_ONLY or
  // CRASH_PROCESS and the settings select a delegate; else does nothing. A
  // hang is reported to `event`, which must outlive the detector. With
  // CRASH_PROCESS a hang still running at the deadline ends the process with
  // the stage's crash percentage as its probability.
  ScopedHangDetector(WatchdogInterface* watchdog,
                     const Acceleration& acceleration, Stage stage,
                     StartedEvent* event);
  ScopedHangDetector(const ScopedHangDetector&) = delete;
  ScopedHangDetector& operator=(const ScopedHangDetector&) = delete;

 private:
  std::unique_ptr<ScopedWatchdog> watchdog_;
};

}  // namespace acceleration

#endif  // INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_HANG_DETECTION_H_
