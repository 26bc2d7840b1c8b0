// Class registry of the v_Topology module (library 0x42F, code "tp").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vtp_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VTP_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VTP_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vtp_classIdArrG[];

int32 vtp_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vtp_create(uint32 classIdA);
void vtp_classRegistryInit();
void vtp_init();

#endif  // VISION_ZENDRIK_LEGACY_VTP_CLASS_REGISTRY_H_
