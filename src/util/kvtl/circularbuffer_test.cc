/*
 * Checks CircularBuffer<int> only through its public interface. Contents copies begin() to end()
 * into a vector, so each expectation reads the elements newest first. The tests cover overwriting
 * when full, clear(), capacity one, and the two CHECK failures: pushing into capacity 0 and
 * stepping an iterator past end().
 */
#include "util/kvtl/circularbuffer.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kvtl {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the vector through the forward iterators, so the order checked here is also the iteration
// order.
std::vector<int> Contents(const CircularBuffer<int>& buffer) {
  return std::vector<int>(buffer.begin(), buffer.end());
}

TEST(CircularBufferTest, KeepsTheNewestElementsNewestFirst) {
  CircularBuffer<int> buffer(3);
  EXPECT_TRUE(buffer.empty());
  EXPECT_THAT(Contents(buffer), IsEmpty());

  buffer.push_front(1);
  buffer.push_front(2);
  EXPECT_THAT(Contents(buffer), ElementsAre(2, 1));
  EXPECT_FALSE(buffer.full());

  buffer.push_front(3);
  buffer.push_front(4);  // overwrites 1
  buffer.push_front(5);  // overwrites 2
  EXPECT_TRUE(buffer.full());
  EXPECT_EQ(buffer.size(), 3u);
  EXPECT_THAT(Contents(buffer), ElementsAre(5, 4, 3));
  // After the five pushes, front_ has moved through storage slots 2, 1, 0, 2, 1, so index 1 reads
  // storage[(1 + 1) % 3], which holds 4.
  EXPECT_EQ(buffer[1], 4);
  EXPECT_EQ(buffer.front(), 5);
  EXPECT_EQ(buffer.back(), 3);

  buffer.clear();
  EXPECT_THAT(Contents(buffer), IsEmpty());
  buffer.push_front(6);
  EXPECT_THAT(Contents(buffer), ElementsAre(6));
}

TEST(CircularBufferTest, CapacityOneHoldsTheLastElement) {
  CircularBuffer<int> buffer(1);
  for (int i = 0; i < 4; ++i) buffer.push_front(i);
  EXPECT_THAT(Contents(buffer), ElementsAre(3));
}

TEST(CircularBufferDeathTest, MisuseStopsTheProcess) {
  // With front_ at 0, push_front computes capacity_ - 1, which wraps to the largest size_t, so the
  // CHECK in push_front fails.
  CircularBuffer<int> empty(0);
  EXPECT_DEATH(empty.push_front(1), "absolute < capacity_");

  CircularBuffer<int> buffer(4);
  buffer.push_front(1);
  buffer.push_front(2);
  auto it = buffer.begin();
  it += 2;  // end() is still a valid position
  EXPECT_TRUE(it == buffer.end());
  // The iterator sits at logical 2 == size(); one more step gives 3 > 2.
  EXPECT_DEATH(it += 1, "logical <= cb_->size\\(\\).*bad Incr by n=1 from 2");
}

}  // namespace
}  // namespace kvtl
