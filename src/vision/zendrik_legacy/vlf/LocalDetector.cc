/*
 * Implements the local landmark refiner: the configuration is copied, streamed and validated, then
 * process() cuts a crop aligned to the reference graph, scans each scan node's window with its
 * cascade feature, filters and selects the nodes and warps the graph onto them. read() parses into
 * a copy and assigns it only after checkScanNodes accepts it, so a rejected record leaves the
 * detector's fields as they were. init() binds workFeaturesE to the feature collection once, and
 * every configuration assignment clears initializedE so the next process() checks again. process()
 * is const but writes the mutable work image, integral images, activities and detected flags.
 */
#include "vision/zendrik_legacy/vlf/LocalDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/LocalCrop.h"
#include "vision/zendrik_legacy/vlf/BinClassifier.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

namespace {

const ebs_ClassId& localDetectorRow() { return vlf_classIdArrG[0x00F]; }
const ebs_ClassId& specsRow() { return vlf_classIdArrG[0x00C]; }

// Written into every record; readFields reads stride and dense conf thr only from versions 101 and
// above.
constexpr int32 kLocalDetectorVersion = 101;

// Function signatures used as the prefix of ert_Error messages.
constexpr char kLocalDetectorInit[] = "void vlf_LocalDetector::init() const";
constexpr char kLocalDetectorRead[] = "esm_InStream& vlf_LocalDetector::read( esm_InStream& inA )";
constexpr char kLocalDetectorProcess[] =
    "float vlf_LocalDetector::process( const eim_ByteImage& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const";
constexpr char kFeatureLookup[] =
    "const vlf_Feature& vlf_LocalDetector::feature( const ebs_String& tagA ) const";

// Null both for an empty reference and for an object that is not a collection; callers also test
// empty() to tell the two apart.
const ebs_ObjectCollection* collectionOf(const ebs_ObjectRef& refA) {
  return refA.empty() ? nullptr : ebs_objectAs<ebs_ObjectCollection>(*refA.ptr(), vlf_collectionRow());
}

// The feature at position iA of a collection; null for a position outside
// it, an empty element or another class.
const vlf_Feature* featureAt(const ebs_ObjectCollection& featuresA, int32 iA) {
  if (iA < 0 || iA >= featuresA.size()) return nullptr;
  ebs_ObjectPtr element = featuresA.objectPtr(iA);
  return element.null() ? nullptr : ebs_objectAs<vlf_Feature>(*element, vlf_featureRow());
}

// Weight of an evaluated position: its confidence, damped by the stage base
// for every stage a rejecting cascade missed.
float positionWeight(const vlf_Opinion& opinionA, int32 activeStagesA, float stageBaseA) {
  // An accepted position (status other than -1) counts with its full confidence.
  if (opinionA.statusE != -1) return opinionA.confidenceE;
  // Example: 5 active stages, rejected at stage 2, base 0.5: 3 missing stages give confidence x
  // 0.125; a negative difference is clamped to 0, so the weight is never raised.
  int32 missing = activeStagesA - static_cast<int32>(opinionA.stageE);
  return static_cast<float>(static_cast<double>(opinionA.confidenceE) *
                            std::pow(static_cast<double>(stageBaseA), missing > 0 ? missing : 0));
}

// lrint rounds in the current rounding mode, which by default sends halves to the even neighbour:
// 2.5 gives 2, 3.5 gives 4.
int32 roundedToEven(float valueA) { return static_cast<int32>(std::lrint(valueA)); }

}  // namespace

// With stride 1 the half stride is 0, so no dense pass runs; a negative outlier distance turns
// outlier filtering off.
vlf_LocalDetector::vlf_LocalDetector()
    : scanWidthE(0),
      scanHeightE(0),
      strideE(1),
      denseConfThrE(0.0f),
      interpolatedWarpingE(true),
      warpScaleThresholdE(2.0f),
      stageBaseE(0.5f),
      outlierDistanceE(-1.0f),
      resetUndetectedPositionsE(false),
      keepInputNodesE(false),
      initializedE(false) {}

