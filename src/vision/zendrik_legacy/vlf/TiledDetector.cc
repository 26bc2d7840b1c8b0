/*
 * Holds the tiled detector's settings and streams them, and maps roll ranges, blind regions,
 * confidences and pose graphs for a scan. Copy assignment is the hub: it takes the shared data
 * back from the current tracers, copies every setting except the blind regions, then update()
 * hands the new shared data to the new tracers. read() fills a copy, checks the classes of its
 * references and only then assigns, so a throw leaves *this as it was. Blind regions are used in a
 * set order: getScaledBlindRegions maps them into one pass image, getBlindRowInfo cuts one row
 * into spans, and blindPosition tests a column against those spans.
 */
#include "vision/zendrik_legacy/vlf/TiledDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

namespace {

// The class id that pid() reports and that object assignment checks against.
const ebs_ClassId& tiledDetectorRow() { return vlf_classIdArrG[34]; }
// The class each tracer reference must hold after a read.
const ebs_ClassId& tiledTracerRow() { return vlf_classIdArrG[33]; }

// Binary records older than 101, 102 or 103 stop before the patch size, the shared data or the
// tiled method respectively.
constexpr int32 kTiledDetectorVersion = 103;

// The quadrant of a roll step u (0 .. 255, 360/256 degrees each).
int32 quadrantOfStep(int32 uA) {
  // Each quadrant spans 64 steps, and quadrant 0 wraps around step 0. For example, 60 degrees
  // rounds to step 43, which falls in 32 .. 95 and so quadrant 3.
  if (uA >= 224 || uA <= 31) return 0;
  if (uA >= 160) return 1;
  if (uA >= 96) return 2;
  return 3;
}

// The tracer a reference holds, or null for an empty reference or another
// class.
// Refuses a setting read from a stream that holds an object of another class
// than rowA (an empty reference is accepted).
void checkHeld(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* keyA,
               const char* functionA) {
  // An empty reference or a matching class passes. Anything else raises ert_Error naming the key
  // and both classes, before read() has assigned anything.
  if (refA.empty() || refA.ptr()->pid().is(rowA)) return;
  throw ert_Error("%s:\n%s is a '%s', not a %s", functionA, keyA, refA.ptr()->pid().name(),
                  rowA.name());
}

}  // namespace

vlf_TiledDetector::vlf_TiledDetector()
    : minDistanceE(10.0f),
      maxDistanceE(-1.0f),
      scalesPerOctaveE(2),
      minImageSizeE(-1, -1),
      log2ScaleToDistanceE(10.0f),
      stageBaseE(2.0f),
      minStageE(-1),
      patchWidthE(28),
      patchHeightE(28),
      tiledMethodE(1),
      sensitivityE(0.0f) {}

// Delegating to the default constructor initializes every field before operator= calls
// releaseShared() on them. Blind regions stay empty because that operator does not copy them.
vlf_TiledDetector::vlf_TiledDetector(const vlf_TiledDetector& detectorA) : vlf_TiledDetector() {
  *this = detectorA;
}

vlf_TiledDetector::vlf_TiledDetector(const ebs_Object& objectA) : vlf_TiledDetector() {
  *this = objectA;
}

ebs_Object& vlf_TiledDetector::operator=(const ebs_Object& objectA) {
  // An object of an unrelated class raises ert_Error. A vlf_TiledDetector or a derived class goes
  // on to the typed assignment.
  return ebs_assignAs(*this, objectA, tiledDetectorRow(),
                      "ebs_Object& vlf_TiledDetector::operator=( const ebs_Object& objectA ) ");
}

