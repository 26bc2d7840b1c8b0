// Class registry of the v_GenderClassifier module (library 0x424, code "gc").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vgc_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VGC_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VGC_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vgc_classIdArrG[];

int32 vgc_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vgc_create(uint32 classIdA);
void vgc_classRegistryInit();
void vgc_init();

#endif  // VISION_ZENDRIK_LEGACY_VGC_CLASS_REGISTRY_H_
