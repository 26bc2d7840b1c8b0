/*
 * Runs detection with its core object coreE and a list of feature channels built from the core's
 * feature. init prepares the scanner for the patch size and builds the channels, then records this
 * in the mutable flag initializedE. Assignment, setRange, setRollRange and freeTempData clear the
 * flag, and read clears it and rebuilds at once. Every entry that uses channels calls init first,
 * so channels are rebuilt on demand. process scans all channels through coreE.detect,
 * pyramidProcess scans one channel that must be a vpf_PoseFeature, and only coreE goes into a
 * record.
 */
#include "vision/zendrik_legacy/vpf/SatDetector.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/SatFeature.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

constexpr int32 kSatDetectorVersion = 106;
constexpr char kSatDetectorInit[] = "void vpf_SatDetector::init() const";
constexpr char kSatDetectorProcess[] =
    "int32 vpf_SatDetector::process( const eim_ByteImage& imageA, vde_DetInfoArr& infoArrA ) "
    "const";
constexpr char kSatDetectorPyramidProcess[] =
    "int32 vpf_SatDetector::pyramidProcess( const eim_ByteImage& imageA, vde_DetInfoArr& "
    "infoArrA ) const";

}  // namespace

// Delegates to the default constructor, so the typed assignment starts from an unbuilt detector.
vpf_SatDetector::vpf_SatDetector(const vpf_SatDetector& detectorA) : vpf_SatDetector() {
  *this = detectorA;
}

vpf_SatDetector::vpf_SatDetector(const ebs_Object& objectA) : vpf_SatDetector() {
  *this = objectA;
}

ebs_Object& vpf_SatDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vpf_satDetectorRow(),
                      "ebs_Object& vpf_SatDetector::operator=( const ebs_Object& objectA ) ");
}

vde_Detector& vpf_SatDetector::operator=(const vde_Detector& detectorA) {
  // Goes through the ebs_Object assignment, which checks the class before copying.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vpf_SatDetector& vpf_SatDetector::operator=(const vpf_SatDetector& detectorA) {
  if (this == &detectorA) return *this;
  // Only the configuration is copied; the channels are emptied, and init rebuilds them from the
  // copied feature on next use.
  coreE.copyConfiguration(detectorA.coreE);
  channelsE.size(0, false);
  initializedE = false;
  return *this;
}

const ebs_ClassId& vpf_SatDetector::pid() const { return vpf_satDetectorRow(); }

esm_OutStream& vpf_SatDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSatDetectorVersion, true);
  coreE.write(outA);
  return outA;
}

esm_InStream& vpf_SatDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version read is passed on so coreE.read can parse the record by it.
  int32 version = ebs_version(inA, pid(), kSatDetectorVersion, true);
  coreE.read(inA, version, "esm_InStream& vpf_SatDetector::read( esm_InStream& inA )");
  // Clearing the flag makes init rebuild the scanner and channels from the configuration just
  // read.
  initializedE = false;
  init();
  return inA;
}

void vpf_SatDetector::collectivate() { init(); }

void vpf_SatDetector::freeTempData() {
  initializedE = false;
  coreE.freeTempData();
}

void vpf_SatDetector::init() const {
  if (initializedE) return;
  // The flag is set before the build steps run.
  initializedE = true;
  coreE.prepareScanner(patchWidth(), patchHeight(), kSatDetectorInit);
  vpf_featureChannels(coreE.featureE, channelsE, kSatDetectorInit);
  // Without compactFeaturesE the channels are used as built.
  if (!coreE.compactFeaturesE) return;
  coreE.compactChannels(channelsE, kSatDetectorInit);
}

ebs_Object& vpf_SatDetector::channel(int32 channelA, const char* functionA) const {
  init();
  // An index outside the built channels raises ert_Error naming functionA.
  if (channelA < 0 || channelA >= channelsE.size()) {
    throw ert_Error("%s:\nchannel %i outside the %i channels", functionA, channelA,
                    channelsE.size());
  }
  return *channelsE[channelA].ptr();
}

const egp_SpatialGraph& vpf_SatDetector::refGraph() const {
  return coreE.refGraph("const egp_SpatialGraph& vpf_SatDetector::refGraph() const");
}

const egp_SpatialGraph& vpf_SatDetector::refGraph(int32 indexA) const {
  const char* function = "egp_SpatialGraph& vpf_SatDetector::refGraph( int32 indexA ) const";
  init();
  return coreE.channelGraph(channelsE, indexA, function);
}

int32 vpf_SatDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                               vde_DetInfoArr& infoArrA) const {
  init();
  // The minimum variance for the patch size is computed once per call and shared by every scanned
  // window.
  float minVar = coreE.minVar(patchWidth(), patchHeight());
  // coreE.detect drives the scan and calls the lambda with its best-hit record; each call has
  // scanChannels evaluate all channels with infoArrA and bestA.
  return coreE.detect(
      imageA, regionA, infoArrA, false, kSatDetectorProcess,
      [&](vde_DetInfo& bestA) { coreE.scanChannels(channelsE, minVar, infoArrA, bestA); });
}

