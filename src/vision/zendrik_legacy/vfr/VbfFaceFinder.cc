/*
 * Finds faces with a bit-image detector and hands them out one per call. inProcess scans the
 * carrier's byte image, either once or once per roll step on a rotated copy with hits mapped back
 * and overlaps pruned, then ranks the hits by activity and resets the cursor. Each outProcess
 * takes the next ranked hit, places the detector's reference graph on it, and writes graph, box,
 * confidence and approval into the carrier. Hits, ranking, cursor and captured slot set live in
 * mutable members so the const process methods share them. outProcess depends on a preceding
 * inProcess.
 */
#include "vision/zendrik_legacy/vfr/VbfFaceFinder.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/Detections.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/RollSearch.h"

namespace {

const ebs_ClassId& vbfFaceFinderRow() { return vfr_classIdArrG[0x02E]; }
// The class row that detector() requires the attached object to match.
const ebs_ClassId& finderBitDetectorRow() { return vbf_classIdArrG[0x05]; }

// Version 101 adds the three slant fields; a 100 record holds only the detector.
constexpr int32 kVbfFaceFinderVersion = 101;

const char kVbfInProcess[] = "void vfr_VbfFaceFinder::inProcess() const";
const char kVbfOutProcess[] = "void vfr_VbfFaceFinder::outProcess() const";
const char kVbfExecute[] =
    "const void* vfr_VbfFaceFinder::execute( const ebs_String& commandA, const void* argPtrA )";

}  // namespace

// Zero slant steps selects the single unrotated scan in inProcess.
vfr_VbfFaceFinder::vfr_VbfFaceFinder()
    : slantStartAngleDegE(0), slantStepAngleDegE(0), slantStepsE(0), nextE(0) {}

vfr_VbfFaceFinder::vfr_VbfFaceFinder(const vfr_VbfFaceFinder& finderA) : vfr_VbfFaceFinder() {
  *this = finderA;
}

vfr_VbfFaceFinder::vfr_VbfFaceFinder(const ebs_Object& objectA) : vfr_VbfFaceFinder() {
  *this = objectA;
}

ebs_Object& vfr_VbfFaceFinder::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_VbfFaceFinder>(
      *this, objectA, vbfFaceFinderRow(),
      "ebs_Object& vfr_VbfFaceFinder::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_VbfFaceFinder::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Copies configuration only; hits, ranking, cursor and buffers of the source are not taken over.
vfr_VbfFaceFinder& vfr_VbfFaceFinder::operator=(const vfr_VbfFaceFinder& finderA) {
  if (this == &finderA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(finderA));
  detectorE = finderA.detectorE;
  slantStartAngleDegE = finderA.slantStartAngleDegE;
  slantStepAngleDegE = finderA.slantStepAngleDegE;
  slantStepsE = finderA.slantStepsE;
  return *this;
}

bool vfr_VbfFaceFinder::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_VbfFaceFinder::pid() const { return vbfFaceFinderRow(); }

esm_OutStream& vfr_VbfFaceFinder::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kVbfFaceFinderVersion, true);
  ebs_writeField(outA, "detector =  ", detectorE);
  ebs_writeField(outA, "slant start angle deg = ", slantStartAngleDegE);
  ebs_writeField(outA, "slant step angle deg =  ", slantStepAngleDegE);
  ebs_writeField(outA, "slant steps =           ", slantStepsE);
  return outA;
}

esm_InStream& vfr_VbfFaceFinder::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kVbfFaceFinderVersion, true);
  // Reads into locals and commits only after all reads succeed. For a 1.00 record the slant locals
  // keep the current values, so those fields stay unchanged.
  ebs_ObjectRef detector;
  float start = slantStartAngleDegE;
  float step = slantStepAngleDegE;
  int32 steps = slantStepsE;
  ebs_readField(inA, "detector =", detector);
  if (version >= 101) {
    ebs_readField(inA, "slant start angle deg =", start);
    ebs_readField(inA, "slant step angle deg =", step);
    ebs_readField(inA, "slant steps =", steps);
  }
  detectorE.swap(detector);
  slantStartAngleDegE = start;
  slantStepAngleDegE = step;
  slantStepsE = steps;
  return inA;
}

// Resolves detectorE as a vbf_Detector through vfr_detectorAs, passing the caller's name and a
// hint text for the failure message.
vbf_Detector& vfr_VbfFaceFinder::detector(const char* functionA) const {
  return vfr_detectorAs<vbf_Detector>(
      detectorE, finderBitDetectorRow(), functionA,
      "must inherit vbf_Detector\nYou might want to use vfr_VdeFaceFinder instead of this class\n");
}

