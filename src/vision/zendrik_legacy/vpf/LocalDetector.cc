/*
 * Refines the node positions of a spatial graph. process cuts a warped crop around the input
 * graph, scans a window around each start position with that node's feature, marks outliers and
 * undetected nodes, places the result graph through vde_placeLocalResult and returns a confidence
 * from the node activities. The configuration (patch and scan sizes, reference graph, features,
 * parallel lists of node positions, names, states and labels, shape map, reference pose) is read,
 * written, merged, scaled and pruned by the other methods. Each change clears initializedE, so
 * init, which process and merge call, rebuilds workFeaturesE from featureArrE. Const methods also
 * write the scanner, the warp buffers and the activities, which are reused across calls.
 */
#include "vision/zendrik_legacy/vpf/LocalDetector.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/LocalCrop.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialMap.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vpf/DetectorCore.h"
#include "vision/zendrik_legacy/vpf/EigenShapeMap.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

// These are the class ids used to check and convert objects below.
const ebs_ClassId& localDetectorRow() { return vpf_classIdArrG[17]; }
const ebs_ClassId& objectSetRow() { return ebs_classIdArrG[0x20]; }
const ebs_ClassId& spatialMapRow() { return egp_classIdArrG[0x12]; }
const ebs_ClassId& floatMatRow() { return ets_classIdArrG[0x11]; }
const ebs_ClassId& floatVecRow() { return ets_classIdArrG[0x14]; }

// This is the version written. read also accepts older records, branching on 101 and earlier (a
// PCA map instead of a shape map) and on 103 (the reference pose).
constexpr int32 kLocalDetectorVersion = 103;
constexpr char kLocalDetectorInit[] = "void vpf_LocalDetector::init() const";
constexpr char kLocalDetectorProcess[] =
    "float vpf_LocalDetector::process( const eim_ByteImage& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const";
constexpr char kMerge[] = "void vpf_LocalDetector::merge( const vde_LocalDetector& detectorA )";
constexpr char kRead[] = "esm_InStream& vpf_LocalDetector::read( esm_InStream& inA )";

// Every element of a collection copied into a new array.
void appendCopies(ebs_ObjectArr& arrA, const ebs_ObjectCollection& collectionA) {
  for (int32 i = 0; i < collectionA.size(); ++i) {
    ebs_ObjectPtr element = collectionA.objectPtr(i);
    ebs_ObjectRef& ref = arrA.add();
    if (!element.null()) ref = *element;
  }
}

// setEntry returns entry idA of the set as a T. An empty entry, or one of another class, throws an
// error that names the expected class.
template <class T>
const T& setEntry(const ebs_ObjectSet& setA, int32 idA, const ebs_ClassId& rowA) {
  const ebs_ObjectRef& ref = setA.objectRef(idA);
  const T* object = ref.empty() ? nullptr : ebs_objectAs<T>(*ref.ptr(), rowA);
  if (object == nullptr) {
    throw ert_Error("%s:\nentry %i of the PCA map is not a '%s'", kRead, idA, rowA.name());
  }
  return *object;
}

}  // namespace

// A negative activity counts as undetected. The result is (detected + mean - 1) / n, computed in
// double. For example, activities 0.5, 1.5, -1 and 2 give 3 detected with mean 4/3, so (3 + 1/3) /
// 4 = 0.833. An empty or all-negative array returns 0 before any division.
float vpf_landmarkConfidence(const ebs_FloatArr& activitiesA) {
  int32 n = activitiesA.size();
  int32 detected = 0;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    if (activitiesA[i] >= 0.0f) {
      ++detected;
      sum += activitiesA[i];
    }
  }
  if (detected == 0) return 0.0f;
  float mean = sum / static_cast<float>(detected);
  return static_cast<float>((static_cast<double>(detected) + (static_cast<double>(mean) - 1.0)) /
                            static_cast<double>(n));
}

// A negative outlier distance disables the outlier pass in process, because that pass runs only
// when the distance is above 0.
vpf_LocalDetector::vpf_LocalDetector()
    : patchWidthE(0),
      patchHeightE(0),
      scanWidthE(0),
      scanHeightE(0),
      interpolatedWarpingE(true),
      warpScaleThresholdE(2.0f),
      outlierDistanceE(-1.0f),
      weightedPositionE(false),
      resetUndetectedPositionsE(false),
      keepInputNodesE(false),
      compactFeaturesE(false),
      minContrastE(0.0f),
      initializedE(false) {}

