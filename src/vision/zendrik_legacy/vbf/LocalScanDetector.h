// vbf_LocalScanDetector (class id 0x416025): the single-level bit-image
// landmark refiner. It aligns the input graph to its reference graph
// (least-squares rotation, mirror, scale and shift), carries the reference
// graph onto the aligned input with a radial-basis warp, warps the image
// into the reference frame around the expected node positions, scans a
// window around each scan node's expected position with that node's bit
// feature, keeps every node scoring 0 or more (and at least the better
// half), bends the reference graph onto the found positions, maps it back
// into the image and, with a PCA shape model, constrains its shape. The
// confidence is (c + mean - 1) / n for c of n nodes scoring 0 or more with
// mean activity "mean", and 0 without such nodes (or without scan nodes).
//
// The steps are shared with the multi-level refiner (vbf_LocalScanFrame and
// vbf_pcaMap below).
//
// Record version 1.00: text "patch width =", "patch height =", "scan width
// =", "scan height =", "ref graph =", "feature arr =", "bit param =", "pca
// map =", "dim pca sub space =" (keys padded to 20 characters), then
// "nodes = " with the count and per node its state and name (quoted) and
// its position; binary the four sizes, ref graph, node cluster, feature arr,
// bit param, pca map, dim, the names and the states. Reading (and process)
// refuse a detector without ref graph (an egp_SpatialGraph) or bit
// parameters (a vbf_BitParam), a feature arr that does not hold one
// vbf_Feature per scan node (each fitting the window), and a pca map that is
// not an ebs_ObjectSet whose entries 515, 516 and 2 are an eigen-shape
// matrix and a mean of width 2m and a model graph of m nodes.
#ifndef VISION_ZENDRIK_LEGACY_VBF_LOCAL_SCAN_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VBF_LOCAL_SCAN_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/vbf/Feature.h"
#include "vision/zendrik_legacy/vbf/LocalDetector.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"

// The working state of one refinement: the alignment A of the input onto
// the reference graph (then image to warped-image coordinates), the work
// graph, the expected and found node positions and the warp.
class vbf_LocalScanFrame {
 public:
  // A = the rigid (mirroring) alignment of inA onto refA; the warp from refA
  // onto the aligned input; expected = the scan nodes through the warp;
  // work graph = refA through the warp.
  void align(const egp_SpatialGraph& inA, const egp_SpatialGraph& refA,
             const ege_Cluster2D& nodesA);
  // The box of the expected positions grown by the margins; the expected
  // positions, the work graph and A move so that the box starts at (0, 0).
  // Returns the box's size truncated toward zero; a box vde_localWarpBox
  // refuses raises ert_Error naming functionA (nothing is moved then).
  void crop(const char* functionA, float marginXA, float marginYA, int32& widthA,
            int32& heightA);
  // Keeps every node with a non-negative activity and at least the n / 2
  // best, best first: the expected and found positions are reduced to them.
  void keepBest(const ebs_FloatArr& actArrA);
  // Bends the work graph by the warp from the expected onto the found
  // positions, then maps it back into the image.
  void bend();

  ets_Float2DAlt altE;
  egp_SpatialGraph workE;
  ege_Cluster2D expectedE;
  ege_Cluster2D foundE;
  ege_RBFMap2D warpE;
  ebs_IntArr orderE;
};

// The refiners' confidence: (c + mean - 1) / n (the mean formed in float,
// summed in the order given, node order without one), 0 when no node
// scores 0 or more.
float vbf_localConfidence(const ebs_FloatArr& actArrA, const ebs_IntArr* orderA);

// The PCA shape constraint: inA aligned onto the model graph (entry 2 of the
// set), the model's nodes placed on it by a warp, the shape projected onto
// the first dimA eigen shapes (rows of entry 515) around the mean (entry
// 516) and mapped back; outA becomes the model graph at those positions.
// Without a map outA is inA; a map that cannot serve raises ert_Error
// naming functionA.
void vbf_pcaMap(const char* functionA, const ebs_ObjectRef& pcaMapA, int32 dimA,
                const egp_SpatialGraph& inA, egp_SpatialGraph& outA, ege_RBFMap2D& warpA);
// Refuses (ert_Error naming functionA) a pca map whose entries cannot serve.
void vbf_checkPcaMap(const char* functionA, const ebs_ObjectRef& pcaMapA);

