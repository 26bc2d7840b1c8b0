/*
 * Detects objects by scanning an image at a series of scales. process first lets init derive the
 * scale range and cluster size from the reference graph and the sensitivities. It then steps the
 * scan through work images with assign and nextScale, while vlf_scanGrid runs the pre and main
 * channels over patch positions and feed records each hit. Hits are finally clustered, averaged
 * and refined into detections. Configuration setters clear initialisedE so the next process
 * reinitialises, and read validates a copy before taking it over.
 */
#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ScanGridT.h"

namespace {

// Version written to records; read branches at 101 and 102 for records that lack the fields read
// only from those versions on.
constexpr int32 kVersion = 102;
// Function names used as the prefix of error messages raised from the matching methods.
constexpr const char* kProcess =
    "int32 vlf_AdvancedDetector::process( const eim_ByteImage& imageA, const ets_IntRect& "
    "regionA, vde_DetInfoArr& infoArrA ) const";
constexpr const char* kInit = "void vlf_AdvancedDetector::init() const";
constexpr const char* kRead = "esm_InStream& vlf_AdvancedDetector::read( esm_InStream& inA )";
constexpr const char* kAssign =
    "ebs_Object& vlf_AdvancedDetector::operator=( const ebs_Object& objectA ) ";
constexpr const char* kAverage = "vdt_DetInfo vlf_AdvancedDetector::weightedAverage( .... ) const";
constexpr const char* kCreateGraph =
    "bool vlf_AdvancedDetector::createGraph( const vde_DetInfo& infoA, egp_SpatialGraph& "
    "graphA ) const";
constexpr const char* kSet = "vlf_AdvancedDetector: configuration";

// Rounds to the nearest integer with halves going up: 2.5 gives 3, and -2.5 gives -2.
int32 roundHalf(float valueA) { return static_cast<int32>(std::floor(valueA + 0.5f)); }

}  // namespace

// minScaleE, maxScaleE and minClusterSizeE start at -1 and are filled in by init; the patch size
// stays 0 until it is set.
vlf_AdvancedDetector::vlf_AdvancedDetector()
    : minDistanceE(15.0f),
      maxDistanceE(1e20f),
      minRollE(-45.0f),
      maxRollE(45.0f),
      internalSensitivityE(0),
      externalSensitivityE(-1),
      minVarianceE(0.0f),
      scaleStepE(0.0f),
      borderWidthE(0),
      borderHeightE(0),
      borderSofteningE(0.0f),
      useBorderInEffMaxScaleE(false),
      sectionHeightE(0),
      overlapThrE(0.0f),
      outlierRollDevE(0.0f),
      outlierLogScaleDevE(0.0f),
      outlierCenterDevE(0.0f),
      rollRefinementE(true),
      refId1E(0),
      refId2E(0),
      initialisedE(false),
      minScaleE(-1.0f),
      maxScaleE(-1.0f),
      minClusterSizeE(-1) {
  patchSizeE.widthE = 0;
  patchSizeE.heightE = 0;
}

vlf_AdvancedDetector::vlf_AdvancedDetector(const vlf_AdvancedDetector& detectorA)
    : vlf_AdvancedDetector() {
  *this = detectorA;
}

vlf_AdvancedDetector::vlf_AdvancedDetector(const ebs_Object& objectA) : vlf_AdvancedDetector() {
  *this = objectA;
}

ebs_Object& vlf_AdvancedDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(), kAssign);
}

vde_Detector& vlf_AdvancedDetector::operator=(const vde_Detector& detectorA) {
  return ebs_assignAs(*this, detectorA, pid(), kAssign);
}

// Compares classes only; no field is looked at, so two detectors of this class with different
// settings compare equal.
bool vlf_AdvancedDetector::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(pid());
}

const ebs_ClassId& vlf_AdvancedDetector::pid() const { return vlf_classIdArrG[0x11]; }

