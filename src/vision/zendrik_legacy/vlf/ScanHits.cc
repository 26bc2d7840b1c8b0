/*
 * Turns the windows of one scan into detections. start resets the per-scan state and must come
 * before any feed; feed then stores accepted windows below the cap while tracking the
 * highest-confidence window, accepted or not. vlf_weightedAverage reduces one cluster of stored
 * hits to a single detection, and vlf_detectionActivity squashes its summed confidence.
 * vlf_BlindRows keeps the intervals of the last covered row, so row(y) must run before position(x)
 * for that row. The remaining helpers clamp regions, check settings and decide whether new ranges
 * are applied.
 */
#include "vision/zendrik_legacy/vlf/ScanHits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

void vlf_ScanHits::start(int32 limitA, int32 capA) {
  hitsE.shrink(0);
  bestE = vde_DetInfo();
  // -FLT_MAX lets the first fed window with a finite confidence become the best candidate.
  bestE.actE = -FLT_MAX;
  limitE = limitA;
  capE = capA;
}

void vlf_ScanHits::feed(const ets_Float3DVec& ulsA, const vlf_OpinionValues& opinionA,
                        const vlf_Pose& poseA, int32 channelA, int32 hitA) {
  const bool accepted = opinionA.statusE != -1;
  const float confidence = opinionA.confidenceE;
  // The negated comparison also returns for a rejected window whose confidence is NaN.
  if (!accepted && !(confidence > bestE.actE)) return;
  vde_DetInfo info(ulsA, confidence, poseA.tiltE, poseA.panE, poseA.rollE, channelA, hitA);
  // A negative cap stores every accepted window; with cap 3 and 3 stored, later accepted windows
  // are dropped here but can still replace the best candidate.
  if (accepted && (capE < 0 || hitsE.size() < capE)) hitsE.add(info);
  if (confidence > bestE.actE) bestE = info;
}

vde_DetInfo vlf_weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA,
                                int32 offsetA, int32 countA, float patchWidthA,
                                float patchHeightA, const vlf_OutlierDevs& devsA,
                                const char* functionA) {
  // The whole index range is checked before anything is read, so a bad offset or size throws
  // instead of indexing out of bounds.
  if (offsetA < 0 || countA < 0 || offsetA + countA > indicesA.size()) {
    throw ert_Error("%s:\noffset + size out of range", functionA);
  }
  for (int32 i = 0; i < countA; ++i) {
    const int32 index = indicesA[offsetA + i];
    if (index < 0 || index >= hitsA.size()) {
      throw ert_Error("%s:\noffset + size out of range", functionA);
    }
  }
  if (hitsA.size() == 0) throw ert_Error("%s:\noffset + size out of range", functionA);
  const vde_DetInfo* reference = &hitsA[0];
  float bestAct = -FLT_MAX;
  // Starting at 0 keeps at least one histogram bin; members with negative gdx are never counted.
  int32 maxGdx = 0;
  for (int32 i = 0; i < countA; ++i) {
    const vde_DetInfo& h = hitsA[indicesA[offsetA + i]];
    if (h.actE > bestAct) {
      bestAct = h.actE;
      reference = &h;
    }
    if (h.gdxE > maxGdx) maxGdx = h.gdxE;
  }
  ebs_IntArr histogram;
  histogram.size(maxGdx + 1, false);
  for (int32 i = 0; i <= maxGdx; ++i) histogram[i] = 0;

  // The centre is the corner plus half the patch scaled by the member's scale.
  auto centre = [&](const vde_DetInfo& hA, float& xA, float& yA) {
    xA = hA.ulsE.xE + hA.ulsE.zE * patchWidthA * 0.5f;
    yA = hA.ulsE.yE + hA.ulsE.zE * patchHeightA * 0.5f;
  };
  float c0x, c0y;
  centre(*reference, c0x, c0y);
  const float roll0 = reference->rollE;
  // Scales are averaged as logarithms and exponentiated at the end, giving an activity-weighted
  // geometric mean.
  const float l0 = std::log(reference->ulsE.zE);
  float w = 0.0f, t = 0.0f, p = 0.0f, d = 0.0f, g = 0.0f, cx = 0.0f, cy = 0.0f;
  int32 hitSum = 0;
  for (int32 i = 0; i < countA; ++i) {
    const vde_DetInfo& h = hitsA[indicesA[offsetA + i]];
    const float dr = vlf_normalizedAngle(h.rollE - roll0);
    const float l = std::log(h.ulsE.zE);
    float hx, hy;
    centre(h, hx, hy);
    const double dx = static_cast<double>(hx) - c0x;
    const double dy = static_cast<double>(hy) - c0y;
    // The centre limit grows with each member's own scale, so larger windows may lie farther from
    // the reference centre.
    if (std::fabs(dr) > devsA.rollE || std::fabs(l - l0) > devsA.logScaleE ||
        std::sqrt(dx * dx + dy * dy) > devsA.centerE * patchWidthA * h.ulsE.zE) {
      continue;
    }
    const float a = h.actE;
    w += a;
    t += h.tiltE * a;
    p += h.panE * a;
    d += dr * a;
    g += l * a;
    hitSum += h.hitE;
    if (h.gdxE >= 0) histogram[h.gdxE] += 1;
    cx += hx * a;
    cy += hy * a;
  }
  // When every member is skipped or the activities sum to zero or less, k is 0: the scale becomes
  // exp(0) = 1 and the corner becomes minus half the patch.
  const float k = w > 0.0f ? 1.0f / w : 0.0f;
  const float roll = vlf_normalizedAngle(roll0 + d * k);
  const float s = std::exp(g * k);
  // The averaged centre is turned back into an upper-left corner using the averaged scale.
  return vde_DetInfo(ets_Float3DVec(cx * k - patchWidthA * 0.5f * s,
                                    cy * k - patchHeightA * 0.5f * s, s),
                     w, t * k, p * k, roll, histogram.maxIndex(), hitSum);
}

