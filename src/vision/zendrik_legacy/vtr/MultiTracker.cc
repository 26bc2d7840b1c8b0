/*
 * Follows many faces by running every track on each frame and running the detector only when it is
 * due. process() moves the tracker's time, lets each track follow its face, and on a detection
 * frame turns the detections into graphs. It then scores every detection against every track,
 * pairs them, feeds matched detections to their tracks, drops missed tracks and starts new tracks
 * from clones of the prototype. Finally it deletes near-duplicate tracks and reports either the
 * tracks or the raw detections. Time, detections, track list and next id are mutable working
 * state, so the const process() and reset() change them.
 */
#include "vision/zendrik_legacy/vtr/MultiTracker.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/Flow.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"

namespace {

constexpr int32 kMultiTrackerVersion = 100;

// Function signatures used as prefixes of the error messages raised by the checks below.
const char kMultiRead[] = "esm_InStream& vtr_MultiTracker::read( esm_InStream& inA )";
const char kMultiProcess[] =
    "int32 vtr_MultiTracker::process( const eim_Image& imageA, double timeStampA, "
    "vde_TrackInfoArr& infoArrA ) const";
const char kMultiSetSmoothness[] = "bool vtr_MultiTracker::setSmoothness( float smoothnessA )";
const char kMultiSetQuality[] = "bool vtr_MultiTracker::setQuality( float qualityA )";

}  // namespace

vtr_MultiTracker::vtr_MultiTracker()
    : matchGraphSimThrE(0),
      identityGraphSimThrE(0),
      detectorSensitivityOffsetE(0),
      qualityE(1.0f),
      smoothnessE(0),
      frameRateE(30),
      timeE(0),
      lastDetectionE(vtr_NEVER),
      nextTrackIdE(0),
      sharedE(nullptr) {}

vtr_MultiTracker::vtr_MultiTracker(const vtr_MultiTracker& trackerA) : vtr_MultiTracker() {
  *this = trackerA;
}

vtr_MultiTracker::vtr_MultiTracker(const ebs_Object& objectA) : vtr_MultiTracker() {
  *this = objectA;
}

ebs_Object& vtr_MultiTracker::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_multiTrackerRow(),
                      "ebs_Object& vtr_MultiTracker::operator=( const ebs_Object& objectA ) ");
}

vde_Tracker& vtr_MultiTracker::operator=(const vde_Tracker& trackerA) {
  operator=(static_cast<const ebs_Object&>(trackerA));
  return *this;
}

// Tracks, time, detections, the next id and the shared object are not copied, so the target keeps
// its own working state.
vtr_MultiTracker& vtr_MultiTracker::operator=(const vtr_MultiTracker& trackerA) {
  if (this == &trackerA) return *this;
  detectorE = trackerA.detectorE;
  trackE = trackerA.trackE;
  matchGraphSimThrE = trackerA.matchGraphSimThrE;
  identityGraphSimThrE = trackerA.identityGraphSimThrE;
  detectionIntervalE = trackerA.detectionIntervalE;
  blindRegionE = trackerA.blindRegionE;
  assignSearch(trackerA);
  detectorSensitivityOffsetE = trackerA.detectorSensitivityOffsetE;
  qualityE = trackerA.qualityE;
  smoothnessE = trackerA.smoothnessE;
  frameRateE = trackerA.frameRateE;
  return *this;
}

const ebs_ClassId& vtr_MultiTracker::pid() const { return vtr_multiTrackerRow(); }

esm_OutStream& vtr_MultiTracker::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kMultiTrackerVersion, true);
  ebs_writeField(outA, "detector =                    ", detectorE);
  ebs_writeField(outA, "track =                       ", trackE);
  ebs_writeField(outA, "match graph sim thr =         ", matchGraphSimThrE);
  ebs_writeField(outA, "identity graph sim thr =      ", identityGraphSimThrE);
  ebs_writeField(outA, "detection interval =          ", detectionIntervalE);
  ebs_writeField(outA, "region =                      ", regionE);
  ebs_writeField(outA, "blind region =                ", blindRegionE);
  writeSearchRanges(outA, 30);
  ebs_writeField(outA, "detector sensitivity offset = ", detectorSensitivityOffsetE);
  ebs_writeField(outA, "quality =                     ", qualityE);
  ebs_writeField(outA, "smoothness =                  ", smoothnessE);
  ebs_writeField(outA, "frame rate =                  ", frameRateE);
  return outA;
}

