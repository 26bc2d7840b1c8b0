// The operator module's graph operators.
//
// - vop_EigenShapeMap (0x42C010, a spatial map): fits a statistical shape
//   model to a graph. The input is aligned to "ref graph" (rigid with
//   mirroring), the reference's nodes are warped onto it, the shape is
//   projected onto the leading rows of "eigen mat" around "avg" ("sub dim"
//   rows; -1 or 0: all) and rebuilt, and the result is moved back into the
//   input's frame. The output has the reference's nodes (z = 0). Record
//   (version 100): "ref graph = ", "avg =       ", "eigen mat = ",
//   "sub dim =   " (all required); binary the same values.
// - vop_InsertNodesGraphOp (0x42C016, a graph operator): inserts or
//   overwrites nodes at fixed linear combinations of other nodes'
//   positions. "node param" maps a node id to an ebs_ObjectISet of (source
//   id, weight) entries; entries run in the set's order, so a node set by an
//   earlier entry can serve as a source. Record (version 100): the block
//   "{ node param = <set> }"; binary the set.
//
// Models whose sizes disagree and sources the graph lacks raise ert_Error;
// the output may then be partly written.
#ifndef VISION_ZENDRIK_LEGACY_VOP_GRAPH_OP_H_
#define VISION_ZENDRIK_LEGACY_VOP_GRAPH_OP_H_

#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/GraphMerger.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/egp/SpatialMap.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class vop_EigenShapeMap : public egp_SpatialMap {
 public:
  vop_EigenShapeMap() : subDimE(-1) {}
  vop_EigenShapeMap(const egp_SpatialGraph& refGraphA, const ets_FloatVec& avgA,
                    const ets_FloatMat& eigenMatA, int32 subDimA)
      : refGraphE(refGraphA), avgE(avgA), eigenMatE(eigenMatA), subDimE(subDimA) {}
  vop_EigenShapeMap(const vop_EigenShapeMap& mapA)
      : ert_RefCounter(), egp_SpatialMap(), subDimE(-1) {
    *this = mapA;
  }
  explicit vop_EigenShapeMap(const ebs_Object& objectA) : vop_EigenShapeMap() { *this = objectA; }
  ~vop_EigenShapeMap() override {}

  // Copies the four fields.
  vop_EigenShapeMap& operator=(const vop_EigenShapeMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_SpatialMap& operator=(const egp_SpatialMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using egp_SpatialMap::map;
  // outGraphA: the model's fit of inGraphA. A model without nodes, an "avg"
  // or an eigen row that is not 2 values per node, and alignment failures
  // raise ert_Error.
  void map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const override;

 private:
  egp_SpatialGraph refGraphE;
  ets_FloatVec avgE;
  ets_FloatMat eigenMatE;
  int32 subDimE;

  mutable ege_RBFMap2D rbfMapE;
};

class vop_InsertNodesGraphOp : public egp_GraphOperator {
 public:
  vop_InsertNodesGraphOp() {}
  vop_InsertNodesGraphOp(const vop_InsertNodesGraphOp& opA)
      : ert_RefCounter(), egp_GraphOperator() {
    *this = opA;
  }
  explicit vop_InsertNodesGraphOp(const ebs_Object& objectA) { *this = objectA; }
  ~vop_InsertNodesGraphOp() override {}

  vop_InsertNodesGraphOp& operator=(const vop_InsertNodesGraphOp& opA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_GraphOperator& operator=(const egp_GraphOperator& opA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Sets every node of "node param" in the graph. A value that is not an
  // ebs_ObjectISet, a weight that is not a number and a source id the graph
  // lacks raise ert_Error.
  void modify(egp_SpatialGraph& graphA) const override;

  ebs_ObjectISet& nodeParam() { return nodeParamE; }
  const ebs_ObjectISet& nodeParam() const { return nodeParamE; }

 private:
  ebs_ObjectISet nodeParamE;
};

#endif  // VISION_ZENDRIK_LEGACY_VOP_GRAPH_OP_H_
