// The fast multi-face tracker: detection levels and their scales, idle and
// dormant searches, dormant lifetimes, the track cap, the setters and the
// record.
#include "vision/zendrik_legacy/vtr/FastTracker.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtr/TestParts.h"

namespace vtr_fast_tracker_test {

using ::testing::HasSubstr;

// Tracks that keep their faces (flow confidence 1, no motion), are not
// revised within 100 time units and take a detection unless it is nearly
// their graph (0.99). No interval level is ever due, the idle search may
// run on every frame, dormant tracks live 100 time units. Match threshold
// 0.5, identity threshold 0.95.
vtr_FastTracker configuredTracker() {
  vte_init();
  vtr_FastTracker tracker;
  tracker.detectorE = static_cast<const ebs_Object&>(vte_PixelDetector());
  tracker.trackE = static_cast<const ebs_Object&>(vte_keepingTrack());
  tracker.matchGraphSimThrE = 0.5f;
  tracker.identityGraphSimThrE = 0.95f;
  tracker.detectionIntervalFullE = vtr_Range(-1, -1);
  tracker.detectionIntervalFixedE = vtr_Range(-1, -1);
  tracker.detectionIntervalAdaptE = vtr_Range(-1, -1);
  tracker.maxDormantLifetimeE = 100;
  tracker.setQuality(1);
  tracker.setSmoothness(0);
  return tracker;
}

// The highest level that searched at time tA (-1 for none).
int32 levelAt(const vtr_FastTracker& trackerA, double tA) {
  int32 level = -1;
  while (level < 4 && trackerA.lastDetection(static_cast<vtr_DetectionType>(level + 1)) == tA) {
    ++level;
  }
  return level;
}

template <class Value>
std::string binaryOf(const Value& valueA) {
  esm_OutMemStream out(esm_IO_BINARY);
  valueA.write(out);
  return ebs_bytesOf(out);
}

// Faces of eye distance 10 on a 200 x 100 image.
class VtrFastTracker : public ::testing::Test, public vte_FaceImage {
 protected:
  VtrFastTracker() : vte_FaceImage(200, 100) { vte_init(); }

  vde_TrackInfoArr tracksE;
};

TEST_F(VtrFastTracker, LevelsIntervalsAndSmallestScales) {
  vtr_FastTracker tracker = configuredTracker();
  tracker.detectionIntervalFullE = vtr_Range(10, 20);
  tracker.detectionIntervalFixedE = vtr_Range(2, 5);
  tracker.detectionIntervalAdaptE = vtr_Range(0.5f, 1);
  tracker.setQuality(1);
  EXPECT_EQ(tracker.detectionInterval(vtr_FULL_DETECTION), 10.0);
  EXPECT_EQ(tracker.detectionInterval(vtr_FIXED_DETECTION), 2.0);
  EXPECT_EQ(tracker.detectionInterval(vtr_ADAPT_DETECTION), 0.5);
  EXPECT_EQ(vtr_FastTracker(tracker).detectionInterval(vtr_FULL_DETECTION), 10.0);

  // Scales from 5; the image's side 200 is twice "max image side" (image
  // minimum 10); a face of eye distance 10 with ratio 1.6 (track minimum
  // 16). A frame without a search leaves the configured range.
  tracker.scaleRangeE = vtr_Range(5, 50);
  tracker.maxImageSideE = 100;
  tracker.adaptRangeRatioE = 1.6f;
  face(50, 50, 190);
  struct Frame {
    double t;
    int32 level;
    float smallestScale;
  };
  const Frame frames[] = {{0, 4, 5}, {0.6, 2, 16}, {2.1, 3, 10}, {2.3, -1, 5}, {10.5, 4, 5}};
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.t);
    EXPECT_EQ(tracker.process(imageE, frame.t, tracksE), 1);
    EXPECT_EQ(levelAt(tracker, frame.t), frame.level);
    EXPECT_EQ(vte_pixelDetectorOf(tracker).scaleE[0], frame.smallestScale);
    EXPECT_EQ(vte_pixelDetectorOf(tracker).scaleE[1], 50.0f);
  }
  EXPECT_EQ(vte_pixelDetectorOf(tracker).runsE, 4);
  EXPECT_EQ(tracker.lastDetection(vtr_IDLE_DETECTION), 10.5);
}

