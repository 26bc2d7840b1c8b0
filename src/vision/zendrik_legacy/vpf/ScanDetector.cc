#include "vision/zendrik_legacy/vpf/ScanDetector.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

namespace {

const ebs_ClassId& bitDetectorRow() { return vpf_classIdArrG[0x06]; }

constexpr int32 kBitDetectorVersion = 100;
constexpr const char* kBitDetectorInit = "void vpf_ScanDetector::init() const";

// tanh(h / 2) without overflow: the exponential of a non-positive number.
float grayScore(float activityA) {
  double h = activityA;
  if (h > 0.0) {
    double e = std::exp(-h);
    return static_cast<float>((1.0 - e) / (1.0 + e));
  }
  double e = std::exp(h);
  return static_cast<float>((e - 1.0) / (e + 1.0));
}

}  // namespace

vpf_ScanDetector::vpf_ScanDetector(const vpf_ScanDetector& detectorA)
    : ert_RefCounter(), vde_Detector(detectorA) {
  rawInit();
  *this = detectorA;
}

vpf_ScanDetector::vpf_ScanDetector(const ebs_Object& objectA) : vpf_ScanDetector() {
  *this = objectA;
}

void vpf_ScanDetector::rawInit() {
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

ebs_Object& vpf_ScanDetector::operator=(const ebs_Object& objectA) {
  if (const vpf_ScanDetector* own = ebs_objectAs<vpf_ScanDetector>(objectA, bitDetectorRow())) {
    return operator=(*own);
  }
  if (const vbf_ScanDetector* bits = ebs_objectAs<vbf_ScanDetector>(objectA, vbf_classIdArrG[6])) {
    return operator=(*bits);
  }
  ebs_refuseConversion("ebs_Object& vpf_ScanDetector::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

vde_Detector& vpf_ScanDetector::operator=(const vde_Detector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vpf_ScanDetector& vpf_ScanDetector::operator=(const vpf_ScanDetector& detectorA) {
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
  bitFeatureE = detectorA.bitFeatureE;
  refGraphE = detectorA.refGraphE;
  refId1E = detectorA.refId1E;
  refId2E = detectorA.refId2E;
  preScanStrideE = detectorA.preScanStrideE;
  preScanLevelE = detectorA.preScanLevelE;
  preFilterE = detectorA.preFilterE;
  patchFeatureE = detectorA.patchFeatureE;
  minScaleE = detectorA.minScaleE;
  maxScaleE = detectorA.maxScaleE;
  initialisedE = false;
  return *this;
}

vpf_ScanDetector& vpf_ScanDetector::operator=(const vbf_ScanDetector& detectorA) {
  vde_Detector::operator=(detectorA);
  initialisedE = false;
  patchWidthE = detectorA.patchWidth();
  patchHeightE = detectorA.patchHeight();
  minDefScaleE = detectorA.minDefScale();
  maxDefScaleE = detectorA.maxDefScale();
  scaleStepE = detectorA.scaleStep();
  overlapThrE = detectorA.overlapThr();
  bitParamE = detectorA.bitParamRef();
  bitFeatureE = detectorA.featureRef();
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
  refGraphE = detectorA.refGraphRef();
  borderWidthE = detectorA.borderWidth();
  borderHeightE = detectorA.borderHeight();
  refId1E = detectorA.refId1();
  refId2E = detectorA.refId2();
  preScanStrideE = detectorA.preScanStride();
  preScanLevelE = detectorA.preScanLevel();
  preFilterE = detectorA.preFilter();
  patchFeatureE = ebs_ObjectRef();
  return *this;
}

const ebs_ClassId& vpf_ScanDetector::pid() const { return bitDetectorRow(); }

esm_OutStream& vpf_ScanDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kBitDetectorVersion, true);
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  ebs_writeField(outA, "min def scale = ", minDefScaleE);
  ebs_writeField(outA, "max def scale = ", maxDefScaleE);
  ebs_writeField(outA, "scale step =    ", scaleStepE);
  ebs_writeField(outA, "overlap thr =   ", overlapThrE);
  ebs_writeField(outA, "border width =  ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  ebs_writeField(outA, "bit param =     ", bitParamE);
  ebs_writeField(outA, "bit feature =   ", bitFeatureE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "ref id 1 =  ", refId1E);
  ebs_writeField(outA, "ref id 2 =  ", refId2E);
  ebs_writeField(outA, "pre scan stride = ", preScanStrideE);
  ebs_writeField(outA, "pre scan level =  ", preScanLevelE);
  ebs_writeField(outA, "pre filter = ", preFilterE);
  ebs_writeField(outA, "patch feature = ", patchFeatureE);
  return outA;
}

esm_InStream& vpf_ScanDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kBitDetectorVersion, true);
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "min def scale =", minDefScaleE);
  ebs_readField(inA, "max def scale =", maxDefScaleE);
  ebs_readField(inA, "scale step =", scaleStepE);
  ebs_readField(inA, "overlap thr =", overlapThrE);
  ebs_readField(inA, "border width =", borderWidthE);
  ebs_readField(inA, "border height =", borderHeightE);
  ebs_readField(inA, "bit param =", bitParamE);
  ebs_readField(inA, "bit feature =", bitFeatureE);
  ebs_readField(inA, "ref graph =", refGraphE);
  ebs_readField(inA, "ref id 1 =", refId1E);
  ebs_readField(inA, "ref id 2 =", refId2E);
  ebs_readField(inA, "pre scan stride =", preScanStrideE);
  ebs_readField(inA, "pre scan level =", preScanLevelE);
  ebs_readField(inA, "pre filter =", preFilterE);
  ebs_readField(inA, "patch feature =", patchFeatureE);
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
  initialisedE = false;
  checkObjects("esm_InStream& vpf_ScanDetector::read( esm_InStream& inA )");
  return inA;
}

