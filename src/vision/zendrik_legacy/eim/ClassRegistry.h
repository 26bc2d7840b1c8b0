// Class registry of the Image module (library 0x004, code "im").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// eim_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EIM_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EIM_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId eim_classIdArrG[];

int32 eim_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* eim_create(uint32 classIdA);
void eim_classRegistryInit();
void eim_init();

#endif  // VISION_ZENDRIK_LEGACY_EIM_CLASS_REGISTRY_H_
