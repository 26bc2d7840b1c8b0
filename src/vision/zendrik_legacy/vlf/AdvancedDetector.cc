#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"
#include "vision/zendrik_legacy/vlf/BorderFill.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ScanGridT.h"

namespace {

constexpr int32 kVersion = 102;
constexpr const char* kProcess =
    "int32 vlf_AdvancedDetector::process( const eim_ByteImage& imageA, const ets_IntRect& "
    "regionA, vde_DetInfoArr& infoArrA ) const";
constexpr const char* kInit = "void vlf_AdvancedDetector::init() const";
constexpr const char* kRead = "esm_InStream& vlf_AdvancedDetector::read( esm_InStream& inA )";
constexpr const char* kAssign =
    "ebs_Object& vlf_AdvancedDetector::operator=( const ebs_Object& objectA ) ";
constexpr const char* kAverage = "vdt_DetInfo vlf_AdvancedDetector::weightedAverage( .... ) const";
constexpr const char* kWorkImage = "void vlf_AdvancedDetector::createWorkImage() const";
constexpr const char* kSectionImages = "void vlf_AdvancedDetector::createSectionIntImages() const";
constexpr const char* kUpdateSection = "blf_ChannelDetector_updateIntImageSection";
constexpr const char* kCreateGraph =
    "bool vlf_AdvancedDetector::createGraph( const vde_DetInfo& infoA, egp_SpatialGraph& "
    "graphA ) const";
constexpr const char* kSet = "vlf_AdvancedDetector: configuration";

void checkBorders(int32 widthA, int32 heightA, float softeningA, const char* functionA) {
  if (widthA < 0 || heightA < 0) throw ert_Error("%s:\nnegative border", functionA);
  if (heightA >= 32) throw ert_Error("%s:\n borderHeightE >= 32", functionA);
  if (!(softeningA >= 0.0f && softeningA <= 1.0f)) {
    throw ert_Error("%s:\nborder softening (%g) outside [0, 1]", functionA, softeningA);
  }
}

int32 roundHalf(float valueA) { return static_cast<int32>(std::floor(valueA + 0.5f)); }

}  // namespace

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
      minClusterSizeE(-1),
      sectionOffsetE(0),
      levelNumberE(0),
      scaleE(0.0f),
      effMaxScaleE(0.0f) {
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
  initialisedE = false;
  return *this;
}

esm_OutStream& vlf_AdvancedDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, true);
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
  vlf_AdvancedDetector d(*this);
  ebs_readField(inA, "patch size =", d.patchSizeE);
  ebs_readField(inA, "min distance =", d.minDistanceE);
  ebs_readField(inA, "max distance =", d.maxDistanceE);
  ebs_readField(inA, "min roll =", d.minRollE);
  ebs_readField(inA, "max roll =", d.maxRollE);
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
  if (version >= 101) ebs_readField(inA, "local detector =", d.localDetectorE);
  d.check(kRead);
  *this = d;
  return inA;
}

void vlf_AdvancedDetector::check(const char* functionA) const {
  vlf_checkScaleStep(scaleStepE, functionA);
  checkBorders(borderWidthE, borderHeightE, borderSofteningE, functionA);
  if (sectionHeightE < 0) throw ert_Error("%s:\nnegative section height", functionA);
  if (patchSizeE.widthE < 0 || patchSizeE.heightE < 0) {
    throw ert_Error("%s:\nnegative patch size", functionA);
  }
  vlf_checkRefClass(refGraphE, egp_SpatialGraph().pid(), "ref graph", functionA);
  vlf_checkRefClass(panMapE, vlf_AngleMap().pid(), "pan map", functionA);
  vlf_checkRefClass(tiltMapE, vlf_AngleMap().pid(), "tilt map", functionA);
  vlf_checkRefClass(localDetectorE, vde_localDetectorRow(), "local detector", functionA);
}

const egp_SpatialGraph& vlf_AdvancedDetector::refGraph() const {
  if (refGraphE.empty()) {
    throw ert_Error("%s:\nno ref graph",
                    "const egp_SpatialGraph& vlf_AdvancedDetector::refGraph() const");
  }
  return static_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
}

