/*
 * Follows a face's landmark graph over frames by moving it with a flow part, re-detecting it with
 * a revisor part and, when present, smoothing it with a filter part; the three are held as object
 * references streamed by write and read. init or initDormant must come first: they hand the
 * detector to the revisor and set the graph, confidences, time stamp and id that process then
 * advances frame by frame. process and inject share that working state, and both use the
 * similarity threshold to decide whether a new graph replaces the current one. A missing revisor
 * or flow is reported with the signature of the public method that needed it.
 */
#include "vision/zendrik_legacy/vtr/StdTrack.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/TrackerSupport.h"

namespace {

// Binary 1.00 records carry an extra version int that read skips.
constexpr int32 kStdTrackVersion = 101;

// Signatures quoted in the errors of the matching methods, so a missing part names the call that
// needed it.
const char kInit[] =
    "void vtr_StdTrack::init( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )";
const char kInitDormant[] =
    "void vtr_StdTrack::initDormant( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )";
const char kProcess[] = "float vtr_StdTrack::process( const eim_Image& imageA, double timeA )";
const char kInject[] =
    "void vtr_StdTrack::inject( const eim_Image& imageA, const egp_SpatialGraph& graphA, float "
    "confidenceA, double timeA )";
const char kRead[] = "esm_InStream& vtr_StdTrack::read( esm_InStream& inA )";

}  // namespace

// timeStampE starts at vtr_NEVER and detectorE at null; process raises until init or initDormant
// sets a detector.
vtr_StdTrack::vtr_StdTrack()
    : qualityE(0.5f),
      smoothnessE(0.1f),
      timeStampE(vtr_NEVER),
      detectorE(nullptr),
      initialConfidenceE(0),
      confidenceE(0),
      trackIdE(0) {}

vtr_StdTrack::vtr_StdTrack(const vtr_StdTrack& trackA) : vtr_StdTrack() { *this = trackA; }

vtr_StdTrack::vtr_StdTrack(const ebs_Object& objectA) : vtr_StdTrack() { *this = objectA; }

ebs_Object& vtr_StdTrack::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_stdTrackRow(),
                      "ebs_Object& vtr_StdTrack::operator=( const ebs_Object& objectA ) ");
}

vtr_Track& vtr_StdTrack::operator=(const vtr_Track& trackA) {
  operator=(static_cast<const ebs_Object&>(trackA));
  return *this;
}

vtr_StdTrack& vtr_StdTrack::operator=(const vtr_StdTrack& trackA) {
  if (this == &trackA) return *this;
  revisorE = trackA.revisorE;
  flowE = trackA.flowE;
  filterE = trackA.filterE;
  graphSimThrE = trackA.graphSimThrE;
  revisionIntervalE = trackA.revisionIntervalE;
  qualityE = trackA.qualityE;
  smoothnessE = trackA.smoothnessE;
  return *this;
}

const ebs_ClassId& vtr_StdTrack::pid() const { return vtr_stdTrackRow(); }

// The field order must match read, which expects the keys in exactly this sequence.
esm_OutStream& vtr_StdTrack::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kStdTrackVersion, true);
  ebs_writeField(outA, "revisor =           ", revisorE);
  ebs_writeField(outA, "flow =              ", flowE);
  ebs_writeField(outA, "filter =            ", filterE);
  ebs_writeField(outA, "graph sim thr =     ", graphSimThrE);
  ebs_writeField(outA, "revision interval = ", revisionIntervalE);
  ebs_writeField(outA, "quality =           ", qualityE);
  ebs_writeField(outA, "smoothness =        ", smoothnessE);
  return outA;
}

