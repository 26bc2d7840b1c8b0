// Class registry of the GaborCue module (library 0x016, code "gc").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// egc_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EGC_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EGC_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId egc_classIdArrG[];

int32 egc_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* egc_create(uint32 classIdA);
void egc_classRegistryInit();
void egc_init();

#endif  // VISION_ZENDRIK_LEGACY_EGC_CLASS_REGISTRY_H_
