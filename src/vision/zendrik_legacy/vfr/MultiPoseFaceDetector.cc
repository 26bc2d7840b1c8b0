/*
 * Runs a multi-channel pyramid detector over a carrier's byte image and turns its hits into one
 * face per call. inProcess prepares the channels through init, scans each channel with its own
 * eye-distance range, and boosts frontal hits. It then ranks the hits and drops those that overlap
 * a better one. outProcess hands the kept hits out one by one, placing the channel's reference
 * graph on each. Assignment and reset clear initializedE, so the next init call rebuilds the
 * channel count and the reference-graph list that hit graph indices address. Reading builds a copy
 * first and commits only if that copy can be prepared.
 */
#include "vision/zendrik_legacy/vfr/MultiPoseFaceDetector.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/RollSearch.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"

namespace {

// Class id shared by pid, the assignment check and the record's version header.
const ebs_ClassId& multiPoseRow() { return vfr_classIdArrG[0x033]; }

// Written as "1.03"; read accepts older records and leaves the fields they lack as they were.
constexpr int32 kMultiPoseVersion = 103;
// Unscaled side of a hit box: used for the overlap test, the output box and the rotation centre.
constexpr int32 kBoxSide = 28;

// These signatures prefix the error messages of the matching methods.
const char kMultiInit[] = "void vfr_MultiPoseFaceDetector::init()";
const char kMultiInProcess[] = "void vfr_MultiPoseFaceDetector::inProcess() const";
const char kMultiOutProcess[] = "void vfr_MultiPoseFaceDetector::outProcess() const";
const char kMultiExecute[] =
    "const void* vfr_MultiPoseFaceDetector::execute( const ebs_String& commandA, const void* "
    "argPtrA )";

}  // namespace

// initializedE starts false, so the first run prepares the channels.
vfr_MultiPoseFaceDetector::vfr_MultiPoseFaceDetector()
    : overlapThresholdE(0.25f),
      frontalAdjustFactorE(2.0f),
      slantStartAngleDegE(0),
      slantStepAngleDegE(22.5f),
      slantStepsE(0),
      scanRegionE(0, 0, 0, 0),
      frontalTakeOverE(false),
      minRefDistanceE(0),
      maxRefDistanceE(-1.0f),
      initializedE(false),
      boxWidthE(kBoxSide),
      boxHeightE(kBoxSide),
      nextE(0),
      channelCountE(0) {}

// Delegates to the default constructor so every private member is set before assignment copies the
// configuration.
vfr_MultiPoseFaceDetector::vfr_MultiPoseFaceDetector(const vfr_MultiPoseFaceDetector& moduleA)
    : vfr_MultiPoseFaceDetector() {
  *this = moduleA;
}

vfr_MultiPoseFaceDetector::vfr_MultiPoseFaceDetector(const ebs_Object& objectA)
    : vfr_MultiPoseFaceDetector() {
  *this = objectA;
}

