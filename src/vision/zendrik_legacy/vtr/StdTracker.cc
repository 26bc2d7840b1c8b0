/*
 * Follows at most one face across frames. process() drives the detector, flow, revisor and filter
 * held through object references, and keeps its per-frame state in mutable members so that const
 * calls can advance it. write() and read() store only the configuration as a versioned field
 * record. read() fills a copy and checks the held classes before assigning it, so a refused record
 * leaves the tracker as it was. Assignment copies the configuration and never touches time, graph,
 * confidence or the detection list.
 */
#include "vision/zendrik_legacy/vtr/StdTracker.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/ScanRevisor.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"

namespace {

// Written and checked by both write() and read(); the text record shows it as 1.00.
constexpr int32 kStdTrackerVersion = 100;

const char kTrackerRead[] = "esm_InStream& vtr_StdTracker::read( esm_InStream& inA )";

}  // namespace

// A confidence of -1 means no face, so the first frame always runs the detector.
vtr_StdTracker::vtr_StdTracker()
    : detectorSensitivityOffsetE(0),
      qualityE(1.0f),
      smoothnessE(0),
      frameRateE(30),
      timeE(0),
      lastDetectionE(vtr_NEVER),
      lastRevisionE(vtr_NEVER),
      confidenceE(-1) {}

// Delegating to the default constructor first gives the copy fresh working state before the
// configuration is copied over.
vtr_StdTracker::vtr_StdTracker(const vtr_StdTracker& trackerA) : vtr_StdTracker() {
  *this = trackerA;
}

vtr_StdTracker::vtr_StdTracker(const ebs_Object& objectA) : vtr_StdTracker() { *this = objectA; }

ebs_Object& vtr_StdTracker::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_stdTrackerRow(),
                      "ebs_Object& vtr_StdTracker::operator=( const ebs_Object& objectA ) ");
}

vde_Tracker& vtr_StdTracker::operator=(const vde_Tracker& trackerA) {
  operator=(static_cast<const ebs_Object&>(trackerA));
  return *this;
}

vtr_StdTracker& vtr_StdTracker::operator=(const vtr_StdTracker& trackerA) {
  if (this == &trackerA) return *this;
  detectorE = trackerA.detectorE;
  revisorE = trackerA.revisorE;
  flowE = trackerA.flowE;
  filterE = trackerA.filterE;
  graphSimThrE = trackerA.graphSimThrE;
  detectionIntervalE = trackerA.detectionIntervalE;
  revisionIntervalE = trackerA.revisionIntervalE;
  assignSearch(trackerA);
  detectorSensitivityOffsetE = trackerA.detectorSensitivityOffsetE;
  qualityE = trackerA.qualityE;
  smoothnessE = trackerA.smoothnessE;
  frameRateE = trackerA.frameRateE;
  return *this;
}

const ebs_ClassId& vtr_StdTracker::pid() const { return vtr_stdTrackerRow(); }

esm_OutStream& vtr_StdTracker::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kStdTrackerVersion, true);
  ebs_writeField(outA, "detector =            ", detectorE);
  ebs_writeField(outA, "revisor =             ", revisorE);
  ebs_writeField(outA, "flow =                ", flowE);
  ebs_writeField(outA, "filter =              ", filterE);
  ebs_writeField(outA, "graph sim thr =       ", graphSimThrE);
  ebs_writeField(outA, "detection interval =  ", detectionIntervalE);
  ebs_writeField(outA, "revision interval =   ", revisionIntervalE);
  ebs_writeField(outA, "region =              ", regionE);
  writeSearchRanges(outA, 22);
  ebs_writeField(outA, "detector sensitivity offset = ", detectorSensitivityOffsetE);
  ebs_writeField(outA, "quality =             ", qualityE);
  ebs_writeField(outA, "smoothness =          ", smoothnessE);
  ebs_writeField(outA, "frame rate =          ", frameRateE);
  return outA;
}

esm_InStream& vtr_StdTracker::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kStdTrackerVersion, true);
  // Fields are read into a copy, so an error thrown midway or by the class checks below leaves
  // *this unchanged.
  vtr_StdTracker next(*this);
  ebs_readField(inA, "detector =", next.detectorE);
  ebs_readField(inA, "revisor =", next.revisorE);
  ebs_readField(inA, "flow =", next.flowE);
  ebs_readField(inA, "filter =", next.filterE);
  ebs_readField(inA, "graph sim thr =", next.graphSimThrE);
  ebs_readField(inA, "detection interval =", next.detectionIntervalE);
  ebs_readField(inA, "revision interval =", next.revisionIntervalE);
  next.readSearchRegion(inA);
  next.readSearchRanges(inA);
  ebs_readField(inA, "detector sensitivity offset =", next.detectorSensitivityOffsetE);
  ebs_readField(inA, "quality =", next.qualityE);
  ebs_readField(inA, "smoothness =", next.smoothnessE);
  ebs_readField(inA, "frame rate =", next.frameRateE);
  vtr_checkHeld(next.detectorE, vde_detectorRow(), "detector", kTrackerRead, false);
  vtr_checkHeld(next.revisorE, vtr_revisorRow(), "revisor", kTrackerRead, false);
  vtr_checkHeld(next.flowE, vtr_flowRow(), "flow", kTrackerRead, false);
  vtr_checkHeld(next.filterE, vtr_filterRow(), "filter", kTrackerRead, false);
  *this = next;
  // Assignment does not reach the filter, so the smoothness that was read is pushed to it here.
  if (vtr_Filter* smoother = filter()) smoother->setSmoothness(smoothnessE);
  return inA;
}

vtr_Filter* vtr_StdTracker::filter() const {
  return ebs_heldAs<vtr_Filter>(filterE, vtr_filterRow());
}

