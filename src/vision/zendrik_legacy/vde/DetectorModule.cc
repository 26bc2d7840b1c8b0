/*
 * Runs a vde_Detector as a processing module: inProcess scans the incoming carrier's image once
 * and ranks the detections, and each outProcess emits the next of them into the carrier with box,
 * pose, graph and confidence. The const process calls share state through mutable fields, namely
 * the incoming slot set, the detections, their emission order and the next index, so inProcess
 * must run before the outProcess calls for that image. Configuration travels through assignment
 * and a versioned record, and every change of the detector or shared-data references is bracketed
 * by releaseShared before and update after. Commands reach the detector through execute, gated by
 * executes.
 */
#include "vision/zendrik_legacy/vde/DetectorModule.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"

namespace {

// Class id reported by pid() and passed to ebs_assignAs when an ebs_Object is assigned.
const ebs_ClassId& detectorModuleRow() { return vde_classIdArrG[0x00B]; }
// Class id of a default egp_SpatialGraph; the detector's preferred graph class must pass is()
// against it before outProcess builds a graph.
const ebs_ClassId& moduleGraphRow() { return egp_SpatialGraph().pid(); }

// Written by write; read skips fields by the version it finds: below 101 there is no max-objects
// flag, below 102 binary records hold no shared data.
constexpr int32 kDetectorModuleVersion = 102;

// Function signatures that open the error messages of the processing and command calls.
const char kInProcess[] = "void vde_DetectorModule::inProcess() const";
const char kOutProcess[] = "void vde_DetectorModule::outProcess() const";
const char kExecute[] =
    "const void* vde_DetectorModule::execute( const ebs_String& commandA, const void* argPtrA )";

// Keeps an upper bound from falling below its lower bound in the range commands.
float larger(float aA, float bA) { return aA > bA ? aA : bA; }

}  // namespace

// Every constructor starts from rawInit, so a later assignment finds initialised flags, region and
// index.
vde_DetectorModule::vde_DetectorModule() { rawInit(); }

vde_DetectorModule::vde_DetectorModule(const vde_DetectorModule& moduleA)
    : vde_DetectorModule() {
  *this = moduleA;
}

vde_DetectorModule::vde_DetectorModule(const ebs_Object& objectA) : vde_DetectorModule() {
  *this = objectA;
}

void vde_DetectorModule::rawInit() {
  nextIndexE = 0;
  passColorImageE = false;
  allowRollChangeE = false;
  allowPanChangeE = false;
  allowTiltChangeE = false;
  allowSensitivityChangeE = false;
  allowMaxObjectsChangeE = false;
  scanRegionE = ets_IntRect(0, 0, 0, 0);
}

ebs_Object& vde_DetectorModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_DetectorModule>(
      *this, objectA, detectorModuleRow(),
      "ebs_Object& vde_DetectorModule::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vde_DetectorModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Self-assignment returns at once. Otherwise the current detector gives the shared data back
// before the references are overwritten, and update hands the copied shared data to the copied
// detector afterwards; the detections, emit order, next index and slot set of the last run are not
// copied.
vde_DetectorModule& vde_DetectorModule::operator=(const vde_DetectorModule& moduleA) {
  if (this == &moduleA) return *this;
  releaseShared();
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  detectorE = moduleA.detectorE;
  sharedDataE = moduleA.sharedDataE;
  scanRegionE = moduleA.scanRegionE;
  passColorImageE = moduleA.passColorImageE;
  allowRollChangeE = moduleA.allowRollChangeE;
  allowPanChangeE = moduleA.allowPanChangeE;
  allowTiltChangeE = moduleA.allowTiltChangeE;
  allowSensitivityChangeE = moduleA.allowSensitivityChangeE;
  allowMaxObjectsChangeE = moduleA.allowMaxObjectsChangeE;
  update();
  return *this;
}

bool vde_DetectorModule::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vde_DetectorModule::pid() const { return detectorModuleRow(); }

// The base module record comes first, then the version and the fields in the order read expects
// them.
esm_OutStream& vde_DetectorModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kDetectorModuleVersion, true);
  ebs_writeField(outA, "detector =                 ", detectorE);
  ebs_writeField(outA, "shared data =              ", sharedDataE);
  ebs_writeField(outA, "scan region =              ", scanRegionE);
  ebs_writeField(outA, "pass color image =         ", passColorImageE);
  ebs_writeField(outA, "allow roll change =        ", allowRollChangeE);
  ebs_writeField(outA, "allow pan change =         ", allowPanChangeE);
  ebs_writeField(outA, "allow tilt change =        ", allowTiltChangeE);
  ebs_writeField(outA, "allow sensitivity change = ", allowSensitivityChangeE);
  ebs_writeField(outA, "allow max objects change = ", allowMaxObjectsChangeE);
  return outA;
}

