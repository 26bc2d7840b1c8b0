/*
 * Runs a detector-engine detector as the first stage of a face chain. inProcess sets the
 * detector's roll range and scans the carrier's image into detectionsE. A detector that cannot
 * search the roll range itself is instead run on one rotated copy of the image per step. inProcess
 * then ranks the hits into rankingE and restarts nextE, so outProcess must follow inProcess. Each
 * outProcess takes the next ranked hit, builds its graph, box and pose, and hands it on through
 * vfr_handOnFace on the slots held in slotSetE. execute routes region and roll commands to the
 * RollSearch helpers and passes the remaining commands to the detector.
 */
#include "vision/zendrik_legacy/vfr/VdeFaceFinder.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/Detections.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/RollSearch.h"

namespace {

// Row 0x001 of the vfr class registry; pid() and the ebs_Object assignment both use it.
const ebs_ClassId& vdeFaceFinderRow() { return vfr_classIdArrG[0x001]; }

// Written as 1.04; read() accepts older versions and reads only the fields each one has.
constexpr int32 kVdeFaceFinderVersion = 104;

const char kFinderInProcess[] = "void vfr_VdeFaceFinder::inProcess() const";
const char kFinderOutProcess[] = "void vfr_VdeFaceFinder::outProcess() const";
const char kFinderExecute[] =
    "const void* vfr_VdeFaceFinder::execute( const ebs_String& commandA, const void* argPtrA )";

// Counts a region as empty when its width or height is zero, as with the default (0,0,0,0). The
// external roll search accepts only such a region.
bool emptyRegion(const ets_IntRect& regionA) {
  return regionA.vecMaxE.xE == regionA.vecMinE.xE || regionA.vecMaxE.yE == regionA.vecMinE.yE;
}

}  // namespace

// By default slantStepsE is 0, so inProcess calls setRollRange(0, 0) and never takes the
// rotated-image path.
vfr_VdeFaceFinder::vfr_VdeFaceFinder()
    : slantStartAngleDegE(0),
      slantStepAngleDegE(22.5f),
      slantStepsE(0),
      allowColorE(false),
      placeGraphListIntoDcrE(false),
      scanRegionE(0, 0, 0, 0),
      nextE(0) {}

// Delegating to the default constructor gives every field a value before the assignment copies
// over them.
vfr_VdeFaceFinder::vfr_VdeFaceFinder(const vfr_VdeFaceFinder& finderA) : vfr_VdeFaceFinder() {
  *this = finderA;
}

vfr_VdeFaceFinder::vfr_VdeFaceFinder(const ebs_Object& objectA) : vfr_VdeFaceFinder() {
  *this = objectA;
}

ebs_Object& vfr_VdeFaceFinder::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_VdeFaceFinder>(
      *this, objectA, vdeFaceFinderRow(),
      "ebs_Object& vfr_VdeFaceFinder::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_VdeFaceFinder::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Copies only the configuration. detectionsE, rankingE, nextE and the per-run buffers of this
// object stay as they were.
vfr_VdeFaceFinder& vfr_VdeFaceFinder::operator=(const vfr_VdeFaceFinder& finderA) {
  if (this == &finderA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(finderA));
  detectorE = finderA.detectorE;
  slantStartAngleDegE = finderA.slantStartAngleDegE;
  slantStepAngleDegE = finderA.slantStepAngleDegE;
  slantStepsE = finderA.slantStepsE;
  allowColorE = finderA.allowColorE;
  placeGraphListIntoDcrE = finderA.placeGraphListIntoDcrE;
  scanRegionE = finderA.scanRegionE;
  return *this;
}

bool vfr_VdeFaceFinder::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_VdeFaceFinder::pid() const { return vdeFaceFinderRow(); }

// The keys are padded so the values line up in the ASCII record.
esm_OutStream& vfr_VdeFaceFinder::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kVdeFaceFinderVersion, true);
  ebs_writeField(outA, "detector =  ", detectorE);
  ebs_writeField(outA, "slant start angle deg = ", slantStartAngleDegE);
  ebs_writeField(outA, "slant step angle deg =  ", slantStepAngleDegE);
  ebs_writeField(outA, "slant steps =           ", slantStepsE);
  ebs_writeField(outA, "allow color =           ", allowColorE);
  ebs_writeField(outA, "place graph list into dcr = ", placeGraphListIntoDcrE);
  ebs_writeField(outA, "scan region = ", scanRegionE);
  return outA;
}

