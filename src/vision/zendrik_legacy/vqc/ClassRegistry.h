// Class registry of the v_EvavozaDid module (library 0x423, code "qc").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vqc_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VQC_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VQC_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vqc_classIdArrG[];

int32 vqc_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vqc_create(uint32 classIdA);
void vqc_classRegistryInit();
void vqc_init();

#endif  // VISION_ZENDRIK_LEGACY_VQC_CLASS_REGISTRY_H_
