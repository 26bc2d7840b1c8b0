/*
 * Detects objects in a colour eim_SegmLCByteImage by scanning colour cascade channels over a range
 * of scales. The configuration lives in plain fields set through setters or read from a stream;
 * each setter that changes what init derives clears initialisedE, and process calls init first to
 * derive the scale range, the minimum cluster size and the prepared channels. process then walks
 * the scales geometrically, halving the image into pyramidE as the scale passes powers of two. At
 * each scale it cuts the region into overlapping sections, builds colour integral tables per
 * section, scans patches into hitsE, and finally clusters, maps and trims the hits. mappingE ties
 * the current section to input coordinates; feed and createBlindRegionArr read it, so it must be
 * set before either runs.
 */
#include "vision/zendrik_legacy/vcf/PrecisionDetector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vcf/AngleMap.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ScanGridT.h"

namespace {

// Records of version 100 lack the max objects and detections per object fields, and read keeps the
// current values for them.
constexpr int32 kVersion = 101;
constexpr const char* kProcess =
    "int32 vcf_PrecisionDetector::process( const eim_Image& imageA, const ets_IntRect& regionA, "
    "vde_DetInfoArr& infoArrA ) const";
constexpr const char* kInit = "void vcf_PrecisionDetector::init() const";
constexpr const char* kRead = "esm_InStream& vcf_PrecisionDetector::read( esm_InStream& inA )";
constexpr const char* kAssign =
    "ebs_Object& vcf_PrecisionDetector::operator=( const ebs_Object& objectA ) ";
constexpr const char* kAverage =
    "vdt_DetInfo vcf_PrecisionDetector::weightedAverage( .... ) const";
constexpr const char* kCreateGraph =
    "bool vcf_PrecisionDetector::createGraph( const vde_DetInfo& infoA, egp_SpatialGraph& "
    "graphA ) const";
constexpr const char* kSet = "vcf_PrecisionDetector: configuration";

// Shared by check, splitSize and process, so all three reject zero and negative split sizes alike.
void checkSplit(int32 sizeA, const char* functionA) {
  if (sizeA <= 0) throw ert_Error("%s:\nsplit size (%i) must be positive", functionA, sizeA);
}

// Both class ids are taken from temporary default-constructed objects.
const ebs_ClassId& graphRow() { return egp_SpatialGraph().pid(); }
const ebs_ClassId& angleMapRow() { return vcf_AngleMap().pid(); }

// Rounds to the nearest integer, ties to even.
int32 roundEven(float valueA) { return static_cast<int32>(std::nearbyint(valueA)); }

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2, whereas roundEven turns 2.5 into 2.
int32 roundHalf(float valueA) { return static_cast<int32>(std::floor(valueA + 0.5f)); }

}  // namespace

// maxObjectsE -1 means no object or hit limit in process. minScaleE, maxScaleE and minClusterSizeE
// are placeholders until init runs, and initialisedE false forces that first init.
vcf_PrecisionDetector::vcf_PrecisionDetector()
    : minDistanceE(15.0f),
      maxDistanceE(1e20f),
      minRollE(-45.0f),
      maxRollE(45.0f),
      internalSensitivityE(0),
      externalSensitivityE(0),
      minVarianceE(0.0f),
      scaleStepE(0.0f),
      borderWidthE(0),
      borderHeightE(0),
      splitSizeE(65000),
      downscaleExpE(0),
      borderSofteningE(0.0f),
      overlapThrE(0.0f),
      outlierRollDevE(0.0f),
      outlierLogScaleDevE(0.0f),
      outlierCenterDevE(0.0f),
      refDistanceE(0.0f),
      maxObjectsE(-1.0f),
      detectionsPerObjectE(210.0f),
      initialisedE(false),
      minScaleE(-1.0f),
      maxScaleE(-1.0f),
      minClusterSizeE(-1),
      scaleE(0.0f) {
  patchSizeE.widthE = 0;
  patchSizeE.heightE = 0;
}