TEST_F(VtrFastTracker, IdleSearches) {
  vtr_FastTracker tracker = configuredTracker();
  tracker.minIdleIntervalE = 1;
  tracker.detectorSensitivityE = 0.5f;
  tracker.idleSensitivityOffsetE = 0.25f;
  tracker.scaleRangeE = vtr_Range(5, 50);
  tracker.maxImageSideE = 100;
  const vte_PixelDetector& detector = vte_pixelDetectorOf(tracker);
  EXPECT_EQ(tracker.process(imageE, 0, tracksE), 0);
  EXPECT_EQ(detector.runsE, 1);
  EXPECT_EQ(detector.sensitivityE, 0.75f);
  EXPECT_EQ(detector.scaleE[0], 10.0f);
  tracksE.size(1, false);
  EXPECT_EQ(tracker.process(imageE, 0.5, tracksE), 0);
  EXPECT_EQ(tracksE.size(), 0);
  EXPECT_EQ(detector.runsE, 1);
  EXPECT_EQ(detector.sensitivityE, 0.5f);
  face(10, 10, 190);
  EXPECT_EQ(tracker.process(imageE, 1.5, tracksE), 1);
  EXPECT_EQ(detector.runsE, 2);
  EXPECT_EQ(tracksE[0].confE, 0.9f);
}

TEST_F(VtrFastTracker, DormantWindowsAndLifetime) {
  vtr_FastTracker tracker = configuredTracker();
  tracker.maxDormantLifetimeE = 1;
  tracker.adaptRangeRatioE = 1.6f;
  tracker.dormantSensitivityOffsetE = 0.3f;
  face(40, 40, 190);
  ASSERT_EQ(tracker.process(imageE, 0, tracksE), 1);
  const vte_PixelDetector& detector = vte_pixelDetectorOf(tracker);

  // Lost on a frame without a due level: its window, 8 eye distances (80)
  // around the graph's centre (45, 45), is searched on the same frame and
  // finds the face two pixels on.
  vte_flowOf(tracker.track(0)).scriptE.confidenceE = 0;
  face(40, 40, 0);
  face(42, 40, 190);
  ASSERT_EQ(tracker.process(imageE, 1, tracksE), 1);
  EXPECT_EQ(levelAt(tracker, 1), 1);
  EXPECT_EQ(detector.imageSizeE, ets_IntRect(0, 0, 80, 80));
  EXPECT_EQ(detector.regionE, ets_IntRect(0, 0, 80, 80));
  EXPECT_EQ(detector.scaleE[0], 16.0f);
  EXPECT_EQ(detector.sensitivityE, 0.3f);
  EXPECT_EQ(tracksE[0].graphE.node(0)->position().xE, 42.0f);
  EXPECT_EQ(tracksE[0].idE, 0);

  // Lost again with nothing to find: dormant from time 2 until its age
  // reaches the lifetime 1; never reported.
  face(42, 40, 0);
  const double times[] = {2, 2.5, 3};
  const int32 counts[] = {1, 1, 0};
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(tracker.process(imageE, times[i], tracksE), 0);
    EXPECT_EQ(tracksE.size(), 0);
    EXPECT_EQ(tracker.trackCount(), counts[i]);
  }

  // With the lifetime 0 a track goes at the end of the frame it is lost in.
  vtr_FastTracker brief = configuredTracker();
  brief.maxDormantLifetimeE = 0;
  face(40, 40, 190);
  brief.process(imageE, 0, tracksE);
  vte_flowOf(brief.track(0)).scriptE.confidenceE = 0;
  face(40, 40, 0);
  EXPECT_EQ(brief.process(imageE, 0.1, tracksE), 0);
  EXPECT_EQ(brief.trackCount(), 0);
}

TEST_F(VtrFastTracker, ManyDormantTracksSearchTheRegion) {
  const int32 values[] = {190, 185, 180, 175, 170};
  for (int32 regions : {4, 5}) {
    SCOPED_TRACE(regions);
    vtr_FastTracker tracker = configuredTracker();
    tracker.maxDormantRegionsE = regions;
    for (int32 i = 0; i < 5; ++i) face(10 + 40 * i, 40, values[i]);
    ASSERT_EQ(tracker.process(imageE, 0, tracksE), 5);
    for (int32 i = 0; i < 5; ++i) {
      vte_flowOf(tracker.track(i)).scriptE.confidenceE = 0;
      face(10 + 40 * i, 40, 0);
    }
    EXPECT_EQ(tracker.process(imageE, 1, tracksE), 0);
    EXPECT_EQ(tracker.dormantCount(), 5);
    EXPECT_EQ(levelAt(tracker, 1), regions == 4 ? 2 : 1);
    EXPECT_EQ(vte_pixelDetectorOf(tracker).runsE, regions == 4 ? 2 : 6);
  }
}

TEST_F(VtrFastTracker, DormantTracksWithoutEyesAreNotSearched) {
  vtr_FastTracker tracker = configuredTracker();
  vte_pixelDetectorOf(tracker).firstIdE = 2;
  face(40, 40, 190);
  tracker.process(imageE, 0, tracksE);
  vte_flowOf(tracker.track(0)).scriptE.confidenceE = 0;
  EXPECT_EQ(tracker.process(imageE, 1, tracksE), 0);
  EXPECT_EQ(tracker.lastDetection(vtr_DORMANT_DETECTION), 1.0);
  EXPECT_EQ(vte_pixelDetectorOf(tracker).runsE, 1);
  EXPECT_EQ(tracker.trackCount(), 1);
}