ebs_Object& vfr_MultiPoseFaceDetector::operator=(const ebs_Object& objectA) {
  // The class check is done here; the tests show that another class is refused with "cannot
  // convert class".
  return ebs_assignAs<vfr_MultiPoseFaceDetector>(
      *this, objectA, multiPoseRow(),
      "ebs_Object& vfr_MultiPoseFaceDetector::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_MultiPoseFaceDetector::operator=(const epi_Module& moduleA) {
  // Forwards to the object version so the class check also applies to module assignment.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfr_MultiPoseFaceDetector& vfr_MultiPoseFaceDetector::operator=(
    const vfr_MultiPoseFaceDetector& moduleA) {
  // The self-check skips the reset, so self-assignment does not force the channels to be prepared
  // again.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  detectorE = moduleA.detectorE;
  refDistanceScaleE = moduleA.refDistanceScaleE;
  overlapThresholdE = moduleA.overlapThresholdE;
  frontalAdjustFactorE = moduleA.frontalAdjustFactorE;
  slantStartAngleDegE = moduleA.slantStartAngleDegE;
  slantStepAngleDegE = moduleA.slantStepAngleDegE;
  slantStepsE = moduleA.slantStepsE;
  scanRegionE = moduleA.scanRegionE;
  frontalTakeOverE = moduleA.frontalTakeOverE;
  minRefDistanceE = moduleA.minRefDistanceE;
  maxRefDistanceE = moduleA.maxRefDistanceE;
  // Working state is not copied; the reset makes the next run rebuild the channel count and graph
  // list for the new detector.
  reset();
  return *this;
}

bool vfr_MultiPoseFaceDetector::operator==(const ebs_Object& objectA) const {
  // Compares only what the base compares; the configuration fields are not compared here.
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_MultiPoseFaceDetector::pid() const { return multiPoseRow(); }

esm_OutStream& vfr_MultiPoseFaceDetector::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  // The keys below follow the order that read expects, and the field labels are part of the record
  // text.
  ebs_version(outA, pid(), kMultiPoseVersion, false);
  ebs_writeField(outA, "detector ref = ", detectorE);
  ebs_writeField(outA, "ref distance scale = ", refDistanceScaleE);
  ebs_writeField(outA, "overlap threshold = ", overlapThresholdE);
  ebs_writeField(outA, "frontal adjust factor = ", frontalAdjustFactorE);
  ebs_writeField(outA, "slant start angle deg = ", slantStartAngleDegE);
  ebs_writeField(outA, "slant step angle deg =  ", slantStepAngleDegE);
  ebs_writeField(outA, "slant steps =           ", slantStepsE);
  ebs_writeField(outA, "scan region = ", scanRegionE);
  ebs_writeField(outA, "frontal take over = ", frontalTakeOverE);
  ebs_writeField(outA, "min ref distance = ", minRefDistanceE);
  ebs_writeField(outA, "max ref distance = ", maxRefDistanceE);
  return outA;
}

esm_InStream& vfr_MultiPoseFaceDetector::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kMultiPoseVersion, false);
  // Fields are read into a copy, so a failed read or a detector that cannot be prepared leaves
  // this object unchanged apart from the base part read above.
  vfr_MultiPoseFaceDetector in(*this);
  ebs_readField(inA, "detector ref =", in.detectorE);
  ebs_readField(inA, "ref distance scale =", in.refDistanceScaleE);
  ebs_readField(inA, "overlap threshold =", in.overlapThresholdE);
  ebs_readField(inA, "frontal adjust factor =", in.frontalAdjustFactorE);
  ebs_readField(inA, "slant start angle deg =", in.slantStartAngleDegE);
  ebs_readField(inA, "slant step angle deg =", in.slantStepAngleDegE);
  ebs_readField(inA, "slant steps =", in.slantStepsE);
  if (version >= 102) {
    ebs_readField(inA, "scan region =", in.scanRegionE);
    ebs_readField(inA, "frontal take over =", in.frontalTakeOverE);
  }
  if (version >= 103) {
    ebs_readField(inA, "min ref distance =", in.minRefDistanceE);
    ebs_readField(inA, "max ref distance =", in.maxRefDistanceE);
  }
  // Preparing the copy throws before the commit if its detector has no feature; the assignment
  // resets this object, and the second init rebuilds its channel state.
  in.init();
  *this = in;
  init();
  return inA;
}

void vfr_MultiPoseFaceDetector::freeTempData() {
  detectionsE.free();
  rankingE.free();
  channelHitsE.free();
  // Null when no detector is set, so freeing with an empty reference is allowed.
  if (vpf_PyramidSatDetector* detector = pyramid()) detector->freeTempData();
}

void vfr_MultiPoseFaceDetector::reset() const { initializedE = false; }

vpf_PyramidSatDetector* vfr_MultiPoseFaceDetector::pyramid() const {
  // Used where an absent detector must be tolerated; inProcess checks the type itself and throws.
  if (detectorE.empty()) return nullptr;
  return ebs_objectAs<vpf_PyramidSatDetector>(*detectorE.ptr(), vpf_pyramidDetectorRow());
}

void vfr_MultiPoseFaceDetector::init() const {
  // initializedE is set before the work and cleared on every failure, so a later call tries again
  // instead of using half-prepared state.
  if (initializedE) return;
  initializedE = true;
  // With no detector this stays at 1 with an empty graph list; inProcess then refuses the missing
  // detector.
  channelCountE = 1;
  refGraphListE.size(0);
  vpf_PyramidSatDetector* detector = pyramid();
  if (detector == nullptr) return;
  if (detector->featureRef().empty()) {
    initializedE = false;
    throw ert_Error("%s, detector has no feature. \n", kMultiInit);
  }
  try {
    detector->setupFeature();
    channelCountE = detector->channels();
    // The channel count must be known before setGraphId, which loops over it.
    setGraphId();
  } catch (...) {
    initializedE = false;
    throw;
  }
}