// The default constructor runs first so every field has a value before the configuration is
// copied.
vlf_LocalDetector::vlf_LocalDetector(const vlf_LocalDetector& detectorA) : vlf_LocalDetector() {
  *this = detectorA;
}

vlf_LocalDetector::vlf_LocalDetector(const ebs_Object& objectA) : vlf_LocalDetector() {
  *this = objectA;
}

ebs_Object& vlf_LocalDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_LocalDetector>(
      *this, objectA, localDetectorRow(),
      "ebs_Object& vlf_LocalDetector::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vlf_LocalDetector::operator=(const vde_LocalDetector& detectorA) {
  // Forwards to the ebs_Object overload so a vde_LocalDetector of another class gets the same type
  // check.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vlf_LocalDetector& vlf_LocalDetector::operator=(const vlf_LocalDetector& detectorA) {
  // Returning early keeps initializedE set on self-assignment.
  if (this == &detectorA) return *this;
  patchSizeE = detectorA.patchSizeE;
  scanWidthE = detectorA.scanWidthE;
  scanHeightE = detectorA.scanHeightE;
  strideE = detectorA.strideE;
  denseConfThrE = detectorA.denseConfThrE;
  interpolatedWarpingE = detectorA.interpolatedWarpingE;
  warpScaleThresholdE = detectorA.warpScaleThresholdE;
  refGraphE = detectorA.refGraphE;
  posClusterE = detectorA.posClusterE;
  featureArrE = detectorA.featureArrE;
  tagListE = detectorA.tagListE;
  stageBaseE = detectorA.stageBaseE;
  outlierDistanceE = detectorA.outlierDistanceE;
  resetUndetectedPositionsE = detectorA.resetUndetectedPositionsE;
  keepInputNodesE = detectorA.keepInputNodesE;
  specsE = detectorA.specsE;
  shapeMapE = detectorA.shapeMapE;
  // Work buffers are not copied; clearing the flag makes the next init() rebind workFeaturesE to
  // the new feature arr and check it again.
  initializedE = false;
  return *this;
}

bool vlf_LocalDetector::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vde_localDetectorRow());
}

const ebs_ClassId& vlf_LocalDetector::pid() const { return localDetectorRow(); }

esm_OutStream& vlf_LocalDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalDetectorVersion, true);
  ebs_writeField(outA, "patch size =           ", patchSizeE);
  ebs_writeField(outA, "scan width =           ", scanWidthE);
  ebs_writeField(outA, "scan height =          ", scanHeightE);
  ebs_writeField(outA, "stride =               ", strideE);
  ebs_writeField(outA, "dense conf thr =       ", denseConfThrE);
  ebs_writeField(outA, "interpolated warping = ", interpolatedWarpingE);
  ebs_writeField(outA, "warp scale threshold = ", warpScaleThresholdE);
  ebs_writeField(outA, "ref graph =         ", refGraphE);
  // In text, tags and positions are interleaved one node a line, in the form readScanNodes parses;
  // binary writes positions and features here and the tags later, in readFields' order.
  if (outA.ascii()) {
    outA.write("scan nodes:\n");
    // Indexes posClusterE by tag index, relying on the equal counts checkScanNodes enforces.
    for (int32 i = 0; i < tagListE.size(); ++i) {
      tagListE[i].writeBlock(outA);
      outA.write(' ');
      posClusterE[i].write(outA);
      outA.write('\n');
    }
    outA.write("end_of_nodes\n");
    ebs_writeField(outA, "feature arr =       ", featureArrE);
  } else {
    posClusterE.write(outA);
    featureArrE.write(outA);
  }
  ebs_writeField(outA, "stage base = ", stageBaseE);
  ebs_writeField(outA, "outlier distance =  ", outlierDistanceE);
  // Binary tags follow the outlier distance, where readFields reads them.
  if (!outA.ascii()) tagListE.writeBlock(outA);
  ebs_writeField(outA, "reset undetected positions = ", resetUndetectedPositionsE);
  ebs_writeField(outA, "keep input nodes =           ", keepInputNodesE);
  ebs_writeField(outA, "specs =     ", specsE);
  ebs_writeField(outA, "shape map = ", shapeMapE);
  return outA;
}

