/*
 * Tests that values belong to their own thread and are still found from deeper stack pages, that
 * destructors which store again stop after four rounds, and that running out of slots stops the
 * process.
 */
#include "base/scheduling/per_thread.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::atomic<int> destroyed{0};
void CountDestruction(void* value) {
  destroyed.fetch_add(*static_cast<int*>(value));
  delete static_cast<int*>(value);
}

TEST(PerThreadTest, ValuesBelongToTheirThread) {
  static PerThread::Key key{0};
  EXPECT_EQ(PerThread::Get(&key), nullptr);  // no key yet
  PerThread::Set(&key, new int(1), CountDestruction);
  EXPECT_NE(key.load(), 0);
  // The key holds a byte offset, so it is a multiple of the pointer size.
  EXPECT_EQ(key.load() % static_cast<int>(sizeof(void*)), 0);
  EXPECT_EQ(*static_cast<int*>(PerThread::Get(&key)), 1);

  destroyed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      EXPECT_EQ(PerThread::Get(&key), nullptr);
      // This thread has no block yet, and reading must not create one.
      EXPECT_EQ(PerThread::Data(false), nullptr);  // no block made by reading
      PerThread::Set(&key, new int(10 << i), CountDestruction);
      // Deep in the stack, another page: the same block.
      std::function<void(int)> recurse = [&](int depth) {
        // Nine nested frames of at least 2 KiB each move well past the page that Set cached, so
        // Get must find the block through other cache entries or the pthread key.
        char pad[2048];
        pad[0] = static_cast<char>(depth);
        if (depth > 0) return recurse(depth - 1 + pad[0] * 0);
        EXPECT_EQ(*static_cast<int*>(PerThread::Get(&key)), 10 << i);
      };
      recurse(8);
    });
  }
  for (std::thread& t : threads) t.join();
  // Each thread's destructor ran at its exit; the main thread keeps its own.
  EXPECT_EQ(destroyed.load(), 10 + 20 + 40 + 80);
  EXPECT_EQ(*static_cast<int*>(PerThread::Get(&key)), 1);
}

TEST(PerThreadTest, DestructorsThatStoreAgainRunAtMostFourRounds) {
  static PerThread::Key key{0};
  static std::atomic<int> rounds{0};
  std::thread([] {
    PerThread::Set(&key, &rounds, [](void*) {
      rounds.fetch_add(1);
      PerThread::Set(&key, &rounds, nullptr);  // the slot's destructor stays
    });
  }).join();
  // Each destructor call stores the value again, so only KeyDest's four-round limit stops it.
  EXPECT_EQ(rounds.load(), 4);
}

TEST(PerThreadDeathTest, TheFiveHundredAndTwelfthKeyStops) {
  EXPECT_DEATH(
      {
        static PerThread::Key keys[PerThread::kPerThreadSlots];
        int allocated = 0;
        for (PerThread::Key& key : keys) {
          if (key.load() != 0) continue;
          PerThread::AllocateInternal(&key, nullptr);
          ++allocated;
        }
      },
      "Check next_free_key < kPerThreadSlots failed: too many PerThread keys "
      "in use");
}

}  // namespace
