/*
 * Builds legacy module objects in memory and writes their records as test fixtures. One face model
 * graph feeds the landmark module's two pose models and each attribute module's patch transform. A
 * hand-set cascade fixes every attribute classifier's answer, and RecordOf serialises any object
 * through its own writer. WriteLegacyTestModules puts the four records into a directory, mixing
 * binary and text encodings.
 */
#include "vision/human_sensing/face_detector/testing/legacy_test_modules.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vde/LandmarkerModule.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vlf/BinClassifier.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"
#include "vision/zendrik_legacy/vlf/TwoPointPoseEstimator.h"
#include "vision/zendrik_legacy/vop/SclOp.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace human_sensing {
namespace testing {
namespace {

// One graph node: its id and its 3D position.
struct Node {
  int32 id;
  float x, y, z;
};

egp_SpatialGraph GraphOf(std::initializer_list<Node> nodes) {
  egp_SpatialGraph graph;
  for (const Node& n : nodes) {
    egp_SpatialNode& node = graph.addNode();
    node.id(n.id);
    node.position(ets_Float3DVec(n.x, n.y, n.z));
  }
  return graph;
}

// A frontal face model of the detector's six keypoints (eyes 0 and 1, nose
// tip 9, mouth centre 45, ear tragions 240 and 241) and a point 100 behind
// the nose tip, with the extra nodes.
egp_SpatialGraph FaceModel(ExtraNodes extraA) {
  // The keypoints are symmetric in x: the eyes sit at ±5, the tragions at ±11 and 8 behind, and
  // the nose tip 3 in front.
  egp_SpatialGraph graph = GraphOf({{0, -5, -3, 0},
                                    {1, 5, -3, 0},
                                    {9, 0, 2, 3},
                                    {45, 0, 7, 0},
                                    {240, -11, 2, -8},
                                    {241, 11, 2, -8},
                                    {100, 0, 2, -7}});
  // With countA 6 and twinEveryA 3, k = 2 and k = 5 are twins taking keypoints[0] = 0 and
  // keypoints[1] = 1, while the rest get ids 1000, 1001, 1003 and 1004. After six twins the
  // keypoint index wraps around.
  const int32 keypoints[] = {0, 1, 9, 45, 240, 241};
  for (int k = 0; k < extraA.countA; ++k) {
    const bool twin = extraA.twinEveryA > 0 && k % extraA.twinEveryA == extraA.twinEveryA - 1;
    egp_SpatialNode& node = graph.addNode();
    node.id(twin ? keypoints[k / extraA.twinEveryA % 6] : 1000 + k);
    // Positions cycle with k, with x in -6..6, y in -5..5 and z in -3..3; for example, k = 12
    // lands at (6, -4, 2).
    node.position(ets_Float3DVec(static_cast<float>(k % 13 - 6), static_cast<float>(k % 11 - 5),
                                 static_cast<float>(k % 7 - 3)));
  }
  return graph;
}

// Five 4 x 4 stages adding 1, 1, 1, -4 and 1 to the activity with
// rejection at 0: every window is rejected at stage 3 with confidence
// 1 + 2 + 3 = 6. The ground variance keeps flat windows from the
// normaliser's refusal.
vlf_CompactRectFeature RejectedAtStageThree() {
  const int32 adds[] = {16, 16, 16, -64, 16};
  vlf_CompactRectFeature feature;
  feature.dataE.patchWidthE = 4;
  feature.dataE.patchHeightE = 4;
  feature.invAreaE = 1.0f / 16.0f;
  feature.groundVarianceE = 1;
  // The three per-stage arrays are sized to the same five stages that the loop below fills.
  feature.dataE.stageSizeArrE.size(5, false);
  feature.dataE.rejThrArrE.size(5, false);
  feature.dataE.itemsE.size(5, false);
  // Each stage holds one item whose whole activity array is set to that stage's amount, with
  // rejection threshold 0.
  for (int32 s = 0; s < 5; ++s) {
    feature.dataE.stageSizeArrE[s] = 1;
    feature.dataE.rejThrArrE[s] = 0;
    vlf_CompactRectData& item = feature.dataE.itemsE[s];
    item.create(4, 4, 0, 0, 1, 1, 18);
    for (int8& act : item.actArrE) act = static_cast<int8>(adds[s]);
    item.actShiftE = 12;
  }
  feature.resetActiveStages();
  return feature;
}

}  // namespace

// Copies out.size() bytes from the stream's memory, so zero bytes inside a binary record are kept
// rather than ending the string.
std::string RecordOf(const ebs_Object& objectA, bool binaryA) {
  esm_OutMemStream out(binaryA ? esm_IO_BINARY : esm_IO_ASCII);
  objectA.write(out);
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

// Both pose graphs use the same face model. id1E and id2E name node 100 and the nose tip 9, and
// both nodes exist in every FaceModel graph whatever the extra nodes.
std::string LandmarkModuleRecord(bool binaryA, ExtraNodes extraA) {
  // vtk_init runs in each builder before any legacy object is made, so either builder can be
  // called first.
  vtk_init();
  vlf_TwoPointPoseEstimator pose;
  pose.graph1E = FaceModel(extraA);
  pose.graph2E = FaceModel(extraA);
  pose.id1E = 100;
  pose.id2E = 9;
  pose.sphericZCorrectionE = true;
  vde_LandmarkerModule module;
  module.localDetectorE = vde_LocalDetectorSequence();
  module.poseEstimatorE = pose;
  return RecordOf(module, binaryA);
}

// The classifier's 4 x 4 patch size matches the feature's patch. factorA and offsetA go only to
// the logistic operator, and the answer they fix is what AttributeModuleValue computes.
std::string AttributeModuleRecord(float factorA, float offsetA, bool binaryA, ExtraNodes extraA) {
  vtk_init();
  vlf_PatchImageTrafo trafo;
  trafo.refGraphE = FaceModel(extraA);
  trafo.depthFitE = false;
  trafo.refDistanceE = vde_RefDistance(0, 1, 4);
  vlf_BinClassifier classifier;
  classifier.patchSizeE = vlf_PatchSize(4, 4);
  classifier.borderE = 2;
  classifier.patchTrafoE = trafo;
  classifier.featureE = RejectedAtStageThree();
  classifier.stageBaseE = 0.5f;
  classifier.confOperatorE = vop_LogitSclOp(factorA, offsetA, 0, 1);
  vcl_BinClassifierModule module;
  module.classifierE = classifier;
  return RecordOf(module, binaryA);
}

// kJoy gives 1 / (1 + e^-1.5) ≈ 0.818, kLeftEyeClosed gives 1 / (1 + e^-0.5) ≈ 0.622 and
// kRightEyeClosed gives 1 / (1 + e^-3) ≈ 0.953.
double AttributeModuleValue(float factorA, float offsetA) {
  return 1.0 / (1.0 + std::exp(-(1.5 * factorA + offsetA)));
}

// The left-eye file is written as text and the others as binary, so a load of all four covers both
// encodings. The directory must already exist, since std::ofstream creates no directories.
bool WriteLegacyTestModules(const std::string& directoryA) {
  const struct {
    const char* name;
    std::string record;
  } files[] = {
      {"LMprec_600.emd", LandmarkModuleRecord(true)},
      {"BCLjoy_200.emd", AttributeModuleRecord(kJoy.factor, kJoy.offset, true)},
      {"BCLlefteyeclosed_200.emd",
       AttributeModuleRecord(kLeftEyeClosed.factor, kLeftEyeClosed.offset, false)},
      {"BCLrighteyeclosed_200.emd",
       AttributeModuleRecord(kRightEyeClosed.factor, kRightEyeClosed.offset, true)},
  };
  for (const auto& file : files) {
    // Opening in binary mode keeps the record's bytes unchanged where a platform would otherwise
    // translate line ends.
    std::ofstream out(directoryA + "/" + file.name, std::ios::binary);
    out << file.record;
    // The first file that fails to open or write returns false at once, leaving any earlier files
    // in place.
    if (!out) return false;
  }
  return true;
}

}  // namespace testing
}  // namespace human_sensing
