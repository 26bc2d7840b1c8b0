// Class registry of the v-branch basic library (library 0x400, code "bs"),
// which holds only its placeholder row, and its start-up.
#ifndef VISION_ZENDRIK_LEGACY_VBS_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VBS_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vbs_classIdArrG[];

int32 vbs_numberOfClasses();
// Creates nothing.
ebs_Object* vbs_create(uint32 classIdA);
void vbs_classRegistryInit();
// ebs_init(), then the registration of this library (and of branch 1).
void vbs_init();

#endif  // VISION_ZENDRIK_LEGACY_VBS_CLASS_REGISTRY_H_
