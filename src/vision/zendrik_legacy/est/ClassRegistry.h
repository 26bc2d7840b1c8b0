// Class registry of the Statistics module (library 0x00C, code "st").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// est_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EST_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EST_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId est_classIdArrG[];

int32 est_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* est_create(uint32 classIdA);
void est_classRegistryInit();
void est_init();

#endif  // VISION_ZENDRIK_LEGACY_EST_CLASS_REGISTRY_H_
