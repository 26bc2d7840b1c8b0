/*
 * Implements a pose estimator, a surface estimator and a graph merger. Each is an ebs_Object that
 * can be copied, assigned from an ebs_Object of its own class, and written to or read from a
 * stream behind the version 1.00. The pose estimator fits its stored reference graph to a landmark
 * graph and divides the scale out of the fit. The surface estimator turns its stored graph by a
 * landmark graph's principal matrix. The merger blends two graphs' nodes and principal matrices by
 * two balance weights. Both estimators raise ert_Error from process when their stored graph is
 * empty.
 */
#include "vision/zendrik_legacy/vde/Estimators.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"

namespace {

// These rows of vde_classIdArrG serve as each class's pid and as the class passed to ebs_assignAs.
const ebs_ClassId& linearPoseRow() { return vde_classIdArrG[0x00A]; }
const ebs_ClassId& mergerRow() { return vde_classIdArrG[0x013]; }
const ebs_ClassId& surfaceRow() { return vde_classIdArrG[0x018]; }

// Streamed as the version 1.00, both when written and when checked on read.
constexpr int32 kEstimatorVersion = 100;

}  // namespace

// ---------------------------------------------------------------------------
// vde_LinearPoseEstimator

vde_LinearPoseEstimator::vde_LinearPoseEstimator(const vde_LinearPoseEstimator& estimatorA)
    : ert_RefCounter(), vde_PoseEstimator() {
  *this = estimatorA;
}

// Delegates to the default constructor, then assigns through the ebs_Object overload, so objectA
// must be of this class.
vde_LinearPoseEstimator::vde_LinearPoseEstimator(const ebs_Object& objectA)
    : vde_LinearPoseEstimator() {
  *this = objectA;
}

// ebs_assignAs takes the class row that decides which objects are accepted, and the signature
// string for its errors.
ebs_Object& vde_LinearPoseEstimator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_LinearPoseEstimator>(
      *this, objectA, linearPoseRow(),
      "ebs_Object& vde_LinearPoseEstimator::operator=( const ebs_Object& objectA ) ");
}

vde_PoseEstimator& vde_LinearPoseEstimator::operator=(const vde_PoseEstimator& estimatorA) {
  // Routes through the ebs_Object overload so the class check also applies when only a base
  // reference is at hand.
  operator=(static_cast<const ebs_Object&>(estimatorA));
  return *this;
}

vde_LinearPoseEstimator& vde_LinearPoseEstimator::operator=(
    const vde_LinearPoseEstimator& estimatorA) {
  // Only the reference is copied; the guard skips assigning the ref to itself.
  if (this != &estimatorA) refGraphE = estimatorA.refGraphE;
  return *this;
}

const ebs_ClassId& vde_LinearPoseEstimator::pid() const { return linearPoseRow(); }

// The base object header comes first, then the version, then the single field; read expects them
// in the same order.
esm_OutStream& vde_LinearPoseEstimator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kEstimatorVersion, true);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  return outA;
}

esm_InStream& vde_LinearPoseEstimator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kEstimatorVersion, true);
  ebs_readField(inA, "ref graph =", refGraphE);
  return inA;
}

void vde_LinearPoseEstimator::process(const egp_SpatialGraph& graphA,
                                      ets_Float3DMat& outPoseMatA) const {
  static const char kFunction[] =
      "void vde_LinearPoseEstimator::process( const egp_SpatialGraph& graphA, ets_Float3DMat& "
      "outPoseMatA ) const";
  // Without a reference there is nothing to fit against.
  if (refGraphE.empty()) throw ert_Error("%s:\nref graph missing", kFunction);
  const egp_SpatialGraph& reference =
      static_cast<const egp_SpatialGraph&>(refGraphE.object(egp_SpatialGraph().pid()));
  // The rigid fit maps the reference onto graphA's positions; only its matrix is kept.
  ets_Float3DMat pose = egp_rigidAlt2DFit(reference, graphA).matE;
  // This is the length of the first row, summed in double. For example, a first row (2, 0, 0)
  // gives scale 2, and the whole matrix is halved.
  float scale = static_cast<float>(sqrt(static_cast<double>(pose.a11E) * pose.a11E +
                                        static_cast<double>(pose.a12E) * pose.a12E +
                                        static_cast<double>(pose.a13E) * pose.a13E));
  // When the scale is 0 the fitted matrix is returned unscaled, which avoids dividing by zero.
  if (scale > 0) pose *= 1.0f / scale;
  outPoseMatA = pose;
}