esm_InStream& vtr_StdTrack::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kStdTrackVersion, true);
  // Only binary 1.00 records hold this second version int; text records of either version lack it,
  // so it is read and dropped.
  if (!inA.ascii() && version == 100) {
    int32 repeated = 0;
    inA.read(repeated);
  }
  // All fields are read into locals and checked before any member changes, so a refused record
  // leaves the track as it was.
  ebs_ObjectRef revisorRef, flowRef, filterRef;
  vtr_Range graphSimThr, revisionInterval;
  float quality = 0, smoothness = 0;
  ebs_readField(inA, "revisor =", revisorRef);
  ebs_readField(inA, "flow =", flowRef);
  ebs_readField(inA, "filter =", filterRef);
  ebs_readField(inA, "graph sim thr =", graphSimThr);
  ebs_readField(inA, "revision interval =", revisionInterval);
  ebs_readField(inA, "quality =", quality);
  ebs_readField(inA, "smoothness =", smoothness);
  // The last argument is false only for the filter, the one part a record may lack.
  vtr_checkHeld(revisorRef, vtr_revisorRow(), "revisor", kRead, true);
  vtr_checkHeld(flowRef, vtr_flowRow(), "flow", kRead, true);
  vtr_checkHeld(filterRef, vtr_filterRow(), "filter", kRead, false);
  // Swapping puts the old parts into the locals, which release them at the end of the call.
  revisorE.swap(revisorRef);
  flowE.swap(flowRef);
  filterE.swap(filterRef);
  graphSimThrE = graphSimThr;
  revisionIntervalE = revisionInterval;
  qualityE = quality;
  smoothnessE = smoothness;
  // The read filter takes the track's smoothness, not its own streamed one: a track with
  // smoothness 0.75 gives its filter 0.75.
  if (vtr_Filter* smoother = filter()) smoother->setSmoothness(smoothnessE);
  return inA;
}

vtr_Revisor& vtr_StdTrack::revisor(const char* signatureA) const {
  vtr_Revisor* part =
      ebs_heldAs<vtr_Revisor>(revisorE, vtr_revisorRow());
  // The caller's signature makes the error name the public method, as the tests expect for init
  // and inject.
  if (part == nullptr) throw ert_Error("%s:\nno revisor\n", signatureA);
  return *part;
}

const vtr_Flow& vtr_StdTrack::flow(const char* signatureA) const {
  const vtr_Flow* part =
      ebs_heldAs<vtr_Flow>(flowE, vtr_flowRow());
  if (part == nullptr) throw ert_Error("%s:\nno flow\n", signatureA);
  return *part;
}

// Null when no filter is held; every caller skips the filter step then.
vtr_Filter* vtr_StdTrack::filter() const {
  return ebs_heldAs<vtr_Filter>(filterE, vtr_filterRow());
}

vde_TrackInfo vtr_StdTrack::trackInfo() const {
  vde_TrackInfo info;
  info.graphE = graphE;
  info.idE = trackIdE;
  info.confE = confidenceE;
  return info;
}

void vtr_StdTrack::smoothness(float smoothnessA) {
  smoothnessE = smoothnessA;
  // The threshold T also depends on smoothness, so this changes both the filter and the
  // replacement test.
  if (vtr_Filter* smoother = filter()) smoother->setSmoothness(smoothnessA);
}

void vtr_StdTrack::seed(vtr_Revisor& revisorA, vde_Detector* detectorPtrA,
                        const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                        int32 idA) {
  // Shared by init and initDormant; it does not touch the flow, which is what lets initDormant run
  // without one.
  revisorA.detectorPtr(detectorPtrA);
  timeStampE = timeA;
  detectorE = detectorPtrA;
  graphE = graphA;
  initialConfidenceE = confidenceA;
  confidenceE = confidenceA;
  trackIdE = idA;
}

void vtr_StdTrack::init(vde_Detector* detectorPtrA, const eim_Image& imageA,
                        const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                        int32 idA) {
  // Both parts are fetched before seed, so a missing one raises while the id, detector and graph
  // are still unchanged.
  vtr_Revisor& revisorPart = revisor(kInit);
  const vtr_Flow& flowPart = flow(kInit);
  seed(revisorPart, detectorPtrA, graphA, confidenceA, timeA, idA);
  // The flow starts on the stored copy graphE, not on graphA.
  flowPart.init(imageA, graphE);
}

