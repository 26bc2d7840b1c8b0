#include "platform/dispatch/dispatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "absl/time/clock.h"

namespace platform {
namespace dispatch {

struct Queue::State {
  std::string label;
  bool main = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Block> blocks;
  bool stopping = false;
  bool worker_started = false;
  std::thread worker;
  std::thread::id worker_id;
};

namespace {

// Takes the next block, waiting until `deadline` for one; null when there is
// none (or the queue stops and is empty).
Block Next(Queue::State& state, std::unique_lock<std::mutex>& lock, absl::Time deadline) {
  while (state.blocks.empty() && !state.stopping) {
    if (deadline == absl::InfiniteFuture()) {
      state.changed.wait(lock);
    } else if (state.changed.wait_for(lock, absl::ToChronoNanoseconds(deadline - absl::Now())) ==
               std::cv_status::timeout) {
      break;
    }
  }
  if (state.blocks.empty()) return nullptr;
  Block block = std::move(state.blocks.front());
  state.blocks.pop_front();
  return block;
}

void RunWorker(std::shared_ptr<Queue::State> state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    Block block = Next(*state, lock, absl::InfiniteFuture());
    if (!block) return;
    lock.unlock();
    block();
    block = nullptr;  // its captures go before the next block runs
    lock.lock();
  }
}

}  // namespace

Queue::Queue(std::string label) : Queue(std::move(label), false) {}

Queue::Queue(std::string label, bool main) : state_(std::make_shared<State>()) {
  state_->label = std::move(label);
  state_->main = main;
}

Queue::~Queue() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    worker = std::move(state_->worker);
  }
  state_->changed.notify_all();
  if (!worker.joinable()) return;
  if (worker.get_id() == std::this_thread::get_id()) {
    worker.detach();  // the thread holds the state and ends after this block
  } else {
    worker.join();
  }
}

const std::string& Queue::label() const { return state_->label; }

void Queue::Async(Block block) {
  // Everything under the lock: the block may end the queue as soon as the
  // queue's thread can take it.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->blocks.push_back(std::move(block));
  if (!state_->main && !state_->worker_started) {
    state_->worker_started = true;
    state_->worker = std::thread(RunWorker, state_);
  }
  state_->changed.notify_all();
}

Queue& MainQueue() {
  static Queue* const queue = new Queue("com.apple.main-thread", true);
  return *queue;
}

Queue::State& StateOf(Queue& queue) { return *queue.state_; }

bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

namespace {

// Runs main-queue blocks until `done` holds, the queue is empty (when
// `wait_for_blocks` is false) or `deadline` passes; returns the count run.
size_t DrainMainQueue(const std::function<bool()>& done, bool wait_for_blocks,
                      absl::Time deadline) {
  Queue::State& state = StateOf(MainQueue());
  size_t ran = 0;
  std::unique_lock<std::mutex> lock(state.mutex);
  for (;;) {
    lock.unlock();
    const bool finished = done && done();
    lock.lock();
    if (finished) return ran;
    // Waits in short slices, so that a `done` that another thread brings
    // about is seen soon.
    Block block = Next(state, lock,
                       wait_for_blocks ? std::min(deadline, absl::Now() + absl::Milliseconds(5))
                                       : absl::Now());
    if (!block) {
      if (!wait_for_blocks || absl::Now() >= deadline) return ran;
      continue;
    }
    lock.unlock();
    block();
    block = nullptr;
    ++ran;
    lock.lock();
  }
}

}  // namespace

size_t RunMainQueueUntilIdle() {
  if (!IsMainThread()) return 0;
  return DrainMainQueue(nullptr, false, absl::InfinitePast());
}

bool RunMainQueueUntil(const std::function<bool()>& done, absl::Duration timeout) {
  const absl::Time deadline = absl::Now() + timeout;
  if (IsMainThread()) {
    DrainMainQueue(done, true, deadline);
  } else {
    while (!done() && absl::Now() < deadline) absl::SleepFor(absl::Milliseconds(1));
  }
  return done();
}

}  // namespace dispatch
}  // namespace platform
