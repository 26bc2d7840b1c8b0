// vlf_LocalDetector (class id 0x42500F): a landmark refiner that re-finds a
// fixed set of scan nodes, each with its own cascade feature, in windows
// around their expected positions, and moves its reference graph onto them.
//
// process: the face is aligned to the reference graph, the scan nodes are
// placed on it and a crop around them is warped out of the image (see
// vde/LocalCrop.h). Every node's feature is evaluated on a stride grid over
// its window of "scan width" x "scan height" patch corners; a position
// counts with its confidence when the cascade accepts it and otherwise with
// confidence x "stage base"^(stages missing), and positions whose global
// confidence exceeds "dense conf thr" also get their neighbours within half
// the stride evaluated. A node's result is the weighted mean patch centre;
// it is detected when some position was accepted. With "outlier distance"
// above 0, nodes farther than it from the rigid fit of starts onto results
// are not detected. Then either every node stays, undetected ones at their
// start ("reset undetected positions"), or the most active half and, in
// order of activity, the following detected ones. The reference graph
// follows the kept nodes by a radial-basis warp; the confidence is
// tanh(0.001 x (sum of the detected nodes' activities) / nodes), the output
// pose the detector's reference (tilt, pan).
//
// Configuration that cannot be scanned is refused when the detector is read
// or initialised: a stride below 1, tags and positions of different counts,
// a scan node without a feature (or with an object that is no vlf_Feature,
// or a feature window larger than the patch); init also refuses a missing or
// empty reference graph and a detector without scan nodes.
//
// Record version 1.01 (number only): text "patch size =", "scan width =",
// "scan height =", "stride =", "dense conf thr =", "interpolated warping =",
// "warp scale threshold =" (keys padded to 23 characters), "ref graph =",
// then "scan nodes:" with one line a node (the quoted tag, a blank, the
// position) and "end_of_nodes", "feature arr =", "stage base =", "outlier
// distance =", "reset undetected positions =", "keep input nodes =",
// "specs =", "shape map =". The reader also takes "scan data:" entries (a
// quoted tag, a position and optionally "feature =" with a reference, whose
// local detector lends its feature for that tag) up to "end_of_data", and
// neither node form (the nodes stay). Version 1.00 lacks "stride =" and
// "dense conf thr =". Binary: patch size, scan width, height, stride and
// dense conf thr (1.01), interpolated warping, warp scale threshold, ref
// graph, positions, feature arr, stage base, outlier distance, tags, reset
// undetected positions, keep input nodes, specs, shape map.
#ifndef VISION_ZENDRIK_LEGACY_VLF_LOCAL_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_LOCAL_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"

class vlf_Feature;
class vlf_Specs;

class vlf_LocalDetector : public vde_LocalDetector {
 public:
  vlf_LocalDetector();
  vlf_LocalDetector(const vlf_LocalDetector& detectorA);
  explicit vlf_LocalDetector(const ebs_Object& objectA);
  ~vlf_LocalDetector() override {}

  // Accepts vlf_LocalDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  // The configuration; the detector initialises again on its next run.
  virtual vlf_LocalDetector& operator=(const vlf_LocalDetector& detectorA);
  // True for any vde_LocalDetector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The (tilt, pan) of specs().
  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  // Refines inGraphA into outGraphA (may be one graph); returns the
  // confidence in (-1, 1).
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // The activities per scan node of the last run.
  virtual ebs_FloatArr actArr() const;

  // Binds the working features to "feature arr" once after each change of
  // the configuration, and checks that it can be scanned.
  void init() const;
  // The feature of the scan node tagged tagA.
  const vlf_Feature& feature(const ebs_String& tagA) const;
  // The "specs" object, else the first feature's.
  const vlf_Specs& specs() const;

  vlf_PatchSize patchSizeE;
  int32 scanWidthE;
  int32 scanHeightE;
  int32 strideE;
  float denseConfThrE;
  bool interpolatedWarpingE;
  float warpScaleThresholdE;
  ebs_ObjectRef refGraphE;
  ege_Cluster2D posClusterE;
  ebs_ObjectRef featureArrE;
  float stageBaseE;
  float outlierDistanceE;
  ebs_StringList tagListE;
  bool resetUndetectedPositionsE;
  bool keepInputNodesE;
  ebs_ObjectRef specsE;
  ebs_ObjectRef shapeMapE;

 private:
  // Fills the found positions, activities and detected flags of the scan
  // nodes starting at startA on the work image.
  void scan(const eim_ByteImage& imageA, const ebs_ObjectArr& featuresA,
            const ege_Cluster2D& startA, ege_Cluster2D& foundA, ebs_FloatArr& activitiesA,
            ebs_BoolArr& detectedA) const;
  void readFields(esm_InStream& inA, int32 versionA);
  void readScanNodes(esm_InStream& inA);
  // Raises ert_Error naming functionA when the scan nodes cannot be
  // scanned.
  void checkScanNodes(const char* functionA) const;

  mutable eim_ByteImage workE;
  mutable ebs_FloatArr activitiesE;
  mutable ebs_BoolArr detectedE;
  mutable ege_RBFMap2D rbfMapE;
  mutable ebs_ObjectArr workFeaturesE;
  mutable ebs_ByteArr bufferE;
  mutable bool initializedE;
  mutable eim_IntImage integralE;
  mutable eim_IntImage squaredE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_LOCAL_DETECTOR_H_
