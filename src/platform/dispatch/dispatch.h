// Grand Central Dispatch as the kit uses it: serial queues that run blocks
// one at a time, in the order given, on a thread of their own; and the main
// queue, whose blocks run on the application's main thread when the
// application drains it (a command-line program has no run loop that would).
//
//   platform::dispatch::Queue queue("com.example.work");
//   queue.Async([] { ... });                       // later, on the queue's thread
//   platform::dispatch::MainQueue().Async(done);  // later, on the main thread
//   platform::dispatch::RunMainQueueUntil([&] { return finished; }, absl::Seconds(5));
#ifndef PLATFORM_DISPATCH_DISPATCH_H_
#define PLATFORM_DISPATCH_DISPATCH_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/time.h"

namespace platform {
namespace dispatch {

using Block = std::function<void()>;

class Queue {
 public:
  // A serial queue; its thread starts with the first block.
  explicit Queue(std::string label);
  // Blocks already queued still run; the queue's thread ends after them
  // (also when the queue is destroyed by one of its own blocks).
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  const std::string& label() const;
  // Queues `block` and returns at once.
  void Async(Block block);

  struct State;

 private:
  friend Queue& MainQueue();
  friend State& StateOf(Queue& queue);
  Queue(std::string label, bool main);

  std::shared_ptr<State> state_;
};

// The main queue.
Queue& MainQueue();

// Whether the calling thread is the process's main (first) thread.
bool IsMainThread();

// Runs the main queue's blocks, also those they queue, until none is left;
// returns how many ran. Called on the main thread; elsewhere it runs nothing.
size_t RunMainQueueUntilIdle();

// Runs main-queue blocks as they come until `done()` holds (checked after
// every block and before waiting) or `timeout` passes; returns `done()`.
// Called on the main thread; elsewhere it only waits for `done()`.
bool RunMainQueueUntil(const std::function<bool()>& done, absl::Duration timeout);

}  // namespace dispatch
}  // namespace platform

#endif  // PLATFORM_DISPATCH_DISPATCH_H_
