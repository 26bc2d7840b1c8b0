// Detection positions and activities as parallel arrays: conversions between
// the upper-left and the centre form of a position, appending to vector
// arrays, overlap removal and clustering (the rules of DetInfo.h without the
// records), and renewal of the last entries of an object list.
//
// A position is (x, y, s): a corner and a scale of the detector's w x h
// patch. Arrays that travel with the positions must have at least as many
// elements as the position array; shorter ones raise ert_RangeError before
// anything changes.
#ifndef VISION_ZENDRIK_LEGACY_VDE_DETECTIONS_H_
#define VISION_ZENDRIK_LEGACY_VDE_DETECTIONS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"

// Upper-left to centre form: (x + (w >> 1) s, y + (h >> 1) s, s); and back.
ets_Float3DVec vde_convertRdsVec(const ets_Float3DVec& ulsA, int32 patchWidthA, int32 patchHeightA);
ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& rdsA, int32 patchWidthA, int32 patchHeightA);
// With s' = s / sqrt(det) of the map's matrix (s' = s for det <= 0):
// (x - tx s', y - ty s', s').
ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& posA, const ets_Float2DAlt& altA);

// Appends a copy; a full array doubles its storage first (at least 1).
void vde_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA);
void vde_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA);
void vde_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA);

// Non-maximum suppression over the positions and their activities (and the
// values that travel with them); returns the number kept. Every array ends
// with that size, its storage kept. A threshold of 1 or more changes nothing.
int32 vde_removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA);
int32 vde_removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& valueArrA);
int32 vde_removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_FloatArr& valueArrA,
                         ebs_IntArr& intArrA);
// Clusters of detections overlapping their seed, members collected from the
// end of the remaining positions; indexArrA lists the clusters one after
// another, sizeArrA their sizes. A threshold of 1 or more gives singletons in
// the initial order.
int32 vde_cluster(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                  const ets_Float3DVecArr& posArrA, const ebs_FloatArr& actArrA,
                  ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA);

// The last min(countA, size) entries of the list get new list nodes, holding
// the same objects in the same order.
void vde_defragment(ebs_ObjectList& listA, int32 countA);

#endif  // VISION_ZENDRIK_LEGACY_VDE_DETECTIONS_H_
