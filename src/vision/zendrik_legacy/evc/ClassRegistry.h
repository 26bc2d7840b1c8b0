// Class registry of the VisualCue module (library 0x015, code "vc").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// evc_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EVC_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId evc_classIdArrG[];

int32 evc_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* evc_create(uint32 classIdA);
void evc_classRegistryInit();
void evc_init();

#endif  // VISION_ZENDRIK_LEGACY_EVC_CLASS_REGISTRY_H_
