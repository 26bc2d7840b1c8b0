// Pyramid SAT features and pose features: roll channels, turns, mirrors,
// graph ids and records.
#include "vision/zendrik_legacy/vpf/PoseFeature.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/PyramidSatFeature.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"
#include "vision/zendrik_legacy/vpf/TestImages.h"

namespace pose_feature_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Step = std::pair<int32, int32>;

// Each test starts from an empty evaluation log, so the log shows only the steps that the test's
// own scans ran.
class PoseFeatureTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpe_init(); }
  void SetUp() override { vpe_evaluations().clear(); }
};

// A graph with node ids and x positions; y is 5 + the index.
egp_SpatialGraph graph(std::vector<std::pair<int32, float>> nodesA) {
  egp_SpatialGraph g;
  float y = 5.0f;
  for (const auto& n : nodesA) {
    egp_SpatialNode& node = g.addNode();
    node.id(n.first);
    node.position(ets_Float3DVec(n.second, y, 0.0f));
    // Each node gets the next y, so a node's y tells its index: node 3 sits at y = 8.
    y += 1.0f;
  }
  return g;
}

// One main feature (a 24 x 24 step feature with the id) at pose
// (tilt, pan, angle).
vpf_PyramidSatFeature pyramid(int32 idA, ets_Float3DVec poseA = ets_Float3DVec(0, 0, 0)) {
  // A single main feature with one pose and one graph; init() is called so the feature has main
  // channels before any pose feature turns copies of it.
  vpf_PyramidSatFeature p;
  p.mainFeatureE = vpe_StepFeature(idA, 1.0f, 24, 24);
  p.mainPoseListE.size(1, false);
  p.mainPoseListE[0] = poseA;
  p.mainGraphListE.size(1);
  p.mainGraphListE.object(0, graph({{0, 3.0f}}));
  p.init();
  return p;
}

// Feature i carries id i, so the evaluation log tells which list element a channel ran.
vpf_PoseFeature pose(int32 featuresA) {
  vpf_PoseFeature result;
  result.pyramidFeatureListE.size(featuresA);
  for (int32 i = 0; i < featuresA; ++i) result.pyramidFeatureListE.object(i, pyramid(i));
  return result;
}

TEST_F(PoseFeatureTest, RollChannelsCoverTheInterval) {
  // A 25 x 25 image gives a 24 x 24 work image: one window per channel.
  eim_ByteImage image = vpf_noiseImage(25, 25);
  vpf_SatScanner scanner;
  scanner.assign(image, ets_IntRect(0, 0, 0, 0));
  // With nine features the angle step is 10 degrees.
  vpf_PoseFeature nine = pose(9);
  ebs_ObjectList graphs;
  // Scanning needs graph ids, so all nine pyramid features register their graphs first.
  nine.setGraphId(graphs);
  EXPECT_EQ(graphs.size(), 9);

  const struct {
    float start;
    float range;
    std::vector<Step> evaluated;  // (feature, right turns) in channel order
    std::vector<float> rolls;
  } cases[] = {
      // e = 10: lo = -25, hi = 25; -20 and -10 are features 7 and 8 turned
      // left once.
      {-20.0f, 40.0f, {{7, 3}, {8, 3}, {0, 0}, {1, 0}, {2, 0}}, {-20, -10, 0, 10, 20}},
      {0.0f, 0.0f, {{0, 0}}, {0}},
      // lo = 0 and hi = 10 are both excluded.
      {5.0f, 0.0f, {}, {}},
      // 170 is feature 8 turned right once, -180 feature 0 turned left twice.
      {165.0f, 20.0f, {{8, 1}}, {170}},
      {-185.0f, 10.0f, {{0, 2}}, {-180}},
  };
  for (const auto& c : cases) {
    vpe_evaluations().clear();
    vde_DetInfoArr hits;
    vde_DetInfo best;
    // Set above any reachable activity; it must still hold after the scan, showing no channel
    // replaced the caller's best.
    best.actE = 7.0e9f;
    // Overlap threshold 1 and minimum variance 0.
    nine.scan(scanner, c.start, c.range, 1.0f, 0.0f, hits, best);
    EXPECT_EQ(vpe_evaluations(), c.evaluated) << c.start;
    EXPECT_EQ(nine.channels(), static_cast<int32>(c.rolls.size()));
    ASSERT_EQ(hits.size(), static_cast<int32>(c.rolls.size()));
    for (int32 i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].rollE, c.rolls[i]) << c.start;
      // The channel order follows k, so hit i comes from the i-th evaluated feature, and its graph
      // index equals that feature's id.
      EXPECT_EQ(hits[i].gdxE, c.evaluated[i].first);  // clones keep the graph ids
    }
    EXPECT_EQ(best.actE, 7.0e9f);  // nothing beat the caller's best
  }
  // The same interval again reuses the channels, so a rotation applied to a
  // channel is not repeated.
  vpe_evaluations().clear();
  vde_DetInfoArr hits;
  vde_DetInfo best;
  nine.scan(scanner, -185.0f, 10.0f, 1.0f, 0.0f, hits, best);
  EXPECT_THAT(vpe_evaluations(), ElementsAre(Step(0, 2)));

  vpf_PoseFeature empty;
  // An empty list fails in init() and in patchWidth(), each naming its own function.
  EXPECT_THAT(ebs_errorOf([&] { empty.init(); }), HasSubstr(":empty pyramidFeatureList\n"));
  EXPECT_THAT(ebs_errorOf([&] { empty.patchWidth(); }),
              HasSubstr("int32 vpf_PoseFeature::patchWidth() const\n:empty"));
}

