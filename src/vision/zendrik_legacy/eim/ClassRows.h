// Class rows that several sources of this folder look up; for the folder's
// own sources.
#ifndef VISION_ZENDRIK_LEGACY_EIM_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_EIM_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

inline const ebs_ClassId& eim_byteImageRow() { return eim_classIdArrG[0x05]; }

#endif  // VISION_ZENDRIK_LEGACY_EIM_CLASS_ROWS_H_
