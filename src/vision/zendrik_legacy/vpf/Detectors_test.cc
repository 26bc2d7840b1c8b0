// SAT features and the SAT and multi-channel pyramid face detectors:
// detection frame, confidences, scale ranges, roll channels and records of
// every version.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"
#include "vision/zendrik_legacy/vpf/SatDetector.h"
#include "vision/zendrik_legacy/vpf/SatFeature.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"
#include "vision/zendrik_legacy/vpf/TestImages.h"

namespace detectors_test {
namespace {

using ::testing::HasSubstr;
using Step = std::pair<int32, int32>;

// vpe_init runs once for the suite. The shared evaluation log is cleared before each test, so the
// counts and sequences below come from that test alone.
class DetectorsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpe_init(); }
  void SetUp() override { vpe_evaluations().clear(); }
};

// A one-classifier rectangle feature on 24 x 24 windows: the bottom half's
// sum minus the top half's, over sigma, picks bin round(x) of a 600-entry
// table whose value is bin - 300. A dark-over-bright block filling the
// window gives x = 73440 / 127.5 = 576, activity 276.
vpf_RectFeature blockFeature() {
  // Gives the four summed-area indices of a rectangle in a table whose rows are 25 entries wide,
  // one more than the window. Example: (0, 12, 24, 12) gives 300, 324, 600 and 624.
  auto corners = [](int32 xA, int32 yA, int32 wA, int32 hA) {
    return std::vector<int16>{static_cast<int16>(yA * 25 + xA), static_cast<int16>(yA * 25 + xA + wA),
                              static_cast<int16>((yA + hA) * 25 + xA),
                              static_cast<int16>((yA + hA) * 25 + xA + wA)};
  };
  ebs_ShortArr idx;
  // The top half comes first with weight -1 and the bottom half second with weight +1, so
  // bright-under-dark raises the sum.
  for (int16 c : corners(0, 0, 24, 12)) idx.add(c);
  for (int16 c : corners(0, 12, 24, 12)) idx.add(c);
  ebs_FloatArr weights;
  weights.add(-1.0f);
  weights.add(1.0f);
  ebs_FloatArr table;
  for (int32 b = 0; b < 600; ++b) table.add(static_cast<float>(b - 300));
  vpf_RectFeature feature;
  feature.init(24, 24, 600);
  // Adds one classifier made of the two rectangles in idx, their two weights and the 600-entry
  // table.
  feature.add(2, idx, weights, 0.0f, table);
  return feature;
}

// Gray 128 with a block at (100, 80) of 24 x 24 pixels times the scale:
// black top half, white bottom half. (A taller block would hold perfect
// windows at scale 1 across its middle.)
eim_ByteImage blockImage(int32 sizeA) {
  eim_ByteImage image(320, 240, false);
  image.init(128);
  for (int32 y = 80; y < 80 + sizeA; ++y) {
    for (int32 x = 100; x < 100 + sizeA; ++x) {
      // Rows above the middle are black and the rest white; for size 48 the edge lies at y = 104,
      // which the pose test checks.
      image.pixels()[y * 320 + x] = y < 80 + sizeA / 2 ? 0 : 255;
    }
  }
  return image;
}

// Nodes 0 and 1 at distance distA.
egp_SpatialGraph refGraph(float distA) {
  egp_SpatialGraph g;
  egp_SpatialNode& a = g.addNode();
  a.id(0);
  a.position(ets_Float3DVec(4, 4, 0));
  egp_SpatialNode& b = g.addNode();
  b.id(1);
  // The offset (0.6 d, 0.8 d) has length exactly d because 0.36 + 0.64 = 1. For d = 20, node 1
  // sits at (16, 20).
  b.position(ets_Float3DVec(4 + 0.6f * distA, 4 + 0.8f * distA, 0));
  return g;
}

// Returns the first of equal maxima and needs at least one record; every caller asserts that
// first.
const vde_DetInfo& strongest(const vde_DetInfoArr& outA) {
  int32 best = 0;
  for (int32 i = 1; i < outA.size(); ++i) {
    if (outA[i].actE > outA[best].actE) best = i;
  }
  return outA[best];
}