// Both converting constructors start from the defaults and then assign, so fields the assignment
// does not set keep their default values.
vpf_LocalDetector::vpf_LocalDetector(const vpf_LocalDetector& detectorA) : vpf_LocalDetector() {
  *this = detectorA;
}

vpf_LocalDetector::vpf_LocalDetector(const ebs_Object& objectA) : vpf_LocalDetector() {
  *this = objectA;
}

// An object of this class is copied. A collection is treated as a list of detectors and merged
// through create. Anything else goes to ebs_refuseConversion.
ebs_Object& vpf_LocalDetector::operator=(const ebs_Object& objectA) {
  if (const vpf_LocalDetector* detector =
          ebs_objectAs<vpf_LocalDetector>(objectA, localDetectorRow())) {
    return operator=(*detector);
  }
  if (const ebs_ObjectCollection* collection = ebs_objectAs<ebs_ObjectCollection>(
          objectA, ebs_classIdArrG[0x21])) {
    create(*collection);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& vpf_LocalDetector::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), localDetectorRow());
}

// This routes through the ebs_Object form, so a vde_LocalDetector of another class is converted or
// refused by the same rules.
vde_LocalDetector& vpf_LocalDetector::operator=(const vde_LocalDetector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

// Only the configuration is copied; workFeaturesE, the scanner and the buffers are not.
// initializedE is cleared so that the next init rebuilds workFeaturesE from the copied features.
vpf_LocalDetector& vpf_LocalDetector::operator=(const vpf_LocalDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  scanWidthE = detectorA.scanWidthE;
  scanHeightE = detectorA.scanHeightE;
  interpolatedWarpingE = detectorA.interpolatedWarpingE;
  warpScaleThresholdE = detectorA.warpScaleThresholdE;
  refGraphE = detectorA.refGraphE;
  featureArrE = detectorA.featureArrE;
  outlierDistanceE = detectorA.outlierDistanceE;
  shapeMapE = detectorA.shapeMapE;
  weightedPositionE = detectorA.weightedPositionE;
  resetUndetectedPositionsE = detectorA.resetUndetectedPositionsE;
  keepInputNodesE = detectorA.keepInputNodesE;
  compactFeaturesE = detectorA.compactFeaturesE;
  minContrastE = detectorA.minContrastE;
  refPoseE = detectorA.refPoseE;
  positionsE = detectorA.positionsE;
  namesE = detectorA.namesE;
  statesE = detectorA.statesE;
  labelsE = detectorA.labelsE;
  initializedE = false;
  return *this;
}

const ebs_ClassId& vpf_LocalDetector::pid() const { return localDetectorRow(); }

// The four node lists grow together, and every method indexes them with the same node number.
void vpf_LocalDetector::addNode(const ets_Float2DVec& positionA, const char* nameA,
                                const char* stateA, const char* labelA) {
  positionsE.add(positionA);
  namesE.add(nameA);
  statesE.add(stateA);
  labelsE.add(labelA);
  initializedE = false;
}

// The text form is "nodes = n" followed by one line per node: state, name, label and position.
// readNodes reads back in exactly this order.
void vpf_LocalDetector::writeNodes(esm_OutStream& outA) const {
  outA.write("nodes = ");
  outA.write(nodes());
  outA.write('\n');
  for (int32 i = 0; i < nodes(); ++i) {
    statesE[i].writeBlock(outA);
    outA.write(' ');
    namesE[i].writeBlock(outA);
    outA.write(' ');
    labelsE[i].writeBlock(outA);
    outA.write(' ');
    positionsE[i].write(outA);
    outA.write('\n');
  }
}

// The lists are emptied first. The older form has no count and reads until "end_of_nodes". The
// newer form refuses a negative count, or a count above one node per 12 remaining bytes; for
// example, 100 nodes need at least 1200 bytes left. When bytesLeft is negative, the second bound
// is skipped.
void vpf_LocalDetector::readNodes(esm_InStream& inA, bool olderFormA) {
  positionsE.size(0);
  namesE.size(0);
  statesE.size(0);
  labelsE.size(0);
  int32 count = -1;
  if (!olderFormA) {
    inA.read(count);
    int64 left = inA.bytesLeft();
    if (count < 0 || (left >= 0 && count > left / 12)) {
      inA.parseError("%s:\n%i scan nodes", kRead, count);
    }
  }
  for (int32 i = 0; olderFormA || i < count; ++i) {
    if (olderFormA && inA.take("end_of_nodes")) break;
    ebs_String state;
    ebs_String name;
    ebs_String label;
    ets_Float2DVec position;
    state.readBlock(inA);
    name.readBlock(inA);
    label.readBlock(inA);
    position.read(inA);
    // addNode keeps the four lists the same length.
    addNode(position, name.cStr(), state.cStr(), label.cStr());
  }
}

// The binary form writes the positions right after the reference graph and the names, states and
// labels as blocks after the shape map. The text form writes the nodes section there instead. read
// must mirror this order field for field.
esm_OutStream& vpf_LocalDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalDetectorVersion, true);
  bool text = outA.ascii();
  ebs_writeField(outA, "patch width =          ", patchWidthE);
  ebs_writeField(outA, "patch height =         ", patchHeightE);
  ebs_writeField(outA, "scan width =           ", scanWidthE);
  ebs_writeField(outA, "scan height =          ", scanHeightE);
  ebs_writeField(outA, "interpolated warping = ", interpolatedWarpingE);
  ebs_writeField(outA, "warp scale threshold = ", warpScaleThresholdE);
  ebs_writeField(outA, "ref graph =         ", refGraphE);
  if (!text) positionsE.write(outA);
  ebs_writeField(outA, "feature arr =       ", featureArrE);
  ebs_writeField(outA, "outlier distance =  ", outlierDistanceE);
  ebs_writeField(outA, "shape map =         ", shapeMapE);
  if (text) {
    writeNodes(outA);
  } else {
    namesE.writeBlock(outA);
    statesE.writeBlock(outA);
    labelsE.writeBlock(outA);
  }
  ebs_writeField(outA, "weighted position =          ", weightedPositionE);
  ebs_writeField(outA, "reset undetected positions = ", resetUndetectedPositionsE);
  ebs_writeField(outA, "keep input nodes =           ", keepInputNodesE);
  ebs_writeField(outA, "compact features =           ", compactFeaturesE);
  ebs_writeField(outA, "min contrast =               ", minContrastE);
  ebs_writeField(outA, "ref pose =                   ", refPoseE);
  return outA;
}