vlf_AdvancedDetector& vlf_AdvancedDetector::operator=(const vlf_AdvancedDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchSizeE = detectorA.patchSizeE;
  minDistanceE = detectorA.minDistanceE;
  maxDistanceE = detectorA.maxDistanceE;
  minRollE = detectorA.minRollE;
  maxRollE = detectorA.maxRollE;
  internalSensitivityE = detectorA.internalSensitivityE;
  externalSensitivityE = detectorA.externalSensitivityE;
  minVarianceE = detectorA.minVarianceE;
  scaleStepE = detectorA.scaleStepE;
  borderWidthE = detectorA.borderWidthE;
  borderHeightE = detectorA.borderHeightE;
  borderSofteningE = detectorA.borderSofteningE;
  useBorderInEffMaxScaleE = detectorA.useBorderInEffMaxScaleE;
  sectionHeightE = detectorA.sectionHeightE;
  overlapThrE = detectorA.overlapThrE;
  outlierRollDevE = detectorA.outlierRollDevE;
  outlierLogScaleDevE = detectorA.outlierLogScaleDevE;
  outlierCenterDevE = detectorA.outlierCenterDevE;
  rollRefinementE = detectorA.rollRefinementE;
  refGraphE.objectPtr(detectorA.refGraphE.objectPtr());
  refId1E = detectorA.refId1E;
  refId2E = detectorA.refId2E;
  preChannelsE = detectorA.preChannelsE;
  mainChannelsE = detectorA.mainChannelsE;
  panMapE.objectPtr(detectorA.panMapE.objectPtr());
  tiltMapE.objectPtr(detectorA.tiltMapE.objectPtr());
  localDetectorE.objectPtr(detectorA.localDetectorE.objectPtr());
  blindRegionsE = detectorA.blindRegionsE;
  // Cleared rather than copied, so the derived scales, cluster size and channels are recomputed
  // for this object on its next init.
  initialisedE = false;
  return *this;
}

esm_OutStream& vlf_AdvancedDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, true);
  // Fields are written in the order read expects them.
  ebs_writeField(outA, "patch size =                  ", patchSizeE);
  ebs_writeField(outA, "min distance =                ", minDistanceE);
  ebs_writeField(outA, "max distance =                ", maxDistanceE);
  ebs_writeField(outA, "min roll =                    ", minRollE);
  ebs_writeField(outA, "max roll =                    ", maxRollE);
  ebs_writeField(outA, "internal sensitivity =        ", internalSensitivityE);
  ebs_writeField(outA, "external sensitivity =        ", externalSensitivityE);
  ebs_writeField(outA, "min variance =                ", minVarianceE);
  ebs_writeField(outA, "scale step =                  ", scaleStepE);
  ebs_writeField(outA, "border width =                ", borderWidthE);
  ebs_writeField(outA, "border height =               ", borderHeightE);
  ebs_writeField(outA, "border softening =            ", borderSofteningE);
  ebs_writeField(outA, "use border in eff max scale = ", useBorderInEffMaxScaleE);
  ebs_writeField(outA, "section height =              ", sectionHeightE);
  ebs_writeField(outA, "overlap thr =                 ", overlapThrE);
  ebs_writeField(outA, "outlier roll dev =            ", outlierRollDevE);
  ebs_writeField(outA, "outlier log scale dev =       ", outlierLogScaleDevE);
  ebs_writeField(outA, "outlier center dev =          ", outlierCenterDevE);
  ebs_writeField(outA, "roll refinement =             ", rollRefinementE);
  ebs_writeField(outA, "ref graph =                   ", refGraphE);
  ebs_writeField(outA, "ref id 1 =                    ", refId1E);
  ebs_writeField(outA, "ref id 2 =                    ", refId2E);
  ebs_writeField(outA, "pre channels =                ", preChannelsE);
  ebs_writeField(outA, "main channels =               ", mainChannelsE);
  ebs_writeField(outA, "pan map =                     ", panMapE);
  ebs_writeField(outA, "tilt map =                    ", tiltMapE);
  ebs_writeField(outA, "local detector =              ", localDetectorE);
  return outA;
}