vcf_PrecisionDetector::vcf_PrecisionDetector(const vcf_PrecisionDetector& detectorA)
    : vcf_PrecisionDetector() {
  *this = detectorA;
}

vcf_PrecisionDetector::vcf_PrecisionDetector(const ebs_Object& objectA) : vcf_PrecisionDetector() {
  *this = objectA;
}

ebs_Object& vcf_PrecisionDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(), kAssign);
}

vde_Detector& vcf_PrecisionDetector::operator=(const vde_Detector& detectorA) {
  return ebs_assignAs(*this, detectorA, pid(), kAssign);
}

bool vcf_PrecisionDetector::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(pid());
}

const ebs_ClassId& vcf_PrecisionDetector::pid() const { return vcf_classIdArrG[0x10]; }

// Self-assignment returns at once. Only the configuration is copied: derived values, hits, pyramid
// and work buffers stay untouched, and initialisedE is cleared so the next process derives again.
// The three reference fields are set from the source's objectPtr() rather than assigned.
vcf_PrecisionDetector& vcf_PrecisionDetector::operator=(const vcf_PrecisionDetector& detectorA) {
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
  splitSizeE = detectorA.splitSizeE;
  downscaleExpE = detectorA.downscaleExpE;
  borderSofteningE = detectorA.borderSofteningE;
  overlapThrE = detectorA.overlapThrE;
  outlierRollDevE = detectorA.outlierRollDevE;
  outlierLogScaleDevE = detectorA.outlierLogScaleDevE;
  outlierCenterDevE = detectorA.outlierCenterDevE;
  refGraphE.objectPtr(detectorA.refGraphE.objectPtr());
  refDistanceE = detectorA.refDistanceE;
  preChannelsE = detectorA.preChannelsE;
  mainChannelsE = detectorA.mainChannelsE;
  panMapE.objectPtr(detectorA.panMapE.objectPtr());
  tiltMapE.objectPtr(detectorA.tiltMapE.objectPtr());
  maxObjectsE = detectorA.maxObjectsE;
  detectionsPerObjectE = detectorA.detectionsPerObjectE;
  blindRegionsE = detectorA.blindRegionsE;
  initialisedE = false;
  return *this;
}

esm_OutStream& vcf_PrecisionDetector::write(esm_OutStream& outA) const {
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
  ebs_writeField(outA, "split size =                  ", splitSizeE);
  ebs_writeField(outA, "downscale exp =               ", downscaleExpE);
  ebs_writeField(outA, "border softening =            ", borderSofteningE);
  ebs_writeField(outA, "overlap thr =                 ", overlapThrE);
  ebs_writeField(outA, "outlier roll dev =            ", outlierRollDevE);
  ebs_writeField(outA, "outlier log scale dev =       ", outlierLogScaleDevE);
  ebs_writeField(outA, "outlier center dev =          ", outlierCenterDevE);
  ebs_writeField(outA, "ref graph =                   ", refGraphE);
  ebs_writeField(outA, "ref distance =                ", refDistanceE);
  ebs_writeField(outA, "pre channels =                ", preChannelsE);
  ebs_writeField(outA, "main channels =               ", mainChannelsE);
  ebs_writeField(outA, "pan map =                     ", panMapE);
  ebs_writeField(outA, "tilt map =                    ", tiltMapE);
  ebs_writeField(outA, "max objects =                 ", maxObjectsE);
  ebs_writeField(outA, "detections per object =       ", detectionsPerObjectE);
  return outA;
}

