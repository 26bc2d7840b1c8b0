#include "vision/zendrik_legacy/vbf/ScanDetector.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/DetectorCommon.h"
#include "vision/zendrik_legacy/vbf/Functions.h"
#include "vision/zendrik_legacy/vde/Detections.h"

namespace {

const ebs_ClassId& detectorRow() { return vbf_classIdArrG[0x05]; }
const ebs_ClassId& scanDetectorRow() { return vbf_classIdArrG[0x06]; }

constexpr int32 kScanDetectorVersion = 104;
constexpr const char* kScanDetectorInit = "void vbf_ScanDetector::init() const";
constexpr const char* kProcessAt =
    "int32 vbf_ScanDetector::process( const eim_ByteImage& imageA, const ets_Float3DVecArr& "
    "inUlsArrA, ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& actArrA ) const";

const egp_SpatialGraph* graphOf(const ebs_ObjectRef& refA) {
  return refA.empty() ? nullptr
                      : ebs_objectAs<egp_SpatialGraph>(*refA.ptr(), egp_classIdArrG[14]);
}

// The objects of a setting that is one object or a collection of them.
void levelObjects(const ebs_ObjectRef& refA, ebs_ObjectArr& levelsA) {
  levelsA.size(0, false);
  if (refA.empty()) return;
  if (const ebs_ObjectCollection* collection = collectionOf(refA)) {
    for (int32 i = 0; i < collection->size(); ++i) levelsA.add().objectPtr(collection->objectPtr(i));
  } else {
    levelsA.add().objectPtr(refA.objectPtr());
  }
}

// Scores a combiner with its leading stages only while alive.
class StageLimit {
 public:
  StageLimit(const vbf_Feature& featureA, int32 limitA)
      : cascadeE(dynamic_cast<const vbf_Cascade*>(&featureA)),
        sequenceE(dynamic_cast<const vbf_Sequence*>(&featureA)),
        previousE(cascadeE != nullptr ? cascadeE->stageLimit() : sequenceE->stageLimit()) {
    int32 limit = limitA > 0 ? limitA : 0;
    if (cascadeE != nullptr) cascadeE->stageLimit(limit);
    if (sequenceE != nullptr) sequenceE->stageLimit(limit);
  }
  StageLimit(const StageLimit&) = delete;
  StageLimit& operator=(const StageLimit&) = delete;
  ~StageLimit() {
    if (cascadeE != nullptr) cascadeE->stageLimit(previousE);
    if (sequenceE != nullptr) sequenceE->stageLimit(previousE);
  }

 private:
  const vbf_Cascade* cascadeE;
  const vbf_Sequence* sequenceE;
  int32 previousE;
};

}  // namespace

// ---------------------------------------------------------------------------
// vbf_Detector

ebs_Object& vbf_Detector::operator=(const ebs_Object& objectA) {
  const vbf_Detector* detector = ebs_objectAs<vbf_Detector>(objectA, detectorRow());
  if (detector == nullptr) {
    ebs_refuseConversion("ebs_Object& vbf_Detector::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), detectorRow());
  }
  return operator=(*detector);
}

vbf_Detector& vbf_Detector::operator=(const vbf_Detector&) { return *this; }

bool vbf_Detector::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vbf_Detector>(objectA, detectorRow()) != nullptr;
}

const ebs_ClassId& vbf_Detector::pid() const { return detectorRow(); }

int32 vbf_Detector::process(const eim_ByteImage&, ets_Float3DVecArr&, ebs_FloatArr&) const {
  throw ert_Error("%s:\nFunction is not implemented in %s",
                  "int32 vbf_Detector::process( const eim_ByteImage& imageA, ets_Float3DVecArr& "
                  "ulsArrA, ebs_FloatArr& actArrA ) const",
                  pid().name());
}