void vfr_VbfFaceFinder::inProcess() const {
  const vbf_Detector& scanner = detector(kVbfInProcess);
  // Captures the incoming carrier's slots so each later outProcess can hand the same slots on.
  slotSetE.reference(outDCR().slotSet());
  const eim_ByteImage& image = vfr_carrierByteImage(slotSetE, kVbfInProcess);
  // Zero or negative steps mean one direct scan with every roll set to 0, sized to the activity
  // count so all three arrays share indices.
  if (slantStepsE <= 0) {
    scanner.process(image, positionsE, activitiesE);
    rollsE.size(activitiesE.size(), false);
    for (int32 i = 0; i < rollsE.size(); ++i) rollsE[i] = 0;
  } else {
    const vfr_RollSteps steps{slantStartAngleDegE, slantStepAngleDegE, slantStepsE};
    // The per-step buffers are reallocated only when the step count changes; otherwise they are
    // reused and overwritten by the scan.
    if (static_cast<int32>(stepResultsE.size()) != slantStepsE) {
      stepResultsE.assign(static_cast<size_t>(slantStepsE), StepHits());
    }
    const int32 w = scanner.patchWidth();
    const int32 h = scanner.patchHeight();
    positionsE.size(0, false);
    activitiesE.size(0, false);
    rollsE.size(0, false);
    for (int32 i = 0; i < slantStepsE; ++i) {
      const float angle = vfr_stepAngle(steps, i);
      // Rotates the image into rotatedImageE by the step angle; the returned value is what maps
      // hits back to unrotated coordinates.
      const ets_Float2DAlt back = vfr_stepImage(image, angle, rotatedImageE);
      StepHits& hits = stepResultsE[static_cast<size_t>(i)];
      scanner.process(rotatedImageE, hits.positionsE, hits.activitiesE);
      // Checked per step because the loop below indexes activities by position count and would
      // read past a shorter activity array.
      if (hits.activitiesE.size() < hits.positionsE.size()) {
        throw ert_Error("%s:\ndetector reported %i positions but %i activities", kVbfInProcess,
                        hits.positionsE.size(), hits.activitiesE.size());
      }
      for (int32 k = 0; k < hits.positionsE.size(); ++k) {
        // Each mapped hit is appended together with its activity and the step angle, keeping
        // positions, activities and rolls aligned.
        vde_add(positionsE, vfr_mapBack(hits.positionsE[k], back, w, h));
        activitiesE.add(hits.activitiesE[k]);
        rollsE.add(angle);
      }
    }
    // Overlap removal runs once over the hits of all steps with threshold 0.25 and the patch size,
    // pruning the three arrays together.
    vde_removeOverlaps(0.25f, w, h, positionsE, activitiesE, rollsE);
  }
  // Covers the single-scan branch, which has no per-step check, as well as the result of overlap
  // removal.
  if (activitiesE.size() != positionsE.size()) {
    throw ert_Error("%s:\ndetector reported %i positions but %i activities", kVbfInProcess,
                    positionsE.size(), activitiesE.size());
  }
  // A fresh ranking restarts the handout at the best hit.
  rankingE = vfr_ranking(activitiesE);
  nextE = 0;
}

void vfr_VbfFaceFinder::outProcess() const {
  // Once every ranked hit has been handed out, the method returns without writing anything to the
  // carrier.
  if (nextE >= rankingE.size()) return;
  const vbf_Detector& scanner = detector(kVbfOutProcess);
  const int32 k = rankingE[nextE];
  ++nextE;
  // The hit's zE scales the patch size into the box size; for example, a 24-pixel patch at zE 2
  // gives a 48-pixel box from (xE, yE).
  const ets_Float3DVec& uls = positionsE[k];
  const float w = static_cast<float>(scanner.patchWidth()) * uls.zE;
  const float h = static_cast<float>(scanner.patchHeight()) * uls.zE;
  const ets_Float3DVec centre =
      vde_convertRdsVec(uls, scanner.patchWidth(), scanner.patchHeight());
  egp_SpatialGraph graph;
  // The negated step angle turns the reference graph back about the box centre, undoing the
  // rotation the hit was found in.
  vfr_placeGraph(scanner.refGraph(), uls, -rollsE[k], ets_Float2DVec(centre.xE, centre.yE), graph);

  epi_CommonDCR& carrier = outDCR();
  // Restores the slot set captured by inProcess, so every handed-on face carries the original
  // slots.
  carrier.slotSet().reference(slotSetE);
  // Maps activity to confidence as (a + 1) / 2, computed in double: -1 gives 0, 0 gives 0.5 and 1
  // gives 1.
  carrier.confidence(static_cast<float>((static_cast<double>(activitiesE[k]) + 1) * 0.5));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  carrier.set(epi_TOOLKIT_GRAPH, graph);
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(uls.xE, uls.yE, uls.xE + w, uls.yE + h));
  // Approval requires strictly positive activity, so a hit with activity 0 is handed on with
  // confidence 0.5 but not approved.
  carrier.ready(activitiesE[k] > 0);
}

const void* vfr_VbfFaceFinder::execute(const ebs_String& commandA, const void* argPtrA) {
  // Commands other than the three in executes() go to the base module.
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  const char* command = commandA.cStr();
  const float* values =
      static_cast<const float*>(vfr_commandArgument(kVbfExecute, command, argPtrA));
  // The roll commands are consumed by vfr_rollCommand, which writes the three slant fields;
  // anything left here is "set range".
  if (vfr_rollCommand(kVbfExecute, command, values, slantStartAngleDegE, slantStepAngleDegE,
                      slantStepsE)) {
    return nullptr;
  }
  // The upper bound is raised to at least the lower one, so (5, 3) sets the range 5 to 5. Only
  // this command needs an attached detector.
  detector(kVbfExecute).setRange(values[0], values[1] > values[0] ? values[1] : values[0]);
  return nullptr;
}

// Exact, case-sensitive matches of the three command names.
bool vfr_VbfFaceFinder::executes(const ebs_String& commandA) const {
  const char* command = commandA.cStr();
  return strcmp(command, "set range") == 0 || strcmp(command, "set roll") == 0 ||
         strcmp(command, "set roll step range") == 0;
}
