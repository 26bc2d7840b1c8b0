// vpf_LocalDetector (class id 0x41C011): places the landmarks of a found
// face. Given a gray image and a graph of rough landmark positions, it
// aligns its reference graph (a face in a normalised frame) to the graph,
// warps the face region into the reference frame, searches every scan node
// in a small window around its expected position with the node's boosted
// feature, rejects nodes that do not fit the others and bends the whole
// reference graph by the found displacements back into the image; a shape
// map can then constrain the result. It returns the graph and a confidence.
//
// Record (version 1.03, number only), text: "patch width =          ",
// "patch height =         ", "scan width =           ",
// "scan height =          " (int32), "interpolated warping = " (bool),
// "warp scale threshold = " (float), "ref graph =         ",
// "feature arr =       " (references), "outlier distance =  " (float),
// "shape map =         " (reference), "nodes = " and the node count with
// one line per node (state, name and label quoted, then the position),
// "weighted position =          ", "reset undetected positions = ",
// "keep input nodes =           ", "compact features =           " (bool),
// "min contrast =               " (float), "ref pose =                   "
// (3D vector). Binary: the same values, the node positions (a cluster)
// right after the reference graph and the names, states and labels after
// the shape map. Older records hold a PCA map and its dimension in place
// of the shape map (up to 1.01, turned into an eigen shape map), the older
// node table "scan nodes:" ... "end_of_nodes", or, in text, a list of
// detectors to merge. Nodes in the training state "-" are dropped after
// reading.
#ifndef VISION_ZENDRIK_LEGACY_VPF_LOCAL_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VPF_LOCAL_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vpf/LocalScanner.h"

// The confidence of a refined graph from its n node activities: with c
// nodes of activity 0 or more summing to s, (c + s / c - 1) / n (s / c in
// single precision, the rest in double precision); 0 when c is 0.
float vpf_landmarkConfidence(const ebs_FloatArr& activitiesA);

class vpf_LocalDetector : public vde_LocalDetector {
 public:
  vpf_LocalDetector();
  vpf_LocalDetector(const vpf_LocalDetector& detectorA);
  // Copies a local detector or merges a collection of them.
  explicit vpf_LocalDetector(const ebs_Object& objectA);
  ~vpf_LocalDetector() override {}

  // Accepts vpf_LocalDetector (copied) and a collection of local detectors
  // (create()).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vde_LocalDetector::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  // (tilt, pan) of the reference pose.
  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  // The refined graph (outGraphA may be inGraphA) and its confidence; 0
  // without scan nodes.
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  // Copies the configuration and the node table; clears the initialised
  // flag.
  virtual vpf_LocalDetector& operator=(const vpf_LocalDetector& detectorA);
  // The per-node activities of the last process().
  virtual ebs_FloatArr actArr() const;
  // Appends another detector's nodes and features (equal geometry).
  virtual void merge(const vde_LocalDetector& detectorA);

  // This detector from element 0 of a collection, the others merged.
  void create(const ebs_ObjectCollection& detectorsA);
  // Fills the feature list while training: the feature (or one feature of
  // each set for a collection) for scan node nodeA, which becomes
  // "finished".
  void insertFeature(int32 nodeA, const ebs_Object& featureA, const ebs_String& nameA);
  // Scales an untrained detector's geometry by factorA.
  void scale(float factorA);
  // Builds the working feature list (once until the flag is cleared).
  void init() const;
  // Drops the nodes whose training state is "-" with their features.
  void prInit();
  // Finds a position and an activity for every node of P in the image.
  void scan(const eim_ByteImage& imageA, const ebs_ObjectArr& featuresA, const ege_Cluster2D& pA,
            ege_Cluster2D& qA, ebs_FloatArr& activitiesA) const;

  // Appends a scan node.
  void addNode(const ets_Float2DVec& positionA, const char* nameA, const char* stateA,
               const char* labelA);
  int32 nodes() const { return positionsE.ert_TmplArr<ets_Float2DVec>::size(); }
  const ege_Cluster2D& positions() const { return positionsE; }
  const ebs_StringList& names() const { return namesE; }
  const ebs_StringList& states() const { return statesE; }
  const ebs_StringList& labels() const { return labelsE; }

  int32 patchWidthE;
  int32 patchHeightE;
  int32 scanWidthE;
  int32 scanHeightE;
  bool interpolatedWarpingE;
  float warpScaleThresholdE;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef featureArrE;
  float outlierDistanceE;
  ebs_ObjectRef shapeMapE;
  bool weightedPositionE;
  bool resetUndetectedPositionsE;
  bool keepInputNodesE;
  bool compactFeaturesE;
  float minContrastE;
  ets_Float3DVec refPoseE;

 private:
  const egp_SpatialGraph& refGraph(const char* functionA) const;
  void readNodes(esm_InStream& inA, bool olderFormA);
  void writeNodes(esm_OutStream& outA) const;

  ege_Cluster2D positionsE;
  ebs_StringList namesE;
  ebs_StringList statesE;
  ebs_StringList labelsE;

  mutable bool initializedE;
  mutable ebs_ObjectArr workFeaturesE;
  mutable ege_RBFMap2D warpE;
  mutable ebs_FloatArr activitiesE;
  mutable eim_ByteImage warpedE;
  mutable vpf_LocalScanner scannerE;
  mutable ebs_ByteArr bufferE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_LOCAL_DETECTOR_H_
