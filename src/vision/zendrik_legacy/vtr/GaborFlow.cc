/*
 * Tracks a face by Gabor jets in a normalised work image. init() fits a 2D transform from the
 * input graph onto a posed, scaled and centred reference graph, warps the image by it, and records
 * reference jets at the init cluster's points. Each process() call warps the new image by the
 * current transform, moves each point by iterated jet displacement, and fits a motion from the
 * accepted points. It then folds the correction back into the transform and maps the stored init
 * graph by the frame's transform. read() parses into locals and assigns only after every check,
 * and assignment copies only the configuration fields.
 */
#include "vision/zendrik_legacy/vtr/GaborFlow.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"

namespace {

// Records up to 1.02 are written; read() branches on 100, 101 and 102 for the older layouts.
constexpr int32 kGaborFlowVersion = 102;
// The widest work image whose pixel count fits an int32.
constexpr int32 kMaxFlowWorkWidth = 46340;

// The signatures open each error message of init, process and read.
const char kFlowInit[] =
    "void vtr_GaborFlow::init( const eim_Image& imageA, const egp_SpatialGraph& inGraphA ) const";
const char kFlowProcess[] =
    "float vtr_GaborFlow::process( const eim_Image& imageA, egp_SpatialGraph& outGraphA ) const";
const char kFlowRead[] = "esm_InStream& vtr_GaborFlow::read( esm_InStream& inA )";

// The gray image of an eim_ByteImage or an eim_SegmLCByteImage.
const eim_ByteImage& flowGrayOf(const eim_Image& imageA, const char* signatureA) {
  // A grey image is used as it is; for the colour image only its luminance is followed, and any
  // other image type throws.
  if (const eim_ByteImage* gray = dynamic_cast<const eim_ByteImage*>(&imageA)) return *gray;
  if (const eim_SegmLCByteImage* colour = dynamic_cast<const eim_SegmLCByteImage*>(&imageA)) {
    return colour->yImage();
  }
  throw ert_Error("%s:\neim_ByteImage or eim_SegmLCByteImage required", signatureA);
}

}  // namespace

// initializedE starts false, so process() refuses until init() has run.
vtr_GaborFlow::vtr_GaborFlow()
    : workWidthE(0),
      yOffsE(0),
      dispIterationsE(0),
      simThrE(0),
      confOffsetE(0),
      trackTypeE(ets_RIGID),
      filterWarpCoordAdjustE(false),
      initializedE(false) {}

// Delegates to the default constructor first, so the copy's working state is fresh and it is not
// initialised.
vtr_GaborFlow::vtr_GaborFlow(const vtr_GaborFlow& flowA) : vtr_GaborFlow() { *this = flowA; }

vtr_GaborFlow::vtr_GaborFlow(const ebs_Object& objectA) : vtr_GaborFlow() { *this = objectA; }

ebs_Object& vtr_GaborFlow::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_gaborFlowRow(),
                      "ebs_Object& vtr_GaborFlow::operator=( const ebs_Object& objectA ) ");
}

// Goes through the ebs_Object form, so the class check applies to a flow of another class.
vtr_Flow& vtr_GaborFlow::operator=(const vtr_Flow& flowA) {
  operator=(static_cast<const ebs_Object&>(flowA));
  return *this;
}

