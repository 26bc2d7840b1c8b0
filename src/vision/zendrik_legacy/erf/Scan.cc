/*
 * Scans an integral image for windows where a feature's activity is positive, collecting corners
 * (x, y, scale) and activities in parallel arrays. Ladder scans derive their scales from the
 * distance between the feature's first two cluster points and a parameter set, then visit a grid
 * whose step grows with scale. Local scans search a box around an expected position over scales
 * spread by a step factor. erf_removeOverlaps thins the hits by keeping the stronger of each
 * overlapping pair. Every scale step goes through grown or shrunk, which throw rather than loop
 * when a float step stops moving the scale.
 */
#include "vision/zendrik_legacy/erf/Scan.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/erf/Functions.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/Detections.h"
#include "vision/zendrik_legacy/vde/Overlap.h"

namespace {

// Function names carried into the error messages of the ladder and the local scans.
const char kLadderScan[] =
    "int32 erf_multiScan( const eim_IntImage& imageA, const erf_ScanFeature& featureA, const "
    "erf_ScanParam& scanParamA, ... )";
const char kLocalScan[] =
    "int32 erf_multiScan( const eim_IntImage& imageA, const erf_Feature& featureA, const "
    "ets_Float3DVec& centerA, const ets_Float3DVec& rangeA, const ets_Float3DVec& stepA, ... )";

// v rounded to the nearest integer (ties to even), kept in 16 bits.
int32 round16(float valueA) { return static_cast<int16>(ebs_roundEvenToInt32(valueA)); }

// The scale times the factor; a product that does not grow the scale (at
// the bottom of the float range) would stall the scan and raises ert_Error.
float grown(float scaleA, float factorA, const char* functionA) {
  float next = scaleA * factorA;
  // The negated test also throws for a NaN product, a factor of at most 1 and an infinite scale,
  // since none of these gives a larger value.
  if (!(next > scaleA)) {
    throw ert_Error("%s:\nthe step factor %g does not advance the scale %g", functionA,
                    static_cast<double>(factorA), static_cast<double>(scaleA));
  }
  return next;
}

// The counterpart of grown for descending scales; a factor of at most 1, a zero scale or NaN
// throws.
float shrunk(float scaleA, float factorA, const char* functionA) {
  float next = scaleA / factorA;
  if (!(next < scaleA)) {
    throw ert_Error("%s:\nthe step factor %g does not reduce the scale %g", functionA,
                    static_cast<double>(factorA), static_cast<double>(scaleA));
  }
  return next;
}

// The scale ladder of a feature and a parameter set.
struct Ladder {
  float distanceE;  // the feature's reference distance b
  // The first scale visited, relative to the reference distance.
  float startE;
  // The scale at which the ladder stops; it is never visited itself.
  float endE;
  // The factor that multiplies the scale from one step to the next.
  float factorE;
  // The grid step per unit of scale and of reference distance.
  float gridBaseE;
  // The patch size at scale 1, multiplied by each scale to get the window size.
  int32 widthE;
  int32 heightE;
};

// The ladder from the feature's preferred minimum, climbed to the requested
// one; false for a feature with fewer than two cluster points.
bool startLadder(const erf_ScanFeature& featureA, const erf_ScanParam& paramA, Ladder& ladderA) {
  const ege_Cluster2D& cluster = featureA.refCluster();
  if (cluster.size() < 2) return false;
  const erf_ScanParam& preferred = featureA.preferredScanParam();
  // The reference distance b is the length between cluster points 0 and 1.
  const float b = static_cast<float>((cluster[0] - cluster[1]).norm());
  // A distance becomes a scale by dividing by b; with b zero every scale is 1.
  auto relative = [b](float distanceA) { return b > 0.0f ? distanceA / b : 1.0f; };
  const float minimum = relative(paramA.minRefDistanceE);
  // The start comes from the feature's preferred minimum, the end from the requested maximum and
  // the factor from the preferred parameters.
  ladderA = Ladder{b,
                   relative(preferred.minRefDistanceE),
                   relative(paramA.maxRefDistanceE),
                   preferred.scaleStepFactorE,
                   paramA.refGridBaseE,
                   featureA.patchWidth(),
                   featureA.patchHeight()};
  // The factor is checked only when the climb or the scan would step. Example: a start of 1,
  // factor 1.25 and minimum 1.5 climb 1, 1.25, 1.5625, so the start becomes 1.5625.
  const bool moves = minimum > ladderA.startE || ladderA.startE < ladderA.endE;
  if (moves && !(ladderA.factorE > 1.0f && ladderA.startE > 0.0f)) {
    throw ert_Error("%s:\nthe scale step factor %g from the start scale %g never ends the scan",
                    kLadderScan, static_cast<double>(ladderA.factorE),
                    static_cast<double>(ladderA.startE));
  }
  while (minimum > ladderA.startE) ladderA.startE = grown(ladderA.startE, ladderA.factorE, kLadderScan);
  return true;
}

// Calls visitA(x, y, s) for every window of the ladder.
template <class Visit>
void runLadder(const eim_IntImage& imageA, const Ladder& ladderA, Visit visitA) {
  const int32 width = imageA.width();
  const int32 height = imageA.height();
  // With a factor above 1 windows only grow, so the first scale whose window exceeds the image
  // ends the whole ladder.
  for (float s = ladderA.startE; s < ladderA.endE; s = grown(s, ladderA.factorE, kLadderScan)) {
    const int32 ws = round16(s * static_cast<float>(ladderA.widthE));
    const int32 hs = round16(s * static_cast<float>(ladderA.heightE));
    if (width < ws || height < hs) return;
    // Example: grid base 0.05, scale 2 and b 20 give a step of 2 pixels; any step below 1 is
    // raised to 1.
    int32 step = round16(ladderA.gridBaseE * s * ladderA.distanceE);
    if (step < 1) step = 1;
    // The bounds are strict, so corners run from 0 to height - hs - 1 and width - ws - 1.
    for (int32 y = 0; y < height - hs; y += step) {
      for (int32 x = 0; x < width - ws; x += step) visitA(x, y, s);
    }
  }
}

// Clears both outputs, so nothing from an earlier call remains.
void empty(ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA) {
  posArrA.size(0, false);
  actArrA.size(0, false);
}

// The best-window scan, over the orientations of mirrorArrA or (null)
// without orientation.
int32 bestScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
               const erf_ScanParam& paramA, const ebs_IntArr* mirrorArrA,
               ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr* mirrorOutA,
               float overlapThrA, bool refineA) {
  // The orientation output is cleared as well, so all outputs start empty.
  empty(posArrA, actArrA);
  if (mirrorOutA != nullptr) mirrorOutA->size(0, false);
  Ladder ladder;
  // With fewer than two cluster points, 0 is returned with empty outputs.
  if (!startLadder(featureA, paramA, ladder)) return 0;
  ets_Float3DVec best(0.0f, 0.0f, 1.0f);
  float bestActivity = -FLT_MAX;
  uint32 bestMirror = 0;
  // The orientation argument is passed only when an orientation array was given.
  auto activity = [&](int32 xA, int32 yA, float sA, uint32 mirrorA) {
    return mirrorArrA != nullptr ? featureA.activity(imageA, xA, yA, sA, mirrorA)
                                 : featureA.activity(imageA, xA, yA, sA);
  };
  auto scan = [&](uint32 mirrorA) {
    runLadder(imageA, ladder, [&](int32 xA, int32 yA, float sA) {
      float a = activity(xA, yA, sA, mirrorA);
      if (a > 0.0f) {
        erf_add(posArrA, ets_Float3DVec(static_cast<float>(xA), static_cast<float>(yA), sA));
        erf_add(actArrA, a);
        if (mirrorOutA != nullptr) erf_add(*mirrorOutA, static_cast<int32>(mirrorA));
        // Once any hit exists, no later non-positive window can replace the fallback best.
        bestActivity = FLT_MAX;
      } else if (a > bestActivity) {
        best = ets_Float3DVec(static_cast<float>(xA), static_cast<float>(yA), sA);
        bestActivity = a;
        bestMirror = mirrorA;
      }
    });
  };
  if (mirrorArrA == nullptr) {
    scan(0);
  } else {
    // Orientations are scanned in array order into the same outputs.
    for (int32 i = 0; i < mirrorArrA->size(); ++i) scan(static_cast<uint32>((*mirrorArrA)[i]));
  }
  if (posArrA.size() > 0) {
    // A threshold of 1 or more, or NaN, keeps every hit.
    if (!(overlapThrA < 1.0f)) return posArrA.size();
    return mirrorOutA != nullptr
               ? erf_removeOverlaps(overlapThrA, ladder.widthE, ladder.heightE, posArrA, actArrA,
                                    *mirrorOutA)
               : erf_removeOverlaps(overlapThrA, ladder.widthE, ladder.heightE, posArrA, actArrA);
  }
  // Reached only with no hit; refinement searches around the best miss at its scale and
  // orientation.
  if (refineA) {
    const float s = best.zE;
    const int32 g = round16(ladder.gridBaseE * s * ladder.distanceE);
    if (g > 0) {
      const int32 bx = static_cast<int32>(best.xE);
      const int32 by = static_cast<int32>(best.yE);
      // The box is clamped so every window fits the image. Example: best (10, 10) with g 2 gives
      // bounds 8 to 12, and the loops below visit 9 to 11.
      const int32 x0 = std::max(0, bx - g);
      const int32 x1 = std::min(bx + g, imageA.width() - round16(static_cast<float>(ladder.widthE) * s));
      const int32 y0 = std::max(0, by - g);
      const int32 y1 = std::min(by + g, imageA.height() - round16(static_cast<float>(ladder.heightE) * s));
      for (int32 y = y0 + 1; y < y1; ++y) {
        for (int32 x = x0 + 1; x < x1; ++x) {
          float a = activity(x, y, s, bestMirror);
          if (a > bestActivity) {
            best = ets_Float3DVec(static_cast<float>(x), static_cast<float>(y), s);
            bestActivity = a;
          }
        }
      }
    }
  }
  // Without hits exactly one result is returned: the best miss with its non-positive activity, or
  // (0, 0, 1) with -FLT_MAX when no window was visited.
  erf_add(posArrA, best);
  erf_add(actArrA, bestActivity);
  if (mirrorOutA != nullptr) erf_add(*mirrorOutA, static_cast<int32>(bestMirror));
  return 1;
}

