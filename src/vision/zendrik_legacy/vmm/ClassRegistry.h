// Class registry of the v_ModelManager module (library 0x430, code "mm").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vmm_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VMM_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VMM_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vmm_classIdArrG[];

int32 vmm_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vmm_create(uint32 classIdA);
void vmm_classRegistryInit();
void vmm_init();

#endif  // VISION_ZENDRIK_LEGACY_VMM_CLASS_REGISTRY_H_