esm_InStream& vde_DetectorModule::read(esm_InStream& inA) {
  // The references are about to be replaced, so the old detector gives up the shared data first.
  releaseShared();
  epi_Module::read(inA);
  int32 version = ebs_version(inA, pid(), kDetectorModuleVersion, true);
  ebs_readField(inA, "detector =", detectorE);
  // Text records take shared data and scan region as blocks that may be absent; binary records
  // hold them by position, shared data only from 102 on.
  if (inA.ascii()) {
    ebs_readBlockField(inA, "shared data", sharedDataE);
    ebs_readBlockField(inA, "scan region", scanRegionE);
  } else {
    if (version >= 102) sharedDataE.read(inA);
    scanRegionE.read(inA);
  }
  ebs_readField(inA, "pass color image =", passColorImageE);
  ebs_readField(inA, "allow roll change =", allowRollChangeE);
  ebs_readField(inA, "allow pan change =", allowPanChangeE);
  ebs_readField(inA, "allow tilt change =", allowTiltChangeE);
  ebs_readField(inA, "allow sensitivity change =", allowSensitivityChangeE);
  // Records before 101 leave the max-objects flag at the value it had before read.
  if (version >= 101) ebs_readField(inA, "allow max objects change =", allowMaxObjectsChangeE);
  update();
  return inA;
}

// Does nothing when either reference is empty or the detector is not a vde_Detector; the
// const_cast is needed because ebs_objectAs yields a const pointer.
void vde_DetectorModule::releaseShared() {
  if (sharedDataE.empty() || detectorE.empty()) return;
  vde_Detector* detector =
      const_cast<vde_Detector*>(ebs_objectAs<vde_Detector>(*detectorE.ptr(), vde_detectorRow()));
  if (detector != nullptr) detector->clearShared(*sharedDataE.ptr());
}

void vde_DetectorModule::update() {
  if (sharedDataE.empty() || detectorE.empty()) return;
  vde_Detector* detector =
      const_cast<vde_Detector*>(ebs_objectAs<vde_Detector>(*detectorE.ptr(), vde_detectorRow()));
  if (detector != nullptr) detector->registerShared(*sharedDataE.ptr());
}

void vde_DetectorModule::collectivate() {
  if (!detectorE.empty()) detectorE.ptr()->collectivate();
}

void vde_DetectorModule::freeTempData() {
  if (!detectorE.empty()) detectorE.ptr()->freeTempData();
}

// Returns the attached vde_Detector as mutable even to const callers, and throws when none is
// attached or when the attached object has another class, whose name the message gives.
vde_Detector& vde_DetectorModule::detector(const char* functionA) const {
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", functionA);
  const vde_Detector* detector = ebs_objectAs<vde_Detector>(*detectorE.ptr(), vde_detectorRow());
  if (detector == nullptr) {
    throw ert_Error("%s:\nincorrect detector attached (%s); must be vde_Detector", functionA,
                    detectorE.ptr()->pid().name());
  }
  return const_cast<vde_Detector&>(*detector);
}

void vde_DetectorModule::inProcess() const {
  const vde_Detector& scanner = detector(kInProcess);
  // workSetE is made to refer to the carrier's slot set as it arrives; each outProcess points its
  // carrier back at this same set, so all emitted carriers share it.
  workSetE.reference(outDCR().slotSet());
  epi_CommonDCR::detectionReset(workSetE);
  eim_ImagePtr image = vde_carrierImage(workSetE, passColorImageE);
  scanner.process(*image, scanRegionE, detectionsE);
  emitOrderE = detectionsE.indexArrSorted(ebs_SortDir(1));
  // When the first-ranked activity is negative only that detection stays: activities -0.2 and -0.7
  // leave one entry, which outProcess emits unapproved because -0.2 is not above 0.
  if (detectionsE.size() > 0 && detectionsE[emitOrderE[0]].actE < 0) emitOrderE.size(1, true);
  nextIndexE = 0;
}

