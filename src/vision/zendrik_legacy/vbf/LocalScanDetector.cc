/*
 * Provides the steps shared by local scan detectors and the detector vbf_LocalScanDetector built
 * on them. vbf_LocalScanFrame carries one refinement through fixed stages: align maps the input
 * graph onto the reference and finds the expected node positions, crop shifts everything into a
 * box around them, keepBest trims the nodes to the better-scoring ones, and bend warps the
 * reference graph from expected to found positions and back into image coordinates. process runs
 * align, crop, image warp, one exhaustive window search per node with that node's own feature,
 * keepBest, vbf_localConfidence and bend, then an optional PCA shape projection. The remaining
 * functions check settings and read and write the node list.
 */
#include "vision/zendrik_legacy/vbf/LocalScanDetector.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/DetectorCommon.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

namespace {

const ebs_ClassId& localScanDetectorRow() { return vbf_classIdArrG[0x25]; }
const ebs_ClassId& objectSetRow() { return ebs_classIdArrG[0x20]; }

constexpr int32 kLocalScanDetectorVersion = 100;

// The ids of the shape model's entries.
constexpr int32 kEigenShapes = 515;
constexpr int32 kMeanShape = 516;
constexpr int32 kModelGraph = 2;

// Null when the set has no entry of that id or the entry is not of class T.
template <class T>
const T* entryOf(const ebs_ObjectSet& setA, int32 idA, const ebs_ClassId& rowA) {
  return setA.contains(idA) ? ebs_heldAs<T>(setA.objectRef(idA), rowA) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared steps

void vbf_LocalScanFrame::align(const egp_SpatialGraph& inA, const egp_SpatialGraph& refA,
                               const ege_Cluster2D& nodesA) {
  // altE is a rigid-with-mirror alignment between the input and reference graphs; workE is the
  // input moved by it.
  altE = egp_float2DAlt(inA, refA, ets_RIGID_MIRROR);
  workE = inA;
  workE.transformXY(altE, kAllNodes);
  // warpE is fitted between the reference and the aligned input; mapping the detector's nodes
  // through it gives their expected positions in the aligned frame.
  egp_rbfMap2D(refA, workE, warpE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  warpE.map(nodesA, expectedE);
  workE = refA;
  // workE becomes the reference graph bent onto the aligned input; bend later moves it to the
  // found positions.
  workE.transformXY(warpE, kAllNodes);
}

// Must follow align, since it shifts the expected positions, the working graph and the translation
// of altE alike, so that warping the image by altE puts the box corner at (0, 0).
void vbf_LocalScanFrame::crop(const char* functionA, float marginXA, float marginYA,
                              int32& widthA, int32& heightA) {
  // The scan rectangles are signed 16-bit.
  const ets_FloatRect box = vde_localWarpBox(functionA, expectedE, marginXA, marginYA);
  expectedE.move(ets_Float2DVec(0.0f, 0.0f) - box.vecMinE);
  workE.moveXY(ets_Float2DVec(0.0f, 0.0f) - box.vecMinE, kAllNodes);
  altE.vecE -= box.vecMinE;
  widthA = ebs_truncToInt32(box.vecMaxE.xE - box.vecMinE.xE);
  heightA = ebs_truncToInt32(box.vecMaxE.yE - box.vecMinE.yE);
}

void vbf_LocalScanFrame::keepBest(const ebs_FloatArr& actArrA) {
  // Keeps at least the better half: from position n / 2 on, the order is cut at the first negative
  // activity. E.g. sorted 0.9, 0.5, -0.1, -0.2, -0.3 (n = 5) keeps two nodes; 0.3, -0.1, -0.2,
  // -0.5 (n = 4) keeps two as well, including -0.1.
  orderE = actArrA.indexArrSorted(ebs_DESCENDING);
  int32 n = orderE.size();
  int32 keep = n;
  for (int32 p = n / 2; p < n; ++p) {
    if (actArrA[orderE[p]] < 0.0f) {
      keep = p;
      break;
    }
  }
  orderE.size(keep, true);
  // subCluster reads from copies, because expectedE and foundE are overwritten.
  ege_Cluster2D expected(expectedE), found(foundE);
  expectedE.subCluster(expected, orderE);
  foundE.subCluster(found, orderE);
}

// Needs the expected and found positions paired node by node, as keepBest leaves them; the inverse
// of altE (with the crop shift) takes workE back to input image coordinates.
void vbf_LocalScanFrame::bend() {
  warpE.type(ege_RBF_LINEAR);
  warpE.altType(ets_RIGID_MIRROR);
  warpE.srcCluster(expectedE, true);
  warpE.dstCluster(foundE, true);
  warpE.init();
  workE.transformXY(warpE, kAllNodes);
  workE.transformXY(altE.inverted(), kAllNodes);
}

// Counts the non-negative activities and their mean: (count + mean - 1) / n. E.g. n = 4 with order
// acts 0.6, 0.2, -0.1: count 2, mean 0.4, (2 - 0.6) / 4 = 0.35. No entries, or no non-negative
// one, gives 0.
float vbf_localConfidence(const ebs_FloatArr& actArrA, const ebs_IntArr* orderA) {
  int32 n = actArrA.size();
  if (n == 0) return 0.0f;
  int32 count = 0;
  float sum = 0.0f;
  int32 visits = orderA != nullptr ? orderA->size() : n;
  for (int32 k = 0; k < visits; ++k) {
    float act = actArrA[orderA != nullptr ? (*orderA)[k] : k];
    if (act >= 0.0f) {
      ++count;
      sum += act;
    } else if (orderA != nullptr) {
      break;  // the order is by descending activity
    }
  }
  double rest = count > 0 ? static_cast<double>(sum / static_cast<float>(count)) - 1.0 : 0.0;
  return static_cast<float>((static_cast<double>(count) + rest) / static_cast<double>(n));
}

// An empty map passes. Otherwise it must be a set holding the three entries, with the mean and
// every eigen row 2 * nodes wide (x and y interleaved).
void vbf_checkPcaMap(const char* functionA, const ebs_ObjectRef& pcaMapA) {
  if (pcaMapA.empty()) return;
  const ebs_ObjectSet* set = ebs_heldAs<ebs_ObjectSet>(pcaMapA, objectSetRow());
  if (set == nullptr) {
    throw ert_Error("%s:\nthe pca map holds '%s', not an ebs_ObjectSet", functionA,
                    pcaMapA.ptr()->pid().name());
  }
  const ets_FloatMat* shapes = entryOf<ets_FloatMat>(*set, kEigenShapes, ets_classIdArrG[0x11]);
  const ets_FloatVec* mean = entryOf<ets_FloatVec>(*set, kMeanShape, ets_classIdArrG[0x14]);
  const egp_SpatialGraph* model = entryOf<egp_SpatialGraph>(*set, kModelGraph, spatialGraphRow());
  if (shapes == nullptr || mean == nullptr || model == nullptr) {
    throw ert_Error("%s:\nthe pca map needs an ets_FloatMat (515), an ets_FloatVec (516) and an "
                    "egp_SpatialGraph (2)",
                    functionA);
  }
  int32 width = 2 * model->numberOfNodes();
  bool fits = mean->size() == width;
  for (int32 r = 0; r < shapes->height() && fits; ++r) fits = (*shapes)[r].size() == width;
  if (!fits) {
    throw ert_Error("%s:\nthe eigen shapes and the mean of the pca map are not %i wide",
                    functionA, width);
  }
}

// Works on a copy of inA and writes outA only at the end, so inA and outA may be one graph.
void vbf_pcaMap(const char* functionA, const ebs_ObjectRef& pcaMapA, int32 dimA,
                const egp_SpatialGraph& inA, egp_SpatialGraph& outA, ege_RBFMap2D& warpA) {
  vbf_checkPcaMap(functionA, pcaMapA);
  const ebs_ObjectSet* set = ebs_heldAs<ebs_ObjectSet>(pcaMapA, objectSetRow());
  if (set == nullptr) {
    outA = inA;
    return;
  }
  const ets_FloatMat& shapes = *entryOf<ets_FloatMat>(*set, kEigenShapes, ets_classIdArrG[0x11]);
  const ets_FloatVec& mean = *entryOf<ets_FloatVec>(*set, kMeanShape, ets_classIdArrG[0x14]);
  const egp_SpatialGraph& model = *entryOf<egp_SpatialGraph>(*set, kModelGraph, spatialGraphRow());
  egp_SpatialGraph graph(inA);
  // Aligns the input onto the model graph, then warps the model's nodes onto it, so shape vectors
  // are compared in the model frame.
  ets_Float2DAlt alt = egp_float2DAlt(graph, model, ets_RIGID_MIRROR);
  graph.transform(ets_Float3DAlt(alt), kAllNodes);
  egp_rbfMap2D(model, graph, warpA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  ege_Cluster2D placed;
  warpA.map(model.clusterXY(kAllNodes), placed);
  int32 m = placed.size();
  ets_FloatVec shape;
  shape.size(2 * m, false);
  for (int32 i = 0; i < m; ++i) {
    shape[2 * i] = placed[i].xE;
    shape[2 * i + 1] = placed[i].yE;
  }
  // Projects the shape offset onto the eigen rows; weights from index dimA on are dropped, e.g.
  // dimA 3 keeps three, and dimA <= 0 leaves the mean shape.
  ets_FloatVec weights = shapes * (shape - mean);
  for (int32 j = dimA > 0 ? dimA : 0; j < weights.size(); ++j) weights[j] = 0.0f;
  shape = shapes.transposed() * weights + mean;
  ets_Float2DAlt back = alt.inverted();
  // The inverse alignment returns the rebuilt shape to the input's frame; outA takes the model
  // graph's nodes with these positions.
  for (int32 i = 0; i < m; ++i) placed[i] = back * ets_Float2DVec(shape[2 * i], shape[2 * i + 1]);
  outA = model;
  outA.positionsXY(placed);
}

void vbf_writeNodes(esm_OutStream& outA, const ebs_StringList& statesA,
                    const ebs_StringList& namesA, const ege_Cluster2D& nodesA) {
  // In binary the positions are written by the caller before this, and only the names and states
  // blocks follow; the ASCII form writes one line per node.
  if (!outA.ascii()) {
    namesA.writeBlock(outA);
    statesA.writeBlock(outA);
    return;
  }
  outA.write("nodes = ");
  outA.write(nodesA.size());
  outA.write('\n');
  for (int32 i = 0; i < nodesA.size(); ++i) {
    statesA[i].writeBlock(outA);
    outA.write(' ');
    namesA[i].writeBlock(outA);
    outA.write(' ');
    nodesA[i].write(outA);
    outA.write('\n');
  }
}

void vbf_readNodes(esm_InStream& inA, ebs_StringList& statesA, ebs_StringList& namesA,
                   ege_Cluster2D& nodesA) {
  if (!inA.ascii()) {
    namesA.readBlock(inA);
    statesA.readBlock(inA);
    return;
  }
  int32 count = 0;
  ebs_readField(inA, "nodes =", count);
  // Each line holds at least the two quotes pairs and "( , )".
  if (count < 0 || count > inA.bytesLeft() / 8 + 1) {
    inA.parseError("%i nodes cannot follow", count);
  }
  nodesA.size(count);
  statesA.size(count);
  namesA.size(count);
  for (int32 i = 0; i < count; ++i) {
    statesA[i].readBlock(inA);
    namesA[i].readBlock(inA);
    nodesA[i].read(inA);
  }
}

// ---------------------------------------------------------------------------
// vbf_LocalScanDetector

vbf_LocalScanDetector::vbf_LocalScanDetector(const vbf_LocalScanDetector& detectorA)
    : ert_RefCounter(), vbf_LocalDetector(detectorA) {
  rawInit();
  *this = detectorA;
}

vbf_LocalScanDetector::vbf_LocalScanDetector(const ebs_Object& objectA)
    : vbf_LocalScanDetector() {
  *this = objectA;
}


ebs_Object& vbf_LocalScanDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, localScanDetectorRow(),
                      "ebs_Object& vbf_LocalScanDetector::operator=( const ebs_Object& objectA ) ");
}

// Goes through the class-checked assignment, so a refiner of another class is refused.
vbf_LocalDetector& vbf_LocalScanDetector::operator=(const vbf_LocalDetector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vbf_LocalScanDetector& vbf_LocalScanDetector::operator=(const vbf_LocalScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  // Only the settings are copied; the working members that process fills are not.
  vbf_LocalScanSettings::operator=(detectorA);
  return *this;
}

const ebs_ClassId& vbf_LocalScanDetector::pid() const { return localScanDetectorRow(); }

esm_OutStream& vbf_LocalScanDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalScanDetectorVersion, true);
  ebs_writeField(outA, "patch width =       ", patchWidthE);
  ebs_writeField(outA, "patch height =      ", patchHeightE);
  ebs_writeField(outA, "scan width =        ", scanWidthE);
  ebs_writeField(outA, "scan height =       ", scanHeightE);
  ebs_writeField(outA, "ref graph =         ", refGraphE);
  // Binary places the node positions right after the ref graph; ASCII writes them with the node
  // lines at the end. read must mirror this order.
  if (!outA.ascii()) nodesE.write(outA);
  ebs_writeField(outA, "feature arr =       ", featureArrE);
  ebs_writeField(outA, "bit param =         ", bitParamE);
  ebs_writeField(outA, "pca map =           ", pcaMapE);
  ebs_writeField(outA, "dim pca sub space = ", dimPcaSubSpaceE);
  vbf_writeNodes(outA, nodeStatesE, nodeNamesE, nodesE);
  return outA;
}

esm_InStream& vbf_LocalScanDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLocalScanDetectorVersion, true);
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "scan width =", scanWidthE);
  ebs_readField(inA, "scan height =", scanHeightE);
  ebs_readField(inA, "ref graph =", refGraphE);
  if (!inA.ascii()) nodesE.read(inA);
  ebs_readField(inA, "feature arr =", featureArrE);
  ebs_readField(inA, "bit param =", bitParamE);
  ebs_readField(inA, "pca map =", pcaMapE);
  ebs_readField(inA, "dim pca sub space =", dimPcaSubSpaceE);
  vbf_readNodes(inA, nodeStatesE, nodeNamesE, nodesE);
  // A record read with inconsistent settings raises here instead of at the first process.
  checkObjects("esm_InStream& vbf_LocalScanDetector::read( esm_InStream& inA )");
  return inA;
}

