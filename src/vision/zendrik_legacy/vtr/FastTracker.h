// vtr_FastTracker (class id 0x429010): the legacy multi-face tracker that
// runs its detector as little and as cheaply as it can. Every face is a
// vtr_StdTrack converted from the track prototype. Instead of one detection
// interval there are five detection levels (vtr_DetectionType):
//
// - 4 full: the region, every "detection interval full" (quality blend),
//   down to the smallest configured scale;
// - 3 fixed: the region every "detection interval fixed", down to the
//   smaller of the image minimum and the track minimum (below);
// - 2 adapt: the region every "detection interval adapt", down to the track
//   minimum; also instead of level 1 when more than "max dormant regions"
//   tracks are dormant;
// - 1 dormant: a square window of "dormant region scale" eye distances
//   around each dormant track (a track whose confidence is 0 or less), with
//   the sensitivity raised by "dormant sensitivity offset";
// - 0 idle: the region while no track exists, at most every "min idle
//   interval", with "idle sensitivity offset" when that is positive.
//
// The image minimum is the smallest configured scale, grown in proportion
// to the image's larger side beyond "max image side"; the track minimum is
// "adapt range ratio" times the smallest eye distance of the tracks (never
// below the smallest configured scale). At most "max tracks" detections
// (when positive) become graphs, the strongest first.
//
// Detections whose graph confidence is positive up to the first that is
// not are matched one to one to the tracks by egp_sim ("match graph sim
// thr"): a matched track gets the detection (inject), an unmatched one
// starts a followed track; the remaining detections start dormant tracks.
// A track that loses its face stays dormant until "max dormant lifetime"
// has passed since it was lost (0: it goes at the end of that frame). The
// tracks are kept sorted by confidence; of two whose vtr_plainSim exceeds
// "identity graph sim thr" the weaker goes, and "max tracks" (when
// positive) caps their number. Only followed tracks are reported.
//
// Record after the class header: the version 1.01 alone, then (keys padded
// to 30 characters) "detector =", "track =" (references), "match graph sim
// thr =", "identity graph sim thr =" (floats), "region =" (rectangle;
// optional in text), "blind region =" (reference), "scale range =", "roll
// range =", "pan range =", "tilt range =" (ranges), "detector sensitivity
// =", "quality =", "smoothness =" (floats), "max tracks =" (int32; optional
// in text, absent in binary 1.00 records), "frame rate =" (float),
// "detection interval full =", "detection interval fixed =", "detection
// interval adapt =" (ranges), "min idle interval =", "max image side =",
// "adapt range ratio =", "max dormant lifetime =", "dormant region scale ="
// (floats), "max dormant regions =" (int32), "dormant sensitivity offset =",
// "idle sensitivity offset =" (floats). Reading refuses a record without a
// vtr_StdTrack prototype, with references to objects of other classes, or
// with a quality or smoothness outside [0, 1], and then leaves the tracker
// as it was. Assignment copies the configuration, never the tracks, and
// applies quality and smoothness as the setters do.
#ifndef VISION_ZENDRIK_LEGACY_VTR_FAST_TRACKER_H_
#define VISION_ZENDRIK_LEGACY_VTR_FAST_TRACKER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"
#include "vision/zendrik_legacy/vtr/StdTrack.h"

enum vtr_DetectionType : int32 {
  vtr_IDLE_DETECTION = 0,
  vtr_DORMANT_DETECTION = 1,
  vtr_ADAPT_DETECTION = 2,
  vtr_FIXED_DETECTION = 3,
  vtr_FULL_DETECTION = 4,
};

class vtr_FastTracker : public vtr_SearchTracker {
 public:
  vtr_FastTracker();
  vtr_FastTracker(const vtr_FastTracker& trackerA);
  explicit vtr_FastTracker(const ebs_Object& objectA);
  ~vtr_FastTracker() override {}

