/*
 * Refines the node positions of a spatial graph by scanning windows around each expected node in a
 * warped image and keeping the best-scoring window per node. Features are stored per node in one
 * or more levels, each level paired with a bit parameter, either as one object or as a collection.
 * process runs init (validation and caching of the level lists), aligns and crops the frame, warps
 * the image, then runs a parallel or sequential scan, rejects outliers, and resets or keeps nodes
 * before bending the result. The const scan path writes member state (frameE, scannerE, recordsE,
 * actArrE, warpedE and the level caches), so every call on one object works on the same buffers.
 * read keeps older versions loadable, then prunes nodes marked "-" through prInit.
 */
#include "vision/zendrik_legacy/vbf/AdvancedLocalScanDetector.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/DetectorCommon.h"

namespace {

const ebs_ClassId& advancedRow() { return vbf_classIdArrG[0x12]; }
const ebs_ClassId& objectArrRow() { return ebs_classIdArrG[0x16]; }

// write always stamps this version; read gates each later field on the version it finds.
constexpr int32 kAdvancedVersion = 105;
constexpr const char* kAdvancedInit = "void vbf_AdvancedLocalScanDetector::init() const";
constexpr const char* kProcess =
    "float vbf_AdvancedLocalScanDetector::process( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
constexpr const char* kParallelScan =
    "void vbf_AdvancedLocalScanDetector::parallelScan( const eim_ByteImage& imageA, const "
    "ebs_ObjectArr& bitParamArrA, const ebs_ObjectArr& featureArrArrA, const ege_Cluster2D& "
    "inClusterA, ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA ) const";
constexpr const char* kSequentialScan =
    "void vbf_AdvancedLocalScanDetector::sequentialScan( const eim_ByteImage& imageA, const "
    "ebs_ObjectArr& bitParamArrA, const ebs_ObjectArr& featureArrArrA, const ege_Cluster2D& "
    "inClusterA, ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA ) const";
constexpr const char* kGetBitParam =
    "vbf_BitParam vbf_AdvancedLocalScanDetector::getBitParam( int32 indexA ) const";

// Whether the feature arr holds several levels (a collection of collections).
bool severalLevels(const ebs_ObjectCollection& featuresA) {
  // An empty arr counts as a single level, and only the first entry decides the case.
  if (featuresA.size() == 0) return false;
  const ebs_ObjectPtr first = featuresA.objectPtr(0);
  return !first.null() && ebs_objectAs<ebs_ObjectCollection>(*first, collectionRow()) != nullptr;
}

// This performs no checks of its own; it relies on checkLevels having accepted the level lists for
// this node count first.
const vbf_Feature& featureAt(const ebs_ObjectArr& levelsA, int32 levelA, int32 nodeA) {
  const ebs_ObjectCollection& level =
      *ebs_objectAs<ebs_ObjectCollection>(*levelsA[levelA].ptr(), collectionRow());
  return *vbf_featureOf(level.objectPtr(nodeA).ptr());
}

}  // namespace

vbf_AdvancedLocalScanDetector::vbf_AdvancedLocalScanDetector(
    const vbf_AdvancedLocalScanDetector& detectorA)
    : ert_RefCounter(), vbf_LocalDetector(detectorA) {
  // Defaults are set first so every member has a value before the assignment copies the settings.
  rawInit();
  *this = detectorA;
}

vbf_AdvancedLocalScanDetector::vbf_AdvancedLocalScanDetector(const ebs_Object& objectA)
    : vbf_AdvancedLocalScanDetector() {
  *this = objectA;
}

void vbf_AdvancedLocalScanDetector::rawInit() {
  vbf_LocalScanSettings::rawInit();
  scaleExpE = 0;
  interpolatedWarpingE = true;
  warpScaleThresholdE = 2.0f;
  // A non-positive outlier distance switches the outlier rejection in process off, so -1 disables
  // it by default.
  outlierDistanceE = -1.0f;
  sequentialFilterE = false;
  weightedPositionE = false;
  resetUndetectedE = false;
  keepInputNodesE = false;
}

ebs_Object& vbf_AdvancedLocalScanDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, advancedRow(),
      "ebs_Object& vbf_AdvancedLocalScanDetector::operator=( const ebs_Object& objectA ) ");
}

