// vtp_TopologyFit (class id 0x42F003): fits a 3D topology (Topology.h) to
// 2D landmark detections (Detection.h). The iterated rigid fit finds the
// rotation and scale of the model that best explain the detections; the
// shape fit then solves for every node's 3D position, balancing the model's
// pair precisions against the detections' precisions. Results: a 3 x 3 pose
// matrix, fitted positions (x, y in the detections' image frame) or a fitted
// graph, and an error; an error of FLT_MAX means that a linear system could
// not be solved (callers treat errors above 1e30 as failure, and the graph
// form then leaves its outputs unchanged). As a pose estimator it gives the
// rotation of a landmark graph.
//
// Settings: the model ("topology", must hold a vtp_Topology), "default std
// dev" (1, for graph nodes turned into detections), "rigid iterations" (10),
// "isotropic fit" (false: the full shape fit). Record version 1.00 (number
// only): text "{", the four keys padded to 19 characters (read in any
// order), "}"; binary reference, float, int32, bool. Reading refuses a model
// of another class and more than 10000 rigid iterations.
//
// The fits that rotate the model write a work copy of it although they are
// const: one fit object serves one caller at a time.
#ifndef VISION_ZENDRIK_LEGACY_VTP_TOPOLOGY_FIT_H_
#define VISION_ZENDRIK_LEGACY_VTP_TOPOLOGY_FIT_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/Topology.h"

class vtp_TopologyFit : public vde_PoseEstimator {
 public:
  vtp_TopologyFit() { rawInit(); }
  vtp_TopologyFit(const vtp_TopologyFit& fitA);
  explicit vtp_TopologyFit(const ebs_Object& objectA);
  ~vtp_TopologyFit() override {}

  // Accepts vtp_TopologyFit and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  // The rigid fit of the model to the graph's nodes without its scale.
  void process(const egp_SpatialGraph& graphA, ets_Float3DMat& poseA) const override;
  using vde_PoseEstimator::process;

  // The model (a clone) and the three settings.
  virtual vtp_TopologyFit& operator=(const vtp_TopologyFit& fitA);

  void rawInit() {
    defaultStdDevE = 1.0f;
    rigidIterationsE = 10;
    isotropicFitE = false;
  }
  const ebs_ObjectRef& topology() const { return topologyE; }
  // The model becomes a copy of the topology.
  void topology(const vtp_Topology& topologyA) { topologyE = topologyA; }
  float defaultStdDev() const { return defaultStdDevE; }
  int32 rigidIterations() const { return rigidIterationsE; }
  bool isotropicFit() const { return isotropicFitE; }
  void defaultStdDev(float valueA) { defaultStdDevE = valueA; }
  void rigidIterations(int32 valueA) { rigidIterationsE = valueA; }
  void isotropicFit(bool valueA) { isotropicFitE = valueA; }

  // The model becomes a copy of the topology scaled to the size of the
  // graph (the scale of the rigid pose that maps the one onto the other).
  void init(const vtp_Topology& topologyA, const egp_SpatialGraph& graphA);
  // The rigid fit of the model to a detection, or to the graph's nodes as
  // detections of the default standard deviation.
  ets_Float3DMat rigidMat(const vtp_Detection& detectionA) const;
  ets_Float3DMat rigidMat(const egp_SpatialGraph& graphA) const;
  // The shape fit of the unrotated model (isotropic when set).
  float fit(const vtp_Detection& detectionA, ets_FloatVec& pA) const;
  // The rigid fit of the model.
  float fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA) const;
  // The rigid fit, then the shape fit of the rotated model.
  float fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA, ets_FloatVec& pA) const;
  // The same into a graph; rigid and graph are written only on success.
  float fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA,
            egp_SpatialGraph& graphA) const;

  // The full shape fit: positions minimising the shape energy plus the
  // detection energy (node 0's depth, and without detections its image
  // position, drawn towards 0); returns the deformation energy.
  static float fit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                   ets_FloatVec& pA);
  // The same per coordinate with the isotropic pair and detection weights.
  static float isotropicFit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                            ets_FloatVec& pA);
  // The iterated rigid fit (rotation times scale) starting from the
  // identity; fewer than one iteration returns 0 with the identity.
  static float fit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                   int32 iterationsA, ets_Float3DMat& rigidA);

 private:
  // The model, or ert_Error "invalid topology" naming functionA.
  const vtp_Topology& model(const char* functionA) const;
  float shapeFit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                 ets_FloatVec& pA) const;

  ebs_ObjectRef topologyE;
  float defaultStdDevE;
  int32 rigidIterationsE;
  bool isotropicFitE;
  mutable vtp_Topology workE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_TOPOLOGY_FIT_H_
