/*
 * Estimates a pose matrix from two model points. Each model graph is placed on the face graph by a
 * rigid 2D fit over the node ids it shares with the face, and the direction between the two placed
 * points gives the matrix. process resolves both graph references, then gets each graph's Model
 * from a mutable cache slot, which is rebuilt whenever the graph or the id no longer matches. It
 * then takes the points, computes the fits and builds the rows. Assignment copies the settings but
 * empties both slots, so a copy indexes its models on its own first call.
 */
#include "vision/zendrik_legacy/vlf/TwoPointPoseEstimator.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/NodeSnapshot.h"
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
  // An empty reference and a reference to something other than a spatial graph are refused alike,
  // with the graph's number, 1 or 2.
  const egp_SpatialGraph* graph =
      refA.empty() ? nullptr : ebs_objectAs<egp_SpatialGraph>(*refA.ptr(), vlf_graphRow());
  if (graph == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect graph %i", kEstimatorProcess, numberA);
  }
  return *graph;
}

}  // namespace

// A model graph's nodes with the index of their ids, and where the first
// node with the point's id is (-1: nowhere).
class vlf_TwoPointPoseEstimator::Model {
 public:
  // indexE is fixed here from the graph as it is now; madeFrom tells when it has gone stale.
  Model(const egp_SpatialGraph& graphA, int32 idA)
      : nodesE(graphA), idE(idA), indexE(graphA.index(idA)) {}

  bool madeFrom(const egp_SpatialGraph& graphA, int32 idA) const {
    // Both the id and the node snapshot must match. A change to either one makes model() build a
    // new Model.
    return idE == idA && nodesE.matches(graphA);
  }
  const egp_IdIndex& ids() const { return nodesE.ids(); }

  // The position of the point's node in the model graph; an id the graph
  // does not hold is a configuration error.
  const ets_Float3DVec& point(const egp_SpatialGraph& graphA, int32 numberA) const {
    // The message gives the graph number, the id and the graph number again. For example, id2E 77
    // on graph 2 gives "id 2 (77) is not a node of graph 2".
    if (indexE < 0) {
      throw ert_Error("%s:\nid %i (%i) is not a node of graph %i", kEstimatorProcess, numberA, idE,
                      numberA);
    }
    return graphA.position(indexE);
  }

 private:
  egp_NodeSnapshot nodesE;
  int32 idE;
  int32 indexE;
};

vlf_TwoPointPoseEstimator::vlf_TwoPointPoseEstimator()
    : id1E(0), id2E(0), sphericZCorrectionE(false) {}

// The fields get their defaults before the assignment, which copies the settings and leaves both
// cache slots empty.
vlf_TwoPointPoseEstimator::vlf_TwoPointPoseEstimator(const vlf_TwoPointPoseEstimator& estimatorA)
    : ert_RefCounter(), vde_PoseEstimator(), id1E(0), id2E(0), sphericZCorrectionE(false) {
  *this = estimatorA;
}

vlf_TwoPointPoseEstimator::vlf_TwoPointPoseEstimator(const ebs_Object& objectA)
    : vlf_TwoPointPoseEstimator() {
  *this = objectA;
}

vlf_TwoPointPoseEstimator::~vlf_TwoPointPoseEstimator() {}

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
  // The caches are emptied rather than copied, so the target never uses a Model built from graphs
  // it does not hold.
  model1E.reset();
  model2E.reset();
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
  // Graph 1 is resolved first, so when both graphs are missing the error names graph 1.
  const egp_SpatialGraph& graph1 = modelGraph(graph1E, 1);
  const egp_SpatialGraph& graph2 = modelGraph(graph2E, 2);
  const Model& model1 = model(graph1, id1E, model1E);
  const Model& model2 = model(graph2, id2E, model2E);
  const ets_Float3DVec p1 = model1.point(graph1, 1);
  const ets_Float3DVec p2 = model2.point(graph2, 2);
  const egp_IdIndex faceIds(graphA);
  // Each fit uses only the node ids that the model and the face share. faceIds is built once and
  // serves both fits.
  ets_Float3DAlt fit1 = egp_rigidAlt2DFit(graph1, graphA, egp_SharedIds(model1.ids(), faceIds));
  ets_Float3DAlt fit2 = egp_rigidAlt2DFit(graph2, graphA, egp_SharedIds(model2.ids(), faceIds));
  // Each point is placed by its own fit. For example, identity fits with p1 at (0,0,0) and p2 at
  // (0,6,8) give d = (0,6,8).
  ets_Float3DVec d = fit2 * p2 - fit1 * p1;
  if (sphericZCorrectionE) {
    const ets_Float3DMat& m = fit1.matE;
    // The length of the first row of fit1's matrix serves as its scale, and it scales the model
    // distance between both points.
    double scale = sqrt(static_cast<double>(m.a11E) * m.a11E + static_cast<double>(m.a12E) * m.a12E +
                        static_cast<double>(m.a13E) * m.a13E);
    float length = static_cast<float>((p2 - p1).norm() * scale);
    float depth2 = length * length - d.xE * d.xE - d.yE * d.yE;
    // In the example, length 10 with d.x 0 and d.y 6 gives depth2 64 and d.z 8. When the placed
    // in-plane distance exceeds the scaled model distance, d.z becomes 0.
    d.zE = depth2 > 0 ? sqrtf(depth2) : 0.0f;
  }
  d.normalize();
  // In the example, d normalised to (0,0.6,0.8) gives the rows (0.8,0,0), (0,0.8,-0.6) and
  // (0,0.6,0.8).
  outPoseMatA = ets_Float3DMat(d.zE, 0, -d.xE, 0, d.zE, -d.yE, d.xE, d.yE, d.zE);
}

const vlf_TwoPointPoseEstimator::Model& vlf_TwoPointPoseEstimator::model(
    const egp_SpatialGraph& graphA, int32 idA, std::unique_ptr<const Model>& slotA) {
  // A missing slot, or one made from another graph or id, is replaced. The old Model is freed
  // before the new one is built.
  if (slotA == nullptr || !slotA->madeFrom(graphA, idA)) {
    slotA.reset();
    slotA = std::make_unique<const Model>(graphA, idA);
  }
  return *slotA;
}
