// vfr_VdeLandmarker (class id 0x40100D): the face-engine module that refines
// a face's landmark graph with a local landmark detector and writes what the
// toolkit reads back.
//
// inProcess: the local detector ("detector", a vde_LocalDetector) refines
// epi_MAIN_SPATIAL_GRAPH in place on the carrier's image (with "allow
// color" and a chroma slot, the luminance/chroma image). A pose estimator,
// when set, gives the graph's principal matrix and epi_POSE_INFO (tilt, pan,
// roll in degrees, Euler convention 1). The "sdk graph", when set, is stored
// in epi_TOOLKIT_GRAPH, rotated in depth by the graph's pose first with
// "depth sdk graph", warped onto the refined graph (vfr_placeSdkGraph) and
// given its principal matrix. The confidence raised to "conf exp" goes to
// the carrier and to the "lm-conf" attribute; the carrier is approved.
//
// Record after the module base: the version 1.05 alone, then "detector =",
// "pose estimator =", "sdk graph =", "depth sdk graph =", "conf exp =",
// "allow color =" (keys padded to 18 characters); binary the same values.
// Older versions: 1.04 without "depth sdk graph", 1.03 also without "pose
// estimator", 1.02 also without "allow color", 1.01 the same as 1.02 and
// 1.00 without "conf exp"; in these two a detector read as a collection is
// converted: each element collection becomes a vpf_LocalDetector, each
// local detector is kept, in a new vde_LocalDetectorSequence (another class
// is refused with "Invalid detector object (<class>)").
#ifndef VISION_ZENDRIK_LEGACY_VFR_VDE_LANDMARKER_H_
#define VISION_ZENDRIK_LEGACY_VFR_VDE_LANDMARKER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/Module.h"

// Stores a copy of the template graph in the carrier's epi_TOOLKIT_GRAPH and
// warps its x-y positions onto the refined graph by the radial-basis map
// (linear kernel, rigid-with-mirror affine part) over the ids they share;
// returns the stored copy. With rotationA, the copy is first turned in 3D
// about its centre by that matrix.
egp_SpatialGraph& vfr_placeSdkGraph(epi_CommonDCR& carrierA, const egp_SpatialGraph& sdkGraphA,
                                    const egp_SpatialGraph& refinedA, ege_RBFMap2D& mapA,
                                    const ets_Float3DMat* rotationA);

// The template graph a landmarker module holds, or ert_Error naming
// functionA when the reference holds another class.
const egp_SpatialGraph* vfr_sdkGraphOf(const ebs_ObjectRef& refA, const char* functionA);

class vfr_VdeLandmarker : public epi_Module {
 public:
  vfr_VdeLandmarker();
  vfr_VdeLandmarker(const vfr_VdeLandmarker& moduleA);
  explicit vfr_VdeLandmarker(const ebs_Object& objectA);
  ~vfr_VdeLandmarker() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration (not the working map and flag).
  virtual vfr_VdeLandmarker& operator=(const vfr_VdeLandmarker& moduleA);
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
  void init() const { initializedE = true; }
  bool initialized() const { return initializedE; }
  void rawInit();
  // The graph in the caller's node layout (held as a copy).
  void sdkGraph(const egp_SpatialGraph& graphA) { sdkGraphE = graphA; }

  ebs_ObjectRef detectorE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef sdkGraphE;
  bool depthSdkGraphE;
  float confExpE;
  bool allowColorE;

 private:
  // Versions 1.01 and older: a detector collection becomes a sequence.
  void convertOldDetector();

  mutable ege_RBFMap2D rbfMapE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_VDE_LANDMARKER_H_
