// The boosted landmark refiner: search, fit, confidence, building from
// several detectors, pruning and records.
#include "vision/zendrik_legacy/vpf/LocalDetector.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"

namespace local_detector_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// Every test below relies on vpe_init having run once, before the first test of the suite.
class LocalDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpe_init(); }
};

// Four face nodes (ids 0 .. 3) of the reference frame.
const float kNodes[4][2] = {{20, 20}, {50, 20}, {35, 40}, {35, 55}};

// Builds a four-node graph, with ids 0 to 3, at kNodes shifted by (dxA, dyA) and by the optional
// per-node jitter; z is always 0. For example, graph(50, 40, jitter) puts node 0 at (20 + 50 + 3,
// 20 + 40 - 2) = (73, 58).
egp_SpatialGraph graph(float dxA, float dyA, const float (*jitterA)[2] = nullptr) {
  egp_SpatialGraph g;
  for (int32 i = 0; i < 4; ++i) {
    egp_SpatialNode& node = g.addNode();
    node.id(i);
    float jx = jitterA != nullptr ? jitterA[i][0] : 0.0f;
    float jy = jitterA != nullptr ? jitterA[i][1] : 0.0f;
    node.position(ets_Float3DVec(kNodes[i][0] + dxA + jx, kNodes[i][1] + dyA + jy, 0.0f));
  }
  return g;
}

// A 2 x 2 step feature that answers 300 minus the window's pixel sum: the
// dark dots drawn below give the only positive windows.
vpe_StepFeature dotFeature(int32 idA) {
  // The constructor arguments and turnsE = 3 are taken as they stand; the tests depend only on the
  // behaviour described above.
  vpe_StepFeature feature(idA, -1.0f, 2, 2);
  feature.turnsE = 3;
  return feature;
}

// Patch 2 x 2, search 10 x 10, one scan node on every reference node.
vpf_LocalDetector detector(bool withFeaturesA, const char* stateA = "-") {
  vpf_LocalDetector d;
  d.patchWidthE = 2;
  d.patchHeightE = 2;
  d.scanWidthE = 10;
  d.scanHeightE = 10;
  d.refGraphE = graph(0, 0);
  for (int32 i = 0; i < 4; ++i) {
    d.addNode(ets_Float2DVec(kNodes[i][0], kNodes[i][1]), "node", stateA, "label");
  }
  if (withFeaturesA) {
    for (int32 i = 0; i < 4; ++i) d.insertFeature(i, dotFeature(i), ebs_String("n"));
  }
  return d;
}

// The image is 160 x 140, bright (200) apart from one 2 x 2 dot per node, whose lower right pixel
// lies on the node shifted by (50, 40).
TEST_F(LocalDetectorTest, PerturbedGraphReturnsToTheDots) {
  // A bright image with a 2 x 2 dot (0 30 / 30 0) ending at every node of
  // the face, which sits at (50, 40).
  eim_ByteImage image(160, 140, false);
  image.init(200);
  for (int32 i = 0; i < 4; ++i) {
    // Node 0, for example, gives (x, y) = (70, 60), so its dot covers columns 69 and 70 of rows 59
    // and 60. The rows are 160 pixels apart in pixels().
    int32 x = static_cast<int32>(kNodes[i][0]) + 50;
    int32 y = static_cast<int32>(kNodes[i][1]) + 40;
    uint8* p = image.pixels();
    p[(y - 1) * 160 + x - 1] = 0;
    p[(y - 1) * 160 + x] = 30;
    p[y * 160 + x - 1] = 30;
    p[y * 160 + x] = 0;
  }
  vpf_LocalDetector d = detector(true);
  // Each node moves by at most 3 pixels per axis, which is well inside the 10 x 10 scan window.
  // The search can therefore reach every dot.
  const float jitter[4][2] = {{3, -2}, {-2, 3}, {2, 2}, {-3, -1}};
  egp_SpatialGraph in = graph(50, 40, jitter);
  egp_SpatialGraph out;
  // process must undo the jitter and the (50, 40) shift to within one pixel, keep the node ids and
  // return z = 0 for refined nodes.
  float confidence = d.process(image, in, out);
  ASSERT_EQ(out.numberOfNodes(), 4);
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(out.id(i), i);
    EXPECT_NEAR(out.position(i).xE, kNodes[i][0] + 50, 1.0f) << i;
    EXPECT_NEAR(out.position(i).yE, kNodes[i][1] + 40, 1.0f) << i;
    EXPECT_EQ(out.position(i).zE, 0.0f);
  }
  ebs_FloatArr activities = d.actArr();
  ASSERT_EQ(activities.size(), 4);
  for (int32 i = 0; i < 4; ++i) EXPECT_GT(activities[i], 0.0f) << i;
  // The returned confidence is exactly vpf_landmarkConfidence of the activities that actArr()
  // reports.
  EXPECT_EQ(confidence, vpf_landmarkConfidence(activities));
  EXPECT_GT(confidence, 0.0f);

  // The input graph may be the output graph.
  d.process(image, in, in);
  EXPECT_NEAR(in.position(3).yE, kNodes[3][1] + 40, 1.0f);

  // Keeping input nodes appends those the reference does not have.
  egp_SpatialGraph extra = graph(50, 40, jitter);
  // Node 77 has no counterpart in the reference graph. With keepInputNodesE it is appended as node
  // 4, and its z of 3 is kept, unlike the refined nodes.
  egp_SpatialNode& node = extra.addNode();
  node.id(77);
  node.position(ets_Float3DVec(1, 2, 3));
  d.keepInputNodesE = true;
  d.process(image, extra, out);
  ASSERT_EQ(out.numberOfNodes(), 5);
  EXPECT_EQ(out.id(4), 77);
  EXPECT_EQ(out.position(4).zE, 3.0f);

  // A blank image detects nothing.
  eim_ByteImage blank(160, 140, false);
  blank.init(90);
  // Without dots no node reaches an activity of 0 or more. The count c is then 0, so the
  // confidence is 0.
  EXPECT_EQ(d.process(blank, in, out), 0.0f);
  EXPECT_EQ(d.actArr()[0], -0.0049999584f);  // tanh(-1 / 200): flat windows only
}

