// Comparing and aligning spatial graphs through the node ids they share,
// pose angles from a graph's principal matrix, the least-squares linear map
// between two position sets, and radial-basis warps between graphs.
//
// Shared-id correspondence: the ids of the first graph's nodes, in its
// order and with repeats, that also occur in the second graph, negative ids
// dropped; point k of the two clusters built from them belongs to shared id
// k, at the node that each graph's look-up by id (egp_RawGraph::indexArr)
// gives. egp_transformMat on graphs pairs nodes by list position instead.
// The forms that take an egp_SharedIds use the pairs given (made once from
// id indexes, IdIndex.h) and give what the graph forms give for graphs with
// those ids.
//
// egp_RigidFit (0x7018, abstract) and egp_StdRigidFit (0x7019) fit a rigid
// pose between two graphs; egp_GraphMetric (0x7014, abstract) and
// egp_StdGraphMetric (0x7015) score two graphs.
#ifndef VISION_ZENDRIK_LEGACY_EGP_ALIGNMENT_H_
#define VISION_ZENDRIK_LEGACY_EGP_ALIGNMENT_H_

#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/IdIndex.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

// The node pairs of the shared-id correspondence of a first and a second
// graph: point k of the two clusters is node index1E[k] of the first graph
// and node index2E[k] of the second.
struct egp_SharedIds {
  egp_SharedIds(const egp_RawGraph& graph1A, const egp_RawGraph& graph2A);
  egp_SharedIds(const egp_IdIndex& index1A, const egp_IdIndex& index2A);

  ebs_IntArr index1E;
  ebs_IntArr index2E;
};

// The transform of the kind that maps graph1A's shared x-y positions onto
// graph2A's (2D clusters), or its 3D positions onto graph2A's.
ets_Float2DAlt egp_float2DAlt(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                              ets_AltType altTypeA);
ets_Float2DAlt egp_float2DAlt(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                              const egp_SharedIds& idsA, ets_AltType altTypeA);
ets_Float3DAlt egp_float3DAlt(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                              ets_AltType altTypeA);
// ege_rigidAlt of graph1A's shared 3D positions onto graph2A's x-y ones.
ets_Float3DAlt egp_rigidAlt2DFit(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A);
ets_Float3DAlt egp_rigidAlt2DFit(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                                 const egp_SharedIds& idsA);

// The x-y similarity in [0, 1] over the shared ids: e / (rms displacement +
// e) with e the smaller spread; 0 below two shared ids or without spread.
float egp_sim(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A);

// Pose angles (radians) of the principal matrix with normalised columns, or
// of graph1A's relative to graph2A's.
float egp_theta(const egp_SpatialGraph& graphA);
float egp_phi(const egp_SpatialGraph& graphA);
float egp_slant(const egp_SpatialGraph& graphA);
float egp_theta(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A);
float egp_phi(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A);
float egp_slant(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A);

// The least-squares linear map from the centred arr1A onto the centred
// arr2A; with planarA and a flat second array its third row is completed
// so that the third column is orthogonal to the others. Arrays of different
// sizes, and a completion without an upper part to complete from, raise
// ert_Error.
ets_Float3DMat egp_transformMat(const ets_Float3DVecArr& arr1A, const ets_Float3DVecArr& arr2A,
                                bool planarA);
// The same over the positions of nodes 0 .. n - 1 of both graphs (n the node
// count of graph1A; graph2A must have as many).
ets_Float3DMat egp_transformMat(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                                bool planarA);

// The radial-basis warp from graph1A's shared x-y positions (3D positions)
// onto graph2A's, solved.
void egp_rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                  ege_RBFMap2D& mapA, ets_AltType altTypeA, ege_RBFType typeA);
ege_RBFMap2D egp_rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                          ets_AltType altTypeA, ege_RBFType typeA);
ege_RBFMap2D egp_rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                          const egp_SharedIds& idsA, ets_AltType altTypeA, ege_RBFType typeA);
void egp_rbfMap3D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                  ege_RBFMap3D& mapA, ets_AltType altTypeA, ege_RBFType typeA);
ege_RBFMap3D egp_rbfMap3D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                          ets_AltType altTypeA, ege_RBFType typeA);

class egp_RigidFit : public ebs_Object {
 public:
  egp_RigidFit() {}
  egp_RigidFit(const egp_RigidFit& fitA) : ert_RefCounter(), ebs_Object(fitA) {}
  ~egp_RigidFit() override {}

  // Accepts egp_RigidFit and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual egp_RigidFit& operator=(const egp_RigidFit& fitA);
  // The transform mapping the source graph onto the destination graph.
  virtual ets_Float3DAlt alt(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const = 0;
};

class egp_StdRigidFit : public egp_RigidFit {
 public:
  egp_StdRigidFit() : limitSrcToXYE(false), limitDstToXYE(false) {}
  egp_StdRigidFit(bool limitSrcToXYA, bool limitDstToXYA)
      : limitSrcToXYE(limitSrcToXYA), limitDstToXYE(limitDstToXYA) {}
  egp_StdRigidFit(const egp_StdRigidFit& fitA)
      : ert_RefCounter(), egp_RigidFit(fitA), limitSrcToXYE(fitA.limitSrcToXYE),
        limitDstToXYE(fitA.limitDstToXYE) {}
  explicit egp_StdRigidFit(const ebs_Object& objectA);
  ~egp_StdRigidFit() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // Version 1.00 (number only); "limit src to xy = ", "limit dst to xy = ".
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A key that is missing keeps its flag.
  esm_InStream& read(esm_InStream& inA) override;

  egp_RigidFit& operator=(const egp_RigidFit& fitA) override;
  // Both limited: the 2D rigid fit with z scaled alike; only the
  // destination: ege_rigidAlt; neither: the 3D rigid fit. Only the source
  // limited is refused.
  ets_Float3DAlt alt(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const override;
  virtual egp_StdRigidFit& operator=(const egp_StdRigidFit& fitA);

  bool limitSrcToXYE;
  bool limitDstToXYE;
};

class egp_GraphMetric : public ebs_Object {
 public:
  egp_GraphMetric() {}
  egp_GraphMetric(const egp_GraphMetric& metricA) : ert_RefCounter(), ebs_Object(metricA) {}
  ~egp_GraphMetric() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any egp_GraphMetric.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual egp_GraphMetric& operator=(const egp_GraphMetric& metricA);
  virtual float operator()(const egp_Graph& graph1A, const egp_Graph& graph2A) const;
  virtual float sim(const egp_Graph& graph1A, const egp_Graph& graph2A) const = 0;
};

class egp_StdGraphMetric : public egp_GraphMetric {
 public:
  egp_StdGraphMetric() {}
  egp_StdGraphMetric(const egp_StdGraphMetric& metricA) : ert_RefCounter(), egp_GraphMetric(metricA) {}
  explicit egp_StdGraphMetric(const ebs_Object& objectA) { *this = objectA; }
  ~egp_StdGraphMetric() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The version 1.00 (number only); no fields.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  egp_GraphMetric& operator=(const egp_GraphMetric& metricA) override;
  // egp_sim of two spatial graphs (another graph class raises ert_Error).
  float sim(const egp_Graph& graph1A, const egp_Graph& graph2A) const override;
  virtual egp_StdGraphMetric& operator=(const egp_StdGraphMetric& metricA);
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_ALIGNMENT_H_