int32 vbf_Detector::process(const eim_ByteImage&, const ets_Float3DVecArr&, ets_Float3DVecArr&,
                            ebs_FloatArr&) const {
  throw ert_Error("%s:\nFunction is not implemented in %s",
                  "int32 vbf_Detector::process( const eim_ByteImage& imageA, const "
                  "ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& "
                  "outActArrA ) const",
                  pid().name());
}

// ---------------------------------------------------------------------------
// vbf_ScanDetector

vbf_ScanDetector::vbf_ScanDetector(const vbf_ScanDetector& detectorA)
    : ert_RefCounter(), vbf_Detector(detectorA) {
  rawInit();
  *this = detectorA;
}

vbf_ScanDetector::vbf_ScanDetector(const ebs_Object& objectA) : vbf_ScanDetector() {
  *this = objectA;
}

void vbf_ScanDetector::rawInit() {
  patchWidthE = -1;
  patchHeightE = -1;
  minDefScaleE = 1.0f;
  maxDefScaleE = -1.0f;
  scaleStepE = 1.07177f;
  overlapThrE = 0.25f;
  borderWidthE = 6;
  borderHeightE = 8;
  refId1E = 0;
  refId2E = 1;
  preScanStrideE = 1;
  preScanLevelE = 0;
  preFilterE = false;
  initialisedE = false;
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
}

ebs_Object& vbf_ScanDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, scanDetectorRow(),
                      "ebs_Object& vbf_ScanDetector::operator=( const ebs_Object& objectA ) ");
}

vde_Detector& vbf_ScanDetector::operator=(const vde_Detector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vbf_Detector& vbf_ScanDetector::operator=(const vbf_Detector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vbf_ScanDetector& vbf_ScanDetector::operator=(const vbf_ScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  minDefScaleE = detectorA.minDefScaleE;
  maxDefScaleE = detectorA.maxDefScaleE;
  scaleStepE = detectorA.scaleStepE;
  overlapThrE = detectorA.overlapThrE;
  borderWidthE = detectorA.borderWidthE;
  borderHeightE = detectorA.borderHeightE;
  bitParamE = detectorA.bitParamE;
  featureE = detectorA.featureE;
  refGraphE = detectorA.refGraphE;
  refId1E = detectorA.refId1E;
  refId2E = detectorA.refId2E;
  preScanStrideE = detectorA.preScanStrideE;
  preScanLevelE = detectorA.preScanLevelE;
  preFilterE = detectorA.preFilterE;
  minScaleE = detectorA.minScaleE;
  maxScaleE = detectorA.maxScaleE;
  initialisedE = false;
  return *this;
}

const ebs_ClassId& vbf_ScanDetector::pid() const { return scanDetectorRow(); }

esm_OutStream& vbf_ScanDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kScanDetectorVersion, true);
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  ebs_writeField(outA, "min def scale = ", minDefScaleE);
  ebs_writeField(outA, "max def scale = ", maxDefScaleE);
  ebs_writeField(outA, "scale step =    ", scaleStepE);
  ebs_writeField(outA, "overlap thr =   ", overlapThrE);
  ebs_writeField(outA, "border width =  ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  ebs_writeField(outA, "bit param =     ", bitParamE);
  ebs_writeField(outA, "feature =       ", featureE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "ref id 1 =  ", refId1E);
  ebs_writeField(outA, "ref id 2 =  ", refId2E);
  ebs_writeField(outA, "pre scan stride = ", preScanStrideE);
  ebs_writeField(outA, "pre scan level =  ", preScanLevelE);
  ebs_writeField(outA, "pre filter = ", preFilterE);
  return outA;
}

esm_InStream& vbf_ScanDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kScanDetectorVersion, true);
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "min def scale =", minDefScaleE);
  ebs_readField(inA, "max def scale =", maxDefScaleE);
  ebs_readField(inA, "scale step =", scaleStepE);
  ebs_readField(inA, "overlap thr =", overlapThrE);
  if (version > 100) {
    ebs_readField(inA, "border width =", borderWidthE);
    ebs_readField(inA, "border height =", borderHeightE);
  }
  ebs_readField(inA, "bit param =", bitParamE);
  ebs_readField(inA, "feature =", featureE);
  ebs_readField(inA, "ref graph =", refGraphE);
  if (version > 101) {
    ebs_readField(inA, "ref id 1 =", refId1E);
    ebs_readField(inA, "ref id 2 =", refId2E);
  }
  if (version > 102) {
    ebs_readField(inA, "pre scan stride =", preScanStrideE);
    ebs_readField(inA, "pre scan level =", preScanLevelE);
  }
  if (version > 103) ebs_readField(inA, "pre filter =", preFilterE);
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
  initialisedE = false;
  checkObjects("esm_InStream& vbf_ScanDetector::read( esm_InStream& inA )");
  return inA;
}

