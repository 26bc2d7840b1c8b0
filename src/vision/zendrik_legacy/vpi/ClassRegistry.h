// Class registry of the v_PreImage module (library 0x42D, code "pi").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vpi_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VPI_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VPI_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vpi_classIdArrG[];

int32 vpi_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vpi_create(uint32 classIdA);
void vpi_classRegistryInit();
void vpi_init();

#endif  // VISION_ZENDRIK_LEGACY_VPI_CLASS_REGISTRY_H_