// For the first list, the activities of 0 or more are 0.5, 0.25, 0.75 and 0.5. This gives c = 4
// and s = 2, so s / c = 0.5 with n = 10.
TEST_F(LocalDetectorTest, Confidence) {
  ebs_FloatArr activities;
  for (float a : {0.5f, 0.25f, 0.75f, 0.5f, -1.0f, -0.5f, -1.0f, -1.0f, -0.2f, -0.005f}) {
    activities.add(a);
  }
  EXPECT_FLOAT_EQ(vpf_landmarkConfidence(activities), 0.35f);  // (4 + 0.5 - 1) / 10
  // Ten activities of -0.1 give c = 0 and so a confidence of 0.
  activities.init(-0.1f);
  EXPECT_EQ(vpf_landmarkConfidence(activities), 0.0f);
  // An empty array, with n = 0, also yields 0.
  activities.size(0, false);
  EXPECT_EQ(vpf_landmarkConfidence(activities), 0.0f);
}

// Each block below sets up a detector whose configuration process, init, insertFeature or scale
// refuses. The exception is the first block, which returns 0 without an error.
TEST_F(LocalDetectorTest, ConfigurationsThatCannotScan) {
  eim_ByteImage image(60, 60, false);
  image.init(100);
  egp_SpatialGraph in = graph(0, 0);
  egp_SpatialGraph out;

  vpf_LocalDetector none;
  none.refGraphE = graph(0, 0);
  none.patchWidthE = 2;
  none.patchHeightE = 2;
  // Without scan nodes, process returns 0 but still fills the four-node output graph.
  EXPECT_EQ(none.process(image, in, out), 0.0f);  // no scan nodes
  EXPECT_EQ(out.numberOfNodes(), 4);

  // Three features for four scan nodes.
  vpf_LocalDetector shortList = detector(false);
  ebs_ObjectArr three;
  for (int32 i = 0; i < 3; ++i) three.add() = dotFeature(i);
  shortList.featureArrE = three;
  EXPECT_THAT(ebs_errorOf([&] { shortList.process(image, in, out); }),
              HasSubstr("3 features for 4 scan nodes"));

  // Only node 0 has a feature, so the first node without one, node 1, is reported.
  vpf_LocalDetector untrainedNode = detector(false);
  untrainedNode.insertFeature(0, dotFeature(0), ebs_String("a"));
  EXPECT_THAT(ebs_errorOf([&] { untrainedNode.process(image, in, out); }),
              HasSubstr("scan node 1 has no feature"));

  // Feature sets: one feature of each set per node; a flat list takes none.
  vpf_LocalDetector sets = detector(false);
  ebs_ObjectArr pair;
  pair.add() = dotFeature(20);
  pair.add() = dotFeature(21);
  sets.insertFeature(2, pair, ebs_String("s"));
  const ebs_ObjectCollection& setList = *vpf_collectionOf(sets.featureArrE);
  ASSERT_EQ(setList.size(), 2);
  EXPECT_EQ(static_cast<const vpe_StepFeature&>(
                static_cast<const ebs_ObjectCollection&>(setList.object(1)).object(2))
                .idE,
            21);
  // Once featureArrE holds plain features, a set can no longer be inserted.
  vpf_LocalDetector flatList = detector(true);
  EXPECT_THAT(ebs_errorOf([&] { flatList.insertFeature(1, pair, ebs_String("s")); }),
              HasSubstr("not an array of feature sets"));

  // A lone feature in place of a collection is rejected by init, which names the class it found.
  vpf_LocalDetector foreign = detector(true);
  foreign.featureArrE = dotFeature(0);
  EXPECT_THAT(ebs_errorOf([&] { foreign.init(); }),
              HasSubstr(":\nthe feature arr is a 'vpe_StepFeature', not an ebs_ObjectCollection"));

  // Compact features demand minContrastE of at least 1.0, and the default of 0 fails this.
  vpf_LocalDetector compact = detector(true);
  compact.compactFeaturesE = true;
  EXPECT_THAT(ebs_errorOf([&] { compact.init(); }),
              HasSubstr(":\nUse of compact features but the min contrast 0 is below 1.0. When "
                        "using compact features keep the contrast limit at or above 1.0 to avoid "
                        "overflow"));

  // With trained features, only a factor of 1 is accepted. An untrained detector scales scan size,
  // outlier distance, node positions and reference graph alike: 10 becomes 20, 1.5 becomes 3, 50
  // becomes 100 and 55 becomes 110.
  vpf_LocalDetector trained = detector(true);
  EXPECT_THAT(ebs_errorOf([&] { trained.scale(2.0f); }),
              HasSubstr("cannot scale a detector that contains trained features"));
  trained.scale(1.0f);
  vpf_LocalDetector untrained = detector(false);
  untrained.outlierDistanceE = 1.5f;
  untrained.scale(2.0f);
  EXPECT_EQ(untrained.scanWidthE, 20);
  EXPECT_EQ(untrained.outlierDistanceE, 3.0f);
  EXPECT_EQ(untrained.positions()[1].xE, 100.0f);
  EXPECT_EQ(static_cast<const egp_SpatialGraph&>(*untrained.refGraphE.ptr()).position(3).yE,
            110.0f);
}

