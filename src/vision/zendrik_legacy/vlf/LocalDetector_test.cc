// The cascade landmark refiner: blob features pull the reference graph onto
// planted blobs, undetected nodes stay at their scan starts, the confidence,
// the feature lookup, refused configurations and the record.
#include "vision/zendrik_legacy/vlf/LocalDetector.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/TestBlobFeature.h"

namespace vlf_local_detector_test {

using ::testing::HasSubstr;

// Three scan nodes "a", "b", "c" on the reference nodes 1 to 3, each with a
// 6 x 6 blob feature, scanned over 16 x 16 windows.
vlf_LocalDetector blobDetector() {
  vpr_init();
  vlf_LocalDetector detector;
  detector.patchSizeE = vlf_PatchSize(6, 6);
  detector.scanWidthE = 16;
  detector.scanHeightE = 16;
  detector.refGraphE = egp_testGraph({{1, 30, 40, 0}, {2, 70, 40, 0}, {3, 50, 80, 0}});
  ebs_ObjectArr features;
  for (const char* tag : {"a", "b", "c"}) {
    detector.tagListE.add(ebs_String(tag));
    features.add() = vpr_BlobFeature(6, 6);
  }
  detector.posClusterE.add(ets_Float2DVec(30, 40));
  detector.posClusterE.add(ets_Float2DVec(70, 40));
  detector.posClusterE.add(ets_Float2DVec(50, 80));
  detector.featureArrE = features;
  return detector;
}

void expectNodeAt(const egp_SpatialGraph& graphA, int32 idA, float xA, float yA) {
  int32 index = graphA.index(idA);
  ASSERT_GE(index, 0) << idA;
  EXPECT_NEAR(graphA.position(index).xE, xA, 1e-3) << idA;
  EXPECT_NEAR(graphA.position(index).yE, yA, 1e-3) << idA;
}

TEST(VlfLocalDetectorTest, PullsTheReferenceGraphOntoTheBlobs) {
  vlf_LocalDetector detector = blobDetector();
  const eim_ByteImage image = vpr_blobImage(120, 120, {{33, 42}, {73, 42}, {53, 82}});
  // Input and reference coincide (the scan starts at the stored positions);
  // an input node the reference lacks is dropped.
  egp_SpatialGraph graph = egp_testGraph({{1, 30, 40, 0}, {2, 70, 40, 0}, {3, 50, 80, 0}, {9, 5, 5, 0}});
  float confidence = detector.process(image, graph, graph);

  // Nine accepted windows of weight 1 per node: tanh(0.001 x 27 / 3).
  EXPECT_NEAR(confidence, std::tanh(0.009), 1e-7);
  EXPECT_EQ(graph.numberOfNodes(), 3);
  expectNodeAt(graph, 1, 33, 42);
  expectNodeAt(graph, 2, 73, 42);
  expectNodeAt(graph, 3, 53, 82);
  ebs_FloatArr activities = detector.actArr();
  ASSERT_EQ(activities.size(), 3);
  EXPECT_FLOAT_EQ(activities[2], 9.0f);

  // A shifted and scaled face is aligned first: the same blobs relative to
  // it are found in image coordinates.
  const eim_ByteImage big = vpr_blobImage(200, 200, {{63, 82}, {143, 82}, {103, 162}});
  egp_SpatialGraph face = egp_testGraph({{1, 60, 80, 0}, {2, 140, 80, 0}, {3, 100, 160, 0}});
  detector.process(big, face, face);
  expectNodeAt(face, 1, 63, 82);
  expectNodeAt(face, 3, 103, 162);
}

TEST(VlfLocalDetectorTest, UndetectedNodesAndTheConfidence) {
  vlf_LocalDetector detector = blobDetector();
  detector.resetUndetectedPositionsE = true;
  detector.keepInputNodesE = true;
  // No blob near node 3: it stays at its scan start, the reference position.
  const eim_ByteImage image = vpr_blobImage(120, 120, {{33, 42}, {73, 42}});
  egp_SpatialGraph in = egp_testGraph({{1, 30, 40, 0}, {2, 70, 40, 0}, {3, 50, 80, 0}, {9, 5, 5, 0}});
  egp_SpatialGraph out;
  float confidence = detector.process(image, in, out);
  expectNodeAt(out, 1, 33, 42);
  expectNodeAt(out, 3, 50, 80);
  // Kept input node, unchanged.
  expectNodeAt(out, 9, 5, 5);
  // Only detected nodes count, divided by all three.
  EXPECT_NEAR(confidence, std::tanh(0.006), 1e-7);

  // Rejected windows count with confidence x base^(missing stages): a
  // feature that rejects everything with confidence 1 still weighs
  // 256 windows (17 x 17 corners at stride 1) by 0.5^2.
  vlf_LocalDetector rejecting = blobDetector();
  ebs_ObjectArr features;
  for (int32 i = 0; i < 3; ++i) features.add() = vpr_BlobFeature(6, 6, 1.0f);
  rejecting.featureArrE = features;
  rejecting.process(vpr_blobImage(120, 120, {}), in, out);
  EXPECT_FLOAT_EQ(rejecting.actArr()[0], 17 * 17 * 0.25f);
}

TEST(VlfLocalDetectorTest, DenseScanAroundAcceptedCoarseWindows) {
  // Blobs one pixel right of the nodes 1 to 3 at (33, 42), (73, 42) and
  // (53, 82). The work image starts at (18, 28); the coarse corners of node
  // 1 are x0 + h, x0 + h + s, ... with x0 = 12 - 11 = 1, so the coarse
  // window centres (corner + 3) lie at image x 24, 28, 32, 36 for stride 4
  // and 23, 26, ..., 38 for stride 3, and at y 34, 38, 42, 46 and 33, ...,
  // 48: one coarse window, centred at (32, 42), sees the blob (nodes 2 and 3
  // likewise at (72, 42) and (52, 82)). Stride 4 adds its 24 neighbours, all
  // nine blob positions; stride 3 its 8 neighbours, six of them; a dense
  // threshold above the accepted windows' global confidence 2.5 none.
  struct Case {
    int32 stride;
    float threshold;
    float activity;
    float dx;  // the found position's x against the blob's
  };
  const Case cases[] = {{4, 1, 9, 0}, {3, 1, 6, -0.5f}, {4, 3, 1, -1}};
  const eim_ByteImage image = vpr_blobImage(120, 120, {{33, 42}, {73, 42}, {53, 82}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride * 10 + c.threshold);
    vlf_LocalDetector detector = blobDetector();
    detector.strideE = c.stride;
    detector.denseConfThrE = c.threshold;
    egp_SpatialGraph graph = egp_testGraph({{1, 30, 40, 0}, {2, 70, 40, 0}, {3, 50, 80, 0}});
    const float confidence = detector.process(image, graph, graph);
    for (int32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(detector.actArr()[i], c.activity);
    EXPECT_NEAR(confidence, std::tanh(0.001 * c.activity), 1e-7);
    expectNodeAt(graph, 1, 33 + c.dx, 42);
    expectNodeAt(graph, 2, 73 + c.dx, 42);
    expectNodeAt(graph, 3, 53 + c.dx, 82);
  }
}

TEST(VlfLocalDetectorTest, OutliersAndUndetectedNodesLeaveTheWarp) {
  // Five scan nodes on the reference nodes 1 to 5, node 3 at the centre of
  // the others; reference node 6 is not scanned. Blobs (3 x 3 squares side
  // by side) move nodes 1 and 2 by (2, 1) with 21 and 15 accepted windows,
  // node 3 by (-5.5, 6) with 12 and nodes 4 and 5 by (4, 1) with 9.
  vpr_init();
  vlf_LocalDetector detector;
  detector.patchSizeE = vlf_PatchSize(6, 6);
  detector.scanWidthE = 16;
  detector.scanHeightE = 16;
  const float nodes[5][2] = {{30, 30}, {90, 30}, {60, 60}, {90, 90}, {30, 90}};
  egp_SpatialGraph reference = egp_testGraph({{6, 60, 15, 0}});
  ebs_ObjectArr features;
  for (int32 i = 0; i < 5; ++i) {
    egp_SpatialNode& node = reference.addNode();
    node.id(i + 1);
    node.position(ets_Float3DVec(nodes[i][0], nodes[i][1], 0));
    detector.posClusterE.add(ets_Float2DVec(nodes[i][0], nodes[i][1]));
    detector.tagListE.add(ebs_String(std::string(1, static_cast<char>('a' + i)).c_str()));
    features.add() = vpr_BlobFeature(6, 6);
  }
  detector.refGraphE = reference;
  detector.featureArrE = features;
  const eim_ByteImage image = vpr_blobImage(
      120, 120,
      {{30, 31}, {32, 31}, {34, 31}, {91, 31}, {93, 31}, {54, 66}, {55, 66}, {94, 91}, {34, 91}});

  // Without the outlier test every node is detected and the warp puts each
  // on its blob.
  egp_SpatialGraph out;
  float confidence = detector.process(image, reference, out);
  EXPECT_NEAR(confidence, std::tanh(0.001 * 66 / 5), 1e-7);
  expectNodeAt(out, 3, 54.5f, 66);
  expectNodeAt(out, 4, 94, 91);

  // The similarity that fits all five moves is the shift (1.3, 2) turned by
  // -1/60: node 3 misses it by 7.9 pixels, the others by 2.7 at most. With
  // an outlier distance of 4 node 3 is undetected; it drops out of the
  // confidence (still divided by 5) and, as the third most active node,
  // ends the kept nodes after the most active half (nodes 1 and 2): every
  // node moves by their (2, 1).
  detector.outlierDistanceE = 4;
  confidence = detector.process(image, reference, out);
  EXPECT_NEAR(confidence, std::tanh(0.001 * 54 / 5), 1e-7);
  ASSERT_EQ(out.numberOfNodes(), 6);
  for (int32 i = 0; i < 5; ++i) expectNodeAt(out, i + 1, nodes[i][0] + 2, nodes[i][1] + 1);
  expectNodeAt(out, 6, 62, 16);

  // A shape map has the last word; another class is refused.
  detector.shapeMapE = vpr_ShiftMap(ets_Float3DVec(0, 100, 0));
  detector.process(image, reference, out);
  expectNodeAt(out, 3, 62, 161);
  expectNodeAt(out, 6, 62, 116);
  detector.shapeMapE = ebs_IntObj(1);
  EXPECT_THAT(ebs_errorOf([&] { detector.process(image, reference, out); }),
              HasSubstr("egp_SpatialGraph& outGraphA ) const:\nwrong shape map attached "
                        "(ebs_IntObj)"));
}

TEST(VlfLocalDetectorTest, FeatureLookupAndRefusedConfigurations) {
  vlf_LocalDetector detector = blobDetector();
  EXPECT_EQ(detector.feature(ebs_String("b")).patchWidth(), 6);
  EXPECT_THAT(ebs_errorOf([&] { detector.feature(ebs_String("z")); }),
              HasSubstr("could not find tag 'z'"));
  vlf_LocalDetector bare = blobDetector();
  bare.featureArrE.free();
  EXPECT_THAT(ebs_errorOf([&] { bare.feature(ebs_String("a")); }),
              HasSubstr("no features specified"));
  ebs_ObjectArr two;
  two.add() = vpr_BlobFeature(6, 6);
  two.add();
  bare.featureArrE = two;
  EXPECT_THAT(ebs_errorOf([&] { bare.feature(ebs_String("b")); }),
              HasSubstr("no feature for tag 'b' available"));

  const eim_ByteImage image = vpr_blobImage(120, 120, {});
  egp_SpatialGraph graph = egp_testGraph({{1, 30, 40, 0}, {2, 70, 40, 0}});
  struct Case {
    const char* name;
    void (*breakIt)(vlf_LocalDetector&);
    const char* error;
  } cases[] = {
      {"stride 0", [](vlf_LocalDetector& d) { d.strideE = 0; }, "stride 0 is below 1"},
      {"empty element", [](vlf_LocalDetector& d) {
         ebs_ObjectArr f(dynamic_cast<const ebs_ObjectArr&>(*d.featureArrE.ptr()));
         f[1].free();
         d.featureArrE = f;
       }, "scan node 1 ('b') has no feature"},
      {"too few", [](vlf_LocalDetector& d) {
         ebs_ObjectArr f;
         f.add() = vpr_BlobFeature(6, 6);
         d.featureArrE = f;
       }, "scan node 1 ('b') has no feature"},
      {"larger window", [](vlf_LocalDetector& d) { d.patchSizeE = vlf_PatchSize(4, 4); },
       "the feature's 6 x 6 window is larger than the 4 x 4 patch"},
      {"no ref graph", [](vlf_LocalDetector& d) { d.refGraphE.free(); },
       "ref graph is missing or empty"},
      {"no scan nodes", [](vlf_LocalDetector& d) {
         d.posClusterE.size(0);
         d.tagListE.size(0);
       }, "no scan nodes"},
  };
  for (const Case& c : cases) {
    vlf_LocalDetector broken = blobDetector();
    c.breakIt(broken);
    egp_SpatialGraph out = graph;
    EXPECT_THAT(ebs_errorOf([&] { broken.process(image, graph, out); }), HasSubstr(c.error))
        << c.name;
    EXPECT_EQ(out.numberOfNodes(), 2) << c.name;
  }
}

TEST(VlfLocalDetectorTest, Record) {
  vlf_LocalDetector detector = blobDetector();
  detector.strideE = 3;
  detector.denseConfThrE = 0.25f;
  detector.outlierDistanceE = 4;
  ebs_ObjectPtr back = ebs_expectRoundTrip(detector, false);
  // The same with cascades of the library itself, a seed of the fuzzer.
  vlf_LocalDetector seeded = detector;
  ebs_ObjectArr cascades;
  for (int32 i = 0; i < 3; ++i) cascades.add() = vlf_CompactRectFeature();
  seeded.featureArrE = cascades;
  ebs_expectRoundTrip(seeded);
  const vlf_LocalDetector& read = dynamic_cast<const vlf_LocalDetector&>(*back);
  EXPECT_EQ(read.strideE, 3);
  EXPECT_EQ(read.tagListE[2], ebs_String("c"));
  EXPECT_FLOAT_EQ(read.posClusterE[1].xE, 70);

  const std::string text = ebs_recordOf(detector, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vlf_LocalDetector 1.01\npatch size =           vlf_PatchSize"));
  EXPECT_THAT(text, HasSubstr("scan nodes:\n\"a\" ( 30, 40 )\n"));
  EXPECT_THAT(text, HasSubstr("stride =               3\n"));

  // Version 1.00 has no stride and threshold: they keep the defaults.
  std::string old = text;
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("stride ="), old.find("interpolated") - old.find("stride ="));
  vlf_LocalDetector fresh;
  ebs_readRecord(fresh, old, esm_IO_ASCII);
  EXPECT_EQ(fresh.strideE, 1);
  EXPECT_FLOAT_EQ(fresh.denseConfThrE, 0.0f);
  EXPECT_EQ(fresh.tagListE.size(), 3);

  // "scan data:" entries: a feature inline, one lent by another detector.
  std::string data = text;
  size_t from = data.find("scan nodes:");
  size_t to = data.find("stage base");
  const std::string lender = ebs_recordOf(detector, esm_IO_ASCII);
  data.replace(from, to - from,
               "scan data:\n\"b\" ( 1, 2 ) feature = ebs_ObjectRef to " +
                   ebs_recordOf(vpr_BlobFeature(4, 4), esm_IO_ASCII) +
                   "\"c\" ( 3, 4 ) feature = ebs_ObjectRef to " + lender + "end_of_data\n");
  ebs_readRecord(fresh, data, esm_IO_ASCII);
  EXPECT_EQ(fresh.tagListE.size(), 2);
  EXPECT_EQ(fresh.feature(ebs_String("b")).patchWidth(), 4);
  EXPECT_EQ(fresh.feature(ebs_String("c")).patchWidth(), 6);

  ebs_expectEditsRefused(detector, {
      {"stride =               3", "stride =               0", "stride 0 is below 1"},
  });
  vlf_LocalDetector single = detector;
  single.featureArrE = vpr_BlobFeature(6, 6);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vlf_LocalDetector target;
    EXPECT_THAT(
        ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(single, type), type); }),
        HasSubstr("read( esm_InStream& inA ):\nthe feature arr is a 'vpr_BlobFeature', not an "
                  "ebs_ObjectCollection"));
  }
}

}  // namespace vlf_local_detector_test
