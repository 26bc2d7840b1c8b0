// Scan hits and their clustering.
#include "vision/zendrik_legacy/vlf/HitLogger.h"

#include <cfloat>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"

namespace {

using ::testing::HasSubstr;

class HitLoggerTest : public testing::Test {
 protected:
  // Registers the class ids once for the suite; vlf_create and the conversion messages below
  // depend on them.
  static void SetUpTestSuite() { vlf_init(); }
};

struct PlannedHit {
  float x;
  float y;
  float weight;
};

// Logs the planned hits as 2-D positions in list order under the given collect and prune
// distances.
vlf_HitLogger loggerWith(float collectA, float pruneA, const std::vector<PlannedHit>& hitsA) {
  vlf_HitLogger logger;
  logger.collectDistanceE = collectA;
  logger.pruneDistanceE = pruneA;
  for (const PlannedHit& hit : hitsA) logger.log(vlf_Hit(ets_Float2DVec(hit.x, hit.y), hit.weight));
  return logger;
}

TEST_F(HitLoggerTest, ClustersDoNotDependOnTheLoggingOrder) {
  // In every order (1,0) lies 1 from (0,0), under the bound 4, and links to it, while (10,0) lies
  // 81 or 100 away and stays alone.
  const std::vector<std::vector<PlannedHit>> orders = {
      {{0, 0, 3}, {1, 0, 2}, {10, 0, 1}},
      {{10, 0, 1}, {1, 0, 2}, {0, 0, 3}},
      {{1, 0, 2}, {10, 0, 1}, {0, 0, 3}},
  };
  for (const auto& order : orders) {
    vlf_HitLogger logger = loggerWith(2.0f, -1.0f, order);
    ASSERT_EQ(logger.cluster(), 2);
    EXPECT_EQ(logger.clusterSize(0), 2);
    EXPECT_EQ(logger.clusterSize(1), 1);
    // (0 x 3 + 1 x 2 + 10 x 0) / 5 about the root.
    const vlf_Hit first = logger.avgHit(0);
    ASSERT_EQ(first.vecE.size(), 2);
    EXPECT_FLOAT_EQ(first.vecE[0], 0.4f);
    EXPECT_EQ(first.vecE[1], 0.0f);
    EXPECT_EQ(first.weightE, 5.0f);
    const vlf_Hit second = logger.avgHit(1);
    EXPECT_EQ(second.vecE[0], 10.0f);
    EXPECT_EQ(second.weightE, 1.0f);
  }
}

TEST_F(HitLoggerTest, LinkingRules) {
  // Collect distance 0 links nothing.
  vlf_HitLogger apart = loggerWith(0.0f, -1.0f, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}});
  // A link needs a deviation below 0, which the squared distance never gives, so even identical
  // points stay apart.
  EXPECT_EQ(apart.cluster(), 3);

  // Of two equal weights the later-logged is the root.
  vlf_HitLogger equal = loggerWith(2.0f, -1.0f, {{0, 0, 1}, {1, 0, 1}});
  // The second hit finds no strictly heavier hit, takes the first place and relinks the first (1 <
  // 4); about root (1,0) the mean is 1 + (0 - 1) x 1 / 2 = 0.5.
  ASSERT_EQ(equal.cluster(), 1);
  EXPECT_EQ(equal.hit(0).parentIdxE, 1);
  EXPECT_EQ(equal.hit(1).parentIdxE, 1);
  EXPECT_EQ(equal.avgHit(0).vecE[0], 0.5f);

  // The third links to the second, lies 2 from the root and is pruned.
  vlf_HitLogger pruned = loggerWith(1.2f, 1.5f, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}});
  // Bound 1.44 links each hit to its neighbour, and prune 1.5 is compared as 2.25.
  ASSERT_EQ(pruned.cluster(), 1);
  EXPECT_EQ(pruned.clusterSize(0), 2);
  EXPECT_EQ(pruned.hit(2).clusterIdE, -1);
  EXPECT_EQ(pruned.hit(2).parentIdxE, 0);
  EXPECT_EQ(pruned.hit(2).parentDevE, 4.0f);
  EXPECT_EQ(pruned.avgHit(0).weightE, 5.0f);

  // A pruned member does not split its subtree: the third hangs on the
  // pruned second but lies within the prune distance of the root.
  vlf_HitLogger kept = loggerWith(2.0f, 1.5f, {{0, 0, 3}, {1.8f, 0, 2}, {1.2f, 0, 1}});
  // The third takes the root (1.44), then the nearer second (0.36). The second lies 3.24 from the
  // root and is pruned, while the third resolves through it to the root at 1.44.
  ASSERT_EQ(kept.cluster(), 1);
  EXPECT_EQ(kept.hit(1).clusterIdE, -1);
  EXPECT_EQ(kept.hit(2).clusterIdE, 0);
  EXPECT_EQ(kept.hit(2).parentIdxE, 0);
  EXPECT_EQ(kept.clusterSize(0), 2);
}

