// Class registry of the v_Clusterer module (library 0x431, code "cr").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vcr_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VCR_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VCR_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vcr_classIdArrG[];

int32 vcr_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vcr_create(uint32 classIdA);
void vcr_classRegistryInit();
void vcr_init();

#endif  // VISION_ZENDRIK_LEGACY_VCR_CLASS_REGISTRY_H_