// Refuses (ert_Error naming functionA) window and scan sizes whose scan
// rectangles leave the signed 16-bit range: patch sizes below 0, patch
// heights above 32, scale exps outside 0 to 15, scan sizes below 0, and a
// window (pw << s) plus scan extent above 32767.
void vbf_checkLocalSizes(const char* functionA, int32 patchWidthA, int32 patchHeightA,
                         int32 scanWidthA, int32 scanHeightA, int32 scaleExpA);

// Refuses (ert_Error naming functionA) a feature arr that is not a
// collection of one vbf_Feature per node, each reading at most the window.
void vbf_checkNodeFeatures(const char* functionA, const ebs_ObjectRef& featuresA, int32 nodesA,
                           int32 patchWidthA, int32 patchHeightA);

// The nodes of the refiners' records: in text the count after "nodes = ",
// then per node the state and name (quoted) and the position; in binary the
// names and the states (the positions go before, as a cluster).
void vbf_writeNodes(esm_OutStream& outA, const ebs_StringList& statesA,
                    const ebs_StringList& namesA, const ege_Cluster2D& nodesA);
void vbf_readNodes(esm_InStream& inA, ebs_StringList& statesA, ebs_StringList& namesA,
                   ege_Cluster2D& nodesA);

// The settings both refiners hold: window and scan sizes, the reference
// graph, the scan nodes with their states and names, the features, the bit
// parameters and the PCA shape model. Copies clone the objects.
class vbf_LocalScanSettings {
 public:
  int32 patchWidth() const { return patchWidthE; }
  int32 patchHeight() const { return patchHeightE; }
  int32 scanWidth() const { return scanWidthE; }
  int32 scanHeight() const { return scanHeightE; }
  const ebs_ObjectRef& refGraph() const { return refGraphE; }
  const ege_Cluster2D& nodes() const { return nodesE; }
  const ebs_ObjectRef& featureArr() const { return featureArrE; }
  const ebs_ObjectRef& bitParam() const { return bitParamE; }
  const ebs_ObjectRef& pcaMapRef() const { return pcaMapE; }
  int32 dimPcaSubSpace() const { return dimPcaSubSpaceE; }
  const ebs_StringList& nodeStates() const { return nodeStatesE; }
  const ebs_StringList& nodeNames() const { return nodeNamesE; }
  void pcaMap(const ebs_ObjectSet& pcaMapA, int32 dimA);

 protected:
  ~vbf_LocalScanSettings() = default;
  // The sizes and the subspace dimension become 0 (the objects stay).
  void rawInit();

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 scanWidthE = 0;
  int32 scanHeightE = 0;
  ebs_ObjectRef refGraphE;
  ege_Cluster2D nodesE;
  ebs_ObjectRef featureArrE;
  ebs_ObjectRef bitParamE;
  ebs_ObjectRef pcaMapE;
  int32 dimPcaSubSpaceE = 0;
  ebs_StringList nodeStatesE;
  ebs_StringList nodeNamesE;
};

class vbf_LocalScanDetector : public vbf_LocalDetector, public vbf_LocalScanSettings {
 public:
  vbf_LocalScanDetector() { rawInit(); }
  vbf_LocalScanDetector(const vbf_LocalScanDetector& detectorA);
  explicit vbf_LocalScanDetector(const ebs_Object& objectA);
  ~vbf_LocalScanDetector() override {}

  // Accepts vbf_LocalScanDetector and its derived classes.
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

  // The settings (objects cloned); no scratch state.
  virtual vbf_LocalScanDetector& operator=(const vbf_LocalScanDetector& detectorA);

  using vbf_LocalScanSettings::rawInit;
  // The PCA shape constraint with this detector's map.
  using vbf_LocalScanSettings::pcaMap;
  void pcaMap(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const;

  // Sets the sizes, reference graph, scan nodes (with empty states and
  // names), features, bit parameters and shape model.
  void init(int32 patchWidthA, int32 patchHeightA, int32 scanWidthA, int32 scanHeightA,
            const egp_SpatialGraph& refGraphA, const ege_Cluster2D& nodesA,
            const ebs_ObjectCollection& featuresA, const vbf_BitParam& bitParamA);

 private:
  void checkObjects(const char* functionA) const;

  mutable vbf_LocalScanFrame frameE;
  mutable eim_ByteImage warpedE;
  mutable vbf_Scanner scannerE;
  mutable ebs_FloatArr actArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_LOCAL_SCAN_DETECTOR_H_
