// Class registry of the v_BitFeature module (library 0x416, code "bf").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vbf_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VBF_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VBF_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vbf_classIdArrG[];

int32 vbf_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vbf_create(uint32 classIdA);
void vbf_classRegistryInit();
void vbf_init();

#endif  // VISION_ZENDRIK_LEGACY_VBF_CLASS_REGISTRY_H_
