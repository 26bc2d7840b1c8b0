/*
 * Implements two graph operators. vop_EigenShapeMap checks the model's sizes, then rigidly aligns
 * a copy of the input onto refGraphE with mirroring. It warps the reference nodes onto the aligned
 * input with a linear RBF map, projects their 2D positions onto the rows of eigenMatE around avgE,
 * rebuilds them and moves them back with the inverse alignment. vop_InsertNodesGraphOp writes
 * nodes as weighted sums of other nodes' positions, taking the nodeParamE entries in order on the
 * graph itself, so an earlier result can feed a later entry. Both store a versioned header
 * followed by named fields.
 */
#include "vision/zendrik_legacy/vop/GraphOp.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"

namespace {

constexpr int32 kGraphOpVersion = 100;

// The class row under which each node-param value is fetched as an ebs_ObjectISet.
const ebs_ClassId& objectISetRow() { return ebs_classIdArrG[41]; }

const char* const kEigenMap =
    "void vop_EigenShapeMap::map( const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) "
    "const";

}  // namespace

// ---------------------------------------------------------------------------
// vop_EigenShapeMap

vop_EigenShapeMap& vop_EigenShapeMap::operator=(const vop_EigenShapeMap& mapA) {
  egp_SpatialMap::operator=(mapA);
  refGraphE = mapA.refGraphE;
  avgE = mapA.avgE;
  eigenMatE = mapA.eigenMatE;
  subDimE = mapA.subDimE;
  return *this;
}

ebs_Object& vop_EigenShapeMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_EigenShapeMap::operator=( const ebs_Object& objectA ) ");
}

egp_SpatialMap& vop_EigenShapeMap::operator=(const egp_SpatialMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_EigenShapeMap::pid() const { return vop_classIdArrG[0x10]; }

esm_OutStream& vop_EigenShapeMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kGraphOpVersion);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "avg =       ", avgE);
  ebs_writeField(outA, "eigen mat = ", eigenMatE);
  ebs_writeField(outA, "sub dim =   ", subDimE);
  return outA;
}

esm_InStream& vop_EigenShapeMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kGraphOpVersion);
  ebs_readField(inA, "ref graph =", refGraphE);
  ebs_readField(inA, "avg =", avgE);
  ebs_readField(inA, "eigen mat =", eigenMatE);
  ebs_readField(inA, "sub dim =", subDimE);
  return inA;
}

void vop_EigenShapeMap::map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const {
  const int32 nodes = refGraphE.numberOfNodes();
  const int32 values = 2 * nodes;
  // Every size check runs before outGraphA is touched.
  if (nodes == 0) throw ert_Error("%s:\nthe reference graph has no nodes", kEigenMap);
  if (avgE.size() != values) {
    throw ert_Error("%s:\n'avg' has %i values, the reference graph %i nodes", kEigenMap,
                    avgE.size(), nodes);
  }
  for (int32 i = 0; i < eigenMatE.size(); ++i) {
    if (eigenMatE[i].size() != values) {
      throw ert_Error("%s:\nrow %i of 'eigen mat' has %i values, the reference graph %i nodes",
                      kEigenMap, i, eigenMatE[i].size(), nodes);
    }
  }
  const ebs_BitField all(0xFFFFFFFF);
  // The input is copied so it stays unchanged while being aligned.
  egp_SpatialGraph graph(inGraphA);
  // alt moves the input's frame onto the reference; its inverse is used at the end.
  ets_Float2DAlt alt = egp_float2DAlt(graph, refGraphE, ets_RIGID_MIRROR);
  graph.transform(ets_Float3DAlt(alt), all);
  // The RBF map fitted from the reference to the aligned input is kept in the mutable rbfMapE.
  egp_rbfMap2D(refGraphE, graph, rbfMapE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  // The reference's own positions warped onto the input give the shape that is projected.
  ege_Cluster2D points = refGraphE.clusterXY(all);
  points.transform(rbfMapE);

  ets_FloatVec shape;
  shape.size(values, false);
  // x and y are interleaved per node, 2 * nodes values, the layout of avgE and of the eigen rows.
  for (int32 i = 0; i < nodes; ++i) {
    shape[2 * i] = points[i].xE;
    shape[2 * i + 1] = points[i].yE;
  }
  if (eigenMatE.size() > 0) {
    ets_FloatVec coefficients = eigenMatE * (shape - avgE);
    // A sub dim of 0 or below keeps every coefficient. For example 2 with 8 rows zeroes
    // coefficients 2 to 7; a value above the row count changes nothing.
    if (subDimE > 0) {
      for (int32 i = subDimE; i < coefficients.size(); ++i) coefficients[i] = 0.0f;
    }
    // Rebuilds the shape as E^T c + avg.
    shape = eigenMatE.transposed() * coefficients + avgE;
  } else {
    // With no eigen rows the mean shape is returned, whatever the input.
    shape = avgE;
  }
  for (int32 i = 0; i < nodes; ++i) points[i] = ets_Float2DVec(shape[2 * i], shape[2 * i + 1]);
  points.transform(alt.inverted());
  // The output takes the reference's nodes and ids; only the x and y positions are replaced.
  outGraphA = refGraphE;
  outGraphA.positionsXY(points);
}

// ---------------------------------------------------------------------------
// vop_InsertNodesGraphOp

vop_InsertNodesGraphOp& vop_InsertNodesGraphOp::operator=(const vop_InsertNodesGraphOp& opA) {
  egp_GraphOperator::operator=(opA);
  nodeParamE = opA.nodeParamE;
  return *this;
}

ebs_Object& vop_InsertNodesGraphOp::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, pid(),
      "ebs_Object& vop_InsertNodesGraphOp::operator=( const ebs_Object& objectA ) ");
}