vbf_LocalDetector& vbf_AdvancedLocalScanDetector::operator=(const vbf_LocalDetector& detectorA) {
  // Routed through the ebs_Object overload so the same class check applies whatever the static
  // type.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vbf_AdvancedLocalScanDetector& vbf_AdvancedLocalScanDetector::operator=(
    const vbf_AdvancedLocalScanDetector& detectorA) {
  // Guards self-assignment before the base and member copies run.
  if (this == &detectorA) return *this;
  vbf_LocalScanSettings::operator=(detectorA);
  scaleExpE = detectorA.scaleExpE;
  interpolatedWarpingE = detectorA.interpolatedWarpingE;
  warpScaleThresholdE = detectorA.warpScaleThresholdE;
  outlierDistanceE = detectorA.outlierDistanceE;
  sequentialFilterE = detectorA.sequentialFilterE;
  weightedPositionE = detectorA.weightedPositionE;
  resetUndetectedE = detectorA.resetUndetectedE;
  keepInputNodesE = detectorA.keepInputNodesE;
  return *this;
}

const ebs_ClassId& vbf_AdvancedLocalScanDetector::pid() const { return advancedRow(); }

// read consumes the fields in this same order, so new fields must be appended after the ones here
// and gated on a new version in read.
esm_OutStream& vbf_AdvancedLocalScanDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kAdvancedVersion, true);
  ebs_writeField(outA, "patch width =          ", patchWidthE);
  ebs_writeField(outA, "patch height =         ", patchHeightE);
  ebs_writeField(outA, "scan width =           ", scanWidthE);
  ebs_writeField(outA, "scan height =          ", scanHeightE);
  ebs_writeField(outA, "scale exp =            ", scaleExpE);
  ebs_writeField(outA, "interpolated warping = ", interpolatedWarpingE);
  ebs_writeField(outA, "warp scale threshold = ", warpScaleThresholdE);
  ebs_writeField(outA, "ref graph =         ", refGraphE);
  // Binary streams carry the node cluster right after the ref graph; ASCII streams carry nodes
  // only through the node block.
  if (!outA.ascii()) nodesE.write(outA);
  ebs_writeField(outA, "feature arr =       ", featureArrE);
  ebs_writeField(outA, "bit param =         ", bitParamE);
  ebs_writeField(outA, "outlier distance =  ", outlierDistanceE);
  ebs_writeField(outA, "sequential filter = ", sequentialFilterE);
  ebs_writeField(outA, "pca map =           ", pcaMapE);
  ebs_writeField(outA, "dim pca sub space = ", dimPcaSubSpaceE);
  vbf_writeNodes(outA, nodeStatesE, nodeNamesE, nodesE);
  ebs_writeField(outA, "weighted position =          ", weightedPositionE);
  ebs_writeField(outA, "reset undetected positions = ", resetUndetectedE);
  ebs_writeField(outA, "keep input nodes =           ", keepInputNodesE);
  return outA;
}

