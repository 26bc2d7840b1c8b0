/*
 * Implements the fast tracker's configuration handling and its per-frame loop. The configuration
 * fields are public and move through write, read and the assignments. read fills a copy and
 * commits it with the copy assignment, which pushes quality and smoothness into the interval table
 * and the track prototype. process drives one frame: it advances the clock, lets each followed
 * track follow the image and picks one detection level. runDetector (with searchDormant for level
 * 1) then fills the mutable detection buffers, which are matched to tracks before the list is
 * aged, sorted, merged, capped and reported. Because all frame state is mutable, process, reset
 * and the helpers run on a const tracker.
 */
#include "vision/zendrik_legacy/vtr/FastTracker.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/Flow.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"

namespace {

constexpr int32 kFastTrackerVersion = 101;

const char kFastRead[] = "esm_InStream& vtr_FastTracker::read( esm_InStream& inA )";
const char kFastProcess[] =
    "int32 vtr_FastTracker::process( const eim_Image& imageA, double timeStampA, "
    "vde_TrackInfoArr& infoArrA ) const";
const char kFastSetSmoothness[] = "bool vtr_FastTracker::setSmoothness( float smoothnessA )";
const char kFastSetQuality[] = "bool vtr_FastTracker::setQuality( float qualityA )";

// The largest side of a square window whose pixels fit an image.
constexpr int32 kMaxWindowSide = 46340;

}  // namespace

// Starts with no detection at any level and every interval 0; the real intervals are written only
// by applyQuality, reached through read, assignment or setQuality.
vtr_FastTracker::vtr_FastTracker()
    : matchGraphSimThrE(0),
      identityGraphSimThrE(0),
      qualityE(1.0f),
      smoothnessE(0),
      maxTracksE(0),
      frameRateE(30),
      minIdleIntervalE(0),
      maxImageSideE(0),
      adaptRangeRatioE(0),
      maxDormantLifetimeE(0),
      dormantRegionScaleE(8),
      maxDormantRegionsE(4),
      dormantSensitivityOffsetE(0),
      idleSensitivityOffsetE(0),
      timeE(0),
      nextTrackIdE(0),
      liveCountE(0),
      dormantCountE(0),
      sharedE(nullptr) {
  for (int32 level = 0; level < 5; ++level) {
    lastDetectionE[level] = vtr_NEVER;
    intervalsE[level] = 0;
  }
}

// Delegates to the default constructor so every mutable frame field is set before the copy
// assignment runs, which copies configuration only.
vtr_FastTracker::vtr_FastTracker(const vtr_FastTracker& trackerA) : vtr_FastTracker() {
  *this = trackerA;
}

vtr_FastTracker::vtr_FastTracker(const ebs_Object& objectA) : vtr_FastTracker() { *this = objectA; }

ebs_Object& vtr_FastTracker::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_fastTrackerRow(),
                      "ebs_Object& vtr_FastTracker::operator=( const ebs_Object& objectA ) ");
}

vde_Tracker& vtr_FastTracker::operator=(const vde_Tracker& trackerA) {
  operator=(static_cast<const ebs_Object&>(trackerA));
  return *this;
}

vtr_FastTracker& vtr_FastTracker::operator=(const vtr_FastTracker& trackerA) {
  if (this == &trackerA) return *this;
  detectorE = trackerA.detectorE;
  trackE = trackerA.trackE;
  matchGraphSimThrE = trackerA.matchGraphSimThrE;
  identityGraphSimThrE = trackerA.identityGraphSimThrE;
  blindRegionE = trackerA.blindRegionE;
  assignSearch(trackerA);
  maxTracksE = trackerA.maxTracksE;
  frameRateE = trackerA.frameRateE;
  detectionIntervalFullE = trackerA.detectionIntervalFullE;
  detectionIntervalFixedE = trackerA.detectionIntervalFixedE;
  detectionIntervalAdaptE = trackerA.detectionIntervalAdaptE;
  minIdleIntervalE = trackerA.minIdleIntervalE;
  maxImageSideE = trackerA.maxImageSideE;
  adaptRangeRatioE = trackerA.adaptRangeRatioE;
  maxDormantLifetimeE = trackerA.maxDormantLifetimeE;
  dormantRegionScaleE = trackerA.dormantRegionScaleE;
  maxDormantRegionsE = trackerA.maxDormantRegionsE;
  dormantSensitivityOffsetE = trackerA.dormantSensitivityOffsetE;
  idleSensitivityOffsetE = trackerA.idleSensitivityOffsetE;
  // These two are applied last and in this order for a reason: trackE and the three interval
  // ranges are already copied, so the blended intervals and the new prototype both get the copied
  // values rather than stale ones.
  applySmoothness(trackerA.smoothnessE);
  applyQuality(trackerA.qualityE);
  return *this;
}

