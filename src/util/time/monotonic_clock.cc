/*
 * Builds clocks that never go backwards over a source clock. Each clock points at a State holding
 * the source, a mutex and the largest time handed out. Clocks on one State share that maximum,
 * while each keeps its own last source reading and correction counts under the same mutex.
 * Synchronized clocks all use one State over the real clock, created once and never deleted. A
 * clock owns its State until ReleaseState, which the internal factory calls so that the caller
 * keeps ownership.
 */
#include "util/time/monotonic_clock.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "absl/base/call_once.h"
#include "base/logging.h"

namespace util {
namespace monotonic_clock_internal {
namespace {

absl::once_flag sync_state_once;
// Stays null until the first synchronized clock is made, so a reset before then returns without
// doing anything.
std::atomic<State*> sync_state{nullptr};

void InitSyncState() {
  sync_state.store(new State(Clock::RealClock()), std::memory_order_release);
}

}  // namespace

State* CreateMonotonicClockState(Clock* clock) { return new State(clock); }

void DeleteMonotonicClockState(State* state) { delete state; }

MonotonicClock* CreateMonotonicClock(State* state) {
  auto* clock = new MonotonicClockImpl(state);
  // The caller created the state and deletes it after every clock on it.
  clock->ReleaseState();
  return clock;
}

void SynchronizedMonotonicClockReset() {
  State* const state = sync_state.load(std::memory_order_acquire);
  if (state == nullptr) return;
  absl::MutexLock lock(&state->mutex);
  state->max_time = absl::UnixEpoch();
}

}  // namespace monotonic_clock_internal

MonotonicClock* MonotonicClock::CreateMonotonicClock(Clock* clock) {
  return new MonotonicClockImpl(
      monotonic_clock_internal::CreateMonotonicClockState(clock));
}

MonotonicClock* MonotonicClock::CreateSynchronizedMonotonicClock() {
  absl::call_once(monotonic_clock_internal::sync_state_once,
                  monotonic_clock_internal::InitSyncState);
  // Every synchronized clock shares the one state without owning it, so destroying a clock leaves
  // the state in place.
  return monotonic_clock_internal::CreateMonotonicClock(
      monotonic_clock_internal::sync_state.load(std::memory_order_acquire));
}

MonotonicClockImpl::MonotonicClockImpl(monotonic_clock_internal::State* state)
    : state_(state) {}

MonotonicClockImpl::~MonotonicClockImpl() {
  if (state_owned_ && state_ != nullptr) {
    monotonic_clock_internal::DeleteMonotonicClockState(state_);
  }
}

void MonotonicClockImpl::ReleaseState() {
  CHECK(state_owned_);
  state_owned_ = false;
}

void MonotonicClockImpl::ReportCorrection(absl::Time, absl::Time,
                                          absl::Time) {}

absl::Time MonotonicClockImpl::TimeNow() {
  absl::Time raw;
  absl::Time previous_raw;
  absl::Time result;
  bool corrected = false;
  {
    absl::MutexLock lock(&state_->mutex);
    // Holds because this clock sets last_raw_time_ only at or below max_time, and max_time only
    // grows unless SynchronizedMonotonicClockReset lowers it.
    CHECK(last_raw_time_ <= state_->max_time)
        << "non-monotonic behavior: last_raw_time_=" << last_raw_time_
        << ", max_time=" << state_->max_time;
    // The source is read under the state mutex, so clocks on one state update the maximum one at a
    // time.
    raw = state_->clock->TimeNow();
    if (raw >= state_->max_time) {
      state_->max_time = raw;
      last_raw_time_ = raw;
      result = raw;
    } else if (raw >= last_raw_time_) {
      // The source has not gone back behind its own previous reading, but is
      // still behind a time already handed out.
      last_raw_time_ = raw;
      result = state_->max_time;
    } else {
      // Here the reading is behind both the maximum and this clock's previous reading. For
      // example, maximum 10, last 10 and reading 5 count one correction of 5 s and return 10.
      ++num_corrections_;
      const absl::Duration delta = state_->max_time - raw;
      CHECK(absl::ZeroDuration() < delta);
      max_correction_ = std::max(max_correction_, delta);
      previous_raw = last_raw_time_;
      last_raw_time_ = raw;
      result = state_->max_time;
      corrected = true;
    }
  }
  // The callback runs after the state mutex is released, so it does not hold up other clocks on
  // the same state.
  if (corrected) {
    absl::MutexLock lock(&callback_mutex_);
    if (correction_callback_) correction_callback_(raw, previous_raw, result);
  }
  return result;
}

void MonotonicClockImpl::Sleep(absl::Duration d) { SleepUntil(TimeNow() + d); }

void MonotonicClockImpl::SleepUntil(absl::Time wakeup_time) {
  while (TimeNow() < wakeup_time) state_->clock->SleepUntil(wakeup_time);
}

bool MonotonicClockImpl::AwaitWithDeadline(absl::Mutex* mu,
                                           const absl::Condition& cond,
                                           absl::Time deadline) {
  while (!cond.Eval()) {
    // The deadline is checked against the monotonic time on each pass, not against the source's
    // time.
    if (!(TimeNow() < deadline)) break;
    state_->clock->AwaitWithDeadline(mu, cond, deadline);
  }
  return cond.Eval();
}

void MonotonicClockImpl::set_correction_callback(CorrectionCallback callback) {
  absl::MutexLock lock(&callback_mutex_);
  correction_callback_ = std::move(callback);
}

void MonotonicClockImpl::set_default_correction_callback() {
  set_correction_callback(&ReportCorrection);
}

void MonotonicClockImpl::GetCorrectionMetrics(int* num_corrections,
                                              double* max_correction_seconds) {
  // The metrics live under the state mutex because TimeNow updates them there.
  absl::MutexLock lock(&state_->mutex);
  if (num_corrections != nullptr) *num_corrections = num_corrections_;
  if (max_correction_seconds != nullptr) {
    *max_correction_seconds =
        absl::FDivDuration(max_correction_, absl::Seconds(1));
  }
}

void MonotonicClockImpl::ResetCorrectionMetrics() {
  absl::MutexLock lock(&state_->mutex);
  num_corrections_ = 0;
  max_correction_ = absl::ZeroDuration();
}

}  // namespace util
