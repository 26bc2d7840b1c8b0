/*
 * Pairs up entries of two lists of infos, where an info is an object set whose entry 2 holds a
 * spatial graph and entry 1 a box. Every row/column pair is scored in a matrix, either by graph
 * similarity or, for boxes, by how near a graph's centre lies to the centre of a box containing
 * it. greedyPairs then repeatedly takes the highest cell, blanks its row and column, and stops
 * once the best score fails its limit. keepPairs rewrites both lists to the chosen items in pick
 * order, so item k of one matches item k of the other. epi_matchedIndexArr returns the chosen
 * indices instead, and epi_bestInfoIndex finds the single best info for one graph.
 */
#include "vision/zendrik_legacy/epi/InfoMatching.h"

#include <functional>
#include <vector>

#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/ets/Rect.h"

namespace {

constexpr int32 kGraphEntry = 2;
constexpr int32 kBoxEntry = 1;
// Marks cells without a score and cells already taken. Being below zero, it can never pass either
// stop test.
constexpr float kNoScore = -1.0f;
// Start value that any real cell beats, so each round picks a cell while the matrix is non-empty.
constexpr float kLowestFloat = -3.4028235e38f;

// The object in an entry of the info at positionA, when the item is an
// object set holding one there.
const ebs_Object* entryOf(const ebs_ObjectCollection& infosA, int32 positionA, int32 entryA) {
  // Items that are null, not an object set, or lack the entry all give null rather than an error.
  const ebs_ObjectPtr item = infosA.objectPtr(positionA);
  if (item.null()) return nullptr;
  const ebs_ObjectSet* set = ebs_objectAs<ebs_ObjectSet>(*item, objectSetRow());
  if (set == nullptr || !set->contains(entryA)) return nullptr;
  return set->objectRef(entryA).ptr();
}

const egp_SpatialGraph* graphOf(const ebs_ObjectCollection& infosA, int32 positionA) {
  const ebs_Object* entry = entryOf(infosA, positionA, kGraphEntry);
  return entry == nullptr ? nullptr : ebs_objectAs<egp_SpatialGraph>(*entry, spatialGraphRow());
}

// The box of the info, when its entry converts to a rectangle.
bool boxOf(const ebs_ObjectCollection& infosA, int32 positionA, ets_FloatRect& boxA) {
  const ebs_Object* entry = entryOf(infosA, positionA, kBoxEntry);
  if (entry == nullptr) return false;
  try {
    // The conversion from object to rectangle may throw ert_Error; such an entry counts as having
    // no box.
    boxA = *entry;
  } catch (const ert_Error&) {
    return false;
  }
  return true;
}

// Rows x columns scores, every cell kNoScore at first.
struct ScoreMatrix {
  ScoreMatrix(int32 rowsA, int32 columnsA)
      : rowsE(rowsA), columnsE(columnsA), cellsE(static_cast<size_t>(rowsA) * columnsA, kNoScore) {}
  float& at(int32 rowA, int32 columnA) { return cellsE[static_cast<size_t>(rowA) * columnsE + columnA]; }

  int32 rowsE;
  int32 columnsE;
  std::vector<float> cellsE;
};

// The greedy pairing: row and column of each pair in the order recorded.
std::vector<int32> greedyPairs(ScoreMatrix& scoresA, bool boxesA, float thresholdA) {
  // Thresholds of zero or below become 0, so unscored cells and negative similarities are never
  // paired.
  const float limit = thresholdA > 0 ? thresholdA : 0.0f;
  std::vector<int32> pairs;
  for (;;) {
    float best = kLowestFloat;
    int32 row = -1;
    int32 column = -1;
    for (int32 r = 0; r < scoresA.rowsE; ++r) {
      int32 c = 0;
      for (int32 j = 1; j < scoresA.columnsE; ++j) {
        // Ties within a row keep the lowest column, and across rows the first row with the
        // strictly highest score wins.
        if (scoresA.at(r, j) > scoresA.at(r, c)) c = j;
      }
      if (scoresA.at(r, c) > best) {
        best = scoresA.at(r, c);
        row = r;
        column = c;
      }
    }
    if (row < 0) break;
    // The chosen row and column are blanked before the stop test, which is harmless because the
    // loop ends right after a failure.
    for (int32 j = 0; j < scoresA.columnsE; ++j) scoresA.at(row, j) = kNoScore;
    for (int32 r = 0; r < scoresA.rowsE; ++r) scoresA.at(r, column) = kNoScore;
    // Example with threshold 0.5 on [[0.9, 0.8], [0.85, 0.1]]: (0,0) is taken, then only 0.1 is
    // left and fails, so one pair results even though 0.8 + 0.85 would pair both rows.
    if (boxesA ? best < 0 : limit > best) break;
    pairs.push_back(row);
    pairs.push_back(column);
  }
  return pairs;
}

// The similarity scores of every two infos with graphs.
ScoreMatrix similarityScores(const ebs_ObjectList& list1A, const ebs_ObjectList& list2A,
                             const std::function<float(const egp_SpatialGraph&,
                                                       const egp_SpatialGraph&)>& simA) {
  ScoreMatrix scores(list1A.size(), list2A.size());
  for (int32 r = 0; r < list1A.size(); ++r) {
    const egp_SpatialGraph* rowGraph = graphOf(list1A, r);
    if (rowGraph == nullptr) continue;
    for (int32 c = 0; c < list2A.size(); ++c) {
      const egp_SpatialGraph* columnGraph = graphOf(list2A, c);
      if (columnGraph != nullptr) scores.at(r, c) = simA(*rowGraph, *columnGraph);
    }
  }
  return scores;
}

// Both lists replaced by their paired items, sharing the objects.
void keepPairs(ebs_ObjectList& list1A, ebs_ObjectList& list2A, const std::vector<int32>& pairsA) {
  ebs_ObjectList kept1;
  ebs_ObjectList kept2;
  const int32 count = static_cast<int32>(pairsA.size() / 2);
  kept1.size(count);
  kept2.size(count);
  for (int32 k = 0; k < count; ++k) {
    // Kept items share the objects of the source lists rather than copying them.
    kept1.objectRef(k).objectPtr(list1A.objectPtr(pairsA[2 * k]));
    kept2.objectRef(k).objectPtr(list2A.objectPtr(pairsA[2 * k + 1]));
  }
  // Lists are replaced even when nothing paired, which leaves both empty.
  list1A.copy(kept1, ebs_SHARE);
  list2A.copy(kept2, ebs_SHARE);
}

void matchBySimilarity(ebs_ObjectList& list1A, ebs_ObjectList& list2A, float thresholdA,
                       const std::function<float(const egp_SpatialGraph&,
                                                 const egp_SpatialGraph&)>& simA) {
  std::vector<int32> pairs;
  if (list1A.size() > 0 && list2A.size() > 0) {
    ScoreMatrix scores = similarityScores(list1A, list2A, simA);
    pairs = greedyPairs(scores, false, thresholdA);
  }
  keepPairs(list1A, list2A, pairs);
}

}  // namespace