const ebs_ClassId& vtr_FastTracker::pid() const { return vtr_fastTrackerRow(); }

// The field order here is the order read expects; writeSearchRanges is given the same key width,
// 30, as the literal keys.
esm_OutStream& vtr_FastTracker::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFastTrackerVersion, true);
  ebs_writeField(outA, "detector =                    ", detectorE);
  ebs_writeField(outA, "track =                       ", trackE);
  ebs_writeField(outA, "match graph sim thr =         ", matchGraphSimThrE);
  ebs_writeField(outA, "identity graph sim thr =      ", identityGraphSimThrE);
  ebs_writeField(outA, "region =                      ", regionE);
  ebs_writeField(outA, "blind region =                ", blindRegionE);
  writeSearchRanges(outA, 30);
  ebs_writeField(outA, "quality =                     ", qualityE);
  ebs_writeField(outA, "smoothness =                  ", smoothnessE);
  ebs_writeField(outA, "max tracks =                  ", maxTracksE);
  ebs_writeField(outA, "frame rate =                  ", frameRateE);
  ebs_writeField(outA, "detection interval full =     ", detectionIntervalFullE);
  ebs_writeField(outA, "detection interval fixed =    ", detectionIntervalFixedE);
  ebs_writeField(outA, "detection interval adapt =    ", detectionIntervalAdaptE);
  ebs_writeField(outA, "min idle interval =           ", minIdleIntervalE);
  ebs_writeField(outA, "max image side =              ", maxImageSideE);
  ebs_writeField(outA, "adapt range ratio =           ", adaptRangeRatioE);
  ebs_writeField(outA, "max dormant lifetime =        ", maxDormantLifetimeE);
  ebs_writeField(outA, "dormant region scale =        ", dormantRegionScaleE);
  ebs_writeField(outA, "max dormant regions =         ", maxDormantRegionsE);
  ebs_writeField(outA, "dormant sensitivity offset =  ", dormantSensitivityOffsetE);
  ebs_writeField(outA, "idle sensitivity offset =     ", idleSensitivityOffsetE);
  return outA;
}

esm_InStream& vtr_FastTracker::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kFastTrackerVersion, true);
  // Everything is read into next, a copy of this tracker, so a throw from a check or a setter
  // leaves this tracker unchanged; only the final copy assignment commits.
  vtr_FastTracker next(*this);
  ebs_readField(inA, "detector =", next.detectorE);
  ebs_readField(inA, "track =", next.trackE);
  ebs_readField(inA, "match graph sim thr =", next.matchGraphSimThrE);
  ebs_readField(inA, "identity graph sim thr =", next.identityGraphSimThrE);
  next.readSearchRegion(inA);
  ebs_readField(inA, "blind region =", next.blindRegionE);
  next.readSearchRanges(inA);
  ebs_readField(inA, "quality =", next.qualityE);
  ebs_readField(inA, "smoothness =", next.smoothnessE);
  // In text the key may be missing; binary has no keys, so the field's presence follows the
  // version, and a record below 101 keeps the current value.
  if (inA.ascii()) {
    if (inA.take("max tracks")) {
      inA.check("=");
      inA.read(next.maxTracksE);
    }
  } else if (version >= 101) {
    inA.read(next.maxTracksE);
  }
  ebs_readField(inA, "frame rate =", next.frameRateE);
  ebs_readField(inA, "detection interval full =", next.detectionIntervalFullE);
  ebs_readField(inA, "detection interval fixed =", next.detectionIntervalFixedE);
  ebs_readField(inA, "detection interval adapt =", next.detectionIntervalAdaptE);
  ebs_readField(inA, "min idle interval =", next.minIdleIntervalE);
  ebs_readField(inA, "max image side =", next.maxImageSideE);
  ebs_readField(inA, "adapt range ratio =", next.adaptRangeRatioE);
  ebs_readField(inA, "max dormant lifetime =", next.maxDormantLifetimeE);
  ebs_readField(inA, "dormant region scale = ", next.dormantRegionScaleE);
  ebs_readField(inA, "max dormant regions =", next.maxDormantRegionsE);
  ebs_readField(inA, "dormant sensitivity offset =", next.dormantSensitivityOffsetE);
  ebs_readField(inA, "idle sensitivity offset =", next.idleSensitivityOffsetE);
  // Only the prototype check passes true; the detector and the blind region may be absent but,
  // when present, must be of their classes.
  vtr_checkHeld(next.detectorE, vde_detectorRow(), "detector", kFastRead, false);
  vtr_checkHeld(next.trackE, vtr_stdTrackRow(), "track prototype", kFastRead, true);
  vtr_checkHeld(next.blindRegionE, vde_boxParamRow(), "blind region", kFastRead, false);
  // The setters validate the read values, require the prototype and push both values into it and
  // into next's intervals.
  next.setSmoothness(next.smoothnessE);
  next.setQuality(next.qualityE);
  *this = next;
  return inA;
}