// Fields go into the copy d, which is validated and only then assigned. A failed check therefore
// leaves the configuration as it was, though the stream has already been consumed.
esm_InStream& vcf_PrecisionDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vcf_PrecisionDetector d(*this);
  ebs_readField(inA, "patch size =", d.patchSizeE);
  ebs_readField(inA, "min distance =", d.minDistanceE);
  ebs_readField(inA, "max distance =", d.maxDistanceE);
  ebs_readField(inA, "min roll =", d.minRollE);
  ebs_readField(inA, "max roll =", d.maxRollE);
  ebs_readField(inA, "internal sensitivity =", d.internalSensitivityE);
  ebs_readField(inA, "external sensitivity =", d.externalSensitivityE);
  ebs_readField(inA, "min variance =", d.minVarianceE);
  ebs_readField(inA, "scale step =", d.scaleStepE);
  ebs_readField(inA, "border width =", d.borderWidthE);
  ebs_readField(inA, "border height =", d.borderHeightE);
  ebs_readField(inA, "split size =", d.splitSizeE);
  ebs_readField(inA, "downscale exp =", d.downscaleExpE);
  ebs_readField(inA, "border softening =", d.borderSofteningE);
  ebs_readField(inA, "overlap thr =", d.overlapThrE);
  ebs_readField(inA, "outlier roll dev =", d.outlierRollDevE);
  ebs_readField(inA, "outlier log scale dev =", d.outlierLogScaleDevE);
  ebs_readField(inA, "outlier center dev =", d.outlierCenterDevE);
  ebs_readField(inA, "ref graph =", d.refGraphE);
  ebs_readField(inA, "ref distance =", d.refDistanceE);
  ebs_readField(inA, "pre channels =", d.preChannelsE);
  ebs_readField(inA, "main channels =", d.mainChannelsE);
  ebs_readField(inA, "pan map =", d.panMapE);
  ebs_readField(inA, "tilt map =", d.tiltMapE);
  // Version 100 records stop before these two fields, and d keeps the values copied from *this.
  if (version >= 101) {
    ebs_readField(inA, "max objects =", d.maxObjectsE);
    ebs_readField(inA, "detections per object =", d.detectionsPerObjectE);
  }
  d.check(kRead);
  *this = d;
  return inA;
}

// Validates the scale step, the split size, non-negative patch size and borders, the downscale
// exponent range 0 .. 30, and the classes of the three reference fields.
void vcf_PrecisionDetector::check(const char* functionA) const {
  vlf_checkScaleStep(scaleStepE, functionA);
  checkSplit(splitSizeE, functionA);
  if (patchSizeE.widthE < 0 || patchSizeE.heightE < 0) {
    throw ert_Error("%s:\nnegative patch size", functionA);
  }
  if (borderWidthE < 0 || borderHeightE < 0) throw ert_Error("%s:\nnegative border", functionA);
  if (downscaleExpE < 0 || downscaleExpE > 30) {
    throw ert_Error("%s:\ndownscale exp (%i) out of range", functionA, downscaleExpE);
  }
  vlf_checkRefClass(refGraphE, graphRow(), "ref graph", functionA);
  vlf_checkRefClass(panMapE, angleMapRow(), "pan map", functionA);
  vlf_checkRefClass(tiltMapE, angleMapRow(), "tilt map", functionA);
}

const egp_SpatialGraph& vcf_PrecisionDetector::refGraph() const {
  if (refGraphE.empty()) {
    throw ert_Error("%s:\nno ref graph",
                    "const egp_SpatialGraph& vcf_PrecisionDetector::refGraph() const");
  }
  return static_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
}

// Always returns true; initialisedE is cleared only when vlf_updateRange reports a change.
bool vcf_PrecisionDetector::setRange(float minDistanceA, float maxDistanceA) {
  if (vlf_updateRange(minDistanceE, maxDistanceE, minDistanceA, maxDistanceA)) {
    initialisedE = false;
  }
  return true;
}

// Although declared const, the roll range and initialisedE are changed, so those fields must be
// mutable. The same holds for the other const setters.
bool vcf_PrecisionDetector::setRollRange(float startA, float rangeA) const {
  if (vlf_updateRollRange(minRollE, maxRollE, startA, rangeA)) initialisedE = false;
  return true;
}

bool vcf_PrecisionDetector::setSensitivity(float sensitivityA) const {
  if (vlf_updateSensitivity(externalSensitivityE, sensitivityA)) initialisedE = false;
  return true;
}