// All fields are read into a copy and assigned to this detector only after every check has passed.
// A record that fails part-way therefore leaves the configuration as it was.
esm_InStream& vpf_LocalDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kLocalDetectorVersion, true);
  bool text = inA.ascii();
  vpf_LocalDetector in(*this);
  // A text record that starts with an object list holds whole detectors. create merges them, and
  // only the trailing flags, the shape map and the pose are read after it.
  if (text && inA.match("ebs_ObjectList")) {
    ebs_ObjectList detectors;
    detectors.read(inA);
    in.create(detectors);
    ebs_readField(inA, "weighted position =", in.weightedPositionE);
    ebs_readField(inA, "reset undetected positions =", in.resetUndetectedPositionsE);
    ebs_readField(inA, "keep input nodes =", in.keepInputNodesE);
    ebs_readField(inA, "compact features =", in.compactFeaturesE);
    ebs_readField(inA, "min contrast =", in.minContrastE);
    ebs_readField(inA, "shape map =", in.shapeMapE);
    ebs_readField(inA, "ref pose =", in.refPoseE);
    *this = in;
    return inA;
  }
  ebs_readField(inA, "patch width =", in.patchWidthE);
  ebs_readField(inA, "patch height =", in.patchHeightE);
  ebs_readField(inA, "scan width =", in.scanWidthE);
  ebs_readField(inA, "scan height =", in.scanHeightE);
  ebs_readField(inA, "interpolated warping =", in.interpolatedWarpingE);
  ebs_readField(inA, "warp scale threshold =", in.warpScaleThresholdE);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  // The binary positions come early. The other three lists are sized to match so that nodes()
  // stays consistent until their blocks are read below.
  if (!text) {
    in.positionsE.read(inA);
    int32 n = in.positionsE.ert_TmplArr<ets_Float2DVec>::size();
    in.namesE.size(n);
    in.statesE.size(n);
    in.labelsE.size(n);
  }
  ebs_readField(inA, "feature arr =", in.featureArrE);
  ebs_readField(inA, "outlier distance =", in.outlierDistanceE);
  ebs_ObjectRef pcaMap;
  int32 pcaDim = 0;
  // Records of version 101 and earlier carry a PCA map and its dimension instead of a shape map.
  // They are converted into an EigenShapeMap once all fields are read.
  if (version <= 101) {
    ebs_readField(inA, "pca map =", pcaMap);
    ebs_readField(inA, "dim pca sub space =", pcaDim);
    in.shapeMapE.free();
  } else {
    ebs_readField(inA, "shape map =", in.shapeMapE);
  }
  if (text) {
    // The older text form starts with "scan nodes:" and has no count.
    if (inA.take("scan nodes:")) {
      in.readNodes(inA, true);
    } else {
      inA.check("nodes =");
      in.readNodes(inA, false);
    }
  } else {
    in.namesE.readBlock(inA);
    in.statesE.readBlock(inA);
    in.labelsE.readBlock(inA);
    int32 n = in.nodes();
    // Binary node lists of different lengths are refused, because every node index must reach all
    // four lists.
    if (in.namesE.size() != n || in.statesE.size() != n || in.labelsE.size() != n) {
      inA.parseError("%s:\n%i node positions but %i names, %i states and %i labels", kRead, n,
                     in.namesE.size(), in.statesE.size(), in.labelsE.size());
    }
  }
  ebs_readField(inA, "weighted position =", in.weightedPositionE);
  ebs_readField(inA, "reset undetected positions =", in.resetUndetectedPositionsE);
  ebs_readField(inA, "keep input nodes =", in.keepInputNodesE);
  // Fields newer than the record's version are not read and keep the values copied from this
  // detector.
  if (version >= 101) {
    ebs_readField(inA, "compact features =", in.compactFeaturesE);
    ebs_readField(inA, "min contrast =", in.minContrastE);
  }
  if (version >= 103) ebs_readField(inA, "ref pose =", in.refPoseE);
  // The shape map is rebuilt from fixed entries of the set, and checkIntegrity refuses an
  // inconsistent result.
  if (!pcaMap.empty()) {
    const ebs_ObjectSet* set = ebs_objectAs<ebs_ObjectSet>(*pcaMap.ptr(), objectSetRow());
    if (set == nullptr) {
      throw ert_Error("%s:\nthe PCA map is a '%s', not an ebs_ObjectSet", kRead,
                      pcaMap.ptr()->pid().name());
    }
    vpf_EigenShapeMap shapeMap;
    shapeMap.eigenMatE = setEntry<ets_FloatMat>(*set, 515, floatMatRow());
    shapeMap.avgE = setEntry<ets_FloatVec>(*set, 516, floatVecRow());
    shapeMap.refGraphE = setEntry<egp_SpatialGraph>(*set, 2, vpf_graphRow());
    shapeMap.subDimE = pcaDim;
    shapeMap.checkIntegrity(kRead);
    in.shapeMapE = shapeMap;
  }
  // After a read, the reference graph and the shape map must be of the expected classes, or empty.
  if (!in.refGraphE.empty() &&
      ebs_objectAs<egp_SpatialGraph>(*in.refGraphE.ptr(), vpf_graphRow()) == nullptr) {
    throw ert_Error("%s:\nthe reference graph is a '%s'", kRead, in.refGraphE.ptr()->pid().name());
  }
  if (!in.shapeMapE.empty() &&
      ebs_objectAs<egp_SpatialMap>(*in.shapeMapE.ptr(), spatialMapRow()) == nullptr) {
    throw ert_Error("%s:\nwrong shape map attached (%s)", kRead, in.shapeMapE.ptr()->pid().name());
  }
  // The patch must be at least 1 x 1, while a scan size of 0 is allowed and scans only the start
  // position.
  if (in.patchWidthE < 1 || in.patchHeightE < 1 || in.scanWidthE < 0 || in.scanHeightE < 0) {
    throw ert_Error("%s:\npatch of %i x %i, scan of %i x %i", kRead, in.patchWidthE,
                    in.patchHeightE, in.scanWidthE, in.scanHeightE);
  }
  *this = in;
  // prInit runs on the assigned fields and drops nodes whose state is "-".
  prInit();
  return inA;
}