// With the default geometry the box is 30 + 2 + 10 + 2 = 44 wide and 35 + 2 + 10 + 2 = 49 high.
// Each side must stay below 32768: scan width 32733 gives 32767 and passes, while 32734 gives
// 32768 and fails. Two maximal int32 values are summed without wrapping and are reported as about
// 4.29e9. A box of 4096 x 4097 also fails, although both sides are under 32768, so the total pixel
// count (16,781,312) is bounded as well.
TEST_F(LocalDetectorTest, WarpedBoxIsBounded) {
  // The box spans the nodes (30 x 35) plus patch, scan and 2 pixels.
  eim_ByteImage image(60, 60, false);
  image.init(100);
  const struct {
    void (*change)(vpf_LocalDetector&, egp_SpatialGraph&);
    const char* error;  // a pattern; nullptr: refined
  } cases[] = {
      {[](vpf_LocalDetector& d, egp_SpatialGraph&) { d.scanWidthE = 32733; }, nullptr},
      {[](vpf_LocalDetector& d, egp_SpatialGraph&) { d.scanWidthE = 32734; },
       "the warped image of 32768 x 49 pixels"},
      {[](vpf_LocalDetector& d, egp_SpatialGraph&) { d.patchHeightE = 32721; },
       "the warped image of 44 x 32768 pixels"},
      {[](vpf_LocalDetector& d, egp_SpatialGraph&) { d.patchWidthE = d.scanWidthE = 2147483647; },
       "the warped image of 4.29497e\\+09 x 49 pixels"},
      {[](vpf_LocalDetector& d, egp_SpatialGraph&) {
         d.scanWidthE = 4062;
         d.scanHeightE = 4058;
       },
       "the warped image of 4096 x 4097 pixels"},
      {[](vpf_LocalDetector& d, egp_SpatialGraph&) {
         // A fifth node at x = 1e30 is given a fifth feature so that the count check passes. The
         // error then reports its position as NaN.
         d.addNode(ets_Float2DVec(1e30f, 20), "far", "-", "label");
         ebs_ObjectArr five;
         for (int32 i = 0; i < 5; ++i) five.add() = dotFeature(i);
         d.featureArrE = five;
       },
       "node 4 at \\(-?nan, -?nan\\) lies too far out"},
      {[](vpf_LocalDetector&, egp_SpatialGraph& inA) {
         // A NaN in input node 2 makes the error name node 0, not node 2.
         inA.node(2)->position(ets_Float3DVec(std::nanf(""), 40, 0));
       },
       "node 0 at \\(-?nan, -?nan\\) lies too far out"},
  };
  for (const auto& c : cases) {
    vpf_LocalDetector d = detector(true);
    egp_SpatialGraph in = graph(0, 0);
    c.change(d, in);
    egp_SpatialGraph out;
    // ebs_errorOf yields "no error" when the call throws nothing.
    std::string error = ebs_errorOf([&] { d.process(image, in, out); });
    if (c.error == nullptr) {
      EXPECT_EQ(error, "no error");
      EXPECT_EQ(out.numberOfNodes(), 4);
    } else {
      // Every error carries the signature of process, ending in "outGraphA ) const:", as its
      // prefix.
      EXPECT_THAT(error, ContainsRegex(std::string("outGraphA \\) const:\n") + c.error));
    }
  }
}