TEST_F(PoseFeatureTest, PyramidScanNeedsGraphIdsAndWeighsActivities) {
  eim_ByteImage image = vpf_noiseImage(25, 25);
  vpf_SatScanner scanner;
  scanner.assign(image, ets_IntRect(0, 0, 0, 0));
  vpf_PyramidSatFeature p = pyramid(4, ets_Float3DVec(10, 30, 0));
  vde_DetInfoArr hits;
  vde_DetInfo best;
  best.actE = -1.0e30f;
  // Scanning before setGraphId() is refused.
  EXPECT_THAT(ebs_errorOf([&] { p.scan(scanner, 0.0f, hits, best); }),
              HasSubstr("graph ids of the 1 main features are not set"));
  ebs_ObjectList graphs;
  // Two graphs are already registered, so the new one appended by setGraphId() gets index 2, which
  // the hit reports at the end.
  graphs.size(2);
  graphs.object(0, egp_SpatialGraph());
  graphs.object(1, egp_SpatialGraph());
  p.setGraphId(graphs);
  EXPECT_EQ(graphs.size(), 3);
  p.mainWeightArrE[0] = 0.5f;
  p.scan(scanner, 0.0f, hits, best);
  ASSERT_EQ(hits.size(), 1);
  uint32 sum = 0;
  for (int32 y = 0; y < 24; ++y) {
    for (int32 x = 0; x < 24; ++x) sum += scanner.workImage().pixels()[y * 24 + x];
  }
  EXPECT_EQ(hits[0].actE, 0.5f * static_cast<float>(sum));
  // The unweighted activity beat the best; the record keeps the weighted one.
  EXPECT_EQ(best.actE, hits[0].actE);
  // 0.6·sum lies above the weighted activity 0.5·sum but below the unweighted sum, so its
  // replacement shows the comparison uses the unweighted value.
  best.actE = 0.6f * static_cast<float>(sum);
  p.scan(scanner, 0.0f, hits, best);
  EXPECT_EQ(best.actE, 0.5f * static_cast<float>(sum));
  // The hit's tilt and pan come from the main pose (10, 30, 0).
  EXPECT_EQ(hits[0].tiltE, 10.0f);
  EXPECT_EQ(hits[0].panE, 30.0f);
  EXPECT_EQ(hits[0].gdxE, 2);
}