vtr_Track& vtr_FastTracker::prototype(const char* functionA) const {
  return vtr_prototypeOf(trackE, functionA);
}

void vtr_FastTracker::applySmoothness(float smoothnessA) {
  // The range check runs before anything changes; the prototype is told only when trackE holds a
  // vtr_Track.
  vtr_checkBlendFactor(smoothnessA, "smoothness", kFastSetSmoothness);
  smoothnessE = smoothnessA;
  if (vtr_Track* held = ebs_heldAs<vtr_Track>(trackE, vtr_trackRow())) {
    held->smoothness(smoothnessA);
  }
}

void vtr_FastTracker::applyQuality(float qualityA) {
  vtr_checkBlendFactor(qualityA, "quality", kFastSetQuality);
  qualityE = qualityA;
  // Only levels 2 to 4 get an interval from the quality; levels 0 and 1 are timed in process by
  // the idle interval and the dormant count.
  intervalsE[vtr_FULL_DETECTION] = detectionIntervalFullE.blend(qualityA);
  intervalsE[vtr_FIXED_DETECTION] = detectionIntervalFixedE.blend(qualityA);
  intervalsE[vtr_ADAPT_DETECTION] = detectionIntervalAdaptE.blend(qualityA);
  if (vtr_Track* held = ebs_heldAs<vtr_Track>(trackE, vtr_trackRow())) held->quality(qualityA);
}

// Const because everything it clears is mutable; process calls it when the time goes backwards.
// The configuration and the detection buffers stay.
void vtr_FastTracker::reset() const {
  timeE = 0;
  for (int32 level = 0; level < 5; ++level) lastDetectionE[level] = vtr_NEVER;
  tracksE.size(0);
  nextTrackIdE = 0;
  liveCountE = 0;
  dormantCountE = 0;
}

bool vtr_FastTracker::setSmoothness(float smoothnessA) {
  // Called only for its throw: without a prototype the setter is refused before any value changes.
  prototype(kFastSetSmoothness);
  applySmoothness(smoothnessA);
  return true;
}

bool vtr_FastTracker::setQuality(float qualityA) {
  prototype(kFastSetQuality);
  applyQuality(qualityA);
  return true;
}

bool vtr_FastTracker::setMaxTracks(float maxA) {
  // Example: 2.5 gives 2 and 3.5 gives 4; a value of 0 or less turns the cap off in process.
  maxTracksE = ebs_roundEvenToInt32(maxA);
  return true;
}

void vtr_FastTracker::registerShared(const ebs_Object& objectA) {
  // sharedE keeps only the latest object, which startTrack registers on each new track; tracks
  // already in the list are not told here.
  vtr_shareWithParts(detectorE, trackE, objectA, true);
  sharedE = &objectA;
}

void vtr_FastTracker::clearShared(const ebs_Object& objectA) {
  vtr_shareWithParts(detectorE, trackE, objectA, false);
  // Only a matching object is forgotten, so a later registration stays in place for new tracks.
  if (sharedE == &objectA) sharedE = nullptr;
}

