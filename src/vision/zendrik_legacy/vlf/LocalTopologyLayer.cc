/*
 * Refines a graph's landmarks using per-node cascade features and a topology fit. initFeatures
 * must run first: it turns the keyed feature set into per-node working lists, optionally adding
 * mirrored copies of posed features under the mirror ids, and process throws while no list is
 * filled. Copying or assigning a layer clears these lists. process turns the scaled topology by
 * the graph's tilt and pan, warps the image into a work image framing the scanned nodes, and hands
 * it to updateDetection, which scans each feature around its node and adds a weighted mean and
 * covariance to the detection. The topology fit then turns the detection into a pose and a graph,
 * which are mapped back to image coordinates.
 */
#include "vision/zendrik_legacy/vlf/LocalTopologyLayer.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/BinClassifier.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/IdMap.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"
#include "vision/zendrik_legacy/vtp/ClassRows.h"
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

namespace {

// The class id used by pid, operator== and the checked assignment of this layer.
const ebs_ClassId& topologyLayerRow() { return vlf_classIdArrG[0x01C]; }

// Written by write and checked by read through ebs_version.
constexpr int32 kTopologyLayerVersion = 100;
// Function signatures that prefix the error messages thrown below.
constexpr char kLayerRead[] = "esm_InStream& vlf_LocalTopologyLayer::read( esm_InStream& inA )";
constexpr char kLayerProcess[] = "float vlf_LocalTopologyLayer::process( .... ) const";
constexpr char kLayerInitFeatures[] =
    "void vlf_LocalTopologyLayer::initFeatures( bool mirrorPanA, const ebs_IntAssoc& idAssocA )";

// lrint rounds halves to even under the default rounding mode: 2.5 gives 2, 3.5 gives 4, 6.5 gives
// 6.
int32 nearestEven(float valueA) { return static_cast<int32>(std::lrint(valueA)); }

// The objects of a "feature set" entry: a collection's elements, or the
// object itself; a null pointer for an empty element.
void entryObjects(const ebs_ObjectPtr& entryA, std::vector<ebs_ObjectPtr>& objectsA) {
  // The vector is reused for every entry, so it must hold only this entry's objects.
  objectsA.clear();
  // Only a non-null entry of the collection class is expanded; a null entry yields one null
  // pointer, so callers see empty entries and empty elements the same way.
  if (!entryA.null() && entryA->pid().is(vlf_collectionRow())) {
    const ebs_ObjectCollection& collection = dynamic_cast<const ebs_ObjectCollection&>(*entryA);
    for (int32 i = 0; i < collection.size(); ++i) objectsA.push_back(collection.objectPtr(i));
    return;
  }
  objectsA.push_back(entryA);
}

}  // namespace

// The 360 pan and tilt limits let a feature through unless its angle differs from the graph's by
// more than 360.
vlf_LocalTopologyLayer::vlf_LocalTopologyLayer()
    : scanWidthE(12),
      scanHeightE(12),
      stageBaseE(0.3f),
      maxPanDevE(360.0f),
      maxTiltDevE(360.0f),
      inputStdDevE(100.0f),
      inputActivityE(1.0f),
      precisionE(200.0f),
      resetDetectionE(false),
      replaceDetectionsE(false) {}

// Delegating first gives every field a defined value before the assignment, which leaves the
// working features empty.
vlf_LocalTopologyLayer::vlf_LocalTopologyLayer(const vlf_LocalTopologyLayer& layerA)
    : vlf_LocalTopologyLayer() {
  *this = layerA;
}

vlf_LocalTopologyLayer::vlf_LocalTopologyLayer(const ebs_Object& objectA)
    : vlf_LocalTopologyLayer() {
  *this = objectA;
}

// Goes through the class check against topologyLayerRow before the typed assignment.
ebs_Object& vlf_LocalTopologyLayer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_LocalTopologyLayer>(
      *this, objectA, topologyLayerRow(),
      "ebs_Object& vlf_LocalTopologyLayer::operator=( const ebs_Object& objectA ) ");
}

