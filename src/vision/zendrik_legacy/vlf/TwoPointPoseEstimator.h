// vlf_TwoPointPoseEstimator (class 0x42501B): a head-pose estimator that
// takes the direction between two points, each from its own 3D model graph
// placed on the face by a rigid fit of that graph to the face graph's
// positions, and builds the pose matrix from it.
//
// With d the normalised direction from the placed first point to the placed
// second one, the rows of the matrix are (0, 1, 0) x d, d x (1, 0, 0) and d
// (not normalised). With "spheric z correction" the depth of the direction
// is recovered from the model distance of the two points scaled by the first
// fit: d.z = sqrt(max(0, L^2 - d.x^2 - d.y^2)), never negative.
//
// Both model graphs must be set and hold their point's node id; otherwise
// process raises ert_Error.
//
// Each model graph's id index and the node of its point are made on the
// first process() and kept while the graph and the id stay as they were
// (checked on every call, see egp/NodeSnapshot.h): a face then costs a pass
// over the models' nodes and the fits over the nodes it shares with them.
//
// Record after the class header: the version 1.00 alone, then "graph 1 =",
// "graph 2 =" (references), "id 1 =", "id 2 =" (int32) and "spheric z
// correction =" (bool), all required and in this order; binary the same
// values.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TWO_POINT_POSE_ESTIMATOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_TWO_POINT_POSE_ESTIMATOR_H_

#include <memory>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vlf_TwoPointPoseEstimator : public vde_PoseEstimator {
 public:
  vlf_TwoPointPoseEstimator();
  vlf_TwoPointPoseEstimator(const vlf_TwoPointPoseEstimator& estimatorA);
  explicit vlf_TwoPointPoseEstimator(const ebs_Object& objectA);
  ~vlf_TwoPointPoseEstimator() override;

  // Accepts vlf_TwoPointPoseEstimator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA) override;
  virtual vlf_TwoPointPoseEstimator& operator=(const vlf_TwoPointPoseEstimator& estimatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using vde_PoseEstimator::process;
  void process(const egp_SpatialGraph& graphA, ets_Float3DMat& outPoseMatA) const override;

  ebs_ObjectRef graph1E;
  ebs_ObjectRef graph2E;
  int32 id1E;
  int32 id2E;
  bool sphericZCorrectionE;

 private:
  class Model;

  // The model of graphA with its point idA, made again into slotA when the
  // one there came from something else.
  static const Model& model(const egp_SpatialGraph& graphA, int32 idA,
                            std::unique_ptr<const Model>& slotA);

  mutable std::unique_ptr<const Model> model1E;
  mutable std::unique_ptr<const Model> model2E;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_TWO_POINT_POSE_ESTIMATOR_H_