vde_Detector& vlf_TiledDetector::operator=(const vde_Detector& detectorA) {
  // Goes through the ebs_Object overload so that the same class check applies.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vlf_TiledDetector& vlf_TiledDetector::operator=(const vlf_TiledDetector& detectorA) {
  if (this == &detectorA) return *this;
  // Must run while the old tracer and shared-data references are still in place, because the
  // copies below overwrite them.
  releaseShared();
  vde_Detector::operator=(static_cast<const vde_Detector&>(detectorA));
  minDistanceE = detectorA.minDistanceE;
  maxDistanceE = detectorA.maxDistanceE;
  quadrantsE = detectorA.quadrantsE;
  scalesPerOctaveE = detectorA.scalesPerOctaveE;
  tileSizeE = detectorA.tileSizeE;
  minImageSizeE = detectorA.minImageSizeE;
  scanTracerE = detectorA.scanTracerE;
  localTracerE = detectorA.localTracerE;
  sensitivityE = detectorA.sensitivityE;
  localLoggerE = detectorA.localLoggerE;
  globalLoggerE = detectorA.globalLoggerE;
  log2ScaleToDistanceE = detectorA.log2ScaleToDistanceE;
  stageBaseE = detectorA.stageBaseE;
  minStageE = detectorA.minStageE;
  sensSclOpE = detectorA.sensSclOpE;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  sharedDataE = detectorA.sharedDataE;
  tiledMethodE = detectorA.tiledMethodE;
  // Runs only after both tracers and sharedDataE have been copied, so the new shared data reaches
  // the new tracers.
  update();
  return *this;
}

const ebs_ClassId& vlf_TiledDetector::pid() const { return tiledDetectorRow(); }

esm_OutStream& vlf_TiledDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTiledDetectorVersion, true);
  ebs_beginBlock(outA);
  // The keys are padded for writing only; the reader below looks them up by their bare names.
  ebs_writeField(outA, "min distance =           ", minDistanceE);
  ebs_writeField(outA, "max distance =           ", maxDistanceE);
  ebs_writeField(outA, "quadrants =              ", quadrantsE);
  ebs_writeField(outA, "scales per octave =      ", scalesPerOctaveE);
  ebs_writeField(outA, "tile size =              ", tileSizeE);
  ebs_writeField(outA, "min image size =         ", minImageSizeE);
  ebs_writeField(outA, "scan tracer =            ", scanTracerE);
  ebs_writeField(outA, "local tracer =           ", localTracerE);
  ebs_writeField(outA, "sensitivity =            ", sensitivityE);
  ebs_writeField(outA, "local logger =           ", localLoggerE);
  ebs_writeField(outA, "global logger =          ", globalLoggerE);
  ebs_writeField(outA, "log2 scale to distance = ", log2ScaleToDistanceE);
  ebs_writeField(outA, "stage base =             ", stageBaseE);
  ebs_writeField(outA, "min stage =              ", minStageE);
  ebs_writeField(outA, "sens scl op =            ", sensSclOpE);
  ebs_writeField(outA, "patch width =            ", patchWidthE);
  ebs_writeField(outA, "patch height =           ", patchHeightE);
  ebs_writeField(outA, "shared data =            ", sharedDataE);
  ebs_writeField(outA, "tiled method = ", tiledMethodE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vlf_TiledDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The returned version decides which trailing binary fields are present.
  const int32 version = ebs_version(inA, pid(), kTiledDetectorVersion, true);
  // Parsing into a copy keeps *this intact if a field or checkHeld throws. The copy registers
  // shared data with its tracers, and its destructor releases it again.
  vlf_TiledDetector next(*this);
  if (inA.ascii()) {
    // Text keys may come in any order. A key the text omits keeps the value copied from *this.
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "min distance", next.minDistanceE);
      ebs_readBlockField(inA, "max distance", next.maxDistanceE);
      ebs_readBlockField(inA, "quadrants", next.quadrantsE);
      ebs_readBlockField(inA, "scales per octave", next.scalesPerOctaveE);
      ebs_readBlockField(inA, "tile size", next.tileSizeE);
      ebs_readBlockField(inA, "min image size", next.minImageSizeE);
      ebs_readBlockField(inA, "scan tracer", next.scanTracerE);
      ebs_readBlockField(inA, "local tracer", next.localTracerE);
      ebs_readBlockField(inA, "sensitivity", next.sensitivityE);
      ebs_readBlockField(inA, "local logger", next.localLoggerE);
      ebs_readBlockField(inA, "global logger", next.globalLoggerE);
      ebs_readBlockField(inA, "log2 scale to distance", next.log2ScaleToDistanceE);
      ebs_readBlockField(inA, "stage base", next.stageBaseE);
      ebs_readBlockField(inA, "min stage", next.minStageE);
      ebs_readBlockField(inA, "sens scl op", next.sensSclOpE);
      ebs_readBlockField(inA, "patch width", next.patchWidthE);
      ebs_readBlockField(inA, "patch height", next.patchHeightE);
      ebs_readBlockField(inA, "shared data", next.sharedDataE);
      ebs_readBlockField(inA, "tiled method", next.tiledMethodE);
    });
  } else {
    // The binary order matches write(). Fields newer than the record keep the values of *this; for
    // example, a 1.01 record leaves the shared data and the tiled method unchanged.
    inA.read(next.minDistanceE);
    inA.read(next.maxDistanceE);
    next.quadrantsE.read(inA);
    inA.read(next.scalesPerOctaveE);
    next.tileSizeE.read(inA);
    next.minImageSizeE.read(inA);
    next.scanTracerE.read(inA);
    next.localTracerE.read(inA);
    inA.read(next.sensitivityE);
    next.localLoggerE.read(inA);
    next.globalLoggerE.read(inA);
    inA.read(next.log2ScaleToDistanceE);
    inA.read(next.stageBaseE);
    inA.read(next.minStageE);
    next.sensSclOpE.read(inA);
    if (version >= 101) {
      inA.read(next.patchWidthE);
      inA.read(next.patchHeightE);
    }
    if (version >= 102) next.sharedDataE.read(inA);
    if (version >= 103) inA.read(next.tiledMethodE);
  }
  const char* function = "esm_InStream& vlf_TiledDetector::read( esm_InStream& inA )";
  // The checks run after parsing, so a wrongly typed reference is refused wherever its key appears
  // in the text.
  checkHeld(next.scanTracerE, tiledTracerRow(), "scan tracer", function);
  checkHeld(next.localTracerE, tiledTracerRow(), "local tracer", function);
  checkHeld(next.sensSclOpE, ets_classIdArrG[0x31], "sens scl op", function);
  *this = next;
  return inA;
}