esm_InStream& vbf_AdvancedLocalScanDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kAdvancedVersion, true);
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "scan width =", scanWidthE);
  ebs_readField(inA, "scan height =", scanHeightE);
  ebs_readField(inA, "scale exp =", scaleExpE);
  // Fields added after version 100 are read only from streams at or above their version: 101
  // outlier distance, 102 sequential filter, 103 warping, 104 reset and keep, 105 weighted
  // position. Older streams leave those members at their current values.
  if (version >= 103) {
    ebs_readField(inA, "interpolated warping =", interpolatedWarpingE);
    ebs_readField(inA, "warp scale threshold =", warpScaleThresholdE);
  }
  ebs_readField(inA, "ref graph =", refGraphE);
  if (!inA.ascii()) nodesE.read(inA);
  ebs_readField(inA, "feature arr =", featureArrE);
  ebs_readField(inA, "bit param =", bitParamE);
  if (version >= 101) ebs_readField(inA, "outlier distance =", outlierDistanceE);
  if (version >= 102) ebs_readField(inA, "sequential filter =", sequentialFilterE);
  ebs_readField(inA, "pca map =", pcaMapE);
  ebs_readField(inA, "dim pca sub space =", dimPcaSubSpaceE);
  // An ASCII "scan nodes:" block replaces all three node lists and is read one state, name and
  // position triple at a time until "end_of_nodes".
  if (inA.ascii() && inA.take("scan nodes:")) {
    nodesE.size(0);
    nodeStatesE.size(0);
    nodeNamesE.size(0);
    while (!inA.take("end_of_nodes")) {
      int64 start = inA.tellg();
      ets_Float2DVec position;
      nodeStatesE.add().readBlock(inA);
      nodeNamesE.add().readBlock(inA);
      position.read(inA);
      nodesE.add(position);
      // If an iteration consumed nothing, the stream cannot advance, so a parse error is raised
      // rather than looping forever.
      if (inA.tellg() == start) inA.parseError("'end_of_nodes' expected");
    }
  } else {
    vbf_readNodes(inA, nodeStatesE, nodeNamesE, nodesE);
  }
  if (version >= 105) ebs_readField(inA, "weighted position =", weightedPositionE);
  if (version >= 104) {
    ebs_readField(inA, "reset undetected positions =", resetUndetectedE);
    ebs_readField(inA, "keep input nodes =", keepInputNodesE);
  }
  const char* function = "esm_InStream& vbf_AdvancedLocalScanDetector::read( esm_InStream& inA )";
  // The first check, without per-node features, proves that states, names and nodes have equal
  // lengths before prInit indexes them. The second check validates the features after pruning.
  checkObjects(function, false);
  prInit();
  checkObjects(function, true);
  return inA;
}

void vbf_AdvancedLocalScanDetector::levelLists(const char* functionA, ebs_ObjectArr& bitParamsA,
                                               ebs_ObjectArr& featuresA) const {
  // The output arrays are emptied first, so they hold only this call's levels.
  bitParamsA.size(0, false);
  featuresA.size(0, false);
  // A single bit parameter becomes one level; a collection gives one level per element.
  if (vbf_bitParamOf(bitParamE.ptr()) != nullptr) {
    bitParamsA.add().objectPtr(bitParamE.objectPtr());
  } else if (const ebs_ObjectCollection* collection = collectionOf(bitParamE)) {
    for (int32 i = 0; i < collection->size(); ++i) {
      bitParamsA.add().objectPtr(collection->objectPtr(i));
    }
  } else {
    throw ert_Error("%s:\nIncorrect bit parameter attached", functionA);
  }
  const ebs_ObjectCollection* features = collectionOf(featureArrE);
  // Features are taken as several levels only when their first entry is itself a collection;
  // otherwise the whole arr is one level.
  if (features != nullptr && severalLevels(*features)) {
    for (int32 i = 0; i < features->size(); ++i) featuresA.add().objectPtr(features->objectPtr(i));
  } else {
    featuresA.add().objectPtr(featureArrE.objectPtr());
  }
}

void vbf_AdvancedLocalScanDetector::checkObjects(const char* functionA, bool featuresA) const {
  vbf_checkLocalSizes(functionA, patchWidthE, patchHeightE, scanWidthE, scanHeightE, scaleExpE);
  if (refGraphE.empty() || ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), spatialGraphRow()) ==
                               nullptr) {
    throw ert_Error("%s:\nno reference graph (an egp_SpatialGraph) is attached", functionA);
  }
  const int32 n = nodesE.size();
  if (nodeStatesE.size() != n || nodeNamesE.size() != n) {
    throw ert_Error("%s:\n%i node states and %i node names for %i nodes", functionA,
                    nodeStatesE.size(), nodeNamesE.size(), n);
  }
  ebs_ObjectArr bitParams, features;
  levelLists(functionA, bitParams, features);
  if (bitParams.size() == 0) throw ert_Error("%s:\nno bit parameter is attached", functionA);
  for (int32 i = 0; i < bitParams.size(); ++i) {
    if (vbf_bitParamOf(bitParams[i].ptr()) == nullptr) {
      throw ert_Error("%s:\nbit parameter %i is no vbf_BitParam", functionA, i);
    }
  }
  // Feature levels may outnumber bit parameters; the scans visit only as many levels as there are
  // bit parameters.
  if (features.size() < bitParams.size()) {
    throw ert_Error("%s:\n%i feature levels for %i bit parameters", functionA, features.size(),
                    bitParams.size());
  }
  // With no nodes the feature levels are not examined at all.
  if (n > 0) {
    for (int32 l = 0; l < features.size(); ++l) {
      const ebs_ObjectCollection* level = collectionOf(features[l]);
      if (level == nullptr || level->size() != n) {
        throw ert_Error("%s:\nfeature level %i does not hold one entry for each of the %i nodes",
                        functionA, l, n);
      }
      if (featuresA) vbf_checkNodeFeatures(functionA, features[l], n, patchWidthE, patchHeightE);
    }
  }
  vbf_checkPcaMap(functionA, pcaMapE);
}

