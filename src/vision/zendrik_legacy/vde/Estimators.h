// Three strategy classes of the detector engine, configured from module
// files:
// - vde_LinearPoseEstimator (class 0x41F00A): fits a 3D reference graph to a
//   landmark graph's positions; the fit's rotation, its scale removed, is the
//   pose matrix.
// - vde_StdSurfaceEstimator (class 0x41F018): the stored frontal surface
//   graph rotated by the landmark graph's principal matrix.
// - vde_StdGraphMerger (class 0x41F013): merges two graphs node by node:
//   matched ids at the node-balance point between the two positions, the
//   first graph's unmatched nodes (and, if asked, the second's) as they are,
//   the principal matrices mixed by the matrix balance.
//
// Records after the class header, each with the version 1.00 alone:
// "ref graph = " and the reference; "{", "graph = " and the reference, "}"
// (the key may repeat inside the block); "use unmatched 1 = ",
// "use unmatched 2 = " (bools), "mat balance =     ", "node balance =    "
// (floats), each optional when read. Binary forms the same values.
#ifndef VISION_ZENDRIK_LEGACY_VDE_ESTIMATORS_H_
#define VISION_ZENDRIK_LEGACY_VDE_ESTIMATORS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/GraphMerger.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vde_LinearPoseEstimator : public vde_PoseEstimator {
 public:
  vde_LinearPoseEstimator() {}
  vde_LinearPoseEstimator(const vde_LinearPoseEstimator& estimatorA);
  explicit vde_LinearPoseEstimator(const ebs_Object& objectA);
  ~vde_LinearPoseEstimator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA) override;
  virtual vde_LinearPoseEstimator& operator=(const vde_LinearPoseEstimator& estimatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using vde_PoseEstimator::process;
  // The rigid fit's matrix divided by the length of its first row (left as
  // fitted when that length is 0).
  void process(const egp_SpatialGraph& graphA, ets_Float3DMat& outPoseMatA) const override;

  ebs_ObjectRef refGraphE;
};

class vde_StdSurfaceEstimator : public vde_SurfaceEstimator {
 public:
  vde_StdSurfaceEstimator() {}
  vde_StdSurfaceEstimator(const vde_StdSurfaceEstimator& estimatorA);
  explicit vde_StdSurfaceEstimator(const ebs_Object& objectA);
  ~vde_StdSurfaceEstimator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_SurfaceEstimator& operator=(const vde_SurfaceEstimator& estimatorA) override;
  virtual vde_StdSurfaceEstimator& operator=(const vde_StdSurfaceEstimator& estimatorA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using vde_SurfaceEstimator::process;
  // The stored graph with every node turned by graphA's principal matrix
  // about the origin; its principal matrix becomes graphA's.
  void process(const egp_SpatialGraph& graphA, egp_SpatialGraph& surfaceA) const override;

  ebs_ObjectRef graphE;
};

class vde_StdGraphMerger : public egp_GraphMerger {
 public:
  vde_StdGraphMerger()
      : useUnmatched1E(true), useUnmatched2E(false), matBalanceE(0.0f), nodeBalanceE(0.5f) {}
  vde_StdGraphMerger(const vde_StdGraphMerger& mergerA);
  explicit vde_StdGraphMerger(const ebs_Object& objectA);
  ~vde_StdGraphMerger() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_GraphMerger& operator=(const egp_GraphMerger& mergerA) override;
  virtual vde_StdGraphMerger& operator=(const vde_StdGraphMerger& mergerA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // outA may be one of the inputs: the merge then reads copies of them.
  void merge(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
             egp_SpatialGraph& outA) const override;
  egp_SpatialGraph merge(const egp_SpatialGraph& graph1A,
                         const egp_SpatialGraph& graph2A) const override;

  bool useUnmatched1E;
  bool useUnmatched2E;
  float matBalanceE;
  float nodeBalanceE;

 private:
  void mergeInto(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                 egp_SpatialGraph& outA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_ESTIMATORS_H_
