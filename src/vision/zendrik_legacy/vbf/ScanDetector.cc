#include "vision/zendrik_legacy/vbf/ScanDetector.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

namespace {

const ebs_ClassId& detectorRow() { return vbf_classIdArrG[0x05]; }
const ebs_ClassId& scanDetectorRow() { return vbf_classIdArrG[0x06]; }

constexpr int32 kScanDetectorVersion = 104;
constexpr const char* kScanDetectorInit = "void vbf_ScanDetector::init() const";
constexpr const char* kProcessAt =
    "int32 vbf_ScanDetector::process( const eim_ByteImage& imageA, const "
    "ets_Float3DVecArr& "
    "inUlsArrA, ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& actArrA ) const";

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
                  "int32 vbf_Detector::process( const eim_ByteImage& imageA, "
                  "ets_Float3DVecArr& "
                  "ulsArrA, ebs_FloatArr& actArrA ) const",
                  pid().name());
}

int32 vbf_Detector::process(const eim_ByteImage&, const ets_Float3DVecArr&, ets_Float3DVecArr&,
                            ebs_FloatArr&) const {
  throw ert_Error("%s:\nFunction is not implemented in %s",
                  "int32 vbf_Detector::process( const eim_ByteImage& imageA, const "
                  "ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& outUlsArrA, "
                  "ebs_FloatArr& "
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
  vbf_LevelScan::checkObjects("esm_InStream& vbf_ScanDetector::read( esm_InStream& inA )", featureE,
                              bitParamE, refGraphE);
  return inA;
}

int32 vbf_ScanDetector::patchWidth() const {
  return patchWidthE != -1 ? patchWidthE
                           : vbf_LevelScan::featurePatch(featureE, &vbf_Feature::patchWidth);
}

int32 vbf_ScanDetector::patchHeight() const {
  return patchHeightE != -1 ? patchHeightE
                            : vbf_LevelScan::featurePatch(featureE, &vbf_Feature::patchHeight);
}

const egp_SpatialGraph& vbf_ScanDetector::refGraph() const {
  const egp_SpatialGraph* graph = vbf_LevelScan::graphOf(refGraphE);
  if (graph == nullptr) {
    throw ert_Error("%s:\nno reference graph is attached",
                    "const egp_SpatialGraph& vbf_ScanDetector::refGraph() const");
  }
  return *graph;
}

bool vbf_ScanDetector::setRange(float minDistA, float maxDistA) {
  vbf_LevelScan::scaleRange("void vbf_ScanDetector::setRange( float minDistA, float maxDistA )",
                            refGraphE, refId1E, refId2E, minDistA, maxDistA, minScaleE, maxScaleE);
  initialisedE = false;
  return true;
}

void vbf_ScanDetector::add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA) {
  vbf_LevelScan::addLevel(
      "void vbf_ScanDetector::add( const vbf_BitParam& "
      "bitParamA, const vbf_Feature& featureA )",
      bitParamE, featureE, bitParamA, featureA);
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
  vbf_LevelScan::checkObjects(kScanDetectorInit, featureE, bitParamE, refGraphE);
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
  scanE.levels(kScanDetectorInit, featureE, bitParamE, width, height, preScanStrideE);
  initialisedE = true;
}

int32 vbf_ScanDetector::process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                                ebs_FloatArr& actArrA) const {
  init();
  scannerE.minScale(minScaleE);
  return scanE.scan(
      "int32 vbf_ScanDetector::process( const eim_ByteImage& imageA, "
      "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA ) const",
      scannerE, imageA, scanSettings(), vbf_LevelScan::MAPPED, nullptr, ulsArrA, actArrA);
}

int32 vbf_ScanDetector::process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const {
  init();
  return scanE.rescore(kProcessAt, scannerE, imageA, scanSettings(), inUlsArrA, outUlsArrA,
                       outActArrA);
}