// Minimum and maximum distance, tile size, loggers, tiled method and shared data keep their
// values.
void vlf_TiledDetector::free() {
  quadrantsE.free();
  scanTracerE.free();
  localTracerE.free();
  sensSclOpE.free();
}

bool vlf_TiledDetector::setScaleRange(float minDistA, float maxDistA) {
  // Both distances are replaced together when either moves by more than 0.1. Against a stored 10,
  // a minimum of 10.05 keeps 10 while 10.2 replaces it.
  if (std::fabs(minDistA - minDistanceE) > 0.1f || std::fabs(maxDistA - maxDistanceE) > 0.1f) {
    minDistanceE = minDistA;
    maxDistanceE = maxDistA;
  }
  return true;
}

bool vlf_TiledDetector::setRollRange(float startA, float extentA) const {
  // The method is const because quadrantsE is mutable.
  quadrantsE = quadrantsSelection(startA, extentA);
  return true;
}

bool vlf_TiledDetector::setSensitivity(float sensitivityA) const {
  sensitivityE = sensitivityA;
  return true;
}

bool vlf_TiledDetector::addBlindRegion(const ets_IntRect& regionA) const {
  ebs_appendElement(blindRegionsE, regionA);
  return true;
}

bool vlf_TiledDetector::clearBlindRegions() const {
  blindRegionsE.size(0, false);
  return true;
}

ebs_BoolArr vlf_TiledDetector::quadrantsSelection(float startA, float extentA) const {
  int32 counts[4] = {0, 0, 0, 0};
  // Example: start 60 and extent 10 give 10 x 256 / 360 = 7.11, rounded to 7 steps, from step 43.
  // All seven fall in quadrant 3, and none reaches 17, so the fallback below selects quadrant 3.
  const int32 steps = ebs_roundEvenToInt32(static_cast<double>(extentA) * 256.0 / 360.0);
  if (steps > 0) {
    // The cap of 256 counts each step once for ranges beyond a full turn, so 1000 degrees gives
    // every quadrant 64 steps.
    const int32 count = steps < 256 ? steps : 256;
    const int32 start = ebs_roundEvenToInt32(static_cast<double>(startA) * 256.0 / 360.0);
    // Folds a negative start into 0 .. 255; for example, -15 degrees gives step -11, which becomes
    // 245.
    const int32 s0 = ((start % 256) + 256) % 256;
    for (int32 k = 0; k < count; ++k) ++counts[quadrantOfStep((s0 + k) % 256)];
  }
  ebs_BoolArr flags(4);
  int32 largest = 0;
  bool any = false;
  for (int32 q = 0; q < 4; ++q) {
    flags[q] = counts[q] >= 17;
    any = any || flags[q];
    if (counts[q] > counts[largest]) largest = q;
  }
  // An extent of zero or less leaves every count at 0. Only a strictly greater count moves
  // largest, so ties go to the lower quadrant: 39.375 with 11.25 degrees puts 4 steps in quadrant
  // 0 and 4 in quadrant 3, and picks quadrant 0.
  if (!any) flags[largest] = true;
  return flags;
}

