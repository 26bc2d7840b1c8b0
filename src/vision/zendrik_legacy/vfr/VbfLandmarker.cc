/*
 * Refines the carrier's landmark graph in place with bit-image local detectors. inProcess runs
 * either a single detector or each detector of a collection over the main byte image and main
 * spatial graph, averages their confidences, optionally places an sdk graph, and marks the carrier
 * ready. init prepares workDetectorE, either sharing the single detector or assembling one scan
 * detector from a collection, and actArr reads that work detector. inProcess itself does not use
 * the work detector. read loads into a copy, assigns it back and then calls reset().
 */
#include "vision/zendrik_legacy/vfr/VbfLandmarker.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vbf/AdvancedLocalScanDetector.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/LocalDetector.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"

namespace {

const ebs_ClassId& vbfLandmarkerRow() { return vfr_classIdArrG[0x00C]; }
const ebs_ClassId& bitDetectorRow() { return vbf_classIdArrG[0x24]; }
// Row of the collection type; a detector of this class is treated as a list of local detectors.
const ebs_ClassId& bitCollectionRow() { return ebs_classIdArrG[0x021]; }

// Only version 100 exists, so read has no field gating.
constexpr int32 kVbfLandmarkerVersion = 100;
constexpr char kVbfLandmarkerProcess[] = "void vfr_VbfLandmarker::inProcess() const";

// The element as a bit-image refiner, or the incorrect-detector error.
const vbf_LocalDetector& bitDetector(const ebs_ObjectPtr& objectA) {
  // A null pointer or an object that is not a local detector yields null; the error then names the
  // object's class, or NULL.
  const vbf_LocalDetector* detector =
      objectA.null() ? nullptr : ebs_objectAs<vbf_LocalDetector>(*objectA, bitDetectorRow());
  if (detector == nullptr) {
    throw ert_Error("%s:\nIncorrect detector attached '%s'", kVbfLandmarkerProcess,
                    objectA.null() ? "NULL" : objectA->pid().name());
  }
  return *detector;
}

}  // namespace

vfr_VbfLandmarker::vfr_VbfLandmarker(const vfr_VbfLandmarker& moduleA) : vfr_VbfLandmarker() {
  *this = moduleA;
}

vfr_VbfLandmarker::vfr_VbfLandmarker(const ebs_Object& objectA) : vfr_VbfLandmarker() {
  *this = objectA;
}

ebs_Object& vfr_VbfLandmarker::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_VbfLandmarker>(
      *this, objectA, vbfLandmarkerRow(),
      "ebs_Object& vfr_VbfLandmarker::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_VbfLandmarker::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Copies only the detector and the sdk graph; the work detector, RBF map and init flag keep this
// object's own state.
vfr_VbfLandmarker& vfr_VbfLandmarker::operator=(const vfr_VbfLandmarker& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  detectorE = moduleA.detectorE;
  sdkGraphE = moduleA.sdkGraphE;
  return *this;
}

bool vfr_VbfLandmarker::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_VbfLandmarker::pid() const { return vbfLandmarkerRow(); }

esm_OutStream& vfr_VbfLandmarker::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kVbfLandmarkerVersion, true);
  ebs_writeField(outA, "detector =  ", detectorE);
  ebs_writeField(outA, "sdk graph = ", sdkGraphE);
  return outA;
}

esm_InStream& vfr_VbfLandmarker::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kVbfLandmarkerVersion, true);
  // Reads into a copy so the fields change only once both have been read.
  vfr_VbfLandmarker in(*this);
  ebs_readField(inA, "detector =", in.detectorE);
  ebs_readField(inA, "sdk graph =", in.sdkGraphE);
  *this = in;
  reset();
  return inA;
}

void vfr_VbfLandmarker::init() const {
  // The flag is set even without a detector; in that case the work detector keeps whatever it held
  // before.
  initializedE = true;
  if (detectorE.empty()) return;
  const ebs_Object& detector = *detectorE.ptr();
  // A single detector is shared by pointer, while a collection is assembled into a new detector
  // that is assigned in. Any other class leaves the work detector unchanged.
  if (detector.pid().is(bitDetectorRow())) {
    workDetectorE.objectPtr(detectorE.objectPtr());
  } else if (detector.pid().is(bitCollectionRow())) {
    vbf_AdvancedLocalScanDetector assembled;
    assembled.create(dynamic_cast<const ebs_ObjectCollection&>(detector));
    workDetectorE = assembled;
  }
}

ebs_FloatArr vfr_VbfLandmarker::actArr() const {
  // Throws when init has not run, or when the detector was neither of the two accepted kinds.
  if (workDetectorE.empty()) {
    throw ert_Error("%s:\nno work detector (was init() executed?)",
                    "ebs_FloatArr vfr_VbfLandmarker::actArr() const");
  }
  return dynamic_cast<const vbf_LocalDetector&>(*workDetectorE.ptr()).actArr();
}

void vfr_VbfLandmarker::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  const eim_ByteImage& image = dynamic_cast<const eim_ByteImage&>(
      carrier.slotSet().objectRef(epi_MAIN_BYTE_IMAGE).object(eim_ByteImage().pid()));
  // Both slots must be present. The graph is passed as input and output of each detector, so
  // refinement overwrites it directly.
  egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(
      carrier.slotSet().objectRef(epi_MAIN_SPATIAL_GRAPH).object(vde_spatialGraphRow()));
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", kVbfLandmarkerProcess);
  float confidence = 0.0f;
  if (detectorE.ptr()->pid().is(bitCollectionRow())) {
    const ebs_ObjectCollection& detectors =
        dynamic_cast<const ebs_ObjectCollection&>(*detectorE.ptr());
    float sum = 0.0f;
    for (int32 i = 0; i < detectors.size(); ++i) {
      // Detectors run in collection order, and each one starts from the graph the previous one
      // refined. An element that is not a local detector throws partway through, leaving the
      // earlier refinements in place.
      sum += bitDetector(detectors.objectPtr(i)).process(image, graph, graph);
    }
    // An empty collection gives confidence 0. Otherwise the confidences are averaged; for example,
    // 0.2, 0.4 and 0.9 give 0.5.
    confidence = detectors.size() > 0 ? sum / static_cast<float>(detectors.size()) : 0.0f;
  } else {
    confidence = bitDetector(detectorE.objectPtr()).process(image, graph, graph);
  }
  // The sdk graph is optional. When present, it is placed onto the refined graph using the member
  // RBF map, and the placed result takes the sdk graph's principal matrix.
  if (const egp_SpatialGraph* sdk = vfr_sdkGraphOf(sdkGraphE, kVbfLandmarkerProcess)) {
    vfr_placeSdkGraph(carrier, *sdk, graph, rbfMapE, nullptr).principalMat(sdk->principalMat());
  }
  carrier.confidence(confidence);
  // The carrier is approved whatever the confidence, unlike the face finder, which approves only
  // positive activity.
  carrier.ready(true);
}