// Copies only the configuration: the working feature lists are cleared, not copied, so the target
// needs initFeatures again before process.
vlf_LocalTopologyLayer& vlf_LocalTopologyLayer::operator=(const vlf_LocalTopologyLayer& layerA) {
  if (this == &layerA) return *this;
  workingE.clear();
  topologyFitE = layerA.topologyFitE;
  refDistanceE = layerA.refDistanceE;
  scanWidthE = layerA.scanWidthE;
  scanHeightE = layerA.scanHeightE;
  featureSetE = layerA.featureSetE;
  stageBaseE = layerA.stageBaseE;
  maxPanDevE = layerA.maxPanDevE;
  maxTiltDevE = layerA.maxTiltDevE;
  inputStdDevE = layerA.inputStdDevE;
  inputActivityE = layerA.inputActivityE;
  precisionE = layerA.precisionE;
  resetDetectionE = layerA.resetDetectionE;
  replaceDetectionsE = layerA.replaceDetectionsE;
  return *this;
}

// Compares classes only, so two layers with different fields still compare equal.
bool vlf_LocalTopologyLayer::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(topologyLayerRow());
}

const ebs_ClassId& vlf_LocalTopologyLayer::pid() const { return topologyLayerRow(); }

// The field order here must match the binary branch of read, which reads without names.
esm_OutStream& vlf_LocalTopologyLayer::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTopologyLayerVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "topology fit =       ", topologyFitE);
  ebs_writeField(outA, "ref distance =       ", refDistanceE);
  ebs_writeField(outA, "scan width =         ", scanWidthE);
  ebs_writeField(outA, "scan height =        ", scanHeightE);
  ebs_writeField(outA, "feature set =        ", featureSetE);
  ebs_writeField(outA, "stage base =         ", stageBaseE);
  ebs_writeField(outA, "max pan dev =        ", maxPanDevE);
  ebs_writeField(outA, "max tilt dev =       ", maxTiltDevE);
  ebs_writeField(outA, "input std dev =      ", inputStdDevE);
  ebs_writeField(outA, "input activity =     ", inputActivityE);
  ebs_writeField(outA, "precision =          ", precisionE);
  ebs_writeField(outA, "reset detection =    ", resetDetectionE);
  ebs_writeField(outA, "replace detections = ", replaceDetectionsE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vlf_LocalTopologyLayer::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTopologyLayerVersion, true);
  // Fields are read into a copy, so a stream or validation error leaves this layer unchanged until
  // the final assignment.
  vlf_LocalTopologyLayer in(*this);
  // ASCII records are read by field name; binary records are read positionally in write order.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "topology fit", in.topologyFitE);
      ebs_readBlockField(inA, "ref distance", in.refDistanceE);
      ebs_readBlockField(inA, "scan width", in.scanWidthE);
      ebs_readBlockField(inA, "scan height", in.scanHeightE);
      ebs_readBlockField(inA, "feature set", in.featureSetE);
      ebs_readBlockField(inA, "stage base", in.stageBaseE);
      ebs_readBlockField(inA, "max pan dev", in.maxPanDevE);
      ebs_readBlockField(inA, "max tilt dev", in.maxTiltDevE);
      ebs_readBlockField(inA, "input std dev", in.inputStdDevE);
      ebs_readBlockField(inA, "input activity", in.inputActivityE);
      ebs_readBlockField(inA, "precision", in.precisionE);
      ebs_readBlockField(inA, "reset detection", in.resetDetectionE);
      ebs_readBlockField(inA, "replace detections", in.replaceDetectionsE);
    });
  } else {
    in.topologyFitE.read(inA);
    in.refDistanceE.read(inA);
    inA.read(in.scanWidthE);
    inA.read(in.scanHeightE);
    in.featureSetE.read(inA);
    inA.read(in.stageBaseE);
    inA.read(in.maxPanDevE);
    inA.read(in.maxTiltDevE);
    inA.read(in.inputStdDevE);
    inA.read(in.inputActivityE);
    inA.read(in.precisionE);
    inA.read(in.resetDetectionE);
    inA.read(in.replaceDetectionsE);
  }
  // The negated test also rejects NaN. updateDetection divides by log(stage base), which is zero
  // at 1 and not negative above it.
  if (!(in.stageBaseE > 0.0f && in.stageBaseE < 1.0f)) {
    throw ert_Error("%s:\nstage base %g is not between 0 and 1", kLayerRead,
                    static_cast<double>(in.stageBaseE));
  }
  // A height of 1 rounds to a half height of 0, which updateDetection squares and divides by; 2
  // gives 1. The scan width is not checked because it only appears as a factor there.
  if (in.scanHeightE < 2) {
    throw ert_Error("%s:\nscan height %i is below 2", kLayerRead, in.scanHeightE);
  }
  // Each element of a collection entry is checked as well, and the error names the entry's key.
  std::vector<ebs_ObjectPtr> objects;
  for (int32 i = 0; i < in.featureSetE.size(); ++i) {
    entryObjects(in.featureSetE.objectPtr(i), objects);
    for (const ebs_ObjectPtr& object : objects) {
      if (object.null()) {
        throw ert_Error("%s:\nfeature set entry %lli holds an empty element", kLayerRead,
                        static_cast<long long>(in.featureSetE.key(i)));
      }
    }
  }
  *this = in;
  return inA;
}

