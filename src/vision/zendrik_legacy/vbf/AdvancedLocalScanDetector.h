// vbf_AdvancedLocalScanDetector (class id 0x416012): the multi-level
// bit-image landmark refiner that the bit-image landmark module runs. It
// extends the steps of vbf_LocalScanDetector with
// - levels, each with its own bit parameters and its own feature per node,
//   used as alternatives (parallel scan: the best window over all levels and
//   reduction phases wins) or as a cascade (sequential filter, scale exp 0
//   only: each level re-scores the windows that passed the one before, one
//   vbf_LocalScanInfo record per node);
// - a scan of windows of patch size in pixels reduced by 2^(scale exp),
//   visited at every phase of the reduction grid (vbf_LocalScanner);
// - rejection of nodes found farther than the outlier distance from their
//   aligned expected position; undetected nodes reset to their expected
//   positions; input nodes the reference graph lacks kept; positions from
//   all surviving cascade candidates;
// - node states: nodes marked "-" are removed when a detector is read
//   (prInit), and assembly from a collection of single-level detectors
//   (create).
//
// Settings: feature arr holds one level (a collection of one vbf_Feature per
// node) or several (a collection of such collections); bit param one
// vbf_BitParam or a collection of them, one per level. Record version 1.05
// (older versions keep the settings they lack): text "patch width =",
// "patch height =", "scan width =", "scan height =", "scale exp =",
// "interpolated warping =" and "warp scale threshold =" (1.03 on) padded to
// 23 characters; "ref graph =", "feature arr =", "bit param =", "outlier
// distance =" (1.01 on), "sequential filter =" (1.02 on), "pca map =", "dim
// pca sub space =" padded to 20; the nodes ("nodes = " and a count, or "scan
// nodes:" and lines up to "end_of_nodes" when read); "weighted position ="
// (1.05) and "reset undetected positions =", "keep input nodes =" (1.04)
// padded to 29. Reading refuses what process could not run: no ref graph,
// no bit parameter, fewer feature levels than bit parameters, a level
// without one vbf_Feature (fitting the window) per node, or a pca map
// without its matrix, mean and model graph of matching sizes.
#ifndef VISION_ZENDRIK_LEGACY_VBF_ADVANCED_LOCAL_SCAN_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VBF_ADVANCED_LOCAL_SCAN_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/vbf/LocalScanDetector.h"
#include "vision/zendrik_legacy/vbf/LocalScanner.h"

class vbf_AdvancedLocalScanDetector : public vbf_LocalDetector, public vbf_LocalScanSettings {
 public:
  vbf_AdvancedLocalScanDetector() { rawInit(); }
  vbf_AdvancedLocalScanDetector(const vbf_AdvancedLocalScanDetector& detectorA);
  explicit vbf_AdvancedLocalScanDetector(const ebs_Object& objectA);
  ~vbf_AdvancedLocalScanDetector() override {}

  // Accepts vbf_AdvancedLocalScanDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vbf_LocalDetector& operator=(const vbf_LocalDetector& detectorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  ebs_FloatArr actArr() const override { return actArrE; }
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inA,
                egp_SpatialGraph& outA) const override;

  // Every setting (objects cloned); no scratch state.
  virtual vbf_AdvancedLocalScanDetector& operator=(const vbf_AdvancedLocalScanDetector& detectorA);

  void rawInit();
  // Builds the level lists (sharing the settings' objects) after checking
  // them.
  void init() const;
  // Removes the nodes whose state is "-" (with their features in every
  // level).
  void prInit();
  // Becomes element 0 of the collection with one level per element: its bit
  // parameters and its feature collection.
  void create(const ebs_ObjectCollection& collectionA);
  // Stores a node's feature (one, or a collection with one per level), its
  // name and the state "finished".
  void insertFeature(int32 indexA, const ebs_Object& featureA, const ebs_String& nameA);
  // A copy of one level's bit parameters.
  vbf_BitParam getBitParam(int32 indexA) const;
  // The scans of one warped image: found positions and activities per node.
  void parallelScan(const eim_ByteImage& imageA, const ebs_ObjectArr& bitParamArrA,
                    const ebs_ObjectArr& featureArrArrA, const ege_Cluster2D& inClusterA,
                    ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA) const;
  void sequentialScan(const eim_ByteImage& imageA, const ebs_ObjectArr& bitParamArrA,
                      const ebs_ObjectArr& featureArrArrA, const ege_Cluster2D& inClusterA,
                      ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA) const;
  // The PCA shape constraint with this detector's map.
  using vbf_LocalScanSettings::pcaMap;
  void pcaMap(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const;

  // Settings beyond the shared ones.
  int32 scaleExp() const { return scaleExpE; }
  bool interpolatedWarping() const { return interpolatedWarpingE; }
  float warpScaleThreshold() const { return warpScaleThresholdE; }
  float outlierDistance() const { return outlierDistanceE; }
  bool sequentialFilter() const { return sequentialFilterE; }
  bool weightedPosition() const { return weightedPositionE; }
  bool resetUndetectedPositions() const { return resetUndetectedE; }
  bool keepInputNodes() const { return keepInputNodesE; }
  void sizes(int32 patchWidthA, int32 patchHeightA, int32 scanWidthA, int32 scanHeightA,
             int32 scaleExpA);
  void warping(bool interpolatedA, float scaleThresholdA);
  // The reference graph and the scan nodes (with empty names and states).
  using vbf_LocalScanSettings::nodes;
  void nodes(const egp_SpatialGraph& refGraphA, const ege_Cluster2D& nodesA);
  using vbf_LocalScanSettings::featureArr;
  void featureArr(const ebs_Object& featuresA) { featureArrE = featuresA; }
  using vbf_LocalScanSettings::bitParam;
  void bitParam(const ebs_Object& bitParamA) { bitParamE = bitParamA; }
  void options(float outlierDistanceA, bool sequentialFilterA, bool weightedPositionA,
               bool resetUndetectedA, bool keepInputNodesA);
  void nodeState(int32 indexA, const char* stateA);

 private:
  // Raises ert_Error naming functionA unless ref graph, bit parameters,
  // feature levels and pca map can serve process; with featuresA false the
  // feature entries are not looked at (the structure is).
  void checkObjects(const char* functionA, bool featuresA) const;
  // The bit parameters and feature collections of the levels.
  void levelLists(const char* functionA, ebs_ObjectArr& bitParamsA, ebs_ObjectArr& featuresA) const;
  // Refuses level lists a scan of nodesA nodes cannot use.
  void checkLevels(const char* functionA, const ebs_ObjectArr& bitParamArrA,
                   const ebs_ObjectArr& featureArrArrA, int32 nodesA) const;
  // The local scanner takes the patch size and scale exp.
  void setUpScanner() const;
  // The scan region of a node around q.
  ets_IntRect scanRect(const ets_Float2DVec& qA) const;

  int32 scaleExpE;
  bool interpolatedWarpingE;
  float warpScaleThresholdE;
  float outlierDistanceE;
  bool sequentialFilterE;
  bool weightedPositionE;
  bool resetUndetectedE;
  bool keepInputNodesE;

  mutable vbf_LocalScanFrame frameE;
  mutable eim_ByteImage warpedE;
  mutable ebs_ByteArr warpBufferE;
  mutable vbf_LocalScanner scannerE;
  mutable ebs_FloatArr actArrE;
  mutable ert_TmplArr<vbf_LocalScanInfo> recordsE;
  mutable ebs_ObjectArr levelBitParamsE;
  mutable ebs_ObjectArr levelFeaturesE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_ADVANCED_LOCAL_SCAN_DETECTOR_H_