TEST_F(DetectorsTest, BothDetectorsFindTheBlock) {
  eim_ByteImage image = blockImage(24);
  vpf_SatDetector sat;
  sat.coreE.featureE = blockFeature();
  vpf_PyramidSatDetector pyramid;
  pyramid.coreE.featureE = blockFeature();
  vde_DetInfoArr out;
  for (int32 which = 0; which < 2; ++which) {
    int32 count = which == 0 ? sat.process(image, ets_IntRect(0, 0, 0, 0), out)
                             : pyramid.process(image, ets_IntRect(0, 0, 0, 0), out);
    ASSERT_EQ(count, out.size());
    ASSERT_GE(count, 1);
    const vde_DetInfo& hit = strongest(out);
    float s = hit.ulsE.zE;
    // The perfect window exists only at scale 1, so the strongest hit must come from the first
    // scale.
    EXPECT_EQ(s, 1.0f) << which;
    // The tolerance is one pixel per unit of scale.
    EXPECT_NEAR(hit.ulsE.xE, 100.0f, s) << which;
    EXPECT_NEAR(hit.ulsE.yE, 80.0f, s) << which;
    // Activity 276 gives tanh(276 / 200) = tanh(1.38), about 0.88.
    EXPECT_GT(hit.actE, 0.4f) << which;
    EXPECT_LT(hit.actE, 1.0f) << which;
  }

  // A region moves the records by its corner.
  sat.process(image, ets_IntRect(60, 40, 200, 180), out);
  // The detection is reported in image coordinates even though the scan ran inside the region.
  EXPECT_NEAR(strongest(out).ulsE.xE, 100.0f, 2.2f);

  // Flat windows (the border is gray 128 too) answer -1: the best
  // candidate; a window never fits: -1.
  eim_ByteImage blank(320, 240, false);
  blank.init(128);
  ASSERT_EQ(sat.process(blank, ets_IntRect(0, 0, 0, 0), out), 1);
  // A flat window has activity -1, which becomes tanh(-1 / 200).
  EXPECT_EQ(out[0].actE, -0.0049999584f);
  ASSERT_EQ(pyramid.process(blank, ets_IntRect(0, 0, 0, 0), out), 1);
  EXPECT_EQ(out[0].actE, -0.0049999584f);
  eim_ByteImage small = vpf_noiseImage(8, 8);  // 19 x 23 with the borders
  ASSERT_EQ(sat.process(small, ets_IntRect(0, 0, 0, 0), out), 1);
  // No window fits, so the best candidate keeps -FLT_MAX and its confidence is -1.
  EXPECT_EQ(out[0].actE, -1.0f);

  // Patch sizes alone do not satisfy detect, which still refuses an empty feature.
  vpf_SatDetector none;
  none.coreE.patchWidthE = 24;
  none.coreE.patchHeightE = 24;
  EXPECT_THAT(ebs_errorOf([&] { none.process(image, ets_IntRect(0, 0, 0, 0), out); }),
              HasSubstr("feature missing"));
}

TEST_F(DetectorsTest, ConfidencesAndHitLimit) {
  // tanh(100 / 200) = tanh(0.5); the mapping is odd around 0.
  EXPECT_EQ(vpf_confidence(100.0f), 0.46211717f);
  EXPECT_EQ(vpf_confidence(0.0f), 0.0f);
  EXPECT_EQ(vpf_confidence(-100.0f), -0.46211717f);

  // A 26 x 26 image holds exactly one 24 x 24 window (borders 0, one scale).
  eim_ByteImage image = vpf_noiseImage(26, 26);
  const struct {
    int32 turns;  // activity 100 per turn (weight 0)
    int32 hitLimit;
    float confidence;
  } cases[] = {{1, 1, 0.46211717f}, {0, 1, 0.0f}, {0, 2, -0.0049999584f}, {1, 2, -0.0049999584f}};
  for (const auto& c : cases) {
    vpe_StepFeature feature(0, 0.0f, 24, 24);
    feature.turnsE = c.turns;
    vpf_SatDetector d;
    d.coreE.featureE = feature;
    d.coreE.borderWidthE = 0;
    d.coreE.borderHeightE = 0;
    d.coreE.hitLimitE = c.hitLimit;
    vde_DetInfoArr out;
    ASSERT_EQ(d.process(image, ets_IntRect(0, 0, 0, 0), out), 1);
    EXPECT_EQ(out[0].actE, c.confidence) << c.turns << " " << c.hitLimit;
    // One window at one scale means exactly one feature evaluation per detection.
    EXPECT_EQ(vpe_evaluations().size(), 1u);
    vpe_evaluations().clear();
  }
}

