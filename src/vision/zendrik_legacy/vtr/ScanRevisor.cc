/*
 * Re-detects a tracked face by running a detector handed in from outside over a window taken from
 * the face's current graph. The detector's scale, roll and pan searches are first narrowed around
 * that graph's size and pose, and vtr_graphOfBest then turns the strongest detection into the
 * output graph. The configuration fields are streamed by write and read in one fixed order and
 * copied by the typed assignment, to which the other two assignments forward. The detector pointer
 * and the detection buffer are kept out of both streaming and copying, so detectorPtr must be
 * called again on every copy or read object before process.
 */
#include "vision/zendrik_legacy/vtr/ScanRevisor.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"

namespace {

// Written as 1.01 in text records; read accepts older versions and skips the ref distance field
// below 101.
constexpr int32 kScanRevisorVersion = 101;

}  // namespace

// detectorE starts null, so process raises until detectorPtr hands a detector in.
vtr_ScanRevisor::vtr_ScanRevisor()
    : sizeRatioE(0),
      rollRangeE(0),
      panRangeE(0),
      sensitivityE(0),
      detectorE(nullptr) {}

// Delegating first leaves detectorE null, because the assignment below never copies it.
vtr_ScanRevisor::vtr_ScanRevisor(const vtr_ScanRevisor& revisorA) : vtr_ScanRevisor() {
  *this = revisorA;
}

vtr_ScanRevisor::vtr_ScanRevisor(const ebs_Object& objectA) : vtr_ScanRevisor() {
  *this = objectA;
}

ebs_Object& vtr_ScanRevisor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_scanRevisorRow(),
                      "ebs_Object& vtr_ScanRevisor::operator=( const ebs_Object& objectA ) ");
}

vtr_Revisor& vtr_ScanRevisor::operator=(const vtr_Revisor& revisorA) {
  // Goes through the ebs_Object overload so a revisor of any other class meets the same class
  // check there.
  operator=(static_cast<const ebs_Object&>(revisorA));
  return *this;
}

vtr_ScanRevisor& vtr_ScanRevisor::operator=(const vtr_ScanRevisor& revisorA) {
  // Without this guard nothing breaks, but the six field copies would be wasted on
  // self-assignment.
  if (this == &revisorA) return *this;
  regionE = revisorA.regionE;
  refDistanceE = revisorA.refDistanceE;
  sizeRatioE = revisorA.sizeRatioE;
  rollRangeE = revisorA.rollRangeE;
  panRangeE = revisorA.panRangeE;
  sensitivityE = revisorA.sensitivityE;
  return *this;
}

const ebs_ClassId& vtr_ScanRevisor::pid() const { return vtr_scanRevisorRow(); }

esm_OutStream& vtr_ScanRevisor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kScanRevisorVersion, true);
  ebs_writeField(outA, "region =       ", regionE);
  ebs_writeField(outA, "ref distance = ", refDistanceE);
  ebs_writeField(outA, "size ratio =   ", sizeRatioE);
  ebs_writeField(outA, "roll range =   ", rollRangeE);
  ebs_writeField(outA, "pan range =    ", panRangeE);
  ebs_writeField(outA, "sensitivity =  ", sensitivityE);
  return outA;
}

// Every field is read into a local and copied into the members only after the last read, so a
// stream error part way leaves the revisor unchanged.
esm_InStream& vtr_ScanRevisor::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kScanRevisorVersion, true);
  vde_BoxParam region;
  // Seeded with the current value, so a pre-1.01 record leaves the reference distance as it was.
  vde_RefDistance refDistance = refDistanceE;
  float sizeRatio = 0, rollRange = 0, panRange = 0, sensitivity = 0;
  ebs_readField(inA, "region =", region);
  if (version >= 101) ebs_readField(inA, "ref distance =", refDistance);
  ebs_readField(inA, "size ratio =", sizeRatio);
  ebs_readField(inA, "roll range =", rollRange);
  ebs_readField(inA, "pan range =", panRange);
  ebs_readField(inA, "sensitivity =", sensitivity);
  regionE = region;
  refDistanceE = refDistance;
  sizeRatioE = sizeRatio;
  rollRangeE = rollRange;
  panRangeE = panRange;
  sensitivityE = sensitivity;
  return inA;
}

bool vtr_ScanRevisor::setSensitivity(float sensitivityA) {
  sensitivityE = sensitivityA;
  return true;
}

float vtr_ScanRevisor::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                               egp_SpatialGraph& outGraphA) const {
  if (detectorE == nullptr) {
    throw ert_Error(
        "%s:\nno detector specified",
        "float vtr_ScanRevisor::process( const eim_Image& imageA, const egp_SpatialGraph& "
        "inGraphA, egp_SpatialGraph& outGraphA ) const");
  }
  // The window is computed on the input graph, not on the previous output.
  const ets_IntRect window(regionE.box(inGraphA));
  const float distance = refDistanceE.distance3D(inGraphA);
  const ets_Float3DVec pose = vde_poseVec(inGraphA.principalMat(), vde_EULER_CONVENTION_1);
  // The square root splits the ratio evenly around the distance: distance 50 and ratio 4 give 50 /
  // 2 = 25 to 50 * 2 = 100, a range whose ends differ by exactly the ratio.
  const double spread = std::sqrt(static_cast<double>(sizeRatioE));
  detectorE->setScaleRange(static_cast<float>(distance / spread),
                           static_cast<float>(distance * spread));
  // Centres the roll window on the current roll: roll 10 with range 30 searches from -5 over 30
  // degrees.
  detectorE->setRollRange(pose.zE - rollRangeE / 2, rollRangeE);
  detectorE->setPanRange(pose.yE - panRangeE / 2, panRangeE);
  // detectionsE is mutable so this const method can reuse the buffer; it keeps the last call's
  // detections.
  detectorE->process(imageA, window, detectionsE);

  if (detectionsE.size() == 0) return 0;
  // Only the first detection is checked, so activities {-0.5, 2.0} give -1 and leave outGraphA
  // untouched.
  if (detectionsE[0].actE < 0) return -1;
  // The preset -1 is the confidence answered if createGraph leaves it unchanged.
  return vtr_graphOfBest(*detectorE, detectionsE, imageA, outGraphA, -1);
}

float vtr_graphOfBest(const vde_Detector& detectorA, const vde_DetInfoArr& detectionsA,
                      const eim_Image& imageA, egp_SpatialGraph& graphA, float presetA) {
  int32 best = 0;
  for (int32 i = 1; i < detectionsA.size(); ++i) {
    // Strictly greater keeps the earlier of equal activities: {0.2, 0.7, 0.7, 0.1} picks index 1.
    if (detectionsA[i].actE > detectionsA[best].actE) best = i;
  }
  float confidence = presetA;
  detectorA.createGraph(detectionsA[best], imageA, graphA, &confidence);
  return confidence;
}
