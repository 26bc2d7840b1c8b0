// The overlap rules of detections and the non-maximum suppression built on
// them, shared by the detection list (DetInfo.h), the parallel-array
// functions (Detections.h) and the window scanners of the bit-feature and
// integral-image modules.
//
// A detection at (x, y, s) of a w x h patch covers the float box from (x, y)
// to (w s + x, h s + y). Two detections overlap when the area of the
// intersection of their boxes (an empty one has area 0) exceeds overlapThr
// times the smaller of the two areas, in single precision.
//
// A scanner window is an index y W + x into an image of width W (C++ integer
// division and remainder, also for negative indices) and covers pw x ph
// pixels from (x, y). Two windows overlap when
// max(0, pw - |dx|) max(0, ph - |dy|) exceeds a limit, the integer part of
// ph (thr pw).
//
// The suppression keeps the first strongest remaining entry, removes every
// later one it overlaps (from the last down, the last remaining entry taking
// each removed one's place) and repeats with the next. The direct form
// visits every remaining entry per kept one; above vde_INDEXED_SUPPRESSION
// entries whose reach is bounded an indexed form finds the strongest through
// a tree and the overlapped entries through grids of their boxes, with the
// same result: the same entries in the same order, the same calls to absorb
// in the same order.
#ifndef VISION_ZENDRIK_LEGACY_VDE_OVERLAP_H_
#define VISION_ZENDRIK_LEGACY_VDE_OVERLAP_H_

#include <cfloat>
#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"

// The region an entry can overlap another in: two entries only overlap when
// max(xMin) < min(xMax) and max(yMin) < min(yMax) of their extents. An
// extent with xMax <= xMin or yMax <= yMin overlaps nothing.
struct vde_Extent {
  double xMinE;
  double yMinE;
  double xMaxE;
  double yMaxE;
};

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
  // The box as the extent of its overlaps under a threshold that is not
  // negative: false for a box of negative area, which overlaps every box of
  // positive area.
  bool extent(vde_Extent& extentA) const {
    if (area() < 0) return false;
    extentA = vde_Extent{xMinE, yMinE, xMaxE, yMaxE};
    return true;
  }

 private:
  float xMinE;
  float yMinE;
  float xMaxE;
  float yMaxE;
};

// How the strongest remaining entry of positions [first, end) is chosen;
// ties always go to the lower position.
enum vde_BestRule {
  // The highest activity above -FLT_MAX; first when there is none.
  vde_BEST_ABOVE_LOWEST,
  // The highest activity that is a number, compared from the activity of
  // first; first when its activity is not a number.
  vde_BEST_FROM_FIRST,
};

// The position in [firstA, endA) of the highest activity: scanned upwards,
// a position wins only with an activity strictly above the best so far,
// which starts at -FLT_MAX (vde_BEST_ABOVE_LOWEST) or at firstA's activity
// (vde_BEST_FROM_FIRST).
template <class Activity>
int32 vde_bestPosition(int32 firstA, int32 endA, Activity activityA,
                       vde_BestRule ruleA = vde_BEST_ABOVE_LOWEST) {
  int32 best = firstA;
  float max = -FLT_MAX;
  int32 i = firstA;
  if (ruleA == vde_BEST_FROM_FIRST && firstA < endA) max = activityA(i++);
  for (; i < endA; ++i) {
    float act = activityA(i);
    if (act > max) {
      max = act;
      best = i;
    }
  }
  return best;
}

// Above this many entries the suppression is indexed.
constexpr int32 vde_INDEXED_SUPPRESSION = 1024;

// The activities and extents of the entries of a suppression, followed
// through its exchanges and removals, with the lookups of its indexed form.
class vde_OverlapIndex {
 public:
  // One activity and one extent per entry, by initial position.
  vde_OverlapIndex(const std::vector<float>& actArrA, const std::vector<vde_Extent>& extentArrA,
                   vde_BestRule ruleA);

  // The position of the strongest entry of [firstA, endA) under the rule.
  int32 best(int32 firstA, int32 endA) const;
  // The entries at positions aA and bA change places.
  void swap(int32 aA, int32 bA);
  // The entry at positionA is dropped and the last one, at lastA, takes its
  // place (none when positionA is lastA).
  void remove(int32 positionA, int32 lastA);
  // The positions in (keptA, endA) of the entries whose extents meet the
  // extent of the entry at keptA, in descending order. Positions up to keptA
  // are never asked for again.
  void neighbours(int32 keptA, int32 endA, std::vector<int32>& positionArrA);

 private:
  struct Cell {
    int64 yE;
    int64 xE;
    vde_Extent extentE;
    int32 entryE;
  };
  // The entries whose extents are below cellE in size (and not empty), by
  // the grid cell of their lower corner: cellsE[beginE, endE), of which
  // goneE have been kept or removed since the group was last compacted.
  struct Group {
    double cellE;
    int32 beginE;
    int32 endE;
    int32 goneE;
  };

  static int64 cellOf(double coordA, double cellA);
  // The tree key of a position: its entry's activity order above, the
  // position (lower first) below; -1 for none.
  int64 key(int32 positionA) const;
  void update(int32 positionA);
  void gone(int32 entryA);
  void collect(const Group& groupA, int32 keptA, int32 endA, std::vector<int32>& positionArrA) const;

