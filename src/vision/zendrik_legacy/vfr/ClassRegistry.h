// Class registry of the v_FaceRec module (library 0x401, code "fr").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vfr_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VFR_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VFR_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vfr_classIdArrG[];

int32 vfr_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vfr_create(uint32 classIdA);
void vfr_classRegistryInit();
void vfr_init();

#endif  // VISION_ZENDRIK_LEGACY_VFR_CLASS_REGISTRY_H_