void vbf_AdvancedLocalScanDetector::init() const {
  checkObjects(kAdvancedInit, true);
  // Fills the level caches that process passes to the scans; this runs on every process call, so
  // changes to bitParamE or featureArrE take effect on the next call.
  levelLists(kAdvancedInit, levelBitParamsE, levelFeaturesE);
}

void vbf_AdvancedLocalScanDetector::prInit() {
  const int32 n = nodesE.size();
  ebs_IntArr selected;
  // Nodes whose state is "-" are dropped. For example, states a, -, b give selected 0, 2, and
  // every list below is rebuilt from entries 0 and 2.
  for (int32 i = 0; i < n && i < nodeStatesE.size(); ++i) {
    if (!(nodeStatesE[i] == ebs_String("-"))) selected.add(i);
  }
  // Nothing is dropped, so the stored lists stay untouched.
  if (selected.size() == n) return;
  if (const ebs_ObjectCollection* features = collectionOf(featureArrE)) {
    ebs_ObjectArr oldLevels;
    if (severalLevels(*features)) {
      // Single-level features are wrapped as one level, so after pruning featureArrE always holds
      // an arr of levels.
      for (int32 i = 0; i < features->size(); ++i) oldLevels.add().objectPtr(features->objectPtr(i));
    } else {
      oldLevels.add().objectPtr(featureArrE.objectPtr());
    }
    ebs_ObjectArr levels;
    for (int32 l = 0; l < oldLevels.size(); ++l) {
      const ebs_ObjectCollection* old = collectionOf(oldLevels[l]);
      ebs_ObjectArr level;
      for (int32 k = 0; k < selected.size(); ++k) {
        ebs_ObjectRef& entry = level.add();
        // A missing or null old entry leaves an empty reference at that node.
        if (old != nullptr && selected[k] < old->size()) {
          ebs_ObjectPtr feature = old->objectPtr(selected[k]);
          if (!feature.null()) entry = *feature;
        }
      }
      levels.add() = level;
    }
    featureArrE = levels;
  }
  ebs_StringList states, names;
  ege_Cluster2D nodes;
  for (int32 k = 0; k < selected.size(); ++k) {
    states.add(nodeStatesE[selected[k]]);
    names.add(nodeNamesE[selected[k]]);
    nodes.add(nodesE[selected[k]]);
  }
  nodeStatesE = states;
  nodeNamesE = names;
  nodesE = nodes;
}

void vbf_AdvancedLocalScanDetector::create(const ebs_ObjectCollection& collectionA) {
  const char* function =
      "void vbf_AdvancedLocalScanDetector::create( const ebs_ObjectCollection& collectionA )";
  if (collectionA.size() == 0) throw ert_Error("%s:\nthe collection is empty", function);
  ebs_ObjectArr bitParams, features;
  // Every element must be a detector of this class before anything is changed, so a bad element
  // leaves this object as it was.
  for (int32 i = 0; i < collectionA.size(); ++i) {
    ebs_ObjectPtr element = collectionA.objectPtr(i);
    const vbf_AdvancedLocalScanDetector* detector =
        element.null() ? nullptr : ebs_objectAs<vbf_AdvancedLocalScanDetector>(*element, advancedRow());
    if (detector == nullptr) {
      throw ert_Error("%s:\nelement %i is no vbf_AdvancedLocalScanDetector", function, i);
    }
    bitParams.add() = detector->bitParamE;
    features.add() = detector->featureArrE;
  }
  *this = *ebs_objectAs<vbf_AdvancedLocalScanDetector>(*collectionA.objectPtr(0), advancedRow());
  bitParamE = bitParams;
  featureArrE = features;
}

