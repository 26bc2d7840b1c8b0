// Free functions of the bit-feature module: appending to legacy arrays, L1
// normalisation, the reference distance of a landmark graph and iterative
// outlier removal between two point sets.
#ifndef VISION_ZENDRIK_LEGACY_VBF_FUNCTIONS_H_
#define VISION_ZENDRIK_LEGACY_VBF_FUNCTIONS_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"

class egp_SpatialGraph;

// Appends at the end. A full array (size equal to its allocation) first
// grows to twice its size (at least 1), keeping its contents, so appending
// costs constant time on average.
void vbf_add(ebs_FloatArr& arrA, float valueA);
void vbf_add(ebs_FloatArr& arrA, const ebs_FloatArr& valuesA);
void vbf_add(ebs_IntArr& arrA, int32 valueA);
// valueA, countA times.
void vbf_add(ebs_IntArr& arrA, int32 valueA, int32 countA);
void vbf_add(ebs_IntArr& arrA, const ebs_IntArr& valuesA);
void vbf_add(ebs_ShortArr& arrA, int16 valueA);
void vbf_add(ebs_ByteArr& arrA, uint8 valueA);
void vbf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA);
void vbf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA);
void vbf_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA);
// A reference holding a clone of the object (the array's exact-size flag is
// cleared first); clones of every object of another array.
void vbf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA);
void vbf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& objectsA);

// Scales the values so that their absolute values sum to 1 and returns the
// factor (0, and all values 0, when they sum to 0; 0 and nothing changed for
// an empty array).
float vbf_normalize(ebs_FloatArr& arrA);

// The distance in x and y between the first nodes with the two ids (the
// walk stops once both are seen); -1 when either is missing.
float vbf_refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A);

// The points of bA that do not follow a rigid (mirroring allowed) map of
// aA: fits the map on the points still in, removes those lying farther than
// maxDistA from their mapped partner, and repeats while any was removed.
// Returns the indices removed, in order of removal. aA must hold at least
// as many points as bA (ert_Error otherwise).
ebs_IntArr vbf_outlierArr(const ege_Cluster2D& aA, const ege_Cluster2D& bA, float maxDistA);

#endif  // VISION_ZENDRIK_LEGACY_VBF_FUNCTIONS_H_
