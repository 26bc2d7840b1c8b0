/*
 * Derives the cycle counter's conversion factors into static fields and adds the wall-clock
 * seconds a scope takes to a caller's total. Init sends every caller through one once flag, so the
 * factors are computed a single time even under concurrent calls. ProtectedInit(cps) derives all
 * six factors from the one frequency.
 */
#include "base/timer.h"

#include "absl/base/call_once.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/time/walltime.h"

double CycleTimerRoot::cycles_per_second_ = 0;
double CycleTimerRoot::seconds_per_cycle_ = 0;
double CycleTimerRoot::cycles_per_ms_ = 0;
double CycleTimerRoot::ms_per_cycle_ = 0;
double CycleTimerRoot::cycles_per_usec_ = 0;
double CycleTimerRoot::usec_per_cycle_ = 0;

namespace {
absl::once_flag cycle_timer_once;
}  // namespace

void CycleTimerRoot::Init() {
  absl::call_once(cycle_timer_once, [] { ProtectedInit(); });
}

void CycleTimerRoot::ProtectedInit() {
  ProtectedInit(absl::base_internal::CycleClock::Frequency());
}

void CycleTimerRoot::ProtectedInit(double cps) {
  CHECK(cps > 0.0);
  cycles_per_second_ = cps;
  seconds_per_cycle_ = static_cast<double>(1.0L / cps);
  cycles_per_ms_ = cps / 1000;
  // For 2.5e9 cycles per second this gives 2.5e6 cycles per millisecond and 4e-7 milliseconds per
  // cycle.
  ms_per_cycle_ = 1000 / cps;
  cycles_per_usec_ = cps / 1000000;
  usec_per_cycle_ = 1000000 / cps;
}

ScopedWallTime::ScopedWallTime(double* accumulator)
    : accumulator_(accumulator), start_(base::ToWallTime(absl::Now())) {}

ScopedWallTime::~ScopedWallTime() {
  *accumulator_ += base::ToWallTime(absl::Now()) - start_;
}