void vde_DetectorModule::outProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // Once every ranked detection is out, each call only marks the carrier not ready and needs no
  // detector.
  if (nextIndexE >= emitOrderE.size()) {
    carrier.ready(false);
    return;
  }
  const vde_Detector& scanner = detector(kOutProcess);
  const vde_DetInfo& found = detectionsE[emitOrderE[nextIndexE]];
  const float x = found.ulsE.xE;
  const float y = found.ulsE.yE;
  const float s = found.ulsE.zE;
  // The box spans the scaled patch from the upper-left corner: a 24 x 24 patch at (10, 20, 2)
  // gives (10, 20) to (58, 68).
  ets_FloatRect box(x, y, static_cast<float>(scanner.patchWidth()) * s + x,
                    static_cast<float>(scanner.patchHeight()) * s + y);
  eim_ImagePtr image = vde_carrierImage(workSetE, passColorImageE);

  const ebs_ClassId& graphClass = scanner.createGraphPreferredCid();
  // Checked first, so the dynamic_cast below meets an egp_SpatialGraph.
  if (!graphClass.is(moduleGraphRow())) {
    throw ert_Error("%s:\ndetector prefers graph class '%s', which is not a egp_SpatialGraph",
                    kOutProcess, graphClass.name());
  }
  ebs_ObjectRef graphRef(graphClass);
  egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(*graphRef.ptr());
  float confidence = 0;
  // Confidence starts at 0 in case createGraph leaves it unset; a false return aborts with an
  // error.
  if (!scanner.createGraph(found, *image, graph, &confidence)) {
    throw ert_Error("%s:\ndetector could not create graph", kOutProcess);
  }

  carrier.slotSet().reference(workSetE);
  // (c + 1) * 0.5 in double: c = 0.6 gives 0.8 and c = -1 gives 0.
  carrier.confidence(static_cast<float>((static_cast<double>(confidence) + 1) * 0.5));
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, box);
  // Approved only for activity strictly above 0; an activity of exactly 0 is not approved.
  carrier.ready(found.actE > 0);
  // Pose angles in the order tilt, pan, roll.
  ebs_FloatArr pose;
  pose.add(found.tiltE);
  pose.add(found.panE);
  pose.add(found.rollE);
  carrier.set(epi_POSE_INFO, pose);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  carrier.set(epi_TOOLKIT_GRAPH, graph);
  ++nextIndexE;
}

const void* vde_DetectorModule::execute(const ebs_String& commandA, const void* argPtrA) {
  // Commands this module does not accept, or whose permission flag is off, go to
  // epi_Module::execute.
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  if (argPtrA == nullptr) throw ert_Error("%s:\nargument of '%s' is missing", kExecute, commandA.cStr());
  const char* command = commandA.cStr();
  const float* values = static_cast<const float*>(argPtrA);
  // The region is handled before detector() is called, so it needs no detector; the four int32 are
  // xMin, yMin, xMax, yMax, and a minimum equal to its maximum is accepted.
  if (strcmp(command, "set region") == 0) {
    const int32* corners = static_cast<const int32*>(argPtrA);
    if (corners[0] > corners[2] || corners[1] > corners[3]) {
      throw ert_Error("%s:\nInvalid scan region: xMin = %i, yMin = %i, xMax = %i, yMax = %i",
                      kExecute, corners[0], corners[1], corners[2], corners[3]);
    }
    scanRegionE = ets_IntRect(corners[0], corners[1], corners[2], corners[3]);
    return nullptr;
  }
  vde_Detector& scanner = detector(kExecute);
  if (strcmp(command, "set range") == 0 || strcmp(command, "set scale range") == 0) {
    // The maximum is raised to the minimum: (2, 1) gives (2, 2).
    scanner.setScaleRange(values[0], larger(values[0], values[1]));
  } else if (strcmp(command, "set roll") == 0) {
    // One value v gives start -v and span max(-v, v) + v: v = 30 gives (-30, 60), and v = -10
    // gives (10, 0).
    scanner.setRollRange(-values[0], larger(-values[0], values[0]) + values[0]);
  } else if (strcmp(command, "set roll range") == 0) {
    // The second argument is the span max(a, b) - a: (-20, 40) gives (-20, 60), and (40, -20)
    // gives (40, 0).
    scanner.setRollRange(values[0], larger(values[0], values[1]) - values[0]);
  } else if (strcmp(command, "set pan range") == 0) {
    scanner.setPanRange(values[0], larger(values[0], values[1]) - values[0]);
  } else if (strcmp(command, "set tilt range") == 0) {
    scanner.setTiltRange(values[0], larger(values[0], values[1]) - values[0]);
  } else if (strcmp(command, "set sensitivity") == 0) {
    scanner.setSensitivity(values[0]);
  } else {
    // Only "set max objects" can reach this branch, since executes accepts no other remaining
    // command.
    scanner.setMaxObjects(values[0]);
  }
  return nullptr;
}

bool vde_DetectorModule::executes(const ebs_String& commandA) const {
  const char* command = commandA.cStr();
  // Scale range and region commands are always accepted; the others follow the module's flags, and
  // unknown commands are refused.
  if (strcmp(command, "set range") == 0 || strcmp(command, "set scale range") == 0 ||
      strcmp(command, "set region") == 0) {
    return true;
  }
  if (strcmp(command, "set roll") == 0 || strcmp(command, "set roll range") == 0) {
    return allowRollChangeE;
  }
  if (strcmp(command, "set pan range") == 0) return allowPanChangeE;
  if (strcmp(command, "set tilt range") == 0) return allowTiltChangeE;
  if (strcmp(command, "set sensitivity") == 0) return allowSensitivityChangeE;
  if (strcmp(command, "set max objects") == 0) return allowMaxObjectsChangeE;
  return false;
}