// Setting the same value again keeps the prepared state.
bool vcf_PrecisionDetector::setMaxObjects(float maxA) const {
  if (maxA != maxObjectsE) {
    maxObjectsE = maxA;
    initialisedE = false;
  }
  return true;
}

// Appends regionA after the existing regions. Blind regions are not part of what init derives, so
// initialisedE is left alone; createBlindRegionArr reads them per section.
bool vcf_PrecisionDetector::addBlindRegion(const ets_IntRect& regionA) const {
  const int32 n = blindRegionsE.size();
  blindRegionsE.size(n + 1, true);
  blindRegionsE[n] = regionA;
  return true;
}

bool vcf_PrecisionDetector::clearBlindRegions() const {
  blindRegionsE.size(0, false);
  return true;
}

void vcf_PrecisionDetector::patchSize(int32 widthA, int32 heightA) {
  if (widthA < 0 || heightA < 0) throw ert_Error("%s:\nnegative patch size", kSet);
  patchSizeE.widthE = widthA;
  patchSizeE.heightE = heightA;
  initialisedE = false;
}

void vcf_PrecisionDetector::scaleStep(float stepA) {
  vlf_checkScaleStep(stepA, kSet);
  scaleStepE = stepA;
  initialisedE = false;
}

void vcf_PrecisionDetector::splitSize(int32 sizeA) {
  checkSplit(sizeA, kSet);
  splitSizeE = sizeA;
  initialisedE = false;
}

void vcf_PrecisionDetector::borders(int32 widthA, int32 heightA, float softeningA) {
  if (widthA < 0 || heightA < 0) throw ert_Error("%s:\nnegative border", kSet);
  borderWidthE = widthA;
  borderHeightE = heightA;
  borderSofteningE = softeningA;
  initialisedE = false;
}

void vcf_PrecisionDetector::internalSensitivity(int32 sensitivityA) {
  internalSensitivityE = sensitivityA;
  initialisedE = false;
}

void vcf_PrecisionDetector::minVariance(float varianceA) {
  minVarianceE = varianceA;
  initialisedE = false;
}

void vcf_PrecisionDetector::overlapThr(float thrA) {
  overlapThrE = thrA;
  initialisedE = false;
}

void vcf_PrecisionDetector::outlierDevs(float rollA, float logScaleA, float centerA) {
  outlierRollDevE = rollA;
  outlierLogScaleDevE = logScaleA;
  outlierCenterDevE = centerA;
  initialisedE = false;
}

void vcf_PrecisionDetector::refGraph(const egp_SpatialGraph& graphA, float refDistanceA) {
  refGraphE = graphA;
  refDistanceE = refDistanceA;
  initialisedE = false;
}

void vcf_PrecisionDetector::downscaleExp(int32 expA) {
  if (expA < 0 || expA > 30) throw ert_Error("%s:\ndownscale exp (%i) out of range", kSet, expA);
  downscaleExpE = expA;
  initialisedE = false;
}

void vcf_PrecisionDetector::detectionsPerObject(float countA) {
  detectionsPerObjectE = countA;
  initialisedE = false;
}

vcf_ChannelArr& vcf_PrecisionDetector::preChannels() {
  initialisedE = false;
  return preChannelsE;
}

vcf_ChannelArr& vcf_PrecisionDetector::mainChannels() {
  initialisedE = false;
  return mainChannelsE;
}

// With minDistance 15, maxDistance 1e20 and refDistance 30, the range becomes minScale 0.5 and
// maxScale about 3.3e18. Both bounds are at least 0.2. The effective sensitivity is the internal
// plus the external one.
void vcf_PrecisionDetector::init() const {
  if (initialisedE) return;
  // The range and channels are derived in full before the detector counts
  // as prepared, so that a failure is raised again by the next call.
  minScaleE = std::max(0.2f, std::min(minDistanceE, maxDistanceE) / refDistanceE);
  maxScaleE = std::max(0.2f, maxDistanceE / refDistanceE);
  const int32 s = internalSensitivityE + externalSensitivityE;
  minClusterSizeE = vlf_minClusterSize(s);
  vlf_initChannels(preChannelsE, mainChannelsE, minRollE, maxRollE, patchSizeE.widthE,
                   patchSizeE.heightE, s, kInit);
  initialisedE = true;
}