// The window corners of a local search at one scale: from (x0, y0) up to
// (x1, y1), exclusive.
struct LocalWindows {
  // Corners are set so the window centre lies within dx and dy of centreA. Example: centre x 50,
  // dx 6 and width 10 give corners from 39 up to 51, exclusive.
  LocalWindows(const eim_IntImage& imageA, int32 wsA, int32 hsA, const ets_Float3DVec& centreA,
               int32 dxA, int32 dyA) {
    x0E = std::max(0, ebs_truncToInt32(centreA.xE - static_cast<float>(dxA) -
                                       static_cast<float>(wsA >> 1)));
    x1E = std::min(imageA.width() - wsA, ebs_truncToInt32(centreA.xE + static_cast<float>(dxA) -
                                                           static_cast<float>(wsA >> 1)));
    y0E = std::max(0, ebs_truncToInt32(centreA.yE - static_cast<float>(dyA) -
                                       static_cast<float>(hsA >> 1)));
    y1E = std::min(imageA.height() - hsA, ebs_truncToInt32(centreA.yE + static_cast<float>(dyA) -
                                                            static_cast<float>(hsA >> 1)));
  }
  int32 x0E;
  int32 x1E;
  int32 y0E;
  int32 y1E;
};

// Extra carries one further parallel array, or none when null, so a single loop serves all three
// public overloads.
template <class Extra>
int32 removeOverlaps(float thrA, int32 widthA, int32 heightA, ets_Float3DVecArr& posArrA,
                     ebs_FloatArr& actArrA, Extra* extraA) {
  int32 n = posArrA.size();
  // The companion arrays must be at least as long as the positions, or the swaps below would read
  // past them.
  if (actArrA.size() < n || (extraA != nullptr && extraA->size() < n)) {
    throw ert_Error("%s:\nthe arrays that travel with the %i positions are shorter",
                    "int32 erf_removeOverlaps( float overlapThrA, int32 patchWidthA, int32 "
                    "patchHeightA, ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ... )",
                    n);
  }
  // Removal moves the last element into slot k, so order is not kept but each removal is constant
  // time.
  auto remove = [&](int32 kA) {
    --n;
    posArrA[kA] = posArrA[n];
    actArrA[kA] = actArrA[n];
    if (extraA != nullptr) (*extraA)[kA] = (*extraA)[n];
  };
  int32 b = 0;
  // Each kept b is compared with every later window from the end backward. Weaker overlapping ones
  // are removed, and one at least as strong, ties included, drops b.
  while (b < n) {
    // The last element has nothing after it, so it is kept without comparison.
    if (b == n - 1) {
      ++b;
      continue;
    }
    bool keep = true;
    for (int32 i = n - 1; i > b; --i) {
      vde_DetectionBox kept(posArrA[b], widthA, heightA);
      if (kept.overlaps(vde_DetectionBox(posArrA[i], widthA, heightA), thrA)) {
        if (actArrA[b] > actArrA[i]) {
          remove(i);
        } else {
          keep = false;
        }
      }
    }
    if (keep) {
      ++b;
    } else {
      // b is not advanced, so the element moved into its slot is examined next.
      remove(b);
    }
  }
  // The arrays are trimmed to the n survivors.
  posArrA.size(n, true);
  actArrA.size(n, true);
  if (extraA != nullptr) extraA->size(n, true);
  return n;
}