void vbf_ScanDetector::checkObjects(const char* functionA) const {
  if (!refGraphE.empty() && graphOf(refGraphE) == nullptr) {
    throw ert_Error("%s:\nthe ref graph holds '%s', not an egp_SpatialGraph", functionA,
                    refGraphE.ptr()->pid().name());
  }
  ebs_ObjectArr features, bitParams;
  levelObjects(featureE, features);
  levelObjects(bitParamE, bitParams);
  for (int32 i = 0; i < features.size(); ++i) {
    if (vbf_featureOf(features[i].ptr()) == nullptr) {
      throw ert_Error("%s:\nfeature level %i holds '%s', not a vbf_Feature", functionA, i,
                      features[i].empty() ? "NULL" : features[i].ptr()->pid().name());
    }
  }
  if (features.size() == 0) return;
  for (int32 i = 0; i < bitParams.size(); ++i) {
    if (vbf_bitParamOf(bitParams[i].ptr()) == nullptr) {
      throw ert_Error("%s:\nbit parameter %i holds '%s', not a vbf_BitParam", functionA, i,
                      bitParams[i].empty() ? "NULL" : bitParams[i].ptr()->pid().name());
    }
  }
  if (bitParams.size() < features.size()) {
    throw ert_Error("%s:\n%i bit parameters for %i feature levels", functionA, bitParams.size(),
                    features.size());
  }
}

const vbf_Feature& vbf_ScanDetector::levelFeature(int32 levelA) const {
  return *vbf_featureOf(levelFeaturesE[levelA].ptr());
}

const vbf_BitParam& vbf_ScanDetector::levelBitParam(int32 levelA) const {
  return *vbf_bitParamOf(levelBitParamsE[levelA].ptr());
}

int32 vbf_ScanDetector::patchWidth() const {
  return patchWidthE != -1 ? patchWidthE : featurePatch(&vbf_Feature::patchWidth);
}

int32 vbf_ScanDetector::patchHeight() const {
  return patchHeightE != -1 ? patchHeightE : featurePatch(&vbf_Feature::patchHeight);
}

int32 vbf_ScanDetector::featurePatch(int32 (vbf_Feature::*sizeA)() const) const {
  if (featureE.empty()) return -1;
  const vbf_Feature* feature = vbf_featureOf(featureE.ptr());
  if (const ebs_ObjectCollection* collection = collectionOf(featureE)) {
    feature = collection->size() > 0 ? vbf_featureOf(collection->objectPtr(0).ptr()) : nullptr;
  }
  return feature != nullptr ? (feature->*sizeA)() : 0;
}

const egp_SpatialGraph& vbf_ScanDetector::refGraph() const {
  const egp_SpatialGraph* graph = graphOf(refGraphE);
  if (graph == nullptr) {
    throw ert_Error("%s:\nno reference graph is attached",
                    "const egp_SpatialGraph& vbf_ScanDetector::refGraph() const");
  }
  return *graph;
}

bool vbf_ScanDetector::setRange(float minDistA, float maxDistA) {
  const egp_SpatialGraph* graph = graphOf(refGraphE);
  float distance = graph != nullptr ? vbf_refDistance(*graph, refId1E, refId2E) : -1.0f;
  if (distance < 0.0f) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph",
                    "void vbf_ScanDetector::setRange( float minDistA, float maxDistA )");
  }
  maxScaleE = maxDistA / distance;
  float smaller = (minDistA < maxDistA ? minDistA : maxDistA) / distance;
  minScaleE = smaller > 1.0f ? smaller : 1.0f;
  initialisedE = false;
  return true;
}

