/*
 * Wraps the parallel hit arrays of the public filters in a HitEntries view that checks their
 * lengths and swaps, moves, merges and truncates all of them together, so entry k of every array
 * keeps describing the same hit. The overlap filter passes the view by value to
 * vde_suppressOverlaps together with the threshold and window size. The hit-limit filter compacts
 * the kept entries in place itself. The public overloads differ only in whether an ids array is
 * present and whether counts merge across different ids.
 */
#include "vision/zendrik_legacy/vpf/HitFilters.h"

#include <utility>

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vde/Overlap.h"

namespace {

// The function signatures serve as prefixes of the range error messages.
const char* const kRemoveOverlaps =
    "int32 vpf_removeOverlaps( float thrA, int widthA, int heightA, ets_Float3DVecArr& "
    "positionsA, ebs_FloatArr& confidencesA, ... )";
const char* const kRemoveBelowHitLimit =
    "int32 vpf_removeBelowHitLimit( int limitA, ets_Float3DVecArr& positionsA, ebs_FloatArr& "
    "confidencesA, ... )";

// The hits of a filter: every array exchanged, moved and truncated together.
struct HitEntries {
  ets_Float3DVecArr& posE;
  ebs_FloatArr& confE;
  // idsE is null when the caller gave no ids, and every method then skips that array.
  ebs_IntArr* idsE;
  ebs_IntArr& hitsE;
  // When true, counts merge whatever the ids are. It is true for the overloads without ids and for
  // the hit-limit filter.
  bool mergeAllE;

  // Refuses an array shorter than nA.
  void check(int32 nA, const char* functionA) const {
    // check throws on the first array shorter than nA. It runs before any entry is touched, so a
    // refused call leaves all arrays unchanged.
    auto length = [&](int32 sizeA, const char* nameA) {
      if (sizeA < nA) {
        throw ert_RangeError("%s: %s has %i elements, fewer than the %i hits", functionA, nameA,
                             sizeA, nA);
      }
    };
    length(posE.size(), "positionsA");
    length(confE.size(), "confidencesA");
    if (idsE != nullptr) length(idsE->size(), "idsA");
    length(hitsE.size(), "hitsA");
  }
  int32 size() const { return posE.size(); }
  const ets_Float3DVec& uls(int32 iA) const { return posE[iA]; }
  float act(int32 iA) const { return confE[iA]; }
  void swap(int32 iA, int32 jA) {
    std::swap(posE[iA], posE[jA]);
    std::swap(confE[iA], confE[jA]);
    if (idsE != nullptr) std::swap((*idsE)[iA], (*idsE)[jA]);
    std::swap(hitsE[iA], hitsE[jA]);
  }
  // Any pair may suppress; ids only decide in absorb whether the removed hit's count is added.
  bool suppresses(int32, int32) const { return true; }
  void absorb(int32 keptA, int32 removedA) {
    // For example, a kept hit with id 1 and 2 hits absorbing a removed hit with id 2 and 3 hits
    // stays at 2, unless mergeAllE is set, in which case it becomes 5.
    if (mergeAllE || idsE == nullptr || (*idsE)[keptA] == (*idsE)[removedA]) {
      hitsE[keptA] += hitsE[removedA];
    }
  }
  void move(int32 fromA, int32 toA) {
    posE[toA] = posE[fromA];
    confE[toA] = confE[fromA];
    if (idsE != nullptr) (*idsE)[toA] = (*idsE)[fromA];
    hitsE[toA] = hitsE[fromA];
  }
  void resize(int32 sizeA) {
    // Every array is truncated to the same length so that they stay parallel.
    auto shrink = [sizeA](auto& arrA) {
      arrA.exactSize(false);
      arrA.size(sizeA, true);
    };
    shrink(posE);
    shrink(confE);
    if (idsE != nullptr) shrink(*idsE);
    shrink(hitsE);
  }
};

int32 removeOverlaps(float thrA, int widthA, int heightA, HitEntries entriesA) {
  // The positions array sets the hit count here, so every other array must be at least as long as
  // it.
  entriesA.check(entriesA.posE.size(), kRemoveOverlaps);
  return vde_suppressOverlaps(entriesA, thrA, widthA, heightA);
}

int32 removeBelowHitLimit(int limitA, HitEntries entriesA) {
  // The hit counts drive this filter; positions, confidences and ids must be at least as long.
  const int32 n = entriesA.hitsE.size();
  entriesA.check(n, kRemoveBelowHitLimit);
  int32 kept = 0;
  for (int32 i = 0; i < n; ++i) {
    // For example, with counts 3, -1, 0, 5 and limit 3, entries 0 and 3 survive and are moved to
    // slots 0 and 1 in their original order.
    if (entriesA.hitsE[i] < limitA) continue;
    if (kept != i) entriesA.move(i, kept);
    ++kept;
  }
  // Entries beyond the kept ones are cut from every array, and the kept count is returned.
  entriesA.resize(kept);
  return kept;
}

}  // namespace

int32 vpf_removeOverlaps(float thrA, int widthA, int heightA, ets_Float3DVecArr& positionsA,
                         ebs_FloatArr& confidencesA, ebs_IntArr& hitsA) {
  // Without ids, mergeAll is true, so every suppressed hit adds its count to the hit that kept it.
  return removeOverlaps(thrA, widthA, heightA,
                        HitEntries{positionsA, confidencesA, nullptr, hitsA, true});
}

int32 vpf_removeOverlaps(float thrA, int widthA, int heightA, ets_Float3DVecArr& positionsA,
                         ebs_FloatArr& confidencesA, ebs_IntArr& idsA, ebs_IntArr& hitsA,
                         bool mergeAllA) {
  // With ids, mergeAllA decides whether counts from hits of another id are added.
  return removeOverlaps(thrA, widthA, heightA,
                        HitEntries{positionsA, confidencesA, &idsA, hitsA, mergeAllA});
}

int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& positionsA, ebs_FloatArr& confidencesA,
                              ebs_IntArr& hitsA) {
  return removeBelowHitLimit(limitA, HitEntries{positionsA, confidencesA, nullptr, hitsA, true});
}

int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& positionsA, ebs_FloatArr& confidencesA,
                              ebs_IntArr& idsA, ebs_IntArr& hitsA) {
  return removeBelowHitLimit(limitA, HitEntries{positionsA, confidencesA, &idsA, hitsA, true});
}