void vfr_MultiPoseFaceDetector::setGraphId() const {
  // Called only from init after the detector has been checked, so pyramid() is non-null here. The
  // list is cleared because each channel appends its graph to it.
  refGraphListE.size(0);
  vpf_PyramidSatDetector* detector = pyramid();
  for (int32 c = 0; c < channelCountE; ++c) detector->setGraphId(c, refGraphListE);
}

void vfr_MultiPoseFaceDetector::inProcess() const {
  init();
  vpf_PyramidSatDetector& detector = vfr_detectorAs<vpf_PyramidSatDetector>(
      detectorE, vpf_pyramidDetectorRow(), kMultiInProcess, "must be vpf_PyramidSatDetector");
  // slotSetE keeps the carrier slots so outProcess can hand each face on with them.
  slotSetE.reference(outDCR().slotSet());
  const eim_ByteImage& image = vfr_carrierByteImage(slotSetE, kMultiInProcess);
  detectionsE.shrink(0);
  rankingE.size(0, false);
  // Each run restarts the output cursor, so earlier hits are never handed out after a new image.
  nextE = 0;

  // Zero steps means no roll search. Otherwise the range is start plus span, for example -45 and
  // (5-1)*22.5 = 90. A false return means the detector cannot search rolls itself.
  if (slantStepsE <= 0) {
    detector.setRollRange(0, 0);
  } else if (!detector.setRollRange(slantStartAngleDegE,
                                    static_cast<float>(slantStepsE - 1) * slantStepAngleDegE)) {
    throw ert_Error("%s: external roll handling is not implemented\n", kMultiInProcess);
  }

  // Per-channel scaling applies only when there is exactly one scale per channel; with 2 channels
  // and 3 scales, every channel uses the plain minimum.
  const bool scaled = refDistanceScaleE.size() == channelCountE;
  for (int32 c = 0; c < channelCountE; ++c) {
    const float minimum = scaled ? refDistanceScaleE[c] * minRefDistanceE : minRefDistanceE;
    detector.setChannelParameter(c, minimum, maxRefDistanceE);
    detector.pyramidProcess(c, image, scanRegionE, channelHitsE);
    // channelHitsE is reused for each channel and its hits are appended, so hit indices run across
    // all channels.
    detectionsE.add(channelHitsE);
  }
  // The early return also guards postProcessing, which reads rankingE[0].
  if (detectionsE.size() == 0) return;
  adjustConfidence();
  rankingE = vfr_ranking(detectionsE);
  postProcessing(boxWidthE, boxHeightE);
}

void vfr_MultiPoseFaceDetector::adjustConfidence() const {
  for (int32 i = 0; i < detectionsE.size(); ++i) {
    vde_DetInfo& hit = detectionsE[i];
    // Only hits with both tilt and pan zero count as frontal; for example 0.3 times the default
    // factor 2 gives 0.6, which can outrank a turned 0.5.
    if (hit.tiltE == 0 && hit.panE == 0) hit.actE *= frontalAdjustFactorE;
  }
}

bool vfr_MultiPoseFaceDetector::isOverlap(ets_Float3DVec ulsA, const vde_DetInfoArr& keptA,
                                          int32 boxWidthA, int32 boxHeightA, int32 countA,
                                          int32& indexA) const {
  // Both boxes are scaled squares of the same base side. Worked example: at scale 1 with hits at x
  // 10 and x 24, the intersection is 14 by 28 = 392, which is above 0.25*784 = 196, so they
  // overlap. At x 31 the intersection is exactly 196, which is not above, so no overlap.
  const float w = static_cast<float>(boxWidthA) * ulsA.zE;
  const float h = static_cast<float>(boxHeightA) * ulsA.zE;
  for (int32 k = 0; k < countA; ++k) {
    const ets_Float3DVec& kept = keptA[k].ulsE;
    const float kw = static_cast<float>(boxWidthA) * kept.zE;
    const float kh = static_cast<float>(boxHeightA) * kept.zE;
    const float ix = std::fmin(ulsA.xE + w, kept.xE + kw) - std::fmax(ulsA.xE, kept.xE);
    const float iy = std::fmin(ulsA.yE + h, kept.yE + kh) - std::fmax(ulsA.yE, kept.yE);
    const float common = ix > 0 && iy > 0 ? ix * iy : 0.0f;
    const float smaller = std::fmin(w * h, kw * kh);
    // Measured against the smaller box, so a small box lying inside a large one counts as overlap.
    if (common > overlapThresholdE * smaller) {
      indexA = k;
      return true;
    }
  }
  return false;
}