// Maps the patch's work-image position to input coordinates through mappingE (x, y offset and
// scale z). With mapping (100, 50, 2), a patch at (3, 4) becomes (106, 58, 2).
void vcf_PrecisionDetector::feed(const vcf_Patch& patchA, const vcf_Opinion& opinionA,
                                 const vcf_Specs& specsA, int32 channelA) const {
  const float sc = mappingE.zE;
  hitsE.feed(ets_Float3DVec(mappingE.xE + sc * static_cast<float>(patchA.x()),
                            mappingE.yE + sc * static_cast<float>(patchA.y()), sc),
             opinionA, specsA, channelA, 1);
}

// The patch size and the three outlier deviations feed the shared gray-module averaging.
vde_DetInfo vcf_PrecisionDetector::weightedAverage(const vde_DetInfoArr& hitsA,
                                                   const ebs_IntArr& indicesA, int32 offsetA,
                                                   int32 countA) const {
  return vlf_weightedAverage(
      hitsA, indicesA, offsetA, countA, static_cast<float>(patchSizeE.widthE),
      static_cast<float>(patchSizeE.heightE),
      vlf_OutlierDevs{outlierRollDevE, outlierLogScaleDevE, outlierCenterDevE}, kAverage);
}

// span splits extentA into nA near-equal parts, the first m one pixel longer: extent 10 in 3 gives
// [0, 4), [4, 7), [7, 10). Interior edges then widen by ceil(patch size * scaleE / 2) so that
// patches cut by a boundary are still scanned; for width 24 at scale 1.5 that is 18.
ets_IntRect vcf_PrecisionDetector::workRegion(const ets_IntRect& areaA, int32 columnA, int32 rowA,
                                              int32 columnsA, int32 rowsA) const {
  auto span = [](int32 minA, int32 extentA, int32 iA, int32 nA, int32& loA, int32& hiA) {
    const int32 q = extentA / nA;
    const int32 m = extentA % nA;
    loA = minA + iA * q + std::min(iA, m);
    hiA = loA + q + (iA < m ? 1 : 0);
  };
  int32 x0, x1, y0, y1;
  span(areaA.vecMinE.xE, areaA.vecMaxE.xE - areaA.vecMinE.xE, columnA, columnsA, x0, x1);
  span(areaA.vecMinE.yE, areaA.vecMaxE.yE - areaA.vecMinE.yE, rowA, rowsA, y0, y1);
  const int32 ox = static_cast<int32>(
      std::lround(std::ceil(static_cast<double>(patchSizeE.widthE * scaleE) * 0.5)));
  const int32 oy = static_cast<int32>(
      std::lround(std::ceil(static_cast<double>(patchSizeE.heightE * scaleE) * 0.5)));
  // Outer edges of the area are not widened; only the sides shared with a neighbouring section
  // are.
  if (columnA > 0) x0 -= ox;
  if (columnA < columnsA - 1) x1 += ox;
  if (rowA > 0) y0 -= oy;
  if (rowA < rowsA - 1) y1 += oy;
  return ets_IntRect(x0, y0, x1, y1);
}

