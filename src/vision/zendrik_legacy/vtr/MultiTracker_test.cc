// The multi-face tracker: starting, matching, dropping and merging tracks,
// blind regions, time keeping, the setters and the record.
#include "vision/zendrik_legacy/vtr/MultiTracker.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtr/StdTrack.h"
#include "vision/zendrik_legacy/vtr/TestParts.h"

namespace vtr_multi_tracker_test {

using ::testing::HasSubstr;

// Tracks that keep their faces (flow confidence 1, no motion) and are not
// revised within 100 time units; a detection replaces a track's graph
// unless it is nearly the same (threshold 0.99). Detection interval 1,
// match threshold 0.5, identity threshold 0.95.
vtr_MultiTracker configuredTracker() {
  vte_init();
  vtr_MultiTracker tracker;
  tracker.detectorE = static_cast<const ebs_Object&>(vte_PixelDetector());
  tracker.trackE = static_cast<const ebs_Object&>(vte_keepingTrack());
  tracker.detectionIntervalE = vtr_Range(1, 1);
  tracker.matchGraphSimThrE = 0.5f;
  tracker.identityGraphSimThrE = 0.95f;
  return tracker;
}

const vtr_StdTrack& stdTrack(const vtr_MultiTracker& trackerA, int32 indexA) {
  return dynamic_cast<const vtr_StdTrack&>(trackerA.track(indexA));
}

float cornerX(const vde_TrackInfo& infoA) { return infoA.graphE.node(0)->position().xE; }
float cornerY(const vde_TrackInfo& infoA) { return infoA.graphE.node(0)->position().yE; }

class VtrMultiTracker : public ::testing::Test, public vte_FaceImage {
 protected:
  VtrMultiTracker() : vte_FaceImage(100, 100) { vte_init(); }

  vde_TrackInfoArr tracksE;
};

TEST_F(VtrMultiTracker, StartsTracksAndWaitsForTheInterval) {
  vtr_MultiTracker tracker = configuredTracker();
  face(10, 10, 190);
  face(50, 10, 180);
  face(10, 50, 170);
  ASSERT_EQ(tracker.process(imageE, 0, tracksE), 3);
  ASSERT_EQ(tracksE.size(), 3);
  const float confidences[] = {0.9f, 0.8f, 0.7f};
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(tracksE[i].idE, i);
    EXPECT_EQ(tracksE[i].confE, confidences[i]);
  }
  EXPECT_EQ(cornerX(tracksE[1]), 50);

  // All faces followed and D not passed: no detector run.
  EXPECT_EQ(tracker.process(imageE, 1, tracksE), 3);
  EXPECT_EQ(vte_pixelDetectorOf(tracker).runsE, 1);
  // One track loses its face: the detector runs at once and finds it again,
  // a pixel away, which the track takes.
  vte_flowOf(stdTrack(tracker, 2)).scriptE.confidenceE = 0;
  imageE.pixels()[50 * 100 + 10] = 0;
  face(11, 50, 170);
  EXPECT_EQ(tracker.process(imageE, 1.5, tracksE), 3);
  EXPECT_EQ(vte_pixelDetectorOf(tracker).runsE, 2);
  EXPECT_EQ(tracksE[2].idE, 2);
  EXPECT_EQ(tracksE[2].confE, 0.7f);
  EXPECT_EQ(cornerX(tracksE[2]), 11);
}

TEST_F(VtrMultiTracker, MatchingIsGreedyAndNeedsAPositiveSimilarity) {
  vtr_MultiTracker tracker = configuredTracker();
  face(10, 10, 190);
  tracker.process(imageE, 0, tracksE);

  // Two detections near the track: one pixel off (similarity about 0.88)
  // before two pixels off (about 0.78). The closer one is injected, the
  // other starts a track.
  clear();
  face(11, 10, 190);
  face(10, 12, 180);
  ASSERT_EQ(tracker.process(imageE, 2, tracksE), 2);
  EXPECT_EQ(tracksE[0].idE, 0);
  EXPECT_EQ(cornerX(tracksE[0]), 11);
  EXPECT_EQ(tracksE[1].idE, 1);
  EXPECT_EQ(cornerY(tracksE[1]), 12);

  // Threshold 0: a detection sharing no node with the tracks (similarity
  // 0) matches none; without blind regions the missed tracks go.
  tracker.matchGraphSimThrE = 0;
  vte_pixelDetectorOf(tracker).firstIdE = 10;
  ASSERT_EQ(tracker.process(imageE, 4, tracksE), 2);
  EXPECT_EQ(tracksE[0].idE, 2);
  EXPECT_EQ(tracksE[1].idE, 3);
  EXPECT_EQ(tracksE[0].graphE.node(0)->id(), 10);
}

