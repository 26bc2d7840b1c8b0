/*
 * Validates hang-detection settings and arms a watchdog around delegate work.
 * CheckHangDetectionSupport runs the stage and percentage checks for both stages and returns the
 * first failure. ScopedHangDetector picks the stage's settings, arms a ScopedWatchdog only for a
 * delegate with LOG_ONLY or CRASH_PROCESS, and its callback passes each hang to ReportHang, which
 * reports it to the event and may abort the process.
 */
#include "intelligence/mobile_acceleration/support_library/hang_detection.h"

#include <cstdlib>

#include "absl/random/random.h"
#include "absl/strings/str_format.h"

namespace acceleration {
namespace {

util::Status CheckStage(const HangDetectionSettings& settings,
                        const char* stage) {
  if (settings.behaviour() == HANG_DETECTION_ABANDON_THREAD) {
    return util::InvalidArgumentError(absl::StrFormat(
        "Requested HANG_DETECTION_ABANDON_THREAD for %s, which is not (yet) "
        "supported",
        stage));
  }
  return util::OkStatus();
}

util::Status CheckPercentage(const HangDetectionSettings& settings,
                             const char* stage) {
  // The unsigned cast folds negatives into the upper bound: -1 becomes 4294967295 and fails like
  // 101, while 0 and 100 pass.
  if (static_cast<uint32_t>(settings.crash_trigger_percentage()) > 100) {
    return util::InvalidArgumentError(
        absl::StrFormat("Requested invalid %s crash_trigger_percentage %d",
                        stage, settings.crash_trigger_percentage()));
  }
  return util::OkStatus();
}

void ReportHang(WatchdogInterface::CallbackState state,
                HangDetectionBehaviour behaviour, int timeout_ms,
                int crash_trigger_percentage, StartedEvent* event) {
  // Work that finished late, or any behaviour other than CRASH_PROCESS, is only reported, never a
  // crash.
  if (state != WatchdogInterface::StillRunning ||
      behaviour != HANG_DETECTION_CRASH_PROCESS) {
    event->Hang(false, timeout_ms);
    return;
  }
  // At 100 percent the crash is certain, so no draw is made; Hang runs before abort so the report
  // is written first.
  if (crash_trigger_percentage > 99) {
    event->Hang(true, timeout_ms);
    std::abort();
  }
  // A draw from 1 to 100: a percentage p crashes with probability p/100.
  absl::BitGen generator;
  const bool crash = absl::Uniform(absl::IntervalClosed, generator, 1, 100) <=
                     crash_trigger_percentage;
  event->Hang(crash, timeout_ms);
  if (crash) std::abort();
}

}  // namespace

util::Status CheckHangDetectionSupport(const Acceleration& acceleration) {
  const TFLiteSettings& settings = acceleration.tflite_settings();
  // All four statuses are computed, then the first failing one in this order is returned, so an
  // ABANDON_THREAD stage is reported before any bad percentage.
  for (const util::Status& status :
       {CheckStage(settings.compilation_hang_detection_settings(),
                   "compilation"),
        CheckStage(settings.execution_hang_detection_settings(), "execution"),
        CheckPercentage(settings.compilation_hang_detection_settings(),
                        "compilation"),
        CheckPercentage(settings.execution_hang_detection_settings(),
                        "execution")}) {
    if (!status.ok()) return status;
  }
  return util::OkStatus();
}

ScopedHangDetector::ScopedHangDetector(WatchdogInterface* watchdog,
                                       const Acceleration& acceleration,
                                       Stage stage, StartedEvent* event) {
  const TFLiteSettings& tflite_settings = acceleration.tflite_settings();
  const HangDetectionSettings& settings =
      stage == Compilation
          ? tflite_settings.compilation_hang_detection_settings()
          : tflite_settings.execution_hang_detection_settings();
  const HangDetectionBehaviour behaviour = settings.behaviour();
  if (behaviour == HANG_DETECTION_DEFAULT ||
      behaviour == HANG_DETECTION_NONE ||
      tflite_settings.delegate() == DELEGATE_NONE) {
    // watchdog_ stays null: nothing is watched and destruction does nothing.
    return;
  }
  const int timeout_ms = settings.timeout_ms();
  const int percentage = settings.crash_trigger_percentage();
  // The lambda copies the values it needs, so the Acceleration need not outlive the detector; only
  // the event pointer must. The tests see one Watch here and one Stop when the detector is
  // destroyed.
  watchdog_ = std::make_unique<ScopedWatchdog>(
      watchdog, absl::Milliseconds(timeout_ms),
      [behaviour, timeout_ms, percentage,
       event](WatchdogInterface::CallbackState state) {
        ReportHang(state, behaviour, timeout_ms, percentage, event);
      });
}

}  // namespace acceleration