float vtr_FastTracker::computeMinEyeDistance(const eim_Image& imageA,
                                             vtr_DetectionType levelA) const {
  // Example: minimum 10, an image of 1280x720 and max image side 640 give an image minimum of
  // 10*1280/640 = 20. A ratio of 0.5 and a smallest track eye distance of 30 give a track minimum
  // of max(15, 10) = 15, which levels 2 and 3 both return.
  const float smallest = scaleRangeE.minE;
  if (levelA == vtr_FULL_DETECTION) return smallest;
  const float side =
      static_cast<float>(imageA.width() > imageA.height() ? imageA.width() : imageA.height());
  const float imageMinimum =
      maxImageSideE > 0 && side > maxImageSideE ? smallest * side / maxImageSideE : smallest;
  float trackMinimum = imageMinimum;
  // Dormant tracks count too: the smallest eye distance over every track in the list sets the
  // adaptive minimum.
  if (tracksE.size() > 0) {
    float eyes = vfr_eyeDistance(tracksE[0].graph());
    for (int32 i = 1; i < tracksE.size(); ++i) {
      const float distance = vfr_eyeDistance(tracksE[i].graph());
      if (distance < eyes) eyes = distance;
    }
    const float adapted = adaptRangeRatioE * eyes;
    trackMinimum = adapted > smallest ? adapted : smallest;
  }
  // Idle runs only without tracks, so for it both minimums are the image minimum.
  if (levelA == vtr_FIXED_DETECTION && imageMinimum < trackMinimum) return imageMinimum;
  return trackMinimum;
}

bool vtr_FastTracker::blindRegions(const vde_Detector& detectorA,
                                   ert_TmplArr<ets_IntRect>& boxesA) const {
  // Emptied first so a false return always leaves no boxes.
  boxesA.size(0, false);
  const vde_BoxParam* rule = ebs_heldAs<vde_BoxParam>(blindRegionE, vde_boxParamRow());
  // The clearBlindRegions call serves as the test whether the detector takes blind regions, and it
  // also clears any regions left from an earlier search.
  if (rule == nullptr || !detectorA.clearBlindRegions() || tracksE.size() == 0) return false;
  int32 followed = 0;
  // Two passes: the first counts the followed tracks so the array is sized once, the second fills
  // it.
  for (int32 i = 0; i < tracksE.size(); ++i) followed += tracksE[i].confidence() > 0 ? 1 : 0;
  boxesA.size(followed, false);
  followed = 0;
  for (int32 i = 0; i < tracksE.size(); ++i) {
    if (tracksE[i].confidence() > 0) {
      boxesA[followed++] = ets_IntRect(rule->box(tracksE[i].graph()));
    }
  }
  return true;
}

void vtr_FastTracker::searchDormant(vde_Detector& detectorA, const eim_Image& imageA,
                                    vde_DetInfoArr& listA) const {
  // The boxes are computed once for all windows in image coordinates; each window gets only those
  // that touch it.
  ert_TmplArr<ets_IntRect> blindBoxes;
  blindRegions(detectorA, blindBoxes);
  vde_DetInfoArr local;
  for (int32 i = 0; i < tracksE.size(); ++i) {
    const vtr_StdTrack& dormant = tracksE[i];
    if (dormant.confidence() > 0) continue;
    // Without both eyes a track has no size to search for.
    const float eyes = vfr_eyeDistance(dormant.graph());
    if (!(eyes > 0)) continue;
    const float adapted = adaptRangeRatioE * eyes;
    // Scale range and sensitivity are set anew for each window, because the minimum follows that
    // track's own eye distance.
    detectorA.setScaleRange(adapted > scaleRangeE.minE ? adapted : scaleRangeE.minE,
                            scaleRangeE.maxE);
    detectorA.setSensitivity(detectorSensitivityE + dormantSensitivityOffsetE);
    // Example: eye distance 20 and scale 8 give side 160; a centre at (300, 200) gives the window
    // from (220, 120) to (380, 280).
    const int32 side = ebs_roundEvenToInt32(eyes * dormantRegionScaleE);
    const ets_Float3DVec centre = dormant.graph().center(ebs_BitField(vtr_ALL_NODES));
    const int32 x0 = ebs_roundEvenToInt32(centre.xE - static_cast<float>(side) / 2);
    const int32 y0 = ebs_roundEvenToInt32(centre.yE - static_cast<float>(side) / 2);
    // A window that cannot be an image, or that holds no pixel of this one,
    // has nothing to search.
    if (side <= 0 || side > kMaxWindowSide || x0 >= imageA.width() || y0 >= imageA.height() ||
        static_cast<int64>(x0) + side <= 0 || static_cast<int64>(y0) + side <= 0) {
      continue;
    }
    const ets_IntRect window(x0, y0, x0 + side, y0 + side);
    eim_ByteImage windowImage;
    windowImage.copy(imageA, window);
    for (int32 b = 0; b < blindBoxes.size(); ++b) {
      if (blindBoxes[b].intersects(window)) {
        // Blind boxes are shifted into the window's own coordinates, where the detector searches.
        detectorA.addBlindRegion(blindBoxes[b] - ets_Int2DVec(x0, y0));
      }
    }
    detectorA.process(windowImage, ets_IntRect(0, 0, windowImage.width(), windowImage.height()),
                      local);
    // Cleared after each window so one window's boxes never apply to the next.
    detectorA.clearBlindRegions();
    // A first entry with a negative activation makes the window yield nothing.
    if (local.size() == 0 || local[0].actE < 0) continue;
    for (int32 k = 0; k < local.size(); ++k) {
      // Each detection is shifted back from window to image coordinates before it joins listA.
      local[k].ulsE.xE += static_cast<float>(x0);
      local[k].ulsE.yE += static_cast<float>(y0);
      listA.add(local[k]);
    }
  }
}

