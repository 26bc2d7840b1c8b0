/*
 * Tests LockFreeHashMap and the table beneath it: initial bucket sizing, the growth schedule,
 * insertion that never replaces, iteration over an array that growth has retired, erasure by
 * position and by key, the freeing of every element at destruction, and two threaded stress tests.
 * OneBucketHash sends every key to one chain, so chain order, link nodes and erasure in the middle
 * of a chain can be reached on purpose. Counted counts live values, so a missed or doubled free
 * shows up as a nonzero count.
 */
#include "util/kvtl/lockfree_hashmap.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "absl/hash/hash.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/hash/city.h"

namespace {

using Map = kvtl::LockFreeHashMap<std::string, int, TESSELOx_util_hash::StringHash,
                                  TESSELOx_util_hash::StringEq>;

// Puts every key into one bucket, so that a test controls the chain.
struct OneBucketHash {
  size_t operator()(absl::string_view) const { return 0; }
};
using ChainMap = kvtl::LockFreeHashMap<std::string, int, OneBucketHash,
                                       TESSELOx_util_hash::StringEq>;

std::vector<std::string> Keys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

TEST(LockFreeHashMapTest, InitialBucketCount) {
  // The constructor doubles from 1 until it reaches min_buckets: 0 and 1 give 1, and 5 gives 1, 2,
  // 4, 8.
  EXPECT_EQ(Map(0).bucket_count(), 1u);
  EXPECT_EQ(Map(1).bucket_count(), 1u);
  EXPECT_EQ(Map(4).bucket_count(), 4u);
  EXPECT_EQ(Map(5).bucket_count(), 8u);
}

TEST(LockFreeHashMapTest, GrowthSchedule) {
  // Growth happens before an insertion, when count >= 0.7 * buckets.
  Map map(4);
  std::vector<size_t> buckets_after;
  // Growth is checked before each insertion against the count so far; e.g. insertion 4 sees count
  // 3 >= 2.8 and doubles 4 to 8, and insertion 7 sees 6 >= 5.6.
  for (int i = 1; i <= 24; ++i) {
    ASSERT_TRUE(map.try_emplace(absl::StrCat("key", i), i).second);
    buckets_after.push_back(map.bucket_count());
  }
  // Insertions are numbered from 1, while the vector is indexed from 0.
  auto buckets_at = [&](int insertion) { return buckets_after[insertion - 1]; };
  EXPECT_EQ(buckets_at(3), 4u);
  EXPECT_EQ(buckets_at(4), 8u);
  EXPECT_EQ(buckets_at(6), 8u);
  EXPECT_EQ(buckets_at(7), 16u);
  EXPECT_EQ(buckets_at(12), 16u);
  // Insertion 12 sees 11 < 11.2, and insertion 13 sees 12 >= 11.2, so the map grows only at 13.
  EXPECT_EQ(buckets_at(13), 32u);
  EXPECT_EQ(buckets_at(23), 32u);
  EXPECT_EQ(buckets_at(24), 64u);
  EXPECT_EQ(map.size(), 24u);
  for (int i = 1; i <= 24; ++i) {
    auto it = map.find(absl::StrCat("key", i));
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->second, i);
  }
  EXPECT_THAT(Keys(map), ::testing::SizeIs(24));
}

TEST(LockFreeHashMapTest, ExistingKeyKeepsItsValue) {
  Map map(4);
  auto first = map.try_emplace("a", 1);
  EXPECT_TRUE(first.second);
  auto again = map.try_emplace("a", 2);
  EXPECT_FALSE(again.second);
  // The second call finds "a" through the lock-free lookup, and positions compare by node, so both
  // calls refer to the same element.
  EXPECT_EQ(again.first, first.first);
  EXPECT_EQ(again.first->second, 1);
  // insert forwards to the same try-emplace path, so it does not replace the value either.
  EXPECT_FALSE(map.insert({"a", 3}).second);
  EXPECT_EQ(map.find("a")->second, 1);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.contains("a"));
  EXPECT_FALSE(map.contains("b"));
  // Keys are compared byte-wise, embedded NULs included.
  EXPECT_TRUE(map.try_emplace(absl::string_view("a\0", 2), 4).second);
  EXPECT_EQ(map.find(absl::string_view("a\0", 2))->second, 4);
}