// The window spans from its corner by the patch size times its scale.
ets_FloatRect windowRect(const ets_Float3DVec& posA, int32 widthA, int32 heightA) {
  return ets_FloatRect(posA.xE, posA.yE, posA.xE + static_cast<float>(widthA) * posA.zE,
                       posA.yE + static_cast<float>(heightA) * posA.zE);
}

float area(const ets_FloatRect& rectA) {
  return (rectA.vecMaxE.xE - rectA.vecMinE.xE) * (rectA.vecMaxE.yE - rectA.vecMinE.yE);
}

}  // namespace

// Collects every positive window of the ladder, with overlaps thinned only for a threshold below
// 1.
int32 erf_multiScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                    const erf_ScanParam& paramA, ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                    float overlapThrA) {
  empty(posArrA, actArrA);
  Ladder ladder;
  if (!startLadder(featureA, paramA, ladder)) return 0;
  runLadder(imageA, ladder, [&](int32 xA, int32 yA, float sA) {
    float a = featureA.activity(imageA, xA, yA, sA);
    if (a > 0.0f) {
      erf_add(posArrA, ets_Float3DVec(static_cast<float>(xA), static_cast<float>(yA), sA));
      erf_add(actArrA, a);
    }
  });
  if (overlapThrA < 1.0f) {
    return erf_removeOverlaps(overlapThrA, ladder.widthE, ladder.heightE, posArrA, actArrA);
  }
  return posArrA.size();
}

