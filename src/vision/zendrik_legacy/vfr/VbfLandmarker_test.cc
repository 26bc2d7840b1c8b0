// The bit-image landmarker module: single detectors and collections, the
// template graph, refused detectors, its work detector and its record.
#include "vision/zendrik_legacy/vfr/VbfLandmarker.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vfr/TestBitDetector.h"

namespace vfr_vbf_landmarker_test {

using ::testing::HasSubstr;

// Builds the input every case feeds to in(): a 64x48 byte image and a main graph with ids 0, 1 and
// 2 at (10,20), (30,20) and (20,30).
epi_CommonDCR bitCarrier() {
  epi_CommonDCR carrier;
  eim_ByteImage image;
  image.size(64, 48);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{0, 10, 20, 0}, {1, 30, 20, 0}, {2, 20, 30, 0}}));
  return carrier;
}

// The dynamic_cast throws std::bad_cast if the slot holds something other than a graph.
const egp_SpatialGraph& slotGraph(const epi_CommonDCR& carrierA, uint32 slotA) {
  return dynamic_cast<const egp_SpatialGraph&>(carrierA.object(slotA));
}

// The three detectors run in turn on the same graph, and the carrier gets their mean confidence:
// (0.2 + 0.5 + 0.8) / 3 = 0.5.
TEST(VfrVbfLandmarkerTest, CollectionsRefineInTurnAndAverage) {
  vfd_init();
  ebs_ObjectArr detectors;
  detectors.add() = vfd_FakeBitDetector(0.2f, 1);
  detectors.add() = vfd_FakeBitDetector(0.5f, 2);
  detectors.add() = vfd_FakeBitDetector(0.8f, 4);
  vfr_VbfLandmarker module;
  module.detectorE = detectors;
  module.processApprovedOnly(false);
  epi_CommonDCR carrier = bitCarrier();
  // A toolkit graph already in the slot (id 99) shows that, with no template graph, in() leaves
  // epi_TOOLKIT_GRAPH as it was.
  carrier.set(epi_TOOLKIT_GRAPH, egp_testGraph({{99, 1, 1, 0}}));
  module.in(carrier);
  EXPECT_FLOAT_EQ(carrier.confidence(), 0.5f);
  EXPECT_EQ(slotGraph(carrier, epi_MAIN_SPATIAL_GRAPH).position(0), ets_Float3DVec(17, 20, 0));
  // Without a template graph the toolkit graph stays.
  EXPECT_EQ(slotGraph(carrier, epi_TOOLKIT_GRAPH).id(0), 99);
  EXPECT_TRUE(module.out().ready());

  // A single detector and a template graph that keeps its pose.
  module.detectorE = vfd_FakeBitDetector(0.25f, 3);
  // Node 7 has no partner in the main graph. Its toolkit position (index 3) therefore comes only
  // from the warp fitted on the shared ids 0, 1 and 2.
  egp_SpatialGraph sdk = egp_testGraph({{0, 0, 0, 0}, {1, 20, 0, 0}, {2, 10, 10, 0}, {7, 10, 0, 0}});
  // The matrix 2·identity must come through unchanged: this module keeps the template's own
  // principal matrix, and a22E checks that.
  sdk.principalMat(ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
  module.sdkGraph(sdk);
  carrier = bitCarrier();
  module.in(carrier);
  EXPECT_FLOAT_EQ(carrier.confidence(), 0.25f);
  const egp_SpatialGraph& toolkit = slotGraph(carrier, epi_TOOLKIT_GRAPH);
  ASSERT_EQ(toolkit.numberOfNodes(), 4);
  EXPECT_NEAR(toolkit.position(3).xE, 23, 1e-3);
  EXPECT_NEAR(toolkit.position(3).yE, 20, 1e-3);
  EXPECT_FLOAT_EQ(toolkit.principalMat().a22E, 2.0f);

  // An empty collection: confidence 0.
  module.detectorE = ebs_ObjectArr();
  carrier = bitCarrier();
  module.in(carrier);
  EXPECT_EQ(carrier.confidence(), 0.0f);
}

TEST(VfrVbfLandmarkerTest, RefusalsWorkDetectorAndRecord) {
  vfd_init();
  struct Case {
    ebs_ObjectRef detector;
    const char* error;
  } cases[] = {
      {ebs_ObjectRef(), "inProcess() const:\ndetector is missing"},
      {ebs_ObjectRef(ebs_IntObj(1)), "inProcess() const:\nIncorrect detector attached 'ebs_IntObj'"},
  };
  // Each case builds a fresh module so that no state from an earlier case carries over.
  for (const Case& c : cases) {
    vfr_VbfLandmarker module;
    module.processApprovedOnly(false);
    module.detectorE = c.detector;
    EXPECT_THAT(ebs_errorOf([&] { module.in(bitCarrier()); }), HasSubstr(c.error));
  }
  // One foreign element is enough to refuse the collection, and the error names that element's
  // class.
  ebs_ObjectArr mixed;
  mixed.add() = vfd_FakeBitDetector(0.5f, 0);
  mixed.add() = ebs_IntObj(2);
  vfr_VbfLandmarker module;
  module.processApprovedOnly(false);
  module.detectorE = mixed;
  EXPECT_THAT(ebs_errorOf([&] { module.in(bitCarrier()); }),
              HasSubstr("Incorrect detector attached 'ebs_IntObj'"));

  // The work detector shares a single detector.
  module.detectorE = vfd_FakeBitDetector(0.75f, 0);
  // actArr() throws before init() has prepared a work detector.
  EXPECT_THAT(ebs_errorOf([&] { module.actArr(); }), HasSubstr("no work detector"));
  module.init();
  EXPECT_TRUE(module.initialized());
  module.in(bitCarrier());
  // A single detector is shared as the work detector, so actArr() shows its activity from the last
  // run, 0.75.
  EXPECT_FLOAT_EQ(module.actArr()[0], 0.75f);

  ebs_expectRoundTrip(module, false);
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("1.00\ndetector =  ebs_ObjectRef to vfd_FakeBitDetector"));
  vfr_VbfLandmarker seeded;
  seeded.sdkGraph(egp_testGraph({{0, 1, 2, 0}}));
  ebs_expectRoundTrip(seeded);
  // Reading seeded's record replaces module's detector with seeded's empty one and clears the
  // initialized flag.
  ebs_readRecord(module, ebs_recordOf(seeded, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_FALSE(module.initialized());
  EXPECT_TRUE(module.detectorE.empty());
}

}  // namespace vfr_vbf_landmarker_test