// refGraph returns the reference graph, or throws an error that names the calling function when
// none is attached.
const egp_SpatialGraph& vpf_LocalDetector::refGraph(const char* functionA) const {
  const egp_SpatialGraph* graph =
      refGraphE.empty() ? nullptr
                        : ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), vpf_graphRow());
  if (graph == nullptr) throw ert_Error("%s:\nno reference graph attached", functionA);
  return *graph;
}

// Only the x and y of the reference pose are returned.
ets_Float2DVec vpf_LocalDetector::refDepthPose() const {
  return ets_Float2DVec(refPoseE.xE, refPoseE.yE);
}

// The result is a copy of the activities of the last process call.
ebs_FloatArr vpf_LocalDetector::actArr() const { return activitiesE; }

// init is lazy: it does nothing while initializedE is set. With compact features, featureArrE must
// be an object array or list; its compacted copy is swapped in through a const_cast because init
// is const. workFeaturesE must then hold at least one feature per node.
void vpf_LocalDetector::init() const {
  if (initializedE) return;
  initializedE = true;
  workFeaturesE.size(0, false);
  if (featureArrE.empty()) return;
  const ebs_ObjectCollection* collection = vpf_collectionOf(featureArrE);
  if (collection == nullptr) {
    throw ert_Error("%s:\nthe feature arr is a '%s', not an ebs_ObjectCollection",
                    kLocalDetectorInit, featureArrE.ptr()->pid().name());
  }
  if (compactFeaturesE) {
    if (!featureArrE.ptr()->pid().is(vpf_objectArrRow()) &&
        !featureArrE.ptr()->pid().is(vpf_objectListRow())) {
      throw ert_Error("%s:\nthe feature arr is a '%s'; compact features need an ebs_ObjectArr "
                      "or an ebs_ObjectList",
                      kLocalDetectorInit, featureArrE.ptr()->pid().name());
    }
    vpf_checkCompactContrast(minContrastE, kLocalDetectorInit);
    ebs_ObjectRef compacted(featureArrE);
    vpf_compactFeatureRef(compacted);
    const_cast<ebs_ObjectRef&>(featureArrE).swap(compacted);
    collection = vpf_collectionOf(featureArrE);
  }
  // Nodes still in training may have no feature yet; scanning refuses them.
  vpf_featureChannels(featureArrE, workFeaturesE, kLocalDetectorInit, true);
  if (workFeaturesE.size() < nodes()) {
    throw ert_Error("%s:\n%i features for %i scan nodes", kLocalDetectorInit, workFeaturesE.size(),
                    nodes());
  }
}

