// Class rows that several sources of this folder look up; for the folder's
// own sources.
#ifndef VISION_ZENDRIK_LEGACY_VCL_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VCL_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"

inline const ebs_ClassId& vcl_binClassifierRow() { return vcl_classIdArrG[0x001]; }

#endif  // VISION_ZENDRIK_LEGACY_VCL_CLASS_ROWS_H_