// Each feature-set key becomes a node id whose list takes the entry's features. Anything that is
// not a vlf_Feature throws, naming its class or NULL.
void vlf_LocalTopologyLayer::initFeatures(bool mirrorPanA, const ebs_IntAssoc& idAssocA) {
  workingE.clear();
  std::vector<ebs_ObjectPtr> objects;
  for (int32 i = 0; i < featureSetE.size(); ++i) {
    const int32 id = static_cast<int32>(featureSetE.key(i));
    entryObjects(featureSetE.objectPtr(i), objects);
    // Created even for an entry with no objects; workingFeatures treats such an empty list as no
    // features.
    ebs_ObjectArr& features = workingE[id];
    for (const ebs_ObjectPtr& object : objects) {
      const vlf_Feature* feature =
          object.null() ? nullptr : ebs_objectAs<vlf_Feature>(*object, vlf_featureRow());
      if (feature == nullptr) {
        throw ert_Error("%s:\nunhandled feature (%s)", kLayerInitFeatures,
                        object.null() ? "NULL" : object->pid().name());
      }
      // Every feature on one node must share the first one's patch size, because updateDetection
      // scans a node with a single patch. Mirrored copies are checked against the mirror node's
      // list.
      auto append = [&](ebs_ObjectArr& arrA, const ebs_ObjectPtr& featureA) {
        const vlf_Feature& added = dynamic_cast<const vlf_Feature&>(*featureA);
        if (arrA.size() > 0) {
          const vlf_Feature& first = dynamic_cast<const vlf_Feature&>(*arrA[0].ptr());
          if (added.patchWidth() != first.patchWidth() ||
              added.patchHeight() != first.patchHeight()) {
            throw ert_Error("%s:\na %i x %i feature joins the %i x %i features of a node",
                            kLayerInitFeatures, added.patchWidth(), added.patchHeight(),
                            first.patchWidth(), first.patchHeight());
          }
        }
        arrA.add().objectPtr(featureA);
      };
      append(features, object);
      // For example, a feature with pan 20 on node 5 also lands, mirrored, on
      // vlf_mirrorId(idAssocA, 5); a feature with pan 0 is not copied.
      if (mirrorPanA && feature->specs().panE != 0.0f) {
        ebs_ObjectPtr mirrored = feature->clone();
        dynamic_cast<vlf_Feature&>(*mirrored).mirror(0.0f);
        append(workingE[vlf_mirrorId(idAssocA, id)], mirrored);
      }
    }
  }
}

// Unknown ids and empty lists both give null, and callers skip those nodes.
const ebs_ObjectArr* vlf_LocalTopologyLayer::workingFeatures(int32 idA) const {
  auto found = workingE.find(idA);
  return found == workingE.end() || found->second.size() == 0 ? nullptr : &found->second;
}

