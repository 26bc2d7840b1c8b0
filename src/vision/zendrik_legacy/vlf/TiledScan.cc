// The detection pass of the tiled detector: the pyramid, the orientations,
// the tracer grid, the two clusterings and the detection records.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/TiledDetector.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

namespace {

constexpr char kTiledProcess[] =
    "int32 vlf_TiledDetector::process( const eim_Image& imageA, const ets_IntRect& roiA, "
    "vde_DetInfoArr& infoArrA ) const";

// The roll the image of each quadrant is turned by.
constexpr float kQuadrantRoll[4] = {0.0f, 90.0f, 180.0f, -90.0f};

// The weight of an accepted way point: its margin (confidence - stage)
// times stage base^stage.
float tiledStageWeight(const vlf_WayPoint& wayPointA, float stageBaseA) {
  // Example: confidence 3.4 at stage 3 with base 2 gives 0.4 * 2^3 = 3.2.
  const float margin = wayPointA.confidenceE - static_cast<float>(wayPointA.stageE);
  return static_cast<float>(static_cast<double>(margin) *
                            std::pow(static_cast<double>(stageBaseA), wayPointA.stageE));
}

// One scan's working state: the tracers, the logger copies and the best way
// point, with the evaluation of one pass.
class TiledScanState {
 public:
  // The best way point starts at the centre of the work image at scale 1 with confidence -FLT_MAX,
  // so any finite confidence replaces it.
  TiledScanState(const vlf_TiledDetector& detectorA, const ets_IntRect& regionA, int32 widthA,
                 int32 heightA)
      : detectorE(detectorA),
        regionE(regionA),
        scanE(vlf_tracerOf(detectorA.scanTracerE)),
        localE(vlf_tracerOf(detectorA.localTracerE)),
        localLoggerE(detectorA.localLoggerE),
        globalLoggerE(detectorA.globalLoggerE),
        bestE(static_cast<float>(widthA) / 2.0f, static_cast<float>(heightA) / 2.0f),
        bestScaleE(1.0f),
        bestConfidenceE(-FLT_MAX) {
    // Global clusters are formed with globalDev, which needs the 10-entry vectors logGlobal
    // writes.
    globalLoggerE.devFunction(&vlf_TiledDetector::globalDev);
  }

  const vlf_Tracer& scanTracer() const { return scanE; }

  // Evaluates the grid of pass image passA (the image of quadrantA at
  // scaleA input pixels per pixel), clusters the grid hits, refines each
  // cluster and logs the refined hits globally.
  void pass(const eim_ByteImage& passA, int32 quadrantA, float scaleA);

  // The detection records of the global clusters, else the best way point
  // with activity -1.
  void detections(double offsetA, vde_DetInfoArr& infoArrA);

 private:
  // A way point counts when it reached minStageE, unless that is -1, or when its status is 0.
  bool counts(const vlf_WayPoint& wayPointA) const {
    return (detectorE.minStageE != -1 && wayPointA.stageE >= detectorE.minStageE) ||
           wayPointA.statusE == 0;
  }
  void offerBest(const vlf_WayPoint& wayPointA, int32 widthA, int32 heightA, int32 quadrantA,
                 float scaleA);
  void logGlobal(const vlf_WayPoint& wayPointA, int32 widthA, int32 heightA, int32 quadrantA,
                 float scaleA, float weightA);

