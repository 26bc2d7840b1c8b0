// The overlap rule of detections and the non-maximum suppression built on
// it, shared by the detection list (DetInfo.h) and the parallel-array
// functions (Detections.h).
//
// A detection at (x, y, s) of a w x h patch covers the float box from (x, y)
// to (w s + x, h s + y). Two detections overlap when the area of the
// intersection of their boxes (an empty one has area 0) exceeds overlapThr
// times the smaller of the two areas, in single precision.
#ifndef VISION_ZENDRIK_LEGACY_VDE_OVERLAP_H_
#define VISION_ZENDRIK_LEGACY_VDE_OVERLAP_H_

#include <cfloat>

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"

class vde_DetectionBox {
 public:
  vde_DetectionBox(const ets_Float3DVec& ulsA, int32 widthA, int32 heightA)
      : xMinE(ulsA.xE),
        yMinE(ulsA.yE),
        xMaxE(static_cast<float>(widthA) * ulsA.zE + ulsA.xE),
        yMaxE(static_cast<float>(heightA) * ulsA.zE + ulsA.yE) {}

  float area() const { return (xMaxE - xMinE) * (yMaxE - yMinE); }
  bool overlaps(const vde_DetectionBox& boxA, float overlapThrA) const {
    float xMin = xMinE > boxA.xMinE ? xMinE : boxA.xMinE;
    float yMin = yMinE > boxA.yMinE ? yMinE : boxA.yMinE;
    float xMax = xMaxE < boxA.xMaxE ? xMaxE : boxA.xMaxE;
    float yMax = yMaxE < boxA.yMaxE ? yMaxE : boxA.yMaxE;
    if (xMax < xMin) xMax = xMin;
    if (yMax < yMin) yMax = yMin;
    float own = area();
    float other = boxA.area();
    return (xMax - xMin) * (yMax - yMin) > overlapThrA * (own < other ? own : other);
  }

 private:
  float xMinE;
  float yMinE;
  float xMaxE;
  float yMaxE;
};

// The position in [firstA, endA) of the highest activity: scanned upwards,
// a position wins only with an activity strictly above the best so far
// (which starts at -FLT_MAX), so ties go to the lower position and firstA is
// chosen when no activity exceeds -FLT_MAX.
template <class Activity>
int32 vde_bestPosition(int32 firstA, int32 endA, Activity activityA) {
  int32 best = firstA;
  float max = -FLT_MAX;
  for (int32 i = firstA; i < endA; ++i) {
    float act = activityA(i);
    if (act > max) {
      max = act;
      best = i;
    }
  }
  return best;
}

// Non-maximum suppression in place over the entries of `entriesA`, which
// provide size(), uls(i), act(i), swap(i, j), suppresses(keptA, otherA)
// (whether a kept entry may remove an overlapping one), absorb(keptA,
// removedA), move(fromA, toA) and resize(n). Returns the number kept; the
// kept entries end in descending order of activity. A threshold of 1 or more
// keeps everything unchanged.
template <class Entries>
int32 vde_suppressOverlaps(Entries& entriesA, float overlapThrA, int32 widthA, int32 heightA) {
  int32 n = entriesA.size();
  if (overlapThrA >= 1) return n;
  for (int32 j = 0; n - j > 1; ++j) {
    entriesA.swap(vde_bestPosition(j, n, [&](int32 iA) { return entriesA.act(iA); }), j);
    vde_DetectionBox kept(entriesA.uls(j), widthA, heightA);
    for (int32 k = n - 1; k > j; --k) {
      if (!entriesA.suppresses(j, k)) continue;
      if (!vde_DetectionBox(entriesA.uls(k), widthA, heightA).overlaps(kept, overlapThrA)) continue;
      entriesA.absorb(j, k);
      --n;
      entriesA.move(n, k);
    }
  }
  entriesA.resize(n);
  return n;
}

#endif  // VISION_ZENDRIK_LEGACY_VDE_OVERLAP_H_