egp_GraphOperator& vop_InsertNodesGraphOp::operator=(const egp_GraphOperator& opA) {
  operator=(static_cast<const ebs_Object&>(opA));
  return *this;
}

const ebs_ClassId& vop_InsertNodesGraphOp::pid() const { return vop_classIdArrG[0x16]; }

esm_OutStream& vop_InsertNodesGraphOp::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kGraphOpVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "node param = ", nodeParamE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vop_InsertNodesGraphOp::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kGraphOpVersion);
  if (!inA.ascii()) {
    // A binary record holds the set alone, with no block markers.
    nodeParamE.read(inA);
    return inA;
  }
  ebs_readBlock(inA, [&] { ebs_readBlockField(inA, "node param", nodeParamE); });
  return inA;
}

void vop_InsertNodesGraphOp::modify(egp_SpatialGraph& graphA) const {
  // graphA changes inside the loop, so a node written by an earlier entry can be a source of a
  // later one. An error leaves earlier entries applied.
  for (int32 entry = 0; entry < nodeParamE.size(); ++entry) {
    const int32 id = static_cast<int32>(nodeParamE.key(entry));
    const ebs_ObjectISet& weights =
        static_cast<const ebs_ObjectISet&>(nodeParamE[entry].object(objectISetRow()));
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    for (int32 i = 0; i < weights.size(); ++i) {
      const int32 sourceId = static_cast<int32>(weights.key(i));
      // The weight is read as a number; the test shows that text such as "0.25" is accepted.
      const double weight = weights.indexedToDouble(i);
      // A negative index means the source id is not in the graph.
      const int32 source = graphA.index(sourceId);
      if (source < 0) {
        throw ert_Error("%s:\nsource node %i of node %i is not in the graph",
                        "void vop_InsertNodesGraphOp::modify( egp_SpatialGraph& graphA ) const",
                        sourceId, id);
      }
      const ets_Float3DVec& position = graphA.position(source);
      x += weight * position.xE;
      y += weight * position.yE;
      z += weight * position.zE;
    }
    // An id not yet present is appended as the last node; an existing one is overwritten in place.
    int32 index = graphA.index(id);
    if (index < 0) {
      graphA.addNode();
      index = graphA.numberOfNodes() - 1;
    }
    graphA.id(index, id);
    // The sum is accumulated in double and rounded to float only when stored.
    graphA.position(
        index, ets_Float3DVec(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  }
}
