// vpf_EigenShapeMap (class id 0x41C016): a statistical shape constraint for
// landmark graphs. The input graph (some nodes may be missing) is aligned to
// the reference graph by a rigid map that may mirror, completed by a linear
// radial-basis warp, projected onto the leading eigen shapes of the shape
// model and reconstructed, then mapped back into the input's frame. The
// output has the reference graph's nodes, ids and order.
//
// Record (version 1.00, number only): "ref graph = " (the graph's record),
// "avg =       " (the mean shape (x0, y0, x1, y1, ...) in reference node
// order), "eigen mat = " (one eigen shape a row), "sub dim =   " (int32, the
// eigen shapes kept; 0 or less keeps all), one a line; binary the same
// values. A mean shape or eigen row whose length is not twice the reference
// node count, or a reference node without group bits, is refused.
#ifndef VISION_ZENDRIK_LEGACY_VPF_EIGEN_SHAPE_MAP_H_
#define VISION_ZENDRIK_LEGACY_VPF_EIGEN_SHAPE_MAP_H_

#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialMap.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class vpf_EigenShapeMap : public egp_SpatialMap {
 public:
  vpf_EigenShapeMap() : subDimE(-1) {}
  vpf_EigenShapeMap(const vpf_EigenShapeMap& mapA);
  explicit vpf_EigenShapeMap(const ebs_Object& objectA);
  ~vpf_EigenShapeMap() override {}

  // Accepts vpf_EigenShapeMap and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using egp_SpatialMap::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  egp_SpatialMap& operator=(const egp_SpatialMap& mapA) override;
  // The constrained graph (one thread at a time: the warp is kept inside
  // the map). Fields that do not fit together raise ert_Error; an input
  // sharing too few node ids with the reference raises the alignment's
  // error, and the output is then not written.
  void map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const override;
  using egp_SpatialMap::map;

  // Copies the reference graph, the mean shape, the eigen matrix and the
  // sub-space dimension.
  virtual vpf_EigenShapeMap& operator=(const vpf_EigenShapeMap& mapA);

  // Raises ert_Error naming functionA unless the fields fit together.
  void checkIntegrity(const char* functionA) const;

  egp_SpatialGraph refGraphE;
  ets_FloatVec avgE;
  ets_FloatMat eigenMatE;
  int32 subDimE;

 private:
  mutable ege_RBFMap2D warpE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_EIGEN_SHAPE_MAP_H_
