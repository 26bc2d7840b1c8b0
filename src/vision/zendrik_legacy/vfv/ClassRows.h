// Rows of the class tables that the vfv classes test objects against.
#ifndef VISION_ZENDRIK_LEGACY_VFV_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VFV_CLASS_ROWS_H_

#include "vision/zendrik_legacy/vfv/ClassRegistry.h"

inline const ebs_ClassId& vfv_cueInfoRow() { return vfv_classIdArrG[1]; }
inline const ebs_ClassId& vfv_cueModelRow() { return vfv_classIdArrG[2]; }
inline const ebs_ClassId& vfv_cueInfoListRow() { return vfv_classIdArrG[3]; }
inline const ebs_ClassId& vfv_symCueModelRow() { return vfv_classIdArrG[5]; }
inline const ebs_ClassId& vfv_gaborRow() { return vfv_classIdArrG[7]; }

#endif  // VISION_ZENDRIK_LEGACY_VFV_CLASS_ROWS_H_
