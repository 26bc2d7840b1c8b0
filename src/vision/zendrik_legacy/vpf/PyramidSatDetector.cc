/*
 * Holds a detector's configuration in a vpf_DetectorCore and builds from it, on demand, a list of
 * feature channels that the scans run over. Assignment and read copy or load only the
 * configuration and then clear channelsE and initializedE. The next init() therefore checks the
 * patch size, prepares the scanner and rebuilds the channels through setupFeature(). Channel
 * access, process, pyramidProcess and getTrainingData each call init() first, and channelsE and
 * initializedE are mutable so const queries can build them.
 */
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/SatDetector.h"
#include "vision/zendrik_legacy/vpf/SatFeature.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

// Written by write() and checked by ebs_version on read, which passes the record's own version on
// to coreE.read.
constexpr int32 kPyramidSatDetectorVersion = 106;
// These signature strings only prefix the ert_Error messages raised from the matching methods.
constexpr char kPyramidSatDetectorInit[] = "void vpf_PyramidSatDetector::init() const";
constexpr char kSetup[] = "void vpf_PyramidSatDetector::setupFeature() const";
constexpr char kPyramidSatDetectorProcess[] =
    "int32 vpf_PyramidSatDetector::process( const eim_ByteImage& imageA, vde_DetInfoArr& "
    "infoArrA ) const";
constexpr char kPyramidSatDetectorPyramidProcess[] =
    "int32 vpf_PyramidSatDetector::pyramidProcess( const eim_ByteImage& imageA, "
    "vde_DetInfoArr& infoArrA ) const";

}  // namespace

// Delegating to the default constructor sets initializedE to false before the assignment runs.
vpf_PyramidSatDetector::vpf_PyramidSatDetector(const vpf_PyramidSatDetector& detectorA)
    : vpf_PyramidSatDetector() {
  *this = detectorA;
}

vpf_PyramidSatDetector::vpf_PyramidSatDetector(const ebs_Object& objectA)
    : vpf_PyramidSatDetector() {
  *this = objectA;
}

ebs_Object& vpf_PyramidSatDetector::operator=(const ebs_Object& objectA) {
  // An exact pyramid detector is tried first, then a SAT detector; any other class goes to
  // ebs_refuseConversion.
  if (const vpf_PyramidSatDetector* pyramid =
          ebs_objectAs<vpf_PyramidSatDetector>(objectA, vpf_pyramidDetectorRow())) {
    return operator=(*pyramid);
  }
  if (const vpf_SatDetector* sat = ebs_objectAs<vpf_SatDetector>(objectA, vpf_satDetectorRow())) {
    return operator=(*sat);
  }
  ebs_refuseConversion(
      "ebs_Object& vpf_PyramidSatDetector::operator=( const ebs_Object& objectA ) ", objectA.pid(),
      vpf_pyramidDetectorRow());
}

vpf_PyramidSatDetector& vpf_PyramidSatDetector::operator=(
    const vpf_PyramidSatDetector& detectorA) {
  // Self-assignment returns at once, so already built channels are kept.
  if (this == &detectorA) return *this;
  coreE.copyConfiguration(detectorA.coreE);
  // Only the configuration is copied: channels are emptied so setupFeature() rebuilds them from
  // the copied feature, and the cleared flag makes the next init() run again.
  channelsE.size(0, false);
  initializedE = false;
  return *this;
}

vpf_PyramidSatDetector& vpf_PyramidSatDetector::operator=(const vpf_SatDetector& detectorA) {
  const vpf_DetectorCore& source = detectorA.coreE;
  // The patch size comes from the SAT detector's accessors rather than its raw fields, so init()
  // later compares against the values that detector reports.
  coreE.patchWidthE = detectorA.patchWidth();
  coreE.patchHeightE = detectorA.patchHeight();
  coreE.minDefScaleE = source.minDefScaleE;
  coreE.maxDefScaleE = source.maxDefScaleE;
  coreE.scaleStepE = source.scaleStepE;
  coreE.overlapThrE = source.overlapThrE;
  coreE.borderWidthE = source.borderWidthE;
  coreE.borderHeightE = source.borderHeightE;
  coreE.refId1E = source.refId1E;
  coreE.refId2E = source.refId2E;
  coreE.featureE = source.featureE;
  coreE.hitLimitE = source.hitLimitE;
  coreE.compactFeaturesE = source.compactFeaturesE;
  coreE.minContrastE = source.minContrastE;
  // An empty source graph frees ours, so a graph from an earlier configuration cannot survive the
  // assignment.
  if (source.refGraphE.empty()) {
    coreE.refGraphE.free();
  } else {
    coreE.refGraphE = detectorA.refGraph();
  }
  channelsE.size(0, false);
  initializedE = false;
  return *this;
}

