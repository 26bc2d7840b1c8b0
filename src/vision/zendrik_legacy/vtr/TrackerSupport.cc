/*
 * Shared helpers for the trackers. The first three functions check that an object reference holds
 * the expected class and hand out the track prototype or the detector. vtr_SearchTracker stores
 * the search settings its setters receive, passes them on to a detector in setSearchRanges, and
 * writes and reads them as record fields. The remaining functions register a shared object with
 * both parts, check a blend factor, advance the track id counter and greedily match detections to
 * tracks. Angle ranges are stored as (lower, upper), but the setters on both sides take (start,
 * extent), so the values are converted going in and coming out.
 */
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"

#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"

void vtr_checkHeld(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* whatA,
                   const char* functionA, bool requiredA) {
  // An empty reference never reaches the class check; it throws only when the caller marks the
  // part as required.
  if (refA.empty()) {
    if (requiredA) throw ert_Error("%s:\nno %s", functionA, whatA);
    return;
  }
  // The class check runs through the held object's pid(), and the message names both the found
  // class and the expected row.
  if (!refA.ptr()->pid().is(rowA)) {
    throw ert_Error("%s:\nthe %s is a '%s', not a %s", functionA, whatA, refA.ptr()->pid().name(),
                    rowA.name());
  }
}

vtr_Track& vtr_prototypeOf(const ebs_ObjectRef& trackA, const char* functionA) {
  // ebs_heldAs yields null for an empty reference and for one holding another class, so both cases
  // give the same message.
  vtr_Track* held = ebs_heldAs<vtr_Track>(trackA, vtr_trackRow());
  if (held == nullptr) throw ert_Error("%s:\nno track prototype", functionA);
  return *held;
}

vde_Detector* vtr_attachedDetector(const ebs_ObjectRef& refA, const char* processA) {
  // Unlike vtr_prototypeOf, an empty reference is allowed here and gives null; only a held object
  // of the wrong class throws.
  if (refA.empty()) return nullptr;
  vde_Detector* detector = ebs_heldAs<vde_Detector>(refA, vde_detectorRow());
  if (detector == nullptr) {
    throw ert_Error("%s:\nwrong detector (%s) attached", processA, refA.ptr()->pid().name());
  }
  return detector;
}

bool vtr_SearchTracker::setRegion(const ets_IntRect& regionA) {
  regionE = regionA;
  return true;
}

bool vtr_SearchTracker::setScaleRange(float minA, float maxA) {
  scaleRangeE = vtr_Range(minA, maxA);
  return true;
}

bool vtr_SearchTracker::setRollRange(float startA, float extentA) {
  // Stored as its upper bound: start 10 and extent 20 become the range (10, 30).
  rollRangeE = vtr_Range(startA, startA + extentA);
  return true;
}

bool vtr_SearchTracker::setPanRange(float startA, float extentA) {
  panRangeE = vtr_Range(startA, startA + extentA);
  return true;
}

bool vtr_SearchTracker::setTiltRange(float startA, float extentA) {
  tiltRangeE = vtr_Range(startA, startA + extentA);
  return true;
}

bool vtr_SearchTracker::setSensitivity(float sensitivityA) {
  detectorSensitivityE = sensitivityA;
  return true;
}

void vtr_SearchTracker::assignSearch(const vtr_SearchTracker& trackerA) {
  regionE = trackerA.regionE;
  scaleRangeE = trackerA.scaleRangeE;
  rollRangeE = trackerA.rollRangeE;
  panRangeE = trackerA.panRangeE;
  tiltRangeE = trackerA.tiltRangeE;
  detectorSensitivityE = trackerA.detectorSensitivityE;
}

void vtr_SearchTracker::setSearchRanges(vde_Detector& detectorA) const {
  detectorA.setScaleRange(scaleRangeE.minE, scaleRangeE.maxE);
  // Converted back to (start, extent), which inverts setRollRange: the range (10, 30) is sent as
  // start 10 and extent 20. The scale range above goes through unchanged as (min, max).
  detectorA.setRollRange(rollRangeE.minE, rollRangeE.maxE - rollRangeE.minE);
  detectorA.setPanRange(panRangeE.minE, panRangeE.maxE - panRangeE.minE);
  detectorA.setTiltRange(tiltRangeE.minE, tiltRangeE.maxE - tiltRangeE.minE);
}

