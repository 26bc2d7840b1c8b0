// Class registry of the v_Classifier module (library 0x42A, code "cl").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vcl_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VCL_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VCL_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vcl_classIdArrG[];

int32 vcl_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vcl_create(uint32 classIdA);
void vcl_classRegistryInit();
void vcl_init();

#endif  // VISION_ZENDRIK_LEGACY_VCL_CLASS_REGISTRY_H_