const ebs_ClassId& vpf_PyramidSatDetector::pid() const { return vpf_pyramidDetectorRow(); }

esm_OutStream& vpf_PyramidSatDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPyramidSatDetectorVersion, true);
  coreE.write(outA);
  return outA;
}

esm_InStream& vpf_PyramidSatDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kPyramidSatDetectorVersion, true);
  coreE.read(inA, version, "esm_InStream& vpf_PyramidSatDetector::read( esm_InStream& inA )");
  // Both resets must come before init(); otherwise init() returns early or setupFeature() keeps
  // the channels of the previous record.
  initializedE = false;
  channelsE.size(0, false);
  init();
  return inA;
}

void vpf_PyramidSatDetector::collectivate() { init(); }

// Only the flag is cleared: channelsE stays filled, so the next init() prepares the scanner again
// but setupFeature() returns without rebuilding.
void vpf_PyramidSatDetector::freeTempData() {
  initializedE = false;
  coreE.freeTempData();
}

void vpf_PyramidSatDetector::init() const {
  // The flag is set before the checks, so a nested call during setup returns at once.
  if (initializedE) return;
  initializedE = true;
  int32 pw = patchWidth();
  int32 ph = patchHeight();
  // A stored width of -1 skips the check; any other stored value must equal what patchWidth()
  // reports.
  if (coreE.patchWidthE != -1 && coreE.patchWidthE != pw) {
    throw ert_Error("%s:\npatch width inconsistent", kPyramidSatDetectorInit);
  }
  if (coreE.patchHeightE != -1 && coreE.patchHeightE != ph) {
    throw ert_Error("%s:\npatch height inconsistent", kPyramidSatDetectorInit);
  }
  // The scanner is prepared before the channels are built, on every pass through init().
  coreE.prepareScanner(pw, ph, kPyramidSatDetectorInit);
  setupFeature();
}

void vpf_PyramidSatDetector::setupFeature() const {
  // Rebuilding needs an empty channelsE, which is why assignment and read clear it; an empty
  // feature leaves no channels.
  if (channelsE.size() != 0 || coreE.featureE.empty()) return;
  vpf_featureChannels(coreE.featureE, channelsE, kSetup);
  // The count is fixed before the loop, so mirrored copies appended below are not visited again;
  // e.g. 3 channels, two of them flagged, give 5 channels, with the mirrors at indices 3 and 4.
  int32 taken = channelsE.size();
  for (int32 k = 0; k < taken; ++k) {
    const vpf_PoseFeature* pose = ebs_objectAs<vpf_PoseFeature>(*channelsE[k].ptr(), vpf_poseRow());
    if (pose == nullptr || !pose->mirrorXFlagE) continue;
    vpf_PoseFeature mirrored(*pose);
    // Compaction before mirroring happens only when compaction is on and minContrastE is at least
    // 1.
    if (coreE.compactFeaturesE && coreE.minContrastE >= 1.0f) mirrored.compactFeatures();
    mirrored.mirrorX();
    channelsE.add() = mirrored;
  }
  // compactChannels covers the whole list, mirrored copies included.
  if (!coreE.compactFeaturesE) return;
  coreE.compactChannels(channelsE, kSetup);
}

int32 vpf_PyramidSatDetector::channels() const {
  init();
  return channelsE.size();
}

const ebs_Object& vpf_PyramidSatDetector::channel(int32 channelA) const {
  return checkedChannel(channelA, "const ebs_Object& vpf_PyramidSatDetector::channel( int32 "
                                  "channelA ) const");
}

ebs_Object& vpf_PyramidSatDetector::checkedChannel(int32 channelA, const char* functionA) const {
  init();
  // With 5 channels, indices 0 to 4 pass and 5 or -1 raise.
  if (channelA < 0 || channelA >= channelsE.size()) {
    throw ert_Error("%s:\nchannel %i outside the %i channels", functionA, channelA,
                    channelsE.size());
  }
  return *channelsE[channelA].ptr();
}

const egp_SpatialGraph& vpf_PyramidSatDetector::refGraph() const {
  return coreE.refGraph("const egp_SpatialGraph& vpf_PyramidSatDetector::refGraph() const");
}

const egp_SpatialGraph& vpf_PyramidSatDetector::refGraph(int32 indexA) const {
  const char* function = "egp_SpatialGraph& vpf_PyramidSatDetector::refGraph( int32 indexA ) const";
  init();
  return coreE.channelGraph(channelsE, indexA, function);
}

bool vpf_PyramidSatDetector::setRollRange(float rollStartA, float rollRangeA) const {
  // Clearing the flag makes the next init() prepare the scanner with the new roll range; the
  // result is the core's.
  initializedE = false;
  return coreE.setRollRange(rollStartA, rollRangeA);
}

