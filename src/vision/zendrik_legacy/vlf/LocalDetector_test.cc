// The cascade landmark refiner: blob features pull the reference graph onto
// planted blobs, undetected nodes stay at their scan starts, the confidence,
// the feature lookup, refused configurations and the record.
#include "vision/zendrik_legacy/vlf/LocalDetector.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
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
}

}  // namespace vlf_local_detector_test
