/*
 * Wraps a tracker in a pipeline module. inProcess runs the tracker once on the carrier's image and
 * time and stores the tracks. Each later outProcess publishes one track (box, confidence, graphs,
 * id and pose) into the carrier and advances nextIndexE; once the tracks run out it reports not
 * ready. So inProcess has to run before the outProcess calls of a frame. execute forwards setting
 * commands to the tracker when executes allows them, and each is otherwise handed to epi_Module.
 * The optional shared-data object is registered with the tracker by update and cleared by
 * releaseShared, around assignment and reading.
 */
#include "vision/zendrik_legacy/vde/TrackerModule.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

namespace {

// Row 0x00E of the engine's class table.
const ebs_ClassId& trackerModuleRow() { return vde_classIdArrG[0x00E]; }

// Version 102 added shared data; a binary stream of an older version has none.
constexpr int32 kTrackerModuleVersion = 102;

// These signatures form the prefix of the error messages.
const char kTrackerInProcess[] = "void vde_TrackerModule::inProcess() const";
const char kTrackerExecute[] =
    "const void* vde_TrackerModule::execute( const ebs_String& commandA, const void* argPtrA )";

// Used to clamp a range's upper end so that it is never below its start; for (30, 10) it gives 30.
float largerOf(float aA, float bA) { return aA > bA ? aA : bA; }

}  // namespace

vde_TrackerModule::vde_TrackerModule() { rawInit(); }

vde_TrackerModule::vde_TrackerModule(const vde_TrackerModule& moduleA) : vde_TrackerModule() {
  *this = moduleA;
}

vde_TrackerModule::vde_TrackerModule(const ebs_Object& objectA) : vde_TrackerModule() {
  *this = objectA;
}

// By default only "set max objects" is allowed besides the scale range, which executes always
// accepts.
void vde_TrackerModule::rawInit() {
  nextIndexE = 0;
  passColorImageE = false;
  allowRegionChangeE = false;
  allowRollChangeE = false;
  allowPanChangeE = false;
  allowTiltChangeE = false;
  allowSensitivityChangeE = false;
  allowSmoothnessChangeE = false;
  allowQualityChangeE = false;
  allowMaxObjectsChangeE = true;
}

ebs_Object& vde_TrackerModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_TrackerModule>(
      *this, objectA, trackerModuleRow(),
      "ebs_Object& vde_TrackerModule::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vde_TrackerModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// The shared data is cleared from the current tracker before trackerE is replaced. update then
// registers the copied shared data with the copied tracker.
vde_TrackerModule& vde_TrackerModule::operator=(const vde_TrackerModule& moduleA) {
  if (this == &moduleA) return *this;
  releaseShared();
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  trackerE = moduleA.trackerE;
  sharedDataE = moduleA.sharedDataE;
  passColorImageE = moduleA.passColorImageE;
  allowRegionChangeE = moduleA.allowRegionChangeE;
  allowRollChangeE = moduleA.allowRollChangeE;
  allowPanChangeE = moduleA.allowPanChangeE;
  allowTiltChangeE = moduleA.allowTiltChangeE;
  allowSensitivityChangeE = moduleA.allowSensitivityChangeE;
  allowSmoothnessChangeE = moduleA.allowSmoothnessChangeE;
  allowQualityChangeE = moduleA.allowQualityChangeE;
  boxParamE = moduleA.boxParamE;
  update();
  return *this;
}

bool vde_TrackerModule::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vde_TrackerModule::pid() const { return trackerModuleRow(); }

esm_OutStream& vde_TrackerModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kTrackerModuleVersion, true);
  ebs_writeField(outA, "tracker =                  ", trackerE);
  ebs_writeField(outA, "shared data =              ", sharedDataE);
  ebs_writeField(outA, "pass color image =         ", passColorImageE);
  ebs_writeField(outA, "allow region change =      ", allowRegionChangeE);
  ebs_writeField(outA, "allow roll change =        ", allowRollChangeE);
  ebs_writeField(outA, "allow pan change =         ", allowPanChangeE);
  ebs_writeField(outA, "allow tilt change =        ", allowTiltChangeE);
  ebs_writeField(outA, "allow sensitivity change = ", allowSensitivityChangeE);
  ebs_writeField(outA, "allow smoothness change =  ", allowSmoothnessChangeE);
  ebs_writeField(outA, "allow quality change =     ", allowQualityChangeE);
  ebs_writeField(outA, "box param =                ", boxParamE);
  return outA;
}

