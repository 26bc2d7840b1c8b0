// The scan revisor: the detector's ranges and window, the choice of the
// detection, and its records.
#include "vision/zendrik_legacy/vtr/ScanRevisor.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"

namespace vtr_scan_revisor_test {

// Reports one detection per activity (detection i at (i, 0) with scale 1)
// and remembers the ranges and window it was given; its graph is one node
// (id 9) at the detection's corner.
class RecordingDetector : public vde_Detector {
 public:
  int32 patchWidth() const override { return 20; }
  int32 patchHeight() const override { return 20; }
  using vde_Detector::process;
  // Stores the region it was given and clears the output first, so each call reports only the
  // current activities.
  int32 process(const eim_ByteImage&, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override {
    regionE = regionA;
    infoArrA.shrink(0);
    for (size_t i = 0; i < activitiesE.size(); ++i) {
      // Detection i sits at x = i, so the output graph's node position shows which detection was
      // chosen.
      infoArrA.add(vde_DetInfo(ets_Float3DVec(static_cast<float>(i), 0, 1), activitiesE[i], 0, 0,
                               0, 0, 1));
    }
    return infoArrA.size();
  }
  // Frees the graph first so the result has exactly one node, id 9, unlike the id 4 node the tests
  // preload.
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override {
    graphA.free();
    egp_SpatialNode& node = graphA.addNode();
    node.id(9);
    node.position(infoA.ulsE);
    return true;
  }
  bool setScaleRange(float minA, float maxA) override {
    // Each setter stores its two arguments; the tests check a size of 2 to prove the call
    // happened.
    scaleE = {minA, maxA};
    return true;
  }
  // This setter and process are const, hence the mutable rollE and regionE.
  bool setRollRange(float startA, float extentA) const override {
    rollE = {startA, extentA};
    return true;
  }
  bool setPanRange(float startA, float extentA) override {
    panE = {startA, extentA};
    return true;
  }

  std::vector<float> activitiesE;
  std::vector<float> scaleE;
  mutable std::vector<float> rollE;
  std::vector<float> panE;
  mutable ets_IntRect regionE;
};

// The signature process names in its error, compared verbatim.
const char kProcess[] =
    "float vtr_ScanRevisor::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const";

// Nodes 0 and 1 50 apart (spread 25 about (15, 20)); pose tilt 0, pan 20,
// roll 10.
egp_SpatialGraph posedFace() {
  // (0, 0) to (30, 40) is 50 apart, which becomes the reference distance the scale range is built
  // around.
  egp_SpatialGraph graph = egp_testGraph({{{0, 0, 0, 0}}, {{1, 30, 40, 0}}});
  graph.principalMat(vde_poseMat(ets_Float3DVec(0, 20, 10), vde_EULER_CONVENTION_1));
  return graph;
}

class VtrScanRevisor : public ::testing::Test {
 protected:
  // Declared first so vtr_init runs before the image and detector members are built.
  const bool initE = (vtr_init(), true);
  const eim_ByteImage imageE{8, 8, false};
  RecordingDetector detectorE;
};

TEST_F(VtrScanRevisor, NarrowsTheDetectorToTheFace) {
  vtr_ScanRevisor revisor;
  EXPECT_TRUE(revisor.requiresExternalDetector());
  EXPECT_EQ(revisor.detectorPtr(), nullptr);
  egp_SpatialGraph out;
  // Without a detector process raises and never reaches the search.
  const std::string error = ebs_errorOf([&] { revisor.process(imageE, posedFace(), out); });
  EXPECT_EQ(error, std::string("ert_Error ") + kProcess + ":\nno detector specified");

  revisor.sizeRatioE = 4;
  revisor.rollRangeE = 30;
  revisor.panRangeE = 16;
  revisor.detectorPtr(&detectorE);
  EXPECT_EQ(revisor.detectorPtr(), &detectorE);
  // No activities means no detections: the answer is 0 and out keeps its zero nodes.
  EXPECT_EQ(revisor.process(imageE, posedFace(), out), 0.0f);
  ASSERT_EQ(detectorE.scaleE.size(), 2u);
  // sqrt(4) = 2, so the range is 50 / 2 = 25 to 50 * 2 = 100.
  EXPECT_FLOAT_EQ(detectorE.scaleE[0], 25);
  EXPECT_FLOAT_EQ(detectorE.scaleE[1], 100);
  ASSERT_EQ(detectorE.rollE.size(), 2u);
  // Roll 10 minus half of 30 is -5; the pan start below is 20 minus half of 16, that is 12.
  EXPECT_NEAR(detectorE.rollE[0], -5, 1e-4);
  EXPECT_EQ(detectorE.rollE[1], 30);
  ASSERT_EQ(detectorE.panE.size(), 2u);
  EXPECT_NEAR(detectorE.panE[0], 12, 1e-4);
  EXPECT_EQ(detectorE.panE[1], 16);
  // The unit box rule: a 25-pixel square about (15, 20), truncated.
  EXPECT_EQ(detectorE.regionE, ets_IntRect(2, 7, 27, 32));
  EXPECT_EQ(out.numberOfNodes(), 0);
  // The stored sensitivity is not passed to the detector by process.
  EXPECT_TRUE(revisor.setSensitivity(0.25f));
  EXPECT_EQ(revisor.sensitivityE, 0.25f);
}

TEST_F(VtrScanRevisor, AnswersTheStrongestDetection) {
  vtr_ScanRevisor revisor;
  revisor.sizeRatioE = 1;
  revisor.detectorPtr(&detectorE);
  struct Case {
    std::vector<float> activities;
    float confidence;
    float nodeX;  // -1: the output graph is untouched
  };
  // Cases in order: none found, a negative first detection despite a stronger second, a tie at 0.7
  // won by index 1, and a single detection at index 0.
  const Case cases[] = {
      {{}, 0, -1},
      {{-0.5f, 2.0f}, -1, -1},
      {{0.2f, 0.7f, 0.7f, 0.1f}, 0.7f, 1},
      {{0.9f}, 0.9f, 0},
  };
  for (const Case& c : cases) {
    detectorE.activitiesE = c.activities;
    // The preloaded node id 4 shows whether process rewrote the graph.
    egp_SpatialGraph out = egp_testGraph({{{4, 5, 5, 0}}});
    EXPECT_EQ(revisor.process(imageE, posedFace(), out), c.confidence);
    ASSERT_EQ(out.numberOfNodes(), 1);
    if (c.nodeX < 0) {
      EXPECT_EQ(out.node(0)->id(), 4);
    } else {
      EXPECT_EQ(out.node(0)->id(), 9);
      EXPECT_EQ(out.node(0)->position().xE, c.nodeX);
    }
  }
}

TEST_F(VtrScanRevisor, Records) {
  vtr_ScanRevisor revisor;
  revisor.regionE.scaleE = 1.5f;
  revisor.refDistanceE.init(3, 4, 60);
  revisor.sizeRatioE = 4;
  revisor.rollRangeE = 30;
  revisor.panRangeE = 20;
  revisor.sensitivityE = 0.5f;
  revisor.detectorPtr(&detectorE);
  // The round trip must not carry the detector pointer, which is neither streamed nor copied.
  ebs_ObjectPtr back = ebs_expectRoundTrip(revisor);
  EXPECT_EQ(dynamic_cast<vtr_ScanRevisor&>(*back).detectorPtr(), nullptr);

  const std::string text = ebs_recordOf(revisor, esm_IO_ASCII);
  const std::string region = ebs_textOf(revisor.regionE);
  const std::string distance = ebs_textOf(revisor.refDistanceE);
  // The text record pads each key to 15 characters and prints the version as 1.01.
  EXPECT_NE(text.find("1.01\nregion =       " + region + "\nref distance = " + distance +
                      "\nsize ratio =   4\nroll range =   30\npan range =    20\n"
                      "sensitivity =  0.5\n"),
            std::string::npos)
      << text;

  // Version 1.00 has no reference distance: the target's stays.
  std::string old = text;
  // Turns the record into a 1.00 one by changing the version and deleting the ref distance line up
  // to the size ratio key.
  old.replace(old.find("1.01"), 4, "1.00");
  const size_t from = old.find("ref distance = ");
  old.erase(from, old.find("size ratio") - from);
  vtr_ScanRevisor fromOld;
  // Preset so that an untouched reference distance can be told from a read one: id1E stays 5 and
  // valueE stays 7.
  fromOld.refDistanceE.init(5, 6, 7);
  ebs_readRecord(fromOld, old, esm_IO_ASCII);
  EXPECT_EQ(fromOld.refDistanceE.id1E, 5);
  EXPECT_EQ(fromOld.refDistanceE.valueE, 7);
  EXPECT_EQ(fromOld.sizeRatioE, 4);
  EXPECT_EQ(fromOld.sensitivityE, 0.5f);

  // Binary: the version, the box rule, the distance, four floats.
  esm_OutMemStream regionBytes(esm_IO_BINARY);
  revisor.regionE.write(regionBytes);
  esm_OutMemStream distanceBytes(esm_IO_BINARY);
  revisor.refDistanceE.write(distanceBytes);
  EXPECT_EQ(ebs_recordOf(revisor, esm_IO_BINARY),
            ebs_binaryHeader(0x42900A, 101) + ebs_bytesOf(regionBytes) +
                ebs_bytesOf(distanceBytes) + ebs_rawBytes(4.0f) + ebs_rawBytes(30.0f) +
                ebs_rawBytes(20.0f) + ebs_rawBytes(0.5f));

  // A misspelt pan range key and version 1.02, newer than the 1.01 this code writes, must both be
  // refused.
  ebs_expectEditsRefused(revisor, {{"pan range =", "pan rnage =", "pan range ="},
                                   {"1.01", "1.02", "version"}});
}

}  // namespace vtr_scan_revisor_test