void vbf_LocalScanDetector::checkObjects(const char* functionA) const {
  // Scale exp 0: this detector scans windows at one scale.
  vbf_checkLocalSizes(functionA, patchWidthE, patchHeightE, scanWidthE, scanHeightE, 0);
  if (ebs_heldAs<egp_SpatialGraph>(refGraphE, spatialGraphRow()) == nullptr) {
    throw ert_Error("%s:\nno reference graph (an egp_SpatialGraph) is attached", functionA);
  }
  if (vbf_bitParamOf(bitParamE.ptr()) == nullptr) {
    throw ert_Error("%s:\nno bit parameters (a vbf_BitParam) are attached", functionA);
  }
  int32 n = nodesE.size();
  if (nodeStatesE.size() != n || nodeNamesE.size() != n) {
    throw ert_Error("%s:\n%i node states and %i node names for %i nodes", functionA,
                    nodeStatesE.size(), nodeNamesE.size(), n);
  }
  // With no nodes the feature arr is not checked.
  if (n > 0) vbf_checkNodeFeatures(functionA, featureArrE, n, patchWidthE, patchHeightE);
  vbf_checkPcaMap(functionA, pcaMapE);
}

void vbf_checkLocalSizes(const char* functionA, int32 patchWidthA, int32 patchHeightA,
                         int32 scanWidthA, int32 scanHeightA, int32 scaleExpA) {
  if (scaleExpA < 0 || scaleExpA > 15) {
    throw ert_Error("%s:\nscale exp %i is out of range (0 to 15)", functionA, scaleExpA);
  }
  // Patch height is limited to 32 rows; width has no upper bound here, only the scan rectangle
  // limit below.
  if (patchWidthA < 0 || patchHeightA < 0 || patchHeightA > 32) {
    throw ert_Error("%s:\na patch of %i x %i does not fit (0 or more columns, 0 to 32 rows)",
                    functionA, patchWidthA, patchHeightA);
  }
  // Computed in 64 bits so the shift cannot overflow; e.g. patch 24 << 2 = 96 plus scan 40 gives
  // 136. The 32767 limit matches the signed 16-bit scan rectangles.
  const int64 width = (static_cast<int64>(patchWidthA) << scaleExpA) + scanWidthA;
  const int64 height = (static_cast<int64>(patchHeightA) << scaleExpA) + scanHeightA;
  if (scanWidthA < 0 || scanHeightA < 0 || width > 32767 || height > 32767) {
    throw ert_Error("%s:\nscan rectangles of %lli x %lli pixels are out of range (0 to 32767)",
                    functionA, static_cast<long long>(width), static_cast<long long>(height));
  }
}

