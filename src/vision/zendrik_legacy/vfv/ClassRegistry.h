// Class registry of the v_FeatureVectorCreator module (library 0x428, code "fv").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vfv_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VFV_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VFV_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vfv_classIdArrG[];

int32 vfv_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vfv_create(uint32 classIdA);
void vfv_classRegistryInit();
void vfv_init();

#endif  // VISION_ZENDRIK_LEGACY_VFV_CLASS_REGISTRY_H_
