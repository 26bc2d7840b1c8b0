// Rows of the class tables that several sources of the module use.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VLF_CLASS_ROWS_H_

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

inline const ebs_ClassId& vlf_featureRow() { return vlf_classIdArrG[1]; }
inline const ebs_ClassId& vlf_graphRow() { return egp_classIdArrG[0x00E]; }

#endif  // VISION_ZENDRIK_LEGACY_VLF_CLASS_ROWS_H_
