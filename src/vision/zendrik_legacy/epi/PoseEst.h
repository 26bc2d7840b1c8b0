// epi_PoseEst (class 0xB014): the module that estimates the head pose from
// the carrier's 2D landmark graph and a 3D reference graph, and stores it as
// the principal matrix of the output graph (converter conventions:
// CopyCnv.h; it processes approved carriers only).
//
// Mode epi_LINEAR_RANSAC tries every reference triangle (a, b, c) of node
// list indices whose three nodes the input graph has (matched by node id)
// and the select group mask picks: the triangle's frontal plane mapped onto
// the image gives a scaled rotation (weak perspective, tried with and
// without the mirror ambiguity), scored by the root mean square distance of
// the reprojected nodes that both masks pick. With a maximal average node
// deviation of 0 or less the best pose wins; with a positive limit D the
// poses within it are averaged (scale and the z, y, x angles) with weights
// (D - deviation)^2. Without any pose the least-squares linear map of all
// matched nodes is taken. Node positions do not change.
//
// The frontal frames of the triangles depend only on the reference and are
// prepared once; a preparation that fails (no triangles, no reference, a
// triangle whose corners lie on one line) is retried, and fails again, on
// every later carrier until the configuration changes. The node lookup is
// built for every graph.
//
// Record after the module base block: version 2.02; "in graph id =", "out
// graph id =", "select group mask =", "evaluation group mask =", "pose
// estimation mode =", "reference graph " and an object or file reference,
// "triangle arr =", "maximal average node deviation ="; then the closing
// comment. Records of 2.01 and older carry a dropped "trafo threshold ="
// before the last field; those of 2.00 and older name the reference in the
// older file-reference form. Triangle corners that are negative, or lie past
// a reference held in the record, are refused.
#ifndef VISION_ZENDRIK_LEGACY_EPI_POSE_EST_H_
#define VISION_ZENDRIK_LEGACY_EPI_POSE_EST_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"

class epi_PoseEst : public epi_Module {
 public:
  epi_PoseEst();
  epi_PoseEst(const epi_PoseEst& estA);
  explicit epi_PoseEst(const ebs_Object& objectA);
  ~epi_PoseEst() override {}

  // Accepts epi_PoseEst (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and the configuration; preparation runs again.
  epi_PoseEst& operator=(const epi_PoseEst& estA);
  // The configuration equal, references by name or by object.
  bool operator==(const epi_PoseEst& estA) const;
  using ebs_Object::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Loads the reference and makes it part of the module (ert_Error when it
  // is not accessible).
  void collectivate() override;
  // Releases the reference, the triangles and what was prepared.
  void free() override;
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The estimate described above.
  void inProcess() const override;
  // Prepares the triangles (mode epi_LINEAR_RANSAC); the module counts as
  // prepared once this succeeded.
  void init() const;

  // Setters that make preparation run again.
  void referenceGraphFRef(const ebs_ObjectFRef& refA);
  void triangleArr(const ets_Int3DVecArr& trianglesA);
  const ebs_ObjectFRef& referenceGraphFRef() const { return referenceGraphE; }
  const ets_Int3DVecArr& triangleArr() const { return triangleArrE; }
  bool prepared() const { return preparedE; }

  // One hypothesis into the weighted average: skipped when its deviation
  // exceeds the limit; else the angles of the matrix with unit columns, and
  // the scale, enter with the weight (limit - deviation)^2.
  void accumulateTrafo(const ets_Float3DMat& matA, float scaleA, float deviationA) const;
  // The average as scale Rz(z) Ry(y) Rx(x); false (and matA unchanged)
  // without weight.
  bool computeAvgTrafo(ets_Float3DMat& matA) const;
  float totalWeight() const { return totalWeightE; }
  // z, y, x angles (radians) of a rotation matrix.
  static void extractAngles(const ets_Float3DMat& matA, float& zA, float& yA, float& xA);

  epi_DCRID inGraphIdE;
  epi_DCRID outGraphIdE;
  ebs_BitField selectGroupMaskE;
  ebs_BitField evaluationGroupMaskE;
  epi_PoseEstMode poseEstModeE;
  float maxAvgNodeDeviationE;

 private:
  void linearRansacInit() const;
  bool linearRansacProcess(egp_SpatialGraph& graphA) const;
  bool triangleValid(const ets_Int3DVec& triangleA, const egp_SpatialGraph& graphA) const;
  float avgNodeDeviation(const egp_SpatialGraph& graphA, const ets_Float3DMat& matA,
                         const ets_Float3DVec& anchor3DA, const ets_Float2DVec& anchor2DA) const;
  void initIndexLookup(const egp_SpatialGraph& graphA) const;
  void computeTransformMat(egp_SpatialGraph& graphA) const;
  // The reference graph, loaded when only named: accessible and a spatial
  // graph that is no raw graph, else ert_Error.
  const egp_SpatialGraph& referenceGraph() const;

  ebs_ObjectFRef referenceGraphE;
  ets_Int3DVecArr triangleArrE;

  mutable bool preparedE;
  mutable ets_Float3DMatArr frontalMatArrE;
  mutable ets_Float2DVecArr frontalEdge1ArrE;
  mutable ets_Float2DVecArr frontalEdge2ArrE;
  mutable ebs_IntArr indexLookupE;
  mutable float scaleSumE;
  mutable float zSumE;
  mutable float ySumE;
  mutable float xSumE;
  mutable float totalWeightE;
  mutable bool poseFoundE;
};

class epi_PoseEstPtr : public epi_TypedModulePtr<epi_PoseEst> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_POSE_EST_H_
