#include "vision/zendrik_legacy/egp/IdIndex.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"

egp_IdIndex::egp_IdIndex(const egp_RawGraph& graphA) {
  positionsE = sortedE.sortIndex(graphA.idArr(kAll), ebs_ASCENDING);
}

int32 egp_IdIndex::position(int32 idA) const {
  int32 found = ebs_binSearch(idA, sortedE);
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
  endA = static_cast<int32>(std::upper_bound(begin + firstA, end, idA) - begin);
}

int32 egp_IdIndex::runEnd(int32 firstA) const {
  const int32* begin = sortedE.arrPtr();
  return static_cast<int32>(
      std::upper_bound(begin + firstA, begin + sortedE.size(), sortedE[firstA]) - begin);
}

void egp_IdIndex::pairs(const egp_IdIndex& otherA, ebs_IntArr& index1A,
                        ebs_IntArr& index2A) const {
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
    if (!walkOther) {
      first = k;
      last = end;
    }
    runs.push_back({first, last, position(id), otherA.position(id)});
    count += last - first;
  }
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
