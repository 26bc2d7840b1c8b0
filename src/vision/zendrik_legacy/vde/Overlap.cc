/*
 * Picks survivors among scored, boxed entries for overlap suppression by keeping two indexes in
 * step with a caller that swaps and removes entries by position. Each activity becomes an integer
 * rank of the same order, and a max segment tree over positions returns the best remaining
 * position in a range, with ties going to the lower position. Entries with non-empty extents sit
 * in grids, one per power-of-two size class, so neighbours finds later positions whose extents
 * meet a kept one without scanning every entry. Gone counts per group let those grids shed stale
 * cells, and vde_removeWindowOverlaps feeds scanner windows to vde_suppress through an adapter.
 */
#include "vision/zendrik_legacy/vde/Overlap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "vision/zendrik_legacy/ebs/FloatConv.h"

namespace {

// Cells far beyond any image end in a few outermost cells, so that row
// counts stay within int64.
constexpr double kCellLimit = 1152921504606846976.0;  // 2^60

// Zero-width or inverted extents stay out of the grid and never get neighbours.
bool nonEmpty(const vde_Extent& extentA) {
  return extentA.xMaxE > extentA.xMinE && extentA.yMaxE > extentA.yMinE;
}

// Strict comparisons: boxes that share only an edge do not meet.
bool meet(const vde_Extent& aA, const vde_Extent& bA) {
  return aA.xMinE < bA.xMaxE && bA.xMinE < aA.xMaxE && aA.yMinE < bA.yMaxE &&
         bA.yMinE < aA.yMaxE;
}

}  // namespace

vde_OverlapIndex::vde_OverlapIndex(const std::vector<float>& actArrA,
                                   const std::vector<vde_Extent>& extentArrA, vde_BestRule ruleA)
    : extentE(extentArrA), leavesE(1) {
  const int32 n = static_cast<int32>(actArrA.size());
  // The activities that can be chosen as integers of the same order (both
  // zeros alike), 0 for the others.
  rankE.resize(actArrA.size());
  firstNaNE.resize(actArrA.size());
  for (int32 i = 0; i < n; ++i) {
    float act = actArrA[i];
    // NaN fails both tests; the lowest rule also excludes -FLT_MAX and -infinity.
    bool eligible = ruleA == vde_BEST_ABOVE_LOWEST ? act > -FLT_MAX : act == act;
    uint32 bits;
    // Adding +0.0f turns -0 into +0, so both zeros get one rank.
    float normal = act + 0.0f;
    std::memcpy(&bits, &normal, sizeof(bits));
    // Negative floats have all bits flipped and the others gain the sign bit, so unsigned order
    // follows float order: 1.0f (0x3F800000) becomes 0xBF800000, above -1.0f's 0x407FFFFF. Only
    // 0xFFFFFFFF maps to 0, and that is a NaN, so rank 0 never marks an eligible entry.
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    rankE[i] = eligible ? static_cast<int64>(bits) : 0;
    // Under the from-first rule, a NaN at the front of a range makes best return that position as
    // it stands.
    firstNaNE[i] = ruleA == vde_BEST_FROM_FIRST && act != act;
  }
  entryE.resize(actArrA.size());
  positionE.resize(actArrA.size());
  while (leavesE < n) leavesE <<= 1;
  // Unused leaves hold -1, below any key.
  treeE.assign(static_cast<size_t>(2 * leavesE), -1);
  for (int32 i = 0; i < n; ++i) {
    entryE[i] = i;
    positionE[i] = i;
    treeE[static_cast<size_t>(leavesE + i)] = key(i);
  }
  for (int64 node = leavesE - 1; node > 0; --node) {
    treeE[node] = std::max(treeE[2 * node], treeE[2 * node + 1]);
  }

  // Entries of one size class share a grid of cells at least as large as
  // each of their extents, so that an entry meeting a box has its lower
  // corner at most one cell before the box's.
  std::vector<std::pair<int, int32>> bySize;
  for (int32 i = 0; i < n; ++i) {
    const vde_Extent& e = extentE[i];
    if (!nonEmpty(e)) continue;
    int exponent = 0;
    // frexp puts the longer side in [2^(e-1), 2^e), so cell 2^e is at least that side: a side of
    // 36 gives e = 6 and cells of 64.
    std::frexp(std::max(e.xMaxE - e.xMinE, e.yMaxE - e.yMinE), &exponent);
    bySize.emplace_back(exponent, i);
  }
  std::sort(bySize.begin(), bySize.end());
  cellsE.reserve(bySize.size());
  groupOfE.assign(actArrA.size(), -1);
  for (size_t first = 0; first < bySize.size();) {
    size_t last = first;
    while (last < bySize.size() && bySize[last].first == bySize[first].first) ++last;
    Group group{std::ldexp(1.0, bySize[first].first), static_cast<int32>(cellsE.size()), 0, 0};
    for (size_t i = first; i < last; ++i) {
      const vde_Extent& e = extentE[bySize[i].second];
      cellsE.push_back(
          Cell{cellOf(e.yMinE, group.cellE), cellOf(e.xMinE, group.cellE), e, bySize[i].second});
      groupOfE[bySize[i].second] = static_cast<int32>(groupsE.size());
    }
    group.endE = static_cast<int32>(cellsE.size());
    // Sorting by row, then column, then entry lets collect binary-search each row.
    std::sort(cellsE.begin() + group.beginE, cellsE.end(), [](const Cell& aA, const Cell& bA) {
      if (aA.yE != bA.yE) return aA.yE < bA.yE;
      if (aA.xE != bA.xE) return aA.xE < bA.xE;
      return aA.entryE < bA.entryE;
    });
    groupsE.push_back(group);
    first = last;
  }
}