void vtr_SearchTracker::writeSearchRanges(esm_OutStream& outA, int32 keyWidthA) const {
  // Pads the key on the right with blanks up to keyWidthA characters and leaves longer keys as
  // they are. With width 16, "pan range =" (11 characters) gets 5 blanks.
  auto padded = [keyWidthA](const char* keyA) {
    std::string key(keyA);
    if (key.size() < static_cast<size_t>(keyWidthA)) key.resize(keyWidthA, ' ');
    return key;
  };
  ebs_writeField(outA, padded("scale range =").c_str(), scaleRangeE);
  ebs_writeField(outA, padded("roll range =").c_str(), rollRangeE);
  ebs_writeField(outA, padded("pan range =").c_str(), panRangeE);
  ebs_writeField(outA, padded("tilt range =").c_str(), tiltRangeE);
  // This key has a fixed padded width and does not follow keyWidthA.
  ebs_writeField(outA, "detector sensitivity =        ", detectorSensitivityE);
}

void vtr_SearchTracker::readSearchRanges(esm_InStream& inA) {
  // The fields are read in the same order writeSearchRanges writes them.
  ebs_readField(inA, "scale range =", scaleRangeE);
  ebs_readField(inA, "roll range =", rollRangeE);
  ebs_readField(inA, "pan range =", panRangeE);
  ebs_readField(inA, "tilt range =", tiltRangeE);
  ebs_readField(inA, "detector sensitivity =", detectorSensitivityE);
}

void vtr_SearchTracker::readSearchRegion(esm_InStream& inA) {
  // A binary stream always reads the region. A text stream reads it only when the "region =" key
  // is taken; otherwise regionE keeps its previous value.
  if (!inA.ascii() || inA.take("region =")) regionE.read(inA);
}

void vtr_shareWithParts(ebs_ObjectRef& detectorA, ebs_ObjectRef& prototypeA,
                        const ebs_Object& objectA, bool registerA) {
  if (!detectorA.empty()) {
    // The reference cast throws std::bad_cast if the object is not a vde_Detector. The detector
    // and the prototype are each handled only when their reference is non-empty.
    vde_Detector& detector = dynamic_cast<vde_Detector&>(detectorA.object(vde_detectorRow()));
    if (registerA) {
      detector.registerShared(objectA);
    } else {
      detector.clearShared(objectA);
    }
  }
  if (!prototypeA.empty()) {
    vtr_Track& prototype = dynamic_cast<vtr_Track&>(prototypeA.object(vtr_trackRow()));
    if (registerA) {
      prototype.registerShared(objectA);
    } else {
      prototype.clearShared(objectA);
    }
  }
}

void vtr_checkBlendFactor(float valueA, const char* whatA, const char* functionA) {
  if (valueA < 0 || valueA > 1) {
    throw ert_Error("%s:\n%s out of range (allowed range is 0.0 ... 1.0)", functionA, whatA);
  }
}

// Wraps to 0 at the int32 maximum or for a negative input: 5 gives 6, 2147483647 gives 0 and -3
// gives 0.
int32 vtr_nextTrackId(int32 idA) { return idA >= 2147483647 || idA < 0 ? 0 : idA + 1; }

void vtr_matchBySimilarity(ebs_FloatArr& simA, int32 detectionsA, int32 tracksA, float thresholdA,
                           ebs_IntArr& detToTrackA, ebs_IntArr& trackToDetA) {
  detToTrackA.size(detectionsA, false);
  trackToDetA.size(tracksA, false);
  // Both outputs start all unmatched, so any entry still -1 on return had no partner.
  for (int32 d = 0; d < detectionsA; ++d) detToTrackA[d] = -1;
  for (int32 t = 0; t < tracksA; ++t) trackToDetA[t] = -1;
  // Each round pairs the detection and track with the largest remaining similarity, then zeroes
  // that row and column so neither can be picked again. This runs at most min(detectionsA,
  // tracksA) rounds.
  for (;;) {
    // best starts at 0 and the comparison is strict, so values at or below 0 are never chosen,
    // even when thresholdA is 0 or negative.
    float best = 0;
    int32 bestDetection = -1;
    int32 bestTrack = -1;
    for (int32 d = 0; d < detectionsA; ++d) {
      for (int32 t = 0; t < tracksA; ++t) {
        // Strict ">" keeps the first of equal values in detection-then-track scan order.
        if (simA[d * tracksA + t] > best) {
          best = simA[d * tracksA + t];
          bestDetection = d;
          bestTrack = t;
        }
      }
    }
    // For example, take rows d0 = (0.9, 0.8) and d1 = (0.85, 0.1) with threshold 0.5. Round one
    // matches d0 to t0, which zeroes d1's 0.85. Only d1-t1 at 0.1 is left, which is below 0.5, so
    // d1 stays at -1.
    if (bestDetection < 0 || best < thresholdA) return;
    detToTrackA[bestDetection] = bestTrack;
    trackToDetA[bestTrack] = bestDetection;
    for (int32 t = 0; t < tracksA; ++t) simA[bestDetection * tracksA + t] = 0;
    for (int32 d = 0; d < detectionsA; ++d) simA[d * tracksA + bestTrack] = 0;
  }
}
