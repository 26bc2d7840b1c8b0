// Class rows that several sources of this folder look up; for the folder's
// own sources.
#ifndef VISION_ZENDRIK_LEGACY_VPF_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VPF_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

// These rows are taken by position in the ebs and egp tables, so the accessors return whatever
// those tables hold at 0x15, 0x16 and 0x0E.
inline const ebs_ClassId& vpf_objectListRow() { return ebs_classIdArrG[0x15]; }
inline const ebs_ClassId& vpf_objectArrRow() { return ebs_classIdArrG[0x16]; }
inline const ebs_ClassId& vpf_graphRow() { return egp_classIdArrG[0x0E]; }
// Positions in vpf_classIdArrG are 1 vpf_Feature, 9 vpf_RectFeature, 13 vpf_SatDetector, 15
// vpf_RollEstimator, and 19 to 21 vpf_PyramidSatFeature, vpf_PoseFeature and
// vpf_PyramidSatDetector. Moving a table row changes what these return.
inline const ebs_ClassId& vpf_featureRow() { return vpf_classIdArrG[1]; }
inline const ebs_ClassId& vpf_rectRow() { return vpf_classIdArrG[9]; }
inline const ebs_ClassId& vpf_satDetectorRow() { return vpf_classIdArrG[13]; }
inline const ebs_ClassId& vpf_estimatorRow() { return vpf_classIdArrG[15]; }
inline const ebs_ClassId& vpf_pyramidRow() { return vpf_classIdArrG[19]; }
inline const ebs_ClassId& vpf_poseRow() { return vpf_classIdArrG[20]; }
inline const ebs_ClassId& vpf_pyramidDetectorRow() { return vpf_classIdArrG[21]; }

#endif  // VISION_ZENDRIK_LEGACY_VPF_CLASS_ROWS_H_
