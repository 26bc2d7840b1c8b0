#include "vision/zendrik_legacy/vlf/TwoPointPoseEstimator.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"

namespace {

const ebs_ClassId& estimatorRow() { return vlf_classIdArrG[0x01B]; }

constexpr int32 kPoseEstimatorVersion = 100;

const char kEstimatorProcess[] =
    "void vlf_TwoPointPoseEstimator::process( const egp_SpatialGraph& graphA, ets_Float3DMat& "
    "outPoseMatA ) const";

// The model graph of a reference, or the error naming which one is wrong.
const egp_SpatialGraph& modelGraph(const ebs_ObjectRef& refA, int32 numberA) {
  const egp_SpatialGraph* graph =
      refA.empty() ? nullptr : ebs_objectAs<egp_SpatialGraph>(*refA.ptr(), vlf_graphRow());
  if (graph == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect graph %i", kEstimatorProcess, numberA);
  }
  return *graph;
}

// The position of the point's node in its model graph; an id the graph does
// not hold is a configuration error.
const ets_Float3DVec& modelPoint(const egp_SpatialGraph& graphA, int32 idA, int32 numberA) {
  int32 index = graphA.index(idA);
  if (index < 0) {
    throw ert_Error("%s:\nid %i (%i) is not a node of graph %i", kEstimatorProcess, numberA, idA,
                    numberA);
  }
  return graphA.position(index);
}

}  // namespace

vlf_TwoPointPoseEstimator::vlf_TwoPointPoseEstimator(const vlf_TwoPointPoseEstimator& estimatorA)
    : ert_RefCounter(), vde_PoseEstimator(), id1E(0), id2E(0), sphericZCorrectionE(false) {
  *this = estimatorA;
}

vlf_TwoPointPoseEstimator::vlf_TwoPointPoseEstimator(const ebs_Object& objectA)
    : vlf_TwoPointPoseEstimator() {
  *this = objectA;
}

ebs_Object& vlf_TwoPointPoseEstimator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_TwoPointPoseEstimator>(
      *this, objectA, estimatorRow(),
      "ebs_Object& vlf_TwoPointPoseEstimator::operator=( const ebs_Object& objectA ) ");
}

vde_PoseEstimator& vlf_TwoPointPoseEstimator::operator=(const vde_PoseEstimator& estimatorA) {
  operator=(static_cast<const ebs_Object&>(estimatorA));
  return *this;
}

vlf_TwoPointPoseEstimator& vlf_TwoPointPoseEstimator::operator=(
    const vlf_TwoPointPoseEstimator& estimatorA) {
  if (this == &estimatorA) return *this;
  graph1E = estimatorA.graph1E;
  graph2E = estimatorA.graph2E;
  id1E = estimatorA.id1E;
  id2E = estimatorA.id2E;
  sphericZCorrectionE = estimatorA.sphericZCorrectionE;
  return *this;
}

const ebs_ClassId& vlf_TwoPointPoseEstimator::pid() const { return estimatorRow(); }

esm_OutStream& vlf_TwoPointPoseEstimator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPoseEstimatorVersion, true);
  ebs_writeField(outA, "graph 1 =              ", graph1E);
  ebs_writeField(outA, "graph 2 =              ", graph2E);
  ebs_writeField(outA, "id 1 =                 ", id1E);
  ebs_writeField(outA, "id 2 =                 ", id2E);
  ebs_writeField(outA, "spheric z correction = ", sphericZCorrectionE);
  return outA;
}

esm_InStream& vlf_TwoPointPoseEstimator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPoseEstimatorVersion, true);
  ebs_readField(inA, "graph 1 =", graph1E);
  ebs_readField(inA, "graph 2 =", graph2E);
  ebs_readField(inA, "id 1 =", id1E);
  ebs_readField(inA, "id 2 =", id2E);
  ebs_readField(inA, "spheric z correction =", sphericZCorrectionE);
  return inA;
}

void vlf_TwoPointPoseEstimator::process(const egp_SpatialGraph& graphA,
                                        ets_Float3DMat& outPoseMatA) const {
  const egp_SpatialGraph& graph1 = modelGraph(graph1E, 1);
  const egp_SpatialGraph& graph2 = modelGraph(graph2E, 2);
  const ets_Float3DVec p1 = modelPoint(graph1, id1E, 1);
  const ets_Float3DVec p2 = modelPoint(graph2, id2E, 2);
  ets_Float3DAlt fit1 = egp_rigidAlt2DFit(graph1, graphA);
  ets_Float3DAlt fit2 = egp_rigidAlt2DFit(graph2, graphA);
  ets_Float3DVec d = fit2 * p2 - fit1 * p1;
  if (sphericZCorrectionE) {
    const ets_Float3DMat& m = fit1.matE;
    double scale = sqrt(static_cast<double>(m.a11E) * m.a11E + static_cast<double>(m.a12E) * m.a12E +
                        static_cast<double>(m.a13E) * m.a13E);
    float length = static_cast<float>((p2 - p1).norm() * scale);
    float depth2 = length * length - d.xE * d.xE - d.yE * d.yE;
    d.zE = depth2 > 0 ? sqrtf(depth2) : 0.0f;
  }
  d.normalize();
  outPoseMatA = ets_Float3DMat(d.zE, 0, -d.xE, 0, d.zE, -d.yE, d.xE, d.yE, d.zE);
}
