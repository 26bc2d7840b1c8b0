/*
 * Implements the detector-engine landmarker and two helpers that place and check template graphs.
 * inProcess refines the main graph in place with the attached local detector and optionally sets
 * the pose from an estimator. It then places the template graph into the toolkit slot through
 * vfr_placeSdkGraph, and finally sets the confidence and the "lm-conf" attribute. read() fills a
 * copy from the record, converts detector collections from versions 1.01 and older, then assigns
 * the copy and calls reset(). rbfMapE is working storage refitted by each placement; initializedE
 * is set by inProcess and cleared by reset().
 */
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/LocalDetector.h"

namespace {

const ebs_ClassId& vdeLandmarkerRow() { return vfr_classIdArrG[0x00D]; }
const ebs_ClassId& vfrCollectionRow() { return ebs_classIdArrG[0x021]; }
const ebs_ClassId& vfrStringSetRow() { return ebs_classIdArrG[0x027]; }

constexpr int32 kVdeLandmarkerVersion = 105;
constexpr char kVdeLandmarkerProcess[] = "void vfr_VdeLandmarker::inProcess() const";

}  // namespace

// The copy goes into the slot first, so every later step and the returned reference act on the
// carrier's own object.
egp_SpatialGraph& vfr_placeSdkGraph(epi_CommonDCR& carrierA, const egp_SpatialGraph& sdkGraphA,
                                    const egp_SpatialGraph& refinedA, ege_RBFMap2D& mapA,
                                    const ets_Float3DMat* rotationA) {
  const ebs_BitField all(vde_ALL_BITS);
  egp_SpatialGraph& toolkit =
      dynamic_cast<egp_SpatialGraph&>(carrierA.set(epi_TOOLKIT_GRAPH, sdkGraphA));
  // The rotation turns the graph about the centre of all its nodes, before the warp is fitted.
  if (rotationA != nullptr) toolkit.transform(*rotationA, toolkit.center(all), all);
  // mapA is refitted on every call from the toolkit graph onto the refined graph and then applied
  // to the x-y positions of all nodes.
  egp_rbfMap2D(toolkit, refinedA, mapA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  toolkit.transformXY(mapA, all);
  return toolkit;
}

// An empty reference gives nullptr, which tells callers to skip placement.
const egp_SpatialGraph* vfr_sdkGraphOf(const ebs_ObjectRef& refA, const char* functionA) {
  if (refA.empty()) return nullptr;
  const egp_SpatialGraph* graph = ebs_objectAs<egp_SpatialGraph>(*refA.ptr(), vde_spatialGraphRow());
  if (graph == nullptr) {
    throw ert_Error("%s:\nsdk graph is a '%s', not an egp_SpatialGraph", functionA,
                    refA.ptr()->pid().name());
  }
  return graph;
}

vfr_VdeLandmarker::vfr_VdeLandmarker() { rawInit(); }

vfr_VdeLandmarker::vfr_VdeLandmarker(const vfr_VdeLandmarker& moduleA) : vfr_VdeLandmarker() {
  *this = moduleA;
}

vfr_VdeLandmarker::vfr_VdeLandmarker(const ebs_Object& objectA) : vfr_VdeLandmarker() {
  *this = objectA;
}

// confExpE of 1 leaves the detector's confidence unchanged.
void vfr_VdeLandmarker::rawInit() {
  depthSdkGraphE = false;
  confExpE = 1.0f;
  allowColorE = false;
  initializedE = false;
}

ebs_Object& vfr_VdeLandmarker::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_VdeLandmarker>(
      *this, objectA, vdeLandmarkerRow(),
      "ebs_Object& vfr_VdeLandmarker::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_VdeLandmarker::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Copies the configuration only; rbfMapE and initializedE stay as they were.
vfr_VdeLandmarker& vfr_VdeLandmarker::operator=(const vfr_VdeLandmarker& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  detectorE = moduleA.detectorE;
  sdkGraphE = moduleA.sdkGraphE;
  confExpE = moduleA.confExpE;
  allowColorE = moduleA.allowColorE;
  poseEstimatorE = moduleA.poseEstimatorE;
  depthSdkGraphE = moduleA.depthSdkGraphE;
  return *this;
}

bool vfr_VdeLandmarker::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_VdeLandmarker::pid() const { return vdeLandmarkerRow(); }

esm_OutStream& vfr_VdeLandmarker::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kVdeLandmarkerVersion, true);
  ebs_writeField(outA, "detector =        ", detectorE);
  ebs_writeField(outA, "pose estimator =  ", poseEstimatorE);
  ebs_writeField(outA, "sdk graph =       ", sdkGraphE);
  ebs_writeField(outA, "depth sdk graph = ", depthSdkGraphE);
  ebs_writeField(outA, "conf exp =        ", confExpE);
  ebs_writeField(outA, "allow color =     ", allowColorE);
  return outA;
}