float vlf_LocalTopologyLayer::process(const eim_ByteImage& imageA, const vtp_Topology& topologyA,
                                      egp_SpatialGraph& graphA, vtp_Detection& detectionA) const {
  // Only this first filled list's patch size sets the work image margin; updateDetection uses each
  // node's own size.
  const ebs_ObjectArr* firstFeatures = nullptr;
  for (const auto& entry : workingE) {
    if (entry.second.size() > 0) {
      firstFeatures = &entry.second;
      break;
    }
  }
  if (firstFeatures == nullptr) {
    throw ert_Error("%s:\nno working features available (was initFeatures() executed?)",
                    kLayerProcess);
  }
  if (topologyFitE.empty() ||
      ebs_objectAs<vtp_TopologyFit>(*topologyFitE.ptr(), vtp_topologyFitRow()) == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect topology fit", kLayerProcess);
  }
  // Local copies: the stored fit and the caller's topology stay unscaled.
  vtp_TopologyFit fit(*topologyFitE.ptr());
  vtp_Topology topology(topologyA);
  topology.scale(refDistanceE);
  fit.topology(topology);

  // The detection is rebuilt only when its ids differ from the topology's, so detections carry
  // across calls unless resetDetectionE is set.
  if (!(detectionA.idArr() == topology.idArr())) detectionA.create(topology.idArr());
  if (resetDetectionE) detectionA.reset();

  const vlf_Feature& first = dynamic_cast<const vlf_Feature&>(*(*firstFeatures)[0].ptr());
  const int32 pw = first.patchWidth();
  const int32 ph = first.patchHeight();
  const ebs_BitField all(vde_ALL_BITS);

  // Turns the topology graph about the origin by the input graph's tilt (x) and pan (y) with the
  // third angle zeroed, the same pose components updateDetection uses to filter features.
  egp_SpatialGraph work = topology.graph();
  const ets_Float3DVec pose = vde_poseVec(graphA.principalMat(), vde_EULER_CONVENTION_1);
  work.transform(
      ets_Float3DAlt(ets_Float3DVec(0, 0, 0),
                     vde_poseMat(ets_Float3DVec(pose.xE, pose.yE, 0), vde_EULER_CONVENTION_1)),
      all);

  // Only nodes with working features frame the work image.
  ege_Cluster2D scanned;
  for (int32 i = 0; i < work.numberOfNodes(); ++i) {
    if (workingFeatures(work.id(i)) != nullptr) {
      scanned.add(ets_Float2DVec(work.position(i).xE, work.position(i).yE));
    }
  }
  // The margin is patch plus scan plus 2. For example, a box 40 wide with a 6-wide patch and a
  // 12-wide scan gives a width of 60.
  const ets_FloatRect box = scanned.boundingBox();
  const float workWidth = (box.vecMaxE.xE - box.vecMinE.xE) + static_cast<float>(pw) +
                          static_cast<float>(scanWidthE) + 2.0f;
  const float workHeight = (box.vecMaxE.yE - box.vecMinE.yE) + static_cast<float>(ph) +
                           static_cast<float>(scanHeightE) + 2.0f;
  // Each side must lie between 1 and 32767 and the area must not exceed 16777216; the negated test
  // also rejects NaN.
  if (!(workWidth >= 1.0f && workWidth <= 32767.0f && workHeight >= 1.0f &&
        workHeight <= 32767.0f && workWidth * workHeight <= 16777216.0f)) {
    throw ert_Error("%s:\nthe work image of %g x %g pixels cannot be built", kLayerProcess,
                    static_cast<double>(workWidth), static_cast<double>(workHeight));
  }
  const int32 width = static_cast<int32>(workWidth);
  const int32 height = static_cast<int32>(workHeight);
  // The box centre is moved to the work image centre, so the scan windows fit inside it.
  const ets_Float2DVec centre((box.vecMinE.xE + box.vecMaxE.xE) * 0.5f,
                              (box.vecMinE.yE + box.vecMaxE.yE) * 0.5f);
  work.moveXY(ets_Float2DVec(static_cast<float>(width) * 0.5f - centre.xE,
                             static_cast<float>(height) * 0.5f - centre.yE),
              all);

  // align maps image coordinates to work coordinates. The detection moves with it so that
  // updateDetection accumulates in the same frame, and it is moved back with the inverse after the
  // fit.
  const ets_Float2DAlt align = egp_float2DAlt(graphA, work, ets_RIGID_MIRROR);
  eim_filterWarp(workE, imageA, align, width, height, bufferE, 3.0f, true, false);
  detectionA.transform(align);

  const float total = updateDetection(workE, topology, work, detectionA);

  ets_Float3DMat poseMat;
  // The fit writes a pose and the graph in work coordinates; an error of 1e30 or more leaves the
  // principal matrix and the back transform unapplied.
  const float error = fit.fit(detectionA, poseMat, graphA);
  const ets_Float2DAlt back = align.inverted();
  detectionA.transform(back);
  if (error < 1e30f) {
    graphA.principalMat(poseMat);
    const ets_Float2DMat& m = back.matE;
    // Depth is scaled by the first row's length, which is the scale of a similarity map; a map
    // that doubles sizes gives 2.
    const float rowLength = sqrtf(m.a11E * m.a11E + m.a12E * m.a12E);
    graphA.transform(ets_Float3DAlt(ets_Float3DVec(back.vecE.xE, back.vecE.yE, 0),
                                    ets_Float3DMat(m.a11E, m.a12E, 0, m.a21E, m.a22E, 0, 0, 0,
                                                   rowLength)),
                     all);
  }
  // The sum of s0Prior over every feature that updateDetection evaluated.
  return total;
}