  // Accepts vtr_FastTracker and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Tracker& operator=(const vde_Tracker& trackerA) override;
  virtual vtr_FastTracker& operator=(const vtr_FastTracker& trackerA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Time 0, no detection yet at any level, no tracks, ids from 0 again.
  void reset() const override;
  // One frame; trackArrA gets the records of the followed tracks, strongest
  // first, and their number is returned. Without a detector nothing happens
  // and 0 is returned.
  int32 process(const eim_Image& imageA, double timeA, vde_TrackInfoArr& trackArrA) const override;
  // Refused outside [0, 1] and while there is no track prototype; handed to
  // the prototype. The quality also sets the intervals of levels 2 to 4.
  bool setSmoothness(float smoothnessA) override;
  bool setQuality(float qualityA) override;
  // The nearest integer, halves to even.
  bool setMaxTracks(float maxA) override;
  // Handed to the detector and the prototype; tracks started later get it.
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  double time() const { return timeE; }
  // The interval of level 2, 3 or 4 as the quality set it.
  double detectionInterval(vtr_DetectionType levelA) const { return intervalsE[levelA]; }
  // When the level last searched (or a higher one, which counts for it).
  double lastDetection(vtr_DetectionType levelA) const { return lastDetectionE[levelA]; }
  int32 trackCount() const { return tracksE.size(); }
  // Track i in the list (by confidence, highest first, after a frame).
  const vtr_StdTrack& track(int32 indexA) const { return tracksE[indexA]; }
  int32 liveCount() const { return liveCountE; }
  int32 dormantCount() const { return dormantCountE; }

  ebs_ObjectRef detectorE;
  ebs_ObjectRef trackE;
  float matchGraphSimThrE;
  float identityGraphSimThrE;
  ebs_ObjectRef blindRegionE;
  float qualityE;
  float smoothnessE;
  int32 maxTracksE;
  float frameRateE;
  vtr_Range detectionIntervalFullE;
  vtr_Range detectionIntervalFixedE;
  vtr_Range detectionIntervalAdaptE;
  float minIdleIntervalE;
  float maxImageSideE;
  float adaptRangeRatioE;
  float maxDormantLifetimeE;
  float dormantRegionScaleE;
  int32 maxDormantRegionsE;
  float dormantSensitivityOffsetE;
  float idleSensitivityOffsetE;

 private:
  // The prototype, or "<functionA>:\nno track prototype".
  vtr_Track& prototype(const char* functionA) const;
  // The settings without the prototype check (assignment applies them too).
  void applySmoothness(float smoothnessA);
  void applyQuality(float qualityA);
  // The search of a level: the detection graphs and confidences, strongest
  // first.
  void runDetector(vde_Detector& detectorA, const eim_Image& imageA,
                   vtr_DetectionType levelA) const;
  // Level 1: the windows around the dormant tracks, appended to listA.
  void searchDormant(vde_Detector& detectorA, const eim_Image& imageA,
                     vde_DetInfoArr& listA) const;
  float computeMinEyeDistance(const eim_Image& imageA, vtr_DetectionType levelA) const;
  // P, the number of leading positive detection confidences, matched to the
  // tracks; the two lists hold partner indexes or -1.
  int32 matchDetectionsWithTracks(ebs_IntArr& detToTrackA, ebs_IntArr& trackToDetA) const;
  // The boxes of the followed tracks by the blind-region rule, when the
  // rule is set, tracks exist and the detector takes blind regions.
  bool blindRegions(const vde_Detector& detectorA, ert_TmplArr<ets_IntRect>& boxesA) const;
  // Appends a track started from detection iA (followed or dormant).
  void startTrack(vde_Detector& detectorA, const eim_Image& imageA, int32 iA, double timeA,
                  bool dormantA) const;
  // The stable sort of the tracks by confidence, highest first.
  void sortTracks() const;
  void countTracks() const;

  mutable double timeE;
  mutable double lastDetectionE[5];
  mutable ert_TmplArr<egp_SpatialGraph> detectionGraphsE;
  mutable ebs_FloatArr detectionConfidencesE;
  mutable ert_TmplList<vtr_StdTrack> tracksE;
  mutable int32 nextTrackIdE;
  mutable int32 liveCountE;
  mutable int32 dormantCountE;
  double intervalsE[5];
  const ebs_Object* sharedE;
  mutable vde_DetInfoArr detectionsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_FAST_TRACKER_H_