void vtr_StdTrack::initDormant(vde_Detector* detectorPtrA, const eim_Image&,
                               const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                               int32 idA) {
  seed(revisor(kInitDormant), detectorPtrA, graphA, confidenceA, timeA, idA);
}

float vtr_StdTrack::process(const eim_Image& imageA, double timeA) {
  // The only guard that process runs after init or initDormant.
  if (detectorE == nullptr) throw ert_Error("%s:\nno detector pointer set", kProcess);
  const float interval = revisionInterval();
  const float threshold = simThreshold();
  egp_SpatialGraph revised;

  bool revise = false;
  if (confidenceE > 0) {
    // The flow's confidence scales the confidence of the last detection: flow 0.5 after an initial
    // 0.8 gives 0.4.
    confidenceE = flow(kProcess).process(imageA, graphE) * initialConfidenceE;
    // A flow answering 0 or less makes the track revise in this same call instead of waiting for
    // the interval.
    revise = confidenceE <= 0;
  }
  // Strictly greater: with R = 2 and the last time stamp 10, time 12 does not revise but 12.5
  // does. A lost track, confidence 0 or below, skips the flow and is revised only here.
  if (!revise) revise = timeA - timeStampE > static_cast<double>(interval);
  if (revise) {
    const float found = revisor(kProcess).process(imageA, graphE, revised);
    // The revisor's answer becomes both confidences even when it is 0 or negative, which makes
    // later calls skip the flow until the next revision.
    initialConfidenceE = found;
    confidenceE = found;
    // Replaces the graph only when the revisor found something that disagrees with the flow's
    // graph; an agreeing result keeps the flow's graph and leaves the flow running.
    if (found > 0 && egp_sim(revised, graphE) < threshold) {
      graphE = revised;
      flow(kProcess).init(imageA, graphE);
    }
    // Reset whether or not the revision succeeded, so a failing revisor is retried only after
    // another R.
    timeStampE = timeA;
  }

  if (const vtr_Filter* smoother = filter()) {
    if (confidenceE > 0) {
      // revised is reused here as the filter's output.
      smoother->process(confidenceE, timeA, graphE, revised);
      // The filtered graph must agree with the current one; a disagreeing result resets the filter
      // instead, as does a non-positive confidence below.
      if (egp_sim(revised, graphE) > threshold) {
        graphE = revised;
      } else {
        smoother->reset();
      }
    } else {
      smoother->reset();
    }
  }
  return confidenceE;
}

void vtr_StdTrack::inject(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                          float confidenceA, double timeA) {
  // A live track, confidence 0 or more, ignores a graph that agrees with its own at T or above; a
  // lost track always takes the injected graph.
  if (confidenceE >= 0 && egp_sim(graphA, graphE) >= simThreshold()) return;
  // Fetched before any change, so a missing flow raises with the track untouched.
  const vtr_Flow& flowPart = flow(kInject);
  timeStampE = timeA;
  graphE = graphA;
  initialConfidenceE = confidenceA;
  confidenceE = confidenceA;
  flowPart.init(imageA, graphE);
  // The filter restarts because its history belongs to the replaced graph.
  if (const vtr_Filter* smoother = filter()) smoother->reset();
}

void vtr_StdTrack::registerShared(const ebs_Object& objectA) {
  // Only the revisor and the flow are told; the filter is not.
  if (!revisorE.empty()) {
    dynamic_cast<vtr_Revisor&>(revisorE.object(vtr_revisorRow())).registerShared(objectA);
  }
  if (!flowE.empty()) dynamic_cast<vtr_Flow&>(flowE.object(vtr_flowRow())).registerShared(objectA);
}

void vtr_StdTrack::clearShared(const ebs_Object& objectA) {
  if (!revisorE.empty()) {
    dynamic_cast<vtr_Revisor&>(revisorE.object(vtr_revisorRow())).clearShared(objectA);
  }
  if (!flowE.empty()) dynamic_cast<vtr_Flow&>(flowE.object(vtr_flowRow())).clearShared(objectA);
}