// Clears the old shared data from the current tracker before any field is overwritten.
esm_InStream& vde_TrackerModule::read(esm_InStream& inA) {
  releaseShared();
  epi_Module::read(inA);
  int32 version = ebs_version(inA, pid(), kTrackerModuleVersion, true);
  ebs_readField(inA, "tracker =", trackerE);
  if (inA.ascii()) {
    // In text the shared-data line may be missing and is read only when take finds its label. In
    // binary it is read only from version 102 on, so for older streams sharedDataE is left as it
    // was.
    if (inA.take("shared data =")) sharedDataE.read(inA);
  } else if (version >= 102) {
    sharedDataE.read(inA);
  }
  ebs_readField(inA, "pass color image =", passColorImageE);
  ebs_readField(inA, "allow region change =", allowRegionChangeE);
  ebs_readField(inA, "allow roll change =", allowRollChangeE);
  ebs_readField(inA, "allow pan change =", allowPanChangeE);
  ebs_readField(inA, "allow tilt change =", allowTiltChangeE);
  ebs_readField(inA, "allow sensitivity change =", allowSensitivityChangeE);
  ebs_readField(inA, "allow smoothness change =", allowSmoothnessChangeE);
  ebs_readField(inA, "allow quality change =", allowQualityChangeE);
  ebs_readField(inA, "box param =", boxParamE);
  update();
  return inA;
}

// Does nothing unless both objects are present and the tracker is a vde_Tracker.
void vde_TrackerModule::releaseShared() {
  if (sharedDataE.empty() || trackerE.empty()) return;
  vde_Tracker* tracker = ebs_objectAs<vde_Tracker>(*trackerE.ptr(), vde_trackerRow());
  if (tracker != nullptr) tracker->clearShared(*sharedDataE.ptr());
}

void vde_TrackerModule::update() {
  if (sharedDataE.empty() || trackerE.empty()) return;
  vde_Tracker* tracker = ebs_objectAs<vde_Tracker>(*trackerE.ptr(), vde_trackerRow());
  if (tracker != nullptr) tracker->registerShared(*sharedDataE.ptr());
}

void vde_TrackerModule::collectivate() {
  if (!trackerE.empty()) trackerE.ptr()->collectivate();
}

void vde_TrackerModule::freeTempData() {
  if (!trackerE.empty()) trackerE.ptr()->freeTempData();
}

// Throws if the tracker is missing or of another class, prefixing the message with the caller's
// signature.
vde_Tracker& vde_TrackerModule::tracker(const char* functionA) const {
  if (trackerE.empty()) throw ert_Error("%s:\ndetector is missing", functionA);
  vde_Tracker* tracker = ebs_objectAs<vde_Tracker>(*trackerE.ptr(), vde_trackerRow());
  if (tracker == nullptr) {
    throw ert_Error("%s:\nincorrect tracker attached (%s); must be vde_Tracker", functionA,
                    trackerE.ptr()->pid().name());
  }
  return *tracker;
}

// workSetE references the carrier's slot set, so the tracks stay tied to this frame's slots.
// nextIndexE is reset so that outProcess starts at the first track.
void vde_TrackerModule::inProcess() const {
  const vde_Tracker& follower = tracker(kTrackerInProcess);
  const epi_CommonDCR& carrier = outDCR();
  workSetE.reference(carrier.slotSet());
  epi_CommonDCR::detectionReset(workSetE);
  eim_ImagePtr image = vde_carrierImage(workSetE, passColorImageE);
  // -1 stands for "no acquisition time".
  const double time = carrier.contains(epi_ACQUISITION_TIME) ? carrier.acquisitionTime() : -1.0;
  follower.process(*image, time, tracksE);
  nextIndexE = 0;
}

