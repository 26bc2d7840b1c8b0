// vlf_LocalTopologyLayer (class id 0x42501C): one stage of the topology-layer
// landmark refiner (LocalTopologyLayerDetector.h). For every node of a 3D
// face topology that has cascade features, it scans them in a lens-shaped
// window around the node's predicted position, turns the weighted responses
// into a position with a 2 x 2 covariance, adds that to a shared detection,
// and then fits the topology to all detections, which gives the refined
// graph and its pose matrix.
//
// A position counts when its cascade passed more than (active stages - N)
// stages, N = trunc(ln 1e-5 / ln "stage base"), with its confidence x "stage
// base"^(stages missing). The predicted position adds a prior of weight
// "input activity" and variance "input std dev"^2 / 2 per axis; covariances
// are divided by "precision". Features trained for a pan or tilt farther
// than "max pan dev" / "max tilt dev" from the face's are skipped.
//
// Refused when read: an empty element of "feature set" (or of one of its
// collections), "stage base" outside (0, 1) and "scan height" below 2. When
// the topology fit fails the graph stays as it was.
//
// Record version 1.00 (number only): text "{", then "topology fit =", "ref
// distance =", "scan width =", "scan height =", "feature set =", "stage base
// =", "max pan dev =", "max tilt dev =", "input std dev =", "input activity
// =", "precision =", "reset detection =", "replace detections =" (keys
// padded to 21 characters, read in any order, each optional), "}"; binary
// the thirteen values in this order.
#ifndef VISION_ZENDRIK_LEGACY_VLF_LOCAL_TOPOLOGY_LAYER_H_
#define VISION_ZENDRIK_LEGACY_VLF_LOCAL_TOPOLOGY_LAYER_H_

#include <map>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/Topology.h"

class vlf_LocalTopologyLayer : public ebs_Object {
 public:
  vlf_LocalTopologyLayer();
  vlf_LocalTopologyLayer(const vlf_LocalTopologyLayer& layerA);
  explicit vlf_LocalTopologyLayer(const ebs_Object& objectA);
  ~vlf_LocalTopologyLayer() override {}

  // Accepts vlf_LocalTopologyLayer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The configuration; the working features are emptied.
  virtual vlf_LocalTopologyLayer& operator=(const vlf_LocalTopologyLayer& layerA);
  // True for any vlf_LocalTopologyLayer.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Builds the working features: per node id the features of "feature set"
  // (shared) and, with mirrorPanA, mirrored copies of the turned features of
  // the mirror node (by idAssocA's names). An element that is no vlf_Feature,
  // or whose window differs from the node's first feature's, raises
  // ert_Error.
  void initFeatures(bool mirrorPanA, const ebs_IntAssoc& idAssocA);
  // Adds this layer's detections for the face graphA (input and output) on
  // the gray image and fits the topology to them; returns the total weight
  // of the evidence.
  float process(const eim_ByteImage& imageA, const vtp_Topology& topologyA,
                egp_SpatialGraph& graphA, vtp_Detection& detectionA) const;
  // The working features of a node id (null when it has none).
  const ebs_ObjectArr* workingFeatures(int32 idA) const;

  ebs_ObjectRef topologyFitE;
  vde_RefDistance refDistanceE;
  int32 scanWidthE;
  int32 scanHeightE;
  ebs_ObjectISet featureSetE;
  float stageBaseE;
  float maxPanDevE;
  float maxTiltDevE;
  float inputStdDevE;
  float inputActivityE;
  float precisionE;
  bool resetDetectionE;
  bool replaceDetectionsE;

 private:
  float updateDetection(const eim_ByteImage& workA, const vtp_Topology& topologyA,
                        const egp_SpatialGraph& graphA, vtp_Detection& detectionA) const;

  std::map<int32, ebs_ObjectArr> workingE;
  mutable eim_ByteImage workE;
  mutable ebs_ByteArr bufferE;
  mutable eim_IntImage integralE;
  mutable eim_IntImage squaredE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_LOCAL_TOPOLOGY_LAYER_H_