vtr_GaborFlow& vtr_GaborFlow::operator=(const vtr_GaborFlow& flowA) {
  if (this == &flowA) return *this;
  // Only configuration is copied; the mutable working state, initializedE included, stays as it
  // was in the target.
  gaborParamE = flowA.gaborParamE;
  refGraphE = flowA.refGraphE;
  refDistanceE = flowA.refDistanceE;
  workWidthE = flowA.workWidthE;
  yOffsE = flowA.yOffsE;
  initClusterE = flowA.initClusterE;
  dispIterationsE = flowA.dispIterationsE;
  simThrE = flowA.simThrE;
  confOffsetE = flowA.confOffsetE;
  trackTypeE = flowA.trackTypeE;
  filterWarpCoordAdjustE = flowA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vtr_GaborFlow::pid() const { return vtr_gaborFlowRow(); }

esm_OutStream& vtr_GaborFlow::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The field order written here is the order read() expects.
  ebs_version(outA, pid(), kGaborFlowVersion, true);
  ebs_writeField(outA, "gabor param =     ", gaborParamE);
  ebs_writeField(outA, "ref graph =       ", refGraphE);
  ebs_writeField(outA, "ref distance =    ", refDistanceE);
  ebs_writeField(outA, "work width =      ", workWidthE);
  ebs_writeField(outA, "y offs =          ", yOffsE);
  ebs_writeField(outA, "init cluster =    ", initClusterE);
  ebs_writeField(outA, "disp iterations = ", dispIterationsE);
  ebs_writeField(outA, "sim thr =         ", simThrE);
  ebs_writeField(outA, "conf offset =     ", confOffsetE);
  // In text the track type is written by name, in binary as an int32.
  if (outA.ascii()) {
    outA.write("track type =      ");
    outA << trackTypeE;
    outA.write('\n');
  } else {
    outA.write(static_cast<int32>(trackTypeE));
  }
  ebs_writeField(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return outA;
}

esm_InStream& vtr_GaborFlow::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kGaborFlowVersion, true);
  // Binary 1.00 records repeat the version; that value is read and dropped.
  if (!inA.ascii() && version == 100) {
    int32 repeated = 0;
    inA.read(repeated);
  }
  // Fields go into locals, so a throw during parsing or checks leaves the flow unchanged.
  egc_GaborParam gaborParam;
  ebs_ObjectRef refGraph;
  vde_RefDistance refDistance;
  int32 workWidth = 0, yOffs = 0, dispIterations = 0;
  ege_Cluster2D initCluster;
  float simThr = 0, confOffset = 0;
  // Start from the current values, so records without these fields keep them as they were.
  ets_AltType trackType = trackTypeE;
  bool coordAdjust = filterWarpCoordAdjustE;
  ebs_readField(inA, "gabor param =", gaborParam);
  ebs_readField(inA, "ref graph =", refGraph);
  if (version == 100) {
    float distance = 0;
    ebs_readField(inA, "ref distance =", distance);
    // A 1.00 record's bare float becomes the distance between nodes 0 and 1.
    refDistance.init(0, 1, distance);
  } else {
    ebs_readField(inA, "ref distance =", refDistance);
  }
  ebs_readField(inA, "work width =", workWidth);
  ebs_readField(inA, "y offs =", yOffs);
  ebs_readField(inA, "init cluster =", initCluster);
  ebs_readField(inA, "disp iterations =", dispIterations);
  ebs_readField(inA, "sim thr =", simThr);
  ebs_readField(inA, "conf offset =", confOffset);
  if (version >= 101) {
    if (inA.ascii()) {
      inA.check("track type =");
      inA >> trackType;
    } else {
      int32 kind = 0;
      inA.read(kind);
      // Binary numbers outside the enum's range are refused before the cast.
      if (kind < ets_IDENTITY || kind > ets_RIGID_MIRROR_L2) {
        throw ert_Error("%s:\ntrack type %i is undefined", kFlowRead, kind);
      }
      trackType = static_cast<ets_AltType>(kind);
    }
  }
  if (version >= 102) ebs_readField(inA, "filter warp coord adjust =", coordAdjust);

  // An empty reference is accepted here; init() refuses it later.
  if (!refGraph.empty() && !refGraph.ptr()->pid().is(vde_spatialGraphRow())) {
    throw ert_Error("%s:\nthe ref graph is a '%s', not an egp_SpatialGraph", kFlowRead,
                    refGraph.ptr()->pid().name());
  }
  // 46340 squared is 2147395600, under the int32 maximum of 2147483647; 46341 squared is
  // 2147488281, over it.
  if (workWidth < 0 || workWidth > kMaxFlowWorkWidth) {
    throw ert_Error("%s:\nwork width %i out of range [0, %i]", kFlowRead, workWidth,
                    kMaxFlowWorkWidth);
  }
  if (dispIterations < 0) {
    throw ert_Error("%s:\ndisp iterations %i is negative", kFlowRead, dispIterations);
  }

  gaborParamE = gaborParam;
  refGraphE.swap(refGraph);
  refDistanceE = refDistance;
  workWidthE = workWidth;
  yOffsE = yOffs;
  initClusterE = initCluster;
  dispIterationsE = dispIterations;
  simThrE = simThr;
  confOffsetE = confOffset;
  trackTypeE = trackType;
  filterWarpCoordAdjustE = coordAdjust;
  return inA;
}

void vtr_GaborFlow::warp(const eim_ByteImage& imageA) const {
  // The output is a square work image, workWidthE on each side, produced by altE; the cue image is
  // rebuilt so disp and extractCues see the new frame.
  eim_filterWarp(workImageE, imageA, altE, workWidthE, workWidthE, warpBufferE, 2.0f, true,
                 filterWarpCoordAdjustE);
  cueImageE.init(workImageE, gaborParamE);
}