esm_InStream& vlf_AdvancedDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Fields are read into a copy of the current detector. A field absent from an older record keeps
  // its present value, and a failing check leaves this object untouched.
  vlf_AdvancedDetector d(*this);
  ebs_readField(inA, "patch size =", d.patchSizeE);
  ebs_readField(inA, "min distance =", d.minDistanceE);
  ebs_readField(inA, "max distance =", d.maxDistanceE);
  ebs_readField(inA, "min roll =", d.minRollE);
  ebs_readField(inA, "max roll =", d.maxRollE);
  // Records from 102 on carry both sensitivities. Older ones carry a single value, which lands in
  // the external part while the internal part keeps its current value.
  if (version >= 102) {
    ebs_readField(inA, "internal sensitivity =", d.internalSensitivityE);
    ebs_readField(inA, "external sensitivity =", d.externalSensitivityE);
  } else {
    ebs_readField(inA, "sensitivity =", d.externalSensitivityE);
  }
  ebs_readField(inA, "min variance =", d.minVarianceE);
  ebs_readField(inA, "scale step =", d.scaleStepE);
  ebs_readField(inA, "border width =", d.borderWidthE);
  ebs_readField(inA, "border height =", d.borderHeightE);
  ebs_readField(inA, "border softening =", d.borderSofteningE);
  ebs_readField(inA, "use border in eff max scale =", d.useBorderInEffMaxScaleE);
  ebs_readField(inA, "section height =", d.sectionHeightE);
  ebs_readField(inA, "overlap thr =", d.overlapThrE);
  ebs_readField(inA, "outlier roll dev =", d.outlierRollDevE);
  ebs_readField(inA, "outlier log scale dev =", d.outlierLogScaleDevE);
  ebs_readField(inA, "outlier center dev =", d.outlierCenterDevE);
  ebs_readField(inA, "roll refinement =", d.rollRefinementE);
  ebs_readField(inA, "ref graph =", d.refGraphE);
  ebs_readField(inA, "ref id 1 =", d.refId1E);
  ebs_readField(inA, "ref id 2 =", d.refId2E);
  ebs_readField(inA, "pre channels =", d.preChannelsE);
  ebs_readField(inA, "main channels =", d.mainChannelsE);
  ebs_readField(inA, "pan map =", d.panMapE);
  ebs_readField(inA, "tilt map =", d.tiltMapE);
  // Records before 101 have no local detector, so the current one is kept.
  if (version >= 101) ebs_readField(inA, "local detector =", d.localDetectorE);
  d.check(kRead);
  *this = d;
  return inA;
}

// Validates the scale step and the scan settings, and checks the class held by each of the four
// references.
void vlf_AdvancedDetector::check(const char* functionA) const {
  vlf_checkScaleStep(scaleStepE, functionA);
  vlf_checkReadScanSettings(scanSettings(), functionA);
  vlf_checkRefClass(refGraphE, egp_SpatialGraph().pid(), "ref graph", functionA);
  vlf_checkRefClass(panMapE, vlf_AngleMap().pid(), "pan map", functionA);
  vlf_checkRefClass(tiltMapE, vlf_AngleMap().pid(), "tilt map", functionA);
  vlf_checkRefClass(localDetectorE, vde_localDetectorRow(), "local detector", functionA);
}

const egp_SpatialGraph& vlf_AdvancedDetector::refGraph() const {
  // Throws rather than returning an empty graph; init and createGraph test emptiness first so the
  // error carries their own names.
  if (refGraphE.empty()) {
    throw ert_Error("%s:\nno ref graph",
                    "const egp_SpatialGraph& vlf_AdvancedDetector::refGraph() const");
  }
  return static_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
}

bool vlf_AdvancedDetector::setRange(float minDistanceA, float maxDistanceA) {
  // Only a real change of the range clears initialisedE; the return is true in every case.
  if (vlf_updateRange(minDistanceE, maxDistanceE, minDistanceA, maxDistanceA)) {
    initialisedE = false;
  }
  return true;
}

bool vlf_AdvancedDetector::setRollRange(float startA, float rangeA) const {
  if (vlf_updateRollRange(minRollE, maxRollE, startA, rangeA)) initialisedE = false;
  return true;
}

bool vlf_AdvancedDetector::setSensitivity(float sensitivityA) const {
  if (vlf_updateSensitivity(externalSensitivityE, sensitivityA)) initialisedE = false;
  return true;
}

bool vlf_AdvancedDetector::addBlindRegion(const ets_IntRect& regionA) const {
  const int32 n = blindRegionsE.size();
  // Grows by one and keeps the earlier regions. initialisedE is not touched, because blind regions
  // are turned into scan rectangles by assign during each process.
  blindRegionsE.size(n + 1, true);
  blindRegionsE[n] = regionA;
  return true;
}

bool vlf_AdvancedDetector::clearBlindRegions() const {
  blindRegionsE.size(0, false);
  return true;
}