void vtr_FastTracker::runDetector(vde_Detector& detectorA, const eim_Image& imageA,
                                  vtr_DetectionType levelA) const {
  // Emptied each search so no detection from an earlier frame is matched again.
  detectionsE.shrink(0);
  if (levelA == vtr_DORMANT_DETECTION) {
    searchDormant(detectorA, imageA, detectionsE);
  } else {
    detectorA.setScaleRange(computeMinEyeDistance(imageA, levelA), scaleRangeE.maxE);
    // The idle offset applies only when it is positive; a zero or negative offset searches at the
    // base sensitivity.
    const bool idleOffset = levelA == vtr_IDLE_DETECTION && idleSensitivityOffsetE > 0;
    const float sensitivity =
        idleOffset ? detectorSensitivityE + idleSensitivityOffsetE : detectorSensitivityE;
    detectorA.setSensitivity(sensitivity);
    ert_TmplArr<ets_IntRect> blindBoxes;
    blindRegions(detectorA, blindBoxes);
    for (int32 b = 0; b < blindBoxes.size(); ++b) detectorA.addBlindRegion(blindBoxes[b]);
    detectorA.process(imageA, regionE, detectionsE);
    detectorA.clearBlindRegions();
    // A negative activation in the first entry empties the whole list.
    if (detectionsE.size() > 0 && detectionsE[0].actE < 0) detectionsE.shrink(0);
    if (idleOffset) {
      // Activations found at the raised idle sensitivity are converted back to the base
      // sensitivity, so they are on the same scale as those of other levels.
      for (int32 k = 0; k < detectionsE.size(); ++k) {
        detectionsE[k].actE =
            detectorA.convertConfidence(detectionsE[k].actE, sensitivity, detectorSensitivityE);
      }
    }
  }
  // Example: 7 detections and max tracks 3 build graphs for the first three in descending order;
  // with max tracks 0 all 7 get graphs.
  int32 kept = detectionsE.size();
  if (maxTracksE > 0 && kept > maxTracksE) kept = maxTracksE;
  const ebs_IntArr order = detectionsE.indexArrSorted(ebs_DESCENDING);
  detectionGraphsE.size(kept, false);
  detectionConfidencesE.size(kept, false);
  for (int32 i = 0; i < kept; ++i) {
    // Each slot is reset before createGraph writes to it, so nothing from an earlier frame
    // survives in it.
    detectionGraphsE[i] = egp_SpatialGraph();
    detectionConfidencesE[i] = 0;
    detectorA.createGraph(detectionsE[order[i]], imageA, detectionGraphsE[i],
                          &detectionConfidencesE[i]);
  }
}

int32 vtr_FastTracker::matchDetectionsWithTracks(ebs_IntArr& detToTrackA,
                                                 ebs_IntArr& trackToDetA) const {
  // The prefix ends at the first non-positive confidence even when later ones are positive;
  // process starts those later detections as dormant tracks.
  int32 positive = 0;
  while (positive < detectionConfidencesE.size() && detectionConfidencesE[positive] > 0) {
    ++positive;
  }
  const int32 tracks = tracksE.size();
  ebs_FloatArr similarities;
  // Row-major matrix. Example: 2 positive detections and 3 tracks give 6 entries, with detection 1
  // against track 2 at 1*3+2 = 5.
  similarities.size(positive * tracks, false);
  for (int32 d = 0; d < positive; ++d) {
    for (int32 t = 0; t < tracks; ++t) {
      similarities[d * tracks + t] = egp_sim(detectionGraphsE[d], tracksE[t].graph());
    }
  }
  vtr_matchBySimilarity(similarities, positive, tracks, matchGraphSimThrE, detToTrackA,
                        trackToDetA);
  return positive;
}