TEST_F(DetectorsTest, ScaleRanges) {
  vpf_SatDetector d;
  d.coreE.featureE = blockFeature();
  // Neither call has a reference graph to work from.
  EXPECT_THAT(ebs_errorOf([&] { d.setRange(40, 80); }), HasSubstr("reference graph"));
  EXPECT_THAT(ebs_errorOf([&] { d.refGraph(); }), HasSubstr("reference graph"));
  d.coreE.refGraphE = refGraph(20);
  const struct {
    float minDist;
    float maxDist;
    float minScale;
    float maxScale;
  } ranges[] = {{40, 80, 2, 4}, {10, 80, 1, 4}, {100, 80, 4, 4}};
  for (const auto& r : ranges) {
    d.setRange(r.minDist, r.maxDist);
    EXPECT_FLOAT_EQ(d.minScale(), r.minScale);
    EXPECT_FLOAT_EQ(d.maxScale(), r.maxScale);
  }
  // Coincident reference nodes give distance 0, which refDistance refuses.
  d.coreE.refGraphE = refGraph(0);
  EXPECT_THAT(ebs_errorOf([&] { d.setRange(40, 80); }),
              HasSubstr("Could not determine reference distance in reference graph"));

  // Pose channels: nodes 20 apart; factor, min and max distance.
  const struct {
    float factor;
    float minDist;
    float maxDist;
    float minScale;
    float maxScale;
  } channels[] = {{1.0f, 40, 200, 2, 10},
                  {0.8f, 40, 200, 1.6f, 10},
                  {1.0f, 10, 200, 1, 10},
                  {1.0f, 40, 0, 2, 7}};  // max def scale
  for (const auto& c : channels) {
    vpf_PoseFeature pose;
    pose.pyramidFeatureListE.size(1);
    vpf_PyramidSatFeature p;
    p.mainFeatureE = vpe_StepFeature(0, 1.0f, 24, 24);
    p.mainPoseListE.size(1, false);
    p.mainGraphListE.size(1);
    p.mainGraphListE.object(0, egp_SpatialGraph());
    pose.pyramidFeatureListE.object(0, p);
    pose.refGraphE = refGraph(20);
    pose.refDistanceScaleFactorE = c.factor;
    pose.hitLimitE = 4;
    ebs_ObjectArr poses;
    poses.add() = pose;
    poses.add() = pose;
    vpf_PyramidSatDetector pd;
    pd.coreE.featureE = poses;
    pd.coreE.maxDefScaleE = 7.0f;
    pd.setChannelParameter(1, c.minDist, c.maxDist);
    EXPECT_FLOAT_EQ(pd.minScale(), c.minScale);
    EXPECT_FLOAT_EQ(pd.maxScale(), c.maxScale);
    // The channel parameters must already have reached the scanner, and the pose feature's hit
    // limit of 4 replaces the detector's.
    EXPECT_EQ(pd.scanner().minScaleE, pd.minScale());
    EXPECT_EQ(pd.coreE.hitLimitE, 4);
    // Two pose features give the pyramid detector too few channels for index 5 or graph id 2.
    EXPECT_THAT(ebs_errorOf([&] { pd.setChannelParameter(5, 40, 200); }),
                HasSubstr("channel"));
    ebs_ObjectList graphs;
    EXPECT_FALSE(ebs_errorOf([&] { pd.setGraphId(2, graphs); }).empty());

    vpf_SatDetector sd;
    sd.coreE.featureE = poses;
    sd.setChannelParameter(0, c.minDist, c.maxDist);
    // The SAT detector expects 40 / 20 = 2 whatever the factor, so in these cases only the pyramid
    // detector applies the factor.
    EXPECT_FLOAT_EQ(sd.minScale(), c.factor == 1.0f ? c.minScale : 2.0f);
    EXPECT_FALSE(ebs_errorOf([&] { sd.setChannelParameter(2, 40, 200); }).empty());
  }
  vpf_PoseFeature flat;
  flat.refGraphE = refGraph(0);
  ebs_ObjectArr one;
  one.add() = flat;
  vpf_PyramidSatDetector pd;
  pd.coreE.featureE = one;
  pd.coreE.patchWidthE = 24;
  pd.coreE.patchHeightE = 24;
  // A pose feature whose reference nodes coincide cannot give a distance for its channel.
  EXPECT_THAT(ebs_errorOf([&] { pd.setChannelParameter(0, 40, 200); }),
              HasSubstr("Could not determine reference distance"));

  // Roll intervals only for features that support roll.
  EXPECT_FALSE(d.setRollRange(-20, 40));
  EXPECT_EQ(d.rollRange(), 0.0f);
  vpf_PyramidSatDetector poseDetector;
  poseDetector.coreE.featureE = one;
  EXPECT_FALSE(poseDetector.setRollRange(-20, 40));  // an empty pose feature
}