void vlf_AdvancedDetector::patchSize(int32 widthA, int32 heightA) {
  // The new size is checked inside a full settings copy first, so a refused size leaves the
  // detector unchanged.
  vlf_ScanSettings settings = scanSettings();
  settings.patchWidthE = widthA;
  settings.patchHeightE = heightA;
  vlf_checkScanSettings(settings, kSet);
  patchSizeE.widthE = widthA;
  patchSizeE.heightE = heightA;
  initialisedE = false;
}

void vlf_AdvancedDetector::scaleStep(float stepA) {
  vlf_checkScaleStep(stepA, kSet);
  scaleStepE = stepA;
  initialisedE = false;
}

void vlf_AdvancedDetector::sectionHeight(int32 heightA) {
  vlf_ScanSettings settings = scanSettings();
  settings.sectionHeightE = heightA;
  vlf_checkScanSettings(settings, kSet);
  sectionHeightE = heightA;
  initialisedE = false;
}

void vlf_AdvancedDetector::borders(int32 widthA, int32 heightA, float softeningA,
                                   bool inEffMaxScaleA) {
  // Same check-then-commit order as patchSize: nothing is stored unless the whole settings copy
  // passes.
  vlf_ScanSettings settings = scanSettings();
  settings.borderWidthE = widthA;
  settings.borderHeightE = heightA;
  settings.borderSofteningE = softeningA;
  vlf_checkScanSettings(settings, kSet);
  borderWidthE = widthA;
  borderHeightE = heightA;
  borderSofteningE = softeningA;
  useBorderInEffMaxScaleE = inEffMaxScaleA;
  initialisedE = false;
}

void vlf_AdvancedDetector::outlierDevs(float rollA, float logScaleA, float centerA) {
  // These values are not validated; they reach only vlf_weightedAverage during clustering.
  outlierRollDevE = rollA;
  outlierLogScaleDevE = logScaleA;
  outlierCenterDevE = centerA;
  initialisedE = false;
}

void vlf_AdvancedDetector::overlapThr(float thrA) {
  overlapThrE = thrA;
  initialisedE = false;
}

void vlf_AdvancedDetector::rollRefinement(bool onA) {
  rollRefinementE = onA;
  initialisedE = false;
}

void vlf_AdvancedDetector::refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  refGraphE = graphA;
  refId1E = id1A;
  refId2E = id2A;
  initialisedE = false;
}

vlf_ChannelArr& vlf_AdvancedDetector::preChannels() {
  // Handing out a mutable reference counts as a change, since the caller may edit the channels
  // that init passes to vlf_initChannels.
  initialisedE = false;
  return preChannelsE;
}

vlf_ChannelArr& vlf_AdvancedDetector::mainChannels() {
  initialisedE = false;
  return mainChannelsE;
}

void vlf_AdvancedDetector::init() const {
  // Repeat calls do nothing until a setter or an assignment clears the flag.
  if (initialisedE) return;
  if (refGraphE.empty()) throw ert_Error("%s:\nno ref graph", kInit);
  const float r = vde_refDistance(refGraph(), refId1E, refId2E);
  // A negative reference distance means the two reference ids could not be measured in the graph.
  if (r < 0.0f) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph", kInit);
  }
  // Scales are distances divided by the reference distance, with a floor of 0.2. With r = 30 and
  // the default range 15 to 1e20, minScaleE is 0.5; with r = 100 it would be 0.15, which is raised
  // to 0.2. Taking the smaller of the two distances keeps minScaleE no greater than maxScaleE when
  // the range is reversed.
  minScaleE = std::max(0.2f, std::min(minDistanceE, maxDistanceE) / r);
  maxScaleE = std::max(0.2f, maxDistanceE / r);
  // The two sensitivities are added: the defaults 0 and -1 give s = -1, which drives both the
  // cluster size and the channel preparation.
  const int32 s = internalSensitivityE + externalSensitivityE;
  minClusterSizeE = vlf_minClusterSize(s);
  vlf_initChannels(preChannelsE, mainChannelsE, minRollE, maxRollE, patchSizeE.widthE,
                   patchSizeE.heightE, s, kInit);
  initialisedE = true;
}

void vlf_AdvancedDetector::feed(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                                const vlf_Specs& specsA, int32 channelA) const {
  // Maps the patch origin from work-image coordinates back to the source image by removing the
  // work image's border, then scaling. Patch x = 40 with border width 8 at scale 2 gives 64; the
  // scale itself becomes the third coordinate.
  const float scale = scanE.scale();
  hitsE.feed(ets_Float3DVec(static_cast<float>(patchA.x() - borderWidthE) * scale,
                            static_cast<float>(patchA.y() - borderHeightE) * scale, scale),
             opinionA, specsA, channelA, opinionA.hitE);
}