int32 erf_bestMultiScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA, ets_Float3DVecArr& posArrA,
                        ebs_FloatArr& actArrA, float overlapThrA, bool refineA) {
  return bestScan(imageA, featureA, paramA, nullptr, posArrA, actArrA, nullptr, overlapThrA,
                  refineA);
}

int32 erf_bestMultiScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA, const ebs_IntArr& mirrorArrA,
                        ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr& mirrorOutA,
                        float overlapThrA, bool refineA) {
  return bestScan(imageA, featureA, paramA, &mirrorArrA, posArrA, actArrA, &mirrorOutA,
                  overlapThrA, refineA);
}

// Keeps the single strongest window whatever its sign. With fewer than two cluster points it
// returns (0, 0, 1) and leaves bestActA unset.
ets_Float3DVec erf_singleScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                              const erf_ScanParam& paramA, float* bestActA) {
  ets_Float3DVec best(0.0f, 0.0f, 1.0f);
  Ladder ladder;
  if (!startLadder(featureA, paramA, ladder)) return best;
  float bestActivity = -FLT_MAX;
  runLadder(imageA, ladder, [&](int32 xA, int32 yA, float sA) {
    float a = featureA.activity(imageA, xA, yA, sA);
    if (a > bestActivity) {
      best = ets_Float3DVec(static_cast<float>(xA), static_cast<float>(yA), sA);
      bestActivity = a;
    }
  });
  if (bestActA != nullptr) *bestActA = bestActivity;
  return best;
}