void vbf_AdvancedLocalScanDetector::insertFeature(int32 indexA, const ebs_Object& featureA,
                                                  const ebs_String& nameA) {
  const char* function =
      "void vbf_AdvancedLocalScanDetector::insertFeature( int32 indexA, const ebs_Object& "
      "featureA, const ebs_String& nameA )";
  const int32 n = nodesE.size();
  if (indexA < 0 || indexA >= n) {
    throw ert_RangeError("%s:\nindexA (%i) is out of range", function, indexA);
  }
  // Resolves a reference that must hold an ebs_ObjectArr; the const_cast is needed because
  // ebs_objectAs hands back a const pointer, and the entries are edited in place.
  auto levelArr = [&](ebs_ObjectRef& refA) -> ebs_ObjectArr& {
    ebs_ObjectArr* arr =
        refA.empty() ? nullptr
                     : const_cast<ebs_ObjectArr*>(ebs_objectAs<ebs_ObjectArr>(*refA.ptr(), objectArrRow()));
    if (arr == nullptr) throw ert_Error("%s:\nthe feature arr is no ebs_ObjectArr", function);
    return *arr;
  };
  // A collection feature supplies one entry per level, and entry l goes into level l.
  if (const ebs_ObjectCollection* levels =
          ebs_objectAs<ebs_ObjectCollection>(featureA, collectionRow())) {
    if (featureArrE.empty()) {
      ebs_ObjectArr arr;
      // An empty feature arr is first built with one empty level per entry of the feature.
      arr.size(levels->size(), false);
      for (int32 l = 0; l < levels->size(); ++l) arr[l] = ebs_ObjectArr();
      featureArrE = arr;
    }
    ebs_ObjectArr& featureLevels = levelArr(featureArrE);
    if (featureLevels.size() < levels->size()) {
      throw ert_Error("%s:\n%i feature levels for a feature of %i levels", function,
                      featureLevels.size(), levels->size());
    }
    for (int32 l = 0; l < levels->size(); ++l) {
      ebs_ObjectArr& level = levelArr(featureLevels[l]);
      // An empty level is grown to one slot per node before indexing.
      if (level.size() == 0) level.size(n, false);
      if (indexA >= level.size()) throw ert_RangeError("%s:\nindexA (%i) is out of range", function, indexA);
      ebs_ObjectPtr feature = levels->objectPtr(l);
      if (feature.null()) {
        // A null per-level entry clears that node's slot in that level.
        level[indexA].free();
      } else {
        level[indexA] = *feature;
      }
    }
  } else {
    // A non-collection feature goes into a single-level arr that has one slot per node.
    if (featureArrE.empty()) {
      ebs_ObjectArr arr;
      arr.size(n, false);
      featureArrE = arr;
    }
    ebs_ObjectArr& level = levelArr(featureArrE);
    if (indexA >= level.size()) throw ert_RangeError("%s:\nindexA (%i) is out of range", function, indexA);
    level[indexA] = featureA;
  }
  // The node is named and marked "finished", which prInit keeps, unlike "-".
  nodeNamesE[indexA] = nameA;
  nodeStatesE[indexA] = "finished";
}

vbf_BitParam vbf_AdvancedLocalScanDetector::getBitParam(int32 indexA) const {
  if (const vbf_BitParam* param = vbf_bitParamOf(bitParamE.ptr())) {
    // A single bit parameter answers only index 0.
    if (indexA != 0) throw ert_Error("%s:\nindexA (%i) is out of range", kGetBitParam, indexA);
    return *param;
  }
  if (const ebs_ObjectCollection* collection = collectionOf(bitParamE)) {
    if (indexA < 0 || indexA >= collection->size()) {
      throw ert_Error("%s:\nindexA (%i) is out of range", kGetBitParam, indexA);
    }
    ebs_ObjectPtr element = collection->objectPtr(indexA);
    if (element.null()) throw ert_Error("%s:\nInvalid bit param attached", kGetBitParam);
    return vbf_BitParam(*element);
  }
  throw ert_Error("%s:\nInvalid bit param attached", kGetBitParam);
}