void vpf_PyramidSatDetector::setRange(float minDistA, float maxDistA) {
  const char* function = "void vpf_PyramidSatDetector::setRange( float minDistA, float maxDistA )";
  coreE.setRange(minDistA, maxDistA, function);
  initializedE = false;
}

void vpf_PyramidSatDetector::setChannelParameter(int32 channelA, float minDistA,
                                                 float maxDistA) {
  const char* function =
      "void vpf_PyramidSatDetector::setChannelParameter( int32 channelA, float minDistA, float "
      "maxDistA )";
  vpf_PoseFeature* pose =
      ebs_objectAs<vpf_PoseFeature>(checkedChannel(channelA, function), vpf_poseRow());
  if (pose == nullptr) return;
  // Example: f 1.2, d 40, minDist 80, maxDist 200 give lo 2.4 and hi 5. Then maxScaleE is 5 and
  // minScaleE is max(min(2.4, 5), 1) = 2.4. Only the lower bound carries f.
  float f = pose->refDistanceScaleFactorE;
  float d = vpf_DetectorCore::refDistance(pose->refGraphE, pose->refId1E, pose->refId2E, function);
  float lo = f * minDistA / d;
  float hi = maxDistA / d;
  if (maxDistA > 0.0f) {
    coreE.maxScaleE = hi;
    float smaller = lo < hi ? lo : hi;
    coreE.minScaleE = smaller > 1.0f ? smaller : 1.0f;
  } else {
    coreE.maxScaleE = -1.0f;
    coreE.minScaleE = lo > 1.0f ? lo : 1.0f;
  }
  // The scanner is reconfigured here directly, without clearing initializedE, and the pose's hit
  // limit replaces the core's.
  coreE.configureScanner();
  coreE.hitLimitE = pose->hitLimitE;
}

void vpf_PyramidSatDetector::setGraphId(int32 channelA, ebs_ObjectList& graphListA) {
  const char* function =
      "void vpf_PyramidSatDetector::setGraphId( int32 channelA, ebs_ObjectList& graphListA )";
  // A channel that is not a pose feature is left unchanged.
  if (vpf_PoseFeature* pose =
          ebs_objectAs<vpf_PoseFeature>(checkedChannel(channelA, function), vpf_poseRow())) {
    pose->setGraphId(graphListA);
  }
}

int32 vpf_PyramidSatDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                      vde_DetInfoArr& infoArrA) const {
  init();
  // minVar is taken after init(), so the patch size has been checked.
  float minVar = coreE.minVar(patchWidth(), patchHeight());
  // The false flag marks this as the all-channel scan; the callback scans every channel into
  // infoArrA and updates the best record.
  return coreE.detect(
      imageA, regionA, infoArrA, false, kPyramidSatDetectorProcess,
      [&](vde_DetInfo& bestA) { coreE.scanChannels(channelsE, minVar, infoArrA, bestA); });
}

int32 vpf_PyramidSatDetector::pyramidProcess(int32 channelA, const eim_ByteImage& imageA,
                                             const ets_IntRect& regionA,
                                             vde_DetInfoArr& infoArrA) const {
  init();
  if (coreE.featureE.empty())
    throw ert_Error("%s:\nfeature missing", kPyramidSatDetectorPyramidProcess);
  // The channel index is checked before the pose type; a valid index on a non-pose channel raises
  // the second error.
  vpf_PoseFeature* pose = ebs_objectAs<vpf_PoseFeature>(
      checkedChannel(channelA, kPyramidSatDetectorPyramidProcess), vpf_poseRow());
  if (pose == nullptr)
    throw ert_Error("%s only support vpf_PoseFeature\n", kPyramidSatDetectorPyramidProcess);
  float minVar = coreE.minVar(patchWidth(), patchHeight());
  return coreE.detect(imageA, regionA, infoArrA, true, kPyramidSatDetectorPyramidProcess,
                      [&](vde_DetInfo& bestA) {
                        // The core's workHitsE buffer is emptied on each callback, and its hits
                        // are appended to infoArrA, so records from earlier calls stay in
                        // infoArrA.
                        vde_DetInfoArr& work = coreE.workHitsE;
                        work.size(0, true);
                        pose->scan(coreE.scannerE, coreE.rollStartE, coreE.rollRangeE,
                                   coreE.overlapThrE, minVar, work, bestA);
                        infoArrA.add(work);
                      });
}

int32 vpf_PyramidSatDetector::getTrainingData(const eim_ByteImage& imageA,
                                              ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                                              int32 negStepA) const {
  const char* function =
      "int32 vpf_PyramidSatDetector::process( const eim_ByteImage& imageA, ets_Float3DVecArr& "
      "ulsArrA, ebs_FloatArr& actArrA, int32 negStepA ) const";
  init();
  // Training windows are gathered over all channels, mirrored ones included.
  return coreE.trainingData(imageA, channelsE, ulsArrA, actArrA, negStepA, function);
}