void vbf_ScanDetector::add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA) {
  const char* function =
      "void vbf_ScanDetector::add( const vbf_BitParam& bitParamA, const vbf_Feature& featureA )";
  auto asList = [](ebs_ObjectRef& refA, bool singleA) {
    if (refA.empty()) {
      refA = ebs_ObjectList();
    } else if (singleA) {
      ebs_ObjectList list;
      list.size(1);
      list.objectRef(0) = *refA.ptr();
      refA = list;
    }
  };
  asList(bitParamE, vbf_bitParamOf(bitParamE.ptr()) != nullptr);
  asList(featureE, vbf_featureOf(featureE.ptr()) != nullptr);
  ebs_ObjectList* bitParams =
      bitParamE.empty() ? nullptr : dynamic_cast<ebs_ObjectList*>(bitParamE.ptr());
  ebs_ObjectList* features =
      featureE.empty() ? nullptr : dynamic_cast<ebs_ObjectList*>(featureE.ptr());
  if (bitParams == nullptr) throw ert_Error("%s\n:invalid bit parameters", function);
  if (features == nullptr) throw ert_Error("%s\n:invalid feature data", function);
  bitParams->size(bitParams->size() + 1);
  bitParams->objectRef(bitParams->size() - 1) = bitParamA;
  features->size(features->size() + 1);
  features->objectRef(features->size() - 1) = featureA;
}

void vbf_ScanDetector::patchSize(int32 widthA, int32 heightA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  initialisedE = false;
}

void vbf_ScanDetector::scaleRange(float minDefA, float maxDefA, float stepA) {
  minDefScaleE = minDefA;
  maxDefScaleE = maxDefA;
  scaleStepE = stepA;
  initialisedE = false;
}

void vbf_ScanDetector::overlapThr(float thrA) { overlapThrE = thrA; }

void vbf_ScanDetector::borders(int32 widthA, int32 heightA) {
  borderWidthE = widthA;
  borderHeightE = heightA;
  initialisedE = false;
}

void vbf_ScanDetector::refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  refGraphE = graphA;
  refId1E = id1A;
  refId2E = id2A;
}

void vbf_ScanDetector::preScan(int32 strideA, int32 levelA) {
  preScanStrideE = strideA;
  preScanLevelE = levelA;
  initialisedE = false;
}

void vbf_ScanDetector::preFilter(bool filterA) {
  preFilterE = filterA;
  initialisedE = false;
}

void vbf_ScanDetector::init() const {
  if (initialisedE) return;
  checkObjects(kScanDetectorInit);
  if (minScaleE == -1.0f) minScaleE = minDefScaleE;
  if (maxScaleE == -1.0f) maxScaleE = maxDefScaleE;
  scannerE.minScale(minScaleE);
  scannerE.maxScale(maxScaleE);
  scannerE.scaleStep(scaleStepE);
  scannerE.borderWidth(borderWidthE);
  scannerE.borderHeight(borderHeightE);
  scannerE.preFilter(preFilterE);
  int32 width = patchWidth();
  int32 height = patchHeight();
  if (width == -1) throw ert_Error("%s:\npatch width not specified", kScanDetectorInit);
  if (height == -1) throw ert_Error("%s:\npatch height not specified", kScanDetectorInit);
  scannerE.patchWidth(width);
  scannerE.patchHeight(height);
  levelObjects(featureE, levelFeaturesE);
  levelObjects(bitParamE, levelBitParamsE);
  // Every level reads its window from the patch words the scanner keeps for
  // a window of this size.
  for (int32 l = 0; l < levelFeaturesE.size(); ++l) {
    if (levelFeature(l).patchWidth() > width) {
      throw ert_Error("%s:\npatch width inconsistent", kScanDetectorInit);
    }
    if (levelFeature(l).patchHeight() > height) {
      throw ert_Error("%s:\npatch height inconsistent", kScanDetectorInit);
    }
  }
  if (preScanStrideE > 1 && levelFeaturesE.size() > 0 &&
      dynamic_cast<const vbf_Cascade*>(&levelFeature(0)) == nullptr &&
      dynamic_cast<const vbf_Sequence*>(&levelFeature(0)) == nullptr) {
    throw ert_Error("%s:\na pre scan needs a vbf_Cascade or vbf_Sequence at level 0",
                    kScanDetectorInit);
  }
  initialisedE = true;
}

