/*
 * Runs a window-scanning detector whose bit-image level scan can be followed by an optional
 * gray-patch stage. The detector can be assigned from its own class or from a vbf_ScanDetector.
 * Its record holds the bit-image settings followed by the patch feature. Every assignment and
 * every call to patchFeature() clears initialisedE, so the next process() runs init() again, which
 * checks the objects and the patch fit. The first process() scans an image, adding the gray stage
 * only when a patch feature is set; the second rescores positions it is given.
 */
#include "vision/zendrik_legacy/vpf/ScanDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

namespace {

// pid() returns this row, and operator= checks objects against it, so the written record and the
// accepted class are the same.
const ebs_ClassId& bitDetectorRow() { return vpf_classIdArrG[0x06]; }

// Version 1.00, the version that read() documents.
constexpr int32 kBitDetectorVersion = 100;
constexpr const char* kBitDetectorInit = "void vpf_ScanDetector::init() const";

// tanh(h / 2) without overflow: the exponential of a non-positive number.
float grayScore(float activityA) {
  double h = activityA;
  // The branch keeps the exponent at zero or below, so e stays in (0, 1] and the result stays in
  // [-1, 1]. Both branches give 0 for h = 0. For h = 2, e = 0.1353 and (1 - e) / (1 + e) = 0.7616,
  // which is tanh(1).
  if (h > 0.0) {
    double e = std::exp(-h);
    return static_cast<float>((1.0 - e) / (1.0 + e));
  }
  double e = std::exp(h);
  return static_cast<float>((e - 1.0) / (e + 1.0));
}

}  // namespace

// operator=(const vpf_ScanDetector&) does not touch the vde_Detector part, so the copy constructor
// copies that part here and leaves the reference count fresh.
vpf_ScanDetector::vpf_ScanDetector(const vpf_ScanDetector& detectorA)
    : ert_RefCounter(), vde_Detector(detectorA), vbf_ScanSettings() {
  *this = detectorA;
}

vpf_ScanDetector::vpf_ScanDetector(const ebs_Object& objectA) : vpf_ScanDetector() {
  *this = objectA;
}

// The own class is tried first, then the bit-image detector. Any other class goes to
// ebs_refuseConversion with both class ids.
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

// Routes through the class-checked ebs_Object assignment, so a vde_Detector of another class
// reaches ebs_refuseConversion.
vde_Detector& vpf_ScanDetector::operator=(const vde_Detector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

// Copies the settings and the patch feature only. Clearing initialisedE makes the next init()
// check the copied objects again.
vpf_ScanDetector& vpf_ScanDetector::operator=(const vpf_ScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  vbf_ScanSettings::operator=(detectorA);
  patchFeatureE = detectorA.patchFeatureE;
  initialisedE = false;
  return *this;
}

// The patch size comes from the bit detector's window, and both scales are set to -1. With the
// patch feature emptied, process() runs without a gray stage.
vpf_ScanDetector& vpf_ScanDetector::operator=(const vbf_ScanDetector& detectorA) {
  vde_Detector::operator=(detectorA);
  vbf_ScanSettings::operator=(detectorA);
  patchWidthE = detectorA.patchWidth();
  patchHeightE = detectorA.patchHeight();
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
  initialisedE = false;
  patchFeatureE = ebs_ObjectRef();
  return *this;
}

const ebs_ClassId& vpf_ScanDetector::pid() const { return bitDetectorRow(); }

// read() expects exactly this order: base, version, settings, then patch feature.
esm_OutStream& vpf_ScanDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kBitDetectorVersion, true);
  writeSettings(outA, "bit feature =   ");
  ebs_writeField(outA, "patch feature = ", patchFeatureE);
  return outA;
}

// The objects are checked only after every field has been read.
esm_InStream& vpf_ScanDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kBitDetectorVersion, true);
  // Version 1.00 holds every setting of the bit-image detector.
  readSettings(inA, kFullLayout, "bit feature =");
  ebs_readField(inA, "patch feature =", patchFeatureE);
  checkObjects("esm_InStream& vpf_ScanDetector::read( esm_InStream& inA )");
  return inA;
}