TEST_F(VtrFastTracker, DormantBornTracksWithAPositiveConfidenceAreFollowed) {
  vtr_FastTracker tracker = configuredTracker();
  vte_pixelDetectorOf(tracker).demotedE = 0.8f;
  face(10, 10, 190);
  face(50, 10, 180);
  face(90, 10, 170);
  // Activities 0.9, 0.8 (graph confidence 0) and 0.7: one followed track,
  // then two dormant ones, the last of them with confidence 0.7.
  ASSERT_EQ(tracker.process(imageE, 0, tracksE), 2);
  EXPECT_EQ(tracksE[1].confE, 0.7f);
  EXPECT_EQ(tracksE[1].idE, 2);
  ASSERT_EQ(tracker.trackCount(), 3);
  EXPECT_EQ(vte_flowOf(tracker.track(0)).initsE, 1);
  EXPECT_EQ(vte_flowOf(tracker.track(1)).initsE, 1);
  EXPECT_EQ(vte_flowOf(tracker.track(2)).initsE, 0);
  EXPECT_EQ(tracker.liveCount(), 2);
  EXPECT_EQ(tracker.dormantCount(), 1);
}

TEST_F(VtrFastTracker, MaxTracks) {
  face(10, 10, 190);
  face(50, 10, 170);
  face(90, 10, 180);
  // Only the two strongest detections become graphs.
  vtr_FastTracker capped = configuredTracker();
  capped.maxTracksE = 2;
  ASSERT_EQ(capped.process(imageE, 0, tracksE), 2);
  EXPECT_EQ(tracksE[0].confE, 0.9f);
  EXPECT_EQ(tracksE[1].confE, 0.8f);
  EXPECT_EQ(capped.trackCount(), 2);

  // A lower cap deletes the weakest track.
  vtr_FastTracker tracker = configuredTracker();
  ASSERT_EQ(tracker.process(imageE, 0, tracksE), 3);
  EXPECT_TRUE(tracker.setMaxTracks(2));
  ASSERT_EQ(tracker.process(imageE, 1, tracksE), 2);
  EXPECT_EQ(tracksE[0].confE, 0.9f);
  EXPECT_EQ(tracksE[1].confE, 0.8f);
  EXPECT_EQ(tracker.liveCount(), 2);

  // Halves round to even.
  const float settings[] = {2.5f, 3.5f, -0.5f};
  const int32 stored[] = {2, 4, 0};
  for (int32 i = 0; i < 3; ++i) {
    tracker.setMaxTracks(settings[i]);
    EXPECT_EQ(tracker.maxTracksE, stored[i]);
  }
}

TEST_F(VtrFastTracker, SettersNeedAPrototype) {
  vtr_FastTracker tracker = configuredTracker();
  tracker.detectionIntervalAdaptE = vtr_Range(0.5f, 1);
  tracker.setQuality(1);
  EXPECT_THAT(ebs_errorOf([&] { tracker.setQuality(1.2f); }),
              HasSubstr("bool vtr_FastTracker::setQuality( float qualityA ):\nquality out of "
                        "range (allowed range is 0.0 ... 1.0)"));
  EXPECT_EQ(tracker.detectionInterval(vtr_ADAPT_DETECTION), 0.5);
  EXPECT_EQ(tracker.qualityE, 1.0f);
  EXPECT_TRUE(tracker.setQuality(0.5f));
  EXPECT_EQ(tracker.detectionInterval(vtr_ADAPT_DETECTION), 0.75);
  EXPECT_EQ(dynamic_cast<const vtr_StdTrack&>(*tracker.trackE.ptr()).qualityE, 0.5f);

  vtr_FastTracker bare;
  EXPECT_THAT(ebs_errorOf([&] { bare.setQuality(0.5f); }),
              HasSubstr("bool vtr_FastTracker::setQuality( float qualityA ):\nno track prototype"));
  EXPECT_THAT(ebs_errorOf([&] { bare.setSmoothness(0.5f); }), HasSubstr(":\nno track prototype"));
  EXPECT_EQ(bare.qualityE, 1.0f);
  const vtr_FastTracker copy(bare);
  EXPECT_TRUE(copy.trackE.empty());
}

