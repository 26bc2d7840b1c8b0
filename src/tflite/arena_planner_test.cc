/*
 * Checks PlanArena three ways. It works one case by hand. It tests random requests against the
 * planner's rules: aligned offsets, every tensor within the total, and no shared bytes between
 * tensors live at the same step. It also gives sizes whose rounding or placement overflows.
 */
#include "tflite/arena_planner.h"

#include <cstdint>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;

TEST(ArenaPlannerTest, TensorsWithDisjointLifetimesShareMemory) {
  // a (steps 0-1) and c (steps 2-3) may share; b (1-2) overlaps both.
  const std::vector<ArenaRequest> requests = {
      {100, 0, 1}, {50, 1, 2}, {100, 2, 3}};
  std::vector<size_t> offsets;
  size_t total = 0;
  // a and c take offset 0. b overlaps both and goes to 128, because 100 rounds up to 128. b's 50
  // bytes round to 64, giving a total of 192.
  ASSERT_TRUE(PlanArena(requests, 64, &offsets, &total));
  EXPECT_THAT(offsets, ElementsAre(0, 128, 0));
  EXPECT_EQ(total, 192u);
}

TEST(ArenaPlannerTest, NeverOverlapsTensorsThatLiveAtTheSameTime) {
  // A fixed seed, so a failing round can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<ArenaRequest> requests;
    const int count = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < count; ++i) {
      const int first = static_cast<int>(random() % 10);
      // Sizes run from 0 to 299, so zero-byte requests occur, and lifetimes span up to 5 steps.
      requests.push_back({random() % 300, first,
                          first + static_cast<int>(random() % 5)});
    }
    std::vector<size_t> offsets;
    size_t total = 0;
    ASSERT_TRUE(PlanArena(requests, 16, &offsets, &total));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(offsets[i] % 16, 0u);
      EXPECT_LE(offsets[i] + requests[i].bytes, total);
      for (int j = i + 1; j < count; ++j) {
        const bool live_together =
            requests[i].first_step <= requests[j].last_step &&
            requests[j].first_step <= requests[i].last_step;
        const bool share_bytes =
            offsets[i] < offsets[j] + requests[j].bytes &&
            offsets[j] < offsets[i] + requests[i].bytes;
        EXPECT_FALSE(live_together && share_bytes)
            << "round " << round << ": requests " << i << " and " << j;
      }
    }
  }
}

TEST(ArenaPlannerTest, RefusesSizesThatOverflow) {
  std::vector<size_t> offsets;
  size_t total = 0;
  // SIZE_MAX - 8 cannot be rounded up to a multiple of 64.
  EXPECT_FALSE(PlanArena({{SIZE_MAX - 8, 0, 0}}, 64, &offsets, &total));
  // Both are live at step 0. The larger one sits at 0 and ends at SIZE_MAX / 2 + 65 after
  // rounding. The smaller one would have to start there, which leaves no room for its size.
  EXPECT_FALSE(PlanArena({{SIZE_MAX / 2 + 64, 0, 0}, {SIZE_MAX / 2, 0, 0}}, 64,
                         &offsets, &total));
}

}  // namespace
}  // namespace tflite