void vpf_ScanDetector::checkObjects(const char* functionA) const {
  vbf_LevelScan::checkObjects(functionA, featureE, bitParamE, refGraphE);
  // An empty patch feature is accepted and means no gray stage; any other object must resolve to a
  // vpf_Feature.
  if (!patchFeatureE.empty() && vpf_featureOf(patchFeatureE) == nullptr) {
    throw ert_Error("%s:\nthe patch feature holds '%s', not a vpf_Feature", functionA,
                    patchFeatureE.ptr()->pid().name());
  }
}

int32 vpf_ScanDetector::patchWidth() const { return windowWidth(); }

int32 vpf_ScanDetector::patchHeight() const { return windowHeight(); }

const egp_SpatialGraph& vpf_ScanDetector::refGraph() const {
  return attachedGraph("const egp_SpatialGraph& vpf_ScanDetector::refGraph() const");
}

// Always answers true; any check happens inside rangeFromDistances.
bool vpf_ScanDetector::setRange(float minDistA, float maxDistA) {
  rangeFromDistances("void vpf_ScanDetector::setRange( float minDistA, float maxDistA )", minDistA,
                     maxDistA);
  return true;
}

void vpf_ScanDetector::add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA) {
  vbf_LevelScan::addLevel(
      "void vpf_ScanDetector::add( const vbf_BitParam& bitParamA, const vbf_Feature& featureA )",
      bitParamE, featureE, bitParamA, featureA);
}

void vpf_ScanDetector::patchFeature(const vpf_Feature& featureA) {
  patchFeatureE = featureA;
  initialisedE = false;
}

// initialisedE is set only after every check has passed, so an init() that raised is attempted
// again on the next call.
void vpf_ScanDetector::init() const {
  if (initialisedE) return;
  checkObjects(kBitDetectorInit);
  prepare(kBitDetectorInit, scannerE, scanE);
  // The gray stage reads its patch from the window's samples.
  if (const vpf_Feature* feature = vpf_featureOf(patchFeatureE)) {
    const int32 width = patchWidth();
    const int32 height = patchHeight();
    // A feature wider or taller than the window, or with a negative side, is refused.
    if (feature->patchWidth() < 0 || feature->patchWidth() > width || feature->patchHeight() < 0 ||
        feature->patchHeight() > height) {
      throw ert_Error("%s:\nthe patch feature of %i x %i pixels does not fit the %i x %i window",
                      kBitDetectorInit, feature->patchWidth(), feature->patchHeight(), width,
                      height);
    }
  }
  initialisedE = true;
}

// Needs a non-empty patch feature; process() installs this stage only in that case. Each candidate
// index addresses the scaled image directly, with the image width as its stride, and its activity
// is mapped through grayScore.
void vpf_ScanDetector::grayStage(vbf_LevelScan& scanA, vbf_LevelScan::Best& bestA) const {
  const vpf_Feature& feature = *vpf_featureOf(patchFeatureE);
  const uint8* scaled = scannerE.scaledImage().pixels();
  const int32 stride = scannerE.scaledImage().width();
  scanA.keepScored(
      scanA.levels(),
      [&](int32 indexA) { return grayScore(feature.activity(scaled + indexA, stride)); }, bestA);
}

// minScaleE is passed to the scanner on each call, before the scan starts.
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

// Rescores the positions given in inUlsArrA. This call neither sets the minimum scale nor installs
// the gray stage.
int32 vpf_ScanDetector::process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const {
  init();
  return scanE.rescore(
      "int32 vpf_ScanDetector::process( const eim_ByteImage& imageA, const ets_Float3DVecArr& "
      "inUlsArrA, ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& actArrA ) const",
      scannerE, imageA, scanSettings(), inUlsArrA, outUlsArrA, outActArrA);
}
