/*
 * Builds a graph's sorted id table once, then answers id look-ups by binary search and pairs the
 * ids shared with another index. The constructor fills sortedE and positionsE, with std::sort when
 * the ids are distinct and with the library's heap sort when any id repeats; position(), range()
 * and runEnd() only read those arrays. pairs() walks the smaller index run by run, fills
 * listOrderE on its first call, and then emits the shared entries in the order of this graph's id
 * array.
 */
#include "vision/zendrik_legacy/egp/IdIndex.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"

// Example: ids {5, 2, 9} are not ascending, so they are sorted to (2,1), (5,0), (9,2); with no
// repeat they give sortedE {2, 5, 9} and positionsE {1, 0, 2}.
egp_IdIndex::egp_IdIndex(const egp_RawGraph& graphA) {
  const ebs_IntArr ids = graphA.idArr(kAll);
  const int32 n = ids.size();
  // Ids that all differ have one ascending order, whatever sorts them, and
  // so one position each: the heap sort, much slower on a large graph, is
  // needed only for its order among equal ids.
  std::vector<std::pair<int32, int32>> byId(static_cast<size_t>(n));
  for (int32 i = 0; i < n; ++i) byId[static_cast<size_t>(i)] = {ids[i], i};
  bool ascending = true;
  // Strictly ascending ids are already in sorted order and cannot repeat, so the sort is skipped
  // and the repeat check below finds nothing.
  for (int32 i = 1; i < n && ascending; ++i) ascending = ids[i - 1] < ids[i];
  if (!ascending) std::sort(byId.begin(), byId.end());
  bool repeated = false;
  for (int32 i = 1; i < n && !repeated; ++i) {
    repeated = byId[static_cast<size_t>(i - 1)].first == byId[static_cast<size_t>(i)].first;
  }
  if (repeated) {
    positionsE = sortedE.sortIndex(ids, ebs_ASCENDING);
    return;
  }
  sortedE.size(n, false);
  positionsE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    sortedE[i] = byId[static_cast<size_t>(i)].first;
    positionsE[i] = byId[static_cast<size_t>(i)].second;
  }
}

int32 egp_IdIndex::position(int32 idA) const {
  int32 found = ebs_binSearch(idA, sortedE);
  // The found index is used only when it lies inside the array and holds idA, so an empty index or
  // an absent id gives -1.
  return found < sortedE.size() && sortedE[found] == idA ? positionsE[found] : -1;
}

ebs_IntArr egp_IdIndex::positions(const ebs_IntArr& idArrA) const {
  ebs_IntArr result;
  result.size(idArrA.size(), false);
  for (int32 k = 0; k < idArrA.size(); ++k) result[k] = position(idArrA[k]);
  return result;
}

void egp_IdIndex::range(int32 idA, int32& firstA, int32& endA) const {
  const int32* begin = sortedE.arrPtr();
  const int32* end = begin + sortedE.size();
  firstA = static_cast<int32>(std::lower_bound(begin, end, idA) - begin);
  // Example: over {1, 3, 3, 7}, id 3 gives [1, 3) and id 4 gives the empty [3, 3).
  endA = static_cast<int32>(std::upper_bound(begin + firstA, end, idA) - begin);
}

// firstA must be a valid entry; the result is at least firstA + 1.
int32 egp_IdIndex::runEnd(int32 firstA) const {
  int32 end = firstA + 1;
  while (end < sortedE.size() && sortedE[end] == sortedE[firstA]) ++end;
  return end;
}

void egp_IdIndex::pairs(const egp_IdIndex& otherA, ebs_IntArr& index1A, ebs_IntArr& index2A) const {
  // The runs of the ids shared: each id's entries here in list order, and
  // its position here and in otherA.
  struct Run {
    int32 next, end, position1, position2;
  };
  std::vector<Run> runs;
  int32 count = 0;
  const bool walkOther = otherA.size() < size();
  const egp_IdIndex& walked = walkOther ? otherA : *this;
  const egp_IdIndex& searched = walkOther ? *this : otherA;
  for (int32 k = 0, end = 0; k < walked.size(); k = end) {
    const int32 id = walked.sortedE[k];
    end = walked.runEnd(k);
    if (id < 0) continue;
    int32 first = 0;
    int32 last = 0;
    searched.range(id, first, last);
    if (first == last) continue;
    // first and last always name entries of this index. When otherA is walked, range() has already
    // searched this index; when this index is walked, its own run is taken.
    if (!walkOther) {
      first = k;
      last = end;
    }
    runs.push_back({first, last, position(id), otherA.position(id)});
    count += last - first;
  }
  // This runs on the first call only. Sorting each run's positions makes every run an ascending
  // stretch, which the merge below relies on to emit positions in ascending order.
  if (listOrderE.size() != positionsE.size()) {
    listOrderE = positionsE;
    for (int32 first = 0, end = 0; first < sortedE.size(); first = end) {
      end = runEnd(first);
      if (end - first > 1) ebs_sortAscend(listOrderE, first, end - 1);
    }
  }
  // The runs merged by list position (all distinct).
  index1A.size(count, false);
  index2A.size(count, false);
  using Head = std::pair<int32, int32>;  // list position, run
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  for (int32 r = 0; r < static_cast<int32>(runs.size()); ++r) {
    heads.push({listOrderE[runs[r].next], r});
  }
  for (int32 k = 0; k < count; ++k) {
    const int32 r = heads.top().second;
    heads.pop();
    Run& run = runs[r];
    index1A[k] = run.position1;
    index2A[k] = run.position2;
    if (++run.next < run.end) heads.push({listOrderE[run.next], r});
  }
}