bool vlf_AdvancedDetector::setRange(float minDistanceA, float maxDistanceA) {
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
  blindRegionsE.size(n + 1, true);
  blindRegionsE[n] = regionA;
  return true;
}

bool vlf_AdvancedDetector::clearBlindRegions() const {
  blindRegionsE.size(0, false);
  return true;
}

void vlf_AdvancedDetector::patchSize(int32 widthA, int32 heightA) {
  if (widthA < 0 || heightA < 0) throw ert_Error("%s:\nnegative patch size", kSet);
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
  if (heightA < 0) throw ert_Error("%s:\nnegative section height", kSet);
  sectionHeightE = heightA;
  initialisedE = false;
}

void vlf_AdvancedDetector::borders(int32 widthA, int32 heightA, float softeningA,
                                   bool inEffMaxScaleA) {
  checkBorders(widthA, heightA, softeningA, kSet);
  borderWidthE = widthA;
  borderHeightE = heightA;
  borderSofteningE = softeningA;
  useBorderInEffMaxScaleE = inEffMaxScaleA;
  initialisedE = false;
}

void vlf_AdvancedDetector::outlierDevs(float rollA, float logScaleA, float centerA) {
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
  initialisedE = false;
  return preChannelsE;
}

vlf_ChannelArr& vlf_AdvancedDetector::mainChannels() {
  initialisedE = false;
  return mainChannelsE;
}

void vlf_AdvancedDetector::init() const {
  if (initialisedE) return;
  if (refGraphE.empty()) throw ert_Error("%s:\nno ref graph", kInit);
  const float r = vde_refDistance(refGraph(), refId1E, refId2E);
  if (r < 0.0f) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph", kInit);
  }
  minScaleE = std::max(0.2f, std::min(minDistanceE, maxDistanceE) / r);
  maxScaleE = std::max(0.2f, maxDistanceE / r);
  const int32 s = internalSensitivityE + externalSensitivityE;
  minClusterSizeE = vlf_minClusterSize(s);
  vlf_initChannels(preChannelsE, mainChannelsE, minRollE, maxRollE, patchSizeE.widthE,
                   patchSizeE.heightE, s, kInit);
  initialisedE = true;
}

