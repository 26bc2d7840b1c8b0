// vde_LandmarkerModule (class 0x41F014): the processing module that refines
// the landmark graph of a found face.
//
// in() runs the local detector on the carrier's image (with "allow color"
// and a chrominance slot, the luminance/chrominance image) and refines
// epi_MAIN_SPATIAL_GRAPH in place; then, each when set: the graph operator
// modifies the graph, the pose estimator sets its principal matrix, the
// light estimator fills epi_LIGHT_INFO and the surface estimator
// epi_SURFACE_GRAPH. epi_POSE_INFO gets the graph's (tilt, pan, roll) in
// degrees (Euler convention 1). epi_TOOLKIT_GRAPH gets the "sdk graph" warped
// onto the refined graph (by a radial-basis map over their shared node ids;
// it keeps its own ids and takes the refined graph's principal matrix) or,
// without one, a copy of the refined graph; the box rule, when set, gives
// epi_TOOLKIT_BOUNDING_BOX from it. The local detector's confidence, mapped
// by "conf map" when set, becomes the carrier's confidence and the "lm-conf"
// attribute; epi_LM_ID holds the module id; the carrier is approved.
//
// Record after the module base: the version 1.03 alone, then a "{ ... }"
// block of "allow color =" (bool), "local detector =", "graph operator =",
// "pose estimator =", "light estimator =", "surface estimator =", "conf map
// =", "sdk graph =", "box param =" (references), written in this order with
// keys padded to 20 characters and read in any order (missing keys keep
// their values; a key outside the list is "'}' expected"). Binary: the bool
// and the references in this order (version 1.00 to 1.02 hold the pose, the
// light (from 1.01) and the surface estimator (1.02 only) and no graph
// operator).
#ifndef VISION_ZENDRIK_LEGACY_VDE_LANDMARKER_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VDE_LANDMARKER_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vde_LandmarkerModule : public epi_Module {
 public:
  vde_LandmarkerModule();
  vde_LandmarkerModule(const vde_LandmarkerModule& moduleA);
  explicit vde_LandmarkerModule(const ebs_Object& objectA);
  ~vde_LandmarkerModule() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration (not the working map).
  virtual vde_LandmarkerModule& operator=(const vde_LandmarkerModule& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;

  // The graph in the caller's node layout that the refined graph is mapped
  // onto (held as a copy).
  void sdkGraph(const egp_SpatialGraph& graphA) { sdkGraphE = graphA; }
  void rawInit() { allowColorE = false; }

  bool allowColorE;
  ebs_ObjectRef localDetectorE;
  ebs_ObjectRef graphOperatorE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef lightEstimatorE;
  ebs_ObjectRef surfaceEstimatorE;
  ebs_ObjectRef confMapE;
  ebs_ObjectRef sdkGraphE;
  ebs_ObjectRef boxParamE;

 private:
  mutable ege_RBFMap3D rbfMapE;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_LANDMARKER_MODULE_H_