int64 vde_OverlapIndex::cellOf(double coordA, double cellA) {
  double cell = std::floor(coordA / cellA);
  // Clamping to plus or minus 2^60 keeps the cast, collect's minus one and its row count within
  // int64.
  if (cell > kCellLimit) cell = kCellLimit;
  if (cell < -kCellLimit) cell = -kCellLimit;
  return static_cast<int64>(cell);
}

int64 vde_OverlapIndex::key(int32 positionA) const {
  int32 entry = entryE[positionA];
  // Vacated positions and ineligible entries give -1 and are never chosen.
  if (entry < 0 || rankE[entry] == 0) return -1;
  // Rank in the upper bits and 0x7FFFFFFF minus the position in the low 31, so the larger rank
  // wins and equal ranks go to the lower position; a rank below 2^32 shifted by 31 stays below
  // 2^63.
  return rankE[entry] << 31 | (0x7FFFFFFF - positionA);
}

void vde_OverlapIndex::update(int32 positionA) {
  int64 node = leavesE + positionA;
  treeE[node] = key(positionA);
  // Ancestors are refreshed up to the root at node 1.
  for (node >>= 1; node > 0; node >>= 1) {
    treeE[node] = std::max(treeE[2 * node], treeE[2 * node + 1]);
  }
}

int32 vde_OverlapIndex::best(int32 firstA, int32 endA) const {
  if (firstA >= endA || firstNaNE[entryE[firstA]]) return firstA;
  int64 best = -1;
  // Bottom-up range maximum over [firstA, endA): an odd lo or an even hi lies outside its parent's
  // span and is taken alone.
  for (int64 lo = leavesE + firstA, hi = leavesE + endA - 1; lo <= hi; lo >>= 1, hi >>= 1) {
    if (lo & 1) best = std::max(best, treeE[lo++]);
    if (!(hi & 1)) best = std::max(best, treeE[hi--]);
  }
  // With no eligible key left, firstA is returned; otherwise the low bits give the position back.
  return best < 0 ? firstA : 0x7FFFFFFF - static_cast<int32>(best & 0x7FFFFFFF);
}

void vde_OverlapIndex::swap(int32 aA, int32 bA) {
  if (aA == bA) return;
  std::swap(entryE[aA], entryE[bA]);
  // positionE stays the inverse of entryE.
  positionE[entryE[aA]] = aA;
  positionE[entryE[bA]] = bA;
  update(aA);
  update(bA);
}

void vde_OverlapIndex::gone(int32 entryA) {
  // Counted once per entry; entries outside the grid are skipped.
  if (groupOfE[entryA] < 0) return;
  ++groupsE[groupOfE[entryA]].goneE;
  groupOfE[entryA] = -1;
}

void vde_OverlapIndex::remove(int32 positionA, int32 lastA) {
  gone(entryE[positionA]);
  positionE[entryE[positionA]] = -1;
  // The last live entry fills the hole and its old slot is emptied, so positions below lastA stay
  // dense; the removed entry's position becomes -1.
  if (positionA != lastA) {
    entryE[positionA] = entryE[lastA];
    positionE[entryE[positionA]] = positionA;
    update(positionA);
  }
  entryE[lastA] = -1;
  update(lastA);
}

void vde_OverlapIndex::neighbours(int32 keptA, int32 endA, std::vector<int32>& positionArrA) {
  positionArrA.clear();
  gone(entryE[keptA]);
  const vde_Extent& kept = extentE[entryE[keptA]];
  if (!nonEmpty(kept)) return;
  for (Group& group : groupsE) {
    // Once half of a group is gone it keeps only the entries that can
    // still be asked for.
    if (2 * group.goneE > group.endE - group.beginE) {
      auto last = std::remove_if(cellsE.begin() + group.beginE, cellsE.begin() + group.endE,
                                 [&](const Cell& cellA) { return positionE[cellA.entryE] <= keptA; });
      group.endE = static_cast<int32>(last - cellsE.begin());
      group.goneE = 0;
    }
    collect(group, keptA, endA, positionArrA);
  }
  // Positions are returned largest first.
  std::sort(positionArrA.begin(), positionArrA.end(), std::greater<int32>());
}

