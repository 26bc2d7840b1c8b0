// Class table rows that both cluster sources name.
#ifndef VISION_ZENDRIK_LEGACY_EGE_CLUSTER_ROWS_H_
#define VISION_ZENDRIK_LEGACY_EGE_CLUSTER_ROWS_H_

#include "vision/zendrik_legacy/ege/ClassRegistry.h"

namespace {

inline const ebs_ClassId& cluster2DRow() { return ege_classIdArrG[2]; }
inline const ebs_ClassId& cluster3DRow() { return ege_classIdArrG[6]; }

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_EGE_CLUSTER_ROWS_H_