void vlf_LocalDetector::readScanNodes(esm_InStream& inA) {
  // First form: tag and position lines, then a separately read feature arr; old nodes are cleared
  // so the record replaces rather than appends.
  if (inA.take("scan nodes:")) {
    posClusterE.size(0);
    tagListE.size(0);
    while (!inA.take("end_of_nodes")) {
      ebs_String tag;
      ets_Float2DVec position;
      tag.readBlock(inA);
      position.read(inA);
      tagListE.add(tag);
      posClusterE.add(position);
    }
    ebs_readField(inA, "feature arr =", featureArrE);
    return;
  }
  // With neither heading the copy keeps its current nodes and features.
  if (!inA.take("scan data:")) return;
  posClusterE.size(0);
  tagListE.size(0);
  ebs_ObjectArr features;
  while (!inA.take("end_of_data")) {
    ebs_String tag;
    ets_Float2DVec position;
    tag.readBlock(inA);
    position.read(inA);
    ebs_ObjectRef& element = features.add();
    // A reference to a local detector lends that detector's feature for the same tag (feature()
    // throws when it has none); any other object is used as the feature itself; an entry without
    // "feature =" leaves an empty slot that checkScanNodes refuses.
    if (inA.take("feature =")) {
      ebs_ObjectRef source;
      source.read(inA);
      const vlf_LocalDetector* lender =
          source.empty() ? nullptr
                         : ebs_objectAs<vlf_LocalDetector>(*source.ptr(), localDetectorRow());
      if (lender != nullptr) {
        element = lender->feature(tag);
      } else {
        element = source;
      }
    }
    tagListE.add(tag);
    posClusterE.add(position);
  }
  // The collected references become the feature arr, keeping feature i aligned with tag i.
  featureArrE = ebs_ObjectList(features, ebs_SHARE);
}

esm_InStream& vlf_LocalDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The stored version decides in readFields whether stride and dense conf thr are present.
  int32 version = ebs_version(inA, pid(), kLocalDetectorVersion, true);
  // Parsing into a copy means a throw while reading or checking leaves this detector's fields
  // untouched; the final assignment also clears initializedE.
  vlf_LocalDetector in(*this);
  in.readFields(inA, version);
  in.checkScanNodes(kLocalDetectorRead);
  *this = in;
  return inA;
}

void vlf_LocalDetector::readFields(esm_InStream& inA, int32 versionA) {
  ebs_readField(inA, "patch size =", patchSizeE);
  ebs_readField(inA, "scan width =", scanWidthE);
  ebs_readField(inA, "scan height =", scanHeightE);
  // Version 100 records lack these; the copy keeps the prior values (1 and 0 on a fresh detector).
  if (versionA >= 101) {
    ebs_readField(inA, "stride =", strideE);
    ebs_readField(inA, "dense conf thr =", denseConfThrE);
  }
  ebs_readField(inA, "interpolated warping =", interpolatedWarpingE);
  ebs_readField(inA, "warp scale threshold =", warpScaleThresholdE);
  ebs_readField(inA, "ref graph =", refGraphE);
  if (inA.ascii()) {
    readScanNodes(inA);
  } else {
    posClusterE.read(inA);
    featureArrE.read(inA);
  }
  ebs_readField(inA, "stage base =", stageBaseE);
  ebs_readField(inA, "outlier distance =", outlierDistanceE);
  if (!inA.ascii()) tagListE.readBlock(inA);
  ebs_readField(inA, "reset undetected positions =", resetUndetectedPositionsE);
  ebs_readField(inA, "keep input nodes =", keepInputNodesE);
  ebs_readField(inA, "specs =", specsE);
  ebs_readField(inA, "shape map =", shapeMapE);
}