void vpf_LocalDetector::scan(const eim_ByteImage& imageA, const ebs_ObjectArr& featuresA,
                             const ege_Cluster2D& pA, ege_Cluster2D& qA,
                             ebs_FloatArr& activitiesA) const {
  // The contrast limit is squared against the patch area. For example, an 8 x 8 patch with
  // minContrast 0.5 gives 32, so minVar is 1024.
  float product =
      static_cast<float>(patchWidthE) * static_cast<float>(patchHeightE) * minContrastE;
  float minVar = product * product;
  scannerE.patchWidthE = patchWidthE;
  scannerE.patchHeightE = patchHeightE;
  scannerE.assign(imageA);
  int32 n = pA.ert_TmplArr<ets_Float2DVec>::size();
  activitiesA.size(n, false);
  qA.size(n);
  // The scan region reaches half the patch plus half the scan size on each side of the node. For
  // example, scan 6 and patch 8 give hx 7, so x - 7 .. x + 7 after rounding.
  float hx = static_cast<float>(scanWidthE + patchWidthE) * 0.5f;
  float hy = static_cast<float>(scanHeightE + patchHeightE) * 0.5f;
  ets_Float2DVec centre(static_cast<float>(patchWidthE) * 0.5f,
                        static_cast<float>(patchHeightE) * 0.5f);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& p = pA[i];
    scannerE.scanRegion(ets_IntRect(vpf_rounded(p.xE - hx), vpf_rounded(p.yE - hy),
                                    vpf_rounded(p.xE + hx), vpf_rounded(p.yE + hy)));
    // A node index beyond the feature array, or an element that is not a feature, throws.
    const vpf_Feature* feature = i < featuresA.size() ? vpf_featureOf(featuresA[i]) : nullptr;
    if (feature == nullptr) {
      throw ert_Error("%s:\nscan node %i has no feature",
                      "void vpf_LocalDetector::scan( const eim_ByteImage& imageA, const "
                      "ebs_ObjectArr& featuresA, const ege_Cluster2D& pA, ege_Cluster2D& qA, "
                      "ebs_FloatArr& activitiesA ) const",
                      i);
    }
    float sumW = 0.0f;
    ets_Float2DVec sumPos;
    float best = -FLT_MAX;
    ets_Float2DVec bestPos;
    do {
      // Only positive weights add to the sum and the weighted position, while best tracks the
      // highest weight even when none is positive.
      float a = scannerE.activity(*feature, minVar);
      float w = static_cast<float>(ebs_tanhHalf(0.01f * a));
      ets_Float2DVec position(static_cast<float>(scannerE.x()), static_cast<float>(scannerE.y()));
      if (w > 0.0f) {
        sumW += w;
        if (weightedPositionE) sumPos += ets_Float2DVec(position.xE * w, position.yE * w);
      }
      if (w > best) {
        best = w;
        bestPos = position;
      }
    } while (scannerE.next(1));
    // The scanner position is offset by half the patch to give the node position. The weighted
    // mean is used when it is enabled and some weight was positive; otherwise the best position is
    // used.
    if (weightedPositionE && sumW > 0.0f) {
      qA[i] = ets_Float2DVec(sumPos.xE / sumW, sumPos.yE / sumW) + centre;
    } else {
      qA[i] = bestPos + centre;
    }
    // A node with no positive weight gets its best weight, which is at most 0.
    activitiesA[i] = sumW > 0.0f ? sumW : best;
  }
}