float vlf_detectionActivity(float sumA) {
  // The result equals tanh(u / 2); the two branches keep every exp argument at or below zero so it
  // cannot overflow. A sum of 10000 gives u = 1 and about 0.462.
  const double u = static_cast<double>(sumA) * 0.0001;
  if (u > 0.0) return static_cast<float>((1.0 - std::exp(-u)) / (1.0 + std::exp(-u)));
  return static_cast<float>((std::exp(u) - 1.0) / (std::exp(u) + 1.0));
}

bool vlf_BlindRows::row(int32 yA) {
  bool covered = false;
  for (const ets_IntRect& r : rectsE) {
    if (r.vecMinE.yE <= yA && yA < r.vecMaxE.yE) {
      // The intervals are cleared only when the first covering rectangle is found, so a row
      // covered by no rectangle keeps the previous row's intervals.
      if (!covered) intervalsE.clear();
      covered = true;
      intervalsE.push_back(ets_Int2DVec(r.vecMinE.xE, r.vecMaxE.xE));
    }
  }
  return covered;
}

bool vlf_BlindRows::position(int32 xA) const {
  for (const ets_Int2DVec& v : intervalsE) {
    if (v.xE <= xA && xA < v.yE) return true;
  }
  return false;
}

ets_IntRect vlf_scanRegion(const ets_IntRect& regionA, int32 widthA, int32 heightA,
                           bool* emptyA) {
  *emptyA = false;
  // A zero width or height selects the whole picture, and emptyA stays false.
  if (regionA.vecMaxE.xE - regionA.vecMinE.xE == 0 ||
      regionA.vecMaxE.yE - regionA.vecMinE.yE == 0) {
    return ets_IntRect(0, 0, 0, 0);
  }
  auto limit = [](int32 vA, int32 maxA) { return std::min(std::max(vA, 0), maxA); };
  // For example, (-5, 10, 700, 50) in a 640 x 480 picture becomes (0, 10, 640, 50).
  const ets_IntRect r(limit(regionA.vecMinE.xE, widthA), limit(regionA.vecMinE.yE, heightA),
                      limit(regionA.vecMaxE.xE, widthA), limit(regionA.vecMaxE.yE, heightA));
  *emptyA = r.vecMaxE.xE == r.vecMinE.xE || r.vecMaxE.yE == r.vecMinE.yE;
  return r;
}

void vlf_checkScaleStep(float stepA, const char* functionA) {
  // The negated comparison also rejects NaN.
  if (!(stepA > 1.0f) || !std::isfinite(stepA)) {
    throw ert_Error("%s:\nscale step (%g) must exceed 1", functionA, static_cast<double>(stepA));
  }
}

void vlf_checkRefClass(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* whatA,
                       const char* functionA) {
  if (!refA.empty() && !refA.ptr()->pid().is(rowA)) {
    throw ert_Error("%s:\n%s holds %s, not %s", functionA, whatA, refA.ptr()->pid().name(),
                    rowA.name());
  }
}

bool vlf_updateRange(float& minA, float& maxA, float newMinA, float newMaxA) {
  // Moves of 0.1 or less are ignored: a minimum going from 10 to 10.05 leaves both values and
  // returns false.
  if (!(std::fabs(minA - newMinA) > 0.1f) && !(std::fabs(maxA - newMaxA) > 0.1f)) return false;
  minA = newMinA;
  maxA = newMaxA;
  return true;
}

bool vlf_updateRollRange(float& minA, float& maxA, float startA, float rangeA) {
  // The roll range is compared as its start and width, not as its two ends.
  if (!(std::fabs(minA - startA) > 0.1f) && !(std::fabs((maxA - minA) - rangeA) > 0.1f)) {
    return false;
  }
  minA = startA;
  maxA = startA + rangeA;
  return true;
}

bool vlf_updateSensitivity(int32& valueA, float sensitivityA) {
  // Under the default rounding mode, 2.5 gives 2.
  const int32 value = static_cast<int32>(std::nearbyint(sensitivityA));
  if (value == valueA) return false;
  valueA = value;
  return true;
}

void vlf_placeGraph(const egp_SpatialGraph& refA, const vde_DetInfo& infoA, int32 patchWidthA,
                    int32 patchHeightA, egp_SpatialGraph& graphA) {
  graphA = refA;
  const ets_Float3DMat m = infoA.poseMat(vde_EULER_CONVENTION_0);
  const ebs_BitField all(0xFFFFFFFFu);
  // The steps run in this order: rotation about the patch centre in patch units, then scaling
  // about the origin, then the move. Scaling after the move would also scale the corner offset.
  graphA.transform(m,
                   ets_Float3DVec(static_cast<float>(patchWidthA) * 0.5f,
                                  static_cast<float>(patchHeightA) * 0.5f, 0.0f),
                   all);
  graphA.scale(infoA.ulsE.zE, ets_Float3DVec(0.0f, 0.0f, 0.0f), all);
  graphA.move(ets_Float3DVec(infoA.ulsE.xE, infoA.ulsE.yE, 0.0f), all);
  graphA.principalMat(m);
}