void vfr_MultiPoseFaceDetector::postProcessing(int32 boxWidthA, int32 boxHeightA) const {
  vde_DetInfoArr kept;
  // The best hit is always kept.
  kept.add(detectionsE[rankingE[0]]);
  for (int32 r = 1; r < rankingE.size(); ++r) {
    const vde_DetInfo& hit = detectionsE[rankingE[r]];
    int32 index = -1;
    if (!isOverlap(hit.ulsE, kept, boxWidthA, boxHeightA, kept.size(), index)) {
      kept.add(hit);
    } else if (frontalTakeOverE && kept[index].panE != 0 && hit.panE == 0 && hit.actE > 0) {
      kept[index] = hit;
    }
  }
  detectionsE = kept;
  // kept is already in rank order, so the new ranking is the identity over it.
  rankingE.size(kept.size(), false);
  rankingE.init(ebs_ASCENDING);
}

void vfr_MultiPoseFaceDetector::outProcess() const {
  // After the last kept hit, this method does nothing.
  if (nextE >= rankingE.size()) return;
  const vde_DetInfo& found = detectionsE[rankingE[nextE]];
  ++nextE;
  // gdxE indexes the graph list built by setGraphId, so it must fall inside it.
  if (found.gdxE < 0 || found.gdxE >= refGraphListE.size()) {
    throw ert_Error("%s:\ngraph index %i outside the %i reference graphs", kMultiOutProcess,
                    found.gdxE, refGraphListE.size());
  }
  const egp_SpatialGraph* ref =
      ebs_objectAs<egp_SpatialGraph>(refGraphListE[found.gdxE], vfr_spatialGraphRow());
  if (ref == nullptr) {
    throw ert_Error("%s:\nreference graph %i is a '%s'", kMultiOutProcess, found.gdxE,
                    refGraphListE[found.gdxE].pid().name());
  }
  const float x = found.ulsE.xE;
  const float y = found.ulsE.yE;
  const float s = found.ulsE.zE;
  // Integer halving: 28 / 2 = 14, so for a hit at (40, 40) with scale 1 the graph turns about (54,
  // 54).
  const float half = static_cast<float>(boxWidthE / 2);
  // The hit's roll is in degrees; placement takes radians.
  const float roll = static_cast<float>(static_cast<double>(found.rollE) * M_PI / 180.0);
  egp_SpatialGraph graph;
  vfr_placeGraph(*ref, found.ulsE, roll, ets_Float2DVec(x + half * s, y + half * s), graph);
  graph.principalMat(
      vde_poseMat(ets_Float3DVec(found.tiltE, found.panE, found.rollE), vde_EULER_CONVENTION_0));
  vfr_handOnFace(outDCR(), slotSetE, found,
                 ets_FloatRect(x, y, x + static_cast<float>(boxWidthE) * s,
                               y + static_cast<float>(boxHeightE) * s),
                 graph);
}

const void* vfr_MultiPoseFaceDetector::execute(const ebs_String& commandA, const void* argPtrA) {
  // Commands this class does not handle go to the base.
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  const char* command = commandA.cStr();
  const float* values =
      static_cast<const float*>(vfr_commandArgument(kMultiExecute, command, argPtrA));
  if (strcmp(command, "set region") == 0) {
    vfr_regionCommand(kMultiExecute, static_cast<const int32*>(argPtrA), scanRegionE);
  } else if (strcmp(command, "set range") == 0) {
    minRefDistanceE = values[0];
    maxRefDistanceE = values[1];
    // Only the range change forces the channels to be prepared again; region and roll are applied
    // to the detector on every run.
    reset();
  } else {
    vfr_rollCommand(kMultiExecute, command, values, slantStartAngleDegE, slantStepAngleDegE,
                    slantStepsE);
  }
  return nullptr;
}

bool vfr_MultiPoseFaceDetector::executes(const ebs_String& commandA) const {
  const char* command = commandA.cStr();
  // These four are the only commands execute handles itself.
  return strcmp(command, "set range") == 0 || strcmp(command, "set roll") == 0 ||
         strcmp(command, "set roll step range") == 0 || strcmp(command, "set region") == 0;
}