void vlf_AdvancedDetector::feed(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                                const vlf_Specs& specsA, int32 channelA) const {
  hitsE.feed(ets_Float3DVec(static_cast<float>(patchA.x() - borderWidthE) * scaleE,
                            static_cast<float>(patchA.y() - borderHeightE) * scaleE, scaleE),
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

void vlf_AdvancedDetector::assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const {
  ets_IntRect r = regionA;
  if (r.vecMaxE.xE - r.vecMinE.xE == 0 || r.vecMaxE.yE - r.vecMinE.yE == 0) {
    levelE = imageA;
    r = ets_IntRect(0, 0, imageA.width(), imageA.height());
  } else {
    levelE.copy(imageA, r);
  }
  scaleE = minScaleE;
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  const float ex = static_cast<float>(useBorderInEffMaxScaleE
                                          ? std::max(pw - 2 * borderWidthE + 1, pw >> 1)
                                          : pw + 1);
  const float ey = static_cast<float>(useBorderInEffMaxScaleE
                                          ? std::max(ph - 2 * borderHeightE + 1, ph >> 1)
                                          : ph + 1);
  const float fit = std::min(static_cast<float>(levelE.width()) / ex,
                             static_cast<float>(levelE.height()) / ey);
  effMaxScaleE = maxScaleE >= 0.0f ? std::min(fit, maxScaleE) : fit;
  levelNumberE = 0;
  while (std::exp2(static_cast<float>(levelNumberE) - 0.001f) > scaleE && levelNumberE > -30) {
    upscale();
  }
  while (scaleE > std::ldexp(1.0f, levelNumberE + 1) && levelNumberE < 30) downscale();
  createWorkImage();
  createIntImages();
  createBlindRegionArr(r);
  createAdjustedBlindRegionArr();
}

bool vlf_AdvancedDetector::nextScale() const {
  const float next = scaleE * scaleStepE;
  if (!(next < effMaxScaleE)) return false;
  scaleE = next;
  while (scaleE > std::ldexp(1.0f, levelNumberE + 1) && levelNumberE < 30) downscale();
  createWorkImage();
  createIntImages();
  createAdjustedBlindRegionArr();
  return true;
}

void vlf_AdvancedDetector::upscale() const {
  const int32 w = levelE.width();
  const int32 h = levelE.height();
  --levelNumberE;
  if (w * h <= 0) return;
  scratchE = levelE;
  levelE.size(2 * w, 2 * h);
  const uint8* src = scratchE.pixels();
  uint8* dst = levelE.pixels();
  const int32 dw = 2 * w;
  for (int32 r = 0; r < h; ++r) {
    const uint8* s = src + r * w;
    uint8* t = dst + 2 * r * dw;
    for (int32 c = 0; c + 1 < w; ++c) {
      t[2 * c] = s[c];
      t[2 * c + 1] = static_cast<uint8>((s[c] + s[c + 1] + 1) >> 1);
    }
    t[dw - 2] = s[w - 1];
    t[dw - 1] = s[w - 1];
  }
  for (int32 r = 1; r + 1 < 2 * h; r += 2) {
    const uint8* above = dst + (r - 1) * dw;
    const uint8* below = dst + (r + 1) * dw;
    uint8* t = dst + r * dw;
    for (int32 c = 0; c < dw; ++c) t[c] = static_cast<uint8>((above[c] + below[c] + 1) >> 1);
  }
  std::copy(dst + (2 * h - 2) * dw, dst + (2 * h - 1) * dw, dst + (2 * h - 1) * dw);
}

void vlf_AdvancedDetector::downscale() const {
  const int32 w = levelE.width();
  const int32 w2 = w >> 1;
  const int32 h2 = levelE.height() >> 1;
  levelE.shrink(false);
  uint8* p = levelE.pixels();
  for (int32 y = 0; y < h2; ++y) {
    const uint8* a = p + 2 * y * w;
    const uint8* b = a + w;
    uint8* t = p + y * w2;
    for (int32 x = 0; x < w2; ++x) {
      t[x] = levelNumberE >= 0 ? static_cast<uint8>(
                                     (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2)
                               : a[2 * x];
    }
  }
  levelE.size(w2, h2);
  ++levelNumberE;
}

void vlf_AdvancedDetector::createWorkImage() const {
  if (borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", kWorkImage);
  const float d = static_cast<float>(std::ldexp(1.0, -levelNumberE) * scaleE);
  const int64 f = static_cast<int64>(d * 65536.0f);
  const int32 w = levelE.width();
  const int32 h = levelE.height();
  if (f <= 0) throw ert_Error("%s:\ninvalid scale %g", kWorkImage, static_cast<double>(scaleE));
  auto inner = [f](int32 nA) {
    const int64 n = 65536 * static_cast<int64>(nA);
    return n < f ? 0 : static_cast<int32>((n + f - 1) / f - 1);
  };
  const int32 iw = inner(w);
  const int32 ih = inner(h);
  const int32 ww = iw + 2 * borderWidthE;
  const int32 wh = ih + 2 * borderHeightE;
  workE.size(ww, wh);
  rowBufferE.size(std::max(w, 1), false);
  uint16* row = reinterpret_cast<uint16*>(rowBufferE.arrPtr());
  const uint8* l = levelE.pixels();
  uint8* out = workE.pixels();
  for (int32 i = 0; i < ih; ++i) {
    const int64 y = i * f;
    const int32 y0 = static_cast<int32>(y >> 16);
    const int64 fy = y & 0xFFFF;
    const int32 y1 = std::min(y0 + 1, h - 1);
    for (int32 c = 0; c < w; ++c) {
      row[c] = static_cast<uint16>((l[y0 * w + c] * (65536 - fy) + l[y1 * w + c] * fy) >> 10);
    }
    uint8* o = out + (i + borderHeightE) * ww + borderWidthE;
    for (int32 k = 0; k < iw; ++k) {
      const int64 x = k * f;
      const int32 x0 = static_cast<int32>(x >> 16);
      const int64 fx = x & 0xFFFF;
      const int32 x1 = std::min(x0 + 1, w - 1);
      o[k] = static_cast<uint8>(((65536 - fx) * row[x0] + fx * row[x1]) >> 22);
    }
  }
  vlf_fillBorder(out, ww, wh, 1, borderWidthE, borderWidthE, borderHeightE, borderHeightE,
                 ih >= 2 && iw >= 2 ? borderSofteningE : 0.0f);
}

void vlf_AdvancedDetector::fillTableRows(int32 fromA, int32 toA) const {
  // Table row t + 1 continues row t with work row sectionOffset + t.
  const int32 w = workE.width();
  const int32 tw = w + 1;
  uint32* lin = reinterpret_cast<uint32*>(integralE.pixels());
  uint32* sqr = reinterpret_cast<uint32*>(squaredE.pixels());
  for (int32 t = fromA; t < toA; ++t) {
    const uint8* p = workE.pixels() + (sectionOffsetE + t - 1) * w;
    uint32* l = lin + t * tw;
    uint32* q = sqr + t * tw;
    const uint32* la = l - tw;
    const uint32* qa = q - tw;
    uint32 sum = 0;
    uint32 sq = 0;
    l[0] = 0;
    q[0] = 0;
    for (int32 x = 0; x < w; ++x) {
      sum += p[x];
      sq += static_cast<uint32>(p[x]) * p[x];
      l[x + 1] = la[x + 1] + sum;
      q[x + 1] = qa[x + 1] + sq;
    }
  }
}

void vlf_AdvancedDetector::createIntImages() const {
  if (sectionHeightE != 0) {
    createSectionIntImages();
  } else {
    createFullIntImages();
  }
}

void vlf_AdvancedDetector::createFullIntImages() const {
  const int32 tw = workE.width() + 1;
  integralE.size(tw, workE.height() + 1);
  squaredE.size(tw, workE.height() + 1);
  std::fill(integralE.pixels(), integralE.pixels() + tw, 0);
  std::fill(squaredE.pixels(), squaredE.pixels() + tw, 0);
  sectionOffsetE = 0;
  fillTableRows(1, workE.height() + 1);
}

void vlf_AdvancedDetector::createSectionIntImages() const {
  const int32 n = std::min(sectionHeightE, workE.height());
  const int32 tw = workE.width() + 1;
  integralE.size(tw, n + 1);
  squaredE.size(tw, n + 1);
  if (sectionHeightE < patchSizeE.heightE) {
    throw ert_Error("%s:\nsectionHeightE (%i) too low", kSectionImages, sectionHeightE);
  }
  std::fill(integralE.pixels(), integralE.pixels() + tw, 0);
  std::fill(squaredE.pixels(), squaredE.pixels() + tw, 0);
  sectionOffsetE = 0;
  fillTableRows(1, n + 1);
}

void vlf_AdvancedDetector::moveIntImageSection(int32 shiftA) const {
  const int32 a = sectionOffsetE;
  const int32 e = std::min(sectionHeightE, workE.height() - a - shiftA);
  const int32 tw = workE.width() + 1;
  int32* lin = integralE.pixels();
  int32* sqr = squaredE.pixels();
  std::copy(lin + shiftA * tw, lin + (e + 1) * tw, lin);
  std::copy(sqr + shiftA * tw, sqr + (e + 1) * tw, sqr);
  sectionOffsetE += shiftA;
  // Rows e - shift + 1 .. e continue the kept ones with the next work rows.
  fillTableRows(e - shiftA + 1, e + 1);
}

void vlf_AdvancedDetector::updateIntImageSection(int32 firstRowA, int32 rowCountA) const {
  if (sectionHeightE == 0 || (firstRowA - sectionOffsetE) + rowCountA <= sectionHeightE) return;
  if (sectionHeightE < rowCountA) {
    throw ert_Error("%s:\nsectionHeightE (%i) too low", kUpdateSection, sectionHeightE);
  }
  int32 shift = firstRowA - sectionOffsetE;
  if (firstRowA + sectionHeightE > workE.height()) {
    shift = workE.height() - sectionOffsetE - sectionHeightE;
  }
  if (shift <= 0) {
    throw ert_Error("%s:\nsection shift (%i) zero or negative", kUpdateSection, shift);
  }
  moveIntImageSection(shift);
  if ((firstRowA - sectionOffsetE) + rowCountA > sectionHeightE) {
    throw ert_Error("%s:\ninsufficient section shift (%i)", kUpdateSection, shift);
  }
}

void vlf_AdvancedDetector::createBlindRegionArr(const ets_IntRect& regionA) const {
  regionBlindE.size(0, false);
  for (int32 i = 0; i < blindRegionsE.size(); ++i) {
    const ets_IntRect& b = blindRegionsE[i];
    const ets_IntRect common = b.intersection(regionA);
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
  const float k = scaleE > 0.0f ? 1.0f / scaleE : 0.0f;
  const float pw = static_cast<float>(patchSizeE.widthE);
  const float ph = static_cast<float>(patchSizeE.heightE);
  const float bw = static_cast<float>(borderWidthE);
  const float bh = static_cast<float>(borderHeightE);
  for (int32 i = 0; i < regionBlindE.size(); ++i) {
    const ets_IntRect& b = regionBlindE[i];
    blindE.add(ets_IntRect(roundHalf(bw + (static_cast<float>(b.vecMinE.xE) * k - pw)),
                           roundHalf(bh + (static_cast<float>(b.vecMinE.yE) * k - ph)),
                           roundHalf(static_cast<float>(b.vecMaxE.xE) * k + bw),
                           roundHalf(static_cast<float>(b.vecMaxE.yE) * k + bh)));
  }
}

int32 vlf_AdvancedDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                    vde_DetInfoArr& infoArrA) const {
  init();
  ets_IntRect r(0, 0, 0, 0);
  bool outside = false;
  if (regionA.vecMaxE.xE - regionA.vecMinE.xE != 0 &&
      regionA.vecMaxE.yE - regionA.vecMinE.yE != 0) {
    auto limit = [](int32 vA, int32 maxA) { return std::min(std::max(vA, 0), maxA); };
    const int32 w = imageA.width();
    const int32 h = imageA.height();
    r = ets_IntRect(limit(regionA.vecMinE.xE, w), limit(regionA.vecMinE.yE, h),
                    limit(regionA.vecMaxE.xE, w), limit(regionA.vecMaxE.yE, h));
    // A region that misses the picture (other than wholly above and left of
    // it, which clamps to the empty corner and means the whole picture) has
    // nothing to scan.
    outside = (r.vecMaxE.xE == r.vecMinE.xE || r.vecMaxE.yE == r.vecMinE.yE) &&
              (r.vecMinE.xE != 0 || r.vecMinE.yE != 0);
  }
  hitsE.start(kHitCap, kHitCap);
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  const int32 stride = vlf_scanStride(preChannelsE, mainChannelsE, kProcess);
  const int32 half = stride >> 1;
  if (!outside) {
    assign(imageA, r);
    if (scaleE < effMaxScaleE) vlf_checkScaleStep(scaleStepE, kProcess);
    do {
      const int32 w = workE.width();
      const int32 h = workE.height();
      if (w - pw <= 0 || h - ph <= 0) continue;
      vlf_Patch patch(pw, ph, w, h, w + 1);
      const uint32* lin = reinterpret_cast<const uint32*>(integralE.pixels());
      const uint32* sqr = reinterpret_cast<const uint32*>(squaredE.pixels());
      auto at = [&](int32 xA, int32 yA) -> const vlf_Patch& {
        const int32 offset = (yA - sectionOffsetE) * (w + 1) + xA;
        patch.position(xA, yA);
        patch.pointers(workE.pixels() + yA * w + xA, lin + offset, sqr + offset);
        return patch;
      };
      vlf_scanGrid(
          preChannelsE, mainChannelsE, stride, w - pw, h - ph, minVarianceE, blindE, at,
          [&](int32 yA) { updateIntImageSection(yA - half, 2 * half + ph); },
          [this] { return hitsE.full(); }, *this);
    } while (!hitsE.full() && nextScale());
  }

  vlf_clusterDetections(
      hitsE, overlapThrE, pw, ph, minClusterSizeE,
      [this](const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA, int32 offsetA,
             int32 countA) { return weightedAverage(hitsA, indicesA, offsetA, countA); },
      [&](vde_DetInfo& dA) {
        dA.ulsE.xE += static_cast<float>(r.vecMinE.xE);
        dA.ulsE.yE += static_cast<float>(r.vecMinE.yE);
        if (rollRefinementE) dA = refine(imageA, mainChannelsE.channel(dA.gdxE), dA);
        dA.actE = vlf_detectionActivity(dA.actE);
        if (!panMapE.empty()) {
          dA.panE = static_cast<const vlf_AngleMap*>(panMapE.ptr())->map(dA.panE);
        }
        if (!tiltMapE.empty()) {
          dA.tiltE = static_cast<const vlf_AngleMap*>(tiltMapE.ptr())->map(dA.tiltE);
        }
      },
      infoArrA);
  vlf_addFallback(hitsE, infoArrA);
  return infoArrA.size();
}

vlf_Opinion vlf_AdvancedDetector::opinion(const eim_ByteImage& imageA,
                                          const vlf_Feature& featureA,
                                          const ets_Float3DVec& positionA, float rollA) const {
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  const float s = positionA.zE;
  // Patch pixel p goes to s p + (x, y), then turns by the roll about the
  // window's centre; the warp wants the inverse, input to patch.
  const double a = static_cast<double>(rollA) * M_PI / 180.0;
  const float c = static_cast<float>(std::cos(a));
  const float sn = static_cast<float>(std::sin(a));
  const float cx = positionA.xE + s * static_cast<float>(pw) * 0.5f;
  const float cy = positionA.yE + s * static_cast<float>(ph) * 0.5f;
  // Forward: q = R (s p + t - m) + m with t = (x, y), m the centre.
  // Inverse: p = (R^T (q - m) + m - t) / s.
  const float k = s != 0.0f ? 1.0f / s : 0.0f;
  const ets_Float2DMat inv(c * k, sn * k, -sn * k, c * k);
  const ets_Float2DVec shift((cx - positionA.xE) * k - (c * cx + sn * cy) * k,
                             (cy - positionA.yE) * k - (-sn * cx + c * cy) * k);
  eim_filterWarpInterpolation(refinePatchE, imageA, ets_Float2DAlt(shift, inv), pw, ph,
                              warpBufferE, 2.0f, false);
  vlf_Patch patch;
  patch.create(refinePatchE, refineIntE, refineSqrE);
  vlf_Opinion result;
  featureA.evaluate(patch, result);
  return result;
}

vde_DetInfo vlf_AdvancedDetector::refine(const eim_ByteImage& imageA,
                                         const vlf_Feature& featureA,
                                         const vde_DetInfo& detectionA) const {
  const float step = static_cast<float>(featureA.specs().rollDevE * 0.4);
  vde_DetInfo result(detectionA);
  float best = -FLT_MAX;
  // The channel's feature is already turned to the detection's roll: the
  // window is only turned by the small correction r.
  for (int32 i = -2; i <= 2; ++i) {
    const float r = static_cast<float>(i) * step;
    const float g =
        static_cast<float>(opinion(imageA, featureA, detectionA.ulsE, r).globalConfidence());
    if (g > best) {
      result.rollE = detectionA.rollE + r;
      best = g;
    }
  }
  return result;
}

bool vlf_AdvancedDetector::createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) throw ert_Error("%s:\nno ref graph", kCreateGraph);
  vlf_placeGraph(refGraph(), infoA, patchSizeE.widthE, patchSizeE.heightE, graphA);
  return true;
}

bool vlf_AdvancedDetector::createGraph(const vde_DetInfo& infoA, const eim_Image& imageA,
                                       egp_SpatialGraph& graphA, float* confidenceA) const {
  createGraph(infoA, graphA);
  float c = infoA.actE;
  if (!localDetectorE.empty()) {
    c = static_cast<const vde_LocalDetector*>(localDetectorE.ptr())->process(imageA, graphA,
                                                                              graphA);
  }
  if (confidenceA != nullptr) *confidenceA = c;
  return true;
}