bool vlf_TiledDetector::getScaledBlindRegions(const ets_IntRect& roiA, float scaleA,
                                              int32 quadrantA, ets_IntRectArr& regionsA) const {
  if (blindRegionsE.size() == 0) {
    regionsA.size(0, false);
    return false;
  }
  // A scale of zero or less makes k zero, which collapses every coordinate to 0.
  const float k = scaleA > 0.0f ? 1.0f / scaleA : 0.0f;
  auto meets = [&](const ets_IntRect& regionA) {
    const ets_IntRect common = regionA.intersection(roiA);
    // Needs a positive overlap in both directions. Region (0, 0, 10, 30) only touches a roi
    // starting at x 10, so it is skipped.
    return common.vecMaxE.xE > common.vecMinE.xE && common.vecMaxE.yE > common.vecMinE.yE;
  };
  int32 count = 0;
  // Counted first so that regionsA is sized once before it is filled.
  for (int32 i = 0; i < blindRegionsE.size(); ++i) count += meets(blindRegionsE[i]) ? 1 : 0;
  regionsA.size(count, false);
  if (count == 0) return false;

  auto scaled = [k](int32 valueA) { return ebs_roundEvenToInt32(static_cast<float>(valueA) * k); };
  // The size of the pass image before turning; roi (10, 20, 110, 70) at scale 2 gives w 50 and h
  // 25.
  const int32 w = scaled(roiA.vecMaxE.xE - roiA.vecMinE.xE);
  const int32 h = scaled(roiA.vecMaxE.yE - roiA.vecMinE.yE);
  int32 n = 0;
  for (int32 i = 0; i < blindRegionsE.size(); ++i) {
    const ets_IntRect& region = blindRegionsE[i];
    if (!meets(region)) continue;
    // The region is not clipped to the roi, so values may fall outside 0 .. w or 0 .. h; (0, 30,
    // 20, 40) becomes (-5, 5, 5, 10).
    const int32 x0 = scaled(region.vecMinE.xE - roiA.vecMinE.xE);
    const int32 y0 = scaled(region.vecMinE.yE - roiA.vecMinE.yE);
    const int32 x1 = scaled(region.vecMaxE.xE - roiA.vecMinE.xE);
    const int32 y1 = scaled(region.vecMaxE.yE - roiA.vecMinE.yE);
    // Example with (-5, 5, 5, 10), w 50 and h 25: quadrant 1 gives (15, -5, 20, 5), quadrant 2
    // gives (45, 15, 55, 20), and quadrant 3 gives (5, 45, 10, 55). Minimum and maximum swap where
    // the axis flips, so each result stays ordered.
    switch (quadrantA) {
      case 1:
        regionsA[n++].init(h - y1, x0, h - y0, x1);
        break;
      case 2:
        regionsA[n++].init(w - x1, h - y1, w - x0, h - y0);
        break;
      case 3:
        regionsA[n++].init(y0, w - x1, y1, w - x0);
        break;
      default:
        regionsA[n++].init(x0, y0, x1, y1);
        break;
    }
  }
  return true;
}

bool vlf_TiledDetector::getBlindRowInfo(const ets_IntRectArr& regionsA, int32 yA,
                                        ebs_IntArr& spansA) const {
  if (regionsA.size() == 0) return false;
  int32 count = 0;
  for (int32 i = 0; i < regionsA.size(); ++i) {
    // Rows are half-open: yA equal to the maximum y is not covered.
    if (regionsA[i].vecMinE.yE <= yA && yA < regionsA[i].vecMaxE.yE) ++count;
  }
  // Two entries per covering region. When no region covers the row, spansA ends up empty and the
  // result is false.
  spansA.size(2 * count, false);
  int32 n = 0;
  for (int32 i = 0; i < regionsA.size(); ++i) {
    const ets_IntRect& region = regionsA[i];
    if (region.vecMinE.yE <= yA && yA < region.vecMaxE.yE) {
      spansA[n++] = region.vecMinE.xE;
      spansA[n++] = region.vecMaxE.xE;
    }
  }
  return count > 0;
}