TEST_F(VtrMultiTracker, MissedTracksGoUnlessHiddenByBlindRegions) {
  for (bool blind : {false, true}) {
    SCOPED_TRACE(blind);
    vtr_MultiTracker tracker = configuredTracker();
    if (blind) {
      vde_BoxParam rule;
      rule.scaleE = 2;  // the box holds the face's corner pixel
      tracker.blindRegionE = static_cast<const ebs_Object&>(rule);
    }
    face(10, 10, 190);
    face(50, 50, 180);
    tracker.process(imageE, 0, tracksE);
    imageE.pixels()[50 * 100 + 50] = 0;
    ASSERT_EQ(tracker.process(imageE, 2, tracksE), blind ? 2 : 1);
    EXPECT_EQ(vte_pixelDetectorOf(tracker).runsE, 2);
    EXPECT_EQ(vte_pixelDetectorOf(tracker).blindAddedE, blind ? 2 : 0);
    EXPECT_EQ(tracksE[0].idE, 0);
  }
}

TEST_F(VtrMultiTracker, ConvergingTracksKeepTheOlder) {
  vtr_MultiTracker tracker = configuredTracker();
  face(10, 10, 180);
  face(50, 10, 190);
  tracker.process(imageE, 0, tracksE);
  vte_flowOf(stdTrack(tracker, 1)).scriptE.shiftE = -40;
  ASSERT_EQ(tracker.process(imageE, 0.5, tracksE), 1);
  EXPECT_EQ(tracksE[0].idE, 0);
  EXPECT_EQ(tracksE[0].confE, 0.8f);
}

TEST_F(VtrMultiTracker, TimeStamps) {
  vtr_MultiTracker tracker = configuredTracker();
  face(10, 10, 190);
  // Without time stamps the tracker counts frames; its tracks see -1 every
  // time, so their revision interval (0 here) never passes.
  vtr_StdTrack& prototype = dynamic_cast<vtr_StdTrack&>(*tracker.trackE.ptr());
  prototype.revisionIntervalE = vtr_Range(0, 0);
  for (int32 frame = 0; frame < 3; ++frame) tracker.process(imageE, -1, tracksE);
  EXPECT_EQ(tracker.time(), 1.0 / 30 + 1.0 / 30 + 1.0 / 30);
  const vtr_StdTrack& track = stdTrack(tracker, 0);
  EXPECT_EQ(dynamic_cast<const vte_ScriptedRevisor&>(*track.revisorE.ptr()).runsE, 0);
  EXPECT_EQ(track.seedTime(), -1.0);

  // Back in time: everything restarts, ids too.
  tracker.process(imageE, 5, tracksE);
  clear();
  face(60, 60, 190);
  ASSERT_EQ(tracker.process(imageE, 2, tracksE), 1);
  EXPECT_EQ(tracksE[0].idE, 0);
  EXPECT_EQ(cornerX(tracksE[0]), 60);
}

TEST_F(VtrMultiTracker, WithoutTracksReportsTheDetections) {
  vtr_MultiTracker tracker = configuredTracker();
  face(10, 10, 50);
  face(20, 10, 40);
  ASSERT_EQ(tracker.process(imageE, 0, tracksE), 2);
  EXPECT_EQ(tracker.trackCount(), 0);
  EXPECT_EQ(tracksE[0].idE, -1);
  EXPECT_EQ(tracksE[0].confE, -0.5f);
  EXPECT_EQ(tracksE[1].confE, -0.6f);
  EXPECT_EQ(cornerX(tracksE[1]), 20);

  vtr_MultiTracker none;
  EXPECT_EQ(none.process(imageE, 0, tracksE), 0);
  EXPECT_EQ(tracksE.size(), 2);
}

TEST_F(VtrMultiTracker, SharedObjectsReachNewTracks) {
  vtr_MultiTracker tracker = configuredTracker();
  face(10, 10, 190);
  tracker.process(imageE, 0, tracksE);
  const vtr_Range shared;
  tracker.registerShared(shared);
  face(50, 50, 190);
  tracker.process(imageE, 2, tracksE);
  auto sharedCount = [&](const vtr_Track& trackA) {
    const vtr_StdTrack& track = dynamic_cast<const vtr_StdTrack&>(trackA);
    return dynamic_cast<const vte_ScriptedRevisor&>(*track.revisorE.ptr()).sharedE;
  };
  EXPECT_EQ(sharedCount(dynamic_cast<const vtr_Track&>(*tracker.trackE.ptr())), 1);
  EXPECT_EQ(sharedCount(tracker.track(0)), 0);
  EXPECT_EQ(sharedCount(tracker.track(1)), 1);
  tracker.clearShared(shared);
  EXPECT_EQ(sharedCount(dynamic_cast<const vtr_Track&>(*tracker.trackE.ptr())), 0);
}