float vpf_LocalDetector::process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  init();
  const egp_SpatialGraph& reference = refGraph(kLocalDetectorProcess);
  int32 n = nodes();
  // The crop margin is half of patch plus scan, plus one pixel, so every scan region fits inside
  // the warped crop.
  float marginX = (static_cast<float>(patchWidthE) + static_cast<float>(scanWidthE)) * 0.5f + 1.0f;
  float marginY =
      (static_cast<float>(patchHeightE) + static_cast<float>(scanHeightE)) * 0.5f + 1.0f;
  vde_LocalCrop crop;
  vde_cutLocalCrop(kLocalDetectorProcess, imageA, inGraphA, reference, positionsE, marginX, marginY,
                   warpScaleThresholdE, interpolatedWarpingE, warpE, bufferE, warpedE, crop);
  const ege_Cluster2D& p = crop.startE;

  ege_Cluster2D q;
  // The nodes are scanned in the warped crop, starting from the crop's start positions.
  scan(warpedE, workFeaturesE, p, q, activitiesE);

  // A rigid transform with mirroring is fitted from start to found positions. A node whose found
  // position lies farther than outlierDistanceE from its fitted start is marked -1, compared in
  // squares to avoid a square root.
  if (outlierDistanceE > 0.0f && n > 0) {
    ets_Float2DAlt fit = p.alt(q, ets_RIGID_MIRROR);
    float limit = outlierDistanceE * outlierDistanceE;
    for (int32 i = 0; i < n; ++i) {
      if ((q[i] - fit * p[i]).norm2() > limit) activitiesE[i] = -1.0f;
    }
  }

  ege_Cluster2D usedP;
  ege_Cluster2D usedQ;
  // Undetected nodes fall back to their start positions, and every node enters the placement.
  if (resetUndetectedPositionsE) {
    for (int32 i = 0; i < n; ++i) {
      if (activitiesE[i] < 0.0f) q[i] = p[i];
    }
    usedP = p;
    usedQ = q;
  } else {
    // The top half by activity is always kept, and the list then extends over every further
    // non-negative node. For example, with n = 5 and activities 0.9, -1, 0.4, -1, 0.2, k starts at
    // 2, takes 0.2 and stops at -1, so 3 nodes are used.
    ebs_IntArr order = activitiesE.indexArrSorted(ebs_DESCENDING);
    int32 k = n / 2;
    while (k < n && activitiesE[order[k]] >= 0.0f) ++k;
    order.size(k, true);
    usedP.subCluster(p, order);
    usedQ.subCluster(q, order);
  }

  // The returned confidence uses the activities after the outlier pass.
  vde_placeLocalResult(kLocalDetectorProcess, usedP, usedQ, warpE, crop, inGraphA,
                       keepInputNodesE, shapeMapE, refPoseE, outGraphA);
  return vpf_landmarkConfidence(activitiesE);
}