TEST_F(HitLoggerTest, CollectionsAndWeights) {
  vlf_HitLogger logger = loggerWith(2.0f, -1.0f, {{0, 0, 3}, {1, 0, 2}});
  logger.minWeightE = 1.0f;
  ASSERT_EQ(logger.cluster(), 1);
  // A hit below min weight is not added, but still starts a new collection.
  logger.log(vlf_Hit(ets_Float2DVec(5.0f, 5.0f), 0.5f));
  EXPECT_EQ(logger.hits(), 0);
  EXPECT_EQ(logger.cluster(), 0);
  EXPECT_EQ(ebs_errorOf([&] { logger.avgHit(0); }),
            "ert_Error vlf_Hit vlf_HitLogger::avgHit( int32 clusterIndexA ) const:\nindex out of "
            "range");
  // The empty collection formed no cluster, so this log adds to it without a reset.
  logger.log(vlf_Hit(ets_Float2DVec(5.0f, 5.0f), 2.0f));
  ASSERT_EQ(logger.cluster(), 1);
  EXPECT_EQ(logger.avgHit(0).vecE[1], 5.0f);
  EXPECT_THAT(ebs_errorOf([&] { logger.avgHit(-1); }), HasSubstr("index out of range"));

  // Members of different lengths cannot be averaged.
  vlf_HitLogger mixed;
  mixed.collectDistanceE = 5.0f;
  mixed.log(vlf_Hit(ets_Float2DVec(0.0f, 0.0f), 2.0f));
  mixed.log(vlf_Hit(ets_Float3DVec(1.0f, 0.0f, 0.0f), 1.0f));
  // The 2-D and 3-D hits are compared over their two shared elements; deviation 1 is below 25, so
  // they share a cluster.
  ASSERT_EQ(mixed.cluster(), 1);
  EXPECT_THAT(ebs_errorOf([&] { mixed.avgHit(0); }), HasSubstr("ert_Error"));

  // The owner's deviation replaces the squared distance.
  vlf_HitLogger custom;
  custom.collectDistanceE = 1.0f;
  // A captureless lambda converts to the function pointer; its 0.5 lies below the bound 1, so the
  // far hit links.
  custom.devFunction([](const vlf_Hit&, const vlf_Hit&) { return 0.5f; });
  custom.log(vlf_Hit(ets_Float2DVec(0.0f, 0.0f), 2.0f));
  custom.log(vlf_Hit(ets_Float2DVec(100.0f, 0.0f), 1.0f));
  EXPECT_EQ(custom.cluster(), 1);
  vlf_HitLogger copy(custom);
  copy.log(vlf_Hit(ets_Float2DVec(0.0f, 0.0f), 2.0f));
  copy.log(vlf_Hit(ets_Float2DVec(100.0f, 0.0f), 1.0f));
  // The copy measures the squared distance 10000, over 1, so the hits stay apart.
  EXPECT_EQ(copy.cluster(), 2);
}

TEST_F(HitLoggerTest, CollectionsAreBounded) {
  vlf_HitLogger logger;
  logger.collectDistanceE = 1.5f;
  // Light hits on a far row, then heavier ones in pairs nearer the origin.
  for (int32 i = 0; i < vlf_MAX_LOGGED_HITS; ++i) {
    // Each row hit is 1 from its predecessor and heavier, so it takes over the predecessor's link
    // (1 < 2.25), and the row forms one chain ending at the heaviest hit.
    logger.log(vlf_Hit(ets_Float2DVec(static_cast<float>(i), 1000.0f), 1.0f + 1e-4f * i));
  }
  EXPECT_EQ(logger.hits(), vlf_MAX_LOGGED_HITS);
  // The full logger drops it, since 0.5 is not heavier than the lightest held weight 1.0.
  logger.log(vlf_Hit(ets_Float2DVec(0.0f, 0.0f), 0.5f));
  EXPECT_EQ(logger.hits(), vlf_MAX_LOGGED_HITS);
  for (int32 i = 0; i < 10; ++i) {
    // Weights 5 to 14 come in pairs at y 0, 10, 20, 30, 40. Each hit outweighs every row hit and
    // replaces the lightest; each pair links at deviation 0, and the pairs lie 100 apart.
    logger.log(vlf_Hit(ets_Float2DVec(0.0f, static_cast<float>(i / 2) * 10.0f), 5.0f + i));
  }
  EXPECT_EQ(logger.hits(), vlf_MAX_LOGGED_HITS);
  // The row lost its ten lightest hits (x 0 to 9); the rest still link in
  // one chain toward its heaviest end.
  const int32 clusters = logger.cluster();
  EXPECT_EQ(clusters, 5 + 1);
  float rowWeight = 0.0f;
  float smallestX = FLT_MAX;
  for (int32 i = 0; i < logger.hits(); ++i) {
    const vlf_Hit& hit = logger.hit(i);
    if (hit.vecE[1] != 1000.0f) continue;
    rowWeight += hit.weightE;
    smallestX = hit.vecE[0] < smallestX ? hit.vecE[0] : smallestX;
  }
  EXPECT_EQ(smallestX, 10.0f);
  // The row is the lightest cluster, index 5; its two sums differ only in float rounding order.
  EXPECT_NEAR(logger.avgHit(5).weightE, rowWeight, 0.01f);
  // Cluster 0 is the heaviest pair, weights 14 and 13.
  EXPECT_FLOAT_EQ(logger.avgHit(0).weightE, 14.0f + 13.0f);
}