void vlf_LocalDetector::checkScanNodes(const char* functionA) const {
  // The scan loops advance by the stride, so a stride of 0 or less would never reach their end.
  if (strideE < 1) throw ert_Error("%s:\nstride %i is below 1", functionA, strideE);
  const int32 n = posClusterE.size();
  // write() and scan() index tags and positions together, so their counts must match.
  if (tagListE.size() != n) {
    throw ert_Error("%s:\n%i tags for %i scan nodes", functionA, tagListE.size(), n);
  }
  // read() accepts a detector without scan nodes; init() refuses it separately.
  if (n == 0) return;
  const ebs_ObjectCollection* features = collectionOf(featureArrE);
  // An empty feature arr is not refused here but reported below as the first node having no
  // feature.
  if (!featureArrE.empty() && features == nullptr) {
    throw ert_Error("%s:\nthe feature arr is a '%s', not an ebs_ObjectCollection", functionA,
                    featureArrE.ptr()->pid().name());
  }
  for (int32 i = 0; i < n; ++i) {
    const char* tag = tagListE[i].cStr();
    const vlf_Feature* feature = features == nullptr ? nullptr : featureAt(*features, i);
    if (feature == nullptr) {
      throw ert_Error("%s:\nscan node %i ('%s') has no feature", functionA, i, tag);
    }
    // The feature's window must fit inside the patch in both dimensions.
    if (feature->patchWidth() > patchSizeE.widthE || feature->patchHeight() > patchSizeE.heightE) {
      throw ert_Error("%s:\nscan node %i ('%s'): the feature's %i x %i window is larger than the "
                      "%i x %i patch",
                      functionA, i, tag, feature->patchWidth(), feature->patchHeight(),
                      patchSizeE.widthE, patchSizeE.heightE);
    }
  }
}

void vlf_LocalDetector::init() const {
  if (initializedE) return;
  const egp_SpatialGraph* ref =
      refGraphE.empty() ? nullptr
                        : ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), vlf_graphRow());
  if (ref == nullptr || ref->numberOfNodes() == 0) {
    throw ert_Error("%s:\nref graph is missing or empty", kLocalDetectorInit);
  }
  if (posClusterE.size() == 0) throw ert_Error("%s:\nno scan nodes", kLocalDetectorInit);
  checkScanNodes(kLocalDetectorInit);
  // collectionOf cannot be null here: with at least one node, checkScanNodes has already thrown
  // for an empty or non-collection feature arr.
  workFeaturesE.copy(*collectionOf(featureArrE), ebs_SHARE);
  initializedE = true;
}

const vlf_Feature& vlf_LocalDetector::feature(const ebs_String& tagA) const {
  // An index at or past size() means the tag is absent; a repeated tag resolves to its first
  // occurrence.
  int32 index = tagListE.firstIndexEqual(tagA);
  if (index >= tagListE.size()) {
    throw ert_Error("%s:\ncould not find tag '%s'", kFeatureLookup, tagA.cStr());
  }
  if (featureArrE.empty()) throw ert_Error("%s:\nno features specified", kFeatureLookup);
  const ebs_ObjectCollection* features = collectionOf(featureArrE);
  const vlf_Feature* feature = features == nullptr ? nullptr : featureAt(*features, index);
  if (feature == nullptr) {
    throw ert_Error("%s:\nno feature for tag '%s' available", kFeatureLookup, tagA.cStr());
  }
  return *feature;
}

const vlf_Specs& vlf_LocalDetector::specs() const {
  const char* function = "const vlf_Specs& vlf_LocalDetector::specs() const";
  // An explicit specs object wins; one of the wrong type raises instead of falling back to the
  // features.
  if (!specsE.empty()) {
    const vlf_Specs* specs = ebs_objectAs<vlf_Specs>(*specsE.ptr(), specsRow());
    if (specs == nullptr) {
      throw ert_Error("%s:\nspecs is a '%s', not a vlf_Specs", function,
                      specsE.ptr()->pid().name());
    }
    return *specs;
  }
  // Fallback: the first scan node's feature supplies the specs.
  const ebs_ObjectCollection* features = collectionOf(featureArrE);
  const vlf_Feature* first = features == nullptr ? nullptr : featureAt(*features, 0);
  if (first == nullptr) throw ert_Error("%s:\ndetector has no features", function);
  return first->specs();
}