// One track per call. With no tracks, the very first call already reports not ready.
void vde_TrackerModule::outProcess() const {
  epi_CommonDCR& carrier = outDCR();
  if (nextIndexE >= tracksE.size()) {
    carrier.ready(false);
    carrier.confidence(0);
    return;
  }
  const vde_TrackInfo& track = tracksE[nextIndexE];
  const ets_FloatRect box = boxParamE.box(track.graphE);
  // Points the carrier back at the slot set taken in inProcess.
  carrier.slotSet().reference(workSetE);
  // Maps conf from [-1, 1] onto [0, 1] in double: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
  carrier.confidence(static_cast<float>((static_cast<double>(track.confE) + 1) * 0.5));
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, box);
  // A track with conf 0 or below is still published but marked not ready.
  carrier.ready(track.confE > 0);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, track.graphE);
  carrier.set(epi_TOOLKIT_GRAPH, track.graphE);
  carrier.set(epi_TRACK_ID, ebs_IntObj(track.idE));
  // Reads the pose back from the graph's principal matrix under convention 1 and stores it as
  // (tilt, pan, roll) in degrees.
  const ets_Float3DVec angles = vde_poseVec(track.graphE.principalMat(), vde_EULER_CONVENTION_1);
  ebs_FloatArr pose;
  pose.add(angles.xE);
  pose.add(angles.yE);
  pose.add(angles.zE);
  carrier.set(epi_POSE_INFO, pose);
  ++nextIndexE;
}

// Arguments are a float array, except for "set region", which takes four int32 values: xMin, yMin,
// xMax, yMax.
const void* vde_TrackerModule::execute(const ebs_String& commandA, const void* argPtrA) {
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  if (argPtrA == nullptr) {
    throw ert_Error("%s:\nargument of '%s' is missing", kTrackerExecute, commandA.cStr());
  }
  const char* command = commandA.cStr();
  const float* values = static_cast<const float*>(argPtrA);
  vde_Tracker& follower = tracker(kTrackerExecute);
  if (strcmp(command, "set region") == 0) {
    const int32* corners = static_cast<const int32*>(argPtrA);
    // An empty region (max equal to min) is accepted; only a min above its max is refused.
    if (corners[0] > corners[2] || corners[1] > corners[3]) {
      throw ert_Error("%s:\nInvalid scan region: xMin = %i, yMin = %i, xMax = %i, yMax = %i",
                      kTrackerExecute, corners[0], corners[1], corners[2], corners[3]);
    }
    follower.setRegion(ets_IntRect(corners[0], corners[1], corners[2], corners[3]));
  } else if (strcmp(command, "set range") == 0 || strcmp(command, "set scale range") == 0) {
    // The maximum is clamped to at least the minimum, so (2, 1) becomes (2, 2).
    follower.setScaleRange(values[0], largerOf(values[0], values[1]));
  } else if (strcmp(command, "set roll") == 0) {
    // Takes a single value v as the range -v to v: v = 30 gives start -30 and extent 60, while v =
    // -30 gives start 30 and extent 0.
    follower.setRollRange(-values[0], largerOf(-values[0], values[0]) + values[0]);
  } else if (strcmp(command, "set roll range") == 0) {
    // Takes (start, end) as start and extent end - start, clamped at 0: (-20, 40) gives (-20, 60).
    follower.setRollRange(values[0], largerOf(values[0], values[1]) - values[0]);
  } else if (strcmp(command, "set pan range") == 0) {
    follower.setPanRange(values[0], largerOf(values[0], values[1]) - values[0]);
  } else if (strcmp(command, "set tilt range") == 0) {
    follower.setTiltRange(values[0], largerOf(values[0], values[1]) - values[0]);
  } else if (strcmp(command, "set sensitivity") == 0) {
    follower.setSensitivity(values[0]);
  } else if (strcmp(command, "set smoothness") == 0) {
    follower.setSmoothness(values[0]);
  } else if (strcmp(command, "set quality") == 0) {
    follower.setQuality(values[0]);
  } else {
    // Only "set max objects" can reach this branch, because executes accepts no other command
    // here.
    follower.setMaxTracks(values[0]);
  }
  return nullptr;
}

// Unknown commands give false, and execute then hands them to epi_Module.
bool vde_TrackerModule::executes(const ebs_String& commandA) const {
  const char* command = commandA.cStr();
  if (strcmp(command, "set range") == 0 || strcmp(command, "set scale range") == 0) return true;
  if (strcmp(command, "set roll") == 0 || strcmp(command, "set roll range") == 0) {
    return allowRollChangeE;
  }
  if (strcmp(command, "set pan range") == 0) return allowPanChangeE;
  if (strcmp(command, "set tilt range") == 0) return allowTiltChangeE;
  if (strcmp(command, "set region") == 0) return allowRegionChangeE;
  if (strcmp(command, "set sensitivity") == 0) return allowSensitivityChangeE;
  if (strcmp(command, "set smoothness") == 0) return allowSmoothnessChangeE;
  if (strcmp(command, "set quality") == 0) return allowQualityChangeE;
  if (strcmp(command, "set max objects") == 0) return allowMaxObjectsChangeE;
  return false;
}
