// Class registry of the v_PolyFeature module (library 0x425, code "lf").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vlf_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VLF_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vlf_classIdArrG[];

int32 vlf_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vlf_create(uint32 classIdA);
void vlf_classRegistryInit();
void vlf_init();

#endif  // VISION_ZENDRIK_LEGACY_VLF_CLASS_REGISTRY_H_