// ---------------------------------------------------------------------------
// vde_StdSurfaceEstimator

vde_StdSurfaceEstimator::vde_StdSurfaceEstimator(const vde_StdSurfaceEstimator& estimatorA)
    : ert_RefCounter(), vde_SurfaceEstimator() {
  *this = estimatorA;
}

vde_StdSurfaceEstimator::vde_StdSurfaceEstimator(const ebs_Object& objectA)
    : vde_StdSurfaceEstimator() {
  *this = objectA;
}

ebs_Object& vde_StdSurfaceEstimator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_StdSurfaceEstimator>(
      *this, objectA, surfaceRow(),
      "ebs_Object& vde_StdSurfaceEstimator::operator=( const ebs_Object& objectA ) ");
}

vde_SurfaceEstimator& vde_StdSurfaceEstimator::operator=(const vde_SurfaceEstimator& estimatorA) {
  operator=(static_cast<const ebs_Object&>(estimatorA));
  return *this;
}

vde_StdSurfaceEstimator& vde_StdSurfaceEstimator::operator=(
    const vde_StdSurfaceEstimator& estimatorA) {
  if (this != &estimatorA) graphE = estimatorA.graphE;
  return *this;
}

// Defers to the base comparison; the stored graph is not compared.
bool vde_StdSurfaceEstimator::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vde_StdSurfaceEstimator::pid() const { return surfaceRow(); }

esm_OutStream& vde_StdSurfaceEstimator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kEstimatorVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "graph = ", graphE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vde_StdSurfaceEstimator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kEstimatorVersion, true);
  // Binary records hold the graph directly after the version, with no block around it.
  if (!inA.ascii()) {
    graphE.read(inA);
    return inA;
  }
  // In text the graph sits inside a block; the key may appear more than once there.
  ebs_readBlock(inA, [&] { ebs_readBlockField(inA, "graph", graphE); });
  return inA;
}

void vde_StdSurfaceEstimator::process(const egp_SpatialGraph& graphA,
                                      egp_SpatialGraph& surfaceA) const {
  if (graphE.empty()) {
    throw ert_Error("%s:\n'graph' is empty",
                    "void vde_StdSurfaceEstimator::process( const egp_SpatialGraph& graphA, "
                    "egp_SpatialGraph& surfaceA ) const");
  }
  // Copies the stored graph into the output through ebs_Object assignment; whatever surfaceA held
  // before is replaced.
  surfaceA = static_cast<const ebs_Object&>(*graphE.ptr());
  // The pose is copied out before the transform, which leaves graphA untouched.
  const ets_Float3DMat pose = graphA.principalMat();
  // Every node is turned about the origin, with all bits selected.
  surfaceA.transform(pose, ets_Float3DVec(0, 0, 0), ebs_BitField(vde_ALL_BITS));
  surfaceA.principalMat(pose);
}

// ---------------------------------------------------------------------------
// vde_StdGraphMerger

vde_StdGraphMerger::vde_StdGraphMerger(const vde_StdGraphMerger& mergerA)
    : vde_StdGraphMerger() {
  *this = mergerA;
}

vde_StdGraphMerger::vde_StdGraphMerger(const ebs_Object& objectA) : vde_StdGraphMerger() {
  *this = objectA;
}

ebs_Object& vde_StdGraphMerger::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_StdGraphMerger>(
      *this, objectA, mergerRow(),
      "ebs_Object& vde_StdGraphMerger::operator=( const ebs_Object& objectA ) ");
}

egp_GraphMerger& vde_StdGraphMerger::operator=(const egp_GraphMerger& mergerA) {
  operator=(static_cast<const ebs_Object&>(mergerA));
  return *this;
}

// The four settings are plain values, so self-assignment needs no guard here.
vde_StdGraphMerger& vde_StdGraphMerger::operator=(const vde_StdGraphMerger& mergerA) {
  useUnmatched1E = mergerA.useUnmatched1E;
  useUnmatched2E = mergerA.useUnmatched2E;
  matBalanceE = mergerA.matBalanceE;
  nodeBalanceE = mergerA.nodeBalanceE;
  return *this;
}

const ebs_ClassId& vde_StdGraphMerger::pid() const { return mergerRow(); }

esm_OutStream& vde_StdGraphMerger::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kEstimatorVersion, true);
  ebs_writeField(outA, "use unmatched 1 = ", useUnmatched1E);
  ebs_writeField(outA, "use unmatched 2 = ", useUnmatched2E);
  ebs_writeField(outA, "mat balance =     ", matBalanceE);
  ebs_writeField(outA, "node balance =    ", nodeBalanceE);
  return outA;
}