// Nine 24 x 24 step features (ids 0 .. 8) as roll features.
ebs_ObjectArr rollFeatures() {
  ebs_ObjectArr features;
  for (int32 i = 0; i < 9; ++i) features.add() = vpe_StepFeature(i, 1.0f, 24, 24);
  return features;
}

TEST_F(DetectorsTest, SatFeatureRollChannels) {
  eim_ByteImage image = vpf_noiseImage(25, 25);  // one window
  vpf_SatScanner scanner;
  scanner.assign(image, ets_IntRect(0, 0, 0, 0));
  vpf_SatFeature roll;
  roll.mainFeatureE = rollFeatures();
  vde_DetInfoArr hits;
  vde_DetInfo best;
  // Roll from -20 over 40 yields five angles from -20 to 20 in steps of 10. The log must show one
  // evaluation per angle in this order, and each hit carries its angle as roll.
  roll.scan(scanner, -20.0f, 40.0f, 1.0f, 0.0f, hits, best);
  EXPECT_EQ(vpe_evaluations(),
            (std::vector<Step>{{7, 3}, {8, 3}, {0, 0}, {1, 0}, {2, 0}}));
  ASSERT_EQ(roll.angles().size(), 5);
  for (int32 i = 0; i < 5; ++i) {
    EXPECT_EQ(roll.angles()[i], -20.0f + 10.0f * i);
    EXPECT_EQ(hits[i].rollE, -20.0f + 10.0f * i);
  }
  vpe_evaluations().clear();
  // A zero roll range evaluates a single channel.
  roll.scan(scanner, 0.0f, 0.0f, 1.0f, 0.0f, hits, best);
  EXPECT_EQ(vpe_evaluations(), (std::vector<Step>{{0, 0}}));

  vpf_SatFeature plain;
  plain.mainFeatureE = vpe_StepFeature(3, 1.0f, 24, 24);
  // A plain feature asked for a non-zero roll start is refused, while a zero range scans its one
  // window normally.
  EXPECT_THAT(ebs_errorOf([&] { plain.scan(scanner, 5.0f, 0.0f, 1.0f, 0.0f, hits, best); }),
              HasSubstr("SatFeature is not configured for roll handling"));
  EXPECT_EQ(plain.channels(), 0);
  hits.size(0, true);
  plain.scan(scanner, 0.0f, 0.0f, 1.0f, 0.0f, hits, best);
  EXPECT_EQ(hits.size(), 1);

  // In roll mode the pre feature must be a collection of the roll features.
  vpf_SatFeature shortPre;
  shortPre.mainFeatureE = rollFeatures();
  ebs_ObjectArr three;
  for (int32 i = 0; i < 3; ++i) three.add() = vpe_StepFeature(i, 1.0f, 24, 24);
  shortPre.preFeatureE = three;
  // A collection of three is too short for nine roll features, and a single feature is not a
  // collection at all.
  EXPECT_THAT(ebs_errorOf([&] { shortPre.init(); }),
              HasSubstr("pre feature must be a collection of at least 9 roll features"));
  shortPre.preFeatureE = vpe_StepFeature(0, 1.0f, 24, 24);
  EXPECT_THAT(ebs_errorOf([&] { shortPre.init(); }), HasSubstr("at least 9"));

  // Mirroring a plain feature mirrors the pre and main features themselves.
  vpf_SatFeature single;
  single.mainFeatureE = vpe_StepFeature(1, 1.0f, 24, 24);
  single.preFeatureE = vpe_StepFeature(2, 2.0f, 24, 24);
  single.graphE = refGraph(10);
  single.mirrorX();
  // Mirroring negates each step feature's weight, and the graph is mirrored with it: node id 1
  // comes first, at x = 20.
  EXPECT_EQ(static_cast<const vpe_StepFeature&>(*single.mainFeatureE.ptr()).weightE, -1.0f);
  EXPECT_EQ(static_cast<const vpe_StepFeature&>(*single.preFeatureE.ptr()).weightE, -2.0f);
  EXPECT_EQ(single.graph().id(0), 1);
  EXPECT_EQ(single.graph().position(0).xE, 20.0f);
}

