/*
 * Configures and runs a landmark-refinement step on a processing carrier. Every constructor starts
 * from rawInit and then copies through the class-checked assignment, which ends in the typed
 * operator= copying the base module and the nine configured fields. write and read mirror each
 * other: the base module first, then the version, then a keyed ASCII block or, in binary, a fixed
 * field order chosen by version. inProcess resolves each reference with a class check, refines the
 * main graph in place, and then fills the carrier's output slots in a fixed order, each step
 * reading what the earlier ones left.
 */
#include "vision/zendrik_legacy/vde/LandmarkerModule.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphMerger.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

namespace {

// Class rows are looked up in the registries' tables on each call.
const ebs_ClassId& landmarkerModuleRow() { return vde_classIdArrG[0x014]; }
const ebs_ClassId& graphOperatorRow() { return egp_classIdArrG[0x017]; }
const ebs_ClassId& stringSetRow() { return ebs_classIdArrG[0x027]; }

// Only this version is written; read also accepts older binary layouts.
constexpr int32 kLandmarkerModuleVersion = 103;

// The referenced object as a T: the reference's own class error for another
// class (or none).
template <class T>
const T& referenced(const ebs_ObjectRef& refA, const ebs_ClassId& rowA) {
  // A class that gets past object() but does not cast ends in std::bad_cast from the reference
  // cast.
  return dynamic_cast<const T&>(refA.object(rowA));
}

}  // namespace

vde_LandmarkerModule::vde_LandmarkerModule() { rawInit(); }

// Delegating to the default constructor initialises every field before the assignment overwrites
// it.
vde_LandmarkerModule::vde_LandmarkerModule(const vde_LandmarkerModule& moduleA)
    : vde_LandmarkerModule() {
  *this = moduleA;
}

// Goes through the checked assignment, so an object of another class is refused with an ert_Error.
vde_LandmarkerModule::vde_LandmarkerModule(const ebs_Object& objectA) : vde_LandmarkerModule() {
  *this = objectA;
}

ebs_Object& vde_LandmarkerModule::operator=(const ebs_Object& objectA) {
  // ebs_assignAs performs the class check and the copy; the string is the context that its error
  // message begins with.
  return ebs_assignAs<vde_LandmarkerModule>(
      *this, objectA, landmarkerModuleRow(),
      "ebs_Object& vde_LandmarkerModule::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vde_LandmarkerModule::operator=(const epi_Module& moduleA) {
  // Routing through the ebs_Object form gives a module of another class the same refusal.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vde_LandmarkerModule& vde_LandmarkerModule::operator=(const vde_LandmarkerModule& moduleA) {
  if (this == &moduleA) return *this;
  // The base module part is copied first; the working map rbfMapE is not copied.
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  allowColorE = moduleA.allowColorE;
  localDetectorE = moduleA.localDetectorE;
  graphOperatorE = moduleA.graphOperatorE;
  poseEstimatorE = moduleA.poseEstimatorE;
  lightEstimatorE = moduleA.lightEstimatorE;
  surfaceEstimatorE = moduleA.surfaceEstimatorE;
  confMapE = moduleA.confMapE;
  sdkGraphE = moduleA.sdkGraphE;
  boxParamE = moduleA.boxParamE;
  return *this;
}

bool vde_LandmarkerModule::operator==(const ebs_Object& objectA) const {
  // Only the base comparison runs, so two modules with different fields still compare equal.
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vde_LandmarkerModule::pid() const { return landmarkerModuleRow(); }

esm_OutStream& vde_LandmarkerModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kLandmarkerModuleVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "allow color =       ", allowColorE);
  ebs_writeField(outA, "local detector =    ", localDetectorE);
  ebs_writeField(outA, "graph operator =    ", graphOperatorE);
  ebs_writeField(outA, "pose estimator =    ", poseEstimatorE);
  ebs_writeField(outA, "light estimator =   ", lightEstimatorE);
  ebs_writeField(outA, "surface estimator = ", surfaceEstimatorE);
  ebs_writeField(outA, "conf map =          ", confMapE);
  ebs_writeField(outA, "sdk graph =         ", sdkGraphE);
  ebs_writeField(outA, "box param =         ", boxParamE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vde_LandmarkerModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  // The version read here selects the binary field layout below.
  int32 version = ebs_version(inA, pid(), kLandmarkerModuleVersion, true);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "allow color", allowColorE);
      ebs_readBlockField(inA, "local detector", localDetectorE);
      ebs_readBlockField(inA, "graph operator", graphOperatorE);
      ebs_readBlockField(inA, "pose estimator", poseEstimatorE);
      ebs_readBlockField(inA, "light estimator", lightEstimatorE);
      ebs_readBlockField(inA, "surface estimator", surfaceEstimatorE);
      ebs_readBlockField(inA, "conf map", confMapE);
      ebs_readBlockField(inA, "sdk graph", sdkGraphE);
      ebs_readBlockField(inA, "box param", boxParamE);
    });
    return inA;
  }
  inA.read(allowColorE);
  localDetectorE.read(inA);
  // Layouts by version: 100 holds the pose estimator; 101 adds the light estimator; 102 adds the
  // surface estimator; 103 adds the graph operator before them.
  if (version >= 103) {
    graphOperatorE.read(inA);
    poseEstimatorE.read(inA);
    lightEstimatorE.read(inA);
    surfaceEstimatorE.read(inA);
  } else {
    poseEstimatorE.read(inA);
    if (version >= 101) lightEstimatorE.read(inA);
    if (version == 102) surfaceEstimatorE.read(inA);
  }
  // These three fields follow in every version.
  confMapE.read(inA);
  sdkGraphE.read(inA);
  boxParamE.read(inA);
  return inA;
}

