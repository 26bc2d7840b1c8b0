// Class registry of the v_Tracker module (library 0x429, code "tr").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vtr_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VTR_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VTR_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vtr_classIdArrG[];

int32 vtr_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vtr_create(uint32 classIdA);
void vtr_classRegistryInit();
void vtr_init();

#endif  // VISION_ZENDRIK_LEGACY_VTR_CLASS_REGISTRY_H_