// Nodes whose state is "-" are dropped. The features are pruned along with them, either as a flat
// per-node array or, when the first element is a collection, as an array of per-node sets. A
// missing index adds an empty reference, so the features stay aligned with the kept nodes.
void vpf_LocalDetector::prInit() {
  int32 n = nodes();
  ebs_IntArr kept;
  for (int32 i = 0; i < n; ++i) {
    if (!(statesE[i] == ebs_String("-"))) kept.add(i);
  }
  // When nothing is dropped, the method returns early and leaves initializedE untouched.
  if (kept.size() == n) return;
  if (const ebs_ObjectCollection* features = vpf_collectionOf(featureArrE)) {
    ebs_ObjectPtr first = features->size() > 0 ? features->objectPtr(0) : ebs_ObjectPtr();
    bool sets = !first.null() && first->pid().is(ebs_classIdArrG[0x21]);
    ebs_ObjectArr pruned;
    if (sets) {
      for (int32 s = 0; s < features->size(); ++s) {
        ebs_ObjectPtr element = features->objectPtr(s);
        const ebs_ObjectCollection* set =
            element.null() ? nullptr
                           : ebs_objectAs<ebs_ObjectCollection>(*element, ebs_classIdArrG[0x21]);
        ebs_ObjectArr keptSet;
        for (int32 i = 0; set != nullptr && i < kept.size(); ++i) {
          ebs_ObjectPtr feature = kept[i] < set->size() ? set->objectPtr(kept[i]) : ebs_ObjectPtr();
          ebs_ObjectRef& ref = keptSet.add();
          if (!feature.null()) ref = *feature;
        }
        pruned.add() = keptSet;
      }
    } else {
      for (int32 i = 0; i < kept.size(); ++i) {
        ebs_ObjectPtr feature =
            kept[i] < features->size() ? features->objectPtr(kept[i]) : ebs_ObjectPtr();
        ebs_ObjectRef& ref = pruned.add();
        if (!feature.null()) ref = *feature;
      }
    }
    featureArrE = pruned;
  }
  ege_Cluster2D positions;
  positions.subCluster(positionsE, kept);
  positionsE = positions;
  ebs_StringList names;
  ebs_StringList states;
  ebs_StringList labels;
  names.subList(namesE, kept);
  states.subList(statesE, kept);
  labels.subList(labelsE, kept);
  namesE = names;
  statesE = states;
  labelsE = labels;
  initializedE = false;
}

// Every element after the first must be a vpf_LocalDetector. The first element is converted by the
// ebs_Object assignment rules, the others are merged into it in order, and the result replaces
// this detector and is pruned.
void vpf_LocalDetector::create(const ebs_ObjectCollection& detectorsA) {
  const char* function =
      "void vpf_LocalDetector::create( const ebs_ObjectCollection& detectorArrE ) const";
  if (detectorsA.size() == 0) throw ert_Error("%s:\narray is empty", function);
  for (int32 i = 1; i < detectorsA.size(); ++i) {
    ebs_ObjectPtr element = detectorsA.objectPtr(i);
    if (element.null() ||
        ebs_objectAs<vpf_LocalDetector>(*element, localDetectorRow()) == nullptr) {
      throw ert_Error("%s:\ninvalid detector in array (%s)", function,
                      element.null() ? "NULL" : element->pid().name());
    }
  }
  ebs_ObjectPtr first = detectorsA.objectPtr(0);
  if (first.null()) throw ert_Error("%s:\ninvalid detector in array (%s)", function, "NULL");
  vpf_LocalDetector result;
  static_cast<ebs_Object&>(result) = *first;
  for (int32 i = 1; i < detectorsA.size(); ++i) {
    result.merge(static_cast<const vpf_LocalDetector&>(*detectorsA.objectPtr(i)));
  }
  *this = result;
  prInit();
}

// The other detector's patch, scan and warp settings must match exactly. Its features are appended
// after this detector's and its nodes after its nodes. init runs at once, so a feature count
// smaller than the node count throws here.
void vpf_LocalDetector::merge(const vde_LocalDetector& detectorA) {
  const vpf_LocalDetector* other = ebs_objectAs<vpf_LocalDetector>(detectorA, localDetectorRow());
  if (other == nullptr) throw ert_Error("%s:\nIncorrect detector (%s)", kMerge, detectorA.pid().name());
  if (patchWidthE != other->patchWidthE) throw ert_Error("%s:\npatchWidthE differs", kMerge);
  if (patchHeightE != other->patchHeightE) throw ert_Error("%s:\npatchHeightE differs", kMerge);
  if (scanWidthE != other->scanWidthE) throw ert_Error("%s:\nscanWidthE differs", kMerge);
  if (scanHeightE != other->scanHeightE) throw ert_Error("%s:\nscanHeightE differs", kMerge);
  if (interpolatedWarpingE != other->interpolatedWarpingE) {
    throw ert_Error("%s:\ninterpolatedWarpingE differs", kMerge);
  }
  if (warpScaleThresholdE != other->warpScaleThresholdE) {
    throw ert_Error("%s:\nwarpScaleThresholdE differs", kMerge);
  }
  const ebs_ObjectCollection* mine = vpf_collectionOf(featureArrE);
  const ebs_ObjectCollection* theirs = vpf_collectionOf(other->featureArrE);
  if (mine == nullptr || theirs == nullptr) {
    throw ert_Error("%s:\nboth detectors need a feature collection", kMerge);
  }
  ebs_ObjectArr features;
  appendCopies(features, *mine);
  appendCopies(features, *theirs);
  for (int32 i = 0; i < other->nodes(); ++i) {
    addNode(other->positionsE[i], other->namesE[i].cStr(), other->statesE[i].cStr(),
            other->labelsE[i].cStr());
  }
  featureArrE = features;
  initializedE = false;
  init();
}