// Halves the rectangle by 2 x 2 box averages with rounding. For example, 10, 11, 12 and 13 give
// (46 + 2) >> 2 = 12. An odd last column or row is dropped by the >> 1. Source luminance rows lie
// sw bytes apart, and the interleaved two-byte chroma, at the luminance's resolution, lies 2 sw
// bytes apart.
void vcf_PrecisionDetector::downscale(const eim_SegmLCByteImage& sourceA,
                                      const ets_IntRect& rectangleA,
                                      eim_SegmLCByteImage& targetA) {
  const int32 sw = sourceA.width();
  const int32 x0 = rectangleA.vecMinE.xE;
  const int32 y0 = rectangleA.vecMinE.yE;
  const int32 w = (rectangleA.vecMaxE.xE - x0) >> 1;
  const int32 h = (rectangleA.vecMaxE.yE - y0) >> 1;
  // Rejects rectangles reaching past the image or with a negative halved size.
  if (x0 < 0 || y0 < 0 || rectangleA.vecMaxE.xE > sw ||
      rectangleA.vecMaxE.yE > sourceA.height() || w < 0 || h < 0) {
    throw ert_Error("%s:\nrectangle outside the image",
                    "void vcf_PrecisionDetector::downscale( const eim_SegmLCByteImage& sourceA, "
                    "const ets_IntRect& rectangleA, eim_SegmLCByteImage& targetA )");
  }
  const uint8* ys = sourceA.yImage().pixels();
  const uint8* uvs = reinterpret_cast<const uint8*>(sourceA.uvImage().pixels());
  targetA.shrink(false);
  targetA.size(w, h, 0);
  uint8* yt = targetA.yImage().pixels();
  uint8* uvt = reinterpret_cast<uint8*>(targetA.uvImage().pixels());
  for (int32 y = 0; y < h; ++y) {
    const uint8* a = ys + (y0 + 2 * y) * sw + x0;
    const uint8* b = a + sw;
    const uint8* ua = uvs + 2 * ((y0 + 2 * y) * sw + x0);
    const uint8* ub = ua + 2 * sw;
    for (int32 x = 0; x < w; ++x) {
      yt[y * w + x] =
          static_cast<uint8>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
      // Each of the two interleaved chroma bytes is averaged on its own over the same 2 x 2 block.
      for (int32 c = 0; c < 2; ++c) {
        uvt[2 * (y * w + x) + c] = static_cast<uint8>(
            (ua[4 * x + c] + ua[4 * x + 2 + c] + ub[4 * x + c] + ub[4 * x + 2 + c] + 2) >> 2);
      }
    }
  }
}

