// Class registry of the v_FRHighRes module (library 0x415, code "fh").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vfh_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VFH_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VFH_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vfh_classIdArrG[];

int32 vfh_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vfh_create(uint32 classIdA);
void vfh_classRegistryInit();
void vfh_init();

#endif  // VISION_ZENDRIK_LEGACY_VFH_CLASS_REGISTRY_H_
