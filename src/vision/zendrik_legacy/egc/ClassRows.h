// Class table rows that several sources of the GaborCue module name.
#ifndef VISION_ZENDRIK_LEGACY_EGC_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_EGC_CLASS_ROWS_H_

#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace {

inline const ebs_ClassId& gaborParamRow() { return egc_classIdArrG[1]; }
inline const ebs_ClassId& spcTrafoRow() { return egc_classIdArrG[2]; }
inline const ebs_ClassId& spcKernelRow() { return egc_classIdArrG[4]; }
inline const ebs_ClassId& absCueRow() { return egc_classIdArrG[6]; }
inline const ebs_ClassId& aPhCueRow() { return egc_classIdArrG[7]; }

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_EGC_CLASS_ROWS_H_