TEST(LockFreeHashMapTest, ReaderOfTheOldArraySeesWhatItHeld) {
  Map map(4);
  // Three elements in 4 buckets stay under 2.8, so they all sit in the first array when begin() is
  // taken.
  for (int i = 0; i < 3; ++i) map.try_emplace(absl::StrCat("old", i), i);
  Map::const_iterator old_position = map.begin();
  // The fourth insertion grows the map before inserting, so no "new" key ever reaches the array
  // that old_position walks; after 43 elements the map has 64 buckets.
  for (int i = 0; i < 40; ++i) map.try_emplace(absl::StrCat("new", i), i);
  ASSERT_EQ(map.bucket_count(), 64u);
  std::vector<std::string> seen;
  // The old array is retired, not freed, and growth does not relink its chains; its end position
  // has a null node, so it compares equal to map.end().
  for (; old_position != map.end(); ++old_position) {
    seen.push_back(old_position->first);
  }
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("old0", "old1", "old2"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(map.contains(absl::StrCat("old", i)));
}

TEST(LockFreeHashMapTest, EraseAnyChainPosition) {
  // One chain, head first: c, b, a.
  for (const char* victim : {"c", "b", "a"}) {
    SCOPED_TRACE(victim);
    ChainMap map(4);
    // With three keys, count 2 stays below 2.8, so the map does not grow and erase is allowed to
    // use the position returned by find.
    for (const char* key : {"a", "b", "c"}) map.try_emplace(key, 0);
    auto it = map.find(victim);
    ASSERT_NE(it, map.end());
    map.erase(it);
    // erase takes the position by reference and resets it to the end position.
    EXPECT_EQ(it, map.end());
    EXPECT_FALSE(map.contains(victim));
    EXPECT_EQ(map.size(), 2u);
    for (const char* key : {"a", "b", "c"}) {
      if (std::string(key) != victim) {
        EXPECT_TRUE(map.contains(key)) << key;
      }
    }
    // A key erased can be inserted again.
    EXPECT_TRUE(map.try_emplace(victim, 9).second);
    EXPECT_EQ(map.find(victim)->second, 9);
  }
}

TEST(LockFreeHashMapTest, EraseKey) {
  Map map(4);
  map.try_emplace("a", 1);
  map.try_emplace("b", 2);
  EXPECT_EQ(map.EraseKey("absent"), nullptr);
  EXPECT_EQ(map.size(), 2u);
  // The unlinked node goes to the erased list, which only the destructor empties.
  const auto* erased = map.EraseKey("a");
  ASSERT_NE(erased, nullptr);
  // The erased element stays readable until the map is destroyed.
  EXPECT_EQ(erased->first, "a");
  EXPECT_EQ(erased->second, 1);
  EXPECT_EQ(map.EraseKey("a"), nullptr);
  EXPECT_EQ(map.size(), 1u);
  // Erasing through a position whose element is already gone changes
  // nothing.
  auto it = map.find("b");
  // Both copies point at b's node; the second erase walks the chain, does not find the node and
  // changes no count.
  auto copy = it;
  map.erase(it);
  map.erase(copy);
  EXPECT_EQ(map.size(), 0u);
}

TEST(LockFreeHashMapDeathTest, EraseAfterGrowthStops) {
  // "a" was found in the 4-bucket array, and the fourth insertion grows the map to 8, so the array
  // check in erase fails.
  EXPECT_DEATH(
      {
        Map map(4);
        map.try_emplace("a", 1);
        auto it = map.find("a");
        for (int i = 0; i < 10; ++i) map.try_emplace(absl::StrCat(i), i);
        map.erase(it);
      },
      "iter->array_ == AcquireArray\\(\\).*Invalid iterator");
}

// Counts live values, so that the test sees each freed exactly once.
struct Counted {
  static int live;
  explicit Counted(int v) : value(v) { ++live; }
  ~Counted() { --live; }
  // Copies are deleted, so try_emplace must construct each value in place from its int.
  Counted(const Counted&) = delete;
  int value;
};
int Counted::live = 0;

TEST(LockFreeHashMapTest, DestructionFreesEveryElementOnce) {
  {
    // One bucket chain, so growth moves elements through link nodes as well
    // as directly; erased ones wait in the erased list.
    kvtl::LockFreeHashMap<std::string, Counted, OneBucketHash,
                          TESSELOx_util_hash::StringEq>
        chained(1);
    for (int i = 0; i < 20; ++i) chained.try_emplace(absl::StrCat(i), i);
    // Erases 0, 3, ..., 18, seven keys, leaving 13; their values stay alive in the erased list.
    for (int i = 0; i < 20; i += 3) chained.EraseKey(absl::StrCat(i));
    kvtl::LockFreeHashMap<std::string, Counted, TESSELOx_util_hash::StringHash,
                          TESSELOx_util_hash::StringEq>
        spread(1);
    // The 25 even keys go next, leaving 25, and the 20 keys added after that make 45.
    for (int i = 0; i < 50; ++i) spread.try_emplace(absl::StrCat(i), i);
    for (int i = 0; i < 50; i += 2) spread.EraseKey(absl::StrCat(i));
    for (int i = 50; i < 70; ++i) spread.try_emplace(absl::StrCat(i), i);
    // All 90 constructions (20 + 70) are still alive, because erasure does not free any of them.
    EXPECT_EQ(Counted::live, 90);
    EXPECT_EQ(chained.size() + spread.size(), 13u + 45u);
    EXPECT_EQ(chained.find("4")->second.value, 4);
  }
  // Arrays release nodes by reference count and the erased list releases the rest, so a count of 0
  // means every value was destroyed exactly once.
  EXPECT_EQ(Counted::live, 0);
}

// Readers find and iterate while one writer grows the map and erases; a key
// inserted before the readers started and never erased is always found, and
// every element read carries the value its key was inserted with.
TEST(LockFreeHashMapStressTest, ReadersDuringGrowthAndErasure) {
  using AbslMap = kvtl::LockFreeHashMap<std::string, std::string,
                                        absl::Hash<absl::string_view>,
                                        TESSELOx_util_hash::StringEq>;
  AbslMap map(4);
  // These keys are inserted before any reader starts and are never erased, so every lookup of them
  // must succeed.
  constexpr int kStable = 8;
  constexpr int kInserted = 3000;
  for (int i = 0; i < kStable; ++i) {
    map.try_emplace(absl::StrCat("stable", i), absl::StrCat("value", i));
  }
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> started{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      int round = 0;
      started.fetch_add(1);
      while (!done.load(std::memory_order_acquire)) {
        for (int i = 0; i < kStable; ++i) {
          auto it = map.find(absl::StrCat("stable", i));
          if (it == map.end() || it->second != absl::StrCat("value", i)) {
            failures.fetch_add(1);
          }
        }
        // The probed key may not exist yet or may already be erased, so only a key that is found
        // is checked, against the value it was inserted with.
        const std::string key = absl::StrCat("k", (round * 7 + r) % kInserted);
        auto it = map.find(key);
        if (it != map.end() && it->second != "v" + key) failures.fetch_add(1);
        // Every 16th round the reader walks whatever array it loads, possibly while the writer
        // retires it.
        if (++round % 16 == 0) {
          for (const auto& entry : map) {
            if (entry.second.empty()) failures.fetch_add(1);
          }
        }
      }
    });
  }
  while (started.load() < 3) std::this_thread::yield();
  for (int i = 0; i < kInserted; ++i) {
    const std::string key = absl::StrCat("k", i);
    map.try_emplace(key, "v" + key);
    // i / 2 is less than i, so the key was inserted earlier; about 1000 keys are erased, leaving
    // about 2008 elements.
    if (i % 3 == 0) map.EraseKey(absl::StrCat("k", i / 2));
  }
  done.store(true, std::memory_order_release);
  for (auto& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Since over 716 elements are present at once, the map must pass 1024 buckets, as 0.7 × 1024 is
  // about 716.8.
  EXPECT_GE(map.bucket_count(), 2048u);
}