void vbf_AdvancedLocalScanDetector::checkLevels(const char* functionA,
                                                const ebs_ObjectArr& bitParamArrA,
                                                const ebs_ObjectArr& featureArrArrA,
                                                int32 nodesA) const {
  // No bit parameter at all is refused together with too few feature levels, since both leave a
  // level unpaired.
  if (bitParamArrA.size() == 0 || featureArrArrA.size() < bitParamArrA.size()) {
    throw ert_Error("%s:\n%i feature levels for %i bit parameters", functionA,
                    featureArrArrA.size(), bitParamArrA.size());
  }
  for (int32 level = 0; level < bitParamArrA.size(); ++level) {
    if (vbf_bitParamOf(bitParamArrA[level].ptr()) == nullptr) {
      throw ert_Error("%s:\nbit parameter %i is no vbf_BitParam", functionA, level);
    }
    vbf_checkNodeFeatures(functionA, featureArrArrA[level], nodesA, patchWidthE, patchHeightE);
  }
}

// Copies the patch size and scale exponent into the shared scanner before every scan.
void vbf_AdvancedLocalScanDetector::setUpScanner() const {
  scannerE.patchWidth(patchWidthE);
  scannerE.patchHeight(patchHeightE);
  scannerE.scaleExp(scaleExpE);
}

ets_IntRect vbf_AdvancedLocalScanDetector::scanRect(const ets_Float2DVec& qA) const {
  // The scan area is the scan size plus one patch scaled by 2^scaleExp, centred on qA. With patch
  // width 8, scan width 16 and scaleExp 1, halfWidth is (16 + 16) / 2 = 16, so x runs from qA.x -
  // 16 to qA.x + 16.
  const float scale = static_cast<float>(int64(1) << scaleExpE);
  const float halfWidth = (static_cast<float>(scanWidthE) + patchWidthE * scale) * 0.5f;
  const float halfHeight = (static_cast<float>(scanHeightE) + patchHeightE * scale) * 0.5f;
  return ets_IntRect(vbf_roundToInt16(qA.xE - halfWidth), vbf_roundToInt16(qA.yE - halfHeight),
                     vbf_roundToInt16(qA.xE + halfWidth), vbf_roundToInt16(qA.yE + halfHeight));
}

void vbf_AdvancedLocalScanDetector::parallelScan(const eim_ByteImage& imageA,
                                                 const ebs_ObjectArr& bitParamArrA,
                                                 const ebs_ObjectArr& featureArrArrA,
                                                 const ege_Cluster2D& inClusterA,
                                                 ege_Cluster2D& outClusterA,
                                                 ebs_FloatArr& actArrA) const {
  setUpScanner();
  checkLevels(kParallelScan, bitParamArrA, featureArrArrA, inClusterA.size());
  // The image is attached with the first level's bit parameter; each level below switches the
  // parameter before it scans.
  scannerE.assign(imageA.pixels(), imageA.width(), imageA.height(), *vbf_bitParamOf(bitParamArrA[0].ptr()));
  const int32 n = inClusterA.size();
  actArrA.size(n, false);
  actArrA.init(-1.0f);
  // A node whose every window scores -1 or less stays at its expected
  // position.
  outClusterA = inClusterA;
  const ets_Float2DVec halfWindow = scannerE.halfWindow();
  // The outer loop repeats every level and node for each scanner offset, and nextOffset ends it. A
  // node keeps the best activity over all offsets and levels.
  do {
    for (int32 level = 0; level < bitParamArrA.size(); ++level) {
      scannerE.bitParam(*vbf_bitParamOf(bitParamArrA[level].ptr()));
      for (int32 j = 0; j < n; ++j) {
        scannerE.origScanRegion(scanRect(inClusterA[j]));
        const vbf_Feature& feature = featureAt(featureArrArrA, level, j);
        // Starting at -FLT_MAX lets the first window always win inside its region.
        float best = -FLT_MAX;
        int32 bestIndex = 0;
        do {
          float act = feature.activity(scannerE.patch() + scannerE.x());
          if (act > best) {
            best = act;
            bestIndex = scannerE.index();
          }
        } while (scannerE.next());
        if (best > actArrA[j]) {
          // The scanner position marks the window corner; adding half a window gives the window
          // centre.
          outClusterA[j] = scannerE.pos(bestIndex) + halfWindow;
          actArrA[j] = best;
        }
      }
    }
  } while (scannerE.nextOffset());
}