esm_InStream& vde_StdGraphMerger::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kEstimatorVersion, true);
  // In binary the four values follow in fixed order, without keys.
  if (!inA.ascii()) {
    inA.read(useUnmatched1E);
    inA.read(useUnmatched2E);
    inA.read(matBalanceE);
    inA.read(nodeBalanceE);
    return inA;
  }
  // In text each value is found by its key, using the same names that write emits.
  ebs_readBlockField(inA, "use unmatched 1", useUnmatched1E);
  ebs_readBlockField(inA, "use unmatched 2", useUnmatched2E);
  ebs_readBlockField(inA, "mat balance", matBalanceE);
  ebs_readBlockField(inA, "node balance", nodeBalanceE);
  return inA;
}

void vde_StdGraphMerger::merge(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                               egp_SpatialGraph& outA) const {
  // mergeInto frees outA first, so when outA aliases an input, the inputs are copied before that
  // input is wiped.
  if (&outA == &graph1A || &outA == &graph2A) {
    egp_SpatialGraph graph1(graph1A);
    egp_SpatialGraph graph2(graph2A);
    mergeInto(graph1, graph2, outA);
  } else {
    mergeInto(graph1A, graph2A, outA);
  }
}

egp_SpatialGraph vde_StdGraphMerger::merge(const egp_SpatialGraph& graph1A,
                                           const egp_SpatialGraph& graph2A) const {
  egp_SpatialGraph merged;
  mergeInto(graph1A, graph2A, merged);
  return merged;
}

void vde_StdGraphMerger::mergeInto(const egp_SpatialGraph& graph1A,
                                   const egp_SpatialGraph& graph2A, egp_SpatialGraph& outA) const {
  // The output is emptied so that only merged nodes and the mixed matrix remain.
  outA.free();
  // matBalanceE 0 keeps graph1's principal matrix and 1 takes graph2's; at 0.25 each entry is 0.75
  // * p1 + 0.25 * p2.
  const float m1 = 1 - matBalanceE;
  const float m2 = matBalanceE;
  const ets_Float3DMat& p1 = graph1A.principalMat();
  const ets_Float3DMat& p2 = graph2A.principalMat();
  outA.principalMat(ets_Float3DMat(
      m1 * p1.a11E + m2 * p2.a11E, m1 * p1.a12E + m2 * p2.a12E, m1 * p1.a13E + m2 * p2.a13E,
      m1 * p1.a21E + m2 * p2.a21E, m1 * p1.a22E + m2 * p2.a22E, m1 * p1.a23E + m2 * p2.a23E,
      m1 * p1.a31E + m2 * p2.a31E, m1 * p1.a32E + m2 * p2.a32E, m1 * p1.a33E + m2 * p2.a33E));
  // These id lists drive the matching: ids2 finds graph1's partners, and ids1 skips graph2's nodes
  // that were already merged.
  const ebs_IntArr ids1 = graph1A.idArr(ebs_BitField(vde_ALL_BITS));
  const ebs_IntArr ids2 = graph2A.idArr(ebs_BitField(vde_ALL_BITS));
  // At the default 0.5 matched nodes land midway; for example, x 10 and 20 give 15.
  const float w2 = nodeBalanceE;
  const float w1 = 1 - w2;
  for (int32 i = 0; i < graph1A.numberOfNodes(); ++i) {
    int32 id = graph1A.id(i);
    const ets_Float3DVec& a = graph1A.position(i);
    if (ids2.contains(id)) {
      // graph2A's node with the same id, as found by index.
      const ets_Float3DVec& b = graph2A.position(graph2A.index(id));
      egp_SpatialNode& node = outA.addNode();
      node.id(id);
      node.position(ets_Float3DVec(w1 * a.xE + w2 * b.xE, w1 * a.yE + w2 * b.yE,
                                   w1 * a.zE + w2 * b.zE));
    } else if (useUnmatched1E) {
      egp_SpatialNode& node = outA.addNode();
      node.id(id);
      node.position(a);
    }
  }
  // graph2's unmatched nodes are appended, after all of graph1's, only when useUnmatched2E is set.
  if (!useUnmatched2E) return;
  for (int32 i = 0; i < graph2A.numberOfNodes(); ++i) {
    int32 id = graph2A.id(i);
    // Matched ids were already placed by the first loop.
    if (ids1.contains(id)) continue;
    egp_SpatialNode& node = outA.addNode();
    node.id(id);
    node.position(graph2A.position(i));
  }
}