TEST_F(HitLoggerTest, Records) {
  vlf_Hit hit(ets_Float3DVec(1.0f, 2.0f, 3.0f), 0.75f);
  hit.parentIdxE = 4;
  hit.parentDevE = 1.5f;
  hit.clusterIdE = -1;
  ebs_expectRoundTrip(hit);
  EXPECT_EQ(ebs_recordOf(hit, esm_IO_ASCII),
            "vlf_Hit 1.00\n{\n\tvec =        ets_FloatVec size = 3 ( 1, 2, 3 )\n"
            "\tweight =     0.75\n\tparent idx = 4\n\tparent dev = 1.5\n\tcluster id = -1\n}\n");
  vlf_Hit typed;
  // Keys may come in any order and may be omitted; omitted keys keep their current values.
  ebs_readText(typed, "vlf_Hit 1.00 { cluster id = 2 weight = 4 }");
  EXPECT_EQ(typed.clusterIdE, 2);
  EXPECT_EQ(typed.weightE, 4.0f);
  // An unknown key fails the read, and the weight stays 4.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vlf_Hit 1.00 { mass = 1 }"); }),
              HasSubstr("'}' expected"));
  EXPECT_EQ(typed.weightE, 4.0f);

  vlf_HitLogger logger;
  logger.collectDistanceE = 2.5f;
  logger.pruneDistanceE = 4.0f;
  logger.minWeightE = 0.125f;
  logger.preAllocE = 64;
  ebs_expectRoundTrip(logger);
  EXPECT_EQ(ebs_recordOf(logger, esm_IO_ASCII),
            "vlf_HitLogger 1.00\n{\n\tcollect distance = 2.5\n\tprune distance =   4\n"
            "\tmin weight =       0.125\n\tpre alloc =        64\n}\n");
  // The binary record is the class header followed by the three floats and the int32, in field
  // order.
  std::string bytes = ebs_binaryHeader(0x42501F);
  for (float value : {2.5f, 4.0f, 0.125f}) bytes += ebs_rawBytes(value);
  bytes += ebs_rawBytes(int32{64});
  EXPECT_EQ(ebs_recordOf(logger, esm_IO_BINARY), bytes);

  // Reading resets; a huge pre alloc reserves no more than a collection holds.
  vlf_HitLogger target = loggerWith(1.0f, -1.0f, {{0, 0, 1}});
  // The omitted collect distance stays 1.0, the held hit is reset away, and the huge pre alloc
  // reserves only vlf_MAX_LOGGED_HITS.
  ebs_readText(target, "vlf_HitLogger 1.00 { pre alloc = 2000000000 prune distance = 3 }");
  EXPECT_EQ(target.hits(), 0);
  EXPECT_EQ(target.collectDistanceE, 1.0f);
  EXPECT_EQ(target.pruneDistanceE, 3.0f);
  EXPECT_EQ(target.preAllocE, 2000000000);
  target.log(vlf_Hit(ets_Float2DVec(0.0f, 0.0f), 1.0f));
  EXPECT_EQ(target.hits(), 1);
  // A malformed value raises and leaves pre alloc unchanged.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, "vlf_HitLogger 1.00 { pre alloc = x }"); }),
              HasSubstr("ert_Error"));
  EXPECT_EQ(target.preAllocE, 2000000000);

  // Assigning an object of another class raises a conversion error naming both classes.
  EXPECT_THAT(ebs_errorOf([&] { target = vlf_Opinion(); }),
              HasSubstr("cannot convert class 'vlf_Opinion&' into 'vlf_HitLogger&'"));
  EXPECT_THAT(ebs_errorOf([&] { typed = vlf_Opinion(); }),
              HasSubstr("cannot convert class 'vlf_Opinion&' into 'vlf_Hit&'"));
  // Each of the two class ids creates an object that reports the same id.
  for (uint32 id : {0x42501Eu, 0x42501Fu}) {
    ebs_ObjectPtr created;
    created.adopt(vlf_create(id));
    EXPECT_EQ(created->pid().id(), id);
  }
}

}  // namespace