ets_Float2DVec vlf_LocalDetector::refDepthPose() const {
  const vlf_Specs& pose = specs();
  // Tilt is the x component, pan the y.
  return ets_Float2DVec(pose.tiltE, pose.panE);
}

ebs_FloatArr vlf_LocalDetector::actArr() const { return activitiesE; }

void vlf_LocalDetector::scan(const eim_ByteImage& imageA, const ebs_ObjectArr& featuresA,
                             const ege_Cluster2D& startA, ege_Cluster2D& foundA,
                             ebs_FloatArr& activitiesA, ebs_BoolArr& detectedA) const {
  // Builds integralE and squaredE from the image; setPatchPos uses both at every position.
  vlf_createSatImages(imageA, integralE, squaredE);
  const int32 n = startA.size();
  activitiesA.size(n, false);
  detectedA.size(n, false);
  foundA.size(n);
  vlf_Patch coarse;
  vlf_BinClassifier::initPatch(coarse, patchSizeE, imageA, integralE);
  vlf_Patch dense(coarse);
  vlf_Opinion opinion;
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  const int32 s = strideE;
  // h is half the stride, rounded down: stride 4 gives h 2, so a dense neighbourhood covers a 5 x
  // 5 block around a grid point, reaching the next grid point.
  const int32 h = s >> 1;
  // Offsets centre the window on the start: with start x 50, scan width 10 and patch width 20, hx
  // is 15, corners run from 35 to 45 and patch centres from 45 to 55.
  const float hx = static_cast<float>(scanWidthE + pw) * 0.5f;
  const float hy = static_cast<float>(scanHeightE + ph) * 0.5f;
  const ets_Float2DVec centre(static_cast<float>(pw) * 0.5f, static_cast<float>(ph) * 0.5f);

  for (int32 i = 0; i < n; ++i) {
    // Features are in scan-node order; init() has checked each one.
    const vlf_Feature& feature = static_cast<const vlf_Feature&>(featuresA.object(i));
    const int32 k = feature.activeStages();
    const int32 x0 = roundedToEven(startA[i].xE - hx);
    const int32 y0 = roundedToEven(startA[i].yE - hy);
    // The grid starts at least h from the left and top edges and stops so a patch shifted by up to
    // h still fits (xLast + h + pw <= width); an empty range leaves the node's weight at 0.
    const int32 xFirst = std::max(x0 + h, h);
    const int32 xLast = std::min(imageA.width() - (h + pw), x0 + scanWidthE);
    const int32 yFirst = std::max(y0 + h, h);
    const int32 yLast = std::min(imageA.height() - (h + ph), y0 + scanHeightE);
    ets_Float2DVec sum(0.0f, 0.0f);
    float weight = 0.0f;
    bool hit = false;
    auto evaluate = [&](vlf_Patch& patchA, int32 xA, int32 yA) {
      vlf_BinClassifier::setPatchPos(patchA, xA, yA, imageA, integralE, squaredE);
      // Each position starts from a reset opinion, so a status from the previous position cannot
      // count as a hit; accepted or not, every position adds its weight.
      opinion.reset(-1);
      feature.evaluate(patchA, opinion);
      if (opinion.statusE != -1) hit = true;
      float w = positionWeight(opinion, k, stageBaseE);
      sum += ets_Float2DVec(static_cast<float>(xA) * w, static_cast<float>(yA) * w);
      weight += w;
    };
    for (int32 y = yFirst; y <= yLast; y += s) {
      for (int32 x = xFirst; x <= xLast; x += s) {
        evaluate(coarse, x, y);
        // The check reads the grid point's own opinion, before the neighbour evaluations overwrite
        // it.
        if (h > 0 && opinion.globalConfidence() > static_cast<double>(denseConfThrE)) {
          for (int32 dy = -h; dy <= h; ++dy) {
            for (int32 dx = -h; dx <= h; ++dx) {
              // The grid point itself was already evaluated on the coarse patch.
              if (dx != 0 || dy != 0) evaluate(dense, x + dx, y + dy);
            }
          }
        }
      }
    }
    // A total weight at or below 1e-10, such as no position in range, leaves the node at its
    // start.
    if (static_cast<double>(weight) > 1e-10) {
      float inverse = 1.0f / weight;
      // Example: corners 40 and 44 with weights 1 and 3 give mean 43; a 20-wide patch adds 10, so
      // the found x is 53.
      foundA[i] = ets_Float2DVec(sum.xE * inverse, sum.yE * inverse) + centre;
    } else {
      foundA[i] = startA[i];
    }
    // The raw total weight is the activity process() ranks and averages.
    activitiesA[i] = weight;
    detectedA[i] = hit;
  }
}