void vbf_ScanDetector::scoreLevels(int32 firstA, float& bestA, int32& bestIndexA,
                                   int32& bestLevelA) const {
  const int32 width = scannerE.bitImageWidth();
  for (int32 l = firstA; l < levelFeaturesE.size() && candidateIdxE.size() > 0; ++l) {
    scannerE.bitParam(levelBitParam(l));
    const vbf_Feature& feature = levelFeature(l);
    float best = -FLT_MAX;
    int32 kept = 0;
    for (int32 k = 0; k < candidateIdxE.size(); ++k) {
      int32 index = candidateIdxE[k];
      float act = -1.0f;
      if (index >= 0 && scannerE.goTo(index % width, index / width)) {
        act = feature.activity(scannerE.patch() + scannerE.x());
      }
      if (act > 0.0f) {
        candidateIdxE[kept] = index;
        candidateActE[kept] = l == 0 ? act : (candidateActE[k] + act) / 2.0f;
        ++kept;
      }
      if (act > best) {
        best = act;
        bestA = act;
        bestIndexA = index;
        bestLevelA = l;
      }
    }
    candidateIdxE.size(kept, true);
    candidateActE.size(kept, true);
  }
}

void vbf_ScanDetector::gather(float bestA, int32 bestIndexA, int32 bestLevelA,
                              ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                              ets_Float3DVec& fallbackPosA, float& fallbackActA) const {
  if (candidateIdxE.size() > 0) {
    if (overlapThrE < 1.0f) scannerE.removeOverlaps(overlapThrE, candidateIdxE, candidateActE);
    for (int32 k = 0; k < candidateIdxE.size(); ++k) {
      vde_add(ulsArrA, scannerE.pos(candidateIdxE[k]));
      actArrA.add(candidateActE[k]);
    }
    if (overlapThrE < 1.0f) {
      vde_removeOverlaps(overlapThrE, scannerE.patchWidth(), scannerE.patchHeight(), ulsArrA,
                         actArrA);
    }
    return;
  }
  const float levels = static_cast<float>(levelFeaturesE.size());
  float proposal = (bestA + static_cast<float>(bestLevelA) + 1.0f - levels) / levels;
  if (proposal > fallbackActA) {
    fallbackActA = proposal;
    fallbackPosA = scannerE.pos(bestIndexA);
  }
}

