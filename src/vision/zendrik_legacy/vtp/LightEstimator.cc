/*
 * Implements vtp_LightEstimator, a vde_LightEstimator holding a mesh reference, a relative flag
 * and a reference distance, with their stream record. lightVec warps a local copy of the mesh to a
 * graph and checks the graph's reference distance against the image width. It then derives a
 * texture downscale from that distance and the reference value, and returns the light of a
 * vtp_Model built from the warped mesh and the image.
 */
#include "vision/zendrik_legacy/vtp/LightEstimator.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Model.h"

namespace {

const ebs_ClassId& estimatorRow() { return vtp_classIdArrG[8]; }
const ebs_ClassId& meshRowOfTable() { return vtp_classIdArrG[4]; }

constexpr int32 kEstimatorVersion = 100;
constexpr const char* kLightVec =
    "ets_FloatVec vtp_LightEstimator::lightVec( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA ) const";

// The four values returned when the graph's distance is unusable: three zeros, then 1.
ets_FloatVec noEstimate() {
  ets_FloatVec result;
  result.size(4, false);
  result[0] = result[1] = result[2] = 0.0f;
  result[3] = 1.0f;
  return result;
}

}  // namespace

vtp_LightEstimator::vtp_LightEstimator(const vtp_LightEstimator& estimatorA)
    : ert_RefCounter(), vde_LightEstimator(estimatorA) {
  rawInit();
  *this = estimatorA;
}

vtp_LightEstimator::vtp_LightEstimator(const ebs_Object& objectA) : vtp_LightEstimator() {
  *this = objectA;
}

ebs_Object& vtp_LightEstimator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, estimatorRow(),
                      "ebs_Object& vtp_LightEstimator::operator=( const ebs_Object& objectA ) ");
}

vde_LightEstimator& vtp_LightEstimator::operator=(const vde_LightEstimator& estimatorA) {
  // Routing through the ebs_Object conversion refuses a vde_LightEstimator that is not a
  // vtp_LightEstimator, as with any other object.
  operator=(static_cast<const ebs_Object&>(estimatorA));
  return *this;
}

vtp_LightEstimator& vtp_LightEstimator::operator=(const vtp_LightEstimator& estimatorA) {
  if (this == &estimatorA) return *this;
  vde_LightEstimator::operator=(static_cast<const vde_LightEstimator&>(estimatorA));
  meshE = estimatorA.meshE;
  relativeE = estimatorA.relativeE;
  refDistanceE = estimatorA.refDistanceE;
  return *this;
}

const ebs_ClassId& vtp_LightEstimator::pid() const { return estimatorRow(); }

esm_OutStream& vtp_LightEstimator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kEstimatorVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "mesh =     ", meshE);
  ebs_writeField(outA, "relative = ", relativeE);
  ebs_writeField(outA, "ref distance = ", refDistanceE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_LightEstimator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kEstimatorVersion, true);
  // Reads into local copies and commits only after the mesh check, so a failing read leaves all
  // three fields unchanged. The binary order matches write.
  ebs_ObjectRef mesh(meshE);
  bool relative = relativeE;
  vde_RefDistance refDistance(refDistanceE);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "mesh", mesh);
      ebs_readBlockField(inA, "relative", relative);
      ebs_readBlockField(inA, "ref distance", refDistance);
    });
  } else {
    mesh.read(inA);
    inA.read(relative);
    refDistance.read(inA);
  }
  // An empty mesh reference is accepted. A non-empty one must hold a vtp_Mesh or a class derived
  // from it, such as vtp_Model.
  if (!mesh.empty() && ebs_objectAs<vtp_Mesh>(*mesh.ptr(), meshRowOfTable()) == nullptr) {
    throw ert_Error("%s:\nthe mesh reference holds '%s', not a vtp_Mesh",
                    "esm_InStream& vtp_LightEstimator::read( esm_InStream& inA )",
                    mesh.ptr()->pid().name());
  }
  meshE.swap(mesh);
  relativeE = relative;
  refDistanceE = refDistance;
  return inA;
}

ets_FloatVec vtp_LightEstimator::lightVec(const eim_Image& imageA,
                                          const egp_SpatialGraph& graphA) const {
  if (meshE.empty()) throw ert_Error("%s:\nmissing mesh", kLightVec);
  // Warping works on this local mesh, so the stored mesh stays unwarped across calls.
  vtp_Mesh mesh(*meshE.ptr());
  mesh.warpTo(graphA);
  const float d = refDistanceE.distance3D(graphA);
  // A distance that is not above zero (including NaN) or above 10 times the image width gives no
  // estimate. Example: width 640 refuses distances over 6400.
  if (!(d > 0.0f) || static_cast<double>(d) > 10.0 * imageA.width()) return noEstimate();
  // The reference value is the divisor below, so it must be above zero.
  if (!(refDistanceE.valueE > 0.0f)) {
    throw ert_Error("%s:\nthe reference distance value %g is not above 0", kLightVec,
                    static_cast<double>(refDistanceE.valueE));
  }
  // The argument is floor(max(1, d / value)). Example: d = 300 and value = 100 give 3, and d = 50
  // gives 1.
  const int32 downscale = vtp_textureDownscale(
      std::floor(std::max(1.0, static_cast<double>(d) / refDistanceE.valueE)), imageA);
  return vtp_Model(mesh, imageA, false, downscale).light(relativeE);
}