int32 vcf_PrecisionDetector::process(const eim_Image& imageA, const ets_IntRect& regionA,
                                     vde_DetInfoArr& infoArrA) const {
  // Derives the scale range and channels first, and rethrows any configuration failure on every
  // call until it succeeds.
  init();
  // The class id is tested before the cast, so a non-matching image gives nullptr and the error
  // below.
  const eim_SegmLCByteImage* input =
      imageA.pid().is(eim_SegmLCByteImage().pid())
          ? dynamic_cast<const eim_SegmLCByteImage*>(&imageA)
          : nullptr;
  if (input == nullptr) {
    throw ert_Error("%s:\nColor image required.\nInput image (%s) must be eim_SegmLCByteImage",
                    kProcess, imageA.pid().name());
  }
  // Both downscale and the section tables index chroma at full luminance resolution.
  if (input->log2SizeRatio() != 0) {
    throw ert_Error("%s:\nchrominance must have the luminance's resolution", kProcess);
  }
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  // A region that misses the image, or has zero width or height, falls back to the whole image.
  ets_IntRect r = regionA.intersection(ets_IntRect(0, 0, input->width(), input->height()));
  if (r.vecMaxE.xE - r.vecMinE.xE == 0 || r.vecMaxE.yE - r.vecMinE.yE == 0) {
    r = ets_IntRect(0, 0, input->width(), input->height());
  }
  float s = minScaleE;
  // This is the patch extent without its borders, but at least half the patch; width 24 with
  // border 4 gives 17. fit is the largest scale at which that extent still fits the region.
  const float ex = static_cast<float>(std::max(pw - 2 * borderWidthE + 1, pw >> 1));
  const float ey = static_cast<float>(std::max(ph - 2 * borderHeightE + 1, ph >> 1));
  const float fit = std::min(static_cast<float>(r.vecMaxE.xE - r.vecMinE.xE) / ex,
                             static_cast<float>(r.vecMaxE.yE - r.vecMinE.yE) / ey);
  // A negative maxScaleE counts as no upper bound.
  const float effMax = (fit < maxScaleE || maxScaleE < 0.0f) ? fit : maxScaleE;
  int32 outputLimit = -1;
  int32 hitLimit = -1;
  // For example, maxObjects 5 with 210 detections per object gives outputLimit 5 and hitLimit
  // 1050. Budgets from 2^31 - 128, the largest float below 2^31, upward become INT32_MAX so the
  // conversion cannot overflow.
  if (maxObjectsE >= 0.0f) {
    outputLimit = roundEven(maxObjectsE);
    const float budget = maxObjectsE * detectionsPerObjectE;
    hitLimit = budget < 2147483520.0f ? roundEven(budget) : 2147483647;
  }
  hitsE.start(hitLimit, -1);
  const int32 stride = vlf_scanStride(preChannelsE, mainChannelsE, kProcess);
  // The colour format of every section's tables comes from the first main channel's specs.
  const vcf_ColorFormat format = mainChannelsE.channel(0).specs().colorFormatE;
  // Step and split are checked only when at least one scale will run, since the loop divides by
  // them.
  if (s < effMax) {
    vlf_checkScaleStep(scaleStepE, kProcess);
    checkSplit(splitSizeE, kProcess);
  }
  const eim_SegmLCByteImage* current = input;
  ets_IntRect currentRect = r;
  int32 level = 0;
  // pox and poy give the pyramid's origin in input coordinates; they stay 0 until the first
  // halving.
  int32 pox = 0;
  int32 poy = 0;
  // Scales grow geometrically by scaleStepE, and scanning stops early once hitsE is full.
  for (; s < effMax && !hitsE.full(); s *= scaleStepE) {
    // scaleE is stored before workRegion runs, because it reads scaleE for the section overlaps.
    scaleE = s;
    // The image is halved while the scale exceeds 2^(downscaleExp + level). With exponent 0 and
    // scale 2.5, that means two halvings, since 2.5 > 1 and 2.5 > 2 but 2.5 <= 4.
    while (s > std::ldexp(1.0f, downscaleExpE + level) && level < 30) {
      downscale(*current, currentRect, pyramidE);
      pox = r.vecMinE.xE;
      poy = r.vecMinE.yE;
      currentRect = ets_IntRect(0, 0, pyramidE.width(), pyramidE.height());
      current = &pyramidE;
      ++level;
    }
    // The borders scale with s and round halves upward; the scanned area extends the region by
    // them on every side.
    const int32 bx = roundHalf(static_cast<float>(borderWidthE) * s);
    const int32 by = roundHalf(static_cast<float>(borderHeightE) * s);
    const ets_IntRect area(r.vecMinE.xE - bx, r.vecMinE.yE - by, r.vecMaxE.xE + bx,
                           r.vecMaxE.yE + by);
    // Each section covers splitSizeE * s input pixels, so the default 65000 usually gives a single
    // section.
    const float split = static_cast<float>(splitSizeE) * s;
    const int32 columns = static_cast<int32>(
        std::ceil(static_cast<float>(area.vecMaxE.xE - area.vecMinE.xE) / split));
    const int32 rows = static_cast<int32>(
        std::ceil(static_cast<float>(area.vecMaxE.yE - area.vecMinE.yE) / split));
    for (int32 j = 0; j < rows; ++j) {
      for (int32 i = 0; i < columns && !hitsE.full(); ++i) {
        const ets_IntRect section = workRegion(area, i, j, columns, rows);
        // mappingE must be set here before createBlindRegionArr and the feed calls made during the
        // scan read it.
        mappingE = workE.create(*current, level, pox, poy, section, s, format, borderSofteningE,
                                scratchE);
        createBlindRegionArr(section);
        workE.createIntImages(integralE, squaredE);
        const int32 w = workE.width();
        const int32 h = workE.height();
        // Skips sections no larger than the patch in either direction.
        if (w - pw <= 0 || h - ph <= 0) continue;
        // Each table row has 4 (w + 1) words, matching the layout vcf_Patch expects.
        const int32 intWidth = 4 * w + 4;
        const uint32* lin = reinterpret_cast<const uint32*>(integralE.pixels());
        const uint32* sqr = reinterpret_cast<const uint32*>(squaredE.pixels());
        vcf_Patch patch(pw, ph, w, h, intWidth);
        // One patch object is reused for every position: the offset selects table entry (yA, xA).
        // The returned reference holds only until the next call.
        auto at = [&](int32 xA, int32 yA) -> const vcf_Patch& {
          const int32 offset = yA * intWidth + 4 * xA;
          patch.position(xA, yA);
          patch.pointers(lin + offset, sqr + offset);
          return patch;
        };
        // Patch corners range over w - pw by h - ph positions.
        vlf_scanGrid(preChannelsE, mainChannelsE, stride, w - pw, h - ph, minVarianceE, blindE, at,
                     [](int32) {}, [] { return false; }, *this);
      }
    }
  }

  // Clusters the hits using the weighted average for each cluster. Each resulting detection then
  // gets its activity converted and, where maps are set, its pan and tilt mapped.
  vlf_clusterDetections(
      hitsE, overlapThrE, pw, ph, minClusterSizeE,
      [this](const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA, int32 offsetA,
             int32 countA) { return weightedAverage(hitsA, indicesA, offsetA, countA); },
      [this](vde_DetInfo& dA) {
        dA.actE = vlf_detectionActivity(dA.actE);
        if (!panMapE.empty()) {
          dA.panE = static_cast<const vcf_AngleMap*>(panMapE.ptr())->map(dA.panE);
        }
        if (!tiltMapE.empty()) {
          dA.tiltE = static_cast<const vcf_AngleMap*>(tiltMapE.ptr())->map(dA.tiltE);
        }
      },
      infoArrA);
  // The cut to the object limit happens after clustering, so hitsE may still hold more hits.
  if (outputLimit >= 0 && infoArrA.size() > outputLimit) infoArrA.shrink(outputLimit);
  vlf_addFallback(hitsE, infoArrA);
  return infoArrA.size();
}