TEST_F(PoseFeatureTest, MirrorsAndTurns) {
  // Main collection with poses at in-plane angles 0, 45, -45 and 30.
  vpf_PyramidSatFeature p;
  ebs_ObjectArr features;
  // Besides ordinary angles, the list holds a huge angle and one beyond -180, to bound the number
  // of turns.
  const float angles[] = {0.0f, 45.0f, -45.0f, 30.0f, 1.0e30f, -225.0f};
  p.mainPoseListE.size(6, false);
  p.mainGraphListE.size(6);
  for (int32 i = 0; i < 6; ++i) {
    features.add() = vpe_StepFeature(i, 1.0f, 24, 24);
    p.mainPoseListE[i] = ets_Float3DVec(10, 30, angles[i]);
    p.mainGraphListE.object(i, graph({{0, 3.0f}, {1, 20.0f}, {240, 4.0f}, {7, 12.0f}}));
  }
  p.mainFeatureE = features;
  p.init();
  EXPECT_TRUE(p.supportsRoll());
  EXPECT_EQ(p.mainWeightArrE.size(), 6);
  EXPECT_EQ(p.mainWeightArrE[3], 1.0f);
  p.mirrorX();
  const ebs_ObjectCollection& mirrored = static_cast<const ebs_ObjectCollection&>(*p.mainFeatureE.ptr());
  // -225 degrees: five left turns, one left turn in effect; a huge angle
  // turns at most three times.
  const int32 turns[] = {0, 1, 3, 0, 3, 3};
  for (int32 i = 0; i < 6; ++i) {
    const vpe_StepFeature& f = static_cast<const vpe_StepFeature&>(mirrored.object(i));
    // Mirroring turns each step feature's weight from 1 to -1, negates the pan (y) of each pose
    // and keeps tilt and angle.
    EXPECT_EQ(f.weightE, -1.0f) << i;
    EXPECT_EQ(f.turnsE, turns[i]) << i;
    EXPECT_EQ(p.mainPoseListE[i].xE, 10.0f);
    EXPECT_EQ(p.mainPoseListE[i].yE, -30.0f);
    EXPECT_EQ(p.mainPoseListE[i].zE, angles[i]);
  }
  const egp_SpatialGraph& g = static_cast<const egp_SpatialGraph&>(p.mainGraphListE.object(2));
  // Ids 0 and 1 are exchanged and 240 becomes 241, while 7 stays. x maps to 24 - x in the 24-wide
  // patch (3 to 21, 20 to 4), and y is untouched.
  EXPECT_EQ(g.id(0), 1);
  EXPECT_EQ(g.position(0).xE, 21.0f);
  EXPECT_EQ(g.id(1), 0);
  EXPECT_EQ(g.position(1).xE, 4.0f);
  EXPECT_EQ(g.id(2), 241);
  EXPECT_EQ(g.id(3), 7);
  EXPECT_EQ(g.position(3).yE, 8.0f);

  const struct {
    int32 id1;
    int32 id2;
    int32 mirrored1;
  } ids[] = {{0, 45, 1}, {1, 45, 0}, {0, 1, 0}};
  for (const auto& c : ids) {
    vpf_PoseFeature one = pose(1);
    one.refId1E = c.id1;
    one.refId2E = c.id2;
    one.mirrorXFlagE = true;
    one.refGraphE = graph({{0, 2.0f}, {1, 22.0f}});
    one.mirrorX();
    EXPECT_EQ(one.refId1E, c.mirrored1);
    EXPECT_EQ(one.refId2E, c.id2);
    EXPECT_FALSE(one.mirrorXFlagE);
    EXPECT_EQ(one.refGraphE.id(0), 1);
    // The reference graph is mirrored too: node 0 at x 2 becomes node 1 at x 22.
    EXPECT_EQ(one.refGraphE.position(0).xE, 22.0f);
  }

  vpf_PyramidSatFeature broken;
  broken.mainFeatureE = features;
  // Six features against two poses and no graphs make init() refuse.
  broken.mainPoseListE.size(2, false);
  EXPECT_THAT(ebs_errorOf([&] { broken.init(); }),
              HasSubstr("mismatch in main feature size with pose and/or graph"));
  EXPECT_EQ(broken.mainChannels(), 0);  // a refused init leaves nothing to scan
  broken.mainFeatureE.free();
  // Once the main feature is freed, init() and patchWidth() raise their own errors.
  EXPECT_THAT(ebs_errorOf([&] { broken.init(); }), HasSubstr("no main feature attached"));
  EXPECT_THAT(ebs_errorOf([&] { broken.patchWidth(); }), HasSubstr("main feature missing"));
}

