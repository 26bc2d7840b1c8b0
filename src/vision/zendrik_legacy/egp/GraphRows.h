// Class table rows and the all-nodes selector that several graph sources name.
#ifndef VISION_ZENDRIK_LEGACY_EGP_GRAPH_ROWS_H_
#define VISION_ZENDRIK_LEGACY_EGP_GRAPH_ROWS_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

inline const ebs_ClassId& graphRow() { return egp_classIdArrG[4]; }
inline const ebs_ClassId& rawGraphRow() { return egp_classIdArrG[12]; }
inline const ebs_ClassId& spatialGraphRow() { return egp_classIdArrG[14]; }
inline const ebs_ClassId& spatialNodeRow() { return egp_classIdArrG[15]; }
const ebs_BitField kAll(0xFFFFFFFFu);

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_EGP_GRAPH_ROWS_H_
