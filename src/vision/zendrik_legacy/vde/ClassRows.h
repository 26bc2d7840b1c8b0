// Rows of the class tables, and the all-bits mask, that several sources of
// the module use.
#ifndef VISION_ZENDRIK_LEGACY_VDE_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VDE_CLASS_ROWS_H_

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"

inline const ebs_ClassId& vde_detectorRow() { return vde_classIdArrG[0x001]; }
inline const ebs_ClassId& vde_localDetectorRow() { return vde_classIdArrG[0x004]; }
inline const ebs_ClassId& vde_poseEstimatorRow() { return vde_classIdArrG[0x009]; }
inline const ebs_ClassId& vde_boxParamRow() { return vde_classIdArrG[0x00C]; }
inline const ebs_ClassId& vde_trackerRow() { return vde_classIdArrG[0x00D]; }
inline const ebs_ClassId& vde_lightEstimatorRow() { return vde_classIdArrG[0x015]; }
inline const ebs_ClassId& vde_surfaceEstimatorRow() { return vde_classIdArrG[0x017]; }
inline const ebs_ClassId& vde_spatialGraphRow() { return egp_classIdArrG[0x00E]; }

// Every bit set: the bit field that selects all nodes.
constexpr uint32 vde_ALL_BITS = 0xFFFFFFFFu;

#endif  // VISION_ZENDRIK_LEGACY_VDE_CLASS_ROWS_H_
