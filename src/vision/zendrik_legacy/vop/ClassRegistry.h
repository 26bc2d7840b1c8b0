// Class registry of the v_Operator module (library 0x42C, code "op").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vop_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VOP_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VOP_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vop_classIdArrG[];

int32 vop_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vop_create(uint32 classIdA);
void vop_classRegistryInit();
void vop_init();

#endif  // VISION_ZENDRIK_LEGACY_VOP_CLASS_REGISTRY_H_
