// Class registry of the API module (library 0x00B, code "pi").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// epi_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EPI_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EPI_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId epi_classIdArrG[];

int32 epi_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* epi_create(uint32 classIdA);
void epi_classRegistryInit();
void epi_init();

#endif  // VISION_ZENDRIK_LEGACY_EPI_CLASS_REGISTRY_H_
