// Class registry of the Graphics module (library 0x002, code "gr").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// egr_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EGR_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EGR_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId egr_classIdArrG[];

int32 egr_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* egr_create(uint32 classIdA);
void egr_classRegistryInit();
void egr_init();

#endif  // VISION_ZENDRIK_LEGACY_EGR_CLASS_REGISTRY_H_
