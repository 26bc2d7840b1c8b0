// vfr_VbfLandmarker (class id 0x40100C): the face-engine landmark module of
// the bit-image detectors. inProcess refines epi_MAIN_SPATIAL_GRAPH in place
// on the byte image with "detector", a vbf_LocalDetector or a collection of
// them run in order on the same graph (the confidence then is their mean, 0
// for an empty collection); the "sdk graph", when set, is stored in
// epi_TOOLKIT_GRAPH warped onto the refined graph (vfr_placeSdkGraph) with
// its own principal matrix kept. The confidence goes to the carrier, which
// is approved.
//
// init() prepares the work detector behind actArr(): the detector itself
// (shared), or the multi-level detector assembled from a collection.
//
// Record after the module base: the version 1.00 alone, "detector = ",
// "sdk graph = " (keys padded to 12 characters); binary the two references.
#ifndef VISION_ZENDRIK_LEGACY_VFR_VBF_LANDMARKER_H_
#define VISION_ZENDRIK_LEGACY_VFR_VBF_LANDMARKER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vfr_VbfLandmarker : public epi_Module {
 public:
  vfr_VbfLandmarker() : initializedE(false) {}
  vfr_VbfLandmarker(const vfr_VbfLandmarker& moduleA);
  explicit vfr_VbfLandmarker(const ebs_Object& objectA);
  ~vfr_VbfLandmarker() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The detector and the template graph.
  virtual vfr_VbfLandmarker& operator=(const vfr_VbfLandmarker& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  void reset() const override { initializedE = false; }
  void init() const;
  bool initialized() const { return initializedE; }
  // The activities of the work detector's last run; ert_Error before init()
  // prepared one.
  ebs_FloatArr actArr() const;
  // The graph in the caller's node layout (held as a copy).
  void sdkGraph(const egp_SpatialGraph& graphA) { sdkGraphE = graphA; }

  ebs_ObjectRef detectorE;
  ebs_ObjectRef sdkGraphE;

 private:
  mutable ebs_ObjectRef workDetectorE;
  mutable ege_RBFMap2D rbfMapE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_VBF_LANDMARKER_H_