void vtr_FastTracker::startTrack(vde_Detector& detectorA, const eim_Image& imageA, int32 iA,
                                 double timeA, bool dormantA) const {
  // Fetched before the list grows, so a missing prototype throws with nothing appended.
  const vtr_Track& source = prototype(kFastProcess);
  tracksE.add();
  const int32 at = tracksE.size() - 1;
  vtr_StdTrack& started = tracksE[at];
  const egp_SpatialGraph& graph = detectionGraphsE[iA];
  const float confidence = detectionConfidencesE[iA];
  // If the conversion or the init throws, the appended slot is removed before the exception goes
  // on. The list then never holds a half-built track, and the id is not spent.
  try {
    started = static_cast<const ebs_Object&>(source);
    // A dormant face with a positive confidence is followed from the next
    // frame on, so its flow is prepared as for a followed one.
    if (dormantA && confidence <= 0) {
      started.initDormant(&detectorA, imageA, graph, confidence, timeA, nextTrackIdE);
    } else {
      started.init(&detectorA, imageA, graph, confidence, timeA, nextTrackIdE);
    }
  } catch (...) {
    tracksE.remove(at);
    throw;
  }
  // The id advances only after a successful start.
  nextTrackIdE = vtr_nextTrackId(nextTrackIdE);
  if (sharedE != nullptr) started.registerShared(*sharedE);
}

void vtr_FastTracker::sortTracks() const {
  const int32 last = tracksE.size() - 1;
  // At most size-1 passes, and a pass that moves nothing ends the sort; with zero or one track,
  // last is -1 or 0 and no pass runs.
  for (int32 pass = 0; pass < last; ++pass) {
    bool moved = false;
    for (int32 f = last; f > 0; --f) {
      // Only a strictly higher confidence moves a track, so equal ones keep their order.
      if (tracksE[f].confidence() > tracksE[f - 1].confidence()) {
        tracksE.moveFront(f);
        moved = true;
      }
    }
    if (!moved) break;
  }
}

void vtr_FastTracker::countTracks() const {
  liveCountE = 0;
  // Followed means a confidence above 0; every other track counts as dormant.
  for (int32 i = 0; i < tracksE.size(); ++i) liveCountE += tracksE[i].confidence() > 0 ? 1 : 0;
  dormantCountE = tracksE.size() - liveCountE;
}