void vbf_AdvancedLocalScanDetector::sequentialScan(const eim_ByteImage& imageA,
                                                   const ebs_ObjectArr& bitParamArrA,
                                                   const ebs_ObjectArr& featureArrArrA,
                                                   const ege_Cluster2D& inClusterA,
                                                   ege_Cluster2D& outClusterA,
                                                   ebs_FloatArr& actArrA) const {
  setUpScanner();
  // The sequential path supports only unscaled scanning and refuses any other scale exponent.
  if (scannerE.scaleExp() != 0) {
    throw ert_Error("%s:\nscannerE.scaleExp() != 0", kSequentialScan);
  }
  checkLevels(kSequentialScan, bitParamArrA, featureArrArrA, inClusterA.size());
  scannerE.assign(imageA.pixels(), imageA.width(), imageA.height(), *vbf_bitParamOf(bitParamArrA[0].ptr()));
  const int32 n = inClusterA.size();
  // recordsE persist between calls and are rebuilt only when the node count changes; level 0
  // resets each record anyway.
  if (recordsE.size() != n) {
    recordsE.size(n, false);
    for (int32 j = 0; j < n; ++j) recordsE[j] = vbf_LocalScanInfo();
  }
  for (int32 level = 0; level < bitParamArrA.size(); ++level) {
    scannerE.bitParam(*vbf_bitParamOf(bitParamArrA[level].ptr()));
    for (int32 j = 0; j < n; ++j) {
      scannerE.origScanRegion(scanRect(inClusterA[j]));
      vbf_LocalScanInfo& record = recordsE[j];
      const vbf_Feature& feature = featureAt(featureArrArrA, level, j);
      record.weightedBestPosition(weightedPositionE);
      // Level 0 scores every window in the region. Later levels revisit only the window indices
      // the record lists in idxArr, updating their scores per level.
      if (level == 0) {
        record.reset();
        do {
          record.update(scannerE.index(), feature.activity(scannerE.patch() + scannerE.x()));
        } while (scannerE.next());
      } else {
        for (int32 k = 0; k < record.idxArr().size(); ++k) {
          scannerE.goTo(record.idxArr()[k]);
          record.update(level, k, feature.activity(scannerE.patch() + scannerE.x()));
        }
      }
      // closeLevel runs after every level, including the last, before bestPos and act are read.
      record.closeLevel(level, scannerE);
    }
  }
  actArrA.size(n, false);
  outClusterA.size(n);
  for (int32 j = 0; j < n; ++j) {
    outClusterA[j] = recordsE[j].bestPos();
    actArrA[j] = recordsE[j].act();
  }
}

void vbf_AdvancedLocalScanDetector::pcaMap(const egp_SpatialGraph& inA,
                                           egp_SpatialGraph& outA) const {
  vbf_pcaMap(
      "void vbf_AdvancedLocalScanDetector::pcaMap( const egp_SpatialGraph& inA, "
      "egp_SpatialGraph& outA ) const",
      pcaMapE, dimPcaSubSpaceE, inA, outA, frameE.warpE);
}