void vde_OverlapIndex::collect(const Group& groupA, int32 keptA, int32 endA,
                               std::vector<int32>& positionArrA) const {
  const vde_Extent& kept = extentE[entryE[keptA]];
  auto take = [&](const Cell& cellA) {
    if (!meet(cellA.extentE, kept)) return;
    int32 position = positionE[cellA.entryE];
    // Only positions after the kept one and before endA count.
    if (position > keptA && position < endA) positionArrA.push_back(position);
  };
  // One extra cell before the box in x and y catches extents that start there: with cell 64, xMin
  // 100 and xMax 136 scan columns 0 to 2.
  const int64 x0 = cellOf(kept.xMinE, groupA.cellE) - 1;
  const int64 x1 = cellOf(kept.xMaxE, groupA.cellE);
  const int64 y0 = cellOf(kept.yMinE, groupA.cellE) - 1;
  const int64 y1 = cellOf(kept.yMaxE, groupA.cellE);
  const auto begin = cellsE.begin() + groupA.beginE;
  const auto end = cellsE.begin() + groupA.endE;
  // When the rows outnumber the group's cells, a plain scan of the group is cheaper.
  if (y1 - y0 + 1 > groupA.endE - groupA.beginE) {
    for (auto it = begin; it != end; ++it) take(*it);
    return;
  }
  for (int64 y = y0; y <= y1; ++y) {
    auto it = std::lower_bound(begin, end, Cell{y, x0, vde_Extent{}, -1}, [](const Cell& aA, const Cell& bA) {
      return aA.yE != bA.yE ? aA.yE < bA.yE : aA.xE < bA.xE;
    });
    for (; it != end && it->yE == y && it->xE <= x1; ++it) take(*it);
  }
}

namespace {

// Scanner windows as suppression entries: the first n of both arrays.
struct WindowEntries {
  ebs_IntArr& idxE;
  ebs_FloatArr& actE;
  int32 nE;
  int32 pwE;
  int32 phE;
  int32 widthE;
  // Largest overlap area a pair may share before removes reports the other window.
  int64 limitE;

  int32 size() const { return nE; }
  float act(int32 iA) const { return actE[iA]; }
  void swap(int32 iA, int32 jA) {
    std::swap(idxE[iA], idxE[jA]);
    std::swap(actE[iA], actE[jA]);
  }
  bool removes(int32 keptA, int32 otherA) const {
    // Window indices are y * width + x; the overlap is the product of the positive parts of patch
    // size minus offset, so 36 x 36 windows 10 apart in x share 26 * 36 = 936.
    int64 dx = pwE - std::abs(static_cast<int64>(idxE[keptA] % widthE) - idxE[otherA] % widthE);
    int64 dy = phE - std::abs(static_cast<int64>(idxE[keptA] / widthE) - idxE[otherA] / widthE);
    return (dx > 0 ? dx : 0) * (dy > 0 ? dy : 0) > limitE;
  }
  // Window entries carry nothing to merge.
  void absorb(int32, int32) {}
  void move(int32 fromA, int32 toA) {
    idxE[toA] = idxE[fromA];
    actE[toA] = actE[fromA];
  }
  void resize(int32 sizeA) {
    // Shrinks both arrays to the survivors.
    idxE.size(sizeA, true);
    actE.size(sizeA, true);
  }
  // Under a negative limit windows that do not meet overlap too.
  bool extent(int32 iA, vde_Extent& extentA) const {
    if (limitE < 0) return false;
    double x = idxE[iA] % widthE;
    double y = idxE[iA] / widthE;
    extentA = vde_Extent{x, y, x + pwE, y + phE};
    return true;
  }
};

}  // namespace

int32 vde_removeWindowOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA, int32 widthA,
                               ebs_IntArr& idxA, ebs_FloatArr& actA, vde_BestRule ruleA) {
  // Only as many windows as both arrays hold take part.
  int32 n = idxA.size() < actA.size() ? idxA.size() : actA.size();
  // A threshold of 1 or more, or no row width, keeps every window.
  if (thrA >= 1.0f || widthA <= 0) return n;
  // The limit is the largest overlap area kept: 0.5 on 36 x 36 windows gives 648.
  int32 limit = ebs_truncToInt32(static_cast<float>(patchHeightA) *
                                 (thrA * static_cast<float>(patchWidthA)));
  WindowEntries entries{idxA, actA, n, patchWidthA, patchHeightA, widthA, limit};
  return vde_suppress(entries, ruleA);
}