  std::vector<int64> rankE;          // by entry: its activity's order, 0: never chosen
  std::vector<bool> firstNaNE;       // by entry: chosen whenever first (not a number)
  std::vector<vde_Extent> extentE;   // by entry
  std::vector<int32> entryE;         // the entry at each position, -1 for none
  std::vector<int32> positionE;      // the position of each entry, -1 when removed
  int64 leavesE;
  std::vector<int64> treeE;          // per node the largest key below it
  std::vector<Cell> cellsE;
  std::vector<Group> groupsE;
  std::vector<int32> groupOfE;       // by entry: its group, -1 for none or when gone
};

// The suppression in the indexed form; false (nothing changed) when an
// entry is not bounded by a finite extent.
template <class Entries>
bool vde_suppressIndexed(Entries& entriesA, vde_BestRule ruleA, int32& nA) {
  int32 n = nA;
  std::vector<float> acts(static_cast<size_t>(n));
  std::vector<vde_Extent> extents(static_cast<size_t>(n));
  for (int32 i = 0; i < n; ++i) {
    acts[i] = entriesA.act(i);
    const vde_Extent& e = extents[i];
    if (!entriesA.extent(i, extents[i]) || !std::isfinite(e.xMaxE - e.xMinE) ||
        !std::isfinite(e.yMaxE - e.yMinE)) {
      return false;
    }
  }
  vde_OverlapIndex index(acts, extents, ruleA);
  std::vector<int32> near;
  for (int32 j = 0; n - j > 1; ++j) {
    int32 best = index.best(j, n);
    entriesA.swap(best, j);
    index.swap(best, j);
    index.neighbours(j, n, near);
    for (int32 k : near) {
      if (!entriesA.removes(j, k)) continue;
      entriesA.absorb(j, k);
      --n;
      entriesA.move(n, k);
      index.remove(k, n);
    }
  }
  nA = n;
  return true;
}

// Non-maximum suppression in place over the entries of `entriesA`, which
// provide size(), act(i), swap(i, j), removes(keptA, otherA) (whether the
// kept entry removes the other one), absorb(keptA, removedA), move(fromA,
// toA), resize(n) and extent(i, vde_Extent&) (false for an entry whose
// overlaps are not bounded by an extent). Entries with an extent that is not
// finite (or of a width or height beyond the double range) are suppressed in
// the direct form. Returns the number kept.
template <class Entries>
int32 vde_suppress(Entries& entriesA, vde_BestRule ruleA) {
  int32 n = entriesA.size();
  if (n <= vde_INDEXED_SUPPRESSION || !vde_suppressIndexed(entriesA, ruleA, n)) {
    for (int32 j = 0; n - j > 1; ++j) {
      entriesA.swap(vde_bestPosition(j, n, [&](int32 iA) { return entriesA.act(iA); }, ruleA), j);
      for (int32 k = n - 1; k > j; --k) {
        if (!entriesA.removes(j, k)) continue;
        entriesA.absorb(j, k);
        --n;
        entriesA.move(n, k);
      }
    }
  }
  entriesA.resize(n);
  return n;
}

// The suppression of detection boxes over entries that provide size(),
// uls(i), act(i), swap(i, j), suppresses(keptA, otherA) (whether a kept
// entry may remove an overlapping one), absorb(keptA, removedA), move(fromA,
// toA) and resize(n). The kept entries end in descending order of activity.
// A threshold of 1 or more keeps everything unchanged.
template <class Entries>
int32 vde_suppressOverlaps(Entries& entriesA, float overlapThrA, int32 widthA, int32 heightA) {
  if (overlapThrA >= 1) return entriesA.size();
  struct Boxes {
    Entries& entriesE;
    float thrE;
    int32 widthE;
    int32 heightE;

    int32 size() const { return entriesE.size(); }
    float act(int32 iA) const { return entriesE.act(iA); }
    void swap(int32 iA, int32 jA) { entriesE.swap(iA, jA); }
    vde_DetectionBox box(int32 iA) const { return vde_DetectionBox(entriesE.uls(iA), widthE, heightE); }
    bool removes(int32 keptA, int32 otherA) const {
      return entriesE.suppresses(keptA, otherA) && box(otherA).overlaps(box(keptA), thrE);
    }
    void absorb(int32 keptA, int32 removedA) { entriesE.absorb(keptA, removedA); }
    void move(int32 fromA, int32 toA) { entriesE.move(fromA, toA); }
    void resize(int32 sizeA) { entriesE.resize(sizeA); }
    // Under a negative threshold boxes that do not meet overlap too.
    bool extent(int32 iA, vde_Extent& extentA) const { return !(thrE < 0) && box(iA).extent(extentA); }
  };
  Boxes boxes{entriesA, overlapThrA, widthA, heightA};
  return vde_suppress(boxes, vde_BEST_ABOVE_LOWEST);
}

// The suppression of scanner windows: idxA holds window indices y widthA + x
// and actA their activities; the first min(sizes) entries take part and
// both arrays end with the number kept, which is returned. A threshold of 1
// or more, or a width of 0 or less, changes nothing.
int32 vde_removeWindowOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA, int32 widthA,
                               ebs_IntArr& idxA, ebs_FloatArr& actA, vde_BestRule ruleA);

#endif  // VISION_ZENDRIK_LEGACY_VDE_OVERLAP_H_
