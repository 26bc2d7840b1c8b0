// The hit filters on small hit lists worked out by hand: overlaps with
// strict thresholds, ties, contained windows, ids, hit limits and arrays of
// unequal length.
#include <array>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/HitFilters.h"

namespace hit_filters_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

struct Hits {
  ets_Float3DVecArr pos;
  ebs_FloatArr conf;
  ebs_IntArr ids;
  ebs_IntArr hits;

  Hits(std::initializer_list<std::array<float, 5>> rowsA) {
    const int32 n = static_cast<int32>(rowsA.size());
    pos.size(n, false);
    conf.size(n, false);
    ids.size(n, false);
    hits.size(n, false);
    int32 i = 0;
    for (const auto& r : rowsA) {
      pos[i] = ets_Float3DVec(r[0], r[1], 1.0f);
      conf[i] = r[2];
      ids[i] = static_cast<int32>(r[3]);
      hits[i] = static_cast<int32>(r[4]);
      ++i;
    }
  }
  // (x, confidence, id, hits) of every entry; ids only where the filter
  // keeps them in step (0 otherwise).
  std::vector<std::array<float, 4>> rows(bool idsA = true) const {
    std::vector<std::array<float, 4>> result;
    for (int32 i = 0; i < pos.size(); ++i) {
      result.push_back({pos[i].xE, conf[i], idsA ? static_cast<float>(ids[i]) : 0.0f,
                        static_cast<float>(hits[i])});
    }
    return result;
  }
};

using Rows = std::vector<std::array<float, 4>>;

TEST(HitFiltersTest, OverlapsMergeIntoTheMostConfident) {
  // 4 x 4 windows at x = 0, 2 and 10: the first two share 8 of 16 pixels.
  auto three = [] { return Hits({{0, 0, 0.5f, 1, 1}, {2, 0, 0.9f, 1, 2}, {10, 0, 0.7f, 2, 4}}); };
  struct Case {
    float thr;
    Rows kept;
  };
  const Case cases[] = {
      // 8 > 0.25 x 16: merged, the counts added.
      {0.25f, {{2, 0.9f, 0, 3}, {10, 0.7f, 0, 4}}},
      // 8 > 0.5 x 16 fails: all kept, by decreasing confidence.
      {0.5f, {{2, 0.9f, 0, 2}, {10, 0.7f, 0, 4}, {0, 0.5f, 0, 1}}},
      // 1 or more changes nothing.
      {1.0f, {{0, 0.5f, 0, 1}, {2, 0.9f, 0, 2}, {10, 0.7f, 0, 4}}},
  };
  for (const Case& c : cases) {
    Hits h = three();
    EXPECT_EQ(vpf_removeOverlaps(c.thr, 4, 4, h.pos, h.conf, h.hits),
              static_cast<int32>(c.kept.size()));
    EXPECT_EQ(h.rows(false), c.kept) << c.thr;
  }

  // thr 0: windows that only touch (x = 0 and 4) stay; equal confidences
  // keep the smaller index.
  Hits touching({{0, 0, 0.5f, 1, 1}, {4, 0, 0.5f, 1, 1}, {1, 0, 0.5f, 1, 5}});
  EXPECT_EQ(vpf_removeOverlaps(0.0f, 4, 4, touching.pos, touching.conf, touching.hits), 2);
  EXPECT_EQ(touching.rows(false), (Rows{{0, 0.5f, 0, 6}, {4, 0.5f, 0, 1}}));

  // A window inside a larger one (scale 2) overlaps it completely.
  Hits inside({{0, 0, 0.8f, 1, 1}, {2, 2, 0.3f, 1, 1}});
  inside.pos[0].zE = 2.0f;
  EXPECT_EQ(vpf_removeOverlaps(0.99f, 4, 4, inside.pos, inside.conf, inside.hits), 1);

  // Ids: overlapping hits of another id are removed, their counts added
  // only with mergeAll.
  for (bool mergeAll : {false, true}) {
    Hits h({{0, 0, 0.9f, 1, 2}, {1, 0, 0.8f, 2, 3}, {2, 0, 0.7f, 1, 4}});
    EXPECT_EQ(vpf_removeOverlaps(0.25f, 4, 4, h.pos, h.conf, h.ids, h.hits, mergeAll), 1);
    EXPECT_EQ(h.rows(), (Rows{{0, 0.9f, 1, mergeAll ? 9.0f : 6.0f}}));
  }

  // Empty and single lists come back unchanged; a short array is refused
  // before anything changes.
  Hits empty({});
  EXPECT_EQ(vpf_removeOverlaps(0.0f, 4, 4, empty.pos, empty.conf, empty.hits), 0);
  Hits one({{3, 0, 0.1f, 1, 1}});
  EXPECT_EQ(vpf_removeOverlaps(0.0f, 4, 4, one.pos, one.conf, one.hits), 1);
  Hits shortIds = three();
  shortIds.ids.size(2, true);
  EXPECT_THAT(ebs_errorOf([&] {
                vpf_removeOverlaps(0.0f, 4, 4, shortIds.pos, shortIds.conf, shortIds.ids,
                                   shortIds.hits, true);
              }),
              HasSubstr("idsA has 2 elements, fewer than the 3 hits"));
  EXPECT_EQ(shortIds.pos[0].xE, 0.0f);
}

TEST(HitFiltersTest, HitLimitKeepsOrder) {
  auto four = [] {
    return Hits({{0, 0, 0.1f, 1, 3}, {1, 0, 0.2f, 2, -1}, {2, 0, 0.3f, 3, 0}, {3, 0, 0.4f, 4, 5}});
  };
  Hits h = four();
  EXPECT_EQ(vpf_removeBelowHitLimit(3, h.pos, h.conf, h.ids, h.hits), 2);
  EXPECT_EQ(h.rows(), (Rows{{0, 0.1f, 1, 3}, {3, 0.4f, 4, 5}}));
  // Limit 0 keeps every count that is not negative.
  Hits zero = four();
  EXPECT_EQ(vpf_removeBelowHitLimit(0, zero.pos, zero.conf, zero.hits), 3);
  EXPECT_EQ(zero.pos[1].xE, 2.0f);
  EXPECT_EQ(zero.conf.size(), 3);
  // The hit counts drive the filter; shorter companions are refused.
  Hits shortConf = four();
  shortConf.conf.size(1, true);
  EXPECT_THAT(ebs_errorOf([&] {
                vpf_removeBelowHitLimit(0, shortConf.pos, shortConf.conf, shortConf.hits);
              }),
              HasSubstr("confidencesA has 1 elements, fewer than the 4 hits"));
}

}  // namespace
}  // namespace hit_filters_test