TEST_F(DetectorsTest, StoredDetectorsStandForTheirFeatures) {
  vpf_SatDetector stored;
  stored.coreE.featureE = vpe_StepFeature(5, 1.0f, 24, 24);
  stored.coreE.refGraphE = refGraph(20);
  std::string detector = ebs_recordOf(stored, esm_IO_ASCII);

  vpf_SatFeature feature;
  feature.mainFeatureE = vpe_StepFeature(1, 1.0f, 24, 24);
  std::string text = ebs_recordOf(feature, esm_IO_ASCII);
  size_t main = text.find("main feature ref =  ");
  size_t next = text.find("roll estimator ref");
  std::string replaced = text;
  // Where a feature reference is expected, the record of a whole detector is put in its place;
  // reading must take the detector's feature, with id 5.
  replaced.replace(main, next - main, "main feature ref =  ebs_ObjectRef to " + detector);
  size_t graph = replaced.find("graph ref =         ");
  size_t pre = replaced.find("pre feature ref");
  replaced.replace(graph, pre - graph, "graph ref =         ebs_ObjectRef to " + detector);
  vpf_SatFeature read;
  ebs_readText(read, replaced);
  EXPECT_EQ(static_cast<const vpe_StepFeature&>(*read.mainFeatureE.ptr()).idE, 5);
  // The graph reference, replaced by the same detector, yields the detector's reference graph;
  // node 1 of refGraph(20) has y = 4 + 16 = 20.
  EXPECT_EQ(read.graph().position(1).yE, 20.0f);

  vpf_PyramidSatFeature pyramid;
  pyramid.mainFeatureE = vpe_StepFeature(1, 1.0f, 24, 24);
  pyramid.mainPoseListE.size(1, false);
  pyramid.mainGraphListE.size(1);
  pyramid.mainGraphListE.object(0, egp_SpatialGraph());
  text = ebs_recordOf(pyramid, esm_IO_ASCII);
  main = text.find("main feature ref =  ");
  next = text.find("main pose list");
  text.replace(main, next - main, "main feature ref =  ebs_ObjectRef to " + detector);
  vpf_PyramidSatFeature pyramidRead;
  ebs_readText(pyramidRead, text);
  EXPECT_EQ(static_cast<const vpe_StepFeature&>(*pyramidRead.mainFeatureE.ptr()).idE, 5);

  std::string foreign = ebs_recordOf(feature, esm_IO_ASCII);
  main = foreign.find("main feature ref =  ");
  next = foreign.find("roll estimator ref");
  // An object that is neither a feature nor a detector in that place is refused, and the error
  // names its class.
  foreign.replace(main, next - main,
                  "main feature ref =  ebs_ObjectRef to " + ebs_recordOf(refGraph(1), esm_IO_ASCII));
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(read, foreign); }),
              HasSubstr("reading feature object (egp_SpatialGraph)"));
}