  const vlf_TiledDetector& detectorE;
  // Held by reference, so the caller's region must outlive the scan and stay unchanged.
  const ets_IntRect& regionE;
  vlf_Tracer& scanE;
  const vlf_Tracer& localE;
  vlf_HitLogger localLoggerE;
  vlf_HitLogger globalLoggerE;
  // Scratch storage reused by every pass for the scaled blind regions and the spans of one row.
  ets_IntRectArr blindE;
  ebs_IntArr spansE;
  ets_Float2DVec bestE;
  float bestScaleE;
  float bestConfidenceE;
};

void TiledScanState::offerBest(const vlf_WayPoint& wayPointA, int32 widthA, int32 heightA,
                               int32 quadrantA, float scaleA) {
  // The negated comparison skips NaN and ties, so the first of equal confidences is kept.
  if (!(wayPointA.confidenceE > bestConfidenceE)) return;
  bestConfidenceE = wayPointA.confidenceE;
  bestE = vlf_TiledDetector::origPos(wayPointA.posE, widthA, heightA, quadrantA, scaleA);
  bestScaleE = scaleA;
}

void TiledScanState::logGlobal(const vlf_WayPoint& wayPointA, int32 widthA, int32 heightA,
                               int32 quadrantA, float scaleA, float weightA) {
  const ets_Float2DVec p =
      vlf_TiledDetector::origPos(wayPointA.posE, widthA, heightA, quadrantA, scaleA);
  // vec[2] is the hit's scale in input pixels as a base-2 logarithm: lScale 0 at pass scale 2
  // gives log2(1 * 2) = 1.
  const double e = std::pow(10.0, static_cast<double>(wayPointA.lScaleE));
  // Subtracting the quadrant's roll undoes the turn of the pass image; only the first two rows of
  // the pose are stored, and detections rebuilds the third.
  const ets_Float3DMat pose = vde_poseMat(
      ets_Float3DVec(wayPointA.tiltE, wayPointA.panE, wayPointA.rollE - kQuadrantRoll[quadrantA]),
      vde_EULER_CONVENTION_1);
  ets_FloatVec vec;
  vec.size(10, false);
  vec[0] = p.xE;
  vec[1] = p.yE;
  vec[2] = static_cast<float>(std::log2(e * static_cast<double>(scaleA)));
  vec[3] = pose.a11E;
  vec[4] = pose.a12E;
  vec[5] = pose.a13E;
  vec[6] = pose.a21E;
  vec[7] = pose.a22E;
  vec[8] = pose.a23E;
  // Entry 9 is the factor globalDev applies to scale differences.
  vec[9] = detectorE.log2ScaleToDistanceE;
  globalLoggerE.log(vlf_Hit(vec, weightA));
}

void TiledScanState::pass(const eim_ByteImage& passA, int32 quadrantA, float scaleA) {
  const int32 w = passA.width();
  const int32 h = passA.height();
  const bool blind = detectorE.getScaledBlindRegions(regionE, scaleA, quadrantA, blindE);
  localLoggerE.reset();

  const int32 tw = detectorE.tileSizeE.widthE;
  const int32 th = detectorE.tileSizeE.heightE;
  // The leftover pixels are split to centre the grid: w 100 and tw 32 give nx 3, offX 2 and grid
  // points 2, 34, 66, 98.
  const int32 nx = w / tw;
  const int32 ny = h / th;
  const int32 offX = (w % tw) / 2;
  const int32 offY = (h % th) / 2;
  // The tiling starts one tile before the first grid point and spans nx + 1 by ny + 1 tiles,
  // matching the inclusive loops below.
  scanE.initTiling(passA, offX - tw, offY - th, tw, th, nx + 1, ny + 1);

  const int32 method = detectorE.tiledMethodE;
  vlf_WayPoint wayPoint;
  for (int32 ty = 0; ty <= ny; ++ty) {
    const int32 y = offY + ty * th;
    // Row spans are fetched only when the pass has blind regions; blind grid points are skipped
    // entirely.
    const bool blindRow = blind && detectorE.getBlindRowInfo(blindE, y, spansE);
    for (int32 tx = 0; tx <= nx; ++tx) {
      const int32 x = offX + tx * tw;
      if (blindRow && detectorE.blindPosition(spansE, x)) continue;
      wayPoint.reset(ets_Float2DVec(static_cast<float>(x), static_cast<float>(y)));
      scanE.evaluate(passA, wayPoint);
      // Method 1 logs counted positions weighted by stage; method 2 logs the whole state of
      // status-0 points weighted by activity. Any other method logs nothing, so only the best way
      // point is tracked.
      if (method == 1 && counts(wayPoint)) {
        localLoggerE.log(vlf_Hit(wayPoint.posE, tiledStageWeight(wayPoint, detectorE.stageBaseE)));
      } else if (method == 2 && wayPoint.statusE == 0) {
        ets_FloatVec vec;
        vec.size(7, false);
        vec[0] = wayPoint.posE.xE;
        vec[1] = wayPoint.posE.yE;
        vec[2] = wayPoint.activityE;
        vec[3] = static_cast<float>(wayPoint.stageE);
        vec[4] = wayPoint.confidenceE;
        vec[5] = wayPoint.lScaleE;
        vec[6] = wayPoint.rollE;
        localLoggerE.log(vlf_Hit(vec, wayPoint.activityE));
      }
      offerBest(wayPoint, w, h, quadrantA, scaleA);
    }
  }

  // Each cluster mean is refined by the local tracer from a fresh way point.
  const int32 clusters = localLoggerE.cluster();
  for (int32 c = 0; c < clusters; ++c) {
    const vlf_Hit mean = localLoggerE.avgHit(c);
    const ets_FloatVec& a = mean.vecE;
    wayPoint.reset(ets_Float2DVec(a[0], a[1]));
    // Method 1 starts refinement from the position alone and logs it with the cluster's summed
    // weight, without the counts test or offerBest.
    if (method == 1) {
      localE.evaluate(passA, wayPoint);
      logGlobal(wayPoint, w, h, quadrantA, scaleA, mean.weightE);
      continue;
    }
    wayPoint.activityE = a[2];
    // The averaged stage is truncated, so a mean of 2.7 restarts at stage 2.
    wayPoint.stageE = ebs_truncToInt32(a[3]);
    wayPoint.confidenceE = a[4];
    wayPoint.lScaleE = a[5];
    wayPoint.rollE = a[6];
    wayPoint.tiltE = 0.0f;
    wayPoint.panE = 0.0f;
    localE.evaluate(passA, wayPoint);
    if (counts(wayPoint)) {
      logGlobal(wayPoint, w, h, quadrantA, scaleA,
                tiledStageWeight(wayPoint, detectorE.stageBaseE));
    }
    offerBest(wayPoint, w, h, quadrantA, scaleA);
  }
}

void TiledScanState::detections(double offsetA, vde_DetInfoArr& infoArrA) {
  const float pw = static_cast<float>(detectorE.patchWidthE);
  const float ph = static_cast<float>(detectorE.patchHeightE);
  const float x0 = static_cast<float>(regionE.vecMinE.xE);
  const float y0 = static_cast<float>(regionE.vecMinE.yE);
  // t is the weight's logarithm in the stage base minus the sensitivity offset: base 2, weight 8
  // and offset 1 give t = 2 and confidence 2 / 3.
  const double logBase = std::log(static_cast<double>(detectorE.stageBaseE));
  const int32 clusters = globalLoggerE.cluster();
  for (int32 c = 0; c < clusters; ++c) {
    const vlf_Hit mean = globalLoggerE.avgHit(c);
    const ets_FloatVec& g = mean.vecE;
    const double t = std::log(std::max(1.0, static_cast<double>(mean.weightE))) / logBase - offsetA;
    // Clusters with negative or NaN t are dropped.
    if (!(t >= 0.0)) continue;
    const float sc = std::exp2(g[2]);

    // Both averaged rows move by k (r1 + r2), which makes them orthogonal,
    // and are normalised; the third row completes the rotation.
    ets_Float3DVec r1(g[3], g[4], g[5]);
    ets_Float3DVec r2(g[6], g[7], g[8]);
    const ets_Float3DVec sum = r1 + r2;
    const float sum2 = sum * sum;
    const float q = sum2 > 0.0f ? (r1 * r2) / sum2 : 0.0f;
    // k solves k^2 + k + q = 0, with q the dot product of the rows over the squared length of
    // their sum; q above 1/4 is clamped to the largest real root, and orthogonal rows give k = 0.
    const float k = std::sqrt(std::max(0.0f, 0.25f - q)) - 0.5f;
    ets_Float3DVec shift = sum;
    shift *= k;
    r1 += shift;
    r2 += shift;
    r1.normalize();
    r2.normalize();
    const ets_Float3DVec r3 = r1 % r2;
    const ets_Float3DVec angles =
        vde_poseVec(ets_Float3DMat(r1.xE, r1.yE, r1.zE, r2.xE, r2.yE, r2.zE, r3.xE, r3.yE, r3.zE),
                    vde_EULER_CONVENTION_1);

    // The upper-left corner of the scaled patch around the cluster centre, moved from region to
    // image coordinates, with the scale as third entry.
    const ets_Float3DVec uls(g[0] - pw * sc / 2.0f + x0, g[1] - ph * sc / 2.0f + y0, sc);
    infoArrA.add(
        vde_DetInfo(uls, static_cast<float>(t / (t + 1.0)), angles.xE, angles.yE, angles.zE, 0, 1));
  }
  // The fallback record uses the best way point with zero angles.
  if (infoArrA.size() > 0) return;
  const ets_Float3DVec uls(bestE.xE - pw * bestScaleE / 2.0f + x0,
                           bestE.yE - ph * bestScaleE / 2.0f + y0, bestScaleE);
  infoArrA.add(vde_DetInfo(uls, -1.0f, 0.0f, 0.0f, 0.0f, 0, 1));
}

}  // namespace

