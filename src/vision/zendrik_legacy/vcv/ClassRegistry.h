// Class registry of the v_Converter module (library 0x42E, code "cv").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vcv_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VCV_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VCV_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vcv_classIdArrG[];

int32 vcv_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vcv_create(uint32 classIdA);
void vcv_classRegistryInit();
void vcv_init();

#endif  // VISION_ZENDRIK_LEGACY_VCV_CLASS_REGISTRY_H_
