/*
 * Checks the dispatch layer's main guarantees. A serial queue's blocks run in the order given and
 * never on the main thread, and its destructor waits for them. Main-queue blocks run only when the
 * main thread drains the queue. Work on a queue can hand its result back through the main queue. A
 * queue whose last owner lets go inside one of its own blocks still finishes. The tests expect the
 * runner to be on the process's first thread.
 */
#include "platform/dispatch/dispatch.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace platform {
namespace dispatch {
namespace {

using ::testing::ElementsAre;

TEST(DispatchTest, SerialQueuesRunInOrderOffTheMainThread) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> on_main{0};
  std::atomic<bool> finished{false};
  {
    Queue queue("test.serial");
    EXPECT_EQ(queue.label(), "test.serial");
    for (int i = 0; i < 50; ++i) {
      queue.Async([&, i] {
        if (IsMainThread()) ++on_main;
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      });
    }
    queue.Async([&] { finished = true; });
  }  // queued blocks still run
  // The queue's destructor at the closing brace joins its thread, so every queued block has
  // already run here and nothing needs to wait.
  EXPECT_TRUE(finished);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(on_main, 0);
}

TEST(DispatchTest, MainQueueRunsWhenDrainedOnTheMainThread) {
  ASSERT_TRUE(IsMainThread());
  std::vector<int> order;
  MainQueue().Async([&] {
    order.push_back(1);
    MainQueue().Async([&] { order.push_back(3); });
  });
  MainQueue().Async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());

  std::thread other([] {
    EXPECT_FALSE(IsMainThread());
    // Off the main thread the drain runs nothing, so all three blocks stay queued for the main
    // thread below.
    EXPECT_EQ(RunMainQueueUntilIdle(), 0u) << "only the main thread drains it";
  });
  other.join();
  EXPECT_TRUE(order.empty());
  // The first block queues the third while it runs, and the drain keeps taking blocks until none
  // is left, so three blocks run in the order 1, 2, 3.
  EXPECT_EQ(RunMainQueueUntilIdle(), 3u);
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
}

TEST(DispatchTest, WaitingForWorkThatEndsOnTheMainQueue) {
  Queue queue("test.work");
  bool delivered = false;
  queue.Async([&] { MainQueue().Async([&] { delivered = true; }); });
  // The worker's block posts to the main queue, and this call drains it on the main thread, so
  // `delivered` is written and read only on the main thread.
  EXPECT_TRUE(RunMainQueueUntil([&] { return delivered; }, absl::Seconds(30)));
  // A predicate that never holds makes the call return false once the 20 ms timeout passes.
  EXPECT_FALSE(RunMainQueueUntil([] { return false; }, absl::Milliseconds(20)));
}

TEST(DispatchTest, AQueueMayEndInsideItsOwnBlock) {
  auto queue = std::make_shared<Queue>("test.self");
  std::atomic<bool> done{false};
  std::weak_ptr<Queue> weak = queue;
  // The block holds the only owning pointer, so resetting it destroys the Queue on its own worker
  // thread. The destructor then detaches that thread instead of joining itself.
  queue->Async([holder = std::move(queue), &done]() mutable {
    holder.reset();  // the last owner lets go from the queue's own thread
    done = true;
  });
  EXPECT_TRUE(RunMainQueueUntil([&] { return done.load(); }, absl::Seconds(30)));
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace dispatch
}  // namespace platform
