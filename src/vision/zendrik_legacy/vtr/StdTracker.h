// vtr_StdTracker (class id 0x429003): the legacy tracker that follows at
// most one face. A flow moves the face's graph from frame to frame, a
// revisor re-detects the face near its graph every revision interval R, the
// detector searches the region every detection interval D or whenever the
// face is lost, and an optional filter smooths the graph. The one track it
// reports has id 0.
//
// D, R and the similarity threshold T come from the ranges through the
// blend rule of vtr_Range: D and R by quality, T by smoothness. A revised or
// detected graph replaces the current one when the two disagree (egp_sim
// below T; a detection always when the face was lost); a filtered graph
// when they agree (above T).
//
// Without time stamps (negative) frames advance by 1 / frame rate; a time
// stamp smaller than the previous one resets the tracker.
//
// Record after the class header: the version 1.00 alone, then "detector =",
// "revisor =", "flow =", "filter =" (references), "graph sim thr =",
// "detection interval =", "revision interval =" (ranges), "region ="
// (rectangle; optional in text), "scale range =", "roll range =", "pan
// range =", "tilt range =" (ranges), "detector sensitivity =", "detector
// sensitivity offset =", "quality =", "smoothness =", "frame rate ="
// (floats). Reading refuses references that hold objects of other classes
// and then leaves the tracker as it was. Assignment copies the
// configuration, never the working state.
#ifndef VISION_ZENDRIK_LEGACY_VTR_STD_TRACKER_H_
#define VISION_ZENDRIK_LEGACY_VTR_STD_TRACKER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vtr/Flow.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"

class vtr_StdTracker : public vtr_SearchTracker {
 public:
  vtr_StdTracker();
  vtr_StdTracker(const vtr_StdTracker& trackerA);
  explicit vtr_StdTracker(const ebs_Object& objectA);
  ~vtr_StdTracker() override {}

  // Accepts vtr_StdTracker and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Tracker& operator=(const vde_Tracker& trackerA) override;
  virtual vtr_StdTracker& operator=(const vtr_StdTracker& trackerA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Time 0, no detection or revision yet, no face; resets the filter. The
  // graph stays.
  void reset() const override;
  // One frame; returns 1 with the face's record in trackArrA, or 0 with the
  // list empty (no face). Without a detector nothing happens and 0 is
  // returned.
  int32 process(const eim_Image& imageA, double timeA, vde_TrackInfoArr& trackArrA) const override;
  // Refused outside [0, 1]; also the filter's smoothness.
  bool setSmoothness(float smoothnessA) override;
  // Refused outside [0, 1].
  bool setQuality(float qualityA) override;

  // D, R and T of the current settings.
  float detectionInterval() const { return detectionIntervalE.blend(qualityE); }
  float revisionInterval() const { return revisionIntervalE.blend(qualityE); }
  float simThreshold() const { return graphSimThrE.blend(smoothnessE); }
  double time() const { return timeE; }
  const egp_SpatialGraph& graph() const { return graphE; }

  ebs_ObjectRef detectorE;
  ebs_ObjectRef revisorE;
  ebs_ObjectRef flowE;
  ebs_ObjectRef filterE;
  vtr_Range graphSimThrE;
  vtr_Range detectionIntervalE;
  vtr_Range revisionIntervalE;
  float detectorSensitivityOffsetE;
  float qualityE;
  float smoothnessE;
  float frameRateE;

 private:
  vtr_Filter* filter() const;
  // A detector run over the region into graphA; the confidence of the best
  // detection, 0 when there is none (graphA then stays).
  float detect(vde_Detector& detectorA, const eim_Image& imageA, egp_SpatialGraph& graphA) const;

  mutable double timeE;
  mutable egp_SpatialGraph graphE;
  mutable double lastDetectionE;
  mutable double lastRevisionE;
  mutable double confidenceE;
  mutable vde_DetInfoArr detectionsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_STD_TRACKER_H_