float vlf_LocalTopologyLayer::updateDetection(const eim_ByteImage& workA,
                                              const vtp_Topology& topologyA,
                                              const egp_SpatialGraph& graphA,
                                              vtp_Detection& detectionA) const {
  // Integral and squared integral images of the work image, which the patch positioning below
  // reads.
  vlf_createSatImages(workA, integralE, squaredE);
  const ets_Float3DVec pose = vde_poseVec(graphA.principalMat(), vde_EULER_CONVENTION_1);
  const float gTilt = pose.xE;
  const float gPan = pose.yE;
  // With stage base 0.3, log gives about -1.204, so n = int(9.56) = 9 and the weights run from 1
  // to 0.3^9.
  const int32 n = static_cast<int32>(-11.512925f / logf(stageBaseE));
  std::vector<float> weights(static_cast<size_t>(n) + 1);
  weights[0] = 1.0f;
  for (int32 j = 1; j <= n; ++j) weights[j] = weights[j - 1] * stageBaseE;
  // Prior variance per axis: 100 * 100 / 2 = 5000 with the defaults; q = 1/200 scales the
  // covariance.
  const double pv = static_cast<double>(inputStdDevE) * inputStdDevE * 0.5;
  const float q = 1.0f / precisionE;
  // Half scan sizes: 12 gives 6, 13 gives 6 (6.5 rounds to even), 15 gives 8.
  const int32 hw = nearestEven(static_cast<float>(scanWidthE) * 0.5f);
  const int32 hh = nearestEven(static_cast<float>(scanHeightE) * 0.5f);
  float total = 0.0f;
  vlf_Opinion opinion;

  const ebs_IntArr& ids = topologyA.idArr();
  // e indexes the detection in topology id order; nodes without working features get no entry from
  // this call.
  for (int32 e = 0; e < ids.size(); ++e) {
    const int32 id = ids[e];
    const ebs_ObjectArr* features = workingFeatures(id);
    if (features == nullptr) continue;
    if (replaceDetectionsE) detectionA.resetId(id);
    const int32 index = graphA.index(id);
    const ets_Float2DVec p(graphA.position(index).xE, graphA.position(index).yE);
    const vlf_Feature& first = dynamic_cast<const vlf_Feature&>(*(*features)[0].ptr());
    const int32 pw = first.patchWidth();
    const int32 ph = first.patchHeight();
    // Top-left corner of the patch centred on the node: a node at x 30 with a 6-wide patch gives
    // 27. The scan range is clamped so the patch stays inside the work image.
    const int32 cx = nearestEven(p.xE - static_cast<float>(pw) * 0.5f);
    const int32 cy = nearestEven(p.yE - static_cast<float>(ph) * 0.5f);
    const int32 xFirst = std::max(cx - hw, 0);
    const int32 xLast = std::min(workA.width() - pw, cx + hw);
    const int32 yFirst = std::max(cy - hh, 0);
    const int32 yLast = std::min(workA.height() - ph, cy + hh);
    vlf_Patch patch;
    vlf_BinClassifier::initPatch(patch, vlf_PatchSize(pw, ph), workA, integralE);

    // Features whose pan or tilt is too far from the graph's pose are skipped and add neither
    // windows nor the prior to the total.
    for (int32 f = 0; f < features->size(); ++f) {
      const vlf_Feature& feature = dynamic_cast<const vlf_Feature&>(*(*features)[f].ptr());
      const vlf_Specs& specs = feature.specs();
      if (std::fabs(specs.panE - gPan) > maxPanDevE ||
          std::fabs(specs.tiltE - gTilt) > maxTiltDevE) {
        continue;
      }
      // Only windows that reach beyond stage k - n count, so at most n - 1 stages are missing. For
      // example, with k = 20 and n = 9, a window stopping at stage 15 misses 5 and weighs its
      // confidence times 0.3^5.
      const int32 k = feature.activeStages();
      const uint32 threshold = static_cast<uint32>(k - n);
      double s0 = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
      for (int32 y = yFirst; y <= yLast; ++y) {
        const float dy = (static_cast<float>(ph) * 0.5f + static_cast<float>(y)) - p.yE;
        // Rows away from cy lose offset columns at both ends of the clamped range. With hw = hh =
        // 6, a row 3 away loses 6*9/36 = 1 and a row 6 away loses 6; integer division truncates.
        const int32 offset = (hw * (y - cy) * (y - cy)) / (hh * hh);
        const int32 first = xFirst + offset;
        const int32 last = xLast - offset;
        if (first > last) continue;
        float rowWeight = 0.0f;
        // The patch is placed once per row and then stepped with moveRight, so moveRight must be
        // skipped at the first column.
        vlf_BinClassifier::setPatchPos(patch, first, y, workA, integralE, squaredE);
        for (int32 x = first; x <= last; ++x) {
          if (x > first) patch.moveRight();
          opinion.reset(-1);
          feature.evaluate(patch, opinion);
          if (opinion.stageE <= threshold) continue;
          const int32 missing = std::max(k - static_cast<int32>(opinion.stageE), 0);
          const float w = opinion.confidenceE * weights[std::min(missing, n)];
          const float dx = (static_cast<float>(pw) * 0.5f + static_cast<float>(x)) - p.xE;
          // dy is constant along a row, so the y moments and s0 are added once per row from
          // rowWeight, while the x and cross moments need each window's dx.
          rowWeight += w;
          sx += w * dx;
          sxx += w * dx * dx;
          sxy += w * dx * dy;
        }
        if (rowWeight > 0.0f) {
          sy += rowWeight * dy;
          syy += rowWeight * dy * dy;
          s0 += rowWeight;
        }
      }
      // The prior adds weight a at zero offset with second moment pv*a per axis. Nine windows of
      // weight 1 at dx 3 with a = 1 give mx = 27/10 = 2.7. With no windows the mean stays on the
      // node and the variance is 5000 * 0.005 = 25.
      const double a = inputActivityE;
      const double s0Prior = s0 + a;
      const double sxxPrior = sxx + pv * a;
      const double syyPrior = syy + pv * a;
      // Only when a is not positive and no window counted; s = 1 then leaves the moments unscaled.
      const double s = s0Prior > 0.0 ? 1.0 / s0Prior : 1.0;
      const double mx = sx * s;
      const double my = sy * s;
      // The mean is in work coordinates; the xy term carries no prior.
      detectionA.addCov(e, static_cast<float>(p.xE + mx), static_cast<float>(p.yE + my),
                        static_cast<float>((sxxPrior * s - mx * mx) * q),
                        static_cast<float>((sxy * s - mx * my) * q),
                        static_cast<float>((syyPrior * s - my * my) * q));
      // The total includes the prior weight a even for a feature with no accepted window.
      total += static_cast<float>(s0Prior);
    }
  }
  return total;
}
