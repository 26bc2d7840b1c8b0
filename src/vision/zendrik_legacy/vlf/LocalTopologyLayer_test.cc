// The topology layers and the layer detector: the lens-shaped scan and its
// stage weights, the prior of the predicted position, refused records, and
// the detector around its layers.
#include "vision/zendrik_legacy/vlf/LocalTopologyLayer.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/LocalTopologyLayerDetector.h"
#include "vision/zendrik_legacy/vlf/TestBlobFeature.h"
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

namespace vlf_topology_layer_test {

using ::testing::HasSubstr;

// A flat face of three nodes: the eyes 1 and 2 twenty apart, the mouth 3.
vtp_Topology flatFace() {
  ebs_IntArr ids;
  ets_FloatVec positions;
  ets_FloatVec precisions;
  const float nodes[3][3] = {{-10, 0, 0}, {10, 0, 0}, {0, 15, 5}};
  for (int32 i = 0; i < 3; ++i) {
    ids.add(i + 1);
    for (float c : nodes[i]) positions.add(c);
  }
  for (int32 pair = 0; pair < 3; ++pair) {
    for (float value : {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f}) precisions.add(value);
  }
  vtp_Topology topology;
  topology.init(ids, positions, precisions);
  return topology;
}

// The face 50, 40 to the right and down of the model's origin.
egp_SpatialGraph face() { return egp_testGraph({{1, 40, 40, 0}, {2, 60, 40, 0}, {3, 50, 55, 0}}); }

// A layer whose only featured node is the mouth, with the given cascade.
vlf_LocalTopologyLayer mouthLayer(const vlf_Feature& featureA) {
  vpr_init();
  vlf_LocalTopologyLayer layer;
  layer.topologyFitE = vtp_TopologyFit();
  layer.refDistanceE = vde_RefDistance(1, 2, 20);
  layer.featureSetE.set(3, featureA);
  layer.featureSetE.mergeBlocks();
  layer.initFeatures(false, ebs_IntAssoc());
  return layer;
}

float runLayer(const vlf_LocalTopologyLayer& layerA, vtp_Detection& detectionA) {
  egp_SpatialGraph graph = face();
  return layerA.process(vpr_blobImage(120, 100, {}), flatFace(), graph, detectionA);
}

TEST(VlfLocalTopologyLayerTest, LensScanStageWeightsAndPrior) {
  // A cascade that passes all of its 9 stages everywhere: every position of
  // the 12 x 12 lens counts 1. Rows at |y - cy| = 0 .. 6 hold 13, 13, 13,
  // 11, 9, 5 and 1 columns: 117 positions, plus the prior's 1.
  vtp_Detection detection;
  EXPECT_FLOAT_EQ(runLayer(mouthLayer(vpr_StageFeature(4, 4, 9, 9)), detection), 118.0f);
  ASSERT_EQ(detection.idArr().size(), 3);

  // With the default stage base 0.3, N = 9: a 9-stage cascade that stops
  // after stage 1 counts 0.3^8 a position, one that stops at once nothing.
  EXPECT_FLOAT_EQ(runLayer(mouthLayer(vpr_StageFeature(4, 4, 9, 1)), detection),
                  1.0f + static_cast<float>(117 * std::pow(0.3, 8)));
  EXPECT_FLOAT_EQ(runLayer(mouthLayer(vpr_StageFeature(4, 4, 9, 0)), detection), 1.0f);

  // A cascade of fewer than 9 stages never counts: the prior alone, at the
  // predicted position with covariance (100^2 / 2) / 200 = 25 per axis.
  vtp_Detection prior;
  EXPECT_FLOAT_EQ(runLayer(mouthLayer(vpr_StageFeature(4, 4, 8, 8)), prior), 1.0f);
  EXPECT_NEAR(prior.pos(2).xE, 50, 1e-3);
  EXPECT_NEAR(prior.pos(2).yE, 55, 1e-3);
  EXPECT_NEAR(prior.prec(2).xE, 1.0f / 25, 1e-6);
  EXPECT_NEAR(prior.prec(2).yE, 0, 1e-6);
  EXPECT_NEAR(prior.prec(2).zE, 1.0f / 25, 1e-6);
  EXPECT_EQ(prior.positions(), 1);

  // A second run adds to the detection; "replace detections" replaces the
  // node's, "reset detection" drops everything first.
  vlf_LocalTopologyLayer layer = mouthLayer(vpr_StageFeature(4, 4, 8, 8));
  runLayer(layer, prior);
  EXPECT_EQ(prior.detections(), 2);
  layer.replaceDetectionsE = true;
  runLayer(layer, prior);
  EXPECT_EQ(prior.detections(), 1);
}

TEST(VlfLocalTopologyLayerTest, PanDeviationAndMirroredFeatures) {
  // A cascade trained for pan 30 that passes all 9 stages everywhere: 117
  // lens positions and the prior when it is used, nothing when skipped.
  vpr_StageFeature turned(4, 4, 9, 9);
  turned.specsE.panE = 30;
  vtp_Detection detection;
  vlf_LocalTopologyLayer layer = mouthLayer(turned);
  struct Case {
    float maxPanDev;
    float facePan;
    float total;
  };
  // Skipped when its pan differs from the face's by more than "max pan dev".
  const Case cases[] = {{20, 0, 0}, {30, 0, 118}, {20, 30, 118}, {20, 55, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxPanDev * 100 + c.facePan);
    layer.maxPanDevE = c.maxPanDev;
    egp_SpatialGraph graph = face();
    graph.principalMat(vde_poseMat(ets_Float3DVec(0, c.facePan, 0), vde_EULER_CONVENTION_1));
    EXPECT_FLOAT_EQ(layer.process(vpr_blobImage(120, 100, {}), flatFace(), graph, detection),
                    c.total);
  }

  // With mirror pan the left eye's turned cascade also serves the right
  // eye, as a mirrored copy trained for pan -30; a frontal one does not.
  ebs_IntAssoc names;
  names.add(ebs_String("LeftEye"), 1);
  names.add(ebs_String("RightEye"), 2);
  vlf_LocalTopologyLayer eyes = mouthLayer(turned);
  eyes.featureSetE = ebs_ObjectISet();
  eyes.featureSetE.set(1, turned);
  eyes.featureSetE.mergeBlocks();
  eyes.initFeatures(false, names);
  EXPECT_EQ(eyes.workingFeatures(2), nullptr);
  EXPECT_FLOAT_EQ(runLayer(eyes, detection), 118);
  eyes.initFeatures(true, names);
  const ebs_ObjectArr* left = eyes.workingFeatures(1);
  const ebs_ObjectArr* right = eyes.workingFeatures(2);
  ASSERT_NE(right, nullptr);
  ASSERT_EQ(right->size(), 1);
  EXPECT_EQ(dynamic_cast<const vlf_Feature&>(left->object(0)).specs().panE, 30);
  EXPECT_EQ(dynamic_cast<const vlf_Feature&>(right->object(0)).specs().panE, -30);
  EXPECT_FLOAT_EQ(runLayer(eyes, detection), 2 * 118);
  // On a face turned to pan 30 the mirrored copy is 60 away.
  eyes.maxPanDevE = 20;
  egp_SpatialGraph graph = face();
  graph.principalMat(vde_poseMat(ets_Float3DVec(0, 30, 0), vde_EULER_CONVENTION_1));
  EXPECT_FLOAT_EQ(eyes.process(vpr_blobImage(120, 100, {}), flatFace(), graph, detection), 118);

  eyes.featureSetE.set(1, vpr_StageFeature(4, 4, 9, 9));
  eyes.featureSetE.mergeBlocks();
  eyes.initFeatures(true, names);
  EXPECT_EQ(eyes.workingFeatures(2), nullptr);
}

TEST(VlfLocalTopologyLayerTest, ReadRefusesUnusableLayers) {
  vlf_LocalTopologyLayer layer = mouthLayer(vpr_StageFeature(4, 4, 9, 9));
  ebs_expectRoundTrip(layer, false);
  // With a cascade of the library itself, in a layer detector: fuzzer seeds.
  vlf_LocalTopologyLayer seeded = layer;
  seeded.featureSetE.set(3, vlf_CompactRectFeature());
  seeded.featureSetE.mergeBlocks();
  ebs_expectRoundTrip(seeded);
  ebs_IntAssoc names;
  names.add(ebs_String("Mouth"), 3);
  vlf_LocalTopologyLayerDetector detector;
  detector.topologyE = flatFace();
  detector.idAssocE = names;
  detector.layerArrE.add() = seeded;
  ebs_expectRoundTrip(detector);
  EXPECT_THAT(ebs_recordOf(layer, esm_IO_ASCII),
              HasSubstr("1.00\n{\n\ttopology fit =       ebs_ObjectRef to vtp_TopologyFit"));
  ebs_expectEditsRefused(layer, {
      {"stage base =         0.3", "stage base = 1", "stage base 1 is not between 0 and 1"},
      {"scan height =        12", "scan height = 1", "scan height 1 is below 2"},
  });
  // The keys may come in any order and be missing.
  vlf_LocalTopologyLayer read;
  ebs_readRecord(read, "vlf_LocalTopologyLayer 1.00\n{ precision = 50 scan width = 4 }",
                 esm_IO_ASCII);
  EXPECT_FLOAT_EQ(read.precisionE, 50);
  EXPECT_EQ(read.scanWidthE, 4);
  EXPECT_EQ(read.scanHeightE, 12);

  vlf_LocalTopologyLayer unread;
  vtp_Detection detection;
  EXPECT_THAT(ebs_errorOf([&] { runLayer(unread, detection); }),
              HasSubstr("no working features available (was initFeatures() executed?)"));
}

TEST(VlfLocalTopologyLayerDetectorTest, RunsItsLayersOverOneTopology) {
  vpr_init();
  vlf_LocalTopologyLayerDetector detector;
  detector.topologyE = flatFace();
  egp_SpatialGraph in = face();
  in.principalMat(ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
  egp_SpatialGraph out;
  // No layers: 0, the input with its pose normalised.
  EXPECT_EQ(detector.process(vpr_blobImage(120, 100, {}), in, out), 0.0f);
  EXPECT_EQ(out.position(2), ets_Float3DVec(50, 55, 0));
  EXPECT_FLOAT_EQ(out.principalMat().a11E, 1.0f);

  // Blob cascades (two stages: with stage base 0.01, N = 2 and every
  // accepted position counts) on the three nodes pull the graph towards
  // blobs 2 pixels right of the face.
  ebs_IntAssoc names;
  names.add(ebs_String("LeftEye"), 1);
  names.add(ebs_String("RightEye"), 2);
  vlf_LocalTopologyLayer layer = mouthLayer(vpr_BlobFeature(4, 4));
  layer.featureSetE.set(1, vpr_BlobFeature(4, 4));
  layer.featureSetE.set(2, vpr_BlobFeature(4, 4));
  layer.featureSetE.mergeBlocks();
  layer.inputActivityE = 0.01f;
  layer.stageBaseE = 0.01f;
  detector.idAssocE = names;
  detector.layerArrE.add() = layer;
  detector.initFeatures();
  float total = detector.process(vpr_blobImage(120, 100, {{42, 40}, {62, 40}, {52, 55}}), face(), out);
  EXPECT_GT(total, 3.0f);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_GT(out.position(i).xE, face().position(i).xE + 1.0f) << i;
    EXPECT_LT(out.position(i).xE, face().position(i).xE + 2.5f) << i;
  }
  ebs_expectRoundTrip(detector, false);

  // Layers must be layers; assignment and reading need a node registry.
  vlf_LocalTopologyLayerDetector wrong(detector);
  wrong.layerArrE.add() = ebs_IntObj(1);
  vlf_LocalTopologyLayerDetector read;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(wrong, esm_IO_ASCII), esm_IO_ASCII); }),
              HasSubstr("layer 1 is a 'ebs_IntObj', not a vlf_LocalTopologyLayer"));
  detector.idAssocE.free();
  const std::string noAssoc = "initFeatures():\nthe id assoc is missing or not an ebs_IntAssoc";
  EXPECT_THAT(ebs_errorOf([&] { vlf_LocalTopologyLayerDetector copy(detector); }),
              HasSubstr(noAssoc));
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, ebs_recordOf(detector, esm_IO_ASCII), esm_IO_ASCII);
              }),
              HasSubstr(noAssoc));
}

}  // namespace vlf_topology_layer_test
