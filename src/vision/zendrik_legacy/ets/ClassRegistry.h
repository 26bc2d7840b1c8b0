// Class registry of the Tensor module (library 0x001, code "ts").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// ets_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_ETS_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_ETS_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId ets_classIdArrG[];

int32 ets_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* ets_create(uint32 classIdA);
void ets_classRegistryInit();
void ets_init();

#endif  // VISION_ZENDRIK_LEGACY_ETS_CLASS_REGISTRY_H_