esm_InStream& vfr_VdeLandmarker::read(esm_InStream& inA) {
  epi_Module::read(inA);
  int32 version = ebs_version(inA, pid(), kVdeLandmarkerVersion, true);
  // Fields go into a copy, so a read that throws leaves this module unchanged apart from its base.
  vfr_VdeLandmarker in(*this);
  ebs_readField(inA, "detector =", in.detectorE);
  if (version >= 104) ebs_readField(inA, "pose estimator =", in.poseEstimatorE);
  ebs_readField(inA, "sdk graph =", in.sdkGraphE);
  if (version >= 105) ebs_readField(inA, "depth sdk graph =", in.depthSdkGraphE);
  if (version >= 101) ebs_readField(inA, "conf exp =", in.confExpE);
  if (version >= 103) ebs_readField(inA, "allow color =", in.allowColorE);
  // Versions 1.00 and 1.01 may hold a plain collection of detectors, which is turned into a
  // sequence here.
  if (version <= 101) in.convertOldDetector();
  *this = in;
  // A newly read configuration counts as not initialized.
  reset();
  return inA;
}

// A detector that is not a collection is kept as it is. Otherwise each element must be a
// collection, which becomes a vpf_LocalDetector, or a local detector, which is kept. Anything
// else, or a null element, throws. The sequence shares the converted array.
void vfr_VdeLandmarker::convertOldDetector() {
  if (detectorE.empty()) return;
  const ebs_ObjectCollection* collection =
      ebs_objectAs<ebs_ObjectCollection>(*detectorE.ptr(), vfrCollectionRow());
  if (collection == nullptr) return;
  ebs_ObjectArr converted;
  for (int32 i = 0; i < collection->size(); ++i) {
    ebs_ObjectPtr element = collection->objectPtr(i);
    if (!element.null() && element->pid().is(vfrCollectionRow())) {
      converted.add() = vpf_LocalDetector(*element);
    } else if (!element.null() && element->pid().is(vde_localDetectorRow())) {
      converted.add() = *element;
    } else {
      throw ert_Error("%s:\nInvalid detector object (%s)",
                      "esm_InStream& vfr_VdeLandmarker::read( esm_InStream& inA )",
                      element.null() ? "NULL" : element->pid().name());
    }
  }
  vde_LocalDetectorSequence sequence;
  sequence.sequenceE = ebs_ObjectList(converted, ebs_SHARE);
  detectorE = sequence;
}

void vfr_VdeLandmarker::inProcess() const {
  // The flag is set before any check, so it stays true even when this call throws.
  initializedE = true;
  epi_CommonDCR& carrier = outDCR();
  eim_ImagePtr image = vde_carrierImage(carrier.slotSet(), allowColorE);
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", kVdeLandmarkerProcess);
  const vde_LocalDetector* detector =
      ebs_objectAs<vde_LocalDetector>(*detectorE.ptr(), vde_localDetectorRow());
  if (detector == nullptr) {
    throw ert_Error("%s:\nIncorrect detector attached '%s'", kVdeLandmarkerProcess,
                    detectorE.ptr()->pid().name());
  }
  // The same graph object is both input and output of the detector, so the refinement happens in
  // place.
  egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(
      carrier.slotSet().objectRef(epi_MAIN_SPATIAL_GRAPH).object(vde_spatialGraphRow()));
  const float confidence = detector->process(*image, graph, graph);

  if (!poseEstimatorE.empty()) {
    const vde_PoseEstimator* estimator =
        ebs_objectAs<vde_PoseEstimator>(*poseEstimatorE.ptr(), vde_poseEstimatorRow());
    if (estimator == nullptr) {
      throw ert_Error("%s:\nIncorrect pose estimator attached '%s'", kVdeLandmarkerProcess,
                      poseEstimatorE.ptr()->pid().name());
    }
    graph.principalMat(estimator->poseMat(*image, graph));
    // The pose info is derived from the new principal matrix, as tilt, pan and roll in Euler
    // convention 1.
    carrier.set(epi_POSE_INFO,
                vde_floatVec(vde_poseVec(graph.principalMat(), vde_EULER_CONVENTION_1)));
  }

  if (const egp_SpatialGraph* sdk = vfr_sdkGraphOf(sdkGraphE, kVdeLandmarkerProcess)) {
    // The pose is copied before placement; it is the optional depth rotation and also becomes the
    // toolkit graph's principal matrix.
    const ets_Float3DMat pose = graph.principalMat();
    egp_SpatialGraph& toolkit =
        vfr_placeSdkGraph(carrier, *sdk, graph, rbfMapE, depthSdkGraphE ? &pose : nullptr);
    toolkit.principalMat(pose);
  }

  // The confidence is raised to confExpE, e.g. 0.81 with an exponent of 0.5 gives 0.9.
  carrier.confidence(powf(confidence, confExpE));
  ebs_ObjectSSet& attributes =
      dynamic_cast<ebs_ObjectSSet&>(carrier.set(epi_ATTRIBUTES, vfrStringSetRow()));
  // The attribute records the raised confidence, not the detector's raw value.
  attributes.setFloat(ebs_String("lm-conf"), carrier.confidence());
  carrier.ready(true);
}