esm_InStream& vtr_MultiTracker::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kMultiTrackerVersion, true);
  // Fields are read into a copy, and this tracker takes them only after the class checks below
  // have passed.
  vtr_MultiTracker next(*this);
  ebs_readField(inA, "detector =", next.detectorE);
  ebs_readField(inA, "track =", next.trackE);
  ebs_readField(inA, "match graph sim thr =", next.matchGraphSimThrE);
  ebs_readField(inA, "identity graph sim thr =", next.identityGraphSimThrE);
  ebs_readField(inA, "detection interval =", next.detectionIntervalE);
  next.readSearchRegion(inA);
  ebs_readField(inA, "blind region =", next.blindRegionE);
  next.readSearchRanges(inA);
  ebs_readField(inA, "detector sensitivity offset =", next.detectorSensitivityOffsetE);
  ebs_readField(inA, "quality =", next.qualityE);
  ebs_readField(inA, "smoothness =", next.smoothnessE);
  ebs_readField(inA, "frame rate =", next.frameRateE);
  // Only the track prototype is passed true; detector and blind region may be empty.
  vtr_checkHeld(next.detectorE, vde_detectorRow(), "detector", kMultiRead, false);
  vtr_checkHeld(next.trackE, vtr_trackRow(), "track prototype", kMultiRead, true);
  vtr_checkHeld(next.blindRegionE, vde_boxParamRow(), "blind region", kMultiRead, false);
  *this = next;
  // The prototype has to carry the record's quality and smoothness, since new tracks are started
  // from it.
  vtr_Track& prototype = this->prototype(kMultiRead);
  prototype.quality(qualityE);
  prototype.smoothness(smoothnessE);
  return inA;
}

vtr_Track& vtr_MultiTracker::prototype(const char* functionA) const {
  return vtr_prototypeOf(trackE, functionA);
}

vtr_Track& vtr_MultiTracker::trackAt(int32 indexA) const {
  return dynamic_cast<vtr_Track&>(tracksE.objectRef(indexA).object(vtr_trackRow()));
}

const vtr_Track& vtr_MultiTracker::track(int32 indexA) const { return trackAt(indexA); }

// The last detections in detectionsE are kept.
void vtr_MultiTracker::reset() const {
  timeE = 0;
  lastDetectionE = vtr_NEVER;
  tracksE.size(0);
  nextTrackIdE = 0;
}

bool vtr_MultiTracker::setSmoothness(float smoothnessA) {
  vtr_checkBlendFactor(smoothnessA, "smoothness", kMultiSetSmoothness);
  // The prototype is looked up before smoothnessE is stored, so a call without a prototype raises
  // and leaves the stored value as it was.
  prototype(kMultiSetSmoothness).smoothness(smoothnessA);
  smoothnessE = smoothnessA;
  return true;
}

bool vtr_MultiTracker::setQuality(float qualityA) {
  vtr_checkBlendFactor(qualityA, "quality", kMultiSetQuality);
  prototype(kMultiSetQuality).quality(qualityA);
  qualityE = qualityA;
  return true;
}

void vtr_MultiTracker::registerShared(const ebs_Object& objectA) {
  vtr_shareWithParts(detectorE, trackE, objectA, true);
  // Only the last registered object is remembered, and it is dereferenced for every new track, so
  // it must stay alive until clearShared().
  sharedE = &objectA;
}

void vtr_MultiTracker::clearShared(const ebs_Object& objectA) {
  vtr_shareWithParts(detectorE, trackE, objectA, false);
  if (sharedE == &objectA) sharedE = nullptr;
}

bool vtr_MultiTracker::detect(vde_Detector& detectorA, const eim_Image& imageA) const {
  lastDetectionE = timeE;
  setSearchRanges(detectorA);
  detectorA.setSensitivity(detectorSensitivityE + detectorSensitivityOffsetE);
  const vde_BoxParam* blindRule = ebs_heldAs<vde_BoxParam>(blindRegionE, vde_boxParamRow());
  // Followed faces are hidden only when a rule is set and clearBlindRegions() returns true for
  // this detector.
  const bool blind = blindRule != nullptr && detectorA.clearBlindRegions();
  if (blind) {
    for (int32 i = 0; i < tracksE.size(); ++i) {
      const vtr_Track& followed = trackAt(i);
      // Only tracks with positive confidence are hidden from the detector.
      if (followed.confidence() > 0) {
        detectorA.addBlindRegion(ets_IntRect(blindRule->box(followed.graph())));
      }
    }
  }
  detectorA.process(imageA, regionE, detectionsE);
  // Cleared again so the next run starts without this frame's regions.
  detectorA.clearBlindRegions();
  return blind;
}