void vpf_ScanDetector::checkObjects(const char* functionA) const {
  vbf_LevelScan::checkObjects(functionA, bitFeatureE, bitParamE, refGraphE);
  if (!patchFeatureE.empty() && vpf_featureOf(patchFeatureE) == nullptr) {
    throw ert_Error("%s:\nthe patch feature holds '%s', not a vpf_Feature", functionA,
                    patchFeatureE.ptr()->pid().name());
  }
}

int32 vpf_ScanDetector::patchWidth() const {
  return patchWidthE != -1 ? patchWidthE
                           : vbf_LevelScan::featurePatch(bitFeatureE, &vbf_Feature::patchWidth);
}

int32 vpf_ScanDetector::patchHeight() const {
  return patchHeightE != -1 ? patchHeightE
                            : vbf_LevelScan::featurePatch(bitFeatureE, &vbf_Feature::patchHeight);
}

const egp_SpatialGraph& vpf_ScanDetector::refGraph() const {
  const egp_SpatialGraph* graph = vbf_LevelScan::graphOf(refGraphE);
  if (graph == nullptr) {
    throw ert_Error("%s:\nno reference graph is attached",
                    "const egp_SpatialGraph& vpf_ScanDetector::refGraph() const");
  }
  return *graph;
}

bool vpf_ScanDetector::setRange(float minDistA, float maxDistA) {
  vbf_LevelScan::scaleRange("void vpf_ScanDetector::setRange( float minDistA, float maxDistA )",
                            refGraphE, refId1E, refId2E, minDistA, maxDistA, minScaleE, maxScaleE);
  initialisedE = false;
  return true;
}

void vpf_ScanDetector::add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA) {
  vbf_LevelScan::addLevel(
      "void vpf_ScanDetector::add( const vbf_BitParam& bitParamA, const vbf_Feature& featureA )",
      bitParamE, bitFeatureE, bitParamA, featureA);
}

void vpf_ScanDetector::patchSize(int32 widthA, int32 heightA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  initialisedE = false;
}

void vpf_ScanDetector::scaleRange(float minDefA, float maxDefA, float stepA) {
  minDefScaleE = minDefA;
  maxDefScaleE = maxDefA;
  scaleStepE = stepA;
  initialisedE = false;
}

