// Class registry of the Graph module (library 0x007, code "gp").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// egp_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EGP_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EGP_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId egp_classIdArrG[];

int32 egp_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* egp_create(uint32 classIdA);
void egp_classRegistryInit();
void egp_init();

#endif  // VISION_ZENDRIK_LEGACY_EGP_CLASS_REGISTRY_H_