// Each geometry mismatch must make merge fail, and the target must keep its four nodes.
TEST_F(LocalDetectorTest, MergeAndPrune) {
  const struct {
    void (*change)(vpf_LocalDetector&);
    const char* error;
  } cases[] = {
      {[](vpf_LocalDetector& d) { d.patchWidthE = 3; }, "patchWidthE differs"},
      {[](vpf_LocalDetector& d) { d.scanWidthE = 3; }, "scanWidthE differs"},
      {[](vpf_LocalDetector& d) { d.scanHeightE = 3; }, "scanHeightE differs"},
      {[](vpf_LocalDetector& d) { d.interpolatedWarpingE = false; },
       "interpolatedWarpingE differs"},
      {[](vpf_LocalDetector& d) { d.warpScaleThresholdE = 3.0f; }, "warpScaleThresholdE differs"},
  };
  for (const auto& c : cases) {
    vpf_LocalDetector a = detector(true);
    vpf_LocalDetector b = detector(true);
    c.change(b);
    EXPECT_THAT(ebs_errorOf([&] { a.merge(b); }), HasSubstr(c.error));
    EXPECT_EQ(a.nodes(), 4);
  }
  vpf_LocalDetector a = detector(true);
  // A successful merge appends both nodes and features: 4 + 4 = 8.
  a.merge(detector(true));
  EXPECT_EQ(a.nodes(), 8);
  EXPECT_EQ(vpf_collectionOf(a.featureArrE)->size(), 8);

  // Nodes 0 and 2 trained, 1 and 3 not: pruning keeps each kept node's
  // feature at its place.
  vpf_LocalDetector partly = detector(false);
  partly.insertFeature(0, dotFeature(10), ebs_String("a"));
  partly.insertFeature(2, dotFeature(12), ebs_String("c"));
  ebs_ObjectArr list;
  list.add() = partly;
  list.add() = detector(true);
  vpf_LocalDetector built(list);  // element 0, merged with element 1, pruned
  ASSERT_EQ(built.nodes(), 6);
  // The former node 2 moves to index 1. It carries the name "c" that insertFeature gave it, in
  // place of "node".
  EXPECT_EQ(built.positions()[1].xE, kNodes[2][0]);
  EXPECT_EQ(std::string(built.names()[1].cStr()), "c");
  const ebs_ObjectCollection& features = *vpf_collectionOf(built.featureArrE);
  ASSERT_EQ(features.size(), 6);
  const int32 ids[] = {10, 12, 0, 1, 2, 3};
  for (int32 i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<const vpe_StepFeature&>(features.object(i)).idE, ids[i]);
  }
  // The third element has no feature collection, so merging it fails during assignment from a
  // collection.
  list.add() = detector(false);
  EXPECT_THAT(ebs_errorOf([&] { built = static_cast<const ebs_Object&>(list); }),
              HasSubstr("both detectors need a feature collection"));

  // An empty collection cannot supply element 0.
  ebs_ObjectArr empty;
  EXPECT_THAT(ebs_errorOf([&] { vpf_LocalDetector(static_cast<const ebs_Object&>(empty)); }),
              HasSubstr("array is empty"));
}