// Fields are read into locals seeded with the current values and assigned only once all reads
// succeed. A read that throws therefore changes nothing after the module base, and fields an older
// version lacks keep their values.
esm_InStream& vfr_VdeFaceFinder::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kVdeFaceFinderVersion, true);
  ebs_ObjectRef detector;
  float start = slantStartAngleDegE;
  float step = slantStepAngleDegE;
  int32 steps = slantStepsE;
  bool allowColor = allowColorE;
  bool placeGraphList = placeGraphListIntoDcrE;
  ets_IntRect region = scanRegionE;
  ebs_readField(inA, "detector =", detector);
  // Version gates: 1.01 adds the three roll fields, 1.02 the graph-list flag, 1.03 the region and
  // 1.04 the colour flag. The read order follows the write order.
  if (version >= 101) {
    ebs_readField(inA, "slant start angle deg =", start);
    ebs_readField(inA, "slant step angle deg =", step);
    ebs_readField(inA, "slant steps =", steps);
  }
  if (version >= 104) ebs_readField(inA, "allow color =", allowColor);
  if (version >= 102) ebs_readField(inA, "place graph list into dcr =", placeGraphList);
  if (version >= 103) ebs_readField(inA, "scan region =", region);
  detectorE.swap(detector);
  slantStartAngleDegE = start;
  slantStepAngleDegE = step;
  slantStepsE = steps;
  allowColorE = allowColor;
  placeGraphListIntoDcrE = placeGraphList;
  scanRegionE = region;
  return inA;
}

void vfr_VdeFaceFinder::collectivate() {
  if (!detectorE.empty()) detectorE.ptr()->collectivate();
}

// Drops the per-run buffers; the configuration stays.
void vfr_VdeFaceFinder::freeTempData() {
  rotatedImageE = eim_ByteImage();
  detectionsE.free();
  rankingE.free();
  stepDetectionsE.clear();
}

// Passes the caller's name and "must be vde_Detector" to vfr_detectorAs as the text for its error.
vde_Detector& vfr_VdeFaceFinder::detector(const char* functionA) const {
  return vfr_detectorAs<vde_Detector>(detectorE, vde_detectorRow(), functionA,
                                      "must be vde_Detector");
}

void vfr_VdeFaceFinder::inProcess() const {
  const vde_Detector& scanner = detector(kFinderInProcess);
  // slotSetE refers to the carrier's slots, so outProcess later writes each face into the same
  // set.
  slotSetE.reference(outDCR().slotSet());
  epi_CommonDCR::detectionReset(slotSetE);
  eim_ImagePtr image = vde_carrierImage(slotSetE, allowColorE);

  // With steps configured, the second argument is (steps − 1) × step, e.g. 5 steps of 22.5 give
  // 90. A false return means the detector cannot search that range itself.
  bool detectorRolls = true;
  if (slantStepsE <= 0) {
    scanner.setRollRange(0, 0);
  } else {
    detectorRolls = scanner.setRollRange(
        slantStartAngleDegE, static_cast<float>(slantStepsE - 1) * slantStepAngleDegE);
  }
  if (detectorRolls) {
    scanner.process(*image, scanRegionE, detectionsE);
  } else {
    // The rotated-image search works only on the gray byte image of the whole picture, so colour
    // and sub-regions are refused first.
    if (allowColorE) {
      throw ert_Error(
          "%s:\nDetectors with external roll handling do not support color. Set allowColorE = "
          "false",
          kFinderInProcess);
    }
    if (!emptyRegion(scanRegionE)) {
      throw ert_Error(
          "%s:\nDetectors with external roll handling do not support scan-sub-regions. Set "
          "region to (0,0,0,0)",
          kFinderInProcess);
    }
    searchRoll(scanner, vfr_carrierByteImage(slotSetE, kFinderInProcess));
  }
  // rankingE holds indices into detectionsE in hand-on order; nextE = 0 makes the next outProcess
  // start at the first.
  rankingE = vfr_ranking(detectionsE);
  nextE = 0;
}

