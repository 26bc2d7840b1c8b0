/*
 * Tests drive Pruner only through Create, Prune, SetQuality, SetMaxDetections and config(), on
 * hand-placed candidates along the x axis. Candidate and PruneOneLevel build inputs and run a
 * single level of scale 1, and Activities reads back the surviving order. The cases cover merging,
 * cluster size, member distance, cluster limits across levels, image-coordinate clustering for
 * GLOBAL_XYS, quality scaling and refused configurations.
 */
#include "vision/human_sensing/tsn/pruner.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace pruner_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Confidence equals activity, and tilt 3 and pan 4 are nonzero, so the merge test can see that the
// merged head's tilt and pan come back as 0.
WayPoint Candidate(float x, float y, float activity) {
  WayPoint p;
  p.x = x;
  p.y = y;
  p.activity = activity;
  p.confidence = activity;
  p.tilt = 3;
  p.pan = 4;
  return p;
}

// A refused configuration becomes a test failure with its status, and the helper then returns
// null.
std::unique_ptr<Pruner> MakePruner(PrunerProto config) {
  auto pruner = Pruner::Create(config);
  EXPECT_TRUE(pruner.ok()) << pruner.status();
  return pruner.ok() ? *std::move(pruner) : nullptr;
}

PrunerProto LocalXy() {
  PrunerProto config;
  config.set_type(PrunerProto::LOCAL_XY);
  return config;
}

// Prunes one level of scale 1.
void PruneOneLevel(const Pruner& pruner, std::vector<WayPoint>* list) {
  DetectorContext context;
  const std::vector<int> levels = {0};
  const std::vector<float> scales = {1.0f};
  pruner.Prune(levels, scales, {list}, &context);
}

std::vector<float> Activities(const std::vector<WayPoint>& list) {
  std::vector<float> out;
  for (const WayPoint& p : list) out.push_back(p.activity);
  return out;
}

// No cluster distance is set, so the default must put the cut at 12 px: B lies 11.99 px away
// (squared 143.76) and joins A; D lies 12 px away (squared 144) and stays apart.
TEST(PrunerTest, LocalXyMergesCandidatesCloserThanTwelvePixels) {
  // B is 11.99 px from A and joins it; D is exactly 12 px from C and stays.
  std::vector<WayPoint> list = {Candidate(0, 0, 5), Candidate(11.99f, 0, 1),
                                Candidate(30, 0, 4), Candidate(42, 0, 2)};
  PruneOneLevel(*MakePruner(LocalXy()), &list);
  ASSERT_EQ(list.size(), 3u);
  // The merged head: activity-weighted means of A and B.
  EXPECT_FLOAT_EQ(list[0].x, 11.99f / 6);
  // Weighted by activity 5 and 1: (5 * 5 + 1 * 1) / 6 = 26 / 6; x works the same way, (5 * 0 + 1 *
  // 11.99) / 6.
  EXPECT_FLOAT_EQ(list[0].activity, 26.0f / 6);
  EXPECT_FLOAT_EQ(list[0].confidence, 26.0f / 6);
  EXPECT_EQ(list[0].tilt, 0);
  EXPECT_EQ(list[0].pan, 0);
  EXPECT_EQ(list[0].state, 0);
  EXPECT_FLOAT_EQ(list[1].x, 30);
  EXPECT_FLOAT_EQ(list[2].x, 42);
}