int32 epi_bestInfoIndex(const egp_SpatialGraph& graphA, const ebs_ObjectCollection& infosA,
                        float minSimA) {
  float best = minSimA;
  int32 index = -1;
  for (int32 i = 0; i < infosA.size(); ++i) {
    const egp_SpatialGraph* graph = graphOf(infosA, i);
    if (graph == nullptr) continue;
    const float sim = egp_sim(graphA, *graph);
    // Using >= lets a score equal to minSimA qualify and lets later infos win ties. The result is
    // -1 when no graph reaches minSimA.
    if (sim >= best) {
      index = i;
      best = sim;
    }
  }
  return index;
}

void epi_matchInfoLists(ebs_ObjectList& list1A, ebs_ObjectList& list2A, float thresholdA) {
  matchBySimilarity(list1A, list2A, thresholdA,
                    [](const egp_SpatialGraph& aA, const egp_SpatialGraph& bA) { return egp_sim(aA, bA); });
}

void epi_matchInfoLists(ebs_ObjectList& list1A, ebs_ObjectList& list2A,
                        const egp_GraphMetric& metricA, float thresholdA) {
  matchBySimilarity(list1A, list2A, thresholdA,
                    [&](const egp_SpatialGraph& aA, const egp_SpatialGraph& bA) { return metricA(aA, bA); });
}

void epi_boxMatchInfoLists(ebs_ObjectList& graphsA, ebs_ObjectList& boxesA) {
  std::vector<int32> pairs;
  if (graphsA.size() > 0 && boxesA.size() > 0) {
    ScoreMatrix scores(graphsA.size(), boxesA.size());
    for (int32 r = 0; r < graphsA.size(); ++r) {
      const egp_SpatialGraph* graph = graphOf(graphsA, r);
      if (graph == nullptr) continue;
      // center is called on a copy of the graph.
      const ets_Float3DVec centre = egp_SpatialGraph(*graph).center(ebs_BitField(0xFFFFFFFFu));
      for (int32 c = 0; c < boxesA.size(); ++c) {
        ets_FloatRect box;
        if (!boxOf(boxesA, c, box)) continue;
        // Containment is half-open, with the minimum edge inside and the maximum edge outside.
        if (!(box.vecMinE.xE <= centre.xE && centre.xE < box.vecMaxE.xE &&
              box.vecMinE.yE <= centre.yE && centre.yE < box.vecMaxE.yE)) {
          continue;
        }
        const float dx = (box.vecMinE.xE + box.vecMaxE.xE) / 2 - centre.xE;
        const float dy = (box.vecMinE.yE + box.vecMaxE.yE) / 2 - centre.yE;
        const float distance = dx * dx + dy * dy;
        // The score 1/(d²+1) lies in (0, 1]: centres that coincide give 1, and d² = 3 gives 0.25.
        // Unscored cells stay -1 and stop the greedy loop.
        scores.at(r, c) = static_cast<float>(1.0 / (static_cast<double>(distance) + 1.0));
      }
    }
    pairs = greedyPairs(scores, true, 0);
  }
  keepPairs(graphsA, boxesA, pairs);
}

ebs_IntArr epi_matchedIndexArr(const ebs_ObjectList& list1A, const ebs_ObjectList& list2A,
                               float thresholdA) {
  ebs_IntArr result;
  if (list1A.size() == 0 || list2A.size() == 0) return result;
  ScoreMatrix scores = similarityScores(
      list1A, list2A,
      [](const egp_SpatialGraph& aA, const egp_SpatialGraph& bA) { return egp_sim(aA, bA); });
  // Indices alternate row, column for each pair in pick order; the result is empty when either
  // list is empty.
  for (int32 value : greedyPairs(scores, false, thresholdA)) result.add(value);
  return result;
}