// Runs the detector once per step angle on a rotated copy and maps each hit back into the original
// image. It then merges all steps with their roll and removes overlaps at threshold 0.25.
void vfr_VdeFaceFinder::searchRoll(const vde_Detector& detectorA,
                                   const eim_ByteImage& imageA) const {
  const vfr_RollSteps steps{slantStartAngleDegE, slantStepAngleDegE, slantStepsE};
  // The per-step lists are kept between runs and reallocated only when the number of steps
  // changes.
  if (static_cast<int32>(stepDetectionsE.size()) != slantStepsE) {
    stepDetectionsE.assign(static_cast<size_t>(slantStepsE), vde_DetInfoArr());
  }
  const int32 w = detectorA.patchWidth();
  const int32 h = detectorA.patchHeight();
  for (int32 i = 0; i < slantStepsE; ++i) {
    const float angle = vfr_stepAngle(steps, i);
    const ets_Float2DAlt back = vfr_stepImage(imageA, angle, rotatedImageE);
    vde_DetInfoArr& list = stepDetectionsE[static_cast<size_t>(i)];
    detectorA.process(rotatedImageE, scanRegionE, list);
    // The back transform returned for this step and the patch size map each hit's position and
    // scale into the unrotated image.
    for (int32 k = 0; k < list.size(); ++k) list[k].ulsE = vfr_mapBack(list[k].ulsE, back, w, h);
  }
  detectionsE.shrink(0);
  for (int32 i = 0; i < slantStepsE; ++i) {
    // vfr_stepAngle is in radians; the roll stored is its negative in degrees, e.g. 22.5° (about
    // 0.3927 rad) gives a roll of −22.5.
    const float roll =
        static_cast<float>(static_cast<double>(vfr_stepAngle(steps, i)) * -180.0 / M_PI);
    const vde_DetInfoArr& list = stepDetectionsE[static_cast<size_t>(i)];
    for (int32 k = 0; k < list.size(); ++k) {
      detectionsE.add(list[k]);
      detectionsE[detectionsE.size() - 1].rollE = roll;
    }
  }
  detectionsE.removeOverlaps(0.25f, w, h);
}

// When createGraph reports success, the detector's own graph is used and the result is false.
// Otherwise the detector's reference graph for gdxE is placed at the hit, turned by its roll
// converted back to radians about the patch centre, and the result is true.
bool vfr_VdeFaceFinder::graphOf(const vde_Detector& detectorA, const vde_DetInfo& foundA,
                                egp_SpatialGraph& graphA) const {
  if (detectorA.createGraph(foundA, graphA)) return false;
  const ets_Float3DVec centre =
      vde_convertRdsVec(foundA.ulsE, detectorA.patchWidth(), detectorA.patchHeight());
  const float roll = static_cast<float>(static_cast<double>(foundA.rollE) * M_PI / 180.0);
  vfr_placeGraph(detectorA.refGraph(foundA.gdxE), foundA.ulsE, roll,
                 ets_Float2DVec(centre.xE, centre.yE), graphA);
  return true;
}

