// The library table of branch 1 ("VisualSensing", code letter "v").
#ifndef VISION_ZENDRIK_LEGACY_VBS_LIB_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VBS_LIB_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_LibId vbs_libIdArrG[];

void vbs_libRegistryInit();
int32 vbs_numberOfLibs();
// Registers a module's class table in branch 1 (the branch itself on the
// first call); the library index is libTypeA & 0x3FF.
void vbs_registerLib(vbs_LibType libTypeA, const ebs_ClassId* tableA, int32 sizeA,
                     ebs_CreateFPtr createA);

#endif  // VISION_ZENDRIK_LEGACY_VBS_LIB_REGISTRY_H_
