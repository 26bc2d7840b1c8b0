#include "util/time/simulated_clock.h"

#include <utility>

namespace util {

// One blocked wait, shared by the waiting thread and the clock's map.
class SimulatedClock::WakeUpInfo {
 public:
  WakeUpInfo(absl::Mutex* mu, const absl::Condition& cond)
      : mutex_(mu), condition_(cond) {}

  // Evaluated under the caller's mutex.
  bool Ready() const { return wakeup_called_ || condition_.Eval(); }

  // Called by the clock without its lock. Does nothing once the waiter has
  // stopped waiting.
  void WakeUp() {
    {
      absl::MutexLock lock(&flag_mutex_);
      if (cancelled_) return;
      wakeup_started_ = true;
    }
    absl::MutexLock lock(mutex_);
    wakeup_called_ = true;
  }

  // Called by the waiter, holding the caller's mutex, when it stops waiting:
  // a wake-up already in progress completes first, a later one does nothing.
  void CancelOrAwaitWakeUp() {
    bool started;
    {
      absl::MutexLock lock(&flag_mutex_);
      cancelled_ = true;
      started = wakeup_started_;
    }
    if (!started || wakeup_called_) return;
    mutex_->Await(absl::Condition(&wakeup_called_));
  }

 private:
  absl::Mutex* const mutex_;
  const absl::Condition condition_;
  bool wakeup_called_ = false;  // guarded by *mutex_
  absl::Mutex flag_mutex_;
  bool cancelled_ ABSL_GUARDED_BY(flag_mutex_) = false;
  bool wakeup_started_ ABSL_GUARDED_BY(flag_mutex_) = false;
};

SimulatedClock::SimulatedClock(absl::Time t)
    : now_(t), wakeup_calls_(std::make_unique<WakeUpMap>()) {}

SimulatedClock::~SimulatedClock() {
  std::unique_ptr<WakeUpMap> pending;
  {
    absl::MutexLock lock(&lock_);
    pending = std::move(wakeup_calls_);
  }
  for (auto& entry : *pending) entry.second->WakeUp();
}

absl::Time SimulatedClock::TimeNow() {
  absl::ReaderMutexLock lock(&lock_);
  return now_;
}

void SimulatedClock::Sleep(absl::Duration d) { SleepUntil(TimeNow() + d); }

void SimulatedClock::SleepUntil(absl::Time wakeup_time) {
  absl::Mutex mu;
  bool never = false;
  absl::MutexLock lock(&mu);
  AwaitWithDeadline(&mu, absl::Condition(&never), wakeup_time);
}

bool SimulatedClock::AwaitWithDeadline(absl::Mutex* mu,
                                       const absl::Condition& cond,
                                       absl::Time deadline) {
  mu->AssertReaderHeld();
  const bool ready = cond.Eval();
  std::shared_ptr<WakeUpInfo> info;
  {
    absl::MutexLock lock(&lock_);
    ++num_await_calls_;
    if (!(now_ < deadline) || ready || wakeup_calls_ == nullptr) return ready;
    info = std::make_shared<WakeUpInfo>(mu, cond);
    // A multimap inserts after the entries with an equal deadline.
    wakeup_calls_->emplace(deadline, info);
  }
  mu->Await(absl::Condition(info.get(), &WakeUpInfo::Ready));
  info->CancelOrAwaitWakeUp();
  return cond.Eval();
}

std::vector<std::shared_ptr<SimulatedClock::WakeUpInfo>>
SimulatedClock::TakeDueLocked() {
  std::vector<std::shared_ptr<WakeUpInfo>> due;
  auto it = wakeup_calls_->begin();
  while (it != wakeup_calls_->end() && !(now_ < it->first)) {
    due.push_back(std::move(it->second));
    it = wakeup_calls_->erase(it);
  }
  return due;
}

int SimulatedClock::SetTime(absl::Time t) {
  std::vector<std::shared_ptr<WakeUpInfo>> due;
  {
    absl::MutexLock lock(&lock_);
    now_ = t;
    due = TakeDueLocked();
  }
  // Woken threads may call the clock again at once.
  for (auto& info : due) info->WakeUp();
  return static_cast<int>(due.size());
}

int SimulatedClock::AdvanceTime(absl::Duration d) {
  std::vector<std::shared_ptr<WakeUpInfo>> due;
  {
    absl::MutexLock lock(&lock_);
    now_ += d;
    due = TakeDueLocked();
  }
  for (auto& info : due) info->WakeUp();
  return static_cast<int>(due.size());
}

void SimulatedClock::WaitUntilThreadsAsleep(int n) {
  absl::MutexLock lock(&lock_);
  const int64_t target = num_await_calls_seen_ + static_cast<int64_t>(n);
  // At least, not exactly, the target: waits that arrive before this thread
  // looks must not leave it blocked for ever.
  auto reached = [this, target]() {
    return num_await_calls_ >= target;
  };
  lock_.Await(absl::Condition(&reached));
  num_await_calls_seen_ = num_await_calls_;
}

void SimulatedClock::CatchUpThreadsAsleep() {
  absl::MutexLock lock(&lock_);
  num_await_calls_seen_ = num_await_calls_;
}

std::optional<absl::Time> SimulatedClock::GetEarliestWakeupTime() const {
  absl::ReaderMutexLock lock(&lock_);
  if (wakeup_calls_ == nullptr || wakeup_calls_->empty()) return std::nullopt;
  return wakeup_calls_->begin()->first;
}

}  // namespace util