bool vlf_TiledDetector::blindPosition(const ebs_IntArr& spansA, int32 xA) const {
  // The i + 1 bound ignores an odd trailing entry. Each pair is half-open, so xA equal to the
  // maximum is not blind.
  for (int32 i = 0; i + 1 < spansA.size(); i += 2) {
    if (spansA[i] <= xA && xA < spansA[i + 1]) return true;
  }
  return false;
}

const ets_ScalarOperator* vlf_TiledDetector::sensitivityOperator() const {
  if (sensSclOpE.empty()) return nullptr;
  const ebs_Object& object = sensSclOpE.object(ets_classIdArrG[0x31]);
  const ets_ScalarOperator* op = dynamic_cast<const ets_ScalarOperator*>(&object);
  if (op == nullptr) {
    throw ert_Error("%s:\n'%s' is no ets_ScalarOperator",
                    "const ets_ScalarOperator* vlf_TiledDetector::sensitivityOperator() const",
                    object.pid().name());
  }
  return op;
}

float vlf_TiledDetector::convertConfidence(float confidenceA, float aA, float bA) const {
  const ets_ScalarOperator* op = sensitivityOperator();
  if (op == nullptr) return confidenceA;
  // A positive confidence becomes its odds c / (1 - c), while a non-positive one is used as it is.
  // Example: 0.25 gives odds 1/3, plus map(50) - map(0) = 1/2 for a logistic map, which makes t =
  // 5/6 and returns 5/11.
  const float odds = confidenceA > 0.0f ? confidenceA / (1.0f - confidenceA) : confidenceA;
  const float t = op->map(aA) - op->map(bA) + odds;
  return t > 0.0f ? t / (1.0f + t) : t;
}

bool vlf_TiledDetector::createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const {
  // A copy of the scan tracer's reference graph; an empty scan tracer reference raises ert_Error
  // here.
  graphA = vlf_tracerOf(scanTracerE).refGraph();
  const ets_Float3DMat pose =
      vde_poseMat(ets_Float3DVec(infoA.tiltE, infoA.panE, infoA.rollE), vde_EULER_CONVENTION_1);
  // ulsE holds the box's upper-left corner and its scale in z. With corner (100, 50), scale 2 and
  // a 28 x 28 patch, the centre is (128, 78).
  const float s = infoA.ulsE.zE;
  const ets_Float3DVec centre(infoA.ulsE.xE + static_cast<float>(patchWidthE) * s / 2.0f,
                              infoA.ulsE.yE + static_cast<float>(patchHeightE) * s / 2.0f, 0.0f);
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    // Each node is rotated, then scaled, then shifted. The centre's z is 0, so z is only scaled.
    ets_Float3DVec p = pose * graphA.position(i);
    p *= s;
    graphA.position(i) = p + centre;
  }
  graphA.principalMat(pose);
  return true;
}

void vlf_TiledDetector::registerShared(const ebs_Object& sharedA) {
  // vlf_heldTracer gives null for an empty reference or one of another class, so a missing tracer
  // is skipped rather than refused.
  if (vlf_Tracer* tracer = vlf_heldTracer(scanTracerE)) tracer->registerShared(sharedA);
  if (vlf_Tracer* tracer = vlf_heldTracer(localTracerE)) tracer->registerShared(sharedA);
}

void vlf_TiledDetector::clearShared(const ebs_Object& sharedA) {
  if (vlf_Tracer* tracer = vlf_heldTracer(scanTracerE)) tracer->clearShared(sharedA);
  if (vlf_Tracer* tracer = vlf_heldTracer(localTracerE)) tracer->clearShared(sharedA);
}

void vlf_TiledDetector::releaseShared() {
  // Must see the same tracers and shared data that update() registered, which is why operator= and
  // the destructor call it before changing or dropping them.
  if (!sharedDataE.empty()) clearShared(*sharedDataE.ptr());
}

void vlf_TiledDetector::update() {
  if (!sharedDataE.empty()) registerShared(*sharedDataE.ptr());
}
