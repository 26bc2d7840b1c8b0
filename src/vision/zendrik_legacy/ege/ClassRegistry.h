// Class registry of the Geometry module (library 0x003, code "ge").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// ege_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EGE_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EGE_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId ege_classIdArrG[];

int32 ege_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* ege_create(uint32 classIdA);
void ege_classRegistryInit();
void ege_init();

#endif  // VISION_ZENDRIK_LEGACY_EGE_CLASS_REGISTRY_H_