vde_DetInfo vlf_AdvancedDetector::weightedAverage(const vde_DetInfoArr& hitsA,
                                                  const ebs_IntArr& indicesA, int32 offsetA,
                                                  int32 countA) const {
  return vlf_weightedAverage(
      hitsA, indicesA, offsetA, countA, static_cast<float>(patchSizeE.widthE),
      static_cast<float>(patchSizeE.heightE),
      vlf_OutlierDevs{outlierRollDevE, outlierLogScaleDevE, outlierCenterDevE}, kAverage);
}

vlf_ScanSettings vlf_AdvancedDetector::scanSettings() const {
  vlf_ScanSettings settings;
  settings.patchWidthE = patchSizeE.widthE;
  settings.patchHeightE = patchSizeE.heightE;
  settings.borderWidthE = borderWidthE;
  settings.borderHeightE = borderHeightE;
  settings.borderSofteningE = borderSofteningE;
  settings.useBorderInEffMaxScaleE = useBorderInEffMaxScaleE;
  settings.sectionHeightE = sectionHeightE;
  settings.classNameE = "vlf_AdvancedDetector";
  return settings;
}

void vlf_AdvancedDetector::assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const {
  ets_IntRect r = regionA;
  // A region with zero width or height stands for the whole image when the blind regions are
  // built.
  if (r.vecMaxE.xE - r.vecMinE.xE == 0 || r.vecMaxE.yE - r.vecMinE.yE == 0) {
    r = ets_IntRect(0, 0, imageA.width(), imageA.height());
  }
  scanE.settingsE = scanSettings();
  scanE.assign(imageA, regionA, minScaleE, maxScaleE);
  // Blind regions are first made relative to the region, then mapped onto the first work image;
  // nextScale redoes only the second step.
  createBlindRegionArr(r);
  createAdjustedBlindRegionArr();
}

bool vlf_AdvancedDetector::nextScale() const {
  // After each scale change the blind rectangles are recomputed, since they are held in work-image
  // coordinates.
  if (!scanE.nextScale(scaleStepE)) return false;
  createAdjustedBlindRegionArr();
  return true;
}

void vlf_AdvancedDetector::createBlindRegionArr(const ets_IntRect& regionA) const {
  regionBlindE.size(0, false);
  for (int32 i = 0; i < blindRegionsE.size(); ++i) {
    const ets_IntRect& b = blindRegionsE[i];
    const ets_IntRect common = b.intersection(regionA);
    // Blind regions that do not overlap the region with positive area are dropped; the kept ones
    // are shifted whole, not clipped to the overlap.
    if (common.vecMaxE.xE - common.vecMinE.xE <= 0 || common.vecMaxE.yE - common.vecMinE.yE <= 0) {
      continue;
    }
    const int32 n = regionBlindE.size();
    regionBlindE.size(n + 1, true);
    regionBlindE[n] = b - regionA.vecMinE;
  }
}

void vlf_AdvancedDetector::createAdjustedBlindRegionArr() const {
  blindE.clear();
  const float scale = scanE.scale();
  // A zero scale gives k = 0 instead of a division by zero.
  const float k = scale > 0.0f ? 1.0f / scale : 0.0f;
  const float pw = static_cast<float>(patchSizeE.widthE);
  const float ph = static_cast<float>(patchSizeE.heightE);
  const float bw = static_cast<float>(borderWidthE);
  const float bh = static_cast<float>(borderHeightE);
  for (int32 i = 0; i < regionBlindE.size(); ++i) {
    const ets_IntRect& b = regionBlindE[i];
    // The min corner is pulled back by one patch, so the rect spans every patch origin whose patch
    // reaches into the blind area, and the work image's border offset is added. For b.x from 20 to
    // 60 at scale 2, with patch width 24 and border 8, the min is 8 + (10 - 24) = -6 and the max
    // is 30 + 8 = 38.
    blindE.add(ets_IntRect(roundHalf(bw + (static_cast<float>(b.vecMinE.xE) * k - pw)),
                           roundHalf(bh + (static_cast<float>(b.vecMinE.yE) * k - ph)),
                           roundHalf(static_cast<float>(b.vecMaxE.xE) * k + bw),
                           roundHalf(static_cast<float>(b.vecMaxE.yE) * k + bh)));
  }
}