// Returns at once when every ranked detection has been handed on.
void vfr_VdeFaceFinder::outProcess() const {
  if (nextE >= rankingE.size()) return;
  const vde_Detector& scanner = detector(kFinderOutProcess);
  const vde_DetInfo& found = detectionsE[rankingE[nextE]];
  egp_SpatialGraph graph;
  // Only a placed reference graph gets the pose matrix from tilt, pan and roll (Euler convention
  // 0); a detector-made graph keeps its own.
  if (graphOf(scanner, found, graph)) {
    graph.principalMat(
        vde_poseMat(ets_Float3DVec(found.tiltE, found.panE, found.rollE), vde_EULER_CONVENTION_0));
  }
  // ulsE holds the upper-left corner in x and y and the scale in z. For example, a 24x24 patch at
  // (10,5) with scale 2 gives the box (10,5)–(58,53).
  const float x = found.ulsE.xE;
  const float y = found.ulsE.yE;
  const float s = found.ulsE.zE;

  epi_CommonDCR& carrier = outDCR();
  vfr_handOnFace(carrier, slotSetE, found,
                 ets_FloatRect(x, y, x + static_cast<float>(scanner.patchWidth()) * s,
                               y + static_cast<float>(scanner.patchHeight()) * s),
                 graph);
  // The list is rebuilt on every outProcess from every ranked detection with activity above 0, the
  // current one included. Because of the negated test, a NaN activity is skipped.
  if (placeGraphListIntoDcrE) {
    ebs_ObjectList list;
    for (int32 i = 0; i < rankingE.size(); ++i) {
      const vde_DetInfo& face = detectionsE[rankingE[i]];
      if (!(face.actE > 0)) continue;
      egp_SpatialGraph faceGraph;
      graphOf(scanner, face, faceGraph);
      list.size(list.size() + 1);
      list.object(list.size() - 1, faceGraph);
    }
    carrier.set(epi_GRAPH_LIST, list);
  }
  ++nextE;
}

// Commands this module does not handle go to the base. "set max objects" is always handled here,
// even when executes() reports it as unsupported.
const void* vfr_VdeFaceFinder::execute(const ebs_String& commandA, const void* argPtrA) {
  if (!executes(commandA) && strcmp(commandA.cStr(), "set max objects") != 0) {
    return epi_Module::execute(commandA, argPtrA);
  }
  const char* command = commandA.cStr();
  const float* values =
      static_cast<const float*>(vfr_commandArgument(kFinderExecute, command, argPtrA));
  // For this command argPtrA is read as int32 values, not as floats.
  if (strcmp(command, "set region") == 0) {
    vfr_regionCommand(kFinderExecute, static_cast<const int32*>(argPtrA), scanRegionE);
    return nullptr;
  }
  // vfr_rollCommand returns true when it has consumed a roll command, in which case no detector is
  // needed.
  if (vfr_rollCommand(kFinderExecute, command, values, slantStartAngleDegE, slantStepAngleDegE,
                      slantStepsE)) {
    return nullptr;
  }
  vde_Detector& scanner = detector(kFinderExecute);
  if (strcmp(command, "set range") == 0) {
    // The upper bound is raised to the lower when it is smaller: (5, 3) becomes setRange(5, 5).
    scanner.setRange(values[0], values[1] > values[0] ? values[1] : values[0]);
  } else if (strcmp(command, "set sensitivity") == 0) {
    scanner.setSensitivity(values[0]);
  } else {
    // "set max objects" is the only command that can still reach this branch.
    scanner.setMaxObjects(values[0]);
  }
  return nullptr;
}

bool vfr_VdeFaceFinder::executes(const ebs_String& commandA) const {
  const char* command = commandA.cStr();
  if (strcmp(command, "set range") == 0 || strcmp(command, "set roll") == 0 ||
      strcmp(command, "set roll step range") == 0 || strcmp(command, "set region") == 0 ||
      strcmp(command, "set sensitivity") == 0) {
    return true;
  }
  if (strcmp(command, "set max objects") == 0) {
    // Answers yes only when the attached detector's class name is exactly "vcf_PrecisionDetector".
    return !detectorE.empty() &&
           strcmp(detectorE.ptr()->pid().name(), "vcf_PrecisionDetector") == 0;
  }
  return false;
}