// The records are round-tripped three times: an untrained detector whose nodes are "finished", one
// with rectangle features, and one with a changed outlier distance and reference pose.
TEST_F(LocalDetectorTest, Records) {
  vpf_LocalDetector d = detector(true);
  d.outlierDistanceE = 4.0f;
  d.refPoseE = ets_Float3DVec(1, 2, 3);
  ebs_expectRoundTrip(detector(false, "finished"));
  // With rectangle features (4 x 4: left half against right half).
  vpf_LocalDetector rect = detector(false);
  rect.patchWidthE = 4;
  rect.patchHeightE = 4;
  vpf_RectFeature halves;
  halves.init(4, 4, 4);
  ebs_ShortArr idx;
  // Read as row * 5 + column over the 5 x 5 corners of the 4 x 4 patch, 0, 2, 20 and 22 frame the
  // left half and 2, 4, 22 and 24 the right half. They are weighted -1 and +1.
  for (int16 corner : {0, 2, 20, 22, 2, 4, 22, 24}) idx.add(corner);
  ebs_FloatArr weights;
  weights.add(-1.0f);
  weights.add(1.0f);
  ebs_FloatArr values;
  for (float v : {-1.0f, 0.5f, 1.0f, 2.0f}) values.add(v);
  halves.add(2, idx, weights, 0.0f, values);
  for (int32 i = 0; i < 4; ++i) rect.insertFeature(i, halves, ebs_String("r"));
  ebs_expectRoundTrip(rect);
  ebs_ObjectPtr back = ebs_expectRoundTrip(d, false);
  const vpf_LocalDetector& read = static_cast<const vpf_LocalDetector&>(*back);
  EXPECT_EQ(read.nodes(), 4);
  // The second component of refDepthPose comes from refPoseE's second component, 2.
  EXPECT_EQ(read.refDepthPose().yE, 2.0f);

  std::string text = ebs_recordOf(d, esm_IO_ASCII);
  size_t table = text.find("nodes = 4\n");
  ASSERT_NE(table, std::string::npos);
  size_t end = text.find("weighted position");
  // "nodes = 4\n" has 10 characters, so lines holds exactly the node lines up to "weighted
  // position".
  std::string lines = text.substr(table + 10, end - table - 10);

  // The older node table, and a 1.00 record with a PCA map in place of the
  // shape map and none of the later fields.
  std::string older = text;
  // The node lines are wrapped in the older "scan nodes:" ... "end_of_nodes" table, which must
  // read back to the same four nodes.
  older.replace(table, end - table, "scan nodes:\n" + lines + "end_of_nodes\n");
  vpf_LocalDetector fromOlder;
  ebs_readText(fromOlder, older);
  EXPECT_EQ(fromOlder.nodes(), 4);
  EXPECT_EQ(fromOlder.positions()[3].yE, kNodes[3][1]);

  std::string v100 = older;
  // The record becomes version 1.00. The shape map line is replaced by a NULL PCA map of dimension
  // 0, and every field from "compact features" on is cut.
  v100.replace(v100.find("1.03"), 4, "1.00");
  size_t shape = v100.find("shape map =");
  v100.replace(shape, v100.find('\n', shape) - shape, "pca map = NULL\ndim pca sub space = 0");
  v100.erase(v100.find("compact features"));
  vpf_LocalDetector fromV100;
  fromV100.minContrastE = 7.0f;
  ebs_readText(fromV100, v100);
  EXPECT_EQ(fromV100.nodes(), 4);
  EXPECT_EQ(fromV100.outlierDistanceE, 4.0f);
  // The NULL PCA map leaves no shape map.
  EXPECT_TRUE(fromV100.shapeMapE.empty());

  // Untrained nodes are dropped after reading.
  std::string untrained = text;
  // The first "finished" after the table, 10 characters with its quotes, becomes "-". Reading then
  // drops that node and its feature, leaving 3 of each.
  size_t state = untrained.find("\"finished\"", table);
  untrained.replace(state, 10, "\"-\"");
  vpf_LocalDetector pruned;
  ebs_readText(pruned, untrained);
  EXPECT_EQ(pruned.nodes(), 3);
  EXPECT_EQ(vpf_collectionOf(pruned.featureArrE)->size(), 3);
}

}  // namespace
}  // namespace local_detector_test