TEST_F(VtrMultiTracker, SettersNeedAPrototype) {
  vtr_MultiTracker tracker = configuredTracker();
  EXPECT_THAT(ebs_errorOf([&] { tracker.setQuality(1.2f); }),
              HasSubstr("bool vtr_MultiTracker::setQuality( float qualityA ):\nquality out of "
                        "range (allowed range is 0.0 ... 1.0)"));
  EXPECT_TRUE(tracker.setSmoothness(0.25f));
  EXPECT_TRUE(tracker.setQuality(0.5f));
  const vtr_StdTrack& prototype = dynamic_cast<const vtr_StdTrack&>(*tracker.trackE.ptr());
  EXPECT_EQ(prototype.smoothnessE, 0.25f);
  EXPECT_EQ(prototype.qualityE, 0.5f);
  EXPECT_TRUE(tracker.setTiltRange(-5, 10));
  EXPECT_EQ(tracker.tiltRangeE.maxE, 5.0f);

  vtr_MultiTracker bare;
  EXPECT_THAT(ebs_errorOf([&] { bare.setSmoothness(0.5f); }),
              HasSubstr("bool vtr_MultiTracker::setSmoothness( float smoothnessA ):\nno track "
                        "prototype"));
  EXPECT_EQ(bare.smoothnessE, 0.0f);
  bare.detectorE = static_cast<const ebs_Object&>(vte_PixelDetector());
  face(10, 10, 190);
  EXPECT_THAT(ebs_errorOf([&] { bare.process(imageE, 0, tracksE); }),
              HasSubstr(":\nno track prototype"));
  EXPECT_EQ(bare.trackCount(), 0);
}

TEST_F(VtrMultiTracker, Records) {
  vtr_MultiTracker tracker = configuredTracker();
  tracker.regionE = ets_IntRect(1, 2, 30, 40);
  tracker.setQuality(0.75f);
  tracker.setSmoothness(0);
  ebs_expectRoundTrip(tracker, false);
  const std::string text = ebs_recordOf(tracker, esm_IO_ASCII);
  EXPECT_EQ(text.find("vtr_MultiTracker 1.00\ndetector =                    "), 0u) << text;
  EXPECT_THAT(text, HasSubstr("\nmatch graph sim thr =         0.5\nidentity graph sim thr =      "
                              "0.95\ndetection interval =          "));
  EXPECT_THAT(text, HasSubstr("\ndetector sensitivity offset = 0\nquality =                     "
                              "0.75\nsmoothness =                  0\n"
                              "frame rate =                  30\n"));

  // Reading hands quality and smoothness to the prototype; "region =" may
  // be missing.
  const std::string noRegion =
      text.substr(0, text.find("region =")) + text.substr(text.find("blind region ="));
  vtr_MultiTracker fromText;
  ebs_readRecord(fromText, noRegion, esm_IO_ASCII);
  EXPECT_EQ(fromText.regionE, ets_IntRect(0, 0, 0, 0));
  EXPECT_EQ(dynamic_cast<const vtr_StdTrack&>(*fromText.trackE.ptr()).qualityE, 0.75f);

  // A record without a prototype, or with parts of other classes, is
  // refused and changes nothing.
  vtr_MultiTracker noPrototype = tracker;
  noPrototype.trackE.free();
  vtr_MultiTracker wrongRule = tracker;
  wrongRule.blindRegionE = static_cast<const ebs_Object&>(vtr_Range());
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vtr_MultiTracker target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(noPrototype, type), type); }),
                HasSubstr("esm_InStream& vtr_MultiTracker::read( esm_InStream& inA ):\nno track "
                          "prototype"));
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(wrongRule, type), type); }),
                HasSubstr("the blind region is a 'vtr_Range', not a vde_BoxParam"));
    EXPECT_TRUE(target.trackE.empty());
    EXPECT_TRUE(target.detectorE.empty());
  }

  // A seed of the object-load fuzzer with the module's own classes.
  vtr_MultiTracker seed;
  seed.trackE = static_cast<const ebs_Object&>(vte_moduleTrack());
  seed.blindRegionE = static_cast<const ebs_Object&>(vde_BoxParam());
  seed.detectionIntervalE = vtr_Range(0.5f, 2);
  seed.setQuality(1);
  seed.setSmoothness(0);
  ebs_expectRoundTrip(seed);
}

}  // namespace vtr_multi_tracker_test