int32 vpf_SatDetector::pyramidProcess(int32 channelA, const eim_ByteImage& imageA,
                                      const ets_IntRect& regionA,
                                      vde_DetInfoArr& infoArrA) const {
  init();
  // An empty feature raises ert_Error before any channel is looked up.
  if (coreE.featureE.empty()) throw ert_Error("%s:\nfeature missing", kSatDetectorPyramidProcess);
  vpf_PoseFeature* pose =
      ebs_objectAs<vpf_PoseFeature>(channel(channelA, kSatDetectorPyramidProcess), vpf_poseRow());
  if (pose == nullptr)
    throw ert_Error("%s only support vpf_PoseFeature\n", kSatDetectorPyramidProcess);
  float minVar = coreE.minVar(patchWidth(), patchHeight());
  return coreE.detect(imageA, regionA, infoArrA, false, kSatDetectorPyramidProcess,
                      [&](vde_DetInfo& bestA) {
                        vde_DetInfoArr& work = coreE.workHitsE;
                        // The shared work list is emptied on each call, so only this pass's hits
                        // are added to infoArrA.
                        work.size(0, true);
                        pose->scan(coreE.scannerE, coreE.rollStartE, coreE.rollRangeE,
                                   coreE.overlapThrE, minVar, work, bestA);
                        infoArrA.add(work);
                      });
}

bool vpf_SatDetector::setRange(float minDistA, float maxDistA) {
  const char* function = "void vpf_SatDetector::setRange( float minDistA, float maxDistA )";
  coreE.setRange(minDistA, maxDistA, function);
  // The flag is cleared so the next use rebuilds the scanner for the new range.
  initializedE = false;
  return true;
}

void vpf_SatDetector::setChannelParameter(int32 channelA, float minDistA, float maxDistA) {
  const char* function =
      "void vpf_SatDetector::setChannelParameter( int32 channelA, float minDistA, float "
      "maxDistA )";
  vpf_PoseFeature* pose = ebs_objectAs<vpf_PoseFeature>(channel(channelA, function), vpf_poseRow());
  // A channel of another class is left as it is, without error.
  if (pose == nullptr) return;
  // d is the distance between the pose's two reference nodes in its graph; dividing by it turns
  // the given distances into scale factors.
  float d = vpf_DetectorCore::refDistance(
      pose->refGraphE, pose->refId1E, pose->refId2E,
      "void vpf_SatDetector::setRange( float minDistA, float maxDistA, int32 refId1A, int32 "
      "refId2A, const egp_SpatialGraph &refGraphA )");
  // With d 20, distances 40 and 100 give scales 2 and 5; a minimum of 10 gives 0.5, which is
  // raised to the floor of 1.
  float lo = minDistA / d;
  float hi = maxDistA / d;
  // A maxDistA of 0 or below keeps the core's default maximum scale and uses lo alone as the lower
  // bound.
  float maxScale = maxDistA > 0.0f ? hi : coreE.maxDefScaleE;
  float smaller = maxDistA > 0.0f ? (lo < hi ? lo : hi) : lo;
  coreE.minScaleE = smaller > 1.0f ? smaller : 1.0f;
  coreE.maxScaleE = maxScale;
  // The scanner is reconfigured directly here, not through the init flag.
  coreE.configureScanner();
  coreE.hitLimitE = pose->hitLimitE;
}

void vpf_SatDetector::setGraphId(int32 channelA, ebs_ObjectList& graphListA) {
  const char* function =
      "void vpf_SatDetector::setGraphId( int32 channelA, ebs_ObjectList& graphListA )";
  if (vpf_PoseFeature* pose =
          ebs_objectAs<vpf_PoseFeature>(channel(channelA, function), vpf_poseRow())) {
    pose->setGraphId(graphListA);
  }
}

bool vpf_SatDetector::setRollRange(float startA, float rangeA) const {
  // The flag is mutable, so this const call still makes init rebuild with the new roll range.
  initializedE = false;
  return coreE.setRollRange(startA, rangeA);
}

int32 vpf_SatDetector::getTrainingData(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                                       ebs_FloatArr& actArrA, int32 negStepA) const {
  const char* function =
      "int32 vpf_SatDetector::process( const eim_ByteImage& imageA, ets_Float3DVecArr& "
      "ulsArrA, ebs_FloatArr& actArrA, int32 negStepA ) const";
  // init runs first so coreE.trainingData receives the built channels.
  init();
  return coreE.trainingData(imageA, channelsE, ulsArrA, actArrA, negStepA, function);
}