// Zero disables each limit. At 20 px the 1 at x 15 joins its nearest heavier neighbour, the 2 at x
// 8 (7 px), and the 2 joins the 5, so the cluster is {5, 2, 1}. A member distance of 10 px drops
// the 1, which is 15 px from its head; the 3 is 6 px from its head and stays.
TEST(PrunerTest, ClusterSizeMemberDistanceAndClusterLimits) {
  const std::vector<WayPoint> candidates = {Candidate(0, 0, 5), Candidate(8, 0, 2),
                                            Candidate(15, 0, 1), Candidate(60, 0, 4),
                                            Candidate(66, 0, 3)};
  struct Case {
    const char* name;
    int max_cluster_size, max_clusters;
    float member_distance;
    std::vector<float> kept;
  };
  // With cluster_distance 400 (20 px): clusters {5, 2, 1} and {4, 3}.
  const std::vector<Case> cases = {
      {"whole clusters", 0, 0, 0, {5, 4, 3, 2, 1}},
      {"heads only", 1, 0, 0, {5, 4}},
      {"two per cluster", 2, 0, 0, {5, 4, 3, 2}},
      {"members within 10 px", 0, 0, 100, {5, 4, 3, 2}},
      {"first cluster", 0, 1, 0, {5, 2, 1}},
  };
  for (const Case& c : cases) {
    PrunerProto config = LocalXy();
    config.set_merge(false);
    config.set_cluster_distance(400);
    config.set_max_cluster_size(c.max_cluster_size);
    config.set_max_clusters(c.max_clusters);
    config.set_member_distance(c.member_distance);
    std::vector<WayPoint> list = candidates;
    PruneOneLevel(*MakePruner(config), &list);
    EXPECT_EQ(Activities(list), c.kept) << c.name;
  }
}

// Per level, every pair is more than 12 px apart. The live clusters are 9, 4, 1 and 7, and the
// limit of 3 keeps the three strongest over both lists, 9, 7 and 4, so the 1 is lost.
TEST(PrunerTest, ClusterLimitSpansLevelsAndDropsEarlierPrunedCandidates) {
  PrunerProto config = LocalXy();
  config.set_max_clusters(3);
  std::vector<WayPoint> level0 = {Candidate(0, 0, 9), Candidate(50, 0, 4)};
  std::vector<WayPoint> level1 = {Candidate(0, 0, 1), Candidate(50, 0, 7),
                                  Candidate(80, 0, 8)};
  // Although its activity of 8 would rank second, the rejected candidate is removed rather than
  // counted toward the limit.
  level1[2].state = -1;  // rejected by a stage
  DetectorContext context;
  const std::vector<int> levels = {0, 1};
  const std::vector<float> scales = {1.0f, 1.41f};
  MakePruner(config)->Prune(levels, scales, {&level0, &level1}, &context);
  EXPECT_THAT(Activities(level0), ElementsAre(9, 4));
  EXPECT_THAT(Activities(level1), ElementsAre(7));
}

// The weights are 2^stage times (confidence - stage). b at (5, 5) on a level of scale 2 lands on
// (10, 10) in the image, and its log scale of -log10(2) becomes 0, so it joins a. far lands on
// (80, 10), 70 px away, and stays alone.
TEST(PrunerTest, GlobalXysClustersAcrossLevelsInImageCoordinates) {
  PrunerProto config;
  config.set_type(PrunerProto::GLOBAL_XYS);
  // Level 0 (scale 1) and level 1 (scale 2) hold the same face: (10, 10) at
  // log scale 0 in image coordinates.
  WayPoint a = Candidate(10, 10, 1);
  a.stage = 2;
  a.confidence = 3;  // weight 2^2 (3 - 2) = 4
  a.roll = 10;
  a.tilt = a.pan = 0;
  WayPoint b = Candidate(5, 5, 1);
  b.stage = 1;
  b.confidence = 2.5f;  // weight 2 (2.5 - 1) = 3
  b.log_scale = -static_cast<float>(std::log10(2.0));
  b.roll = 30;
  b.tilt = b.pan = 0;
  WayPoint far = Candidate(40, 10, 1);
  far.stage = 1;
  far.confidence = 2;
  std::vector<WayPoint> level0 = {a};
  std::vector<WayPoint> level1 = {b, far};
  DetectorContext context;
  const std::vector<int> levels = {0, 2};
  const std::vector<float> scales = {1.0f, 2.0f};
  MakePruner(config)->Prune(levels, scales, {&level0, &level1}, &context);

  ASSERT_EQ(level0.size(), 1u);
  ASSERT_EQ(level1.size(), 1u);
  // 40 times the level scale of 2.
  EXPECT_FLOAT_EQ(level1[0].x, 80);  // alone, but now in image coordinates
  const WayPoint& merged = level0[0];
  EXPECT_NEAR(merged.x, 10, 1e-5);
  EXPECT_NEAR(merged.y, 10, 1e-5);
  EXPECT_NEAR(merged.log_scale, 0, 1e-6);
  // The merged confidence is log2 of the summed weights: 4 + 3 = 7.
  EXPECT_NEAR(merged.confidence, std::log2(7.0), 1e-6);
  // 2 is the stage of a, the heavier member that heads the cluster.
  EXPECT_EQ(merged.stage, 2);
  // In-plane rotations average as weighted unit vectors.
  const double s = 4 * std::sin(10 * MathUtil::kPi / 180) + 3 * std::sin(30 * MathUtil::kPi / 180);
  const double c = 4 * std::cos(10 * MathUtil::kPi / 180) + 3 * std::cos(30 * MathUtil::kPi / 180);
  // The expected roll is the direction of the weighted sum of unit vectors, about 18.6 degrees.
  EXPECT_NEAR(merged.roll, std::atan2(s, c) * 180 / MathUtil::kPi, 1e-4);
  EXPECT_NEAR(merged.tilt, 0, 1e-4);
  EXPECT_NEAR(merged.pan, 0, 1e-4);
}