void vcf_PrecisionDetector::createBlindRegionArr(const ets_IntRect& sectionA) const {
  blindE.clear();
  // k is the inverse of the section's scale, and 0 when the scale is not positive.
  const float k = mappingE.zE > 0.0f ? 1.0f / mappingE.zE : 0.0f;
  const float pw = static_cast<float>(patchSizeE.widthE);
  const float ph = static_cast<float>(patchSizeE.heightE);
  for (int32 i = 0; i < blindRegionsE.size(); ++i) {
    const ets_IntRect& b = blindRegionsE[i];
    const ets_IntRect common = b.intersection(sectionA);
    // Only blind regions overlapping the section with positive area are carried over.
    if (common.vecMaxE.xE - common.vecMinE.xE <= 0 || common.vecMaxE.yE - common.vecMinE.yE <= 0) {
      continue;
    }
    auto work = [k](int32 vA, float oA) { return (static_cast<float>(vA) - oA) * k; };
    // Each region moves to work coordinates, with its low corner pulled back by the patch size so
    // every patch overlapping it is covered. With mapping (100, 50, 2), region (110, 60)-(130, 80)
    // and a 24 x 24 patch, the result is (-19, -19)-(15, 15).
    blindE.add(ets_IntRect(roundHalf(work(b.vecMinE.xE, mappingE.xE) - pw),
                           roundHalf(work(b.vecMinE.yE, mappingE.yE) - ph),
                           roundHalf(work(b.vecMaxE.xE, mappingE.xE)),
                           roundHalf(work(b.vecMaxE.yE, mappingE.yE))));
  }
}

// Places the reference graph at the detection using the patch size, and raises when no reference
// graph is set.
bool vcf_PrecisionDetector::createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) throw ert_Error("%s:\nno ref graph", kCreateGraph);
  vlf_placeGraph(refGraph(), infoA, patchSizeE.widthE, patchSizeE.heightE, graphA);
  return true;
}