void vpf_ScanDetector::overlapThr(float thrA) { overlapThrE = thrA; }

void vpf_ScanDetector::borders(int32 widthA, int32 heightA) {
  borderWidthE = widthA;
  borderHeightE = heightA;
  initialisedE = false;
}

void vpf_ScanDetector::refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  refGraphE = graphA;
  refId1E = id1A;
  refId2E = id2A;
}

void vpf_ScanDetector::preScan(int32 strideA, int32 levelA) {
  preScanStrideE = strideA;
  preScanLevelE = levelA;
  initialisedE = false;
}

void vpf_ScanDetector::preFilter(bool filterA) {
  preFilterE = filterA;
  initialisedE = false;
}

void vpf_ScanDetector::patchFeature(const vpf_Feature& featureA) {
  patchFeatureE = featureA;
  initialisedE = false;
}

void vpf_ScanDetector::init() const {
  if (initialisedE) return;
  checkObjects(kBitDetectorInit);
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
  if (width == -1) throw ert_Error("%s:\npatch width not specified", kBitDetectorInit);
  if (height == -1) throw ert_Error("%s:\npatch height not specified", kBitDetectorInit);
  scannerE.patchWidth(width);
  scannerE.patchHeight(height);
  scanE.levels(kBitDetectorInit, bitFeatureE, bitParamE, width, height, preScanStrideE);
  // The gray stage reads its patch from the window's samples.
  if (const vpf_Feature* feature = vpf_featureOf(patchFeatureE)) {
    if (feature->patchWidth() < 0 || feature->patchWidth() > width || feature->patchHeight() < 0 ||
        feature->patchHeight() > height) {
      throw ert_Error("%s:\nthe patch feature of %i x %i pixels does not fit the %i x %i window",
                      kBitDetectorInit, feature->patchWidth(), feature->patchHeight(), width,
                      height);
    }
  }
  initialisedE = true;
}

void vpf_ScanDetector::grayStage(vbf_LevelScan& scanA, vbf_LevelScan::Best& bestA) const {
  const vpf_Feature& feature = *vpf_featureOf(patchFeatureE);
  const uint8* scaled = scannerE.scaledImage().pixels();
  const int32 stride = scannerE.scaledImage().width();
  ebs_IntArr& indices = scanA.indices();
  ebs_FloatArr& acts = scanA.activities();
  float best = -FLT_MAX;
  int32 kept = 0;
  for (int32 k = 0; k < indices.size(); ++k) {
    const int32 index = indices[k];
    const float score = grayScore(feature.activity(scaled + index, stride));
    if (score > 0.0f) {
      indices[kept] = index;
      acts[kept] = (acts[k] + score) / 2.0f;
      ++kept;
    }
    if (score > best) {
      best = score;
      bestA = vbf_LevelScan::Best{score, index, scanA.levels()};
    }
  }
  indices.size(kept, true);
  acts.size(kept, true);
}

int32 vpf_ScanDetector::process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                                ebs_FloatArr& actArrA) const {
  init();
  scannerE.minScale(minScaleE);
  vbf_LevelScan::Stage stage;
  if (!patchFeatureE.empty()) {
    stage = [this](vbf_LevelScan& scanA, vbf_LevelScan::Best& bestA) { grayStage(scanA, bestA); };
  }
  return scanE.scan(
      "int32 vpf_ScanDetector::process( const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA, "
      "ebs_FloatArr& actArrA ) const",
      scannerE, imageA, scanSettings(), vbf_LevelScan::RAW, stage, ulsArrA, actArrA);
}

int32 vpf_ScanDetector::process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const {
  init();
  return scanE.rescore(
      "int32 vpf_ScanDetector::process( const eim_ByteImage& imageA, const ets_Float3DVecArr& "
      "inUlsArrA, ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& actArrA ) const",
      scannerE, imageA, scanSettings(), inUlsArrA, outUlsArrA, outActArrA);
}
