// Class registry of the v_Detector module (library 0x41F, code "de").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vde_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VDE_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VDE_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vde_classIdArrG[];

int32 vde_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vde_create(uint32 classIdA);
void vde_classRegistryInit();
void vde_init();

#endif  // VISION_ZENDRIK_LEGACY_VDE_CLASS_REGISTRY_H_
