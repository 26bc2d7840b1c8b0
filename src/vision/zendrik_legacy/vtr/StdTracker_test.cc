// The single-face tracker: time keeping, the detection and revision
// schedule, losing and finding the face, the setters and the record.
#include "vision/zendrik_legacy/vtr/StdTracker.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vtr/ScanRevisor.h"
#include "vision/zendrik_legacy/vtr/TestParts.h"

namespace vtr_std_tracker_test {

using ::testing::HasSubstr;

// Detector activity 0.8, flow confidence 0.9 moving by 1, revisor
// confidence 0.7 moving by 3; detection interval (0.5, 2) and revision
// interval (100, 100) at quality 1; threshold 0.99.
vtr_StdTracker configuredTracker(float detectorActivityA = 0.8f) {
  vte_init();
  vtr_StdTracker tracker;
  vte_ScriptedDetector detector;
  detector.scriptE = {detectorActivityA, 0.0f};
  vte_ScriptedFlow flow;
  flow.scriptE = {0.9f, 1.0f};
  vte_ScriptedRevisor revisor;
  revisor.scriptE = {0.7f, 3.0f};
  tracker.detectorE = static_cast<const ebs_Object&>(detector);
  tracker.flowE = static_cast<const ebs_Object&>(flow);
  tracker.revisorE = static_cast<const ebs_Object&>(revisor);
  tracker.detectionIntervalE = vtr_Range(0.5f, 2);
  tracker.revisionIntervalE = vtr_Range(100, 100);
  tracker.graphSimThrE = vtr_Range(0.99f, 0.99f);
  return tracker;
}

template <class Part>
const Part& partOf(const ebs_ObjectRef& refA) {
  return dynamic_cast<const Part&>(*refA.ptr());
}

class VtrStdTracker : public ::testing::Test {
 protected:
  const bool initE = (vte_init(), true);
  const eim_ByteImage imageE{8, 8, false};
  vde_TrackInfoArr tracksE;
};

TEST_F(VtrStdTracker, TimeStamps) {
  vtr_StdTracker tracker = configuredTracker();
  tracker.reset();
  tracker.process(imageE, -1, tracksE);
  EXPECT_EQ(tracker.time(), 1.0 / 30);
  tracker.process(imageE, -1, tracksE);
  EXPECT_EQ(tracker.time(), 1.0 / 30 + 1.0 / 30);

  // Back in time: reset first, so the detector runs again at once.
  tracker.process(imageE, 5, tracksE);
  const int32 runs = partOf<vte_ScriptedDetector>(tracker.detectorE).runsE;
  tracker.process(imageE, 5.1, tracksE);
  EXPECT_EQ(partOf<vte_ScriptedDetector>(tracker.detectorE).runsE, runs);
  tracker.process(imageE, 2, tracksE);
  EXPECT_EQ(partOf<vte_ScriptedDetector>(tracker.detectorE).runsE, runs + 1);
  EXPECT_EQ(tracker.time(), 2.0);
}

TEST_F(VtrStdTracker, DetectionSchedule) {
  vtr_StdTracker tracker = configuredTracker();
  tracker.filterE = static_cast<const ebs_Object&>(vte_ShiftFilter());
  EXPECT_EQ(tracker.detectionInterval(), 0.5f);
  const vte_ScriptedDetector& detector = partOf<vte_ScriptedDetector>(tracker.detectorE);
  const vte_ScriptedFlow& flow = partOf<vte_ScriptedFlow>(tracker.flowE);
  const vte_ScriptedRevisor& revisor = partOf<vte_ScriptedRevisor>(tracker.revisorE);
  const vte_ShiftFilter& filter = partOf<vte_ShiftFilter>(tracker.filterE);

  // The first frame: no graph to revise, so the detector finds the face.
  EXPECT_EQ(tracker.process(imageE, 0, tracksE), 1);
  EXPECT_EQ(detector.runsE, 1);
  EXPECT_EQ(revisor.runsE, 0);
  EXPECT_EQ(flow.initsE, 1);
  ASSERT_EQ(tracksE.size(), 1);
  EXPECT_EQ(tracksE[0].idE, 0);
  EXPECT_EQ(tracksE[0].confE, 0.8f);
  EXPECT_EQ(tracksE[0].graphE.node(1)->position().xE, 10);

  // Within D: the flow carries the face (by 1), nothing else runs, the
  // filter still does (it agrees with the graph, so nothing resets).
  const int32 resets = filter.resetsE;
  EXPECT_EQ(tracker.process(imageE, 0.5, tracksE), 1);
  EXPECT_EQ(detector.runsE, 1);
  EXPECT_EQ(flow.initsE, 1);
  EXPECT_EQ(tracksE[0].confE, 0.9f);
  EXPECT_EQ(tracksE[0].graphE.node(1)->position().xE, 11);
  EXPECT_EQ(filter.resetsE, resets);

  // The first frame more than D after the last run: the detector searches
  // again; its graph disagrees with the flow's and replaces it.
  EXPECT_EQ(tracker.process(imageE, 0.75, tracksE), 1);
  EXPECT_EQ(detector.runsE, 2);
  EXPECT_EQ(flow.initsE, 2);
  EXPECT_EQ(tracksE[0].graphE.node(1)->position().xE, 10);
  EXPECT_EQ(detector.sensitivityE, 0.0f);
}

TEST_F(VtrStdTracker, LostFace) {
  vtr_StdTracker tracker = configuredTracker(0);
  tracksE.size(2, false);
  EXPECT_EQ(tracker.process(imageE, 0, tracksE), 0);
  EXPECT_EQ(tracksE.size(), 0);
  EXPECT_EQ(tracker.process(imageE, 0.1, tracksE), 0);
  EXPECT_EQ(partOf<vte_ScriptedDetector>(tracker.detectorE).runsE, 2);

  // No detector: nothing happens; a wrong one is an error.
  vtr_StdTracker none;
  tracksE.size(1, false);
  EXPECT_EQ(none.process(imageE, 0, tracksE), 0);
  EXPECT_EQ(tracksE.size(), 1);
  none.detectorE = static_cast<const ebs_Object&>(vtr_Range());
  EXPECT_THAT(ebs_errorOf([&] { none.process(imageE, 0, tracksE); }),
              HasSubstr(":\nwrong detector (vtr_Range) attached"));
}

TEST_F(VtrStdTracker, Setters) {
  vtr_StdTracker tracker = configuredTracker();
  EXPECT_THAT(ebs_errorOf([&] { tracker.setQuality(1.5f); }),
              HasSubstr("bool vtr_StdTracker::setQuality( float qualityA ):\nquality out of range "
                        "(allowed range is 0.0 ... 1.0)"));
  EXPECT_THAT(ebs_errorOf([&] { tracker.setSmoothness(-0.1f); }),
              HasSubstr("bool vtr_StdTracker::setSmoothness( float smoothnessA ):\nsmoothness out "
                        "of range (allowed range is 0.0 ... 1.0)"));
  EXPECT_EQ(tracker.qualityE, 1.0f);
  EXPECT_EQ(tracker.smoothnessE, 0.0f);
  EXPECT_TRUE(tracker.setRollRange(-10, 30));
  EXPECT_EQ(tracker.rollRangeE.maxE, 20.0f);
  EXPECT_TRUE(tracker.setSensitivity(0.25f));
  tracker.detectorSensitivityOffsetE = 0.5f;
  tracker.process(imageE, 0, tracksE);
  const vte_ScriptedDetector& detector = partOf<vte_ScriptedDetector>(tracker.detectorE);
  EXPECT_EQ(detector.sensitivityE, 0.75f);
  EXPECT_EQ(detector.rollE[0], -10.0f);
  EXPECT_EQ(detector.rollE[1], 30.0f);
}

TEST_F(VtrStdTracker, Records) {
  vtr_StdTracker tracker = configuredTracker();
  tracker.regionE = ets_IntRect(1, 2, 30, 40);
  tracker.frameRateE = 25;
  ebs_expectRoundTrip(tracker, false);
  const std::string text = ebs_recordOf(tracker, esm_IO_ASCII);
  EXPECT_EQ(text.find("vtr_StdTracker 1.00\ndetector =            "), 0u) << text;
  EXPECT_THAT(text, HasSubstr("\ndetector sensitivity =        0\ndetector sensitivity offset = 0\n"
                              "quality =             1\nsmoothness =          0\n"
                              "frame rate =          25\n"));

  // Without "region =" the region keeps its value.
  const size_t from = text.find("region =");
  const std::string noRegion = text.substr(0, from) + text.substr(text.find("scale range ="));
  vtr_StdTracker fromText;
  ebs_readRecord(fromText, noRegion, esm_IO_ASCII);
  EXPECT_EQ(fromText.regionE, ets_IntRect(0, 0, 0, 0));
  EXPECT_EQ(fromText.frameRateE, 25.0f);

  // Parts of the wrong classes are refused; nothing changes.
  vtr_StdTracker wrong;
  wrong.flowE = static_cast<const ebs_Object&>(vtr_Range());
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vtr_StdTracker target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(wrong, type), type); }),
                HasSubstr("the flow is a 'vtr_Range', not a vtr_Flow"));
    EXPECT_TRUE(target.flowE.empty());
  }
  // A seed of the object-load fuzzer with the module's own classes.
  vtr_StdTracker seed;
  seed.revisorE = static_cast<const ebs_Object&>(vtr_ScanRevisor());
  seed.detectionIntervalE = vtr_Range(0.5f, 2);
  ebs_expectRoundTrip(seed);
}

}  // namespace vtr_std_tracker_test
