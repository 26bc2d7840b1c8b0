// Class registry of the v_PatchFeature module (library 0x41C, code "pf").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vpf_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VPF_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VPF_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vpf_classIdArrG[];

int32 vpf_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vpf_create(uint32 classIdA);
void vpf_classRegistryInit();
void vpf_init();

#endif  // VISION_ZENDRIK_LEGACY_VPF_CLASS_REGISTRY_H_