int32 vlf_AdvancedDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                    vde_DetInfoArr& infoArrA) const {
  // init runs first, since the scale range, cluster size and channels it prepares are used below.
  init();
  bool empty = false;
  const ets_IntRect r = vlf_scanRegion(regionA, imageA.width(), imageA.height(), &empty);
  // A region that misses the picture (other than wholly above and left of
  // it, which clamps to the empty corner and means the whole picture) has
  // nothing to scan.
  const bool outside = empty && (r.vecMinE.xE != 0 || r.vecMinE.yE != 0);
  // The hit collection is prepared before any scan; its full() state ends both the grid scan and
  // the scale loop early.
  hitsE.start(kHitCap, kHitCap);
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  const int32 stride = vlf_scanStride(preChannelsE, mainChannelsE, kProcess);
  // half is half the stride, rounded down. Integral image rows are updated from y - half over 2 *
  // half + ph rows; for example, stride 4 and ph 24 give rows y - 2 through y + 25.
  const int32 half = stride >> 1;
  if (!outside) {
    assign(imageA, r);
    // The step is checked only when the start scale is below the effective maximum, that is, when
    // the scan can move on to another scale.
    if (scanE.scale() < scanE.effMaxScale()) vlf_checkScaleStep(scaleStepE, kProcess);
    do {
      const int32 w = scanE.workImage().width();
      const int32 h = scanE.workImage().height();
      // A work image no larger than the patch has no positions. continue in a do-while jumps to
      // the loop test, so the scan still moves on to the next scale.
      if (w - pw <= 0 || h - ph <= 0) continue;
      auto at = [&](int32 xA, int32 yA) -> const vlf_Patch& { return scanE.patchAt(xA, yA); };
      vlf_scanGrid(
          preChannelsE, mainChannelsE, stride, w - pw, h - ph, minVarianceE, blindE, at,
          [&](int32 yA) { updateIntImageSection(yA - half, 2 * half + ph); },
          [this] { return hitsE.full(); }, *this);
    } while (!hitsE.full() && nextScale());
  }

  // Runs even when the region lies outside the image and nothing was scanned.
  vlf_clusterDetections(
      hitsE, overlapThrE, pw, ph, minClusterSizeE,
      [this](const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA, int32 offsetA, int32 countA) {
        return weightedAverage(hitsA, indicesA, offsetA, countA);
      },
      [&](vde_DetInfo& dA) {
        vlf_finishDetection<vlf_AngleMap>(
            dA, r, rollRefinementE,
            [&](const vde_DetInfo& detectionA) {
              // Refinement uses the main channel selected by the detection's gdxE.
              return refine(imageA, mainChannelsE.channel(dA.gdxE), detectionA);
            },
            panMapE, tiltMapE);
      },
      infoArrA);
  vlf_addFallback(hitsE, infoArrA);
  // The count is taken after both clustering and the fallback have written to infoArrA.
  return infoArrA.size();
}

vde_DetInfo vlf_AdvancedDetector::refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                         const vde_DetInfo& detectionA) const {
  // Settings are copied in again so refinement uses the current fields, even if they changed after
  // the last scan.
  scanE.settingsE = scanSettings();
  return scanE.refine(imageA, featureA, detectionA);
}

bool vlf_AdvancedDetector::createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) throw ert_Error("%s:\nno ref graph", kCreateGraph);
  vlf_placeGraph(refGraph(), infoA, patchSizeE.widthE, patchSizeE.heightE, graphA);
  return true;
}

bool vlf_AdvancedDetector::createGraph(const vde_DetInfo& infoA, const eim_Image& imageA,
                                       egp_SpatialGraph& graphA, float* confidenceA) const {
  createGraph(infoA, graphA);
  // Without a local detector the confidence is the detection's activity. With one, its result
  // replaces that value, and graphA serves as both its input and its output.
  float c = infoA.actE;
  if (!localDetectorE.empty()) {
    c = static_cast<const vde_LocalDetector*>(localDetectorE.ptr())
            ->process(imageA, graphA, graphA);
  }
  // A null confidence pointer is accepted; the graph is built either way.
  if (confidenceA != nullptr) *confidenceA = c;
  return true;
}