int32 vtr_MultiTracker::process(const eim_Image& imageA, double timeA,
                                vde_TrackInfoArr& trackArrA) const {
  vde_Detector* detector = vtr_attachedDetector(detectorE, kMultiProcess);
  // Without a detector, trackArrA is left untouched.
  if (detector == nullptr) return 0;
  if (timeA < 0) {
    // Without time stamps each frame counts 1 / frame rate; at 30 this is 1/30 per frame.
    timeE += 1.0 / static_cast<double>(frameRateE);
  } else {
    // A time stamp earlier than the last drops every track before they run.
    if (timeE > timeA) reset();
    timeE = timeA;
  }

  int32 lost = 0;
  for (int32 i = 0; i < tracksE.size(); ++i) {
    // Tracks still receive the caller's timeA, including -1.
    if (trackAt(i).process(imageA, timeA) <= 0) ++lost;
  }
  // Strictly greater: with D 1 and a detection at time 0, a frame at 1 runs no detector, and one
  // at 1.5 does.
  const bool due = tracksE.size() == 0 || lost > 0 ||
                   timeE - lastDetectionE > static_cast<double>(detectionInterval());
  if (due) {
    const bool blind = detect(*detector, imageA);
    // A negative actE on the first detection discards all detections of this run.
    const int32 used = detectionsE.size() == 0 || detectionsE[0].actE < 0 ? 0 : detectionsE.size();
    ert_TmplArr<egp_SpatialGraph> graphs;
    ebs_FloatArr confidences;
    graphs.size(used, false);
    confidences.size(used, false);
    for (int32 b = 0; b < used; ++b) {
      confidences[b] = 0;
      detector->createGraph(detectionsE[b], imageA, graphs[b], &confidences[b]);
    }

    const int32 tracks = tracksE.size();
    ebs_FloatArr similarities;
    // Row-major, one row per detection; with 3 tracks the entry of detection 1 and track 2 is at
    // index 5.
    similarities.size(used * tracks, false);
    for (int32 b = 0; b < used; ++b) {
      for (int32 t = 0; t < tracks; ++t) {
        similarities[b * tracks + t] = egp_sim(graphs[b], trackAt(t).graph());
      }
    }
    ebs_IntArr detectionToTrack, trackToDetection;
    vtr_matchBySimilarity(similarities, used, tracks, matchGraphSimThrE, detectionToTrack,
                          trackToDetection);
    for (int32 t = 0; t < tracks; ++t) {
      // A negative index means the track got no detection.
      const int32 b = trackToDetection[t];
      if (b >= 0) trackAt(t).inject(imageA, graphs[b], confidences[b], timeA);
    }
    // Removing from the back keeps the indices of the tracks not yet visited in line with
    // trackToDetection.
    for (int32 t = tracks - 1; t >= 0; --t) {
      if (trackToDetection[t] < 0 && (!blind || trackAt(t).confidence() < 0)) tracksE.remove(t);
    }
    for (int32 b = 0; b < used; ++b) {
      if (detectionToTrack[b] >= 0) continue;
      // Raises "no track prototype" here, and only when an unmatched detection exists.
      ebs_ObjectRef started(prototype(kMultiProcess));
      vtr_Track& track = dynamic_cast<vtr_Track&>(*started.ptr());
      track.init(detector, imageA, graphs[b], confidences[b], timeA, nextTrackIdE);
      nextTrackIdE = vtr_nextTrackId(nextTrackIdE);
      tracksE.add();
      tracksE.objectRef(tracksE.size() - 1).swap(started);
      // A track started later still receives the registered object.
      if (sharedE != nullptr) track.registerShared(*sharedE);
    }
  }

  for (int32 i = 0; i < tracksE.size(); ++i) {
    // j only advances when nothing was removed, because removing track j moves the next track into
    // position j; the earlier, older track of each pair is kept.
    for (int32 j = i + 1; j < tracksE.size();) {
      if (vtr_plainSim(trackAt(i).graph(), trackAt(j).graph()) > identityGraphSimThrE) {
        tracksE.remove(j);
      } else {
        ++j;
      }
    }
  }

  if (tracksE.size() > 0) {
    trackArrA.size(tracksE.size(), false);
    for (int32 i = 0; i < tracksE.size(); ++i) trackArrA[i] = trackAt(i).trackInfo();
    return tracksE.size();
  }
  // Reports every detection of the last detector run, which may come from an earlier frame, not
  // only the used ones.
  trackArrA.size(detectionsE.size(), false);
  for (int32 b = 0; b < detectionsE.size(); ++b) {
    vde_TrackInfo& info = trackArrA[b];
    info.graphE = egp_SpatialGraph();
    info.confE = 0;
    detector->createGraph(detectionsE[b], imageA, info.graphE, &info.confE);
    info.idE = -1;
  }
  return trackArrA.size();
}