int32 vbf_ScanDetector::process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                                ebs_FloatArr& actArrA) const {
  init();
  ulsArrA.size(0, true);
  actArrA.size(0, true);
  if (levelFeaturesE.size() == 0) {
    throw ert_Error("%s:\nno feature is attached",
                    "int32 vbf_ScanDetector::process( const eim_ByteImage& imageA, "
                    "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA ) const");
  }
  float fallbackAct = -1.0f;
  ets_Float3DVec fallbackPos(0.0f, 0.0f, 0.0f);
  scannerE.minScale(minScaleE);
  scannerE.assign(imageA.pixels(), imageA.width(), imageA.height(), levelBitParam(0));
  const int32 width = patchWidth();
  const int32 height = patchHeight();
  const vbf_Feature& first = levelFeature(0);
  while (scannerE.bitImageWidth() > width && scannerE.bitImageHeight() > height) {
    scannerE.bitParam(levelBitParam(0));
    candidateIdxE.size(0, true);
    candidateActE.size(0, true);
    const int32 bitWidth = scannerE.bitImageWidth();
    float best = -FLT_MAX;
    int32 bestIndex = 0;
    int32 bestLevel = 0;
    auto scanFirstLevel = [&](uint32 strideA, bool keepActA) {
      do {
        float act = first.activity(scannerE.patch() + scannerE.x());
        int32 index = scannerE.x() + scannerE.y() * bitWidth;
        if (act > 0.0f) {
          candidateIdxE.add(index);
          candidateActE.add(keepActA ? act : 0.0f);
        }
        if (act > best) {
          best = act;
          bestIndex = index;
        }
      } while (scannerE.next(strideA));
    };
    if (preScanStrideE <= 1) {
      scanFirstLevel(1, true);
    } else {
      {
        StageLimit limit(first, preScanLevelE);
        scanFirstLevel(static_cast<uint32>(preScanStrideE), false);
      }
      // Each hit moves to the best window of its neighbourhood.
      const int32 side = preScanStrideE | 1;
      for (int32 k = 0; k < candidateIdxE.size(); ++k) {
        scannerE.scanRegion(candidateIdxE[k], side, side);
        float localBest = -FLT_MAX;
        int32 localIndex = candidateIdxE[k];
        do {
          float act = first.activity(scannerE.patch() + scannerE.x());
          if (act > localBest) {
            localBest = act;
            localIndex = scannerE.x() + scannerE.y() * bitWidth;
          }
        } while (scannerE.next(1));
        candidateIdxE[k] = localIndex;
        candidateActE[k] = localBest;
      }
      scannerE.scanRegion(ets_IntRect(0, 0, bitWidth, scannerE.bitImageHeight()));
    }
    scoreLevels(1, best, bestIndex, bestLevel);
    gather(best, bestIndex, bestLevel, ulsArrA, actArrA, fallbackPos, fallbackAct);
    if (!scannerE.nextScale()) break;
  }
  if (ulsArrA.size() == 0) {
    vde_add(ulsArrA, fallbackPos);
    actArrA.add(fallbackAct);
  }
  return ulsArrA.size();
}

int32 vbf_ScanDetector::process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const {
  init();
  outUlsArrA.size(0, true);
  outActArrA.size(0, true);
  if (inUlsArrA.size() == 0) return 0;
  if (levelFeaturesE.size() == 0) throw ert_Error("%s:\nno feature is attached", kProcessAt);
  scannerE.minScale(inUlsArrA[0].zE);
  scannerE.assign(imageA.pixels(), imageA.width(), imageA.height(), levelBitParam(0));
  float fallbackAct = -1.0f;
  ets_Float3DVec fallbackPos(0.0f, 0.0f, 0.0f);
  int32 next = 0;
  while (next < inUlsArrA.size()) {
    float scale = inUlsArrA[next].zE;
    if (scale < scannerE.scale()) {
      throw ert_Error("%s:\nScales in inUlsArrA are not sorted in ascending order", kProcessAt);
    }
    if (!scannerE.goToScale(scale)) {
      ++next;
      continue;
    }
    candidateIdxE.size(0, true);
    candidateActE.size(0, true);
    for (; next < inUlsArrA.size() && inUlsArrA[next].zE == scannerE.scale(); ++next) {
      candidateIdxE.add(
          scannerE.scanIndex(ets_Float2DVec(inUlsArrA[next].xE, inUlsArrA[next].yE)));
      candidateActE.add(0.0f);
    }
    float best = -FLT_MAX;
    int32 bestIndex = 0;
    int32 bestLevel = 0;
    scoreLevels(0, best, bestIndex, bestLevel);
    gather(best, bestIndex, bestLevel, outUlsArrA, outActArrA, fallbackPos, fallbackAct);
  }
  if (outUlsArrA.size() == 0) {
    vde_add(outUlsArrA, fallbackPos);
    outActArrA.add(fallbackAct);
  }
  return outUlsArrA.size();
}