// A collection fills one feature set per element: featureArrE becomes an array of empty arrays if
// it is empty, each set is sized to the node count on first use, and element j goes to set j at
// nodeA. Elements beyond the number of sets are ignored. A single feature goes into a flat array
// sized to the node count. Either way, the node is named and marked "finished".
void vpf_LocalDetector::insertFeature(int32 nodeA, const ebs_Object& featureA,
                                      const ebs_String& nameA) {
  if (nodeA < 0 || nodeA >= nodes()) {
    throw ert_RangeError("void vpf_LocalDetector::insertFeature( int32 nodeA, const ebs_Object& "
                         "featureA, const ebs_String& nameA ): node %i outside 0 .. %i",
                         nodeA, nodes() - 1);
  }
  const ebs_ObjectCollection* collection =
      ebs_objectAs<ebs_ObjectCollection>(featureA, ebs_classIdArrG[0x21]);
  if (collection != nullptr) {
    if (featureArrE.empty()) {
      ebs_ObjectArr sets;
      for (int32 j = 0; j < collection->size(); ++j) sets.add() = ebs_ObjectArr();
      featureArrE = sets;
    }
    ebs_ObjectArr* sets = featureArrE.ptr()->pid().is(vpf_objectArrRow())
                              ? static_cast<ebs_ObjectArr*>(featureArrE.ptr())
                              : nullptr;
    for (int32 j = 0; sets != nullptr && j < sets->size(); ++j) {
      if ((*sets)[j].empty() || !(*sets)[j].ptr()->pid().is(vpf_objectArrRow())) sets = nullptr;
    }
    if (sets == nullptr) {
      throw ert_Error("%s:\nthe feature list is not an array of feature sets",
                      "void vpf_LocalDetector::insertFeature( int32 nodeA, const ebs_Object& "
                      "featureA, const ebs_String& nameA )");
    }
    for (int32 j = 0; j < collection->size() && j < sets->size(); ++j) {
      ebs_ObjectArr& set = static_cast<ebs_ObjectArr&>(*(*sets)[j].ptr());
      if (set.size() == 0) set.size(nodes(), false);
      ebs_ObjectPtr element = collection->objectPtr(j);
      if (!element.null()) set[nodeA] = *element;
    }
  } else {
    if (featureArrE.empty()) {
      ebs_ObjectArr arr;
      arr.size(nodes(), false);
      featureArrE = arr;
    }
    const ebs_ObjectCollection* features = vpf_collectionOf(featureArrE);
    if (features == nullptr || !featureArrE.ptr()->pid().is(vpf_objectArrRow()) ||
        features->size() <= nodeA) {
      throw ert_Error("%s:\nthe feature list holds no place for node %i",
                      "void vpf_LocalDetector::insertFeature( int32 nodeA, const ebs_Object& "
                      "featureA, const ebs_String& nameA )",
                      nodeA);
    }
    static_cast<ebs_ObjectArr&>(*featureArrE.ptr())[nodeA] = featureA;
  }
  namesE[nodeA] = nameA;
  statesE[nodeA] = "finished";
  initializedE = false;
}

// Only a detector without trained features can be scaled, and a factor of 1 is a no-op. Positions
// and the reference graph scale about the origin, scan sizes are rounded with vpf_rounded, and the
// patch size is kept. A negative (disabled) outlier distance stays negative for a positive factor.
void vpf_LocalDetector::scale(float factorA) {
  if (factorA == 1.0f) return;
  if (!featureArrE.empty()) {
    throw ert_Error("%s:\ncannot scale a detector that contains trained features",
                    "void vpf_LocalDetector::scale( float factorA )");
  }
  if (!refGraphE.empty()) {
    egp_SpatialGraph& graph = static_cast<egp_SpatialGraph&>(*refGraphE.ptr());
    graph.scale(factorA, ets_Float3DVec(0.0f, 0.0f, 0.0f), vpf_allNodesG);
  }
  positionsE.scale(factorA, ets_Float2DVec(0.0f, 0.0f));
  scanWidthE = vpf_rounded(static_cast<float>(scanWidthE) * factorA);
  scanHeightE = vpf_rounded(static_cast<float>(scanHeightE) * factorA);
  outlierDistanceE *= factorA;
  initializedE = false;
}
