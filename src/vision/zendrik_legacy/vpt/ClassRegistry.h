// Class registry of the v_PreCue module (library 0x42B, code "pt").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vpt_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VPT_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VPT_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vpt_classIdArrG[];

int32 vpt_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vpt_create(uint32 classIdA);
void vpt_classRegistryInit();
void vpt_init();

#endif  // VISION_ZENDRIK_LEGACY_VPT_CLASS_REGISTRY_H_