TEST_F(DetectorsTest, TrainingWindowsAndPoseChannels) {
  // Borders 0, one scale (step 2 passes the limit 1.2): a 39 x 29 work
  // image with 15 x 5 window positions, every one of activity 100.
  eim_ByteImage image = vpf_noiseImage(40, 30);
  vpe_StepFeature feature(0, 0.0f, 24, 24);
  feature.turnsE = 1;
  vpf_SatDetector d;
  d.coreE.featureE = feature;
  d.coreE.borderWidthE = 0;
  d.coreE.borderHeightE = 0;
  d.coreE.scaleStepE = 2.0f;
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  // A 39 x 29 work image gives 15 x 5 = 75 windows, all of activity 100. Index 16 lies at row 1,
  // column 16 - 15 = 1.
  EXPECT_EQ(d.getTrainingData(image, uls, act, 1), 75);
  EXPECT_EQ(uls[16].xE, 1.0f);  // index 16: (1, 1)
  EXPECT_EQ(uls[16].yE, 1.0f);
  EXPECT_EQ(act[74], 100.0f);
  // Every 4th position from 2: 2, 6, ..., 74.
  EXPECT_EQ(d.getTrainingData(image, uls, act, 4), 19);
  EXPECT_EQ(uls[0].xE, 2.0f);
  EXPECT_EQ(uls[18].xE, 74.0f - 60.0f);
  EXPECT_EQ(uls[18].yE, 4.0f);
  EXPECT_THAT(ebs_errorOf([&] { d.getTrainingData(image, uls, act, 0); }),
              HasSubstr("negStepA < 1"));
  // Training data need exactly one channel, so two are refused.
  ebs_ObjectArr two;
  two.add() = feature;
  two.add() = feature;
  vpf_SatDetector twoChannels;
  twoChannels.coreE.featureE = two;
  EXPECT_THAT(ebs_errorOf([&] { twoChannels.getTrainingData(image, uls, act, 1); }),
              HasSubstr("multiple features attached"));

  // One pose channel of the block feature and one plain channel.
  vpf_PyramidSatFeature p;
  p.mainFeatureE = blockFeature();
  p.mainPoseListE.size(1, false);
  // The pose (5, 10) must come back as tilt 5 and pan 10 on each hit of this channel.
  p.mainPoseListE[0] = ets_Float3DVec(5, 10, 0);
  p.mainGraphListE.size(1);
  p.mainGraphListE.object(0, refGraph(10));
  vpf_PoseFeature pose;
  pose.pyramidFeatureListE.size(1);
  pose.pyramidFeatureListE.object(0, p);
  pose.refGraphE = refGraph(20);
  pose.hitLimitE = 1;
  ebs_ObjectArr channels;
  channels.add() = pose;
  channels.add() = blockFeature();
  eim_ByteImage block = blockImage(48);
  vpf_SatDetector sat;
  sat.coreE.featureE = channels;
  vpf_PyramidSatDetector pyramid;
  pyramid.coreE.featureE = channels;
  ebs_ObjectList graphs;
  sat.setGraphId(0, graphs);
  pyramid.setGraphId(0, graphs);
  // Both detectors add a graph to the list.
  EXPECT_EQ(graphs.size(), 2);
  // The reference distance is 20, so distances 30 and 50 give scales 1.5 and 2.5.
  sat.setChannelParameter(0, 30, 50);  // scales 1.5 to 2.5
  pyramid.setChannelParameter(0, 30, 50);
  vde_DetInfoArr out;
  for (int32 which = 0; which < 2; ++which) {
    int32 count = which == 0 ? sat.pyramidProcess(0, block, ets_IntRect(0, 0, 0, 0), out)
                             : pyramid.pyramidProcess(0, block, ets_IntRect(0, 0, 0, 0), out);
    ASSERT_GE(count, 1) << which;
    // Every window of the channel's scales that lies inside the block with
    // the edge (y = 104) across its middle is a perfect one.
    const vde_DetInfo& hit = strongest(out);
    float s = hit.ulsE.zE;
    EXPECT_GE(s, 1.5f) << which;
    EXPECT_LE(s, 2.5f) << which;
    // The window's middle row, y + 12 s, must lie on the edge at y = 104.
    EXPECT_NEAR(hit.ulsE.yE + 12.0f * s, 104.0f, s) << which;
    EXPECT_GE(hit.ulsE.xE, 100.0f - s) << which;
    EXPECT_LE(hit.ulsE.xE + 24.0f * s, 148.0f + s) << which;
    EXPECT_EQ(hit.tiltE, 5.0f) << which;
    EXPECT_EQ(hit.panE, 10.0f) << which;
  }
  // Channel 1 is the plain block feature, which the pose scan refuses.
  EXPECT_THAT(ebs_errorOf([&] { sat.pyramidProcess(1, block, ets_IntRect(0, 0, 0, 0), out); }),
              HasSubstr("only support vpf_PoseFeature"));
}

