// Rows of the module's class table that several of its sources use.
#ifndef VISION_ZENDRIK_LEGACY_VTP_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VTP_CLASS_ROWS_H_

#include "vision/zendrik_legacy/vtp/ClassRegistry.h"

inline const ebs_ClassId& vtp_topologyRow() { return vtp_classIdArrG[1]; }
inline const ebs_ClassId& vtp_topologyFitRow() { return vtp_classIdArrG[3]; }
inline const ebs_ClassId& vtp_detectorRow() { return vtp_classIdArrG[9]; }

#endif  // VISION_ZENDRIK_LEGACY_VTP_CLASS_ROWS_H_