int32 erf_multiScan(const eim_IntImage& imageA, const erf_Feature& featureA,
                    const ets_Float3DVec& centreA, const ets_Float3DVec& rangeA,
                    const ets_Float3DVec& stepA, ets_Float3DVecArr& posArrA,
                    ebs_FloatArr& actArrA) {
  // NaN fails every comparison, so it is refused here with the non-finite values.
  if (!(stepA.zE > 1.0f) || !(centreA.zE > 0.0f) || !(rangeA.zE >= 0.0f) ||
      !std::isfinite(stepA.zE) || !std::isfinite(centreA.zE) || !std::isfinite(rangeA.zE)) {
    throw ert_Error("%s:\nscale %g, range %g and step %g never end the scan", kLocalScan,
                    static_cast<double>(centreA.zE), static_cast<double>(rangeA.zE),
                    static_cast<double>(stepA.zE));
  }
  empty(posArrA, actArrA);
  const float s0 = centreA.zE;
  const float factor = stepA.zE;
  float smin = s0;
  // smin steps down only when the range exceeds 1; a range of 0 gives s0 / 0 as infinity and
  // leaves smin at s0. Example: s0 2, range 1.5 and factor 1.25 give smin 1.28 and smax 3.125.
  if (s0 > s0 / rangeA.zE) {
    while (smin > s0 / rangeA.zE) smin = shrunk(smin, factor, kLocalScan);
  }
  float smax = s0;
  if (rangeA.zE * s0 > s0) {
    while (smax < rangeA.zE * s0) smax = grown(smax, factor, kLocalScan);
  }
  const int32 width = featureA.patchWidth();
  const int32 height = featureA.patchHeight();
  // Scales run from smin up to smax inclusive; the finiteness test stops the loop if a scale turns
  // infinite.
  for (float s = smin; s <= smax && std::isfinite(s); s = grown(s, factor, kLocalScan)) {
    const int32 ws = round16(s * static_cast<float>(width));
    const int32 hs = round16(s * static_cast<float>(height));
    if (imageA.width() < ws || imageA.height() < hs) break;
    // The search box and the grid steps both grow with the scale, and each step is at least 1.
    const LocalWindows windows(imageA, ws, hs, centreA, round16(rangeA.xE * s),
                               round16(rangeA.yE * s));
    const int32 sx = std::max(1, round16(stepA.xE * s));
    const int32 sy = std::max(1, round16(stepA.yE * s));
    for (int32 y = windows.y0E; y < windows.y1E; y += sy) {
      for (int32 x = windows.x0E; x < windows.x1E; x += sx) {
        float a = featureA.activity(imageA, x, y, s);
        if (a > 0.0f) {
          // Stores the window corner, not its centre.
          erf_add(posArrA, ets_Float3DVec(static_cast<float>(x), static_cast<float>(y), s));
          erf_add(actArrA, a);
        }
      }
    }
  }
  return posArrA.size();
}