TEST_F(DetectorsTest, RecordsOfEveryVersion) {
  vpf_SatDetector d;
  d.coreE.featureE = blockFeature();
  d.coreE.refGraphE = refGraph(20);
  d.coreE.hitLimitE = 3;
  d.coreE.minContrastE = 1.5f;
  ebs_expectRoundTrip(d);
  vpf_PyramidSatDetector pd;
  // Assigning a SAT detector passes its configuration to the pyramid detector, whose record must
  // round-trip too.
  pd = d;
  ebs_expectRoundTrip(pd);
  // A pose channel of rectangle features that asks for a mirrored twin.
  vpf_PyramidSatFeature p;
  p.mainFeatureE = blockFeature();
  p.mainPoseListE.size(1, false);
  p.mainPoseListE[0] = ets_Float3DVec(0, 20, 0);
  p.mainGraphListE.size(1);
  p.mainGraphListE.object(0, refGraph(10));
  // init sets the weights that reading would give, so the round trip compares like with like.
  p.init();  // weights 1, as reading gives them
  vpf_PoseFeature pose;
  pose.pyramidFeatureListE.size(1);
  pose.pyramidFeatureListE.object(0, p);
  pose.refGraphE = refGraph(20);
  pose.mirrorXFlagE = true;
  ebs_ObjectArr poses;
  poses.add() = pose;
  vpf_PyramidSatDetector multi;
  multi.coreE.featureE = poses;
  multi.coreE.refGraphE = refGraph(20);
  ebs_ObjectPtr back = ebs_expectRoundTrip(multi);
  // The mirror flag gives the single pose feature a mirrored twin, hence two channels after
  // reading.
  EXPECT_EQ(static_cast<const vpf_PyramidSatDetector&>(*back).channels(), 2);
  std::string current = ebs_recordOf(d, esm_IO_ASCII);
  ASSERT_NE(current.find("vpf_SatDetector 1.06\n"), std::string::npos);

  // Older forms built from the current text: after "ref id 2 =" come the
  // version's own fields, up to the feature; the last two fields from 1.05.
  size_t afterIds = current.find("hit limit = ");
  size_t feature = current.find("feature = ");
  size_t compact = current.find("compact features = ");
  std::string head = current.substr(0, afterIds);
  std::string featureLine = current.substr(feature, compact - feature);
  std::string tail = current.substr(compact);
  auto record = [&](const char* versionA, const std::string& middleA, bool tailA,
                    const std::string& extraA) {
    std::string r = head + middleA + featureLine + extraA + (tailA ? tail : "");
    r.replace(r.find("1.06"), 4, versionA);
    return r;
  };
  const struct {
    std::string text;
    // A limit of 9 before reading shows whether the record supplied one: 1.00 and refused records
    // leave it at 9.
    int32 hitLimit;     // after reading into a detector whose limit is 9
    const char* error;  // or nullptr
  } cases[] = {
      {record("1.05", "pre filter = 0\nhit limit = 3\n", true, ""), 3, nullptr},
      {record("1.04", "pre filter = 0\nhit limit = 2\n", false, ""), 2, nullptr},
      {record("1.04", "pre filter = 1\nhit limit = 2\n", false, ""), 9,
       "pre filter: deprecated functionality"},
      {record("1.03", "pre filter = 0\nhit limit = 4\n", false, "feature r45 = NULL\n"), 4,
       nullptr},
      {record("1.02", "pre filter = 0\nhit limit = 5\n", false, ""), 5, nullptr},
      {record("1.01", "pre filter = 0\npre scan stride = 4\npre scan activity = 0.5\nhit limit = 6\npre feature = NULL\n", false, ""), 6, nullptr},
      {record("1.00", "pre filter = 0\npre scan stride = 4\npre scan activity = 0.5\npre feature = NULL\n", false, ""), 9, nullptr},
      {record("1.00", "pre filter = 0\npre scan stride = 4\npre scan activity = 0.5\npre feature = " + ebs_recordOf(blockFeature(), esm_IO_ASCII), false, ""), 9,
       "pre-feature definition was moved to class vpf_SatFeature"},
  };
  for (const auto& c : cases) {
    for (int32 which = 0; which < 2; ++which) {
      vpf_SatDetector sat;
      vpf_PyramidSatDetector pyr;
      sat.coreE.hitLimitE = 9;
      pyr.coreE.hitLimitE = 9;
      std::string text = c.text;
      // The same text serves the pyramid detector once the class name at the start is swapped.
      if (which == 1) text.replace(0, strlen("vpf_SatDetector"), "vpf_PyramidSatDetector");
      std::string error = ebs_errorOf([&] {
        if (which == 0) {
          ebs_readText(sat, text);
        } else {
          ebs_readText(pyr, text);
        }
      });
      if (c.error != nullptr) {
        EXPECT_THAT(error, HasSubstr(c.error)) << text;
      } else {
        EXPECT_EQ(error, "no error") << text;
      }
      const vpf_DetectorCore& core = which == 0 ? sat.coreE : pyr.coreE;
      EXPECT_EQ(core.hitLimitE, c.hitLimit) << text;
      // A refused record leaves the detector as it was.
      EXPECT_EQ(core.featureE.empty(), c.error != nullptr) << text;
    }
  }
}

}  // namespace
}  // namespace detectors_test