TEST_F(PoseFeatureTest, Records) {
  vpf_PoseFeature two = pose(2);
  two.refId2E = 45;
  two.hitLimitE = 2;
  two.mirrorXFlagE = true;
  two.refDistanceScaleFactorE = 0.8f;
  two.refGraphE = graph({{0, 2.0f}, {45, 12.0f}});
  // The round trip keeps the list, the scale factor and the mirror flag.
  ebs_ObjectPtr back = ebs_expectRoundTrip(two, false);
  const vpf_PoseFeature& read = static_cast<const vpf_PoseFeature&>(*back);
  EXPECT_EQ(read.pyramidFeatureListE.size(), 2);
  EXPECT_EQ(read.refDistanceScaleFactorE, 0.8f);
  EXPECT_TRUE(read.mirrorXFlagE);

  // Version 1.01 ends after the hit limit.
  std::string text = ebs_recordOf(two, esm_IO_ASCII);
  size_t version = text.find("1.02");
  ASSERT_NE(version, std::string::npos);
  text.replace(version, 4, "1.01");
  // Cutting the record at the mirror flag leaves exactly the 1.01 fields, so the fresh target
  // keeps its defaults: flag false and factor 1.
  text.erase(text.find("mirror X flag"));
  vpf_PoseFeature old;
  ebs_readText(old, text);
  EXPECT_EQ(old.hitLimitE, 2);
  EXPECT_FALSE(old.mirrorXFlagE);
  EXPECT_EQ(old.refDistanceScaleFactorE, 1.0f);

  // A list element of another class is refused and nothing changes.
  std::string bad = ebs_recordOf(two, esm_IO_ASCII);
  size_t at = bad.find("vpf_PyramidSatFeature");
  // The second occurrence of the class name is a list element, which is replaced by a class that
  // the list check refuses.
  at = bad.find("vpf_PyramidSatFeature", at + 1);
  ASSERT_NE(at, std::string::npos);
  vpf_PoseFeature target = pose(3);
  std::string foreign = bad;
  foreign.replace(at, strlen("vpf_PyramidSatFeature"), "vpf_RollEstimator");
  EXPECT_FALSE(ebs_errorOf([&] { ebs_readText(target, foreign); }).empty());
  // The failed read leaves the target's three features in place.
  EXPECT_EQ(target.pyramidFeatureListE.size(), 3);

  vpf_PyramidSatFeature p = pyramid(3, ets_Float3DVec(1, 2, 3));
  p.preScanStrideE = 4;
  p.preFeatureE = vpe_StepFeature(9, 1.0f, 24, 24);
  p.preScanActivityE = 2.5f;
  ebs_expectRoundTrip(p, false);
  std::string strided = ebs_recordOf(p, esm_IO_ASCII);
  size_t pre = strided.find("pre feature ref =   ");
  size_t main = strided.find("main feature ref =");
  // Replacing the pre feature with NULL while the stride stays 4 must be refused on read.
  strided.replace(pre, main - pre, "pre feature ref =   NULL\n");
  vpf_PyramidSatFeature q;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(q, strided); }),
              HasSubstr(":\npre scan stride 4 is above 1 but no pre feature is attached"));
}

}  // namespace
}  // namespace pose_feature_test