// The single-point factor map is 0.5 at every quality, so 8 becomes 4. The size map runs from 1 at
// quality 0 to 5 at quality 1. The expectations show Create starting at quality 0.5.
TEST(PrunerTest, QualityScalesTheConfiguredLimitOnce) {
  PrunerProto config = LocalXy();
  config.set_max_clusters(8);
  config.mutable_quality_factor()->add_key(0);
  config.mutable_quality_factor()->add_value(0.5f);
  config.mutable_quality_cluster_size()->add_key(0);
  config.mutable_quality_cluster_size()->add_key(1);
  config.mutable_quality_cluster_size()->add_value(1);
  config.mutable_quality_cluster_size()->add_value(5);
  auto pruner = MakePruner(config);
  EXPECT_EQ(pruner->config().max_clusters(), 4);
  EXPECT_EQ(pruner->config().max_cluster_size(), 3);  // 3 at quality 0.5
  // Each call scales the stored base limit of 8, so two calls still give 4, not 2.
  pruner->SetQuality(0.5f);
  pruner->SetQuality(0.5f);
  EXPECT_EQ(pruner->config().max_clusters(), 4);
  pruner->SetQuality(1.0f);
  EXPECT_EQ(pruner->config().max_cluster_size(), 5);

  config.mutable_max_detections_clusters()->add_key(0);
  config.mutable_max_detections_clusters()->add_key(100);
  config.mutable_max_detections_clusters()->add_value(0);
  config.mutable_max_detections_clusters()->add_value(50);
  // The new pruner is built from the extended configuration and starts at quality 0.5 again.
  pruner = MakePruner(config);
  pruner->SetMaxDetections(30);  // 15 clusters at quality 0.5: 7.5 -> 8
  EXPECT_EQ(pruner->config().max_clusters(), 8);
}

TEST(PrunerTest, RefusesConfigurationsWithoutTypeOrWithUnevenMaps) {
  auto unspecified = Pruner::Create(PrunerProto());
  ASSERT_FALSE(unspecified.ok());
  // The message quotes the failed check expression.
  EXPECT_THAT(std::string(unspecified.status().message()),
              HasSubstr("config_.type() != PrunerProto::UNSPECIFIED"));
  PrunerProto undeclared;
  // This serialised message is expected to carry a type outside the declared values, and Create
  // refuses it like UNSPECIFIED.
  ASSERT_TRUE(undeclared.ParseFromString(std::string("\x08\x09", 2)));
  EXPECT_FALSE(Pruner::Create(undeclared).ok());
  PrunerProto uneven = LocalXy();
  // One key and no value makes the counts differ.
  uneven.mutable_quality_factor()->add_key(1);
  EXPECT_FALSE(Pruner::Create(uneven).ok());
}

}  // namespace
}  // namespace pruner_test
}  // namespace tsn
}  // namespace human_sensing