float vlf_TiledDetector::globalDev(const vlf_Hit& hit1A, const vlf_Hit& hit2A) {
  const ets_FloatVec& a = hit1A.vecE;
  const ets_FloatVec& b = hit2A.vecE;
  if (a.size() < 10 || b.size() < 3) {
    throw ert_Error("%s:\nincorrect vector size",
                    "float vlf_TiledDetector::globalDev( const vlf_Hit& hit1A, const vlf_Hit& "
                    "hit2A )");
  }
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  // Squared position distance is divided by the product of both scales, 2^-(a2 + b2), so two hits
  // at scale 2 weigh position differences by 1/4.
  const float relative = static_cast<float>(std::pow(2.0, -static_cast<double>(a[2] + b[2])));
  // Only the first hit's factor in entry 9 scales the log-scale difference.
  const float ds = (a[2] - b[2]) * a[9];
  return (dx * dx + dy * dy) * relative + ds * ds;
}

int32 vlf_TiledDetector::process(const eim_Image& imageA, const ets_IntRect& roiA,
                                 vde_DetInfoArr& infoArrA) const {
  // Earlier contents of infoArrA are cleared even when an exception follows.
  infoArrA.shrink(0);
  if (tileSizeE.widthE < 1 || tileSizeE.heightE < 1) {
    throw ert_Error("%s:\ntile size %i x %i: both sides must be at least 1", kTiledProcess,
                    tileSizeE.widthE, tileSizeE.heightE);
  }

  // The region and its pixels.
  ets_IntRect region = roiA.intersection(ets_IntRect(0, 0, imageA.width(), imageA.height()));
  // An empty intersection makes the whole image the region.
  const bool section =
      region.vecMaxE.xE > region.vecMinE.xE && region.vecMaxE.yE > region.vecMinE.yE;
  eim_ByteImage work;
  if (section) {
    // Pixels of the work image's type are copied straight from the region; other types are first
    // converted by constructing an eim_ByteImage.
    if (imageA.pid().is(work.pid())) {
      work.copy(imageA, region);
    } else {
      work.copy(eim_ByteImage(imageA), region);
    }
  } else {
    region.init(0, 0, imageA.width(), imageA.height());
    work = imageA;
  }
  const int32 w = work.width();
  const int32 h = work.height();

  TiledScanState scan(*this, region, w, h);
  const float refDistance = scan.scanTracer().specs().refDistanceE.valueE;
  // The reference distance divides both distance bounds, so zero, negative, infinite or NaN values
  // are rejected.
  if (!(refDistance > 0.0f) || !std::isfinite(refDistance)) {
    throw ert_Error("%s:\nreference distance %g of the scan tracer is not positive", kTiledProcess,
                    static_cast<double>(refDistance));
  }

  // The levels: level i has scale 2^(i / n) input pixels per pass pixel.
  const int64 n = scalesPerOctaveE;
  // A negative maxDistanceE leaves the top unbounded except by image size.
  const double maxScale = maxDistanceE >= 0.0f ? static_cast<double>(maxDistanceE) / refDistance
                                               : static_cast<double>(FLT_MAX);
  const double minScale =
      std::max(0.2, std::min(static_cast<double>(minDistanceE) / refDistance, maxScale));
  const double minWidth = minImageSizeE.widthE >= 0 ? minImageSizeE.widthE : 0.7 * tileSizeE.widthE;
  const double minHeight =
      minImageSizeE.heightE >= 0 ? minImageSizeE.heightE : 0.7 * tileSizeE.heightE;
  // The top scale keeps the smallest pass image at least minWidth by minHeight, 0.7 of a tile by
  // default.
  const double topScale = std::min({std::max(0.2, maxScale), w / minWidth, h / minHeight});
  const double octave = std::log(2.0);
  const int64 iStart = ebs_roundEvenToInt32(std::log(minScale) * n / octave);
  // Levels are log2(scale) * n rounded: n 4, minScale 1 and topScale 8 give levels 0 to 12.
  const int64 iEnd = ebs_roundEvenToInt32(std::log(topScale) * n / octave);

  const ets_ScalarOperator* sensitivityOp = sensitivityOperator();
  const double offset = sensitivityOp == nullptr ? 0.0 : sensitivityOp->map(sensitivityE);
  // With fewer than 4 entries, only quadrant 0 is scanned.
  if (quadrantsE.size() < 4) {
    quadrantsE.size(4, false);
    quadrantsE.init(false);
    quadrantsE[0] = true;
  }
  int32 selected = 0;
  for (int32 q = 0; q < 4; ++q) selected += quadrantsE[q] ? 1 : 0;

  for (int64 p = 0; p < n; ++p) {
    // i0 is the lowest level from iStart that is congruent to p modulo n: n 4 and iStart -3 give
    // i0 0 for p = 0 and -3 for p = 1.
    const int64 i0 = iStart + (((p - iStart) % n) + n) % n;
    if (i0 > iEnd) continue;
    eim_ByteImage phase;
    if (i0 == 0) {
      phase = work;
    } else {
      double f = std::exp2(static_cast<double>(i0) / static_cast<double>(n));
      int32 halvings = 0;
      // Factors above 3.5 are halved until they are at most 3.5, and the resized image is halved
      // as many times: 2^(9/4), about 4.76, becomes 2.38 and one halving.
      for (; f > 3.5; f /= 2.0) ++halvings;
      scale(work, f, phase);
      for (int32 k = 0; k < halvings; ++k) downScaleBy2(phase);
    }
    for (int32 q = 0; q < 4; ++q) {
      if (!quadrantsE[q]) continue;
      eim_ByteImage turned;
      // A lone quadrant 0 scans and halves phase in place; otherwise it takes a copy, because
      // phase must stay unchanged for the turns.
      eim_ByteImage& image = q == 0 && selected == 1 ? phase : turned;
      if (q == 0 && selected > 1) turned = phase;
      if (q == 1) rollR90(phase, turned);
      if (q == 2) roll180(phase, turned);
      if (q == 3) rollL90(phase, turned);
      for (int64 i = i0; i <= iEnd; i += n) {
        // Level i + n is exactly half the size of level i, so each further level only halves the
        // image.
        if (i != i0) downScaleBy2(image);
        const float s =
            static_cast<float>(std::exp2(static_cast<double>(i) / static_cast<double>(n)));
        scan.pass(image, q, s);
      }
    }
  }

  // The global clustering runs once, after every level of every quadrant has been logged.
  scan.detections(offset, infoArrA);
  return infoArrA.size();
}