void vtr_GaborFlow::init(const eim_Image& imageA, const egp_SpatialGraph& inGraphA) const {
  const eim_ByteImage& image = flowGrayOf(imageA, kFlowInit);
  // These checks come before any member changes, so a refused init leaves the previous state.
  if (initClusterE.size() == 0) throw ert_Error("%s:\nthe init cluster is empty", kFlowInit);
  const egp_SpatialGraph* ref =
      refGraphE.empty() ? nullptr
                        : ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), vde_spatialGraphRow());
  if (ref == nullptr) throw ert_Error("%s:\nno ref graph", kFlowInit);

  // The reference takes the face's out-of-plane turn; the roll is left to
  // the alignment.
  const ebs_BitField all(vtr_ALL_NODES);
  egp_SpatialGraph target = *ref;
  ets_Float3DVec pose = vde_poseVec(inGraphA.principalMat(), vde_EULER_CONVENTION_1);
  pose.zE = 0;
  target.transform(vde_poseMat(pose, vde_EULER_CONVENTION_1), all);
  // The distance is measured after the pose rotation, so the scale below fits the turned
  // reference.
  const float distance = refDistanceE.distance3D(target);
  if (!(distance > 0)) {
    throw ert_Error("%s:\nthe ref graph has no distance between nodes %i and %i", kFlowInit,
                    refDistanceE.id1E, refDistanceE.id2E);
  }
  // Example: a reference distance of 20 on nodes already 20 apart gives a factor of 1.
  target.scale(refDistanceE.valueE / distance, all);
  const int32 half = workWidthE / 2;
  const ets_Float3DVec centre = target.center(all);
  // With workWidthE 48 the centre goes to (24, 24 + yOffsE) and z to 0.
  target.move(ets_Float3DVec(static_cast<float>(half) - centre.xE,
                             static_cast<float>(half + yOffsE) - centre.yE, -centre.zE),
              all);

  initGraphE = inGraphA;
  // The transform fitted from the input graph to the target; it is kept as the origin that every
  // later frame is measured against.
  initAltE = egp_float2DAlt(inGraphA, target, ets_RIGID_MIRROR);
  altE = initAltE;
  warp(image);
  pointsE = initClusterE;
  // Reference jets come from the first frame and stay fixed; jetsE starts as a copy and is renewed
  // every frame.
  cueImageE.extractCues(pointsE, refJetsE);
  jetsE = refJetsE;
  // Set last, so a first init that throws leaves process() refusing.
  initializedE = true;
}

float vtr_GaborFlow::process(const eim_Image& imageA, egp_SpatialGraph& outGraphA) const {
  const eim_ByteImage& image = flowGrayOf(imageA, kFlowProcess);
  if (!initializedE) throw ert_Error("%s:\nnot initialised", kFlowProcess);
  warp(image);

  // n is positive because init() refused an empty cluster and pointsE was copied from it.
  const int32 n = pointsE.size();
  oldPointsE.size(0);
  newPointsE.size(0);
  acceptedE.size(n, false);
  ege_Cluster2D moved(pointsE);
  for (int32 i = 0; i < n; ++i) {
    ets_Float2DVec q = pointsE[i];
    float similarity = 0;
    // similarity keeps only the last iteration's value; with zero iterations it stays 0 and q does
    // not move, so a point is accepted only when simThrE <= 0.
    for (int32 k = 0; k < dispIterationsE; ++k) {
      ets_Float2DVec step;
      similarity = cueImageE.disp(jetsE.cue(i), q.xE, q.yE, step);
      q += step;
    }
    // A similarity equal to the threshold is accepted.
    acceptedE[i] = similarity >= simThrE;
    if (acceptedE[i]) {
      oldPointsE.add(pointsE[i]);
      newPointsE.add(q);
      moved[i] = q;
    }
  }
  ets_Float2DAlt motion;
  motion.setIdentity();
  // At least three accepted points are needed for a rigid fit; with fewer the motion is the
  // identity, so rejected points stay put.
  if (oldPointsE.size() >= 3) motion = oldPointsE.alt(newPointsE, ets_RIGID);
  for (int32 i = 0; i < n; ++i) {
    // Rejected points follow the motion of the accepted ones instead of their own estimate.
    pointsE[i] = acceptedE[i] ? moved[i] : motion * pointsE[i];
  }
  // Jets are renewed at the new points, so the next frame follows current appearance.
  cueImageE.extractCues(pointsE, jetsE);

  float similarity = 0;
  for (int32 i = 0; i < n; ++i) {
    ets_Float2DVec unused;
    // The confidence is measured against the first frame's jets, not the renewed ones.
    similarity += cueImageE.disp(refJetsE.cue(i), pointsE[i].xE, pointsE[i].yE, unused);
  }

  // The fit from the moved points back to the init cluster is composed into altE, so the next warp
  // already brings the face to the init pose, and the points are reset with it.
  const ets_Float2DAlt back = pointsE.alt(initClusterE, trackTypeE);
  altE = back * altE;
  pointsE.transform(back);
  // This maps the input graph's frame into the current image's.
  const ets_Float2DAlt frame = altE.inverted() * initAltE;
  const ets_Float2DMat& m = frame.matE;
  const ets_Float3DMat mat(m.a11E, m.a12E, 0, m.a21E, m.a22E, 0, 0, 0,
                           std::sqrt(std::max(0.0f, m.det())));
  // The output is rebuilt from the init graph, so its incoming content is ignored.
  outGraphA = initGraphE;
  outGraphA.transform(ets_Float3DAlt(ets_Float3DVec(frame.vecE.xE, frame.vecE.yE, 0), mat),
                      ebs_BitField(vtr_ALL_NODES));
  // Example: nine points with summed similarity 7.2 give 0.8 plus confOffsetE.
  return similarity / static_cast<float>(n) + confOffsetE;
}