void vde_LandmarkerModule::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // The image is fetched before the detector check, so an image failure is reported first.
  eim_ImagePtr image = vde_carrierImage(carrier.slotSet(), allowColorE);
  if (localDetectorE.empty()) {
    throw ert_Error("%s:\ndetector is missing", "void vde_LandmarkerModule::inProcess() const");
  }
  // The detector refines the slot's graph in place, so the const reference obtained from the slot
  // is made writable.
  egp_SpatialGraph& graph = const_cast<egp_SpatialGraph&>(referenced<egp_SpatialGraph>(
      carrier.slotSet().objectRef(epi_MAIN_SPATIAL_GRAPH), vde_spatialGraphRow()));
  const vde_LocalDetector& detector =
      referenced<vde_LocalDetector>(localDetectorE, vde_localDetectorRow());
  // The same graph is both input and output; the confidence is kept until the end so that it can
  // be mapped.
  float confidence = detector.process(*image, graph, graph);

  // The order matters: the operator changes the graph before the pose is estimated, and the light
  // and surface estimators then see the graph with its new principal matrix.
  if (!graphOperatorE.empty()) {
    referenced<egp_GraphOperator>(graphOperatorE, graphOperatorRow()).modify(graph);
  }
  if (!poseEstimatorE.empty()) {
    graph.principalMat(referenced<vde_PoseEstimator>(poseEstimatorE, vde_poseEstimatorRow())
                           .poseMat(*image, graph));
  }
  if (!lightEstimatorE.empty()) {
    carrier.set(epi_LIGHT_INFO,
                referenced<vde_LightEstimator>(lightEstimatorE, vde_lightEstimatorRow())
                    .lightVec(*image, graph));
  }
  if (!surfaceEstimatorE.empty()) {
    carrier.set(epi_SURFACE_GRAPH, referenced<vde_SurfaceEstimator>(
                                       surfaceEstimatorE, vde_surfaceEstimatorRow())(graph));
  }
  // Derived from the principal matrix as it now stands, including when no pose estimator replaced
  // it.
  carrier.set(epi_POSE_INFO,
              vde_floatVec(vde_poseVec(graph.principalMat(), vde_EULER_CONVENTION_1)));

  if (!sdkGraphE.empty()) {
    const egp_SpatialGraph& sdk = referenced<egp_SpatialGraph>(sdkGraphE, vde_spatialGraphRow());
    // Later steps work on the object that set returns, so the warp and the matrix land in the
    // slot.
    egp_SpatialGraph& toolkit = dynamic_cast<egp_SpatialGraph&>(carrier.set(epi_TOOLKIT_GRAPH, sdk));
    // Fits a rigid, linear radial-basis map between the toolkit graph and the refined graph into
    // the mutable working map, which the next line applies to all node bits.
    egp_rbfMap3D(toolkit, graph, rbfMapE, ets_RIGID, ege_RBF_LINEAR);
    toolkit.transform(rbfMapE, ebs_BitField(vde_ALL_BITS));
    toolkit.principalMat(graph.principalMat());
  } else {
    carrier.set(epi_TOOLKIT_GRAPH, graph);
  }
  if (!boxParamE.empty()) {
    // The toolkit graph is read back from its slot, so the box is computed from whichever branch
    // filled it.
    egp_SpatialGraph toolkit(
        dynamic_cast<const egp_SpatialGraph&>(carrier.object(epi_TOOLKIT_GRAPH)));
    carrier.set(epi_TOOLKIT_BOUNDING_BOX,
                referenced<vde_BoxParam>(boxParamE, vde_boxParamRow()).box(toolkit));
  }
  if (!confMapE.empty()) {
    // The mapping runs after the outputs are set, so only the carrier confidence and the attribute
    // see the mapped value.
    confidence = referenced<ets_ScalarOperator>(confMapE, ets_classIdArrG[0x031])
                     .map(confidence);
  }
  carrier.confidence(confidence);
  ebs_ObjectSSet& attributes =
      dynamic_cast<ebs_ObjectSSet&>(carrier.set(epi_ATTRIBUTES, stringSetRow()));
  // Reading the value back from the carrier keeps the attribute equal to whatever the carrier
  // stored.
  attributes.setFloat(ebs_String("lm-conf"), carrier.confidence());
  carrier.set(epi_LM_ID, ebs_IntObj(moduleId()));
  // The carrier is marked ready only after every slot is filled.
  carrier.ready(true);
}
