// Class rows and helpers that several sources of this folder share; for the
// folder's own sources.
#ifndef VISION_ZENDRIK_LEGACY_VGC_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VGC_CLASS_ROWS_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vgc/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

inline const ebs_ClassId& vgc_classifierRow() { return vgc_classIdArrG[0x001]; }
inline const ebs_ClassId& vgc_rectGenderFeatureRow() { return vgc_classIdArrG[0x002]; }
inline const ebs_ClassId& vgc_gaborGenderFeatureRow() { return vgc_classIdArrG[0x003]; }
inline const ebs_ClassId& vgc_logLossGaborFeatureRow() { return vgc_classIdArrG[0x004]; }
inline const ebs_ClassId& vgc_vclClassifierRow() { return vgc_classIdArrG[0x005]; }
inline const ebs_ClassId& vgc_objectSetRow() { return ebs_classIdArrG[0x20]; }

// The gender score of a boosted feature's activity: tanh(0.01 activity / 2),
// computed so that the exponential never overflows (double precision).
float vgc_activityScore(float activityA);

// What is wrong with a feature array whose first element must be a
// vpf_Feature with a patch of at most widthA x heightA pixels; empty when
// nothing is.
std::string vgc_featureArrFault(const ebs_ObjectArr& arrA, int32 widthA, int32 heightA);

// The vpf_Feature that the first element of the array holds; ert_Error
// naming functionA (with vgc_featureArrFault's reason) otherwise.
const vpf_Feature& vgc_scoringFeature(const ebs_ObjectArr& arrA, int32 widthA, int32 heightA,
                                      const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_VGC_CLASS_ROWS_H_
