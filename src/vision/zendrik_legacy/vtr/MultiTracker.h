// vtr_MultiTracker (class id 0x42900D): the legacy tracker that follows any
// number of faces. It keeps a list of tracks, clones of a configured track
// prototype (normally a vtr_StdTrack), lets every track follow its face on
// every frame, and runs the detector over the region every detection
// interval D (quality blend of "detection interval"), whenever a track loses
// its face, and while no track exists.
//
// On a detection frame the detections are matched one to one to the tracks
// by egp_sim, the most similar pair first, down to "match graph sim thr"
// (similarity 0 never matches). A matched track is offered its detection
// (inject); a track the detector missed is dropped (with a "blind region"
// rule, the followed faces are hidden from the detector instead, and only
// tracks whose confidence fell below 0 are dropped); an unmatched detection
// starts a new track with the next id. Then of two tracks whose vtr_plainSim
// exceeds "identity graph sim thr" the later one is deleted.
//
// The tracks get the caller's time stamps as they are, also negative ones;
// the tracker's own time advances by 1 / frame rate when there are none, and
// a time stamp smaller than the previous one resets it (all tracks go).
//
// Record after the class header: the version 1.00 alone, then (keys padded
// to 30 characters) "detector =", "track =" (references), "match graph sim
// thr =", "identity graph sim thr =" (floats), "detection interval ="
// (range), "region =" (rectangle; optional in text), "blind region ="
// (reference), "scale range =", "roll range =", "pan range =", "tilt range
// =" (ranges), "detector sensitivity =", "detector sensitivity offset =",
// "quality =", "smoothness =", "frame rate =" (floats). Reading refuses a
// record without a track prototype, or whose references hold objects of
// other classes, and then leaves the tracker as it was; it hands quality
// and smoothness to the prototype. Assignment copies the configuration,
// never the tracks.
#ifndef VISION_ZENDRIK_LEGACY_VTR_MULTI_TRACKER_H_
#define VISION_ZENDRIK_LEGACY_VTR_MULTI_TRACKER_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"

class vtr_MultiTracker : public vtr_SearchTracker {
 public:
  vtr_MultiTracker();
  vtr_MultiTracker(const vtr_MultiTracker& trackerA);
  explicit vtr_MultiTracker(const ebs_Object& objectA);
  ~vtr_MultiTracker() override {}

  // Accepts vtr_MultiTracker and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Tracker& operator=(const vde_Tracker& trackerA) override;
  virtual vtr_MultiTracker& operator=(const vtr_MultiTracker& trackerA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Time 0, no detection yet, no tracks, ids from 0 again.
  void reset() const override;
  // One frame. With tracks, trackArrA gets every track's record (lost ones
  // too) and the number of tracks is returned; without, it gets a record
  // with id -1 for each detection of the last detector run, and their
  // number is returned. Without a detector nothing happens and 0 is
  // returned. A frame that would start a track without a prototype raises
  // "no track prototype".
  int32 process(const eim_Image& imageA, double timeA, vde_TrackInfoArr& trackArrA) const override;
  // Refused outside [0, 1] and while there is no track prototype; handed to
  // the prototype.
  bool setSmoothness(float smoothnessA) override;
  bool setQuality(float qualityA) override;
  // Handed to the detector and the prototype; tracks started later get it.
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  // D of the current settings.
  float detectionInterval() const { return detectionIntervalE.blend(qualityE); }
  double time() const { return timeE; }
  int32 trackCount() const { return tracksE.size(); }
  // Track i in the list (the order of creation).
  const vtr_Track& track(int32 indexA) const;

  ebs_ObjectRef detectorE;
  ebs_ObjectRef trackE;
  float matchGraphSimThrE;
  float identityGraphSimThrE;
  vtr_Range detectionIntervalE;
  ebs_ObjectRef blindRegionE;
  float detectorSensitivityOffsetE;
  float qualityE;
  float smoothnessE;
  float frameRateE;

 private:
  // The prototype, or "<functionA>:\nno track prototype".
  vtr_Track& prototype(const char* functionA) const;
  vtr_Track& trackAt(int32 indexA) const;
  // The detector run of a detection frame; whether followed faces were
  // hidden from it (blind regions in use).
  bool detect(vde_Detector& detectorA, const eim_Image& imageA) const;

  mutable double timeE;
  mutable double lastDetectionE;
  mutable vde_DetInfoArr detectionsE;
  mutable ebs_ObjectList tracksE;
  mutable int32 nextTrackIdE;
  const ebs_Object* sharedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_MULTI_TRACKER_H_