int32 vtr_FastTracker::process(const eim_Image& imageA, double timeA,
                               vde_TrackInfoArr& trackArrA) const {
  // Without an attached detector it returns 0 before trackArrA or any frame state is touched.
  vde_Detector* detector = vtr_attachedDetector(detectorE, kFastProcess);
  if (detector == nullptr) return 0;
  setSearchRanges(*detector);
  detector->setSensitivity(detectorSensitivityE);
  // A negative time means the frame has no time stamp, so the clock advances by one frame period:
  // 1/30 at frame rate 30. A time behind the clock restarts the tracker.
  if (timeA < 0) {
    timeE += static_cast<double>(1.0f / frameRateE);
  } else {
    if (timeE > timeA) reset();
    timeE = timeA;
  }
  const double t = timeE;

  for (int32 i = 0; i < tracksE.size(); ++i) {
    vtr_StdTrack& followed = tracksE[i];
    // A followed track whose process result is 0 or less has just lost its face. Counting it here
    // lets the level choice below see it, while liveCountE still holds the previous frame's count.
    if (followed.confidence() > 0 && followed.process(imageA, t) <= 0) ++dormantCountE;
  }

  int32 level = -1;
  // Levels 4, 3 and 2 are tried from the highest, and the first that is due wins; a negative
  // interval switches its level off.
  for (int32 candidate = vtr_FULL_DETECTION; candidate >= vtr_ADAPT_DETECTION; --candidate) {
    if (intervalsE[candidate] >= 0 && t - lastDetectionE[candidate] > intervalsE[candidate]) {
      level = candidate;
      break;
    }
  }
  // If no periodic level is due and there are dormant tracks, up to maxDormantRegionsE windows are
  // searched. More dormant tracks than that (for example 5 against 4) fall back to level 2. With
  // tracks but none dormant, nothing is searched.
  if (level < 0) {
    if (tracksE.size() > 0) {
      if (dormantCountE > 0) {
        level = dormantCountE <= maxDormantRegionsE ? vtr_DORMANT_DETECTION : vtr_ADAPT_DETECTION;
      }
    } else if (t - lastDetectionE[vtr_IDLE_DETECTION] > static_cast<double>(minIdleIntervalE)) {
      level = vtr_IDLE_DETECTION;
    } else {
      // With no tracks and the idle interval not yet passed, the frame ends here with empty
      // output.
      liveCountE = 0;
      dormantCountE = 0;
      trackArrA.size(0, false);
      return 0;
    }
  }

  if (level >= 0) {
    // A search also counts for every lower level: a full search at t = 5 sets levels 0 to 4 to 5
    // and postpones them all.
    for (int32 below = 0; below <= level; ++below) lastDetectionE[below] = t;
    runDetector(*detector, imageA, static_cast<vtr_DetectionType>(level));
    ebs_IntArr detectionToTrack, trackToDetection;
    const int32 positive = matchDetectionsWithTracks(detectionToTrack, trackToDetection);
    // The bound is taken before any track is started, so new tracks are not looked at here.
    const int32 tracks = tracksE.size();
    for (int32 i = 0; i < tracks; ++i) {
      vtr_StdTrack& known = tracksE[i];
      const int32 d = trackToDetection[i];
      if (d >= 0) {
        known.inject(imageA, detectionGraphsE[d], detectionConfidencesE[d], t);
      } else if (i < liveCountE && known.confidence() <= 0) {
        known.timestamp(static_cast<float>(t));
      }
    }
    // Unmatched positive detections start followed tracks; every later detection starts a dormant
    // one, and startTrack still checks its confidence.
    for (int32 d = 0; d < positive; ++d) {
      if (detectionToTrack[d] < 0) startTrack(*detector, imageA, d, t, false);
    }
    for (int32 d = positive; d < detectionGraphsE.size(); ++d) {
      startTrack(*detector, imageA, d, t, true);
    }
  }

  const float now = static_cast<float>(t);
  // The loop runs backwards so a removal never shifts tracks still to be checked. Example: with a
  // lifetime of 2, a track lost at 10 is removed from time 12 on.
  for (int32 i = tracksE.size() - 1; i >= 0; --i) {
    const vtr_StdTrack& aged = tracksE[i];
    if (aged.confidence() <= 0 && now - aged.timestamp() >= maxDormantLifetimeE) tracksE.remove(i);
  }
  // Sorting first means index i is never weaker than k, so the identity pass always keeps the
  // stronger track of a pair.
  sortTracks();
  for (int32 i = 0; i < tracksE.size(); ++i) {
    for (int32 k = i + 1; k < tracksE.size();) {
      vtr_StdTrack& kept = tracksE[i];
      const vtr_StdTrack& same = tracksE[k];
      if (vtr_plainSim(kept.graph(), same.graph()) > identityGraphSimThrE) {
        // A dormant survivor takes the later loss time, so the merge never shortens its lifetime.
        if (kept.confidence() <= 0 && same.timestamp() > kept.timestamp()) {
          kept.timestamp(same.timestamp());
        }
        tracksE.remove(k);
      } else {
        ++k;
      }
    }
  }
  countTracks();
  // After the sort the followed tracks lead, so the cap drops dormant tracks before followed ones.
  if (maxTracksE > 0 && tracksE.size() > maxTracksE) {
    tracksE.size(maxTracksE);
    if (liveCountE > maxTracksE) liveCountE = maxTracksE;
    dormantCountE = maxTracksE - liveCountE;
  }

  // Sized to the live count, then trimmed to the number actually written.
  trackArrA.size(liveCountE, false);
  int32 written = 0;
  for (int32 i = 0; i < tracksE.size() && written < liveCountE; ++i) {
    if (tracksE[i].confidence() > 0) trackArrA[written++] = tracksE[i].trackInfo();
  }
  trackArrA.size(written, false);
  return written;
}
