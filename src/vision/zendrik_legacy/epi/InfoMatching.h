// Pairing of detection lists: the detections of one list with those of
// another, for instance a detector's with reference annotations.
//
// A detection info is an ebs_ObjectSet whose entry 2 holds the detection's
// landmark graph (an egp_SpatialGraph) and, for box matching, whose entry 1
// holds its box (anything an ets_FloatRect converts from). An item that is
// no such set, lacks the entry or holds another class there takes part in
// no pair.
//
// The list matchers pair greedily, best first: the score matrix (rows the
// first list, columns the second, -1 for no score) gives up its best cell
// (the earliest row among equal maxima, the earliest column within a row),
// whose row and column then leave the game, until the best left is below
// the threshold (a negative threshold counts as 0; box matching: until no
// score is left). Afterwards both lists hold only their paired items, pair k
// at position k, the objects shared; an empty list empties both.
#ifndef VISION_ZENDRIK_LEGACY_EPI_INFO_MATCHING_H_
#define VISION_ZENDRIK_LEGACY_EPI_INFO_MATCHING_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

// The position of the info whose graph is most similar (egp_sim) to graphA,
// among those at least minSimA similar (the later one on a tie); -1 when
// none.
int32 epi_bestInfoIndex(const egp_SpatialGraph& graphA, const ebs_ObjectCollection& infosA,
                        float minSimA);
// Pairs by egp_sim, or by the metric.
void epi_matchInfoLists(ebs_ObjectList& list1A, ebs_ObjectList& list2A, float thresholdA);
void epi_matchInfoLists(ebs_ObjectList& list1A, ebs_ObjectList& list2A,
                        const egp_GraphMetric& metricA, float thresholdA);
// Pairs graphs with the boxes that contain their centre (half-open), the box
// whose centre is nearest first: score 1 / (1 + squared distance).
void epi_boxMatchInfoLists(ebs_ObjectList& graphsA, ebs_ObjectList& boxesA);
// The pairs of epi_matchInfoLists as indices [i1, j1, i2, j2, ...]; the lists
// stay as they are.
ebs_IntArr epi_matchedIndexArr(const ebs_ObjectList& list1A, const ebs_ObjectList& list2A,
                               float thresholdA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_INFO_MATCHING_H_
