// Pieces that the module's trackers share: their search settings, taking
// their parts out of object references, checking blend factors, counting
// track ids and matching detections to tracks.
#ifndef VISION_ZENDRIK_LEGACY_VTR_TRACKER_SUPPORT_H_
#define VISION_ZENDRIK_LEGACY_VTR_TRACKER_SUPPORT_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vtr/Range.h"

// The most negative finite float: the time of a search that never ran.
constexpr double vtr_NEVER = -3.4028234663852886e38;

// For readers: an empty reference passes unless requiredA ("<functionA>:\nno
// <whatA>"); a reference to another class than rowA raises "<functionA>:\nthe
// <whatA> is a '<class>', not a <row>".
void vtr_checkHeld(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* whatA,
                   const char* functionA, bool requiredA);

class vtr_Track;

// A tracker's track prototype; an empty reference, or one that holds no
// vtr_Track, raises "<functionA>:\nno track prototype".
vtr_Track& vtr_prototypeOf(const ebs_ObjectRef& trackA, const char* functionA);

// A tracker's detector: null for an empty reference; one that holds no
// vde_Detector raises "<processA>:\nwrong detector (<class>) attached".
vde_Detector* vtr_attachedDetector(const ebs_ObjectRef& refA, const char* processA);

// A tracker whose detector searches a region with the tracker's scale,
// roll, pan and tilt ranges and sensitivity: those settings and the
// vde_Tracker setters that change them. Angle ranges are kept as (lower,
// upper) and set as (start, extent). A C++ base only: the class table
// knows the trackers as derived from vde_Tracker.
class vtr_SearchTracker : public vde_Tracker {
 public:
  bool setRegion(const ets_IntRect& regionA) override;
  bool setScaleRange(float minA, float maxA) override;
  bool setRollRange(float startA, float extentA) override;
  bool setPanRange(float startA, float extentA) override;
  bool setTiltRange(float startA, float extentA) override;
  bool setSensitivity(float sensitivityA) override;

  ets_IntRect regionE;
  vtr_Range scaleRangeE;
  vtr_Range rollRangeE;
  vtr_Range panRangeE;
  vtr_Range tiltRangeE;
  float detectorSensitivityE = 0;

 protected:
  // Copies the settings above.
  void assignSearch(const vtr_SearchTracker& trackerA);
  // The detector's scale range (min, max) and its roll, pan and tilt ranges
  // as (start, extent).
  void setSearchRanges(vde_Detector& detectorA) const;
  // The record fields "scale range", "roll range", "pan range", "tilt range"
  // (keys padded with blanks to keyWidthA characters) and "detector
  // sensitivity" (to 30), in this order.
  void writeSearchRanges(esm_OutStream& outA, int32 keyWidthA) const;
  void readSearchRanges(esm_InStream& inA);
  // The "region" field, which a text record may leave out.
  void readSearchRegion(esm_InStream& inA);
};

// A shared object handed to a tracker's detector and track prototype (each
// checked to be of its class) when they are set: registered (registerA) or
// cleared.
void vtr_shareWithParts(ebs_ObjectRef& detectorA, ebs_ObjectRef& prototypeA,
                        const ebs_Object& objectA, bool registerA);

// A quality or smoothness outside [0, 1] raises "<functionA>:\n<whatA> out of
// range (allowed range is 0.0 ... 1.0)".
void vtr_checkBlendFactor(float valueA, const char* whatA, const char* functionA);

// The id after idA; counting restarts at 0 where it would leave the
// positive numbers.
int32 vtr_nextTrackId(int32 idA);

// Greedy one-to-one matching by similarity. simA holds detectionsA rows of
// tracksA similarities (detection-major) and is used up. The largest value
// is taken first (the first of equal ones, scanning detections and within a
// detection the tracks); matching stops when the largest value left is not
// above 0 or is below thresholdA. detToTrackA (detectionsA entries) and
// trackToDetA (tracksA entries) get the partner's index or -1.
void vtr_matchBySimilarity(ebs_FloatArr& simA, int32 detectionsA, int32 tracksA, float thresholdA,
                           ebs_IntArr& detToTrackA, ebs_IntArr& trackToDetA);

#endif  // VISION_ZENDRIK_LEGACY_VTR_TRACKER_SUPPORT_H_
