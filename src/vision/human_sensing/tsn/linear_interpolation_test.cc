/*
 * Checks LinearInterpolation against a table of keys, values, inputs and expected outputs. The
 * table covers interpolation between keys, clamping beyond both ends, equal keys, no keys and a
 * single key, plus the NaN result with two keys. A second test checks that Create refuses unequal
 * key and value counts and reports both counts.
 */
#include "vision/human_sensing/tsn/linear_interpolation.h"

#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace human_sensing {
namespace tsn {
namespace linear_interpolation_test {
namespace {

// Builds a config from the two lists and returns the created function. A failed Create is recorded
// as a test failure carrying its status.
LinearInterpolation Make(const std::vector<float>& keys,
                         const std::vector<float>& values) {
  LinearInterpolationProto config;
  for (float key : keys) config.add_key(key);
  for (float value : values) config.add_value(value);
  auto map = LinearInterpolation::Create(config);
  EXPECT_TRUE(map.ok()) << map.status();
  return *std::move(map);
}

TEST(LinearInterpolationTest, MapsBetweenAndBeyondTheKeys) {
  struct Case {
    std::vector<float> keys, values;
    float x, want;
  };
  // Worked rows: 0.25 between 0 -> 10 and 1 -> 20 gives 10 + 0.25 * 10 = 12.5; 6 between 4 -> 4
  // and 8 -> 5 gives 4 + (6 - 4) / (8 - 4) = 4.5; -1.5 between -3 -> 1 and 0 -> 2 gives 1 + 1.5 /
  // 3 = 1.5.
  const std::vector<Case> cases = {
      {{0, 1}, {10, 20}, -5, 10},
      {{0, 1}, {10, 20}, 0.25f, 12.5f},
      {{0, 1}, {10, 20}, 1, 20},
      {{0, 1}, {10, 20}, 7, 20},
      // Of two equal keys the later value holds from that key on.
      {{0, 1, 1, 2}, {0, 10, 20, 30}, 1, 20},
      {{0, 1, 1, 2}, {0, 10, 20, 30}, 0.5f, 5},
      {{0, 1, 1, 2}, {0, 10, 20, 30}, 1.5f, 25},
      {{-3, 0, 2, 4, 8}, {1, 2, 3, 4, 5}, 6, 4.5f},
      {{-3, 0, 2, 4, 8}, {1, 2, 3, 4, 5}, -1.5f, 1.5f},
      {{-3, 0, 2, 4, 8}, {1, 2, 3, 4, 5}, 8, 5},
      {{}, {}, 3, 0},
      {{2}, {7}, -100, 7},
      {{2}, {7}, std::numeric_limits<float>::quiet_NaN(), 7},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Make(c.keys, c.values).Map(c.x), c.want)
        << "keys " << testing::PrintToString(c.keys) << " at " << c.x;
  }
  // With two keys NaN comes back as NaN, unlike the single-key row in the table, which returns the
  // only value.
  EXPECT_TRUE(std::isnan(Make({0, 1}, {10, 20}).Map(std::numeric_limits<float>::quiet_NaN())));
}

TEST(LinearInterpolationTest, RefusesKeysWithoutValues) {
  LinearInterpolationProto config;
  config.add_key(0);
  config.add_key(1);
  config.add_value(3);
  const auto map = LinearInterpolation::Create(config);
  ASSERT_FALSE(map.ok());
  // The message carries the failed condition with both counts, 2 keys against 1 value.
  EXPECT_EQ(map.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(map.status().message()),
              testing::HasSubstr("config.key_size() == config.value_size() (2 vs. 1)"));
}

}  // namespace
}  // namespace linear_interpolation_test
}  // namespace tsn
}  // namespace human_sensing
