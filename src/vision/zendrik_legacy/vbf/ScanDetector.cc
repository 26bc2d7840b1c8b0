/*
 * Implements a base detector whose two processing overloads only throw, plus a scan detector that
 * stores, copies, serialises and runs scan settings through a lazily prepared scanner.
 * vbf_ScanDetector relies on vbf_ScanSettings for storage and stream format, on ebs_assignAs for
 * typed assignment, and on vbf_LevelScan::checkObjects for validation. Assigning settings clears
 * initialisedE, so the next process call runs init again. init checks the feature, bit parameter
 * and reference graph, then prepares scannerE and scanE once. Both process overloads call init
 * first: one scans the whole image, the other rescores supplied coordinates.
 */
#include "vision/zendrik_legacy/vbf/ScanDetector.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

namespace {

// Rows 0x05 and 0x06 of vbf_classIdArrG identify the two classes; pid, equality and conversion all
// compare against them.
const ebs_ClassId& detectorRow() { return vbf_classIdArrG[0x05]; }
const ebs_ClassId& scanDetectorRow() { return vbf_classIdArrG[0x06]; }

// Written by write and passed to ebs_version on read, whose returned version then selects the
// settings format in readSettings.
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
  // The conversion yields null when objectA is not a vbf_Detector, and ebs_refuseConversion then
  // receives the object's actual class id.
  const vbf_Detector* detector = ebs_objectAs<vbf_Detector>(objectA, detectorRow());
  if (detector == nullptr) {
    ebs_refuseConversion("ebs_Object& vbf_Detector::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), detectorRow());
  }
  return operator=(*detector);
}

// The base detector has no state of its own, so assignment copies nothing.
vbf_Detector& vbf_Detector::operator=(const vbf_Detector&) { return *this; }

// Equality holds for any object convertible to vbf_Detector, whatever its contents.
bool vbf_Detector::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vbf_Detector>(objectA, detectorRow()) != nullptr;
}

const ebs_ClassId& vbf_Detector::pid() const { return detectorRow(); }

// Both base overloads throw ert_Error naming the signature and, through the virtual pid, the
// dynamic class name.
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
    : ert_RefCounter(), vbf_Detector(detectorA), vbf_ScanSettings() {
  *this = detectorA;
}

// Delegates to the default constructor first, so the generic assignment runs on a fully built
// object.
vbf_ScanDetector::vbf_ScanDetector(const ebs_Object& objectA) : vbf_ScanDetector() {
  *this = objectA;
}

ebs_Object& vbf_ScanDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, scanDetectorRow(),
                      "ebs_Object& vbf_ScanDetector::operator=( const ebs_Object& objectA ) ");
}

// Both overloads go through the ebs_Object assignment, so type checking and conversion happen in
// one place.
vde_Detector& vbf_ScanDetector::operator=(const vde_Detector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vbf_Detector& vbf_ScanDetector::operator=(const vbf_Detector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vbf_ScanDetector& vbf_ScanDetector::operator=(const vbf_ScanDetector& detectorA) {
  // Returning early on self-assignment avoids clearing initialisedE and forcing a needless
  // re-init.
  if (this == &detectorA) return *this;
  vbf_ScanSettings::operator=(detectorA);
  // Copied settings invalidate the prepared scanner and scan, so init must run again before the
  // next process call.
  initialisedE = false;
  return *this;
}

const ebs_ClassId& vbf_ScanDetector::pid() const { return scanDetectorRow(); }

esm_OutStream& vbf_ScanDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version header follows the base object data; read expects the same order, so the two must
  // stay in step.
  ebs_version(outA, pid(), kScanDetectorVersion, true);
  writeSettings(outA, "feature =       ");
  return outA;
}

esm_InStream& vbf_ScanDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kScanDetectorVersion, true);
  readSettings(inA, version, "feature =");
  // Validates the freshly read feature, bit parameter and graph before the object is used.
  vbf_LevelScan::checkObjects("esm_InStream& vbf_ScanDetector::read( esm_InStream& inA )", featureE,
                              bitParamE, refGraphE);
  return inA;
}

int32 vbf_ScanDetector::patchWidth() const { return windowWidth(); }

int32 vbf_ScanDetector::patchHeight() const { return windowHeight(); }

const egp_SpatialGraph& vbf_ScanDetector::refGraph() const {
  return attachedGraph("const egp_SpatialGraph& vbf_ScanDetector::refGraph() const");
}

bool vbf_ScanDetector::setRange(float minDistA, float maxDistA) {
  rangeFromDistances("void vbf_ScanDetector::setRange( float minDistA, float maxDistA )", minDistA,
                     maxDistA);
  // Returns true unconditionally, whatever rangeFromDistances does with the distances.
  return true;
}

void vbf_ScanDetector::add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA) {
  vbf_LevelScan::addLevel(
      "void vbf_ScanDetector::add( const vbf_BitParam& "
      "bitParamA, const vbf_Feature& featureA )",
      bitParamE, featureE, bitParamA, featureA);
}

void vbf_ScanDetector::init() const {
  // init is const yet changes initialisedE, scannerE and scanE, so those members must be mutable.
  // The flag limits preparation to one run until an assignment clears it.
  if (initialisedE) return;
  vbf_LevelScan::checkObjects(kScanDetectorInit, featureE, bitParamE, refGraphE);
  prepare(kScanDetectorInit, scannerE, scanE);
  initialisedE = true;
}

int32 vbf_ScanDetector::process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                                ebs_FloatArr& actArrA) const {
  init();
  // minScaleE is copied into the scanner on every call, so changing it takes effect without
  // re-running init.
  scannerE.minScale(minScaleE);
  return scanE.scan(
      "int32 vbf_ScanDetector::process( const eim_ByteImage& imageA, "
      "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA ) const",
      scannerE, imageA, scanSettings(), vbf_LevelScan::MAPPED, nullptr, ulsArrA, actArrA);
}

int32 vbf_ScanDetector::process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const {
  init();
  // Passes inUlsArrA to scanE.rescore instead of scanning, which fills outUlsArrA and outActArrA.
  return scanE.rescore(kProcessAt, scannerE, imageA, scanSettings(), inUlsArrA, outUlsArrA,
                       outActArrA);
}
