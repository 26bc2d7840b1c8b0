// Filters of the raw hits of a multi-scale scan, kept as parallel arrays
// (entry k of every array is one hit): positions (x, y, s), the top-left
// corner and scale of a w x h patch window; confidences; optionally an
// integer tag per hit (ids); and hit counts, the raw detections a hit
// stands for. Every array ends with the returned length, its storage kept.
//
// vpf_removeOverlaps: non-maximum suppression (vde/Overlap.h). The most
// confident remaining hit (the first on ties) is kept and every later hit
// whose window overlaps it by more than thr times the smaller window's area
// is removed, its count added to the kept hit's (with ids: only between
// hits of the same id, unless mergeAll); the kept hits come out in order
// of decreasing confidence. thr of 1 or more changes nothing.
//
// vpf_removeBelowHitLimit: keeps, in order, the hits whose count is at
// least limit.
//
// The arrays must be at least as long as the one that drives the filter
// (positions for the overlaps, hit counts for the limit); a shorter one
// raises ert_RangeError before anything changes.
#ifndef VISION_ZENDRIK_LEGACY_VPF_HIT_FILTERS_H_
#define VISION_ZENDRIK_LEGACY_VPF_HIT_FILTERS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

int32 vpf_removeOverlaps(float thrA, int widthA, int heightA, ets_Float3DVecArr& positionsA,
                         ebs_FloatArr& confidencesA, ebs_IntArr& hitsA);
int32 vpf_removeOverlaps(float thrA, int widthA, int heightA, ets_Float3DVecArr& positionsA,
                         ebs_FloatArr& confidencesA, ebs_IntArr& idsA, ebs_IntArr& hitsA,
                         bool mergeAllA);
int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& positionsA,
                              ebs_FloatArr& confidencesA, ebs_IntArr& hitsA);
int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& positionsA,
                              ebs_FloatArr& confidencesA, ebs_IntArr& idsA, ebs_IntArr& hitsA);

#endif  // VISION_ZENDRIK_LEGACY_VPF_HIT_FILTERS_H_
