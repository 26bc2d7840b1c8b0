// Class registry of the RectangleFeature module (library 0x01F, code "rf").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// erf_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_ERF_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_ERF_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId erf_classIdArrG[];

int32 erf_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* erf_create(uint32 classIdA);
void erf_classRegistryInit();
void erf_init();

#endif  // VISION_ZENDRIK_LEGACY_ERF_CLASS_REGISTRY_H_