void vbf_checkNodeFeatures(const char* functionA, const ebs_ObjectRef& featuresA, int32 nodesA,
                           int32 patchWidthA, int32 patchHeightA) {
  const ebs_ObjectCollection* features =
      featuresA.empty() ? nullptr
                        : ebs_objectAs<ebs_ObjectCollection>(*featuresA.ptr(), collectionRow());
  // The features must be a collection with exactly one entry per node, each no larger than the
  // patch.
  if (features == nullptr || features->size() != nodesA) {
    throw ert_Error("%s:\nthe feature arr does not hold one feature for each of the %i nodes",
                    functionA, nodesA);
  }
  for (int32 i = 0; i < nodesA; ++i) {
    const vbf_Feature* feature = vbf_featureOf(features->objectPtr(i).ptr());
    if (feature == nullptr) {
      throw ert_Error("%s:\nthe feature of node %i is no vbf_Feature", functionA, i);
    }
    if (feature->patchWidth() > patchWidthA || feature->patchHeight() > patchHeightA) {
      throw ert_Error("%s:\nthe feature of node %i reads %i x %i, more than the %i x %i window",
                      functionA, i, feature->patchWidth(), feature->patchHeight(), patchWidthA,
                      patchHeightA);
    }
  }
}

// Does not call checkObjects; the states and names are only sized to the nodes.
void vbf_LocalScanDetector::init(int32 patchWidthA, int32 patchHeightA, int32 scanWidthA,
                                 int32 scanHeightA, const egp_SpatialGraph& refGraphA,
                                 const ege_Cluster2D& nodesA,
                                 const ebs_ObjectCollection& featuresA,
                                 const vbf_BitParam& bitParamA) {
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  scanWidthE = scanWidthA;
  scanHeightE = scanHeightA;
  refGraphE = refGraphA;
  nodesE = nodesA;
  featureArrE = featuresA;
  bitParamE = bitParamA;
  nodeStatesE.size(nodesA.size());
  nodeNamesE.size(nodesA.size());
}