// Two erasers of the same keys: each key is erased exactly once and the
// chains stay intact for the readers.
TEST(LockFreeHashMapStressTest, ConcurrentErasersOfTheSameKeys) {
  // Both maps start from one bucket, so 400 insertions take them through many growths before
  // erasure begins.
  ChainMap chain(1);
  Map spread(1);
  constexpr int kKeys = 400;
  for (int i = 0; i < kKeys; ++i) {
    chain.try_emplace(absl::StrCat(i), i);
    spread.try_emplace(absl::StrCat(i), i);
  }
  std::atomic<int> erased{0};
  std::atomic<bool> reader_failed{false};
  auto eraser = [&](int direction) {
    for (int n = 0; n < kKeys; ++n) {
      const int i = direction > 0 ? n : kKeys - 1 - n;
      if (i % 2 == 1) continue;  // odd keys stay
      // EraseKey holds the writer lock, so only one of the two erasers gets a non-null result for
      // each even key.
      if (chain.EraseKey(absl::StrCat(i)) != nullptr) erased.fetch_add(1);
      if (spread.EraseKey(absl::StrCat(i)) != nullptr) erased.fetch_add(1);
    }
  };
  std::atomic<bool> reader_started{false};
  std::thread reader([&] {
    reader_started = true;
    for (int round = 0; round < 20; ++round) {
      // The step of 38 is even, so i runs over odd keys only: 1, 39, ..., 381.
      for (int i = 1; i < kKeys; i += 38) {  // odd keys only
        if (!chain.contains(absl::StrCat(i)) || !spread.contains(absl::StrCat(i))) {
          reader_failed = true;
        }
      }
    }
  });
  while (!reader_started) std::this_thread::yield();
  std::thread a(eraser, 1), b(eraser, -1);
  a.join();
  b.join();
  reader.join();
  EXPECT_FALSE(reader_failed.load());
  EXPECT_EQ(erased.load(), kKeys);  // kKeys / 2 from each map
  EXPECT_EQ(chain.size(), kKeys / 2u);
  EXPECT_EQ(spread.size(), kKeys / 2u);
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_EQ(chain.contains(absl::StrCat(i)), i % 2 == 1) << i;
    EXPECT_EQ(spread.contains(absl::StrCat(i)), i % 2 == 1) << i;
  }
}

}  // namespace