// The graph is kept; confidence -1 and vtr_NEVER make the next process() call search with the
// detector.
void vtr_StdTracker::reset() const {
  timeE = 0;
  lastDetectionE = vtr_NEVER;
  lastRevisionE = vtr_NEVER;
  confidenceE = -1;
  if (const vtr_Filter* smoother = filter()) smoother->reset();
}

bool vtr_StdTracker::setSmoothness(float smoothnessA) {
  vtr_checkBlendFactor(smoothnessA, "smoothness",
                       "bool vtr_StdTracker::setSmoothness( float smoothnessA )");
  smoothnessE = smoothnessA;
  // Keeps the filter and the threshold blend on the same smoothness.
  if (vtr_Filter* smoother = filter()) smoother->setSmoothness(smoothnessA);
  return true;
}

bool vtr_StdTracker::setQuality(float qualityA) {
  vtr_checkBlendFactor(qualityA, "quality", "bool vtr_StdTracker::setQuality( float qualityA )");
  qualityE = qualityA;
  return true;
}

float vtr_StdTracker::detect(vde_Detector& detectorA, const eim_Image& imageA,
                             egp_SpatialGraph& graphA) const {
  setSearchRanges(detectorA);
  // The offset adds to the sensitivity, e.g. 0.25 + 0.5 gives 0.75.
  detectorA.setSensitivity(detectorSensitivityE + detectorSensitivityOffsetE);
  detectorA.process(imageA, regionE, detectionsE);
  // Returns 0 when there are no detections or the first one has negative activity; graphA is then
  // not written.
  if (detectionsE.size() == 0 || detectionsE[0].actE < 0) return 0;
  return vtr_graphOfBest(detectorA, detectionsE, imageA, graphA, 0);
}

int32 vtr_StdTracker::process(const eim_Image& imageA, double timeA,
                              vde_TrackInfoArr& trackArrA) const {
  vde_Detector* detector = vtr_attachedDetector(
      detectorE,
      "int32 vtr_StdTracker::process( const eim_Image& imageA, double timeStampA, "
      "vde_TrackInfoArr& infoArrA ) const");
  // The track list is left exactly as it was passed in.
  if (detector == nullptr) return 0;
  double t = timeA;
  if (timeA < 0) {
    // Without a time stamp the frame advances by one frame period, e.g. 0 + 1/30 at 30 frames per
    // second.
    t = timeE + 1.0 / static_cast<double>(frameRateE);
  } else if (timeE > timeA) {
    // Time went backwards, so reset() makes the detector run at once.
    reset();
  }
  timeE = t;

  const float detectionInterval = this->detectionInterval();
  const float revisionInterval = this->revisionInterval();
  const float threshold = simThreshold();
  // With D = 0.5 and the last detection at 0, a frame at 0.5 is not due (0.5 > 0.5 is false), but
  // one at 0.75 is.
  const bool detectionDue = confidenceE <= 0 || t - lastDetectionE > detectionInterval;
  const vtr_Flow* flow = ebs_heldAs<vtr_Flow>(flowE, vtr_flowRow());
  const vtr_Filter* smoother = filter();
  egp_SpatialGraph found;

  bool revise = false;
  if (confidenceE > 0) {
    // With no flow to carry the face, every frame is revised.
    if (flow == nullptr) {
      revise = true;
    } else {
      confidenceE = flow->process(imageA, graphE);
      revise = confidenceE <= 0;
    }
  }
  // Set when revision or detection may replace the graph; it gates the flow re-initialisation
  // below.
  const bool moved = revise || t - lastRevisionE > revisionInterval || detectionDue;
  if (!revise) revise = t - lastRevisionE > revisionInterval;
  if (revise) {
    vtr_Revisor* revisor = ebs_heldAs<vtr_Revisor>(revisorE, vtr_revisorRow());
    // A revisor needs a graph with nodes; otherwise the face counts as lost (-1).
    if (revisor != nullptr && graphE.numberOfNodes() > 0) {
      if (revisor->requiresExternalDetector()) revisor->detectorPtr(detector);
      confidenceE = revisor->process(imageA, graphE, found);
      // The revised graph replaces the current one only when the two disagree.
      if (egp_sim(found, graphE) < threshold) graphE = found;
    } else {
      confidenceE = -1;
    }
    lastRevisionE = t;
  }
  if (moved && (detectionDue || confidenceE <= 0)) {
    const double before = confidenceE;
    if (smoother != nullptr) smoother->reset();
    confidenceE = detect(*detector, imageA, found);
    // After a lost face (before at or below 0), the detection always replaces the graph.
    if (before <= 0 || egp_sim(found, graphE) < threshold) {
      graphE = found;
      // A replacement counts as a revision, which postpones the next one.
      lastRevisionE = t;
    }
    lastDetectionE = t;
  }
  // The flow restarts from the graph that may have been replaced, so the next frame moves that
  // graph.
  if (moved && confidenceE > 0 && flow != nullptr) flow->init(imageA, graphE);

  if (confidenceE > 0) {
    if (smoother != nullptr) {
      smoother->process(static_cast<float>(confidenceE), t, graphE, found);
      // The filter's output is taken only when it agrees with the graph; on disagreement the
      // filter restarts.
      if (egp_sim(found, graphE) > threshold) {
        graphE = found;
      } else {
        smoother->reset();
      }
    }
    trackArrA.size(1, false);
    trackArrA[0].graphE = graphE;
    trackArrA[0].idE = 0;
    trackArrA[0].confE = static_cast<float>(confidenceE);
    return 1;
  }
  if (smoother != nullptr) smoother->reset();
  // A negative confidence is raised to 0, which still marks the face as lost so the next frame
  // detects.
  confidenceE = 0;
  trackArrA.size(0, false);
  return 0;
}