// The map is not validated until checkObjects runs.
void vbf_LocalScanSettings::pcaMap(const ebs_ObjectSet& pcaMapA, int32 dimA) {
  pcaMapE = pcaMapA;
  dimPcaSubSpaceE = dimA;
}

void vbf_LocalScanSettings::rawInit() {
  patchWidthE = 0;
  patchHeightE = 0;
  scanWidthE = 0;
  scanHeightE = 0;
  dimPcaSubSpaceE = 0;
}

void vbf_LocalScanDetector::pcaMap(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const {
  // Uses the frame's warp as scratch; process calls this only after bend has used it.
  vbf_pcaMap(
      "void vbf_LocalScanDetector::pcaMap( const egp_SpatialGraph& inA, egp_SpatialGraph& outA "
      ") const",
      pcaMapE, dimPcaSubSpaceE, inA, outA, frameE.warpE);
}

float vbf_LocalScanDetector::process(const eim_ByteImage& imageA, const egp_SpatialGraph& inA,
                                     egp_SpatialGraph& outA) const {
  const char* function =
      "float vbf_LocalScanDetector::process( const eim_ByteImage& imageA, const "
      "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
  checkObjects(function);
  const int32 n = nodesE.size();
  actArrE.size(0, true);
  // No nodes: the input passes through with confidence 0 and empty activities.
  if (n == 0) {
    outA = inA;
    return 0.0f;
  }
  const ebs_ObjectCollection& features =
      *ebs_objectAs<ebs_ObjectCollection>(*featureArrE.ptr(), collectionRow());
  frameE.align(inA, *ebs_heldAs<egp_SpatialGraph>(refGraphE, spatialGraphRow()), nodesE);
  // Each node's scan region spans the patch plus the scan range, centred on its expected position;
  // crop adds one pixel of margin.
  const float halfWidth = static_cast<float>(patchWidthE + scanWidthE) * 0.5f;
  const float halfHeight = static_cast<float>(patchHeightE + scanHeightE) * 0.5f;
  int32 width, height;
  frameE.crop(function, halfWidth + 1.0f, halfHeight + 1.0f, width, height);
  eim_filterWarp(warpedE, imageA, frameE.altE, width, height, 2.0f, true, false);

  // One scale: the step never comes into play.
  scannerE.patchWidth(patchWidthE);
  scannerE.patchHeight(patchHeightE);
  // Per the comment above, one scale: min 1 with max -1 leaves no second scale.
  scannerE.minScale(1.0f);
  scannerE.maxScale(-1.0f);
  scannerE.scaleStep(2.0f);
  scannerE.borderWidth(0);
  scannerE.borderHeight(0);
  scannerE.assign(warpedE.pixels(), warpedE.width(), warpedE.height(), *vbf_bitParamOf(bitParamE.ptr()));

  actArrE.size(n, false);
  frameE.foundE.size(n);
  const ets_Float2DVec halfPatch(static_cast<float>(patchWidthE) * 0.5f,
                                 static_cast<float>(patchHeightE) * 0.5f);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& p = frameE.expectedE[i];
    // The region is rounded to 16 bits, which vbf_checkLocalSizes keeps in range.
    scannerE.scanRegion(ets_IntRect(vbf_roundToInt16(p.xE - halfWidth),
                                    vbf_roundToInt16(p.yE - halfHeight),
                                    vbf_roundToInt16(p.xE + halfWidth),
                                    vbf_roundToInt16(p.yE + halfHeight)));
    const vbf_Feature& feature = *vbf_featureOf(features.objectPtr(i).ptr());
    const ets_IntRect& region = scannerE.scanRegion();
    float best = -FLT_MAX;
    int32 bestIndex = 0;
    do {
      // The feature reads the bit patch at the scanner's current column offset.
      float act = feature.activity(scannerE.patch() + scannerE.x());
      if (act > best) {
        // bestIndex counts windows row by row from the region's corner, with the region width as
        // row length; scannerE.pos turns it back into a window corner.
        best = act;
        bestIndex = (scannerE.x() - region.vecMinE.xE) +
                    (scannerE.y() - region.vecMinE.yE) * (region.vecMaxE.xE - region.vecMinE.xE);
      }
    } while (scannerE.next(1));
    ets_Float3DVec window = scannerE.pos(bestIndex);
    // Adding half a patch reports the window centre.
    frameE.foundE[i] = ets_Float2DVec(window.xE, window.yE) + halfPatch;
    actArrE[i] = best;
  }
  // keepBest needs every node's found position and activity; the confidence uses its order, and
  // bend then uses the trimmed clusters.
  frameE.keepBest(actArrE);
  float confidence = vbf_localConfidence(actArrE, &frameE.orderE);
  frameE.bend();
  if (!pcaMapE.empty()) pcaMap(frameE.workE, frameE.workE);
  outA = frameE.workE;
  return confidence;
}