float vlf_LocalDetector::process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  // A configuration that cannot be scanned throws here, before any work buffer is touched.
  init();
  const egp_SpatialGraph& ref =
      dynamic_cast<const egp_SpatialGraph&>(refGraphE.object(vlf_graphRow()));
  const int32 n = posClusterE.size();
  // Covers scan()'s reach hx and hy from each start, plus one pixel.
  const float marginX = static_cast<float>(patchSizeE.widthE + scanWidthE) * 0.5f + 1.0f;
  const float marginY = static_cast<float>(patchSizeE.heightE + scanHeightE) * 0.5f + 1.0f;
  vde_LocalCrop crop;
  vde_cutLocalCrop(kLocalDetectorProcess, imageA, inGraphA, ref, posClusterE, marginX, marginY,
                   warpScaleThresholdE, interpolatedWarpingE, rbfMapE, bufferE, workE, crop);
  const ege_Cluster2D& start = crop.startE;
  ege_Cluster2D found;
  // Scans the warped crop, with crop.startE as the start positions.
  scan(workE, workFeaturesE, start, found, activitiesE, detectedE);

  // Squared lengths are compared, so distance 3 gives limit 9; an outlier only loses its detected
  // flag and keeps its found position unless reset below.
  if (outlierDistanceE > 0.0f) {
    const ets_Float2DAlt fit = start.alt(found, ets_RIGID_MIRROR);
    const float limit = outlierDistanceE * outlierDistanceE;
    for (int32 i = 0; i < n; ++i) {
      if ((found[i] - fit * start[i]).norm2() > limit) detectedE[i] = false;
    }
  }

  ege_Cluster2D usedStart;
  ege_Cluster2D usedFound;
  if (resetUndetectedPositionsE) {
    for (int32 i = 0; i < n; ++i) {
      if (!detectedE[i]) found[i] = start[i];
    }
    usedStart = start;
    usedFound = found;
  } else {
    // Nodes ranked by activity, highest first: the top half (n >> 1) is always kept, then further
    // nodes while detected. Example: 7 nodes, m starts at 3; ranks 3 and 4 detected, rank 5 not,
    // so m ends at 5.
    ebs_IntArr order = activitiesE.indexArrSorted(ebs_DESCENDING);
    int32 m = n >> 1;
    while (m < n && detectedE[order[m]]) ++m;
    // The first m ranked indices pick the nodes used for the warp.
    order.size(m, true);
    usedStart.subCluster(start, order);
    usedFound.subCluster(found, order);
  }

  float sum = 0.0f;
  // Only detected nodes add activity, but the mean divides by all n nodes (at least 1 after init),
  // so undetected nodes lower the confidence.
  for (int32 i = 0; i < n; ++i) {
    if (detectedE[i]) sum += activitiesE[i];
  }
  // Example: activities summing to 1000 over 4 nodes give b = 0.5 and a confidence of tanh(0.25),
  // about 0.245.
  const float b = sum / static_cast<float>(n) * 0.002f;
  const float confidence = static_cast<float>(ebs_tanhHalf(b));

  // The output pose is the detector's reference (tilt, pan) with a zero third component, not
  // measured in this run.
  const vlf_Specs& pose = specs();
  vde_placeLocalResult(kLocalDetectorProcess, usedStart, usedFound, rbfMapE, crop, inGraphA,
                       keepInputNodesE, shapeMapE, ets_Float3DVec(pose.tiltE, pose.panE, 0.0f),
                       outGraphA);
  return confidence;
}