float vbf_AdvancedLocalScanDetector::process(const eim_ByteImage& imageA,
                                             const egp_SpatialGraph& inA,
                                             egp_SpatialGraph& outA) const {
  init();
  const int32 n = nodesE.size();
  // Clears the activities left from the previous call.
  actArrE.size(0, true);
  // Without nodes there is nothing to scan, so the input graph comes back unchanged with
  // confidence 0.
  if (n == 0) {
    outA = inA;
    return 0.0f;
  }
  frameE.align(inA, *ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), spatialGraphRow()), nodesE);
  const float scale = static_cast<float>(int64(1) << scaleExpE);
  int32 width, height;
  // The crop margin is half the scanned extent plus one pixel. With scale 1, patch width 16 and
  // scan width 24, the margin is (16 + 24) / 2 + 1 = 21.
  frameE.crop(kProcess, (patchWidthE * scale + scanWidthE) * 0.5f + 1.0f,
              (patchHeightE * scale + scanHeightE) * 0.5f + 1.0f, width, height);
  eim_filterWarp(warpedE, imageA, frameE.altE, width, height, warpBufferE, warpScaleThresholdE,
                 interpolatedWarpingE, false);
  if (sequentialFilterE) {
    sequentialScan(warpedE, levelBitParamsE, levelFeaturesE, frameE.expectedE, frameE.foundE,
                   actArrE);
  } else {
    parallelScan(warpedE, levelBitParamsE, levelFeaturesE, frameE.expectedE, frameE.foundE,
                 actArrE);
  }
  if (outlierDistanceE > 0.0f) {
    // A rigid-with-mirror map is fitted from the expected to the found positions. A node whose
    // found position lies farther than outlierDistanceE from its mapped expected position is
    // marked undetected.
    ets_Float2DAlt alt = frameE.expectedE.alt(frameE.foundE, ets_RIGID_MIRROR);
    // Squared distances are compared, so no square root is needed.
    const float limit = outlierDistanceE * outlierDistanceE;
    for (int32 i = 0; i < n; ++i) {
      ets_Float2DVec d = frameE.foundE[i] - alt * frameE.expectedE[i];
      if (d.xE * d.xE + d.yE * d.yE > limit) actArrE[i] = -1.0f;
    }
  }
  // With reset, every node whose activity is negative goes back to its expected position;
  // otherwise keepBest decides from the activities.
  if (resetUndetectedE) {
    for (int32 i = 0; i < n; ++i) {
      if (actArrE[i] < 0.0f) frameE.foundE[i] = frameE.expectedE[i];
    }
  } else {
    frameE.keepBest(actArrE);
  }
  // Confidence is taken from the activities after outlier rejection and before bending.
  float confidence = vbf_localConfidence(actArrE, nullptr);
  frameE.bend();
  if (keepInputNodesE) {
    egp_SpatialGraph& work = frameE.workE;
    ebs_IntArr ids = work.idArr(kAllNodes);
    // Input nodes whose ids are absent from the result are appended with their group and position,
    // so nodes this detector does not track pass through.
    for (int32 i = 0; i < inA.numberOfNodes(); ++i) {
      if (ids.contains(inA.id(i))) continue;
      work.addNode();
      int32 added = work.numberOfNodes() - 1;
      work.id(added, inA.id(i));
      work.groupBF(added, inA.groupBF(i));
      work.position(added, inA.position(i));
    }
  }
  // The PCA map runs in place on the working graph after any input nodes are appended.
  if (!pcaMapE.empty()) pcaMap(frameE.workE, frameE.workE);
  outA = frameE.workE;
  return confidence;
}

void vbf_AdvancedLocalScanDetector::sizes(int32 patchWidthA, int32 patchHeightA,
                                          int32 scanWidthA, int32 scanHeightA, int32 scaleExpA) {
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  scanWidthE = scanWidthA;
  scanHeightE = scanHeightA;
  scaleExpE = scaleExpA;
}

void vbf_AdvancedLocalScanDetector::warping(bool interpolatedA, float scaleThresholdA) {
  interpolatedWarpingE = interpolatedA;
  warpScaleThresholdE = scaleThresholdA;
}

void vbf_AdvancedLocalScanDetector::nodes(const egp_SpatialGraph& refGraphA,
                                          const ege_Cluster2D& nodesA) {
  refGraphE = refGraphA;
  nodesE = nodesA;
  // States and names are resized to match the node count, which checkObjects requires.
  nodeStatesE.size(nodesA.size());
  nodeNamesE.size(nodesA.size());
}

void vbf_AdvancedLocalScanDetector::options(float outlierDistanceA, bool sequentialFilterA,
                                            bool weightedPositionA, bool resetUndetectedA,
                                            bool keepInputNodesA) {
  outlierDistanceE = outlierDistanceA;
  sequentialFilterE = sequentialFilterA;
  weightedPositionE = weightedPositionA;
  resetUndetectedE = resetUndetectedA;
  keepInputNodesE = keepInputNodesA;
}

void vbf_AdvancedLocalScanDetector::nodeState(int32 indexA, const char* stateA) {
  // Only an existing node index may take a state; a state of "-" makes the next read's prInit drop
  // that node.
  if (indexA < 0 || indexA >= nodeStatesE.size()) {
    throw ert_RangeError("void vbf_AdvancedLocalScanDetector::nodeState( int32 indexA, const "
                         "char* stateA ):\nindexA (%i) is out of range",
                         indexA);
  }
  nodeStatesE[indexA] = stateA;
}