// Works at the single scale centreA.zE: a full grid pass, then a climb among neighbours.
ets_Float3DVec erf_singleScan(const eim_IntImage& imageA, const erf_Feature& featureA,
                              const ets_Float3DVec& centreA, const ets_Float2DVec& rangeA,
                              const ets_Float2DVec& stepA, float* bestActA) {
  const float s = centreA.zE;
  const int32 width = featureA.patchWidth();
  const int32 height = featureA.patchHeight();
  const int32 ws = round16(s * static_cast<float>(width));
  const int32 hs = round16(s * static_cast<float>(height));
  const LocalWindows windows(imageA, ws, hs, centreA, round16(rangeA.xE * s),
                             round16(rangeA.yE * s));
  const int32 stepX = round16(stepA.xE * s);
  const int32 stepY = round16(stepA.yE * s);
  // Starting at -1, a window must exceed -1 to be taken; if none does, the corner stays (0, 0).
  float bestActivity = -1.0f;
  int32 bx = 0;
  int32 by = 0;
  for (int32 y = windows.y0E; y < windows.y1E; y += std::max(1, stepY)) {
    for (int32 x = windows.x0E; x < windows.x1E; x += std::max(1, stepX)) {
      float a = featureA.activity(imageA, x, y, s);
      if (a > bestActivity) {
        bestActivity = a;
        bx = x;
        by = y;
      }
    }
  }
  // The climb runs only when the grid skipped pixels, at most 25 passes over the eight neighbours
  // within the box, and stops when none improves.
  if (stepX >= 2 || stepY >= 2) {
    for (int32 pass = 0; pass < 25; ++pass) {
      const int32 cx = bx;
      const int32 cy = by;
      const int32 y0 = std::max(windows.y0E, cy - 1);
      const int32 y1 = std::min(windows.y1E, cy + 2);
      if (y0 >= y1) break;
      const int32 x0 = std::max(windows.x0E, cx - 1);
      const int32 x1 = std::min(windows.x1E, cx + 2);
      bool improved = false;
      for (int32 y = y0; y < y1; ++y) {
        for (int32 x = x0; x < x1; ++x) {
          if (x == cx && y == cy) continue;
          float a = featureA.activity(imageA, x, y, s);
          if (a > bestActivity) {
            bestActivity = a;
            bx = x;
            by = y;
            improved = true;
          }
        }
      }
      if (!improved) break;
    }
  }
  if (bestActA != nullptr) *bestActA = bestActivity;
  // Unlike the other scans this returns the window centre. Example: corner (39, 20), width 10 and
  // scale 2 give x 49.
  return ets_Float3DVec(static_cast<float>(bx) + 0.5f * static_cast<float>(width) * s,
                        static_cast<float>(by) + 0.5f * static_cast<float>(height) * s, s);
}

int32 erf_removeOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA) {
  // The null extra array means only positions and activities move.
  return removeOverlaps<ebs_IntArr>(thrA, patchWidthA, patchHeightA, posArrA, actArrA, nullptr);
}

int32 erf_removeOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr& intArrA) {
  return removeOverlaps(thrA, patchWidthA, patchHeightA, posArrA, actArrA, &intArrA);
}

int32 erf_removeOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& valueArrA) {
  return removeOverlaps(thrA, patchWidthA, patchHeightA, posArrA, actArrA, &valueArrA);
}

// Intersection area over the smaller window's area. Example: two 10 by 10 windows offset by 5 in x
// give 50 / 100 = 0.5.
float erf_overlapUls(const ets_Float3DVec& aA, const ets_Float3DVec& bA, int32 patchWidthA,
                     int32 patchHeightA) {
  const ets_FloatRect a = windowRect(aA, patchWidthA, patchHeightA);
  const ets_FloatRect b = windowRect(bA, patchWidthA, patchHeightA);
  const float common = area(a.intersection(b));
  // Disjoint or degenerate windows give 0 without dividing.
  if (!(common > 0.0f)) return 0.0f;
  return common / std::min(area(a), area(b));
}

// Both positions are converted to upper-left form before the overlap is measured.
float erf_overlapRds(const ets_Float3DVec& aA, const ets_Float3DVec& bA, int32 patchWidthA,
                     int32 patchHeightA) {
  return erf_overlapUls(erf_convertUlsVec(aA, patchWidthA, patchHeightA),
                        erf_convertUlsVec(bA, patchWidthA, patchHeightA), patchWidthA,
                        patchHeightA);
}

// Forwards to the vde conversion of the same name.
ets_Float3DVec erf_convertRdsVec(const ets_Float3DVec& ulsA, int32 patchWidthA,
                                 int32 patchHeightA) {
  return vde_convertRdsVec(ulsA, patchWidthA, patchHeightA);
}

ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& rdsA, int32 patchWidthA,
                                 int32 patchHeightA) {
  return vde_convertUlsVec(rdsA, patchWidthA, patchHeightA);
}

ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& posA, const ets_Float2DAlt& altA) {
  return vde_convertUlsVec(posA, altA);
}