TEST_F(VtrFastTracker, Records) {
  vtr_FastTracker tracker = configuredTracker();
  tracker.maxTracksE = 3;
  tracker.regionE = ets_IntRect(1, 2, 30, 40);
  ebs_expectRoundTrip(tracker, false);
  const std::string text = ebs_recordOf(tracker, esm_IO_ASCII);
  EXPECT_EQ(text.find("vtr_FastTracker 1.01\ndetector =                    "), 0u) << text;
  EXPECT_THAT(text, HasSubstr("\nsmoothness =                  0\nmax tracks =                  3\n"
                              "frame rate =                  30\ndetection interval full =     "));
  EXPECT_THAT(text, HasSubstr("\ndormant region scale =        8\n"
                              "max dormant regions =         4\n"
                              "dormant sensitivity offset =  0\n"
                              "idle sensitivity offset =     0\n"));

  // Text written before "max tracks" existed, and without "region =".
  std::string old = text;
  old.erase(old.find("max tracks ="), old.find("frame rate =") - old.find("max tracks ="));
  old.erase(old.find("region =                      "),
            old.find("blind region =") - old.find("region =                      "));
  vtr_FastTracker fromText;
  ebs_readRecord(fromText, old, esm_IO_ASCII);
  EXPECT_EQ(fromText.maxTracksE, 0);
  EXPECT_EQ(fromText.regionE, ets_IntRect(0, 0, 0, 0));
  EXPECT_EQ(fromText.frameRateE, 30.0f);

  // A binary record of version 1.00, typed field by field: no max tracks.
  const std::string old100 =
      ebs_binaryHeader(0x429010, 100) + binaryOf(ebs_ObjectRef()) + binaryOf(tracker.trackE) +
      ebs_rawBytes(0.5f) + ebs_rawBytes(0.95f) + binaryOf(ets_IntRect(1, 2, 3, 4)) +
      binaryOf(ebs_ObjectRef()) + binaryOf(vtr_Range(5, 50)) + binaryOf(vtr_Range(-10, 10)) +
      binaryOf(vtr_Range(-20, 20)) + binaryOf(vtr_Range(-30, 30)) + ebs_rawBytes(0.25f) +
      ebs_rawBytes(0.5f) + ebs_rawBytes(0.0f) + ebs_rawBytes(25.0f) + binaryOf(vtr_Range(10, 20)) +
      binaryOf(vtr_Range(2, 4)) + binaryOf(vtr_Range(1, 3)) + ebs_rawBytes(1.0f) +
      ebs_rawBytes(640.0f) + ebs_rawBytes(0.5f) + ebs_rawBytes(2.0f) + ebs_rawBytes(6.0f) +
      ebs_rawBytes(int32{3}) + ebs_rawBytes(0.1f) + ebs_rawBytes(0.2f);
  vtr_FastTracker fromBinary;
  EXPECT_EQ(ebs_readRecord(fromBinary, old100, esm_IO_BINARY), static_cast<int64>(old100.size()));
  EXPECT_EQ(fromBinary.maxTracksE, 0);
  EXPECT_EQ(fromBinary.regionE, ets_IntRect(1, 2, 3, 4));
  EXPECT_EQ(fromBinary.tiltRangeE.maxE, 30.0f);
  EXPECT_EQ(fromBinary.frameRateE, 25.0f);
  EXPECT_EQ(fromBinary.detectionInterval(vtr_FULL_DETECTION), 15.0);
  EXPECT_EQ(fromBinary.maxDormantRegionsE, 3);
  EXPECT_EQ(fromBinary.idleSensitivityOffsetE, 0.2f);
  EXPECT_EQ(dynamic_cast<const vtr_StdTrack&>(*fromBinary.trackE.ptr()).qualityE, 0.5f);

  // Out-of-range settings and prototypes that are missing or no standard
  // track are refused; nothing changes.
  ebs_expectEditsRefused(
      tracker, {{"quality =                     1\n", "quality =                     1.5\n",
                 "bool vtr_FastTracker::setQuality( float qualityA ):\nquality out of range"}});
  vtr_FastTracker noPrototype = tracker;
  noPrototype.trackE.free();
  vtr_FastTracker plainTrack = tracker;
  plainTrack.trackE = static_cast<const ebs_Object&>(vte_ScriptedRevisor());
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vtr_FastTracker target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(noPrototype, type), type); }),
                HasSubstr("esm_InStream& vtr_FastTracker::read( esm_InStream& inA ):\nno track "
                          "prototype"));
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(plainTrack, type), type); }),
                HasSubstr("the track prototype is a 'vte_ScriptedRevisor', not a vtr_StdTrack"));
    EXPECT_TRUE(target.trackE.empty());
  }

  // A seed of the object-load fuzzer with the module's own classes.
  vtr_FastTracker seed;
  seed.trackE = static_cast<const ebs_Object&>(vte_moduleTrack());
  seed.blindRegionE = static_cast<const ebs_Object&>(vde_BoxParam());
  seed.detectionIntervalAdaptE = vtr_Range(0.5f, 1);
  seed.maxTracksE = 4;
  seed.setQuality(1);
  seed.setSmoothness(0);
  ebs_expectRoundTrip(seed);
}

}  // namespace vtr_fast_tracker_test
